// FourFloatCodec.cpp: row decoding and encoding between stored pixel layouts
// and four-float pixels.
#include "platform/src/common/FourFloatCodec.h"

#include <Imath/half.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace platform::detail {
namespace {

// Unsigned normalized values decode as u times the single-precision
// reciprocal of the largest value (a product, not a quotient).
constexpr float kRecip255 = 1.0f / 255.0f;

// Every 8-bit stored value with its decoded float, worked out once, so that a row decoder does one
// lookup for a byte channel instead of a conversion and a product.
struct UnormTable8 {
  std::array<float, 256> value;
  UnormTable8() {
    for (unsigned i = 0; i < 256; ++i)
      value[i] = static_cast<float>(i) * kRecip255;
  }
};

// The local static is built on the first call, and the language makes that safe when several
// threads arrive together. Later calls return the same table, so callers may keep the pointer for
// a whole row.
const UnormTable8 &Unorm8() {
  static const UnormTable8 table;
  return table;
}

// Goes through memcpy because pixel data has no alignment promise: a three-byte pixel or an odd
// row address would make a cast pointer undefined to read. The bytes are taken in the machine's
// own order.
template <class T> T Load(const BYTE *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The counterpart of Load. The number of bytes written is the size of the deduced type, so callers
// cast to the stored width first: without the uint16_t cast a 16-bit pixel would write four bytes
// and run into its neighbour.
template <class T> void Store(BYTE *p, T v) { std::memcpy(p, &v, sizeof v); }

float Unorm(std::uint32_t v, float max) {
  return static_cast<float>(v) * (1.0f / max);
}

// Clamps to [0, 1] (NaN gives 0), scales and rounds halves up.
std::uint32_t ToUnorm(float v, float max) {
  // Written as a negated comparison because every comparison with NaN is false, so NaN takes this
  // exit together with zero and the negatives.
  if (!(v > 0.0f))
    return 0;
  // Taking 1 and above here also keeps infinity and huge values away from the integer cast below,
  // which is undefined for a float out of range.
  if (v >= 1.0f)
    return static_cast<std::uint32_t>(max);
  // The cast truncates, so adding 0.5 first makes it round. With max 255, 0.5 becomes 127.5 + 0.5
  // = 128, and with max 3 it becomes 1.5 + 0.5 = 2.
  return static_cast<std::uint32_t>(v * max + 0.5f);
}

// Clamps to [lo, hi] (NaN gives lo) and rounds halves up.
std::uint32_t ToRange(float v, float lo, float hi) {
  // Negated for the same reason as in ToUnorm: NaN fails the comparison and is replaced by lo, so
  // the value is an ordinary number within the range by the time it is cast.
  if (!(v > lo))
    v = lo;
  if (v > hi)
    v = hi;
  return static_cast<std::uint32_t>(v + 0.5f);
}

// Used by the half layouts of EncodeFourFloatRow. A value of 70000 is stored as 65504 here, while
// the 16-bit float case of EncodeChannel converts without this clamp.
std::uint16_t ToHalf(float v) {
  // Finite values beyond the half range clamp to its largest value;
  // infinities and NaN keep their meaning.
  if (std::isfinite(v)) {
    if (v > 65504.0f)
      v = 65504.0f;
    else if (v < -65504.0f)
      v = -65504.0f;
  }
  return Imath::half(v).bits();
}

float FromHalf(std::uint16_t bits) {
  Imath::half h;
  h.setBits(bits);
  return static_cast<float>(h);
}

// The extended-range mapping puts 0.0 at stored 384 and 1.0 at stored 894, as (894 - 384) / 510 =
// 1. The ends of the 10-bit range lie outside [0, 1]: stored 0 is about -0.753 and stored 1023
// about 1.253.
float XrFromStored(std::uint32_t v) {
  return (static_cast<float>(v) - 384.0f) / 510.0f;
}

// The inverse of XrFromStored: 1.0 gives 510 + 384 = 894. The result is at most 1023, so callers
// can shift it into a 10-bit field without masking. NaN ends up as stored 0, the lowest value and
// not black.
std::uint32_t XrToStored(float v) {
  // Computed as v * 510 + 384 before clamping to the 10-bit range.
  return ToRange(v * 510.0f + 384.0f, 0.0f, 1023.0f);
}

#if defined(__SSE2__)
// 8-bit B, G, R, A (or X) bytes to R, G, B, A floats; the same products as
// the table.
void DecodeBgra8(const BYTE *s, std::size_t count, SFloat4 *d, bool opaque) {
  const __m128 scale = _mm_set1_ps(kRecip255);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128i zero = _mm_setzero_si128();
  // Takes one pixel as four 32-bit integers in stored order B, G, R, A. The first shuffle swaps
  // lanes 0 and 2 to give R, G, B, A.
  auto finish = [&](__m128i bgra, SFloat4 *out) {
    __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(bgra), scale);
    v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
    // The inner shuffle builds (B, B, 1, 1) and the outer one takes R and G from v, then B and 1
    // from it, so whatever the X byte held is dropped.
    if (opaque) // replace the fourth lane by 1
      v = _mm_shuffle_ps(v, _mm_shuffle_ps(v, one, _MM_SHUFFLE(0, 0, 2, 2)),
                         _MM_SHUFFLE(2, 0, 1, 0));
    // An aligned store of four floats starting at r: the output pixels must lie on 16-byte
    // boundaries, with r, g, b and a next to each other in that order.
    _mm_store_ps(&out->r, v);
  };
  std::size_t i = 0;
  // Four pixels are 16 bytes, one register. Interleaving with zero widens bytes to 16 and then to
  // 32 bits, and the low and high halves keep the pixels in row order. The source load is
  // unaligned, so a row may start anywhere.
  for (; i + 4 <= count; i += 4, s += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    __m128i lo = _mm_unpacklo_epi8(bytes, zero);
    __m128i hi = _mm_unpackhi_epi8(bytes, zero);
    finish(_mm_unpacklo_epi16(lo, zero), d + i);
    finish(_mm_unpackhi_epi16(lo, zero), d + i + 1);
    finish(_mm_unpacklo_epi16(hi, zero), d + i + 2);
    finish(_mm_unpackhi_epi16(hi, zero), d + i + 3);
  }
  // The last one to three pixels are loaded four bytes at a time, so nothing past the end of the
  // row is read.
  for (; i < count; ++i, s += 4) {
    __m128i bytes = _mm_cvtsi32_si128(Load<int>(s));
    finish(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero), d + i);
  }
}

