// ScanlineEncode.cpp: encoding a row of four-float pixels into one row of
// texels, with each format's own clamp, scale and rounding.
#include "d3d11/ScanlineCodec.h"

#include "d3d11/PackedFloat.h"
#include "d3d11/ScanlineSimd.h"
#include "d3d11/TexelBytes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using Byte = std::uint8_t;

// Clamps to [low, high] by comparison, as a vector max then min does: NaN
// gives low, so that no NaN and no out-of-range value ever reaches a
// float-to-integer conversion.
float ClampTo(float value, float low, float high) {
  // The order of the comparisons matters. NaN > low is false, so NaN becomes `low` here and the
  // second line sees an ordinary number. std::clamp would return the NaN, and converting that to
  // an integer is undefined.
  value = value > low ? value : low;
  return value < high ? value : high;
}

// Rounding rules, applied to values already clamped into range.
std::int32_t Trunc(float value) { return static_cast<std::int32_t>(value); }
// std::nearbyint follows the current floating-point rounding mode, so ties go to even only while
// the thread keeps the default mode: 2.5 gives 2 and 3.5 gives 4.
std::int32_t Nearest(float value) { // ties to even
  return static_cast<std::int32_t>(std::nearbyint(value));
}
// Adding a half and truncating rounds properly for non-negative values only; -1.6 would give -1.
// Its callers clamp to [0, 1] first. A tie moves up: 254.5 gives 255, where Nearest gives 254.
std::int32_t HalfUp(float value) {
  return static_cast<std::int32_t>(value + 0.5f);
}
// The 8-bit UNORM rule: half an 8-bit step less a little, then trunc.
std::int32_t Bias8(float value) {
  // The bias is added before the clamp, so 1.0 cannot pass 255 and a NaN still ends at 0. For 0.25
  // the sum is about 0.25196, times 255 about 64.25, which gives 64; plain truncation of 63.75
  // would give 63.
  return Trunc(ClampTo(value + 0.00196078443f, 0.0f, 1.0f) * 255.0f);
}

