// ScanlineDecode.cpp: decoding one row of texels into four-float pixels.
#include "d3d11/ScanlineCodec.h"

#include "d3d11/PackedFloat.h"
#include "d3d11/ScanlineSimd.h"
#include "d3d11/TexelBytes.h"

#include <algorithm>
#include <cstring>

namespace {

using Byte = std::uint8_t;

// Single-precision reciprocals; the decoded value is the product.
constexpr float kRecip3 = 1.0f / 3.0f;
// For each reciprocal in this list the full-scale code times the rounded constant rounds back to
// exactly 1.0f, for example 15 * kRecip15, so a saturated channel decodes to one. Dividing instead
// of multiplying would change the last bit of some other codes.
constexpr float kRecip15 = 1.0f / 15.0f;
constexpr float kRecip31 = 1.0f / 31.0f;
constexpr float kRecip63 = 1.0f / 63.0f;
constexpr float kRecip127 = 1.0f / 127.0f;
constexpr float kRecip255 = 1.0f / 255.0f;
constexpr float kRecip1023 = 1.0f / 1023.0f;
constexpr float kRecip32767 = 1.0f / 32767.0f;
constexpr float kRecip65535 = 1.0f / 65535.0f;
// 16777215 is 2^24 - 1, so every 24-bit code converts to float without loss and the only rounding
// is that of the product.
constexpr float kRecip16777215 = 1.0f / 16777215.0f;

// In these readers `i` counts elements of the reader's own width, not bytes. None of them checks a
// bound: the row walkers hand over only whole texels, and each decoder must stay within its
// TexelSize.
std::uint8_t U8(const Byte *t, int i) { return t[i]; }
// The byte is reinterpreted as two's complement before it widens, so 0x80 gives -128 and 0xFF
// gives -1.
float S8(const Byte *t, int i) {
  return static_cast<float>(static_cast<std::int8_t>(t[i]));
}
// Element 3 starts at byte 6; the unsigned result lets the packed 16-bit formats shift and mask it
// without sign extension.
std::uint16_t U16(const Byte *t, int i) {
  return LoadTexelWord<std::uint16_t>(t + 2 * i);
}
float S16(const Byte *t, int i) {
  return static_cast<float>(LoadTexelWord<std::int16_t>(t + 2 * i));
}
std::uint32_t U32(const Byte *t, int i) {
  return LoadTexelWord<std::uint32_t>(t + 4 * i);
}
float F32(const Byte *t, int i) { return LoadTexelWord<float>(t + 4 * i); }
// A float holds 24 significant bits, so larger integers are rounded: 16777217 becomes 16777216,
// and 4294967295 becomes 4294967296.0f, which the encoder saturates back to 4294967295.
float UintF32(const Byte *t, int i) { return static_cast<float>(U32(t, i)); }
// Rounds as UintF32 does beyond 24 bits; 2147483647 becomes 2147483648.0f, which the encoder
// saturates back to 2147483647.
float SintF32(const Byte *t, int i) {
  return static_cast<float>(LoadTexelWord<std::int32_t>(t + 4 * i));
}
float Half(const Byte *t, int i) { return HalfToFloat(U16(t, i)); }

float Uint(std::uint32_t value) { return static_cast<float>(value); }
// Nothing is masked or clamped here, so the caller must isolate the field first and pass the
// reciprocal that matches its width.
float Unorm(std::uint32_t value, float reciprocal) {
  return static_cast<float>(value) * reciprocal;
}
// Signed normalised value raised to at least -1.
float Snorm(float value, float reciprocal) {
  // Two's complement has one more negative code than positive ones: -128 * kRecip127 is about
  // -1.0079 and is raised to -1, the same result that -127 gives. Both codes therefore decode
  // alike.
  const float scaled = value * reciprocal;
  return scaled < -1.0f ? -1.0f : scaled;
}

// A vector loop that decodes a leading part of a run of texels and returns
// how many it decoded.
using DecodeBlock = std::uint64_t (*)(SFloat4Pixel *, const Byte *,
                                      std::uint64_t);

// Walks the whole texels of the row and decodes one pixel from each, up to
// `count` pixels; `block`, when given, takes the leading texels.
template <std::uint64_t TexelSize, class Decode>
bool DecodeTexels(SFloat4Pixel *destination, std::uint64_t count,
                  const Byte *source, std::uint64_t size, Decode decode,
                  DecodeBlock block = nullptr) {
  // The test comes before `count` is looked at: a row shorter than one texel fails even when no
  // pixels are wanted, while a long enough row with a count of zero succeeds and writes nothing.
  if (size < TexelSize)
    return false;
  // Both limits apply at once: 10 bytes of four-byte texels give 2 texels, the trailing 2 bytes
  // are ignored, and a count of 1 lowers that to 1.
  const std::uint64_t texels = std::min(size / TexelSize, count);
  // The block receives the already limited texel count, so it needs no bound of its own. It may
  // stop early, and the scalar loop goes on from the index it returns. Which texels take which
  // path depends on the run length, so both paths must give identical bits.
  const std::uint64_t done = block ? block(destination, source, texels) : 0;
  for (std::uint64_t i = done; i < texels; ++i)
    destination[i] = decode(source + i * TexelSize);
  return true;
}

// Walks texels that hold two pixels; stops between the two pixels of a
// texel once `count` pixels are written.
template <std::uint64_t TexelSize, class Decode>
bool DecodeTexelPairs(SFloat4Pixel *destination, std::uint64_t count,
                      const Byte *source, std::uint64_t size, Decode decode) {
  if (size < TexelSize)
    return false;
  // Unlike in DecodeTexels, `count` is left out of this limit because it counts pixels and each
  // texel yields two; the loop tests `written` instead.
  const std::uint64_t texels = size / TexelSize;
  std::uint64_t written = 0;
  for (std::uint64_t i = 0; i < texels && written < count; ++i) {
    // Both pixels go to locals first, so that an odd `count` cannot make the decoder write one
    // entry past the caller's buffer. With a count of 3 and two texels, the second texel is
    // decoded in full but only its first pixel is stored.
    SFloat4Pixel first;
    SFloat4Pixel second;
    decode(source + i * TexelSize, first, second);
    destination[written++] = first;
    if (written < count)
      destination[written++] = second;
  }
  return true;
}

// Clamps a colour result of the YUV formulas to [0, max] and scales it like
// a UNORM channel of the same width.
float YuvChannel(std::int64_t value, std::int64_t max, float reciprocal) {
  // The clamp has to run on the signed value. A negative result converted to unsigned first would
  // become a huge number and come out as a bright channel instead of zero.
  return Unorm(
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, max)),
      reciprocal);
}