// R, G, B, A floats to 8-bit B, G, R, A bytes (X = 255 when opaque): clamp
// to [0, 1] (NaN to 0), scale by 255 and round halves up, as ToUnorm.
void EncodeBgra8(const SFloat4 *s, std::size_t count, BYTE *d, bool opaque) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 scale = _mm_set1_ps(255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  // Returns one pixel as four integers from 0 to 255 in stored order. The load is an aligned one,
  // so the source pixels must lie on 16-byte boundaries.
  auto quantise = [&](const SFloat4 &p) {
    __m128 v = _mm_load_ps(&p.r);
    v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2)); // B, G, R, A
    // Alpha is set to 1 before the scaling, so it comes out as 1 * 255 + 0.5, truncated to 255,
    // like any other full channel.
    if (opaque)
      v = _mm_shuffle_ps(v, _mm_shuffle_ps(v, one, _MM_SHUFFLE(0, 0, 2, 2)),
                         _MM_SHUFFLE(2, 0, 1, 0));
    // The operand order matters: the SSE maximum returns its second operand when either is NaN.
    // With zero first, NaN would pass through to the integer conversion.
    v = _mm_min_ps(_mm_max_ps(v, zero), one); // max(NaN, 0) gives 0
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
  };
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4, d += 16) {
    // The packs narrow 32 bits to 16 and then to 8 with saturation. The clamp has already put the
    // values in 0 to 255, so saturation changes nothing and only the width shrinks.
    __m128i a = _mm_packs_epi32(quantise(s[i]), quantise(s[i + 1]));
    __m128i b = _mm_packs_epi32(quantise(s[i + 2]), quantise(s[i + 3]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(a, b));
  }
  for (; i < count; ++i, d += 4) {
    // The pixel is packed with itself just to fill the register. The low four bytes are stored, so
    // the tail writes no byte past the row.
    __m128i a = _mm_packs_epi32(quantise(s[i]), quantise(s[i]));
    Store(d, _mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
  }
}
#endif

} // namespace

// Counts stored bits, so the unused X channel is included: PL_BGRX8 is 32 and PL_RGBX32F 128. The
// two values that are no layout give 0, which makes LayoutRowBytes 0 as well.
UINT LayoutBitsPerPixel(ORV_PIXEL_LAYOUT layout) {
  switch (layout) {
  case PL_RGBA32F:
  case PL_RGBX32F:
    return 128;
  case PL_RGB32F:
    return 96;
  case PL_RGBA16F:
  case PL_RGBA16:
    return 64;
  case PL_GRAY32F:
  case PL_RGB10A2:
  case PL_RGB10A2_XR:
  case PL_BGRA8:
  case PL_BGRX8:
    return 32;
  case PL_BGR8:
    return 24;
  case PL_GRAY16F:
  case PL_B5G6R5:
  case PL_B5G5R5A1:
  case PL_GRAY16:
    return 16;
  case PL_GRAY8:
  case PL_A8:
    return 8;
  case PL_GRAY1:
    return 1;
  case PL_UNKNOWN:
  case PL_COUNT:
    return 0;
  }
  return 0;
}

// Rounds up to whole bytes, which matters for PL_GRAY1: 9 pixels give (9 + 7) / 8 = 2 bytes. Three
// PL_BGR8 pixels give (72 + 7) / 8 = 9. There is no padding to a larger row alignment, and the
// 64-bit width makes the product 64 bits wide too.
std::uint64_t LayoutRowBytes(ORV_PIXEL_LAYOUT layout, std::uint64_t width) {
  return (width * LayoutBitsPerPixel(layout) + 7) / 8;
}

