// ScanlineSimd.cpp: AVX2 loops of the row codec for its most used formats,
// two pixels (eight floats) to a vector.
//
// They follow the per-texel code operation for operation: the same
// single-precision products with the same reciprocals, clamping with the
// max/min semantics of the scalar code (NaN takes the lower bound) and
// truncation toward zero, so both give the same bits. No fused multiply-add
// is used. On a processor without AVX2 the loops handle nothing and the
// per-texel code does all the work.
#include "d3d11/ScanlineSimd.h"

#include "foundation/CpuFeatures.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define GV_AVX2 [[gnu::target("avx2")]]
#define GV_AVX2_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

namespace {

constexpr float kSimdRecip255 = 1.0f / 255.0f;
constexpr float kSimdRecip1023 = 1.0f / 1023.0f;
constexpr float kSimdRecip3 = 1.0f / 3.0f;
constexpr float kSimdRecip65535 = 1.0f / 65535.0f;
constexpr float kBias8 = 0.00196078443f;

float *Floats(SFloat4Pixel *pixel) { return &pixel->r; }
const float *Floats(const SFloat4Pixel *pixel) { return &pixel->r; }

GV_AVX2_INLINE __m256 Clamp(__m256 value, __m256 low, __m256 high) {
  return _mm256_min_ps(_mm256_max_ps(value, low), high);
}

// Eight bytes (two pixels) to floats scaled by 1/255.
GV_AVX2_INLINE __m256 BytesToUnorm(__m128i bytes) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)),
                       _mm256_set1_ps(kSimdRecip255));
}

// Two pixels to eight integers by the 8-bit UNORM rule: bias, clamp to
// [0, 1], scale by 255, truncate.
GV_AVX2_INLINE __m256i UnormToBytes(__m256 pixels) {
  return _mm256_cvttps_epi32(
      _mm256_mul_ps(Clamp(_mm256_add_ps(pixels, _mm256_set1_ps(kBias8)),
                          _mm256_setzero_ps(), _mm256_set1_ps(1.0f)),
                    _mm256_set1_ps(255.0f)));
}

// Eight pixels of integers 0-255, two to a vector, to their 32 bytes.
GV_AVX2_INLINE __m256i PackBytes(__m256i p01, __m256i p23, __m256i p45,
                                 __m256i p67) {
  // The packs work within 128-bit halves: p0 p2 p4 p6 | p1 p3 p5 p7.
  const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(p01, p23),
                                             _mm256_packs_epi32(p45, p67));
  return _mm256_permutevar8x32_epi32(packed,
                                     _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Four pixels of integers 0-65535, two to a vector, to their 32 bytes.
GV_AVX2_INLINE __m256i PackWords(__m256i p01, __m256i p23) {
  // The pack works within 128-bit halves: p0 p2 | p1 p3.
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(p01, p23),
                                  _MM_SHUFFLE(3, 1, 2, 0));
}

GV_AVX2_INLINE __m256 LoadPixels(const SFloat4Pixel *pixels) {
  return _mm256_loadu_ps(Floats(pixels));
}

GV_AVX2_INLINE void StorePixels(SFloat4Pixel *pixels, __m256 value) {
  _mm256_storeu_ps(Floats(pixels), value);
}

GV_AVX2 std::uint64_t DecodeRgba8Avx2(SFloat4Pixel *destination,
                                      const std::uint8_t *source,
                                      std::uint64_t count) {
  std::uint64_t i = 0;
  for (; i + 2 <= count; i += 2)
    StorePixels(destination + i,
                BytesToUnorm(_mm_loadl_epi64(
                    reinterpret_cast<const __m128i *>(source + 4 * i))));
  return i;
}

GV_AVX2 std::uint64_t DecodeBgra8Avx2(SFloat4Pixel *destination,
                                      const std::uint8_t *source,
                                      std::uint64_t count, bool opaque) {
  const __m128i swap =
      _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256 one = _mm256_set1_ps(1.0f);
  std::uint64_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m128i bytes =
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(source + 4 * i));
    __m256 pixels = BytesToUnorm(_mm_shuffle_epi8(bytes, swap));
    if (opaque)
      pixels = _mm256_blend_ps(pixels, one, 0x88);
    StorePixels(destination + i, pixels);
  }
  return i;
}

