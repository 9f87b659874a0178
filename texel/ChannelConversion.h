// ChannelConversion.h: the one rule by which a channel value of one element
// type becomes a channel value of another, for every texel and vertex
// conversion of the engine, with what is built on it: the default texel,
// the lookup tables of the 8-bit sources and the conversion of whole runs.
//
// Usage, for a pair of element types S and D fixed at compile time (see
// ScalarTypeDispatch.h to get there from two runtime codes):
//
//   using TS = SScalarTypeTraits<S>::Storage;  // stored source element
//   using TD = SScalarTypeTraits<D>::Storage;  // stored destination element
//   TD d = ConvertChannel<S, D>(s);            // s is a TS
//   std::array<TD, 4> t = DefaultTexel<D>();   // preset of a temporary texel
//   ConvertChannelRun<S, D>(inRow, outRow, n); // n contiguous elements
//
// Elements are passed as stored: integers as their own C++ type, halves as
// their binary16 bits, floats and doubles as such. Copy them in and out of
// byte buffers with std::memcpy (buffers are unaligned and little-endian).
//
// The rule, first match wins (N is the scale of a normalised type, K the
// double quotient N(D) / N(S); 4 counts as 8 and 5 as 9):
//   same type                      -> the bits, unchanged
//   plain     -> plain             -> the integer, sign- or zero-extended by
//                                     the source, cut to the destination
//   plain     -> normalised        -> T(double(s) * N(D))
//   plain     -> half/float/double -> half(float(s)) / float(s) / double(s)
//   normalised -> plain            -> T(double(s) / N(S))
//   normalised -> normalised       -> T(double(s) * K)
//   normalised -> half/float/double-> half(float(q)) / float(q) / q,
//                                     q = double(s) / N(S)
//   half, float -> plain           -> T(f), f the float value
//   double    -> plain             -> T(s)
//   floating  -> normalised        -> T(double(s) * N(D))
//   between half, float and double -> nearest value; a double reaches half
//                                     through float
// T truncates toward zero into a signed 32-bit integer for a signed
// destination and into a signed 64-bit integer for an unsigned one, and the
// destination keeps the low bits. A NaN, an infinity or a value whose
// truncation leaves the intermediate integer gives that integer's most
// negative value. Nothing rounds to nearest and nothing clamps: values out of
// the destination's range wrap.
#ifndef GV_TEXEL_CHANNELCONVERSION_H
#define GV_TEXEL_CHANNELCONVERSION_H

#include "texel/ScalarTypeTraits.h"

#include "foundation/CpuFeatures.h"

#include <Imath/half.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The F16C instructions quieten signalling NaNs when a float becomes a half;
// the conversions must keep their payload bits as the library's own code
// does.
#if defined(__F16C__)
#error "Build without F16C: it changes the bits of converted half NaNs."
#endif

// Truncation toward zero with the results of the rule for every input.
// SPortableTruncation tests the range; SSse2Truncation uses the SSE2
// instructions, whose out-of-range result is the most negative value by
// definition. Both give the same result for every input.
struct SPortableTruncation {
  static std::int32_t ToInt32(double x) {
    // Every double strictly between these bounds truncates into the range.
    return x > -2147483649.0 && x < 2147483648.0 ? static_cast<std::int32_t>(x)
                                                 : INT32_MIN;
  }
  static std::int32_t ToInt32(float x) {
    return ToInt32(static_cast<double>(x));
  }
  static std::int64_t ToInt64(double x) {
    // No double lies between -2^63 - 2048 and -2^63.
    return x >= -0x1p63 && x < 0x1p63 ? static_cast<std::int64_t>(x)
                                      : INT64_MIN;
  }
  static std::int64_t ToInt64(float x) {
    return ToInt64(static_cast<double>(x));
  }
};