// Expands one row, walking s by the layout's pixel size. The caller must supply
// LayoutRowBytes(layout, count) readable bytes and room for count pixels, as nothing here checks
// lengths. Grey is copied to R, G and B, and a layout without alpha decodes as opaque. False means
// the value names no layout, and d is then untouched.
bool DecodeFourFloatRow(ORV_PIXEL_LAYOUT layout, const BYTE *s,
                        std::size_t count, SFloat4 *d) {
  const float *u8 = Unorm8().value.data();
  switch (layout) {
  case PL_RGBA32F:
    // The stored form equals the in-memory pixel, so the bytes are copied as they are, with no
    // clamping and with NaN and infinities kept. This depends on SFloat4 being exactly four packed
    // floats.
    std::memcpy(static_cast<void *>(d), s, count * 16);
    return true;
  case PL_RGBX32F:
    for (std::size_t i = 0; i < count; ++i, s += 16)
      d[i] = {Load<float>(s), Load<float>(s + 4), Load<float>(s + 8), 1.0f};
    return true;
  case PL_RGB32F:
    for (std::size_t i = 0; i < count; ++i, s += 12)
      d[i] = {Load<float>(s), Load<float>(s + 4), Load<float>(s + 8), 1.0f};
    return true;
  case PL_GRAY32F:
    for (std::size_t i = 0; i < count; ++i, s += 4) {
      float v = Load<float>(s);
      d[i] = {v, v, v, 1.0f};
    }
    return true;
  case PL_RGBA16F:
    for (std::size_t i = 0; i < count; ++i, s += 8)
      d[i] = {FromHalf(Load<std::uint16_t>(s)),
              FromHalf(Load<std::uint16_t>(s + 2)),
              FromHalf(Load<std::uint16_t>(s + 4)),
              FromHalf(Load<std::uint16_t>(s + 6))};
    return true;
  case PL_GRAY16F:
    for (std::size_t i = 0; i < count; ++i, s += 2) {
      float v = FromHalf(Load<std::uint16_t>(s));
      d[i] = {v, v, v, 1.0f};
    }
    return true;
  case PL_RGBA16:
    for (std::size_t i = 0; i < count; ++i, s += 8)
      d[i] = {Unorm(Load<std::uint16_t>(s), 65535.0f),
              Unorm(Load<std::uint16_t>(s + 2), 65535.0f),
              Unorm(Load<std::uint16_t>(s + 4), 65535.0f),
              Unorm(Load<std::uint16_t>(s + 6), 65535.0f)};
    return true;
  case PL_RGB10A2:
    // Red sits in the low ten bits, then green and blue, with alpha in the top two. A pixel of
    // 0x000003FF is therefore full red with alpha 0.
    for (std::size_t i = 0; i < count; ++i, s += 4) {
      std::uint32_t v = Load<std::uint32_t>(s);
      d[i] = {Unorm(v & 0x3FF, 1023.0f), Unorm((v >> 10) & 0x3FF, 1023.0f),
              Unorm((v >> 20) & 0x3FF, 1023.0f), Unorm(v >> 30, 3.0f)};
    }
    return true;
  case PL_RGB10A2_XR:
    for (std::size_t i = 0; i < count; ++i, s += 4) {
      std::uint32_t v = Load<std::uint32_t>(s);
      d[i] = {XrFromStored(v & 0x3FF), XrFromStored((v >> 10) & 0x3FF),
              XrFromStored((v >> 20) & 0x3FF), Unorm(v >> 30, 3.0f)};
    }
    return true;
  case PL_BGRA8:
  case PL_BGRX8:
#if defined(__SSE2__)
    DecodeBgra8(s, count, d, layout == PL_BGRX8);
#else
    for (std::size_t i = 0; i < count; ++i, s += 4)
      d[i] = {u8[s[2]], u8[s[1]], u8[s[0]],
              layout == PL_BGRX8 ? 1.0f : u8[s[3]]};
#endif
    return true;
  case PL_BGR8:
    for (std::size_t i = 0; i < count; ++i, s += 3)
      d[i] = {u8[s[2]], u8[s[1]], u8[s[0]], 1.0f};
    return true;
  case PL_B5G6R5:
    for (std::size_t i = 0; i < count; ++i, s += 2) {
      std::uint32_t v = Load<std::uint16_t>(s);
      d[i] = {Unorm(v >> 11, 31.0f), Unorm((v >> 5) & 0x3F, 63.0f),
              Unorm(v & 0x1F, 31.0f), 1.0f};
    }
    return true;
  case PL_B5G5R5A1:
    // From the top bit down the order is A, R, G, B. The single alpha bit needs no scaling: 0x8000
    // is opaque black and 0x7C00 is full red with alpha 0.
    for (std::size_t i = 0; i < count; ++i, s += 2) {
      std::uint32_t v = Load<std::uint16_t>(s);
      d[i] = {Unorm((v >> 10) & 0x1F, 31.0f), Unorm((v >> 5) & 0x1F, 31.0f),
              Unorm(v & 0x1F, 31.0f), static_cast<float>(v >> 15)};
    }
    return true;
  case PL_GRAY16:
    for (std::size_t i = 0; i < count; ++i, s += 2) {
      float v = Unorm(Load<std::uint16_t>(s), 65535.0f);
      d[i] = {v, v, v, 1.0f};
    }
    return true;
  case PL_GRAY8:
    for (std::size_t i = 0; i < count; ++i) {
      float v = u8[s[i]];
      d[i] = {v, v, v, 1.0f};
    }
    return true;
  case PL_A8:
    // Alpha-only pixels get zero colour, not white, so anything that uses the colour of the
    // decoded row sees black.
    for (std::size_t i = 0; i < count; ++i)
      d[i] = {0.0f, 0.0f, 0.0f, u8[s[i]]};
    return true;
  case PL_GRAY1:
    // The leftmost pixel is the highest bit of its byte. Pixel 10 is read from byte 1 shifted
    // right by 7 - 2 = 5.
    for (std::size_t i = 0; i < count; ++i) {
      float v = (s[i / 8] >> (7 - i % 8)) & 1 ? 1.0f : 0.0f;
      d[i] = {v, v, v, 1.0f};
    }
    return true;
  case PL_UNKNOWN:
  case PL_COUNT:
    return false;
  }
  return false;
}

// The reverse of DecodeFourFloatRow, with the same layouts and the same lack of length checks.
// Normalized channels clamp to [0, 1], full floats are stored unchanged and halves go through
// ToHalf. False leaves d untouched.
bool EncodeFourFloatRow(ORV_PIXEL_LAYOUT layout, const SFloat4 *s,
                        std::size_t count, BYTE *d) {
  switch (layout) {
  case PL_RGBA32F:
    std::memcpy(d, static_cast<const void *>(s), count * 16);
    return true;
  case PL_RGBX32F:
    for (std::size_t i = 0; i < count; ++i, d += 16) {
      Store(d, s[i].r);
      Store(d + 4, s[i].g);
      Store(d + 8, s[i].b);
      Store(d + 12, 1.0f);
    }
    return true;
  case PL_RGB32F:
    for (std::size_t i = 0; i < count; ++i, d += 12) {
      Store(d, s[i].r);
      Store(d + 4, s[i].g);
      Store(d + 8, s[i].b);
    }
    return true;
  case PL_GRAY32F:
    // The grey layouts store red alone, with no weighting of green and blue. A row decoded from
    // grey has three equal channels and so survives the round trip, but a coloured one loses its G
    // and B.
    for (std::size_t i = 0; i < count; ++i, d += 4)
      Store(d, s[i].r);
    return true;
  case PL_RGBA16F:
    for (std::size_t i = 0; i < count; ++i, d += 8) {
      Store(d, ToHalf(s[i].r));
      Store(d + 2, ToHalf(s[i].g));
      Store(d + 4, ToHalf(s[i].b));
      Store(d + 6, ToHalf(s[i].a));
    }
    return true;
  case PL_GRAY16F:
    for (std::size_t i = 0; i < count; ++i, d += 2)
      Store(d, ToHalf(s[i].r));
    return true;
  case PL_RGBA16:
    for (std::size_t i = 0; i < count; ++i, d += 8) {
      Store(d, static_cast<std::uint16_t>(ToUnorm(s[i].r, 65535.0f)));
      Store(d + 2, static_cast<std::uint16_t>(ToUnorm(s[i].g, 65535.0f)));
      Store(d + 4, static_cast<std::uint16_t>(ToUnorm(s[i].b, 65535.0f)));
      Store(d + 6, static_cast<std::uint16_t>(ToUnorm(s[i].a, 65535.0f)));
    }
    return true;
  case PL_RGB10A2:
    // Each ToUnorm result is at most the maximum of its field, so the shifted parts cannot overlap
    // and need no masks. Alpha has four levels: 0.5 becomes 2.
    for (std::size_t i = 0; i < count; ++i, d += 4)
      Store(d, ToUnorm(s[i].r, 1023.0f) | ToUnorm(s[i].g, 1023.0f) << 10 |
                   ToUnorm(s[i].b, 1023.0f) << 20 |
                   ToUnorm(s[i].a, 3.0f) << 30);
    return true;
  case PL_RGB10A2_XR:
    for (std::size_t i = 0; i < count; ++i, d += 4)
      Store(d, XrToStored(s[i].r) | XrToStored(s[i].g) << 10 |
                   XrToStored(s[i].b) << 20 | ToUnorm(s[i].a, 3.0f) << 30);
    return true;
  case PL_BGRA8:
  case PL_BGRX8:
#if defined(__SSE2__)
    EncodeBgra8(s, count, d, layout == PL_BGRX8);
#else
    for (std::size_t i = 0; i < count; ++i, d += 4) {
      d[0] = static_cast<BYTE>(ToUnorm(s[i].b, 255.0f));
      d[1] = static_cast<BYTE>(ToUnorm(s[i].g, 255.0f));
      d[2] = static_cast<BYTE>(ToUnorm(s[i].r, 255.0f));
      d[3] =
          layout == PL_BGRX8 ? 255 : static_cast<BYTE>(ToUnorm(s[i].a, 255.0f));
    }
#endif
    return true;
  case PL_BGR8:
    for (std::size_t i = 0; i < count; ++i, d += 3) {
      d[0] = static_cast<BYTE>(ToUnorm(s[i].b, 255.0f));
      d[1] = static_cast<BYTE>(ToUnorm(s[i].g, 255.0f));
      d[2] = static_cast<BYTE>(ToUnorm(s[i].r, 255.0f));
    }
    return true;
  case PL_B5G6R5:
    for (std::size_t i = 0; i < count; ++i, d += 2)
      Store(d, static_cast<std::uint16_t>(ToUnorm(s[i].b, 31.0f) |
                                          ToUnorm(s[i].g, 63.0f) << 5 |
                                          ToUnorm(s[i].r, 31.0f) << 11));
    return true;
  case PL_B5G5R5A1:
    // ToUnorm with a maximum of 1 turns alpha into one bit by rounding, so 0.5 sets it and 0.25
    // does not.
    for (std::size_t i = 0; i < count; ++i, d += 2)
      Store(d, static_cast<std::uint16_t>(
                   ToUnorm(s[i].b, 31.0f) | ToUnorm(s[i].g, 31.0f) << 5 |
                   ToUnorm(s[i].r, 31.0f) << 10 | ToUnorm(s[i].a, 1.0f) << 15));
    return true;
  case PL_GRAY16:
    for (std::size_t i = 0; i < count; ++i, d += 2)
      Store(d, static_cast<std::uint16_t>(ToUnorm(s[i].r, 65535.0f)));
    return true;
  case PL_GRAY8:
    for (std::size_t i = 0; i < count; ++i)
      d[i] = static_cast<BYTE>(ToUnorm(s[i].r, 255.0f));
    return true;
  case PL_A8:
    for (std::size_t i = 0; i < count; ++i)
      d[i] = static_cast<BYTE>(ToUnorm(s[i].a, 255.0f));
    return true;
  case PL_GRAY1:
    // Cleared first because the loop below only ever sets bits. It also leaves the unused low bits
    // of the last byte at zero when count is not a multiple of 8.
    std::memset(d, 0, (count + 7) / 8);
    for (std::size_t i = 0; i < count; ++i)
      if (ToUnorm(s[i].r, 1.0f))
        d[i / 8] = static_cast<BYTE>(d[i / 8] | 0x80u >> (i % 8));
    return true;
  case PL_UNKNOWN:
  case PL_COUNT:
    return false;
  }
  return false;
}