// Halves to floats exactly as HalfToFloat: the exponent is re-biased,
// infinity and NaN keep sign and mantissa, and denormals are normalised by
// an exact subtraction of 2^-14.
GV_AVX2 std::uint64_t DecodeRgba16FloatAvx2(SFloat4Pixel *destination,
                                            const std::uint8_t *source,
                                            std::uint64_t count) {
  const __m256i rebias = _mm256_set1_epi32(112 << 23);
  const __m256i infNaNExponent = _mm256_set1_epi32(0x0F800000);
  std::uint64_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m256i halves = _mm256_cvtepu16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 8 * i)));
    const __m256i sign = _mm256_slli_epi32(
        _mm256_and_si256(halves, _mm256_set1_epi32(0x8000)), 16);
    __m256i bits = _mm256_slli_epi32(
        _mm256_and_si256(halves, _mm256_set1_epi32(0x7FFF)), 13);
    const __m256i exponent = _mm256_and_si256(bits, infNaNExponent);
    bits = _mm256_add_epi32(bits, rebias);
    bits = _mm256_add_epi32(
        bits,
        _mm256_and_si256(_mm256_cmpeq_epi32(exponent, infNaNExponent), rebias));
    const __m256 normalised = _mm256_sub_ps(
        _mm256_castsi256_ps(_mm256_add_epi32(bits, _mm256_set1_epi32(1 << 23))),
        _mm256_set1_ps(0x1p-14f));
    bits = _mm256_blendv_epi8(
        bits, _mm256_castps_si256(normalised),
        _mm256_cmpeq_epi32(exponent, _mm256_setzero_si256()));
    StorePixels(destination + i,
                _mm256_castsi256_ps(_mm256_or_si256(bits, sign)));
  }
  return i;
}

GV_AVX2 std::uint64_t DecodeRgb10A2UnormAvx2(SFloat4Pixel *destination,
                                             const std::uint8_t *source,
                                             std::uint64_t count) {
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m256i shifts = _mm256_setr_epi32(0, 10, 20, 30, 0, 10, 20, 30);
  const __m256i masks =
      _mm256_setr_epi32(0x3FF, 0x3FF, 0x3FF, 3, 0x3FF, 0x3FF, 0x3FF, 3);
  const __m256 scale = _mm256_setr_ps(
      kSimdRecip1023, kSimdRecip1023, kSimdRecip1023, kSimdRecip3,
      kSimdRecip1023, kSimdRecip1023, kSimdRecip1023, kSimdRecip3);
  std::uint64_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m256i texels = _mm256_permutevar8x32_epi32(
        _mm256_castsi128_si256(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(source + 4 * i))),
        spread);
    const __m256i fields =
        _mm256_and_si256(_mm256_srlv_epi32(texels, shifts), masks);
    StorePixels(destination + i,
                _mm256_mul_ps(_mm256_cvtepi32_ps(fields), scale));
  }
  return i;
}

GV_AVX2 std::uint64_t EncodeRgba8Avx2(std::uint8_t *destination,
                                      const SFloat4Pixel *source,
                                      std::uint64_t count) {
  std::uint64_t i = 0;
  for (; i + 8 <= count; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + 4 * i),
                        PackBytes(UnormToBytes(LoadPixels(source + i)),
                                  UnormToBytes(LoadPixels(source + i + 2)),
                                  UnormToBytes(LoadPixels(source + i + 4)),
                                  UnormToBytes(LoadPixels(source + i + 6))));
  return i;
}

GV_AVX2_INLINE __m256i SwappedUnormToBytes(const SFloat4Pixel *pixels) {
  return UnormToBytes(
      _mm256_permute_ps(LoadPixels(pixels), _MM_SHUFFLE(3, 0, 1, 2)));
}

GV_AVX2 std::uint64_t EncodeBgra8Avx2(std::uint8_t *destination,
                                      const SFloat4Pixel *source,
                                      std::uint64_t count, bool opaque) {
  const __m256i alpha =
      _mm256_set1_epi32(opaque ? static_cast<int>(0xFF000000u) : 0);
  std::uint64_t i = 0;
  for (; i + 8 <= count; i += 8)
    _mm256_storeu_si256(
        reinterpret_cast<__m256i *>(destination + 4 * i),
        _mm256_or_si256(PackBytes(SwappedUnormToBytes(source + i),
                                  SwappedUnormToBytes(source + i + 2),
                                  SwappedUnormToBytes(source + i + 4),
                                  SwappedUnormToBytes(source + i + 6)),
                        alpha));
  return i;
}

