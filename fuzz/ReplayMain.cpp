// ReplayMain.cpp: runs a fuzz target's LLVMFuzzerTestOneInput once on every
// saved input, without a fuzzing engine, so that the normal test build
// replays the whole corpus.
//
//   fuzz_<NAME> [--input-seconds N] [--input-megabytes M] <file or folder>...
//
// Folders are searched recursively; hidden files are skipped. Fails (exit
// status 1) when no input was found, when one input took more than N
// seconds (default 10) or when the memory it held at once grew by more
// than M MiB (default: not checked); a crash, a sanitizer report or a leak
// fails the run by itself. The first line of the refusal a target noted
// for an input is printed after it.
//
// Under AddressSanitizer the memory held is counted exactly, through the
// allocator's hooks: the peak of the bytes allocated and not yet freed
// while the input runs, less those held before it. Without it only the
// growth of the process's peak resident size is seen, which misses an
// input that stays below an earlier one's peak. Memory of the compile
// server and of the image decoder, other processes held to limits of their
// own, is not counted.
#include "fuzz/FuzzSupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc,
                                                          char ***argv);

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GV_REPLAY_COUNTS_ALLOCATIONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GV_REPLAY_COUNTS_ALLOCATIONS 1
#endif

#ifdef GV_REPLAY_COUNTS_ALLOCATIONS
// The sanitizer allocator's interface (GCC installs no header of it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(
    void (*allocate)(const volatile void *, std::size_t),
    void (*release)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *pointer);
}
#endif

namespace {

namespace fs = std::filesystem;

// The memory an input holds at its peak, less what was held before it.
class CPeakMemory {
public:
  CPeakMemory() {
#ifdef GV_REPLAY_COUNTS_ALLOCATIONS
    __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);
#endif
  }
  void Start() {
#ifdef GV_REPLAY_COUNTS_ALLOCATIONS
    m_start = s_held.load();
    s_peak.store(m_start);
#else
    m_start = PeakResidentBytes();
#endif
  }
  std::int64_t Bytes() const {
#ifdef GV_REPLAY_COUNTS_ALLOCATIONS
    return s_peak.load() - m_start;
#else
    return PeakResidentBytes() - m_start;
#endif
  }

private:
#ifdef GV_REPLAY_COUNTS_ALLOCATIONS
  // Memory allocated before the hooks and freed after them makes s_held
  // smaller than what is held, never larger; the difference to Start's
  // value stays exact.
  static void OnAllocate(const volatile void *, std::size_t size) {
    const std::int64_t held =
        s_held.fetch_add(static_cast<std::int64_t>(size)) +
        static_cast<std::int64_t>(size);
    std::int64_t peak = s_peak.load();
    while (held > peak && !s_peak.compare_exchange_weak(peak, held)) {
    }
  }
  static void OnFree(const volatile void *pointer) {
    // The hook runs before the block is released: its size is known.
    if (pointer)
      s_held.fetch_sub(
          static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)));
  }
  static inline std::atomic<std::int64_t> s_held{0};
  static inline std::atomic<std::int64_t> s_peak{0};
#else
  static std::int64_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  }
#endif
  std::int64_t m_start = 0;
};

bool Hidden(const fs::path &path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

void Collect(const fs::path &path, std::vector<fs::path> &inputs) {
  if (fs::is_directory(path)) {
    for (const fs::directory_entry &entry :
         fs::recursive_directory_iterator(path))
      if (entry.is_regular_file() && !Hidden(entry.path()))
        inputs.push_back(entry.path());
  } else if (fs::is_regular_file(path)) {
    inputs.push_back(path);
  } else {
    std::fprintf(stderr, "replay: no file or folder at %s\n",
                 path.string().c_str());
  }
}

} // namespace

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  double limit = 10.0;
  double megabytes = 0.0;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--input-seconds" && i + 1 < argc)
      limit = std::atof(argv[++i]);
    else if (arg == "--input-megabytes" && i + 1 < argc)
      megabytes = std::atof(argv[++i]);
    else
      Collect(arg, inputs);
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no saved inputs\n");
    return 1;
  }
  static CPeakMemory memory;
  int slow = 0;
  int large = 0;
  for (const fs::path &path : inputs) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    std::printf("%s (%zu bytes): ", path.string().c_str(), bytes.size());
    std::fflush(stdout);
    memory.Start();
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                           bytes.size());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    const double held = static_cast<double>(memory.Bytes()) / (1 << 20);
    const bool tooLarge = megabytes > 0 && held > megabytes;
    std::printf("%.3f s, %.1f MiB%s%s\n", seconds, held,
                seconds > limit ? " TOO SLOW" : "",
                tooLarge ? " TOO LARGE" : "");
    const std::string refusal = fuzzsupport::TakeRefusal();
    if (!refusal.empty())
      std::printf("  refused: %s\n",
                  refusal.substr(0, refusal.find('\n')).c_str());
    slow += seconds > limit;
    large += tooLarge;
  }
  std::printf("replayed %zu inputs, %d over %.1f s", inputs.size(), slow,
              limit);
  if (megabytes > 0)
    std::printf(", %d over %.0f MiB", large, megabytes);
  std::printf("\n");
  return slow == 0 && large == 0 ? 0 : 1;
}