namespace {

// Extracts up to 64 bits at a bit offset, counted from the lowest bit of the first byte on a
// little-endian machine. The channel must start inside the pixel, and offset % 8 + bits must not
// exceed 64. For offset 10 and 10 bits in a 4-byte pixel, it copies bytes 1 to 3, shifts right by
// 2 and masks with 0x3FF.
std::uint64_t ReadBits(const BYTE *pixel, unsigned bytes, unsigned offset,
                       unsigned bits) {
  const unsigned first = offset / 8;
  std::uint64_t window = 0;
  // The copy stops at the end of the pixel, since the last pixel of a row may be followed by
  // memory that is not ours. The bytes not copied stay zero.
  std::memcpy(&window, pixel + first, std::min(8u, bytes - first));
  window >>= offset % 8;
  return bits >= 64 ? window : window & ((std::uint64_t(1) << bits) - 1);
}

// A read, change and write of the same window ReadBits uses, so neighbouring channels sharing a
// byte keep their bits. Bits must be below 64 for the mask shift to be defined, and bits of value
// above the channel are masked off.
void WriteBits(BYTE *pixel, unsigned bytes, unsigned offset, unsigned bits,
               std::uint64_t value) {
  const unsigned first = offset / 8;
  const unsigned size = std::min(8u, bytes - first);
  std::uint64_t window = 0;
  std::memcpy(&window, pixel + first, size);
  const std::uint64_t mask = ((std::uint64_t(1) << bits) - 1) << (offset % 8);
  window = (window & ~mask) | ((value << (offset % 8)) & mask);
  std::memcpy(pixel + first, &window, size);
}

float SrgbToLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float l) {
  return l <= 0.0031308f ? l * 12.92f
                         : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

// The unsigned floats of R11G11B10: 5 exponent bits (bias 15) and
// `mantissa` bits.
float FromSmallFloat(std::uint32_t v, unsigned mantissa) {
  const std::uint32_t e = v >> mantissa;
  const std::uint32_t m = v & ((1u << mantissa) - 1);
  const float scale = static_cast<float>(1u << mantissa);
  // Exponent 0 has no implicit leading 1 and shares the scale of exponent 1. With 6 mantissa bits,
  // stored 1 is 1/64 * 2^-14 = 2^-20, and zero falls out of the same formula.
  if (e == 0)
    return std::ldexp(static_cast<float>(m) / scale, -14);
  if (e == 31)
    return m ? std::numeric_limits<float>::quiet_NaN()
             : std::numeric_limits<float>::infinity();
  // With 6 mantissa bits, 0x3E0 splits into exponent 15 and mantissa 32, giving (1 + 32/64) * 2^0
  // = 1.5.
  return std::ldexp(1.0f + static_cast<float>(m) / scale,
                    static_cast<int>(e) - 15);
}

// The inverse of FromSmallFloat, rounding to the nearest stored value. The format has no sign, so
// negatives become 0. NaN stays NaN, but infinity becomes the largest finite value.
std::uint32_t ToSmallFloat(float f, unsigned mantissa) {
  const std::uint32_t one = 1u << mantissa;
  if (std::isnan(f))
    return (31u << mantissa) | 1u;
  if (!(f > 0.0f))
    return 0;
  // The greatest finite value: 65024 with 6 mantissa bits and 64512 with 5.
  const float largest = std::ldexp(2.0f - 1.0f / static_cast<float>(one), 15);
  if (f >= largest)
    return (30u << mantissa) | (one - 1);
  int exponent = 0;
  // frexp returns a fraction in [0.5, 1), while the format wants [1, 2), hence the doubling and
  // the exponent less one. For 1.5 it gives 0.75 and 1, so e is 0, m is 0.5 * 64 = 32, and the
  // result is 15 << 6 | 32 = 0x3E0.
  const float fraction = std::frexp(f, &exponent); // f = fraction * 2^exponent
  int e = exponent - 1;                            // f = (2 * fraction) * 2^e
  // Below the smallest normal value the exponent field stays 0 and the mantissa counts steps of
  // 2^-14 / one.
  if (e < -14) {
    const auto m = static_cast<std::uint32_t>(
        std::lround(std::ldexp(f, 14) * static_cast<float>(one)));
    return m; // m == one is the smallest normal value
  }
  auto m = static_cast<std::uint32_t>(
      std::lround((2.0f * fraction - 1.0f) * static_cast<float>(one)));
  // Rounding can reach a full unit, which does not fit the mantissa field. For 1.999 with 6 bits,
  // 0.999 * 64 rounds to 64, so it becomes mantissa 0 with the next exponent, which is 2.0.
  if (m == one) {
    m = 0;
    ++e;
  }
  if (e + 15 > 30)
    return (30u << mantissa) | (one - 1);
  return (static_cast<std::uint32_t>(e + 15) << mantissa) | m;
}

// Turns the raw bits of one channel into a float, using only the kind and the bit count.
// Normalized kinds divide in double and round once to float, unlike Unorm, which multiplies by a
// rounded reciprocal, so the two paths may differ in the last bit.
float DecodeChannel(const SChannel &c, std::uint64_t v) {
  const double max = static_cast<double>((std::uint64_t(1) << c.bits) - 1);
  switch (c.kind) {
  case CK_UNORM:
    return static_cast<float>(static_cast<double>(v) / max);
  case CK_SRGB:
    return SrgbToLinear(static_cast<float>(static_cast<double>(v) / max));
  case CK_SNORM: {
    // Moving the channel's sign bit to bit 63 and shifting back arithmetically extends the sign:
    // 8-bit 0x81 becomes -127.
    const std::int64_t s =
        static_cast<std::int64_t>(v << (64 - c.bits)) >> (64 - c.bits);
    const double smax =
        static_cast<double>((std::int64_t(1) << (c.bits - 1)) - 1);
    // The lowest code lies one step beyond -1: for 8 bits, -128 / 127 is about -1.008. The maximum
    // brings it back, so 0x80 and 0x81 both decode as -1.
    return static_cast<float>(std::max(-1.0, static_cast<double>(s) / smax));
  }
  case CK_UINT:
    return static_cast<float>(v);
  case CK_SINT:
    return static_cast<float>(static_cast<std::int64_t>(v << (64 - c.bits)) >>
                              (64 - c.bits));
  case CK_FLOAT:
    if (c.bits == 16)
      return FromHalf(static_cast<std::uint16_t>(v));
    {
      const auto bits = static_cast<std::uint32_t>(v);
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
  case CK_FLOAT11:
    return FromSmallFloat(static_cast<std::uint32_t>(v), 6);
  case CK_FLOAT10:
    return FromSmallFloat(static_cast<std::uint32_t>(v), 5);
  case CK_XR:
    return XrFromStored(static_cast<std::uint32_t>(v));
  }
  return 0.0f;
}

// Clamps to [0, 1] (NaN gives 0), scales by `max` and rounds halves up.
std::uint64_t EncodeUnorm(float f, double max) {
  if (!(f > 0.0f))
    return 0;
  if (f >= 1.0f)
    return static_cast<std::uint64_t>(max);
  // Double holds the product of a float and a 16-bit maximum exactly, so a value just under a half
  // is not pushed up by an early rounding.
  return static_cast<std::uint64_t>(static_cast<double>(f) * max + 0.5);
}

// The inverse of DecodeChannel. The result occupies only the low c.bits bits, since signed values
// are masked and the others are clamped or of fixed width. EncodeChannelRow relies on that when it
// narrows the value with a cast.
std::uint64_t EncodeChannel(const SChannel &c, float f) {
  const double max = static_cast<double>((std::uint64_t(1) << c.bits) - 1);
  switch (c.kind) {
  case CK_UNORM:
    return EncodeUnorm(f, max);
  case CK_SRGB:
    // Values above 1 are cut before the power curve. Zero, negatives and NaN skip the curve and
    // are turned into 0 by EncodeUnorm.
    return EncodeUnorm(f > 0.0f ? LinearToSrgb(std::min(f, 1.0f)) : f, max);
  case CK_SNORM: {
    const double smax =
        static_cast<double>((std::int64_t(1) << (c.bits - 1)) - 1);
    double v =
        std::isnan(f) ? 0.0 : std::clamp(static_cast<double>(f), -1.0, 1.0);
    // Rounds halves away from zero, so 0.5 in 8 bits is 63.5 and becomes 64. An input of -1 gives
    // -127, stored as 0x81, so the code 0x80 is not produced.
    const auto s = static_cast<std::int64_t>(std::llround(v * smax));
    return static_cast<std::uint64_t>(s) & static_cast<std::uint64_t>(max);
  }
  case CK_UINT: {
    if (!(f > 0.0f))
      return 0;
    if (static_cast<double>(f) >= max)
      return static_cast<std::uint64_t>(max);
    // Integer channels truncate instead of rounding: 3.7 is stored as 3.
    return static_cast<std::uint64_t>(f);
  }
  case CK_SINT: {
    // For 8 bits the range is -128 to 127. The cast below drops the fraction towards zero, and the
    // mask removes the copies of the sign bit above the channel.
    const double lo = -static_cast<double>(std::int64_t(1) << (c.bits - 1));
    const double hi = -lo - 1.0;
    const double v =
        std::isnan(f) ? 0.0 : std::clamp(static_cast<double>(f), lo, hi);
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) &
           static_cast<std::uint64_t>(max);
  }
  case CK_FLOAT:
    if (c.bits == 16)
      return Imath::half(f).bits();
    {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return bits;
    }
  case CK_FLOAT11:
    return ToSmallFloat(f, 6);
  case CK_FLOAT10:
    return ToSmallFloat(f, 5);
  case CK_XR:
    return XrToStored(f);
  }
  return 0;
}

// The values DecodeChannel gives a channel of `Bits` (8 or 16) whole bits of
// kind `Kind`, for every stored value, filled on first use.
template <unsigned Bits, ORV_CHANNEL_KIND Kind> const float *ChannelTable() {
  // One static per combination of Bits and Kind, built under the language's guard for concurrent
  // first calls. A 16-bit table has 65536 floats, 256 KiB, so it is put on the heap and only the
  // kinds in use pay for it. The pointer handed out stays valid while the static lives.
  static const auto table = [] {
    auto values = std::make_unique<std::array<float, 1u << Bits>>();
    for (std::size_t v = 0; v < values->size(); ++v)
      (*values)[v] = DecodeChannel({0, Kind, 0, std::uint8_t(Bits)}, v);
    return values;
  }();
  return table->data();
}

// The table of a channel of `Bits` whole bits of `kind`; null for the kinds
// that have no such channel.
template <unsigned Bits> const float *ChannelValues(ORV_CHANNEL_KIND kind) {
  switch (kind) {
  case CK_UNORM:
    return ChannelTable<Bits, CK_UNORM>();
  case CK_SNORM:
    return ChannelTable<Bits, CK_SNORM>();
  case CK_UINT:
    return ChannelTable<Bits, CK_UINT>();
  case CK_SINT:
    return ChannelTable<Bits, CK_SINT>();
  case CK_SRGB:
    if constexpr (Bits == 8)
      return ChannelTable<8, CK_SRGB>();
    return nullptr;
  case CK_FLOAT:
    if constexpr (Bits == 16)
      return ChannelTable<16, CK_FLOAT>();
    return nullptr;
  default:
    return nullptr;
  }
}

// How a channel of whole, byte-aligned bits is read and written without
// the bit window: the formats of render targets, which the executors
// filter into mips every frame.
enum class EWholeChannel : std::uint8_t {
  None,    // anything else: through ReadBits and WriteBits
  Byte,    // 8 bits, value from a table
  Word,    // 16 bits, value from a table
  Float32, // an IEEE float as stored
  Uint32,
  Sint32,
};

// Decides whether a channel can be reached by a plain load at a byte address. One that starts
// inside a byte or ends past the pixel goes through the bit window.
EWholeChannel WholeChannel(const SChannel &c, unsigned pixelBytes) {
  if (c.offset % 8 != 0 || c.offset / 8 + c.bits / 8 > pixelBytes)
    return EWholeChannel::None;
  switch (c.bits) {
  case 8:
    // These comparisons rely on the order of the ORV_CHANNEL_KIND enumerators, so inserting or
    // moving a kind can change which channels are taken as whole.
    return c.kind == CK_FLOAT || c.kind >= CK_FLOAT11 ? EWholeChannel::None
                                                      : EWholeChannel::Byte;
  case 16:
    return c.kind <= CK_FLOAT ? EWholeChannel::Word : EWholeChannel::None;
  case 32:
    return c.kind == CK_FLOAT  ? EWholeChannel::Float32
           : c.kind == CK_UINT ? EWholeChannel::Uint32
           : c.kind == CK_SINT ? EWholeChannel::Sint32
                               : EWholeChannel::None;
  default:
    return EWholeChannel::None;
  }
}

// The channels of a layout whose channels are all whole (none when one is
// not), with the table each reads its value from.
struct SWholeChannels {
  bool all = false;
  bool coversPixel = false; // no bit of the pixel outside the channels
  // R, G, B, A (as many as there are) of one kind and size, one after the
  // other, filling the pixel.
  bool inOrder = false;
  EWholeChannel kind[4] = {};
  const float *values[4] = {};
};

// Expects at most four channels, the size of the arrays it fills. The row functions call it once
// per row and turn away an empty layout first, since they go on to use channel 0.
SWholeChannels WholeChannels(const SChannelLayout &layout) {
  SWholeChannels whole;
  unsigned covered = 0;
  for (unsigned k = 0; k < layout.count; ++k) {
    const SChannel &c = layout.channels[k];
    whole.kind[k] = WholeChannel(c, layout.bytes);
    if (whole.kind[k] == EWholeChannel::Byte)
      whole.values[k] = ChannelValues<8>(c.kind);
    else if (whole.kind[k] == EWholeChannel::Word)
      whole.values[k] = ChannelValues<16>(c.kind);
    const bool table = whole.kind[k] == EWholeChannel::Byte ||
                       whole.kind[k] == EWholeChannel::Word;
    // One channel that cannot be read directly, or has no table, discards the whole result. All
    // kinds are then None, so the callers never mix a partly filled description into their fast
    // paths.
    if (whole.kind[k] == EWholeChannel::None || (table && !whole.values[k]))
      return {};
    covered += c.bits;
  }
  whole.all = layout.count > 0;
  // Compares a sum of bits, which says the pixel is full as long as the channels do not overlap.
  // Four 8-bit channels in 4 bytes cover it, while three leave 8 bits over.
  whole.coversPixel = covered == 8u * layout.bytes;
  whole.inOrder = whole.coversPixel;
  for (unsigned k = 0; k < layout.count; ++k) {
    const SChannel &c = layout.channels[k];
    // Channel k must hold component k at offset k * bits. R, G, B, A bytes at 0, 8, 16 and 24
    // qualify, but B, G, R, A bytes do not, as their first channel is component 2.
    whole.inOrder = whole.inOrder && c.component == k &&
                    c.kind == layout.channels[0].kind &&
                    c.bits == layout.channels[0].bits && c.offset == k * c.bits;
  }
  return whole;
}

// Calls `f` with the channel count, 1 to 4, as a constant of its type.
template <class F> void WithChannelCount(unsigned channels, F &&f) {
  switch (channels) {
  case 1:
    return f(std::integral_constant<unsigned, 1>{});
  case 2:
    return f(std::integral_constant<unsigned, 2>{});
  case 3:
    return f(std::integral_constant<unsigned, 3>{});
  default:
    return f(std::integral_constant<unsigned, 4>{});
  }
}

// Rows of in-order pixels of N channels, each `step` bytes, read and written
// by `read` and `write`: the loops the executors' per-frame mip filtering
// spends its time in.
template <unsigned N, class Read>
void DecodeInOrder(const BYTE *s, std::size_t count, unsigned step, Read read,
                   SFloat4 *d) {
  for (std::size_t i = 0; i < count; ++i, s += N * step) {
    // Channels the layout lacks keep these defaults, zero colour and alpha 1, matching the general
    // loops of DecodeChannelRow.
    SFloat4 v{0.0f, 0.0f, 0.0f, 1.0f};
    v.r = read(s);
    if constexpr (N > 1)
      v.g = read(s + step);
    if constexpr (N > 2)
      v.b = read(s + 2 * step);
    if constexpr (N > 3)
      v.a = read(s + 3 * step);
    d[i] = v;
  }
}

template <class Read>
void DecodeInOrder(unsigned channels, const BYTE *s, std::size_t count,
                   unsigned step, Read read, SFloat4 *d) {
  WithChannelCount(channels, [&](auto n) {
    DecodeInOrder<decltype(n)::value>(s, count, step, read, d);
  });
}

template <unsigned N, class Write>
void EncodeInOrder(const SFloat4 *s, std::size_t count, unsigned step,
                   Write write, BYTE *d) {
  for (std::size_t i = 0; i < count; ++i, d += N * step) {
    write(d, s[i].r);
    if constexpr (N > 1)
      write(d + step, s[i].g);
    if constexpr (N > 2)
      write(d + 2 * step, s[i].b);
    if constexpr (N > 3)
      write(d + 3 * step, s[i].a);
  }
}

template <class Write>
void EncodeInOrder(unsigned channels, const SFloat4 *s, std::size_t count,
                   unsigned step, Write write, BYTE *d) {
  WithChannelCount(channels, [&](auto n) {
    EncodeInOrder<decltype(n)::value>(s, count, step, write, d);
  });
}

// The common in-order layouts: 8 and 16 bits from tables, 32-bit floats;
// false for the others.
bool DecodeInOrderRow(const SChannelLayout &layout, const SWholeChannels &whole,
                      const BYTE *s, std::size_t count, SFloat4 *d) {
  if (!whole.inOrder)
    return false;
  const unsigned n = layout.count;
  // The table of channel 0 serves every channel, because in-order channels share one kind and
  // size. It is null for 32-bit floats, whose case does not use it.
  const float *values = whole.values[0];
  switch (whole.kind[0]) {
  case EWholeChannel::Byte:
    DecodeInOrder(
        n, s, count, 1, [values](const BYTE *p) { return values[*p]; }, d);
    return true;
  case EWholeChannel::Word:
    DecodeInOrder(
        n, s, count, 2,
        [values](const BYTE *p) { return values[Load<std::uint16_t>(p)]; }, d);
    return true;
  case EWholeChannel::Float32:
    DecodeInOrder(
        n, s, count, 4, [](const BYTE *p) { return Load<float>(p); }, d);
    return true;
  // In-order 32-bit integers end here and are decoded by the general whole-channel loop of
  // DecodeChannelRow.
  default:
    return false;
  }
}

// In-order unsigned normalized channels of 8 and 16 bits and 32-bit floats;
// false for the others.
bool EncodeInOrderRow(const SChannelLayout &layout, const SWholeChannels &whole,
                      const SFloat4 *s, std::size_t count, BYTE *d) {
  // Chosen by kind and size and not by EWholeChannel, because tables map stored values to floats
  // and not back. Other in-order kinds, such as signed normalized, return false and take the loop
  // in EncodeChannelRow.
  if (!whole.inOrder)
    return false;
  const unsigned n = layout.count;
  const SChannel &c = layout.channels[0];
  if (c.kind == CK_UNORM && c.bits == 8) {
    EncodeInOrder(
        n, s, count, 1,
        [](BYTE *p, float f) { *p = static_cast<BYTE>(EncodeUnorm(f, 255.0)); },
        d);
    return true;
  }
  if (c.kind == CK_UNORM && c.bits == 16) {
    EncodeInOrder(
        n, s, count, 2,
        [](BYTE *p, float f) {
          Store(p, static_cast<std::uint16_t>(EncodeUnorm(f, 65535.0)));
        },
        d);
    return true;
  }
  if (c.kind == CK_FLOAT && c.bits == 32) {
    EncodeInOrder(
        n, s, count, 4, [](BYTE *p, float f) { Store(p, f); }, d);
    return true;
  }
  return false;
}

#if defined(__SSE2__)
// The mean of the 2 x 2 blocks of in-order pixels of N channels, `step`
// bytes each, read by `read`, written by `write` (four lanes, the channels
// first).
template <unsigned N, class Read, class Write>
void AverageInOrder(const BYTE *upper, const BYTE *lower, std::size_t count,
                    unsigned step, Read read, Write write, BYTE *d) {
  // N is a constant, so a channel the pixel lacks is neither read nor looked up and its lane is 0.
  const auto pixel = [&](const BYTE *p) {
    return _mm_setr_ps(read(p), N > 1 ? read(p + step) : 0.0f,
                       N > 2 ? read(p + 2 * step) : 0.0f,
                       N > 3 ? read(p + 3 * step) : 0.0f);
  };
  const __m128 zero = _mm_setzero_ps();
  const __m128 four = _mm_set1_ps(4.0f);
  const std::size_t bytes = std::size_t(N) * step;
  for (std::size_t x = 0; x < count; ++x, d += bytes) {
    // Output pixel x comes from source pixels 2x and 2x + 1 of both rows, so each source row must
    // hold 2 * count pixels.
    const BYTE *u = upper + 2 * x * bytes;
    const BYTE *l = lower + 2 * x * bytes;
    __m128 sum = _mm_add_ps(zero, pixel(u));
    sum = _mm_add_ps(sum, pixel(u + bytes));
    sum = _mm_add_ps(sum, pixel(l));
    sum = _mm_add_ps(sum, pixel(l + bytes));
    write(d, _mm_div_ps(sum, four));
  }
}

template <class Read, class Write>
void AverageInOrder(unsigned channels, const BYTE *upper, const BYTE *lower,
                    std::size_t count, unsigned step, Read read, Write write,
                    BYTE *d) {
  WithChannelCount(channels, [&](auto n) {
    AverageInOrder<decltype(n)::value>(upper, lower, count, step, read, write,
                                       d);
  });
}

// EncodeUnorm of four lanes: clamped to [0, 1] (NaN gives 0), scaled by
// `max` and rounded halves up in double precision.
void EncodeUnorm4(__m128 v, double max, std::int32_t out[4]) {
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  const __m128d scale = _mm_set1_pd(max);
  const __m128d half = _mm_set1_pd(0.5);
  // A register holds two doubles, so the lanes are converted in pairs: the low two here, the high
  // two after movehl brings them down. Each conversion leaves its two integers in the low half,
  // and the final unpack joins them in lane order.
  const __m128i lo =
      _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(v), scale), half));
  const __m128i hi = _mm_cvttpd_epi32(
      _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), scale), half));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                   _mm_unpacklo_epi64(lo, hi));
}
#endif

} // namespace