// The fraction is dropped: 2.9 gives 2.
std::uint32_t Uint32(float value) {
  // Written as a negated comparison so that NaN takes this branch together with the negative
  // values; `value < 0.0f` would let NaN through to the cast.
  if (!(value >= 0.0f))
    return 0;
  // The next float above this limit is 2^32 itself, which does not fit. The limit converts
  // exactly, so only larger values need saturating.
  if (value > 4294967040.0f) // the largest float below 2^32
    return UINT32_MAX;
  return static_cast<std::uint32_t>(value);
}
std::int32_t Sint32(float value) {
  // -2^31 is exactly representable as a float and is a valid result, so it passes the test; NaN
  // and anything lower give INT32_MIN.
  if (!(value >= -2147483648.0f))
    return INT32_MIN;
  if (value > 2147483520.0f) // the largest float below 2^31
    return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

// 65504 is the largest finite half. Infinities become +-65504 and NaN becomes -65504, so no half
// written through here is infinite or NaN.
std::uint16_t Half(float value) {
  return FloatToHalf(ClampTo(value, -65504.0f, 65504.0f));
}

// The cast keeps the low eight bits, which is how signed values are stored: -1 becomes 0xFF. It
// does not saturate, so 256 would become 0; values must be clamped beforehand.
void Put8(Byte *t, int i, std::int32_t value) {
  t[i] = static_cast<Byte>(value);
}
// Keeps the low 16 bits in the same way, and so serves both signed channels and packed words whose
// top bit is set, such as 1 << 15.
void Put16(Byte *t, int i, std::int32_t value) {
  StoreTexelWord<std::uint16_t>(t + 2 * i, static_cast<std::uint16_t>(value));
}
void PutHalf(Byte *t, int i, float value) {
  StoreTexelWord<std::uint16_t>(t + 2 * i, Half(value));
}
void Put32(Byte *t, int i, std::uint32_t value) {
  StoreTexelWord<std::uint32_t>(t + 4 * i, value);
}
// No clamp is applied: the 32-bit float formats store infinities and NaN as they come.
void PutFloat(Byte *t, int i, float value) {
  StoreTexelWord<float>(t + 4 * i, value);
}

// A vector loop that encodes a leading part of a run of pixels and returns
// how many it encoded.
using EncodeBlock = std::uint64_t (*)(Byte *, const SFloat4Pixel *,
                                      std::uint64_t);

// Writes one pixel into each whole texel that fits, up to `count` pixels;
// `block`, when given, takes the leading pixels.
template <std::uint64_t TexelSize, class Encode>
bool EncodeTexels(Byte *destination, std::uint64_t size,
                  const SFloat4Pixel *source, std::uint64_t count,
                  Encode encode, EncodeBlock block = nullptr) {
  if (size < TexelSize)
    return false;
  // When `count` is the smaller limit, the texels past it are left untouched: 16 bytes of
  // four-byte texels with a count of 3 write 12 bytes.
  const std::uint64_t texels = std::min(size / TexelSize, count);
  // The block covers a leading run whose length it chooses, and the scalar encoder finishes the
  // rest. Clamp and rounding must agree between the two, or the same colour would get different
  // codes depending on its position in the row.
  const std::uint64_t done = block ? block(destination, source, texels) : 0;
  for (std::uint64_t i = done; i < texels; ++i)
    encode(destination + i * TexelSize, source[i]);
  return true;
}

// Writes two pixels into each texel; an odd last pixel is paired with an
// all-zero one.
template <std::uint64_t TexelSize, class Encode>
bool EncodeTexelPairs(Byte *destination, std::uint64_t size,
                      const SFloat4Pixel *source, std::uint64_t count,
                      Encode encode) {
  if (size < TexelSize)
    return false;
  const std::uint64_t texels = size / TexelSize;
  constexpr SFloat4Pixel kZero = {0.0f, 0.0f, 0.0f, 0.0f};
  // `i` counts texels and `2 * i` pixels, so the loop ends when either the row or the pixels run
  // out. A count of 3 still starts a second texel.
  for (std::uint64_t i = 0; i < texels && 2 * i < count; ++i) {
    const std::uint64_t first = 2 * i;
    // The index is checked before the second pixel is read, so source[count] is never touched. In
    // the YUV formats the zero pixel is black with neutral chroma, which pulls the shared chroma
    // of an odd last pixel halfway towards neutral.
    encode(destination + i * TexelSize, source[first],
           first + 1 < count ? source[first + 1] : kZero);
  }
  return true;
}

bool EncodeR1(Byte *destination, std::uint64_t size, const SFloat4Pixel *source,
              std::uint64_t count) {
  if (size < 1)
    return false;
  // The loop runs over bytes rather than pixels, which is why every byte of the row is rewritten
  // even when `count` is small.
  for (std::uint64_t i = 0; i < size; ++i) {
    Byte bits = 0;
    for (std::uint64_t bit = 0; bit < 8; ++bit) {
      const std::uint64_t pixel = i * 8 + bit;
      // The range test must come first, since `pixel` runs up to 8 * size - 1. The comparison is
      // strict: 0.25 and NaN both leave the bit clear. The other channels are not looked at.
      if (pixel < count && source[pixel].r > 0.25f)
        bits |= static_cast<Byte>(0x80u >> bit);
    }
    destination[i] = bits;
  }
  return true;
}

// Integer RGB to YUV: Y = ((kY . rgb + round) >> shift) + yOffset, and the
// chroma U', V' likewise without their offset cOffset.
struct SYuvCoefficients {
  // Each row of weights is applied to red, green and blue codes. The U and V rows sum to zero in
  // all three schemes, for example -38 - 74 + 112, so any grey has zero chroma before the offset.
  // A changed weight must keep that sum or greys take on a tint.
  std::int64_t yr, yg, yb;
  std::int64_t ur, ug, ub;
  std::int64_t vr, vg, vb;
  int shift;
  // Half of 1 << shift in each scheme, so the shift rounds to nearest; it has to change together
  // with `shift`.
  std::int64_t round;
  std::int64_t yOffset;
  // Kept apart from the dot product because shared chroma is averaged over two pixels before the
  // offset is applied.
  std::int64_t cOffset;
  std::int64_t max;
};
// clang-format off
constexpr SYuvCoefficients kYuv8 = {
    66,    129,    25,     // Y
    -38,   -74,    112,    // U'
    112,   -94,    -18,    // V'
    8, 128, 16, 128, 255}; // shift, round, Y offset, chroma offset, max
constexpr SYuvCoefficients kYuv10 = {
    16780, 32942,  6544,
    -9683, -19017, 28700,
    28700, -24033, -4667,
    16, 32768, 64, 512, 1023};
// At this width the weighted luma sum reaches 56210 * 65535 = 3683722350, which is more than a
// signed 32-bit integer holds; hence the 64-bit members.
constexpr SYuvCoefficients kYuv16 = {
    16763, 32910,  6537,
    -9674, -18998, 28672,
    28672, -24010, -4662,
    16, 32768, 4096, 32768, 65535};
// clang-format on

// R, G, B already quantised to integers of the scheme's width.
struct SRgbCode {
  std::int64_t r, g, b;
};

std::int64_t ClampYuv(const SYuvCoefficients &k, std::int64_t value) {
  return std::clamp<std::int64_t>(value, 0, k.max);
}
// White in the 8-bit scheme: (220 * 255 + 128) >> 8 = 219, plus 16 gives 235. Black gives 128 >> 8
// = 0, plus 16 gives 16.
std::int64_t LumaOf(const SYuvCoefficients &k, SRgbCode c) {
  return ClampYuv(
      k, ((k.yr * c.r + k.yg * c.g + k.yb * c.b + k.round) >> k.shift) +
             k.yOffset);
}
// The result is signed and not clamped yet. Pure 8-bit blue gives (112 * 255 + 128) >> 8 = 112,
// and pure red gives -9562 >> 8 = -38; the shift must be arithmetic, rounding down.
std::int64_t UPrime(const SYuvCoefficients &k, SRgbCode c) {
  return (k.ur * c.r + k.ug * c.g + k.ub * c.b + k.round) >> k.shift;
}
std::int64_t VPrime(const SYuvCoefficients &k, SRgbCode c) {
  return (k.vr * c.r + k.vg * c.g + k.vb * c.b + k.round) >> k.shift;
}
// Moves the signed value into the unsigned code range: 112 becomes 240 and -38 becomes 90 in the
// 8-bit scheme.
std::int64_t ChromaOf(const SYuvCoefficients &k, std::int64_t prime) {
  return ClampYuv(k, prime + k.cOffset);
}
// Chroma shared by a pair of pixels: the average of the two, offset.
std::int64_t ChromaOfPair(const SYuvCoefficients &k, std::int64_t first,
                          std::int64_t second) {
  // The offset is doubled because it is halved along with the sum. Values 112 and 0 give (112 + 0
  // + 256) >> 1 = 184, that is 128 + 56. An odd sum rounds down.
  return ClampYuv(k, (first + second + 2 * k.cOffset) >> 1);
}

// Truncates, so 0.5 gives 127.5 and then 127. NaN becomes 0 through the clamp.
SRgbCode Rgb8(const SFloat4Pixel &p) {
  return {Trunc(ClampTo(p.r, 0.0f, 1.0f) * 255.0f),
          Trunc(ClampTo(p.g, 0.0f, 1.0f) * 255.0f),
          Trunc(ClampTo(p.b, 0.0f, 1.0f) * 255.0f)};
}
SRgbCode Rgb10(const SFloat4Pixel &p) {
  return {Trunc(ClampTo(p.r, 0.0f, 1.0f) * 1023.0f),
          Trunc(ClampTo(p.g, 0.0f, 1.0f) * 1023.0f),
          Trunc(ClampTo(p.b, 0.0f, 1.0f) * 1023.0f)};
}
// Rounds to nearest, unlike the 8-bit and 10-bit versions, which truncate.
SRgbCode Rgb16(const SFloat4Pixel &p) {
  return {Nearest(ClampTo(p.r, 0.0f, 1.0f) * 65535.0f),
          Nearest(ClampTo(p.g, 0.0f, 1.0f) * 65535.0f),
          Nearest(ClampTo(p.b, 0.0f, 1.0f) * 65535.0f)};
}

// Writes the two words of a two-pixel 4:2:2 texel of 16-bit words (Y0, U,
// Y1, V), each value shifted left by `shift`.
void PutYuvPair(Byte *t, const SYuvCoefficients &k, SRgbCode c0, SRgbCode c1,
                int shift) {
  // The largest 10-bit code shifted by 6 is 1023 << 6 = 65472, so a clamped code still fits its
  // word and the low six bits are zero.
  const auto put = [t, shift](int i, std::int64_t value) {
    Put16(t, i, static_cast<std::int32_t>(value << shift));
  };
  put(0, LumaOf(k, c0));
  // Chroma is averaged from the values before their offset, while each luma comes from its own
  // pixel. Averaging the RGB codes first would round differently.
  put(1, ChromaOfPair(k, UPrime(k, c0), UPrime(k, c1)));
  put(2, LumaOf(k, c1));
  put(3, ChromaOfPair(k, VPrime(k, c0), VPrime(k, c1)));
}

} // namespace