// Fixed-point arithmetic in units of 1/256, where adding 128 rounds to nearest before the shift.
// Luma 16 with neutral chroma 128 gives 128 >> 8 = 0. Luma 235 gives (298 * 219 + 128) >> 8 = 255,
// so 1.0. Codes outside that span overshoot and are clamped: luma 0 gives -19, then 0. The shift
// of a negative sum must be arithmetic.
SFloat4Pixel Yuv8ToRgb(int y, int u, int v, float alpha) {
  const int c = y - 16;
  const int d = u - 128;
  const int e = v - 128;
  return {YuvChannel((298 * c + 409 * e + 128) >> 8, 255, kRecip255),
          YuvChannel((298 * c - 100 * d - 208 * e + 128) >> 8, 255, kRecip255),
          YuvChannel((298 * c + 516 * d + 128) >> 8, 255, kRecip255), alpha};
}

// The same scheme in units of 1/65536, with offsets 64 and 512. Luma 940 with both chroma values
// at 512 gives (76533 * 876 + 32768) >> 16 = 1023, hence 1.0. The parameters are signed because
// the subtractions may go below zero.
SFloat4Pixel Yuv10ToRgb(std::int64_t y, std::int64_t u, std::int64_t v,
                        float alpha) {
  y -= 64;
  u -= 512;
  v -= 512;
  return {YuvChannel((76533 * y + 104905 * v + 32768) >> 16, 1023, kRecip1023),
          YuvChannel((76533 * y - 25747 * u - 53425 * v + 32768) >> 16, 1023,
                     kRecip1023),
          YuvChannel((76533 * y + 132590 * u + 32768) >> 16, 1023, kRecip1023),
          alpha};
}