// Halves two rows into one of count pixels without building four-float rows in between. It handles
// in-order unsigned normalized channels of 8 or 16 bits and 32-bit floats, and only where SSE2 is
// compiled in. False means nothing was written and the caller has to average some other way.
bool AverageRowPairs(const SChannelLayout &layout, const BYTE *upper,
                     const BYTE *lower, std::size_t count, BYTE *d) {
#if defined(__SSE2__)
  if (layout.count == 0)
    return false;
  const SWholeChannels whole = WholeChannels(layout);
  if (!whole.inOrder)
    return false;
  const unsigned n = layout.count;
  const SChannel &c = layout.channels[0];
  const float *values = whole.values[0];
  const auto byte = [values](const BYTE *p) { return values[*p]; };
  const auto word = [values](const BYTE *p) {
    return values[Load<std::uint16_t>(p)];
  };
  if (c.kind == CK_UNORM && c.bits == 8) {
    // Stored values of 255, 255, 0 and 0 decode to 1, 1, 0 and 0, average to 0.5 and are written
    // back as 128.
    AverageInOrder(
        n, upper, lower, count, 1, byte,
        [n](BYTE *p, __m128 v) {
          std::int32_t q[4];
          EncodeUnorm4(v, 255.0, q);
          // Just the n channels of the pixel are written. The vector always has four lanes, and
          // storing them all would overrun narrower pixels.
          for (unsigned k = 0; k < n; ++k)
            p[k] = static_cast<BYTE>(q[k]);
        },
        d);
    return true;
  }
  if (c.kind == CK_UNORM && c.bits == 16) {
    AverageInOrder(
        n, upper, lower, count, 2, word,
        [n](BYTE *p, __m128 v) {
          std::int32_t q[4];
          EncodeUnorm4(v, 65535.0, q);
          for (unsigned k = 0; k < n; ++k)
            Store(p + 2 * k, static_cast<std::uint16_t>(q[k]));
        },
        d);
    return true;
  }
  if (c.kind == CK_FLOAT && c.bits == 32) {
    AverageInOrder(
        n, upper, lower, count, 4, [](const BYTE *p) { return Load<float>(p); },
        [n](BYTE *p, __m128 v) {
          alignas(16) float f[4];
          _mm_store_ps(f, v);
          std::memcpy(p, f, 4 * n);
        },
        d);
    return true;
  }
#else
  (void)layout, (void)upper, (void)lower, (void)count, (void)d;
#endif
  return false;
}

