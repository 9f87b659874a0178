// CpuFeatures.h: what the processor runs beyond the baseline, each asked
// once per process, for the loops that pick a vector path at run time.
#ifndef GV_FOUNDATION_CPUFEATURES_H
#define GV_FOUNDATION_CPUFEATURES_H

#if defined(__x86_64__)

inline bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#else

inline bool HasSsse3() { return false; }
inline bool HasAvx2() { return false; }

#endif

#endif
