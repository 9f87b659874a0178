// FourFloatCodec.h: decodes rows of stored pixels into four 32-bit floats
// (R, G, B, A) and encodes such rows back, for the layer's pixel layouts.
//
// Decoding fills what a layout lacks: alpha reads as 1, a gray value as
// R = G = B, an alpha-only pixel as (0, 0, 0, a); an unsigned normalized
// value u of largest value m decodes as u * (1.0f / m). Encoding clamps each
// channel to the layout's range and rounds to nearest (halves up for
// integer channels, ties to even for half floats); gray layouts store R,
// alpha-only layouts store A, and padding is written as if alpha were 1.
#ifndef GV_PLATFORM_SRC_COMMON_FOURFLOATCODEC_H
#define GV_PLATFORM_SRC_COMMON_FOURFLOATCODEC_H

#include <windows.h>

#include <cstdint>

namespace platform::detail {

struct alignas(16) SFloat4 {
  float r;
  float g;
  float b;
  float a;
};

// Stored layouts. Multi-byte values are little-endian; packed fields are
// listed from the least significant bit.
enum ORV_PIXEL_LAYOUT {
  PL_UNKNOWN = 0,
  PL_RGBA32F,    // four floats
  PL_RGBX32F,    // three floats and one unused float
  PL_RGB32F,     // three floats
  PL_GRAY32F,    // one float
  PL_RGBA16F,    // four halves
  PL_GRAY16F,    // one half
  PL_RGBA16,     // four 16-bit unsigned normalized values
  PL_RGB10A2,    // R 10, G 10, B 10, A 2 bits, unsigned normalized
  PL_RGB10A2_XR, // as PL_RGB10A2; colour is (v - 384) / 510
  PL_BGRA8,      // bytes B, G, R, A
  PL_BGRX8,      // bytes B, G, R, unused
  PL_BGR8,       // bytes B, G, R
  PL_B5G6R5,     // 16-bit word: B 5, G 6, R 5 bits
  PL_B5G5R5A1,   // 16-bit word: B 5, G 5, R 5, A 1 bits
  PL_GRAY16,     // one 16-bit unsigned normalized value
  PL_GRAY8,      // one byte
  PL_A8,         // one byte of alpha
  PL_GRAY1,      // one bit per pixel, most significant bit first
  PL_COUNT
};

// Bits of one stored pixel; 0 for PL_UNKNOWN.
UINT LayoutBitsPerPixel(ORV_PIXEL_LAYOUT layout);

// Bytes of a row of `width` pixels, rounded up to whole bytes.
std::uint64_t LayoutRowBytes(ORV_PIXEL_LAYOUT layout, std::uint64_t width);

// Decodes `count` pixels starting at `source` into `destination`. Returns
// false, writing nothing, for an unknown layout.
bool DecodeFourFloatRow(ORV_PIXEL_LAYOUT layout, const BYTE *source,
                        std::size_t count, SFloat4 *destination);

// Encodes `count` pixels into the row at `destination`, which holds
// LayoutRowBytes(layout, count) bytes; bits of a last partial byte past the
// row are written as 0. Returns false, writing nothing, for an unknown
// layout.
bool EncodeFourFloatRow(ORV_PIXEL_LAYOUT layout, const SFloat4 *source,
                        std::size_t count, BYTE *destination);

// General channel layouts, for the Direct3D formats. Each channel sits at
// a bit offset within the little-endian pixel and feeds one of R, G, B, A
// (component 0 to 3). Decoding: UNORM u / (2^bits - 1); SNORM s / (2^(bits-1)
// - 1), at least -1; UINT and SINT as their value; FLOAT as an IEEE float of
// 32 or 16 bits; SRGB as UNORM followed by the sRGB curve; FLOAT11 and
// FLOAT10 as the unsigned small floats of R11G11B10; XR as (v - 384) / 510.
// Components without a channel read R = G = B = 0 and A = 1. Encoding
// clamps to the channel's range (NaN gives 0) and rounds to nearest for the
// normalized kinds, truncates toward zero for UINT and SINT, converts to
// IEEE half with rounding to nearest even, and writes bits that no channel
// covers as 0.
enum ORV_CHANNEL_KIND : std::uint8_t {
  CK_UNORM,
  CK_SNORM,
  CK_UINT,
  CK_SINT,
  CK_FLOAT,
  CK_SRGB,
  CK_FLOAT11,
  CK_FLOAT10,
  CK_XR,
};

struct SChannel {
  std::uint8_t component; // 0 R, 1 G, 2 B, 3 A
  ORV_CHANNEL_KIND kind;
  std::uint8_t offset; // in bits from the start of the pixel
  std::uint8_t bits;   // 1 to 32
};

struct SChannelLayout {
  std::uint8_t bytes = 0; // of one pixel, 1 to 16
  std::uint8_t count = 0; // channels in use; 0 for formats without a codec
  SChannel channels[4] = {};
};

// Decode and encode `count` pixels; false, writing nothing, for a layout
// without channels.
bool DecodeChannelRow(const SChannelLayout &layout, const BYTE *source,
                      std::size_t count, SFloat4 *destination);
bool EncodeChannelRow(const SChannelLayout &layout, const SFloat4 *source,
                      std::size_t count, BYTE *destination);

// One row of a 2 x 2 box filter: each of the `count` pixels at
// `destination` is the mean of the pixels 2x and 2x + 1 of the rows `upper`
// and `lower`, byte for byte what decoding both rows, summing each channel
// as ((0 + upper[2x]) + upper[2x + 1] + lower[2x]) + lower[2x + 1], dividing
// by 4 and encoding the row gives, in one pass without the rows of floats.
// False, writing nothing, for the layouts without that pass: it covers R,
// G, B, A in order of 8- or 16-bit unsigned normalized values or 32-bit
// floats, the render targets that get their mips every frame.
bool AverageRowPairs(const SChannelLayout &layout, const BYTE *upper,
                     const BYTE *lower, std::size_t count, BYTE *destination);

} // namespace platform::detail

#endif