// Here 64-bit arithmetic is essential: for luma 60160 with neutral chroma the product 76607 *
// 56064 is 4294894848, beyond a 32-bit signed integer. After rounding and the shift it gives
// 65535, hence 1.0.
SFloat4Pixel Yuv16ToRgb(std::int64_t y, std::int64_t u, std::int64_t v,
                        float alpha) {
  y -= 4096;
  u -= 32768;
  v -= 32768;
  return {
      YuvChannel((76607 * y + 105006 * v + 32768) >> 16, 65535, kRecip65535),
      YuvChannel((76607 * y - 25772 * u - 53477 * v + 32768) >> 16, 65535,
                 kRecip65535),
      YuvChannel((76607 * y + 132718 * u + 32768) >> 16, 65535, kRecip65535),
      alpha};
}

// R10G10B10 fields through a 10-bit float decoder, two bits of alpha.
template <float (*Channel)(std::uint32_t)>
SFloat4Pixel DecodeSmallFloat1010102(const Byte *t) {
  // Red sits in the lowest ten bits and alpha in the top two. `v` is unsigned, so the shift by 30
  // leaves just those two bits and needs no mask. The channel decoder is a template argument, so
  // formats 116 and 117 differ only in that function.
  const std::uint32_t v = U32(t, 0);
  return {Channel(v & 0x3FFu), Channel((v >> 10) & 0x3FFu),
          Channel((v >> 20) & 0x3FFu), Unorm(v >> 30, kRecip3)};
}

// One byte yields up to eight pixels, with the bit in red, zero green and blue, and alpha one.
// `count` is tested in both loops so that decoding can stop inside a byte: 0xA0 with a count of 3
// gives red 1, 0, 1.
bool DecodeR1(SFloat4Pixel *destination, std::uint64_t count,
              const Byte *source, std::uint64_t size) {
  if (size < 1)
    return false;
  std::uint64_t written = 0;
  for (std::uint64_t i = 0; i < size && written < count; ++i)
    for (int bit = 7; bit >= 0 && written < count; --bit)
      destination[written++] = {static_cast<float>((source[i] >> bit) & 1u),
                                0.0f, 0.0f, 1.0f};
  return true;
}

} // namespace