#if defined(__SSE2__)
struct SSse2Truncation {
  static std::int32_t ToInt32(double x) {
    return _mm_cvttsd_si32(_mm_set_sd(x));
  }
  static std::int32_t ToInt32(float x) {
    return _mm_cvttss_si32(_mm_set_ss(x));
  }
  static std::int64_t ToInt64(double x) {
    return _mm_cvttsd_si64(_mm_set_sd(x));
  }
  static std::int64_t ToInt64(float x) {
    return _mm_cvttss_si64(_mm_set_ss(x));
  }
};
using SDefaultTruncation = SSse2Truncation;
#else
using SDefaultTruncation = SPortableTruncation;
#endif

namespace texel_detail {

// half(f) and float(h) through the half library: rounding to nearest even,
// and an exact widening by its 65536-entry table.
inline std::uint16_t FloatToHalf(float value) {
  return imath_float_to_half(value);
}
inline float HalfToFloat(std::uint16_t bits) {
  return imath_half_to_float(bits);
}

// T(x) into destination D.
template <ORV_SCALAR_TYPE D, class TTruncation, class TValue>
inline typename SScalarTypeTraits<D>::Storage Truncate(TValue x) {
  using TD = typename SScalarTypeTraits<D>::Storage;
  if constexpr (SScalarTypeTraits<D>::IsSigned)
    return static_cast<TD>(TTruncation::ToInt32(x));
  else
    return static_cast<TD>(TTruncation::ToInt64(x));
}

// The value of a floating element as float (half, float) or double.
template <ORV_SCALAR_TYPE S>
inline auto FloatingValue(typename SScalarTypeTraits<S>::Storage s) {
  if constexpr (S == ORVST_HALF)
    return HalfToFloat(s);
  else
    return s;
}

// Stores a float (or a double, for ORVST_DOUBLE sources) into a floating
// destination D by nearest rounding.
template <ORV_SCALAR_TYPE D, class TValue>
inline typename SScalarTypeTraits<D>::Storage StoreFloating(TValue x) {
  if constexpr (D == ORVST_HALF)
    return FloatToHalf(static_cast<float>(x));
  else
    return static_cast<typename SScalarTypeTraits<D>::Storage>(x);
}

} // namespace texel_detail

// K = N(D) / N(S) for two normalised types, the correctly rounded double
// quotient of the two scales: N(S) maps exactly onto N(D).
template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D>
consteval double ChannelRatio() {
  static_assert(SScalarTypeTraits<S>::Kind == ORVCK_NORMALIZED &&
                    SScalarTypeTraits<D>::Kind == ORVCK_NORMALIZED,
                "a ratio joins two normalised types");
  return SScalarTypeTraits<D>::Scale / SScalarTypeTraits<S>::Scale;
}

// Converts one stored element of type S into one stored element of type D by
// the rule above. Pure, branch-free apart from the half library's range
// cases, and cannot fail. TTruncation is for tests that compare the two
// truncations; leave it at its default.
template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D,
          class TTruncation = SDefaultTruncation>