// Floats clamped to [-65504, 65504] to halves exactly as FloatToHalf. Below
// 2^-14 the significand shifted right by 113 - e is the truncated product
// |x| * 2^37, which is exact; the rounding of the 13 dropped bits (to
// nearest, ties to even) follows.
GV_AVX2_INLINE __m256i ClampedFloatsToHalves(__m256 value) {
  const __m256i bits = _mm256_castps_si256(
      Clamp(value, _mm256_set1_ps(-65504.0f), _mm256_set1_ps(65504.0f)));
  const __m256i magnitude =
      _mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFFFF));
  const __m256i shifted = _mm256_cvttps_epi32(_mm256_mul_ps(
      _mm256_min_ps(_mm256_castsi256_ps(magnitude), _mm256_set1_ps(0x1p-14f)),
      _mm256_set1_ps(0x1p37f)));
  const __m256i normal =
      _mm256_cmpgt_epi32(magnitude, _mm256_set1_epi32(0x387FFFFF));
  const __m256i m = _mm256_blendv_epi8(
      shifted, _mm256_sub_epi32(magnitude, _mm256_set1_epi32(0x38000000)),
      normal);
  const __m256i odd =
      _mm256_and_si256(_mm256_srli_epi32(m, 13), _mm256_set1_epi32(1));
  const __m256i code = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(m, _mm256_set1_epi32(0x0FFF)), odd),
      13);
  return _mm256_or_si256(code, _mm256_and_si256(_mm256_srli_epi32(bits, 16),
                                                _mm256_set1_epi32(0x8000)));
}

GV_AVX2 std::uint64_t EncodeRgba16FloatAvx2(std::uint8_t *destination,
                                            const SFloat4Pixel *source,
                                            std::uint64_t count) {
  std::uint64_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm256_storeu_si256(
        reinterpret_cast<__m256i *>(destination + 8 * i),
        PackWords(ClampedFloatsToHalves(LoadPixels(source + i)),
                  ClampedFloatsToHalves(LoadPixels(source + i + 2))));
  return i;
}

// Two pixels quantised to their 10:10:10:2 fields, each moved to its place.
GV_AVX2_INLINE __m256i Rgb10A2Fields(const SFloat4Pixel *pixels) {
  const __m256 scaled = _mm256_mul_ps(
      Clamp(LoadPixels(pixels), _mm256_setzero_ps(), _mm256_set1_ps(1.0f)),
      _mm256_setr_ps(1023, 1023, 1023, 3, 1023, 1023, 1023, 3));
  return _mm256_sllv_epi32(_mm256_cvttps_epi32(scaled),
                           _mm256_setr_epi32(0, 10, 20, 30, 0, 10, 20, 30));
}

GV_AVX2 std::uint64_t EncodeRgb10A2UnormAvx2(std::uint8_t *destination,
                                             const SFloat4Pixel *source,
                                             std::uint64_t count) {
  std::uint64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // The fields do not overlap, so adding them is or-ing them. Two
    // horizontal adds leave p0 p2 p0 p2 | p1 p3 p1 p3.
    const __m256i pairs = _mm256_hadd_epi32(Rgb10A2Fields(source + i),
                                            Rgb10A2Fields(source + i + 2));
    const __m256i texels = _mm256_hadd_epi32(pairs, pairs);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + 4 * i),
                     _mm_unpacklo_epi32(_mm256_castsi256_si128(texels),
                                        _mm256_extracti128_si256(texels, 1)));
  }
  return i;
}

// Unsigned 16-bit values to floats scaled by 1/65535.
GV_AVX2_INLINE __m256 WordsToUnorm(__m256i words) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(words),
                       _mm256_set1_ps(kSimdRecip65535));
}

GV_AVX2 std::uint64_t DecodeRgba16UnormAvx2(SFloat4Pixel *destination,
                                            const std::uint8_t *source,
                                            std::uint64_t count) {
  std::uint64_t i = 0;
  for (; i + 2 <= count; i += 2)
    StorePixels(destination + i,
                WordsToUnorm(_mm256_cvtepu16_epi32(_mm_loadu_si128(
                    reinterpret_cast<const __m128i *>(source + 8 * i)))));
  return i;
}