// Chooses a texel size and a per-texel decoder for the format and leaves the limits to the
// walkers. Channels that a format lacks are filled in by its decoder: zero for colour, one for
// alpha.
bool DecodePixelRow(SFloat4Pixel *destination, std::uint64_t count,
                    const void *sourceRow, std::uint64_t size,
                    DXGI_FORMAT format) {
  if (destination == nullptr || sourceRow == nullptr)
    return false;
  const Byte *source = static_cast<const Byte *>(sourceRow);
  SFloat4Pixel *const out = destination;

  // The switch runs on an unsigned value because 116 and 117 have no enumerators here, and a plain
  // integer label would not convert to the enumeration type.
  switch (static_cast<unsigned>(format)) {
  case DXGI_FORMAT_R32G32B32A32_FLOAT: {
    // Comparing `count` with a quotient avoids forming count * 16 when that could overflow. With
    // 40 bytes and a count of 5 all 40 bytes are copied, so the third entry receives only its red
    // and green; with a count of 2 just 32 bytes are copied.
    const std::uint64_t bytes = count > size / sizeof(SFloat4Pixel)
                                    ? size
                                    : count * sizeof(SFloat4Pixel);
    if (bytes != 0)
      std::memcpy(out, source, bytes);
    return true;
  }
  // The integer formats keep their numeric value: a stored 7 decodes to 7.0f, not to a fraction of
  // the range, and the encoder expects the same convention.
  case DXGI_FORMAT_R32G32B32A32_UINT:
    return DecodeTexels<16>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{UintF32(t, 0), UintF32(t, 1), UintF32(t, 2),
                          UintF32(t, 3)};
    });
  case DXGI_FORMAT_R32G32B32A32_SINT:
    return DecodeTexels<16>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{SintF32(t, 0), SintF32(t, 1), SintF32(t, 2),
                          SintF32(t, 3)};
    });
  case DXGI_FORMAT_R32G32B32_FLOAT:
    return DecodeTexels<12>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{F32(t, 0), F32(t, 1), F32(t, 2), 1.0f};
    });
  case DXGI_FORMAT_R32G32B32_UINT:
    return DecodeTexels<12>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{UintF32(t, 0), UintF32(t, 1), UintF32(t, 2), 1.0f};
    });
  case DXGI_FORMAT_R32G32B32_SINT:
    return DecodeTexels<12>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{SintF32(t, 0), SintF32(t, 1), SintF32(t, 2), 1.0f};
    });
  case DXGI_FORMAT_R32G32_FLOAT:
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{F32(t, 0), F32(t, 1), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R32G32_UINT:
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{UintF32(t, 0), UintF32(t, 1), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R32G32_SINT:
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{SintF32(t, 0), SintF32(t, 1), 0.0f, 1.0f};
    });
  // Depth travels in red, so a depth texel of this width decodes just like a single-channel colour
  // texel.
  case DXGI_FORMAT_R32_FLOAT:
  case DXGI_FORMAT_D32_FLOAT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{F32(t, 0), 0.0f, 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R32_UINT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{UintF32(t, 0), 0.0f, 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R32_SINT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{SintF32(t, 0), 0.0f, 0.0f, 1.0f};
    });

  // The lambda covers the texels that the vector block leaves over, and it defines the result that
  // block must match.
  case DXGI_FORMAT_R16G16B16A16_FLOAT:
    return DecodeTexels<8>(
        out, count, source, size,
        [](const Byte *t) {
          return SFloat4Pixel{Half(t, 0), Half(t, 1), Half(t, 2), Half(t, 3)};
        },
        DecodeRgba16FloatBlock);
  case DXGI_FORMAT_R16G16B16A16_UNORM:
    return DecodeTexels<8>(
        out, count, source, size,
        [](const Byte *t) {
          return SFloat4Pixel{
              Unorm(U16(t, 0), kRecip65535), Unorm(U16(t, 1), kRecip65535),
              Unorm(U16(t, 2), kRecip65535), Unorm(U16(t, 3), kRecip65535)};
        },
        DecodeRgba16UnormBlock);
  case DXGI_FORMAT_R16G16B16A16_UINT:
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Uint(U16(t, 0)), Uint(U16(t, 1)), Uint(U16(t, 2)),
                          Uint(U16(t, 3))};
    });
  case DXGI_FORMAT_R16G16B16A16_SNORM:
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{
          Snorm(S16(t, 0), kRecip32767), Snorm(S16(t, 1), kRecip32767),
          Snorm(S16(t, 2), kRecip32767), Snorm(S16(t, 3), kRecip32767)};
    });
  // No lower bound is applied, so -32768 decodes as it is, although the encoder for this format
  // writes nothing below -32767.
  case DXGI_FORMAT_R16G16B16A16_SINT:
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{S16(t, 0), S16(t, 1), S16(t, 2), S16(t, 3)};
    });
  case DXGI_FORMAT_R16G16_FLOAT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Half(t, 0), Half(t, 1), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R16G16_UNORM:
    return DecodeTexels<4>(
        out, count, source, size,
        [](const Byte *t) {
          return SFloat4Pixel{Unorm(U16(t, 0), kRecip65535),
                              Unorm(U16(t, 1), kRecip65535), 0.0f, 1.0f};
        },
        DecodeRg16UnormBlock);
  case DXGI_FORMAT_R16G16_UINT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Uint(U16(t, 0)), Uint(U16(t, 1)), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R16G16_SNORM:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Snorm(S16(t, 0), kRecip32767),
                          Snorm(S16(t, 1), kRecip32767), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R16G16_SINT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{S16(t, 0), S16(t, 1), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R16_FLOAT:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Half(t, 0), 0.0f, 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R16_UNORM:
  case DXGI_FORMAT_D16_UNORM:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Unorm(U16(t, 0), kRecip65535), 0.0f, 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R16_UINT:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Uint(U16(t, 0)), 0.0f, 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R16_SNORM: // not raised: -32768 stays below -1
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{S16(t, 0) * kRecip32767, 0.0f, 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R16_SINT:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{S16(t, 0), 0.0f, 0.0f, 1.0f};
    });

  // The sRGB variant shares this path because the stored codes are only scaled here. The
  // conversion to linear light is a later step in DecodePixelRowLinear, so doing it here too would
  // apply it twice.
  case DXGI_FORMAT_R8G8B8A8_UNORM:
  case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    return DecodeTexels<4>(
        out, count, source, size,
        [](const Byte *t) {
          return SFloat4Pixel{
              Unorm(U8(t, 0), kRecip255), Unorm(U8(t, 1), kRecip255),
              Unorm(U8(t, 2), kRecip255), Unorm(U8(t, 3), kRecip255)};
        },
        DecodeRgba8Block);
  case DXGI_FORMAT_R8G8B8A8_UINT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Uint(U8(t, 0)), Uint(U8(t, 1)), Uint(U8(t, 2)),
                          Uint(U8(t, 3))};
    });
  case DXGI_FORMAT_R8G8B8A8_SNORM:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{
          Snorm(S8(t, 0), kRecip127), Snorm(S8(t, 1), kRecip127),
          Snorm(S8(t, 2), kRecip127), Snorm(S8(t, 3), kRecip127)};
    });
  case DXGI_FORMAT_R8G8B8A8_SINT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{S8(t, 0), S8(t, 1), S8(t, 2), S8(t, 3)};
    });
  case DXGI_FORMAT_R8G8_UNORM:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Unorm(U8(t, 0), kRecip255),
                          Unorm(U8(t, 1), kRecip255), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R8G8_UINT:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Uint(U8(t, 0)), Uint(U8(t, 1)), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R8G8_SNORM:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      SFloat4Pixel pixel = LoadSnorm8Pair(static_cast<std::int8_t>(t[0]),
                                          static_cast<std::int8_t>(t[1]));
      // Alpha is forced to one whatever the pair loader put there, which matches the other
      // two-channel formats.
      pixel.a = 1.0f;
      return pixel;
    });
  case DXGI_FORMAT_R8G8_SINT:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{S8(t, 0), S8(t, 1), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R8_UNORM:
    return DecodeTexels<1>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Unorm(U8(t, 0), kRecip255), 0.0f, 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R8_UINT:
    return DecodeTexels<1>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Uint(U8(t, 0)), 0.0f, 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R8_SNORM: // not raised: -128 stays below -1
    return DecodeTexels<1>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{S8(t, 0) * kRecip127, 0.0f, 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R8_SINT:
    return DecodeTexels<1>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{S8(t, 0), 0.0f, 0.0f, 1.0f};
    });
  // The single byte is alpha, so it goes into the last channel and the colour stays black.
  case DXGI_FORMAT_A8_UNORM:
    return DecodeTexels<1>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{0.0f, 0.0f, 0.0f, Unorm(U8(t, 0), kRecip255)};
    });
  case DXGI_FORMAT_B8G8R8A8_UNORM:
  case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    return DecodeTexels<4>(
        out, count, source, size,
        [](const Byte *t) {
          // Memory order is blue, green, red, alpha, so red is read from byte 2 and blue from byte
          // 0.
          return SFloat4Pixel{
              Unorm(U8(t, 2), kRecip255), Unorm(U8(t, 1), kRecip255),
              Unorm(U8(t, 0), kRecip255), Unorm(U8(t, 3), kRecip255)};
        },
        [](SFloat4Pixel *d, const Byte *s, std::uint64_t n) {
          return DecodeBgra8Block(d, s, n, false);
        });
  // The fourth byte is ignored and alpha is one. The block is called with `true` here and with
  // `false` for the formats that have alpha; exchanging the two would make leading and trailing
  // pixels disagree.
  case DXGI_FORMAT_B8G8R8X8_UNORM:
  case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
    return DecodeTexels<4>(
        out, count, source, size,
        [](const Byte *t) {
          return SFloat4Pixel{Unorm(U8(t, 2), kRecip255),
                              Unorm(U8(t, 1), kRecip255),
                              Unorm(U8(t, 0), kRecip255), 1.0f};
        },
        [](SFloat4Pixel *d, const Byte *s, std::uint64_t n) {
          return DecodeBgra8Block(d, s, n, true);
        });

  case DXGI_FORMAT_R10G10B10A2_UNORM:
    return DecodeTexels<4>(
        out, count, source, size,
        [](const Byte *t) {
          // The fields are cut from one 32-bit word, red lowest: the word 0xC00003FF decodes to
          // red 1, green 0, blue 0 and alpha 3/3 = 1.
          const std::uint32_t v = U32(t, 0);
          return SFloat4Pixel{Unorm(v & 0x3FFu, kRecip1023),
                              Unorm((v >> 10) & 0x3FFu, kRecip1023),
                              Unorm((v >> 20) & 0x3FFu, kRecip1023),
                              Unorm(v >> 30, kRecip3)};
        },
        DecodeRgb10A2UnormBlock);
  case DXGI_FORMAT_R10G10B10A2_UINT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      const std::uint32_t v = U32(t, 0);
      return SFloat4Pixel{Uint(v & 0x3FFu), Uint((v >> 10) & 0x3FFu),
                          Uint((v >> 20) & 0x3FFu), Uint(v >> 30)};
    });
  case DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM:
    return DecodeTexels<4>(out, count, source, size,
                           [](const Byte *t) { return LoadXrBias(U32(t, 0)); });
  case DXGI_FORMAT_R11G11B10_FLOAT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      // The word has no alpha bits, so alpha is set after unpacking rather than taken from the
      // helper.
      SFloat4Pixel pixel = LoadFloat11_11_10(U32(t, 0));
      pixel.a = 1.0f;
      return pixel;
    });
  case DXGI_FORMAT_R9G9B9E5_SHAREDEXP:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return LoadSharedExponent(U32(t, 0));
    });
  case 116:
    return DecodeTexels<4>(out, count, source, size,
                           DecodeSmallFloat1010102<Float7e3ToFloat>);
  case 117:
    return DecodeTexels<4>(out, count, source, size,
                           DecodeSmallFloat1010102<Float6e4ToFloat>);

  // Red is the top field and blue the lowest. Green has six bits and so its own reciprocal: 0x07E0
  // gives green 63 * kRecip63 = 1 and leaves red and blue at zero.
  case DXGI_FORMAT_B5G6R5_UNORM:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      const std::uint32_t v = U16(t, 0);
      return SFloat4Pixel{Unorm((v >> 11) & 0x1Fu, kRecip31),
                          Unorm((v >> 5) & 0x3Fu, kRecip63),
                          Unorm(v & 0x1Fu, kRecip31), 1.0f};
    });
  // Alpha is a single bit, already 0 or 1 after the shift, so it needs no scale. 0x8000 decodes to
  // opaque black.
  case DXGI_FORMAT_B5G5R5A1_UNORM:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      const std::uint32_t v = U16(t, 0);
      return SFloat4Pixel{Unorm((v >> 10) & 0x1Fu, kRecip31),
                          Unorm((v >> 5) & 0x1Fu, kRecip31),
                          Unorm(v & 0x1Fu, kRecip31), Uint(v >> 15)};
    });
  case DXGI_FORMAT_B4G4R4A4_UNORM:
    return DecodeTexels<2>(out, count, source, size, [](const Byte *t) {
      const std::uint32_t v = U16(t, 0);
      return SFloat4Pixel{Unorm((v >> 8) & 0xFu, kRecip15),
                          Unorm((v >> 4) & 0xFu, kRecip15),
                          Unorm(v & 0xFu, kRecip15), Unorm(v >> 12, kRecip15)};
    });

  // Depth goes to red and stencil to green, the latter as a plain number from 0 to 255. Only byte
  // 4 of the second word is read; the three padding bytes have no influence.
  case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{F32(t, 0), Uint(U8(t, 4)), 0.0f, 1.0f};
    });
  case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{F32(t, 0), 0.0f, 0.0f, 1.0f};
    });
  // The stencil view of the same eight-byte layout: the depth float is skipped and red stays zero,
  // but green keeps its place, so stencil is found in the same channel in either view.
  case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{0.0f, Uint(U8(t, 4)), 0.0f, 1.0f};
    });
  // Depth occupies the low 24 bits and stencil the top byte: 0x80FFFFFF gives red 1.0 and green
  // 128.0.
  case DXGI_FORMAT_D24_UNORM_S8_UINT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      const std::uint32_t v = U32(t, 0);
      return SFloat4Pixel{Unorm(v & 0xFFFFFFu, kRecip16777215), Uint(v >> 24),
                          0.0f, 1.0f};
    });
  case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{Unorm(U32(t, 0) & 0xFFFFFFu, kRecip16777215), 0.0f,
                          0.0f, 1.0f};
    });
  case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      return SFloat4Pixel{0.0f, Uint(U32(t, 0) >> 24), 0.0f, 1.0f};
    });

  // Byte order is R, G0, B, G1. The two pixels share red and blue and differ only in green.
  case DXGI_FORMAT_R8G8_B8G8_UNORM:
    return DecodeTexelPairs<4>(
        out, count, source, size,
        [](const Byte *t, SFloat4Pixel &first, SFloat4Pixel &second) {
          const float r = Unorm(t[0], kRecip255);
          const float b = Unorm(t[2], kRecip255);
          first = {r, Unorm(t[1], kRecip255), b, 1.0f};
          second = {r, Unorm(t[3], kRecip255), b, 1.0f};
        });
  // The same sharing with each pair of bytes exchanged: G0, R, G1, B.
  case DXGI_FORMAT_G8R8_G8B8_UNORM:
    return DecodeTexelPairs<4>(
        out, count, source, size,
        [](const Byte *t, SFloat4Pixel &first, SFloat4Pixel &second) {
          const float r = Unorm(t[1], kRecip255);
          const float b = Unorm(t[3], kRecip255);
          first = {r, Unorm(t[0], kRecip255), b, 1.0f};
          second = {r, Unorm(t[2], kRecip255), b, 1.0f};
        });
  case DXGI_FORMAT_R1_UNORM:
    return DecodeR1(out, count, source, size);

  case DXGI_FORMAT_AYUV: // bytes V, U, Y, A
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      // The converter takes Y, U, V, so the byte indices run backwards here. Exchanging the last
      // two arguments would swap the red and blue chroma without any error.
      return Yuv8ToRgb(t[2], t[1], t[0], Unorm(t[3], kRecip255));
    });
  case DXGI_FORMAT_YUY2: // bytes Y0, U, Y1, V
    return DecodeTexelPairs<4>(
        out, count, source, size,
        [](const Byte *t, SFloat4Pixel &first, SFloat4Pixel &second) {
          // Both pixels use the one U and V of the texel; only the luma byte differs.
          first = Yuv8ToRgb(t[0], t[1], t[3], 1.0f);
          second = Yuv8ToRgb(t[2], t[1], t[3], 1.0f);
        });
  case DXGI_FORMAT_Y410: // U bits 0-9, Y 10-19, V 20-29, A 30-31
    return DecodeTexels<4>(out, count, source, size, [](const Byte *t) {
      const std::uint32_t v = U32(t, 0);
      // U is the lowest field but the second argument. The masked unsigned fields widen to signed
      // 64-bit parameters, which lets the converter subtract its offsets.
      return Yuv10ToRgb((v >> 10) & 0x3FFu, v & 0x3FFu, (v >> 20) & 0x3FFu,
                        Unorm(v >> 30, kRecip3));
    });
  case DXGI_FORMAT_Y210: // words Y0, U, Y1, V, values in the top ten bits
    return DecodeTexelPairs<8>(
        out, count, source, size,
        [](const Byte *t, SFloat4Pixel &first, SFloat4Pixel &second) {
          // Dropping the low six bits turns a stored word into a 10-bit code: 0xFFC0 >> 6 is 1023.
          // Bits set below that are ignored.
          const int u = U16(t, 1) >> 6;
          const int v = U16(t, 3) >> 6;
          first = Yuv10ToRgb(U16(t, 0) >> 6, u, v, 1.0f);
          second = Yuv10ToRgb(U16(t, 2) >> 6, u, v, 1.0f);
        });
  case DXGI_FORMAT_Y416: // words U, Y, V, A
    return DecodeTexels<8>(out, count, source, size, [](const Byte *t) {
      // All 16 bits of each word count, so there is no shift. Luma is word 1, and alpha is scaled
      // directly without going through the colour formula.
      return Yuv16ToRgb(U16(t, 1), U16(t, 0), U16(t, 2),
                        Unorm(U16(t, 3), kRecip65535));
    });
  case DXGI_FORMAT_Y216: // words Y0, U, Y1, V
    return DecodeTexelPairs<8>(
        out, count, source, size,
        [](const Byte *t, SFloat4Pixel &first, SFloat4Pixel &second) {
          first = Yuv16ToRgb(U16(t, 0), U16(t, 1), U16(t, 3), 1.0f);
          second = Yuv16ToRgb(U16(t, 2), U16(t, 1), U16(t, 3), 1.0f);
        });

  // An unlisted format is refused before anything is written, so the caller's buffer is unchanged
  // on this path.
  default:
    return false;
  }
}