// Tries three ways from fastest to most general: in-order pixels, whole channels in any order,
// then bit windows. An empty layout returns false with d untouched. The caller must supply count *
// layout.bytes readable bytes.
bool DecodeChannelRow(const SChannelLayout &layout, const BYTE *s,
                      std::size_t count, SFloat4 *d) {
  if (layout.count == 0)
    return false;
  const SWholeChannels whole = WholeChannels(layout);
  if (DecodeInOrderRow(layout, whole, s, count, d))
    return true;
  if (whole.all) {
    for (std::size_t i = 0; i < count; ++i, s += layout.bytes) {
      // Indexed by component, so the order of the channels in the pixel does not matter, and a
      // component the layout lacks keeps 0, or 1 for alpha.
      float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      for (unsigned k = 0; k < layout.count; ++k) {
        const SChannel &c = layout.channels[k];
        const BYTE *p = s + c.offset / 8;
        float &value = rgba[c.component];
        switch (whole.kind[k]) {
        case EWholeChannel::Byte:
          value = whole.values[k][*p];
          break;
        case EWholeChannel::Word:
          value = whole.values[k][Load<std::uint16_t>(p)];
          break;
        case EWholeChannel::Float32:
          value = Load<float>(p);
          break;
        case EWholeChannel::Uint32:
          value = static_cast<float>(Load<std::uint32_t>(p));
          break;
        case EWholeChannel::Sint32:
          value = static_cast<float>(Load<std::int32_t>(p));
          break;
        case EWholeChannel::None:
          break;
        }
      }
      d[i] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    return true;
  }
  // Reached when some channel is packed, such as the 10 and 11-bit ones, and then used for all
  // channels of the pixel.
  for (std::size_t i = 0; i < count; ++i, s += layout.bytes) {
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (unsigned k = 0; k < layout.count; ++k) {
      const SChannel &c = layout.channels[k];
      rgba[c.component] =
          DecodeChannel(c, ReadBits(s, layout.bytes, c.offset, c.bits));
    }
    d[i] = {rgba[0], rgba[1], rgba[2], rgba[3]};
  }
  return true;
}

// The inverse of DecodeChannelRow. Components with no channel in the layout are dropped, and an
// empty layout returns false without writing.
bool EncodeChannelRow(const SChannelLayout &layout, const SFloat4 *s,
                      std::size_t count, BYTE *d) {
  if (layout.count == 0)
    return false;
  const SWholeChannels whole = WholeChannels(layout);
  if (EncodeInOrderRow(layout, whole, s, count, d))
    return true;
  for (std::size_t i = 0; i < count; ++i, d += layout.bytes) {
    const float rgba[4] = {s[i].r, s[i].g, s[i].b, s[i].a};
    // Bits that belong to no channel are stored as zero instead of keeping what d held. WriteBits
    // preserves the rest of its window, so the clearing has to come before the channels are
    // written. A fully covered pixel is overwritten anyway and skips it.
    if (!whole.coversPixel)
      std::memset(d, 0, layout.bytes);
    for (unsigned k = 0; k < layout.count; ++k) {
      const SChannel &c = layout.channels[k];
      const std::uint64_t value = EncodeChannel(c, rgba[c.component]);
      BYTE *p = d + c.offset / 8;
      // The encoded value fits the channel's bits.
      switch (whole.kind[k]) {
      case EWholeChannel::Byte:
        *p = static_cast<BYTE>(value);
        break;
      case EWholeChannel::Word:
        Store(p, static_cast<std::uint16_t>(value));
        break;
      // For a float, EncodeChannel has already returned the bit pattern, so the three 32-bit kinds
      // are stored alike as integers.
      case EWholeChannel::Float32:
      case EWholeChannel::Uint32:
      case EWholeChannel::Sint32:
        Store(p, static_cast<std::uint32_t>(value));
        break;
      case EWholeChannel::None:
        WriteBits(d, layout.bytes, c.offset, c.bits, value);
        break;
      }
    }
  }
  return true;
}

} // namespace platform::detail