GV_AVX2 std::uint64_t DecodeRg16UnormAvx2(SFloat4Pixel *destination,
                                          const std::uint8_t *source,
                                          std::uint64_t count) {
  // r0 g0 r1 g1 spread to r0 g0 . . r1 g1 . ., blue 0 and alpha 1 set after.
  const __m256i spread = _mm256_setr_epi32(0, 1, 4, 4, 2, 3, 4, 4);
  const __m256 blueAlpha = _mm256_setr_ps(0, 0, 0, 1, 0, 0, 0, 1);
  std::uint64_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m256i words = _mm256_cvtepu16_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(source + 4 * i)));
    StorePixels(destination + i,
                _mm256_blend_ps(
                    WordsToUnorm(_mm256_permutevar8x32_epi32(words, spread)),
                    blueAlpha, 0xCC));
  }
  return i;
}

// Two pixels to eight integers by the 16-bit UNORM rule: clamp to [0, 1],
// scale by 65535, round to nearest even.
GV_AVX2_INLINE __m256i UnormToWords(const SFloat4Pixel *pixels) {
  return _mm256_cvtps_epi32(_mm256_mul_ps(
      Clamp(LoadPixels(pixels), _mm256_setzero_ps(), _mm256_set1_ps(1.0f)),
      _mm256_set1_ps(65535.0f)));
}

GV_AVX2 std::uint64_t EncodeRgba16UnormAvx2(std::uint8_t *destination,
                                            const SFloat4Pixel *source,
                                            std::uint64_t count) {
  std::uint64_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm256_storeu_si256(
        reinterpret_cast<__m256i *>(destination + 8 * i),
        PackWords(UnormToWords(source + i), UnormToWords(source + i + 2)));
  return i;
}

GV_AVX2 std::uint64_t EncodeRg16UnormAvx2(std::uint8_t *destination,
                                          const SFloat4Pixel *source,
                                          std::uint64_t count) {
  std::uint64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // Red-green words of p0 p2 | p1 p3 sit in doublewords 0, 2 | 4, 6.
    const __m256i packed = _mm256_packus_epi32(UnormToWords(source + i),
                                               UnormToWords(source + i + 2));
    const __m256i texels = _mm256_permutevar8x32_epi32(
        packed, _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + 4 * i),
                     _mm256_castsi256_si128(texels));
  }
  return i;
}

} // namespace

// Runs a loop where the processor has AVX2.
#define GV_RUN_LOOP(loop, arguments) (HasAvx2() ? loop arguments : 0)

#else

namespace {

// Elsewhere the per-texel code does all the work.
template <class... T> std::uint64_t NoLoop(const T &...) { return 0; }

} // namespace

#define GV_RUN_LOOP(loop, arguments) NoLoop arguments

#endif

#define GV_DECODE_BLOCK(format)                                                \
  std::uint64_t Decode##format##Block(SFloat4Pixel *destination,               \
                                      const std::uint8_t *source,              \
                                      std::uint64_t count) {                   \
    return GV_RUN_LOOP(Decode##format##Avx2, (destination, source, count));    \
  }
#define GV_ENCODE_BLOCK(format)                                                \
  std::uint64_t Encode##format##Block(std::uint8_t *destination,               \
                                      const SFloat4Pixel *source,              \
                                      std::uint64_t count) {                   \
    return GV_RUN_LOOP(Encode##format##Avx2, (destination, source, count));    \
  }

GV_DECODE_BLOCK(Rgba8)
GV_DECODE_BLOCK(Rgba16Float)
GV_DECODE_BLOCK(Rgb10A2Unorm)
GV_DECODE_BLOCK(Rgba16Unorm)
GV_DECODE_BLOCK(Rg16Unorm)
GV_ENCODE_BLOCK(Rgba8)
GV_ENCODE_BLOCK(Rgba16Float)
GV_ENCODE_BLOCK(Rgb10A2Unorm)
GV_ENCODE_BLOCK(Rgba16Unorm)
GV_ENCODE_BLOCK(Rg16Unorm)

std::uint64_t DecodeBgra8Block(SFloat4Pixel *destination,
                               const std::uint8_t *source, std::uint64_t count,
                               bool opaque) {
  return GV_RUN_LOOP(DecodeBgra8Avx2, (destination, source, count, opaque));
}

std::uint64_t EncodeBgra8Block(std::uint8_t *destination,
                               const SFloat4Pixel *source, std::uint64_t count,
                               bool opaque) {
  return GV_RUN_LOOP(EncodeBgra8Avx2, (destination, source, count, opaque));
}