[[gnu::always_inline]] inline typename SScalarTypeTraits<D>::Storage
ConvertChannel(typename SScalarTypeTraits<S>::Storage s) {
  using TS = SScalarTypeTraits<S>;
  using TD = SScalarTypeTraits<D>;
  using namespace texel_detail;

  if constexpr (TS::Canonical == TD::Canonical) {
    return s; // the bits; 4/8 and 5/9 share their storage
  } else if constexpr (TD::Kind == ORVCK_PLAIN) {
    if constexpr (TS::Kind == ORVCK_PLAIN)
      return static_cast<typename TD::Storage>(s); // extend, then cut
    else if constexpr (TS::Kind == ORVCK_NORMALIZED)
      return Truncate<D, TTruncation>(static_cast<double>(s) / TS::Scale);
    else
      return Truncate<D, TTruncation>(FloatingValue<S>(s));
  } else if constexpr (TD::Kind == ORVCK_NORMALIZED) {
    if constexpr (TS::Kind == ORVCK_NORMALIZED)
      return Truncate<D, TTruncation>(static_cast<double>(s) *
                                      ChannelRatio<S, D>());
    else if constexpr (TS::Kind == ORVCK_PLAIN)
      return Truncate<D, TTruncation>(static_cast<double>(s) * TD::Scale);
    else
      return Truncate<D, TTruncation>(static_cast<double>(FloatingValue<S>(s)) *
                                      TD::Scale);
  } else {
    if constexpr (TS::Kind == ORVCK_FLOATING) {
      return StoreFloating<D>(FloatingValue<S>(s));
    } else {
      // An integer or a quotient, first as double (exact for every integer),
      // then rounded once into float or double; half goes through float.
      double x = static_cast<double>(s);
      if constexpr (TS::Kind == ORVCK_NORMALIZED)
        x /= TS::Scale;
      if constexpr (D == ORVST_DOUBLE)
        return x;
      else
        return StoreFloating<D>(static_cast<float>(x));
    }
  }
}

// The default texel of D: the float texel (0, 0, 0, 1.0) through the rule.
// It presets the channels of a temporary texel that a source texel does not
// supply: (0, 0, 0, 1) for plain integers, (0, 0, 0, N(D)) for normalised
// types, (0, 0, 0, 1.0) for half (bits 0x3C00), float and double.
template <ORV_SCALAR_TYPE D, class TTruncation = SDefaultTruncation>
inline std::array<typename SScalarTypeTraits<D>::Storage, 4> DefaultTexel() {
  const auto zero = ConvertChannel<ORVST_FLOAT, D, TTruncation>(0.0f);
  return {zero, zero, zero, ConvertChannel<ORVST_FLOAT, D, TTruncation>(1.0f)};
}

// For an 8-bit source S (types 0 to 3): the rule's result for each of the 256
// stored values, indexed by the value's byte (static_cast<uint8_t>(s)).
// Exactly the rule, and faster where it divides (normalised into floating).
// Built on first use, thread-safely; lives for the whole process.
template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D>
const std::array<typename SScalarTypeTraits<D>::Storage, 256> &
ChannelLookupTable() {
  using TS = typename SScalarTypeTraits<S>::Storage;
  static_assert(sizeof(TS) == 1, "lookup tables are for 8-bit sources");
  static const auto table = [] {
    std::array<typename SScalarTypeTraits<D>::Storage, 256> values{};
    for (std::uint32_t byte = 0; byte < 256; ++byte)
      values[byte] = ConvertChannel<S, D>(static_cast<TS>(byte));
    return values;
  }();
  return table;
}

namespace texel_detail {

// Whether a run of S into D goes through the 8-bit table: an 8-bit source
// whose rule computes in floating point.
template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D>
inline constexpr bool kRunUsesTable =
    sizeof(typename SScalarTypeTraits<S>::Storage) == 1 &&
    SScalarTypeTraits<S>::Canonical != SScalarTypeTraits<D>::Canonical &&
    (SScalarTypeTraits<S>::Kind == ORVCK_NORMALIZED ||
     SScalarTypeTraits<D>::Kind != ORVCK_PLAIN);

#if defined(__SSE2__)
// Whether a run of S into D has the packed path: float into an integer type
// whose truncation the packed 32-bit conversion gives, either exactly (signed
// destinations) or with a lane check (unsigned 8- and 16-bit destinations,
// whose rare lanes beyond 32 bits are redone one by one).
template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D>
inline constexpr bool kRunUsesPackedFloat =
    S == ORVST_FLOAT &&SScalarTypeTraits<D>::Kind != ORVCK_FLOATING &&
    (SScalarTypeTraits<D>::IsSigned || SScalarTypeTraits<D>::Size < 4);

// Four floats truncated into 32 bits as the rule does for D: the float itself
// for plain types, double(f) * N(D) for normalised ones. Out-of-range lanes
// and NaN give INT32_MIN, as the scalar instruction does.
template <ORV_SCALAR_TYPE D> inline __m128i TruncateFloat4(__m128 f) {
  if constexpr (SScalarTypeTraits<D>::Kind == ORVCK_NORMALIZED) {
    const __m128d scale = _mm_set1_pd(SScalarTypeTraits<D>::Scale);
    const __m128d low = _mm_mul_pd(_mm_cvtps_pd(f), scale);
    const __m128d high = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), scale);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
  } else {
    return _mm_cvttps_epi32(f);
  }
}