// Selects the texel size and the encoder for the format. Rounding differs between formats, even
// between those of the same channel width, so an encoder cannot be exchanged for a neighbour's
// without changing stored codes.
bool EncodePixelRow(void *destinationRow, std::uint64_t size,
                    DXGI_FORMAT format, const SFloat4Pixel *source,
                    std::uint64_t count, float threshold) {
  if (destinationRow == nullptr || source == nullptr)
    return false;
  Byte *const out = static_cast<Byte *>(destinationRow);
  const SFloat4Pixel *const in = source;
  using P = const SFloat4Pixel &;

  switch (static_cast<unsigned>(format)) {
  // This goes through the texel walk rather than a byte copy, so a row below 16 bytes fails and a
  // partial last texel is never written, unlike in decoding.
  case DXGI_FORMAT_R32G32B32A32_FLOAT:
    return EncodeTexels<16>(out, size, in, count, [](Byte *t, P p) {
      PutFloat(t, 0, p.r);
      PutFloat(t, 1, p.g);
      PutFloat(t, 2, p.b);
      PutFloat(t, 3, p.a);
    });
  // Alpha has no place in the texel and is dropped; decoding brings it back as one.
  case DXGI_FORMAT_R32G32B32_FLOAT:
    return EncodeTexels<12>(out, size, in, count, [](Byte *t, P p) {
      PutFloat(t, 0, p.r);
      PutFloat(t, 1, p.g);
      PutFloat(t, 2, p.b);
    });
  case DXGI_FORMAT_R32G32_FLOAT:
    return EncodeTexels<8>(out, size, in, count, [](Byte *t, P p) {
      PutFloat(t, 0, p.r);
      PutFloat(t, 1, p.g);
    });
  case DXGI_FORMAT_R32_FLOAT:
  case DXGI_FORMAT_D32_FLOAT:
    return EncodeTexels<4>(out, size, in, count,
                           [](Byte *t, P p) { PutFloat(t, 0, p.r); });
  case DXGI_FORMAT_R32G32B32A32_UINT:
    return EncodeTexels<16>(out, size, in, count, [](Byte *t, P p) {
      Put32(t, 0, Uint32(p.r));
      Put32(t, 1, Uint32(p.g));
      Put32(t, 2, Uint32(p.b));
      Put32(t, 3, Uint32(p.a));
    });
  case DXGI_FORMAT_R32G32B32_UINT:
    return EncodeTexels<12>(out, size, in, count, [](Byte *t, P p) {
      Put32(t, 0, Uint32(p.r));
      Put32(t, 1, Uint32(p.g));
      Put32(t, 2, Uint32(p.b));
    });
  case DXGI_FORMAT_R32G32_UINT:
    return EncodeTexels<8>(out, size, in, count, [](Byte *t, P p) {
      Put32(t, 0, Uint32(p.r));
      Put32(t, 1, Uint32(p.g));
    });
  case DXGI_FORMAT_R32_UINT:
    return EncodeTexels<4>(out, size, in, count,
                           [](Byte *t, P p) { Put32(t, 0, Uint32(p.r)); });
  case DXGI_FORMAT_R32G32B32A32_SINT:
    return EncodeTexels<16>(out, size, in, count, [](Byte *t, P p) {
      // Converting the signed result to unsigned keeps its two's complement bits: -1 is stored as
      // 0xFFFFFFFF.
      Put32(t, 0, static_cast<std::uint32_t>(Sint32(p.r)));
      Put32(t, 1, static_cast<std::uint32_t>(Sint32(p.g)));
      Put32(t, 2, static_cast<std::uint32_t>(Sint32(p.b)));
      Put32(t, 3, static_cast<std::uint32_t>(Sint32(p.a)));
    });
  case DXGI_FORMAT_R32G32B32_SINT:
    return EncodeTexels<12>(out, size, in, count, [](Byte *t, P p) {
      Put32(t, 0, static_cast<std::uint32_t>(Sint32(p.r)));
      Put32(t, 1, static_cast<std::uint32_t>(Sint32(p.g)));
      Put32(t, 2, static_cast<std::uint32_t>(Sint32(p.b)));
    });
  case DXGI_FORMAT_R32G32_SINT:
    return EncodeTexels<8>(out, size, in, count, [](Byte *t, P p) {
      Put32(t, 0, static_cast<std::uint32_t>(Sint32(p.r)));
      Put32(t, 1, static_cast<std::uint32_t>(Sint32(p.g)));
    });
  case DXGI_FORMAT_R32_SINT:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      Put32(t, 0, static_cast<std::uint32_t>(Sint32(p.r)));
    });

  // The scalar path limits each channel through Half, and the block has to apply the same limits
  // to the leading pixels.
  case DXGI_FORMAT_R16G16B16A16_FLOAT:
    return EncodeTexels<8>(
        out, size, in, count,
        [](Byte *t, P p) {
          PutHalf(t, 0, p.r);
          PutHalf(t, 1, p.g);
          PutHalf(t, 2, p.b);
          PutHalf(t, 3, p.a);
        },
        EncodeRgba16FloatBlock);
  case DXGI_FORMAT_R16G16_FLOAT:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      PutHalf(t, 0, p.r);
      PutHalf(t, 1, p.g);
    });
  case DXGI_FORMAT_R16_FLOAT:
    return EncodeTexels<2>(out, size, in, count,
                           [](Byte *t, P p) { PutHalf(t, 0, p.r); });
  case DXGI_FORMAT_R16G16B16A16_UNORM:
    return EncodeTexels<8>(
        out, size, in, count,
        [](Byte *t, P p) {
          Put16(t, 0, Nearest(ClampTo(p.r, 0.0f, 1.0f) * 65535.0f));
          Put16(t, 1, Nearest(ClampTo(p.g, 0.0f, 1.0f) * 65535.0f));
          Put16(t, 2, Nearest(ClampTo(p.b, 0.0f, 1.0f) * 65535.0f));
          Put16(t, 3, Nearest(ClampTo(p.a, 0.0f, 1.0f) * 65535.0f));
        },
        EncodeRgba16UnormBlock);
  case DXGI_FORMAT_R16G16_UNORM:
    return EncodeTexels<4>(
        out, size, in, count,
        [](Byte *t, P p) {
          Put16(t, 0, Nearest(ClampTo(p.r, 0.0f, 1.0f) * 65535.0f));
          Put16(t, 1, Nearest(ClampTo(p.g, 0.0f, 1.0f) * 65535.0f));
        },
        EncodeRg16UnormBlock);
  case DXGI_FORMAT_R16_UNORM:
  case DXGI_FORMAT_D16_UNORM:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      // A tie goes up here, whereas the two-channel and four-channel versions round it to even.
      Put16(t, 0, HalfUp(ClampTo(p.r, 0.0f, 1.0f) * 65535.0f));
    });
  case DXGI_FORMAT_R16G16B16A16_UINT:
    return EncodeTexels<8>(out, size, in, count, [](Byte *t, P p) {
      Put16(t, 0, Nearest(ClampTo(p.r, 0.0f, 65535.0f)));
      Put16(t, 1, Nearest(ClampTo(p.g, 0.0f, 65535.0f)));
      Put16(t, 2, Nearest(ClampTo(p.b, 0.0f, 65535.0f)));
      Put16(t, 3, Nearest(ClampTo(p.a, 0.0f, 65535.0f)));
    });
  case DXGI_FORMAT_R16G16_UINT:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      Put16(t, 0, Nearest(ClampTo(p.r, 0.0f, 65535.0f)));
      Put16(t, 1, Nearest(ClampTo(p.g, 0.0f, 65535.0f)));
    });
  case DXGI_FORMAT_R16_UINT:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      // The single-channel version truncates: 2.9 gives 2, while the wider 16-bit integer formats
      // round it to 3.
      Put16(t, 0, Trunc(ClampTo(p.r, 0.0f, 65535.0f)));
    });
  // The range is symmetric: -1 gives -32767, and the code -32768 is never produced.
  case DXGI_FORMAT_R16G16B16A16_SNORM:
    return EncodeTexels<8>(out, size, in, count, [](Byte *t, P p) {
      Put16(t, 0, Nearest(ClampTo(p.r, -1.0f, 1.0f) * 32767.0f));
      Put16(t, 1, Nearest(ClampTo(p.g, -1.0f, 1.0f) * 32767.0f));
      Put16(t, 2, Nearest(ClampTo(p.b, -1.0f, 1.0f) * 32767.0f));
      Put16(t, 3, Nearest(ClampTo(p.a, -1.0f, 1.0f) * 32767.0f));
    });
  case DXGI_FORMAT_R16G16_SNORM:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      Put16(t, 0, Nearest(ClampTo(p.r, -1.0f, 1.0f) * 32767.0f));
      Put16(t, 1, Nearest(ClampTo(p.g, -1.0f, 1.0f) * 32767.0f));
    });
  case DXGI_FORMAT_R16_SNORM:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      // Truncation goes towards zero on both sides: -0.5 gives -16383.5 and then -16383, where the
      // rounding of the wider formats gives -16384.
      Put16(t, 0, Trunc(ClampTo(p.r, -1.0f, 1.0f) * 32767.0f));
    });
  case DXGI_FORMAT_R16G16B16A16_SINT: // the lower bound is -32767
    return EncodeTexels<8>(out, size, in, count, [](Byte *t, P p) {
      Put16(t, 0, Nearest(ClampTo(p.r, -32767.0f, 32767.0f)));
      Put16(t, 1, Nearest(ClampTo(p.g, -32767.0f, 32767.0f)));
      Put16(t, 2, Nearest(ClampTo(p.b, -32767.0f, 32767.0f)));
      Put16(t, 3, Nearest(ClampTo(p.a, -32767.0f, 32767.0f)));
    });
  case DXGI_FORMAT_R16G16_SINT:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      Put16(t, 0, Nearest(ClampTo(p.r, -32767.0f, 32767.0f)));
      Put16(t, 1, Nearest(ClampTo(p.g, -32767.0f, 32767.0f)));
    });
  case DXGI_FORMAT_R16_SINT:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      Put16(t, 0, Trunc(ClampTo(p.r, -32767.0f, 32767.0f)));
    });

  // Scaling is the same for the sRGB variant. The pixels must already be sRGB encoded, which
  // EncodePixelRowLinear does before it calls this function.
  case DXGI_FORMAT_R8G8B8A8_UNORM:
  case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    return EncodeTexels<4>(
        out, size, in, count,
        [](Byte *t, P p) {
          Put8(t, 0, Bias8(p.r));
          Put8(t, 1, Bias8(p.g));
          Put8(t, 2, Bias8(p.b));
          Put8(t, 3, Bias8(p.a));
        },
        EncodeRgba8Block);
  case DXGI_FORMAT_B8G8R8A8_UNORM:
  case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    return EncodeTexels<4>(
        out, size, in, count,
        [](Byte *t, P p) {
          // Blue is stored first, so red and blue change places relative to the pixel, mirroring
          // the decoder.
          Put8(t, 0, Bias8(p.b));
          Put8(t, 1, Bias8(p.g));
          Put8(t, 2, Bias8(p.r));
          Put8(t, 3, Bias8(p.a));
        },
        [](Byte *d, const SFloat4Pixel *s, std::uint64_t n) {
          return EncodeBgra8Block(d, s, n, false);
        });
  case DXGI_FORMAT_B8G8R8X8_UNORM:
  case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
    return EncodeTexels<4>(
        out, size, in, count,
        [](Byte *t, P p) {
          Put8(t, 0, Bias8(p.b));
          Put8(t, 1, Bias8(p.g));
          Put8(t, 2, Bias8(p.r));
          // The unused byte is set to 255 rather than left alone, so the texel's content does not
          // depend on what the buffer held. The block gets `true` for this case.
          Put8(t, 3, 255);
        },
        [](Byte *d, const SFloat4Pixel *s, std::uint64_t n) {
          return EncodeBgra8Block(d, s, n, true);
        });
  case DXGI_FORMAT_R8G8B8A8_UINT:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      Put8(t, 0, Trunc(ClampTo(p.r, 0.0f, 255.0f)));
      Put8(t, 1, Trunc(ClampTo(p.g, 0.0f, 255.0f)));
      Put8(t, 2, Trunc(ClampTo(p.b, 0.0f, 255.0f)));
      Put8(t, 3, Trunc(ClampTo(p.a, 0.0f, 255.0f)));
    });
  case DXGI_FORMAT_R8G8B8A8_SNORM:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      // -1 gives -127, stored as 0x81; 0.5 gives 63.5 and then 63. The code -128 is never written.
      Put8(t, 0, Trunc(ClampTo(p.r, -1.0f, 1.0f) * 127.0f));
      Put8(t, 1, Trunc(ClampTo(p.g, -1.0f, 1.0f) * 127.0f));
      Put8(t, 2, Trunc(ClampTo(p.b, -1.0f, 1.0f) * 127.0f));
      Put8(t, 3, Trunc(ClampTo(p.a, -1.0f, 1.0f) * 127.0f));
    });
  case DXGI_FORMAT_R8G8B8A8_SINT: // the lower bound is -127
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      Put8(t, 0, Trunc(ClampTo(p.r, -127.0f, 127.0f)));
      Put8(t, 1, Trunc(ClampTo(p.g, -127.0f, 127.0f)));
      Put8(t, 2, Trunc(ClampTo(p.b, -127.0f, 127.0f)));
      Put8(t, 3, Trunc(ClampTo(p.a, -127.0f, 127.0f)));
    });
  case DXGI_FORMAT_R8G8_UNORM:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      // Half an 8-bit step is added after scaling: 0.5 gives 127.5 + 0.5 = 128.
      Put8(t, 0, HalfUp(ClampTo(p.r, 0.0f, 1.0f) * 255.0f));
      Put8(t, 1, HalfUp(ClampTo(p.g, 0.0f, 1.0f) * 255.0f));
    });
  case DXGI_FORMAT_R8G8_UINT:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      Put8(t, 0, Nearest(ClampTo(p.r, 0.0f, 255.0f)));
      Put8(t, 1, Nearest(ClampTo(p.g, 0.0f, 255.0f)));
    });
  case DXGI_FORMAT_R8G8_SNORM:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      Put8(t, 0, Nearest(ClampTo(p.r, -1.0f, 1.0f) * 127.0f));
      Put8(t, 1, Nearest(ClampTo(p.g, -1.0f, 1.0f) * 127.0f));
    });
  case DXGI_FORMAT_R8G8_SINT:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      Put8(t, 0, Nearest(ClampTo(p.r, -127.0f, 127.0f)));
      Put8(t, 1, Nearest(ClampTo(p.g, -127.0f, 127.0f)));
    });
  case DXGI_FORMAT_R8_UNORM:
    return EncodeTexels<1>(out, size, in, count, [](Byte *t, P p) {
      // Plain truncation, so 0.5 gives 127, where the two-channel version gives 128.
      Put8(t, 0, Trunc(ClampTo(p.r, 0.0f, 1.0f) * 255.0f));
    });
  case DXGI_FORMAT_R8_UINT:
    return EncodeTexels<1>(out, size, in, count, [](Byte *t, P p) {
      Put8(t, 0, Trunc(ClampTo(p.r, 0.0f, 255.0f)));
    });
  case DXGI_FORMAT_R8_SNORM:
    return EncodeTexels<1>(out, size, in, count, [](Byte *t, P p) {
      Put8(t, 0, Trunc(ClampTo(p.r, -1.0f, 1.0f) * 127.0f));
    });
  case DXGI_FORMAT_R8_SINT:
    return EncodeTexels<1>(out, size, in, count, [](Byte *t, P p) {
      Put8(t, 0, Trunc(ClampTo(p.r, -127.0f, 127.0f)));
    });
  case DXGI_FORMAT_A8_UNORM:
    return EncodeTexels<1>(out, size, in, count, [](Byte *t, P p) {
      // Reads alpha, the only channel this format stores.
      Put8(t, 0, Trunc(ClampTo(p.a, 0.0f, 1.0f) * 255.0f));
    });

  case DXGI_FORMAT_R10G10B10A2_UNORM:
    return EncodeTexels<4>(
        out, size, in, count,
        [](Byte *t, P p) {
          // The fields are made unsigned before packing because 3 << 30 does not fit a signed
          // 32-bit integer. Each is clamped to its width first, so no field can spill into the
          // next.
          const auto c = [](float v) {
            return static_cast<std::uint32_t>(
                Trunc(ClampTo(v, 0.0f, 1.0f) * 1023.0f));
          };
          // Truncation leaves the top code to full opacity: 0.5 gives 1.5 and then 1, and alpha
          // just below one gives 2.
          const auto a = static_cast<std::uint32_t>(
              Trunc(ClampTo(p.a, 0.0f, 1.0f) * 3.0f));
          Put32(t, 0, c(p.r) | c(p.g) << 10 | c(p.b) << 20 | a << 30);
        },
        EncodeRgb10A2UnormBlock);
  case DXGI_FORMAT_R10G10B10A2_UINT:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      const auto c = [](float v) {
        return static_cast<std::uint32_t>(Trunc(ClampTo(v, 0.0f, 1023.0f)));
      };
      const auto a =
          static_cast<std::uint32_t>(Trunc(ClampTo(p.a, 0.0f, 3.0f)));
      Put32(t, 0, c(p.r) | c(p.g) << 10 | c(p.b) << 20 | a << 30);
    });
  case DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM:
    return EncodeTexels<4>(out, size, in, count,
                           [](Byte *t, P p) { Put32(t, 0, StoreXrBias(p)); });
  case DXGI_FORMAT_R11G11B10_FLOAT:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      Put32(t, 0, StoreFloat11_11_10(p));
    });
  case DXGI_FORMAT_R9G9B9E5_SHAREDEXP:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      Put32(t, 0, StoreSharedExponent(p));
    });
  case 116:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      const auto c = [](float v) {
        // The bound is the largest value of a float with seven mantissa and three exponent bits:
        // (1 + 127/128) * 16 = 31.875. There is no sign bit, so negative values become zero.
        return FloatToFloat7e3(ClampTo(v, 0.0f, 31.875f));
      };
      // Alpha is scaled before the clamp; the product with NaN is still NaN, which the clamp turns
      // into 0.
      const auto a =
          static_cast<std::uint32_t>(Trunc(ClampTo(3.0f * p.a, 0.0f, 3.0f)));
      Put32(t, 0, c(p.r) | c(p.g) << 10 | c(p.b) << 20 | a << 30);
    });
  case 117:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      const auto c = [](float v) {
        // One mantissa bit fewer and one exponent bit more move the bound to (1 + 63/64) * 256 =
        // 508.
        return FloatToFloat6e4(ClampTo(v, 0.0f, 508.0f));
      };
      const auto a =
          static_cast<std::uint32_t>(Trunc(ClampTo(3.0f * p.a, 0.0f, 3.0f)));
      Put32(t, 0, c(p.r) | c(p.g) << 10 | c(p.b) << 20 | a << 30);
    });

  case DXGI_FORMAT_B5G6R5_UNORM:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      // Mid-grey 0.5 gives 15.5 and then 16 for red and blue, and 31.5 and then 32 for green,
      // since ties go to even. Packed together they form 0x8410.
      const std::int32_t r = Nearest(ClampTo(31.0f * p.r, 0.0f, 31.0f));
      const std::int32_t g = Nearest(ClampTo(63.0f * p.g, 0.0f, 63.0f));
      const std::int32_t b = Nearest(ClampTo(31.0f * p.b, 0.0f, 31.0f));
      Put16(t, 0, b | g << 5 | r << 11);
    });
  case DXGI_FORMAT_B5G5R5A1_UNORM:
    // `threshold` is captured, which is possible because no vector block, and so no plain function
    // pointer, is involved for this format.
    return EncodeTexels<2>(out, size, in, count, [threshold](Byte *t, P p) {
      const std::int32_t r = Nearest(ClampTo(31.0f * p.r, 0.0f, 31.0f));
      const std::int32_t g = Nearest(ClampTo(31.0f * p.g, 0.0f, 31.0f));
      const std::int32_t b = Nearest(ClampTo(31.0f * p.b, 0.0f, 31.0f));
      // The comparison is strict: alpha equal to the threshold gives 0, and so does a NaN on
      // either side.
      const std::int32_t a = p.a > threshold ? 1 : 0;
      Put16(t, 0, b | g << 5 | r << 10 | a << 15);
    });
  case DXGI_FORMAT_B4G4R4A4_UNORM:
    return EncodeTexels<2>(out, size, in, count, [](Byte *t, P p) {
      const auto c = [](float v) {
        return Nearest(ClampTo(15.0f * v, 0.0f, 15.0f));
      };
      Put16(t, 0, c(p.b) | c(p.g) << 4 | c(p.r) << 8 | c(p.a) << 12);
    });

  case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    return EncodeTexels<8>(out, size, in, count, [](Byte *t, P p) {
      PutFloat(t, 0, p.r);
      // The whole second word is written, so stencil lands in its lowest byte, where the decoder
      // looks for it, and the three padding bytes become zero.
      Put32(t, 1,
            static_cast<std::uint32_t>(Trunc(ClampTo(p.g, 0.0f, 255.0f))));
    });
  case DXGI_FORMAT_D24_UNORM_S8_UINT:
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      // 1.0 gives exactly 0xFFFFFF, which leaves the top byte free for stencil. Truncation maps
      // 0.5 to 8388607.
      const auto depth = static_cast<std::uint32_t>(
          Trunc(ClampTo(p.r, 0.0f, 1.0f) * 16777215.0f));
      const auto stencil =
          static_cast<std::uint32_t>(Trunc(ClampTo(p.g, 0.0f, 255.0f)));
      Put32(t, 0, depth | stencil << 24);
    });

  // R and B come from the first pixel of a pair; the second adds its G.
  case DXGI_FORMAT_R8G8_B8G8_UNORM:
    return EncodeTexelPairs<4>(out, size, in, count, [](Byte *t, P p0, P p1) {
      Put8(t, 0, Bias8(p0.r));
      Put8(t, 1, Bias8(p0.g));
      Put8(t, 2, Bias8(p0.b));
      // For an odd last pixel the second one is all zero, so this byte becomes 0. Red and blue of
      // a real second pixel are discarded rather than averaged.
      Put8(t, 3, Bias8(p1.g));
    });
  case DXGI_FORMAT_G8R8_G8B8_UNORM:
    return EncodeTexelPairs<4>(out, size, in, count, [](Byte *t, P p0, P p1) {
      Put8(t, 0, Bias8(p0.g));
      Put8(t, 1, Bias8(p0.r));
      Put8(t, 2, Bias8(p1.g));
      Put8(t, 3, Bias8(p0.b));
    });
  case DXGI_FORMAT_R1_UNORM:
    return EncodeR1(out, size, in, count);

  case DXGI_FORMAT_AYUV: // bytes V, U, Y, A
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      // Colour is quantised to integer RGB codes first and only then converted, so the YUV result
      // depends on those codes and not on the original floats.
      const SRgbCode c = Rgb8(p);
      Put8(t, 0, static_cast<std::int32_t>(ChromaOf(kYuv8, VPrime(kYuv8, c))));
      Put8(t, 1, static_cast<std::int32_t>(ChromaOf(kYuv8, UPrime(kYuv8, c))));
      Put8(t, 2, static_cast<std::int32_t>(LumaOf(kYuv8, c)));
      Put8(t, 3, Trunc(ClampTo(p.a, 0.0f, 1.0f) * 255.0f));
    });
  case DXGI_FORMAT_YUY2: // bytes Y0, U, Y1, V
    return EncodeTexelPairs<4>(out, size, in, count, [](Byte *t, P p0, P p1) {
      const SRgbCode c0 = Rgb8(p0);
      const SRgbCode c1 = Rgb8(p1);
      const auto put = [t](int i, std::int64_t v) {
        Put8(t, i, static_cast<std::int32_t>(v));
      };
      put(0, LumaOf(kYuv8, c0));
      // The second byte holds the U of both pixels and the fourth their V, each averaged.
      put(1, ChromaOfPair(kYuv8, UPrime(kYuv8, c0), UPrime(kYuv8, c1)));
      put(2, LumaOf(kYuv8, c1));
      put(3, ChromaOfPair(kYuv8, VPrime(kYuv8, c0), VPrime(kYuv8, c1)));
    });
  case DXGI_FORMAT_Y410: // U bits 0-9, Y 10-19, V 20-29, A 30-31
    return EncodeTexels<4>(out, size, in, count, [](Byte *t, P p) {
      const SRgbCode c = Rgb10(p);
      const auto u =
          static_cast<std::uint32_t>(ChromaOf(kYuv10, UPrime(kYuv10, c)));
      const auto y = static_cast<std::uint32_t>(LumaOf(kYuv10, c));
      const auto v =
          static_cast<std::uint32_t>(ChromaOf(kYuv10, VPrime(kYuv10, c)));
      const auto a =
          static_cast<std::uint32_t>(Trunc(ClampTo(p.a, 0.0f, 1.0f) * 3.0f));
      // Every colour code was clamped to at most 1023 and alpha to at most 3, so the four fields
      // fill the word without overlapping.
      Put32(t, 0, u | y << 10 | v << 20 | a << 30);
    });
  case DXGI_FORMAT_Y210: // words Y0, U, Y1, V, values in the top ten bits
    return EncodeTexelPairs<8>(out, size, in, count, [](Byte *t, P p0, P p1) {
      // The shift by 6 matches the decoder, which discards the low six bits.
      PutYuvPair(t, kYuv10, Rgb10(p0), Rgb10(p1), 6);
    });
  case DXGI_FORMAT_Y416: // words U, Y, V, A
    return EncodeTexels<8>(out, size, in, count, [](Byte *t, P p) {
      const SRgbCode c = Rgb16(p);
      Put16(t, 0,
            static_cast<std::int32_t>(ChromaOf(kYuv16, UPrime(kYuv16, c))));
      Put16(t, 1, static_cast<std::int32_t>(LumaOf(kYuv16, c)));
      Put16(t, 2,
            static_cast<std::int32_t>(ChromaOf(kYuv16, VPrime(kYuv16, c))));
      // Alpha bypasses the matrix and is rounded to nearest, as the colour codes of this width
      // are.
      Put16(t, 3, Nearest(ClampTo(p.a, 0.0f, 1.0f) * 65535.0f));
    });
  case DXGI_FORMAT_Y216: // words Y0, U, Y1, V
    return EncodeTexelPairs<8>(out, size, in, count, [](Byte *t, P p0, P p1) {
      PutYuvPair(t, kYuv16, Rgb16(p0), Rgb16(p1), 0);
    });

  // Some depth and stencil views that DecodePixelRow accepts, such as R24_UNORM_X8_TYPELESS, have
  // no case above and end here: they can be read but not written.
  default:
    return false;
  }
}