// Stores the low 8, 16 or 32 bits of four 32-bit lanes.
template <class TD> inline void StoreLowBits4(__m128i lanes, TD *out) {
  if constexpr (sizeof(TD) == 1) {
    lanes = _mm_and_si128(lanes, _mm_set1_epi32(0xFF));
    lanes = _mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes);
    const std::int32_t bytes = _mm_cvtsi128_si32(lanes);
    std::memcpy(out, &bytes, 4);
  } else if constexpr (sizeof(TD) == 2) {
    lanes = _mm_srai_epi32(_mm_slli_epi32(lanes, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                     _mm_packs_epi32(lanes, lanes));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lanes);
  }
}

// The packed path four floats at a time: converts the longest prefix of
// whole blocks and returns its length.
template <ORV_SCALAR_TYPE D>
inline std::size_t
ConvertFloatBlocksSse2(const float *__restrict in,
                       typename SScalarTypeTraits<D>::Storage *__restrict out,
                       std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i lanes = TruncateFloat4<D>(_mm_loadu_ps(in + i));
    if constexpr (!SScalarTypeTraits<D>::IsSigned) {
      // INT32_MIN may stand for a 64-bit truncation with other low bits.
      const __m128i wide = _mm_cmpeq_epi32(lanes, _mm_set1_epi32(INT32_MIN));
      if (_mm_movemask_epi8(wide) != 0) {
        for (std::size_t k = i; k < i + 4; ++k)
          out[k] = ConvertChannel<ORVST_FLOAT, D>(in[k]);
        continue;
      }
    }
    StoreLowBits4(lanes, out + i);
  }
  return i;
}

// Eight floats from `in` truncated as TruncateFloat4 does.
template <ORV_SCALAR_TYPE D>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
TruncateFloat8(const float *in) {
  if constexpr (SScalarTypeTraits<D>::Kind == ORVCK_NORMALIZED) {
    const __m256d scale = _mm256_set1_pd(SScalarTypeTraits<D>::Scale);
    const __m128i low = _mm256_cvttpd_epi32(
        _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(in)), scale));
    const __m128i high = _mm256_cvttpd_epi32(
        _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(in + 4)), scale));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  } else {
    return _mm256_cvttps_epi32(_mm256_loadu_ps(in));
  }
}

// Stores the low 8, 16 or 32 bits of 32 lanes, eight to a vector, in order.
template <class TD>
[[gnu::target("avx2"), gnu::always_inline]] inline void
StoreLowBits32(const __m256i (&lanes)[4], TD *out) {
  if constexpr (sizeof(TD) == 1) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i words01 = _mm256_packus_epi32(
        _mm256_and_si256(lanes[0], low), _mm256_and_si256(lanes[1], low));
    const __m256i words23 = _mm256_packus_epi32(
        _mm256_and_si256(lanes[2], low), _mm256_and_si256(lanes[3], low));
    // The packs work within 128-bit halves: four-byte groups 0 4 1 5 2 6 3 7.
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words01, words23),
                                    _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), bytes);
  } else if constexpr (sizeof(TD) == 2) {
    for (int k = 0; k < 4; k += 2) {
      const __m256i first =
          _mm256_srai_epi32(_mm256_slli_epi32(lanes[k], 16), 16);
      const __m256i second =
          _mm256_srai_epi32(_mm256_slli_epi32(lanes[k + 1], 16), 16);
      // Eight-byte groups 0 2 1 3 after the pack.
      const __m256i words =
          _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k * 8), words);
    }
  } else {
    for (int k = 0; k < 4; ++k)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k * 8), lanes[k]);
  }
}

// The packed path 32 floats at a time: converts the longest prefix of whole
// blocks and returns its length. Lanes of unsigned destinations whose 32-bit
// result is INT32_MIN are redone one by one.
template <ORV_SCALAR_TYPE D>
[[gnu::target("avx2")]] inline std::size_t
ConvertFloatBlocksAvx2(const float *__restrict in,
                       typename SScalarTypeTraits<D>::Storage *__restrict out,
                       std::size_t count) {
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i lanes[4] = {
        TruncateFloat8<D>(in + i), TruncateFloat8<D>(in + i + 8),
        TruncateFloat8<D>(in + i + 16), TruncateFloat8<D>(in + i + 24)};
    StoreLowBits32(lanes, out + i);
    if constexpr (!SScalarTypeTraits<D>::IsSigned) {
      const __m256i least = _mm256_set1_epi32(INT32_MIN);
      std::uint32_t wide = 0;
      for (int k = 0; k < 4; ++k)
        wide |= static_cast<std::uint32_t>(_mm256_movemask_ps(
                    _mm256_castsi256_ps(_mm256_cmpeq_epi32(lanes[k], least))))
                << (8 * k);
      for (; wide != 0; wide &= wide - 1) {
        const std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(wide));
        out[k] = ConvertChannel<ORVST_FLOAT, D>(in[k]);
      }
    }
  }
  return i;
}

// Whether a run of S into D has the packed byte path: an 8-bit source into
// float. It computes float(s) / float(N(S)) (float(s) for plain sources)
// four or eight lanes at a time, and runs only where that gives the lookup
// table's 256 values bit for bit (PackedBytesMatchTable): the table holds
// float(double(s) / N(S)), which the single division meets for 255 and 127.
template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D>
inline constexpr bool kRunUsesPackedBytes =
    sizeof(typename SScalarTypeTraits<S>::Storage) == 1 && D == ORVST_FLOAT;

// Four lanes of 32-bit integers as floats by the packed byte path.
template <ORV_SCALAR_TYPE S> inline __m128 ByteValues4(__m128i lanes) {
  const __m128 values = _mm_cvtepi32_ps(lanes);
  if constexpr (SScalarTypeTraits<S>::Kind == ORVCK_NORMALIZED)
    return _mm_div_ps(
        values, _mm_set1_ps(static_cast<float>(SScalarTypeTraits<S>::Scale)));
  else
    return values;
}

// The packed byte path four elements at a time: converts the longest prefix
// of whole blocks and returns its length.
template <ORV_SCALAR_TYPE S>
inline std::size_t ConvertByteBlocksSse2(
    const typename SScalarTypeTraits<S>::Storage *__restrict in,
    float *__restrict out, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::int32_t word;
    std::memcpy(&word, in + i, 4);
    __m128i lanes = _mm_cvtsi32_si128(word);
    if constexpr (SScalarTypeTraits<S>::IsSigned) {
      // Each byte to the top of its lane, then shifted down with its sign.
      const __m128i pairs = _mm_unpacklo_epi8(lanes, lanes);
      lanes = _mm_srai_epi32(_mm_unpacklo_epi16(pairs, pairs), 24);
    } else {
      const __m128i zero = _mm_setzero_si128();
      lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(lanes, zero), zero);
    }
    _mm_storeu_ps(out + i, ByteValues4<S>(lanes));
  }
  return i;
}

// The same eight elements at a time with AVX2.
template <ORV_SCALAR_TYPE S>
[[gnu::target("avx2")]] inline std::size_t ConvertByteBlocksAvx2(
    const typename SScalarTypeTraits<S>::Storage *__restrict in,
    float *__restrict out, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i bytes =
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + i));
    const __m256i lanes = SScalarTypeTraits<S>::IsSigned
                              ? _mm256_cvtepi8_epi32(bytes)
                              : _mm256_cvtepu8_epi32(bytes);
    __m256 values = _mm256_cvtepi32_ps(lanes);
    if constexpr (SScalarTypeTraits<S>::Kind == ORVCK_NORMALIZED)
      values = _mm256_div_ps(values, _mm256_set1_ps(static_cast<float>(
                                         SScalarTypeTraits<S>::Scale)));
    _mm256_storeu_ps(out + i, values);
  }
  return i;
}

// Whether the packed byte paths this processor runs give the lookup table's
// value for each of the 256 bytes. Checked once, on first use.
template <ORV_SCALAR_TYPE S> bool PackedBytesMatchTable() {
  using TS = typename SScalarTypeTraits<S>::Storage;
  static const bool match = [] {
    std::array<TS, 256> bytes{};
    for (std::uint32_t byte = 0; byte < 256; ++byte)
      bytes[byte] = static_cast<TS>(byte);
    std::array<float, 256> packed{};
    std::size_t i =
        HasAvx2() ? ConvertByteBlocksAvx2<S>(bytes.data(), packed.data(), 256)
                  : 0;
    i += ConvertByteBlocksSse2<S>(bytes.data() + i, packed.data() + i, 256 - i);
    return i == 256 && std::memcmp(packed.data(),
                                   ChannelLookupTable<S, ORVST_FLOAT>().data(),
                                   sizeof(packed)) == 0;
  }();
  return match;
}
#endif

} // namespace texel_detail

// Converts `count` consecutive elements of S from `in` into `out` by the rule:
// the result is exactly that of ConvertChannel<S, D> on each element. For
// whole rows whose channels are contiguous on both sides. The buffers must
// not overlap; they need no alignment. Same types copy, 8-bit sources go
// through their lookup table where the rule would compute in floating point
// (into float by the packed byte path where it meets the table), and float
// into integers takes a packed path (AVX2 where the processor has
// it, then SSE2 for the rest).
template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D>
inline void
ConvertChannelRun(const typename SScalarTypeTraits<S>::Storage *__restrict in,
                  typename SScalarTypeTraits<D>::Storage *__restrict out,
                  std::size_t count) {
  using TS = typename SScalarTypeTraits<S>::Storage;
  using namespace texel_detail;

  if constexpr (SScalarTypeTraits<S>::Canonical ==
                SScalarTypeTraits<D>::Canonical) {
    if (count != 0)
      std::memcpy(out, in, count * sizeof(TS));
  } else if constexpr (kRunUsesTable<S, D>) {
    const auto &table = ChannelLookupTable<S, D>();
    std::size_t i = 0;
#if defined(__SSE2__)
    // A table element a time is a load, a dependent load and a store per
    // element; the packed path converts eight in a few instructions.
    if constexpr (kRunUsesPackedBytes<S, D>)
      if (PackedBytesMatchTable<S>()) {
        i = HasAvx2() ? ConvertByteBlocksAvx2<S>(in, out, count) : 0;
        i += ConvertByteBlocksSse2<S>(in + i, out + i, count - i);
      }
#endif
    for (; i < count; ++i)
      out[i] = table[static_cast<std::uint8_t>(in[i])];
#if defined(__SSE2__)
  } else if constexpr (kRunUsesPackedFloat<S, D>) {
    std::size_t i = HasAvx2() ? ConvertFloatBlocksAvx2<D>(in, out, count) : 0;
    i += ConvertFloatBlocksSse2<D>(in + i, out + i, count - i);
    for (; i < count; ++i)
      out[i] = ConvertChannel<S, D>(in[i]);
#endif
  } else {
    for (std::size_t i = 0; i < count; ++i)
      out[i] = ConvertChannel<S, D>(in[i]);
  }
}

#endif
