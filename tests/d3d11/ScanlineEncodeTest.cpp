// ScanlineEncodeTest.cpp: quantisation of four-float pixels into every texel
// family, each format's rounding rule, the row walk, saturation of NaN and
// out-of-range input, and 8-bit round trips.
#include "d3d11/ScanlineCodec.h"

#include "tests/d3d11/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace codectest;

namespace {

// Checks how EncodePixelRow turns float pixels into bytes. Most tests are tables of SEncodeCase
// run through RunEncodeCase, which fills a row with a marker byte, encodes into it and compares
// the bytes one by one. The input values are picked so that formats with different rounding rules
// give different codes. Two later tests work without tables of bytes: one pushes NaN and huge
// values through encoder and decoder and checks the range, and the others decode known codes and
// encode them again. Null pointers are tested for the linear encoder too.
constexpr std::uint8_t kUntouchedByte = 0xCD;
// Stands for the length of the expected bytes. A real 0 must stay available, since the R1_UNORM
// case with an empty row passes it.
constexpr std::uint64_t kEncodeWholeRow = ~0ull;

// Values whose single-precision products are exact ties, to tell the
// rounding rules apart: Tie(s, k) * s == k + 0.5.
const float kTie255 = FromBits(0x3C20A0A1);   // * 255 = 2.5
// R8G8_SNORM must turn this into 2, because its rule sends a tie to the even neighbour; rounding
// halves up would give 3.
const float kTie127 = FromBits(0x3CA14285);   // * 127 = 2.5
// Gives 2 in R16G16B16A16_UNORM, which rounds ties to even, and 3 in R16_UNORM, which rounds
// halves up. An input of 0.5 could not separate them: 32767.5 goes to 32768 under both rules.
const float kTie65535 = FromBits(0x382000A0); // * 65535 = 2.5
// 0.7f * 65535 = 45874.5 exactly; -0.9999f * 32767 = -32763.72, * 127 =
// -126.99.

struct SEncodeCase {
  const char *what;
  // A number and not the enumeration, so that 116, 117 and 118 can stand in the tables.
  unsigned format;
  // The length of this list is the pixel count passed to the encoder.
  std::vector<SFloat4Pixel> pixels;
  bool result;
  // The bytes written; every later byte of the row keeps its contents.
  Row expected;
  // Set when the row should be longer or shorter than what gets written. It must not be smaller
  // than the expected bytes, because RunEncodeCase compares just `size` bytes and would pass over
  // the rest.
  std::uint64_t size = kEncodeWholeRow; // default: the expected bytes
  // Matters for the one-bit alpha of B5G5R5A1_UNORM. With 0.5, an alpha of 0.5 gives bit 0 and 0.6
  // gives bit 1, so the comparison is strict.
  float threshold = 0.0f;
};

DXGI_FORMAT EncodeFormat(unsigned value) {
  return static_cast<DXGI_FORMAT>(value);
}

// Runs one case. For a case that must fail, the expected bytes are empty, so the loop demands that
// the whole row still holds the marker: a refused row must not be partly written.
void RunEncodeCase(const SEncodeCase &c) {
  SCOPED_TRACE(c.what);
  const std::uint64_t size =
      c.size == kEncodeWholeRow ? c.expected.bytes.size() : c.size;
  CExactBuffer destination(std::vector<std::uint8_t>(size, kUntouchedByte),
                           size);
  // ASSERT returns from this helper alone, so after a wrong result the caller's loop still goes on
  // to the next case.
  ASSERT_EQ(EncodePixelRow(destination.Data(), size, EncodeFormat(c.format),
                           c.pixels.data(), c.pixels.size(), c.threshold),
            c.result);
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned expected =
        i < c.expected.bytes.size() ? c.expected.bytes[i] : kUntouchedByte;
    EXPECT_EQ(destination.Data()[i], expected) << "byte " << i;
  }
}

// Four rules are told apart by the same few inputs. For 0.5 * 255 = 127.5, trunc gives 127 while
// bias8 and half-up give 128; for the tie 2.5, trunc gives 2 and the other two give 3. Nearest
// sends ties to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. For negative input,
// -0.9999f * 127 = -126.99 becomes -126 (0x82) under trunc and -127 (0x81) under nearest; with 16
// bits, -32763.72 becomes 0x8005 or 0x8004.
TEST(ScanlineEncode, RoundingRules) {
  // Limits to keep in mind when editing a case: the 8- and 16-bit SINT formats stop at -127 and
  // -32767, one short of what the type can hold, while the 32-bit ones go down to 0x80000000. Half
  // floats clamp infinity to 65504 (0x7BFF), but 32-bit floats store it as it comes. In
  // D32_FLOAT_S8X24_UINT the depth -5 is kept, the stencil 300 becomes 255 and the three spare
  // bytes are written as 0. D24_UNORM_S8_UINT truncates: 0.5 * 16777215 = 8388607.5 is stored as
  // 8388607.
  const SEncodeCase cases[] = {
      // 8-bit UNORM: bias8, trunc and half-up rows.
      {"R8G8B8A8_UNORM bias8",
       DXGI_FORMAT_R8G8B8A8_UNORM,
       {Px(0.5f, 0.25f, 1, 0)},
       true,
       Row().U8(128).U8(64).U8(255).U8(0)},
      {"R8G8B8A8_UNORM_SRGB bias8, no transfer",
       DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
       {Px(0.5f, kTie255, -1, 2)},
       true,
       Row().U8(128).U8(3).U8(0).U8(255)},
      {"R8_UNORM trunc",
       DXGI_FORMAT_R8_UNORM,
       {Px(0.5f, 9, 9, 9), Px(0.25f, 9, 9, 9), Px(kTie255, 9, 9, 9)},
       true,
       Row().U8(127).U8(63).U8(2)},
      {"R8G8_UNORM half-up",
       DXGI_FORMAT_R8G8_UNORM,
       {Px(0.5f, kTie255, 9, 9)},
       true,
       Row().U8(128).U8(3)},
      {"B8G8R8A8_UNORM",
       DXGI_FORMAT_B8G8R8A8_UNORM,
       {Px(1, 0.5f, 0, 0.25f)},
       true,
       Row().U8(0).U8(128).U8(255).U8(64)},
      {"B8G8R8A8_UNORM_SRGB",
       DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
       {Px(1, 0.5f, 0, 0.25f)},
       true,
       Row().U8(0).U8(128).U8(255).U8(64)},
      {"B8G8R8X8_UNORM writes 255 as X",
       DXGI_FORMAT_B8G8R8X8_UNORM,
       {Px(1, 0.5f, 0, 0)},
       true,
       Row().U8(0).U8(128).U8(255).U8(255)},
      {"B8G8R8X8_UNORM_SRGB writes 255 as X",
       DXGI_FORMAT_B8G8R8X8_UNORM_SRGB,
       {Px(0, 0, 1, -7)},
       true,
       Row().U8(255).U8(0).U8(0).U8(255)},
      {"A8_UNORM trunc of alpha",
       DXGI_FORMAT_A8_UNORM,
       {Px(1, 1, 1, 0.5f)},
       true,
       Row().U8(127)},
      {"R8G8B8A8_UINT trunc",
       DXGI_FORMAT_R8G8B8A8_UINT,
       {Px(2.9f, 300, -1, 255)},
       true,
       Row().U8(2).U8(255).U8(0).U8(255)},
      {"R8G8B8A8_SNORM trunc",
       DXGI_FORMAT_R8G8B8A8_SNORM,
       {Px(-0.9999f, 1, -1, 0.5f)},
       true,
       Row().U8(0x82).U8(127).U8(0x81).U8(63)},
      {"R8G8B8A8_SINT trunc, lower bound -127",
       DXGI_FORMAT_R8G8B8A8_SINT,
       {Px(-200, 2.9f, -2.9f, 200)},
       true,
       Row().U8(0x81).U8(2).U8(0xFE).U8(127)},
      {"R8G8_UINT nearest",
       DXGI_FORMAT_R8G8_UINT,
       {Px(2.5f, 3.5f, 0, 0)},
       true,
       Row().U8(2).U8(4)},
      {"R8G8_SNORM nearest",
       DXGI_FORMAT_R8G8_SNORM,
       {Px(-0.9999f, kTie127, 0, 0)},
       true,
       Row().U8(0x81).U8(2)},
      {"R8G8_SINT nearest",
       DXGI_FORMAT_R8G8_SINT,
       {Px(-2.5f, 3.5f, 0, 0)},
       true,
       Row().U8(0xFE).U8(4)},
      {"R8_UINT trunc",
       DXGI_FORMAT_R8_UINT,
       {Px(2.9f, 0, 0, 0)},
       true,
       Row().U8(2)},
      {"R8_SNORM trunc",
       DXGI_FORMAT_R8_SNORM,
       {Px(-0.9999f, 0, 0, 0)},
       true,
       Row().U8(0x82)},
      {"R8_SINT trunc",
       DXGI_FORMAT_R8_SINT,
       {Px(-200, 0, 0, 0)},
       true,
       Row().U8(0x81)},

      // 16-bit: nearest for the multi-channel rows, half-up or trunc for
      // the one-channel ones.
      {"R16G16B16A16_UNORM nearest",
       DXGI_FORMAT_R16G16B16A16_UNORM,
       {Px(0.5f, 0.7f, kTie65535, 1)},
       true,
       Row().U16(32768).U16(45874).U16(2).U16(65535)},
      {"R16G16_UNORM nearest",
       DXGI_FORMAT_R16G16_UNORM,
       {Px(0.7f, 0.5f, 0, 0)},
       true,
       Row().U16(45874).U16(32768)},
      {"R16_UNORM half-up",
       DXGI_FORMAT_R16_UNORM,
       {Px(0.5f, 0, 0, 0), Px(0.7f, 0, 0, 0), Px(kTie65535, 0, 0, 0)},
       true,
       Row().U16(32768).U16(45875).U16(3)},
      {"D16_UNORM half-up",
       DXGI_FORMAT_D16_UNORM,
       {Px(0.7f, 0, 0, 0)},
       true,
       Row().U16(45875)},
      {"R16G16B16A16_UINT nearest",
       DXGI_FORMAT_R16G16B16A16_UINT,
       {Px(2.5f, 3.5f, 70000, -1)},
       true,
       Row().U16(2).U16(4).U16(65535).U16(0)},
      {"R16G16_UINT nearest",
       DXGI_FORMAT_R16G16_UINT,
       {Px(2.5f, 3.5f, 0, 0)},
       true,
       Row().U16(2).U16(4)},
      {"R16_UINT trunc",
       DXGI_FORMAT_R16_UINT,
       {Px(3.7f, 0, 0, 0)},
       true,
       Row().U16(3)},
      {"R16G16B16A16_SNORM nearest",
       DXGI_FORMAT_R16G16B16A16_SNORM,
       {Px(-0.9999f, 1, -1, 0.5f)},
       true,
       Row().U16(0x8004).U16(32767).U16(0x8001).U16(16384)},
      {"R16G16_SNORM nearest",
       DXGI_FORMAT_R16G16_SNORM,
       {Px(-0.9999f, 2, 0, 0)},
       true,
       Row().U16(0x8004).U16(32767)},
      {"R16_SNORM trunc",
       DXGI_FORMAT_R16_SNORM,
       {Px(-0.9999f, 0, 0, 0)},
       true,
       Row().U16(0x8005)},
      {"R16G16B16A16_SINT nearest, lower bound -32767",
       DXGI_FORMAT_R16G16B16A16_SINT,
       {Px(-40000, 2.5f, -2.5f, 40000)},
       true,
       Row().U16(0x8001).U16(2).U16(0xFFFE).U16(32767)},
      {"R16G16_SINT nearest",
       DXGI_FORMAT_R16G16_SINT,
       {Px(-2.5f, 3.5f, 0, 0)},
       true,
       Row().U16(0xFFFE).U16(4)},
      {"R16_SINT trunc",
       DXGI_FORMAT_R16_SINT,
       {Px(-2.9f, 0, 0, 0)},
       true,
       Row().U16(0xFFFE)},

      // 10:10:10:2.
      {"R10G10B10A2_UNORM trunc",
       DXGI_FORMAT_R10G10B10A2_UNORM,
       {Px(0.5f, 0, 1, 0.5f)},
       true,
       Row().U32(511u | 1023u << 20 | 1u << 30)},
      {"R10G10B10A2_UNORM 17 decoded comes back as 16",
       DXGI_FORMAT_R10G10B10A2_UNORM,
       {Px(17 * (1.0f / 1023.0f), 0, 0, 1)},
       true,
       Row().U32(16u | 3u << 30)},
      {"R10G10B10A2_UINT trunc",
       DXGI_FORMAT_R10G10B10A2_UINT,
       {Px(1023.9f, 2.9f, -1, 2.9f)},
       true,
       Row().U32(1023u | 2u << 10 | 2u << 30)},
      {"R10G10B10_XR_BIAS_A2_UNORM",
       DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM,
       {Px(1, 0, 5, 1)},
       true,
       Row().U32(894u | 384u << 10 | 1023u << 20 | 3u << 30)},

      // Packed 16-bit colour: nearest of the scaled, clamped value.
      {"B5G6R5_UNORM",
       DXGI_FORMAT_B5G6R5_UNORM,
       {Px(1, 0.5f, 0, 0)},
       true,
       Row().U16(31u << 11 | 32u << 5)},
      {"B5G5R5A1_UNORM threshold 0",
       DXGI_FORMAT_B5G5R5A1_UNORM,
       {Px(0.5f, 0, 1, 0), Px(0, 0, 0, 0.001f)},
       true,
       Row().U16(31u | 16u << 10).U16(0x8000)},
      {"B5G5R5A1_UNORM alpha must exceed the threshold",
       DXGI_FORMAT_B5G5R5A1_UNORM,
       {Px(0, 0, 0, 0.5f), Px(0, 0, 0, 0.6f)},
       true,
       Row().U16(0).U16(0x8000),
       kEncodeWholeRow,
       0.5f},
      {"B4G4R4A4_UNORM",
       DXGI_FORMAT_B4G4R4A4_UNORM,
       {Px(0.5f, 1, 0, 1)},
       true,
       Row().U16(15u << 4 | 8u << 8 | 15u << 12)},

      // 32-bit channels.
      {"R32G32B32A32_FLOAT",
       DXGI_FORMAT_R32G32B32A32_FLOAT,
       {Px(1, -2, 1e30f, -kInf)},
       true,
       Row().F32(1).F32(-2).F32(1e30f).F32(-kInf)},
      {"R32G32B32_FLOAT",
       DXGI_FORMAT_R32G32B32_FLOAT,
       {Px(1, -2, 3, 4)},
       true,
       Row().F32(1).F32(-2).F32(3)},
      {"R32G32_FLOAT",
       DXGI_FORMAT_R32G32_FLOAT,
       {Px(1, -2, 3, 4)},
       true,
       Row().F32(1).F32(-2)},
      {"R32_FLOAT",
       DXGI_FORMAT_R32_FLOAT,
       {Px(-3, 1, 1, 1)},
       true,
       Row().F32(-3)},
      {"D32_FLOAT",
       DXGI_FORMAT_D32_FLOAT,
       {Px(0.25f, 1, 1, 1)},
       true,
       Row().F32(0.25f)},
      {"R32_UINT saturates",
       DXGI_FORMAT_R32_UINT,
       {Px(-5, 0, 0, 0), Px(5e9f, 0, 0, 0), Px(4294967040.0f, 0, 0, 0),
        Px(kNaN, 0, 0, 0)},
       true,
       Row().U32(0).U32(0xFFFFFFFF).U32(4294967040u).U32(0)},
      {"R32G32B32A32_UINT",
       DXGI_FORMAT_R32G32B32A32_UINT,
       {Px(2.9f, 2147483648.0f, kInf, -kInf)},
       true,
       Row().U32(2).U32(0x80000000).U32(0xFFFFFFFF).U32(0)},
      {"R32G32B32_UINT",
       DXGI_FORMAT_R32G32B32_UINT,
       {Px(1, 2, 3, 4)},
       true,
       Row().U32(1).U32(2).U32(3)},
      {"R32G32_UINT",
       DXGI_FORMAT_R32G32_UINT,
       {Px(1, 2, 3, 4)},
       true,
       Row().U32(1).U32(2)},
      {"R32_SINT saturates",
       DXGI_FORMAT_R32_SINT,
       {Px(3e9f, 0, 0, 0), Px(-3e9f, 0, 0, 0), Px(-2.9f, 0, 0, 0),
        Px(2147483520.0f, 0, 0, 0)},
       true,
       Row().U32(0x7FFFFFFF).U32(0x80000000).U32(0xFFFFFFFE).U32(2147483520u)},
      {"R32G32B32A32_SINT NaN takes the lower bound",
       DXGI_FORMAT_R32G32B32A32_SINT,
       {Px(kNaN, -2147483648.0f, -1, 5)},
       true,
       Row().U32(0x80000000).U32(0x80000000).U32(0xFFFFFFFF).U32(5)},
      {"R32G32B32_SINT",
       DXGI_FORMAT_R32G32B32_SINT,
       {Px(-1, 2, 3, 4)},
       true,
       Row().U32(0xFFFFFFFF).U32(2).U32(3)},
      {"R32G32_SINT",
       DXGI_FORMAT_R32G32_SINT,
       {Px(-1, 2, 3, 4)},
       true,
       Row().U32(0xFFFFFFFF).U32(2)},

      // Small floats.
      {"R16G16B16A16_FLOAT clamps to 65504",
       DXGI_FORMAT_R16G16B16A16_FLOAT,
       {Px(1, -2, 1e6f, -kInf)},
       true,
       Row().U16(0x3C00).U16(0xC000).U16(0x7BFF).U16(0xFBFF)},
      {"R16G16_FLOAT",
       DXGI_FORMAT_R16G16_FLOAT,
       {Px(0.5f, 65505, 0, 0)},
       true,
       Row().U16(0x3800).U16(0x7BFF)},
      {"R16_FLOAT",
       DXGI_FORMAT_R16_FLOAT,
       {Px(0x1p-24f, 0, 0, 0)},
       true,
       Row().U16(0x0001)},
      {"R11G11B10_FLOAT",
       DXGI_FORMAT_R11G11B10_FLOAT,
       {Px(1, 1e6f, 1, 99)},
       true,
       Row().U32(0x3C0u | 0x7BFu << 11 | 0x1E0u << 22)},
      {"R9G9B9E5_SHAREDEXP",
       DXGI_FORMAT_R9G9B9E5_SHAREDEXP,
       {Px(1.9f, 0, 0, 99)},
       true,
       Row().U32(486u | 16u << 27)},
      {"116 (7e3)",
       116,
       {Px(31.875f, 1, 100, 0.5f)},
       true,
       Row().U32(0x3FFu | 0x180u << 10 | 0x3FFu << 20 | 1u << 30)},
      {"117 (6e4)",
       117,
       {Px(508, 1, -1, 1)},
       true,
       Row().U32(0x3FFu | 0x1C0u << 10 | 3u << 30)},

      // Depth and stencil.
      {"D32_FLOAT_S8X24_UINT",
       DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
       {Px(-5, 300, 0, 0)},
       true,
       Row().F32(-5).U8(255).U8(0).U8(0).U8(0)},
      {"D24_UNORM_S8_UINT",
       DXGI_FORMAT_D24_UNORM_S8_UINT,
       {Px(0.5f, 7.9f, 0, 0)},
       true,
       Row().U32(8388607u | 7u << 24)},
  };
  for (const SEncodeCase &c : cases)
    RunEncodeCase(c);
}

// Covers where encoding stops: at the pixel count, at the last whole texel, or at once with false
// when not even one texel fits. Unlike the decoder, which copies a partial R32G32B32A32_FLOAT
// texel, the encoder leaves the last 4 of 20 bytes alone. Some formats that decode are refused
// here, such as R24_UNORM_X8_TYPELESS and X24_TYPELESS_G8_UINT.
TEST(ScanlineEncode, RowWalkAndLayouts) {
  const SFloat4Pixel white = Px(1, 1, 1, 1);
  // Alpha is 1, so an encoded black pixel is 0xFF000000 in R8G8B8A8_UNORM, and its alpha byte
  // differs from the zero colour bytes.
  const SFloat4Pixel black = Px(0, 0, 0, 1);
  // In the R1_UNORM case the first eight pixels give the bits 1010 0001 = 0xA1, since 0.26 exceeds
  // 0.25 and 0.25 itself does not. The last two give 0x80, and the third byte is written as 0
  // although no pixel reaches it. In the three-pixel YUY2 case, red is paired with a zero pixel:
  // the second luma is 16, and the chroma lies midway between red's 90 and 240 and the neutral
  // 128, which gives 109 and 184.
  const SEncodeCase cases[] = {
      {"R8G8B8A8_UNORM stops at count",
       DXGI_FORMAT_R8G8B8A8_UNORM,
       {white, black},
       true,
       Row().U32(0xFFFFFFFF).U32(0xFF000000),
       12},
      {"R8G8B8A8_UNORM stops at the last whole texel",
       DXGI_FORMAT_R8G8B8A8_UNORM,
       {white, white},
       true,
       Row().U32(0xFFFFFFFF),
       7},
      {"R32G32B32A32_FLOAT writes whole texels",
       DXGI_FORMAT_R32G32B32A32_FLOAT,
       {Px(1, 2, 3, 4), Px(5, 6, 7, 8)},
       true,
       Row().F32(1).F32(2).F32(3).F32(4),
       20},
      {"R16G16B16A16_FLOAT size 7",
       DXGI_FORMAT_R16G16B16A16_FLOAT,
       {white},
       false,
       Row(),
       7},
      {"YUY2 size 3", DXGI_FORMAT_YUY2, {white, white}, false, Row(), 3},
      {"R1_UNORM size 0", DXGI_FORMAT_R1_UNORM, {white}, false, Row(), 0},
      {"R32_FLOAT_X8X24_TYPELESS",
       DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS,
       {white},
       false,
       Row(),
       8},
      {"X32_TYPELESS_G8X24_UINT",
       DXGI_FORMAT_X32_TYPELESS_G8X24_UINT,
       {white},
       false,
       Row(),
       8},
      {"R24_UNORM_X8_TYPELESS",
       DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
       {white},
       false,
       Row(),
       4},
      {"X24_TYPELESS_G8_UINT",
       DXGI_FORMAT_X24_TYPELESS_G8_UINT,
       {white},
       false,
       Row(),
       4},
      {"BC3_UNORM", DXGI_FORMAT_BC3_UNORM, {white}, false, Row(), 16},
      {"R8G8B8A8_TYPELESS",
       DXGI_FORMAT_R8G8B8A8_TYPELESS,
       {white},
       false,
       Row(),
       4},
      {"118", 118, {white}, false, Row(), 16},

      // R1_UNORM: bit 7 first, set when R > 0.25, every byte written.
      {"R1_UNORM 10 pixels, size 3",
       DXGI_FORMAT_R1_UNORM,
       {Px(0.26f, 0, 0, 0), Px(0.25f, 1, 1, 1), white, black, black, black,
        black, white, white, black},
       true,
       Row().U8(0xA1).U8(0x80).U8(0x00)},

      // Two-pixel texels: R and B from the first pixel, G from both; an odd
      // last pixel pairs with zeros.
      {"R8G8_B8G8_UNORM three pixels",
       DXGI_FORMAT_R8G8_B8G8_UNORM,
       {Px(1, 0.5f, 0, 0), Px(0.2f, 0.25f, 0.9f, 0), Px(0, 1, 1, 0)},
       true,
       Row().U8(255).U8(128).U8(0).U8(64).U8(0).U8(255).U8(255).U8(0)},
      {"G8R8_G8B8_UNORM",
       DXGI_FORMAT_G8R8_G8B8_UNORM,
       {Px(1, 0.5f, 0, 0), Px(0.2f, 0.25f, 0.9f, 0)},
       true,
       Row().U8(128).U8(255).U8(64).U8(0)},
      {"YUY2 three pixels, size 8",
       DXGI_FORMAT_YUY2,
       {white, white, Px(1, 0, 0, 1)},
       true,
       Row().U8(235).U8(128).U8(235).U8(128).U8(82).U8(109).U8(16).U8(184)},
      {"AYUV white",
       DXGI_FORMAT_AYUV,
       {white},
       true,
       Row().U8(128).U8(128).U8(235).U8(255)},
      {"AYUV black, alpha 0.5",
       DXGI_FORMAT_AYUV,
       {Px(0, 0, 0, 0.5f)},
       true,
       Row().U8(128).U8(128).U8(16).U8(127)},
      {"Y410 white",
       DXGI_FORMAT_Y410,
       {white},
       true,
       Row().U32(512u | 942u << 10 | 512u << 20 | 3u << 30)},
      {"Y416 white",
       DXGI_FORMAT_Y416,
       {white},
       true,
       Row().U16(32768).U16(60305).U16(32768).U16(65535)},
      {"Y210 white, black",
       DXGI_FORMAT_Y210,
       {white, black},
       true,
       Row().U16(942 << 6).U16(512 << 6).U16(64 << 6).U16(512 << 6)},
      {"Y216 white, black",
       DXGI_FORMAT_Y216,
       {white, black},
       true,
       Row().U16(60305).U16(32768).U16(4096).U16(32768)},
  };
  for (const SEncodeCase &c : cases)
    RunEncodeCase(c);
}

TEST(ScanlineEncode, NullPointersGiveFalse) {
  std::uint8_t bytes[4] = {1, 2, 3, 4};
  const SFloat4Pixel pixel = Px(1, 1, 1, 1);
  EXPECT_FALSE(
      EncodePixelRow(bytes, 4, DXGI_FORMAT_R8G8B8A8_UNORM, nullptr, 1, 0.0f));
  EXPECT_FALSE(
      EncodePixelRow(nullptr, 4, DXGI_FORMAT_R8G8B8A8_UNORM, &pixel, 1, 0.0f));
  // Flags are 0, but this format converts regardless, so the null pixel array has to be refused
  // before the in-place transfer reads it.
  EXPECT_FALSE(EncodePixelRowLinear(bytes, 4, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
                                    nullptr, 1, 0, 0.0f));
  SFloat4Pixel kept = Px(0.5f, 0.5f, 0.5f, 1);
  // With a null row the call must also leave the caller's pixels alone. Converting them before
  // checking the destination would show in `kept`, whose colour channels of 0.5 would change.
  EXPECT_FALSE(EncodePixelRowLinear(nullptr, 4, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
                                    &kept, 1, 0, 0.0f));
  EXPECT_TRUE(SamePixel(kept, Px(0.5f, 0.5f, 0.5f, 1)));
  EXPECT_EQ(bytes[0], 1);
}

// Every clamping encoder saturates NaN and out-of-range input (the test
// preset traps any float-to-integer conversion out of range) and writes a
// code that decodes inside the channel's range.
TEST(ScanlineEncode, NaNAndOutOfRangeStayInRange) {
  // One pair of bounds serves all four channels of a format, so it has to fit the widest:
  // D24_UNORM_S8_UINT allows 255 for its stencil although its depth ends at 1, and
  // R10G10B10A2_UINT allows 1023 although its alpha ends at 3.
  struct SRange {
    unsigned format;
    float low;
    float high;
    // Set for D32_FLOAT_S8X24_UINT, whose depth may come back as NaN or infinity. The check below
    // puts 0 in place of red for such a format.
    bool rawRed = false; // red is stored as it comes, unclamped
  };
  // Bounds are given as decoded floats, which explains the odd ones. The code 0xFFFFFFFF rounds to
  // 4294967296 in single precision. The biased 10-bit format spans (0 - 384) / 510 = -0.75294 to
  // (1023 - 384) / 510 = 1.25294, written here rounded outwards. The largest shared-exponent value
  // is 511 * 2^(31-15-9) = 65408.
  const SRange formats[] = {
      {DXGI_FORMAT_R32G32B32A32_UINT, 0, 4294967296.0f},
      {DXGI_FORMAT_R32G32B32_UINT, 0, 4294967296.0f},
      {DXGI_FORMAT_R32G32_UINT, 0, 4294967296.0f},
      {DXGI_FORMAT_R32_UINT, 0, 4294967296.0f},
      {DXGI_FORMAT_R32G32B32A32_SINT, -2147483648.0f, 2147483648.0f},
      {DXGI_FORMAT_R32G32B32_SINT, -2147483648.0f, 2147483648.0f},
      {DXGI_FORMAT_R32G32_SINT, -2147483648.0f, 2147483648.0f},
      {DXGI_FORMAT_R32_SINT, -2147483648.0f, 2147483648.0f},
      {DXGI_FORMAT_R16G16B16A16_FLOAT, -65504, 65504},
      {DXGI_FORMAT_R16G16_FLOAT, -65504, 65504},
      {DXGI_FORMAT_R16_FLOAT, -65504, 65504},
      {DXGI_FORMAT_R16G16B16A16_UNORM, 0, 1},
      {DXGI_FORMAT_R16G16_UNORM, 0, 1},
      {DXGI_FORMAT_R16_UNORM, 0, 1},
      {DXGI_FORMAT_D16_UNORM, 0, 1},
      {DXGI_FORMAT_R16G16B16A16_UINT, 0, 65535},
      {DXGI_FORMAT_R16G16_UINT, 0, 65535},
      {DXGI_FORMAT_R16_UINT, 0, 65535},
      {DXGI_FORMAT_R16G16B16A16_SNORM, -1, 1},
      {DXGI_FORMAT_R16G16_SNORM, -1, 1},
      {DXGI_FORMAT_R16_SNORM, -1, 1},
      {DXGI_FORMAT_R16G16B16A16_SINT, -32767, 32767},
      {DXGI_FORMAT_R16G16_SINT, -32767, 32767},
      {DXGI_FORMAT_R16_SINT, -32767, 32767},
      {DXGI_FORMAT_R8G8B8A8_UNORM, 0, 1},
      {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, 1},
      {DXGI_FORMAT_B8G8R8A8_UNORM, 0, 1},
      {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 0, 1},
      {DXGI_FORMAT_B8G8R8X8_UNORM, 0, 1},
      {DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, 0, 1},
      {DXGI_FORMAT_R8G8B8A8_UINT, 0, 255},
      {DXGI_FORMAT_R8G8B8A8_SNORM, -1, 1},
      {DXGI_FORMAT_R8G8B8A8_SINT, -127, 127},
      {DXGI_FORMAT_R8G8_UNORM, 0, 1},
      {DXGI_FORMAT_R8G8_UINT, 0, 255},
      {DXGI_FORMAT_R8G8_SNORM, -1, 1},
      {DXGI_FORMAT_R8G8_SINT, -127, 127},
      {DXGI_FORMAT_R8_UNORM, 0, 1},
      {DXGI_FORMAT_R8_UINT, 0, 255},
      {DXGI_FORMAT_R8_SNORM, -1, 1},
      {DXGI_FORMAT_R8_SINT, -127, 127},
      {DXGI_FORMAT_A8_UNORM, 0, 1},
      {DXGI_FORMAT_R10G10B10A2_UNORM, 0, 1},
      {DXGI_FORMAT_R10G10B10A2_UINT, 0, 1023},
      {DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM, -0.7530f, 1.2530f},
      {DXGI_FORMAT_R9G9B9E5_SHAREDEXP, 0, 65408},
      {116, 0, 31.875f},
      {117, 0, 508},
      {DXGI_FORMAT_B5G6R5_UNORM, 0, 1},
      {DXGI_FORMAT_B5G5R5A1_UNORM, 0, 1},
      {DXGI_FORMAT_B4G4R4A4_UNORM, 0, 1},
      {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, 0, 255, true},
      {DXGI_FORMAT_D24_UNORM_S8_UINT, 0, 255},
      {DXGI_FORMAT_R8G8_B8G8_UNORM, 0, 1},
      {DXGI_FORMAT_G8R8_G8B8_UNORM, 0, 1},
      {DXGI_FORMAT_AYUV, 0, 1},
      {DXGI_FORMAT_Y410, 0, 1},
      {DXGI_FORMAT_Y416, 0, 1},
      {DXGI_FORMAT_YUY2, 0, 1},
      {DXGI_FORMAT_Y210, 0, 1},
      {DXGI_FORMAT_Y216, 0, 1},
  };
  // NaN with either sign, finite values far outside the integer ranges, and both infinities, since
  // a clamp may handle one of these and miss another.
  const float bad[] = {kNaN, -kNaN, 1e30f, -1e30f, kInf, -kInf};
  for (const SRange &f : formats) {
    // Spoils one channel at a time while the others stay at 0.5, so the trace names the channel
    // whose clamp failed.
    for (int channel = 0; channel < 4; ++channel) {
      for (float value : bad) {
        SCOPED_TRACE(::testing::Message()
                     << "format " << f.format << ", channel " << channel
                     << ", value " << value);
        // Both pixels get the bad value, because in the two-pixel formats green is taken from each
        // of them.
        SFloat4Pixel pixels[2] = {Px(0.5f, 0.5f, 0.5f, 0.5f),
                                  Px(0.5f, 0.5f, 0.5f, 0.5f)};
        // Indexing from red relies on r, g, b and a lying one after the other in SFloat4Pixel.
        float *c0 = &pixels[0].r;
        float *c1 = &pixels[1].r;
        c0[channel] = value;
        c1[channel] = value;
        std::uint8_t row[16] = {};
        ASSERT_TRUE(EncodePixelRow(row, sizeof row, EncodeFormat(f.format),
                                   pixels, 2, 0.0f));
        SFloat4Pixel decoded[2];
        ASSERT_TRUE(DecodePixelRow(decoded, 2, row, sizeof row,
                                   EncodeFormat(f.format)));
        for (const SFloat4Pixel &p : decoded)
          for (float v : {f.rawRed ? 0.0f : p.r, p.g, p.b, p.a}) {
            EXPECT_FALSE(std::isnan(v));
            // Channels a format lacks decode as 0, or as 1 for alpha, so the checked range has to
            // take in 0 and 1 whatever bounds the list gives.
            EXPECT_GE(v, f.low > 0 ? 0.0f : f.low);
            EXPECT_LE(v, f.high < 1 ? 1.0f : f.high);
          }
      }
    }
  }
}

// A NaN channel is written as the lower bound of its clamp.
TEST(ScanlineEncode, NaNTakesTheLowerBound) {
  // The preceding test accepts any code inside the range; this one fixes the exact code. The lower
  // bound is 0 for UNORM, -32767 (0x8001) for the signed 16-bit formats and -65504 (0xFBFF) for
  // R16_FLOAT. The valid channels beside a NaN must still encode normally, such as the 255 in
  // R8G8B8A8_UNORM.
  const SEncodeCase cases[] = {
      {"R8_UNORM",
       DXGI_FORMAT_R8_UNORM,
       {Px(kNaN, 0, 0, 0)},
       true,
       Row().U8(0)},
      {"R8G8B8A8_UNORM",
       DXGI_FORMAT_R8G8B8A8_UNORM,
       {Px(kNaN, 1, kNaN, 1)},
       true,
       Row().U8(0).U8(255).U8(0).U8(255)},
      {"R16G16B16A16_SNORM",
       DXGI_FORMAT_R16G16B16A16_SNORM,
       {Px(kNaN, 0, 0, 0)},
       true,
       Row().U16(0x8001).U16(0).U16(0).U16(0)},
      {"R16G16_SINT",
       DXGI_FORMAT_R16G16_SINT,
       {Px(kNaN, 1, 0, 0)},
       true,
       Row().U16(0x8001).U16(1)},
      {"R16_FLOAT",
       DXGI_FORMAT_R16_FLOAT,
       {Px(kNaN, 0, 0, 0)},
       true,
       Row().U16(0xFBFF)},
      {"B5G6R5_UNORM",
       DXGI_FORMAT_B5G6R5_UNORM,
       {Px(kNaN, 1, kNaN, 0)},
       true,
       Row().U16(63u << 5)},
      {"116", 116, {Px(kNaN, 0, 0, kNaN)}, true, Row().U32(0)},
  };
  for (const SEncodeCase &c : cases)
    RunEncodeCase(c);
}

// Truncation after the single-precision product drops one step for the 10-bit
// values whose product lies just below the integer: 24 of 1024, 17 among
// them. Every other value comes back unchanged.
TEST(ScanlineEncode, TenBitValuesLoseAtMostOneStep) {
  // Each texel holds its index in the red field and zeros elsewhere, so comparing whole texels
  // also checks that green, blue and alpha come back as 0.
  std::vector<std::uint32_t> texels(1024);
  for (std::uint32_t v = 0; v < 1024; ++v)
    texels[v] = v;
  std::vector<SFloat4Pixel> decoded(1024);
  ASSERT_TRUE(DecodePixelRow(decoded.data(), 1024, texels.data(), 4096,
                             DXGI_FORMAT_R10G10B10A2_UNORM));
  std::vector<std::uint32_t> encoded(1024);
  ASSERT_TRUE(EncodePixelRow(encoded.data(), 4096,
                             DXGI_FORMAT_R10G10B10A2_UNORM, decoded.data(),
                             1024, 0.0f));
  int lower = 0;
  for (std::uint32_t v = 0; v < 1024; ++v) {
    if (encoded[v] == v)
      continue;
    // A changed value may be just one step lower. Zero cannot meet this, as v - 1 wraps round, so
    // a change to 0 fails as well.
    EXPECT_EQ(encoded[v], v - 1) << v;
    ++lower;
  }
  // The exact number pins the arithmetic: a different scale factor, more precision or another
  // rounding rule would be likely to change it even if each loss stayed at one step.
  EXPECT_EQ(lower, 24);
  // 17 * (1 / 1023) * 1023 comes out just below 17 in single precision, and truncation makes it
  // 16.
  EXPECT_EQ(encoded[17], 16u);
}

// Every 8-bit value of every 8-bit UNORM format survives decoding and
// encoding again, whether the format's rule is bias8, trunc or half-up.
TEST(ScanlineEncode, EightBitValuesRoundTrip) {
  struct SFormat {
    DXGI_FORMAT format;
    unsigned texelBytes;
    // Byte 3 of the B8G8R8X8 formats is ignored when decoding and written as 255, so the source
    // row must hold 255 there or the final comparison would fail.
    int fixedByte; // a byte the encoder always writes as 255, or -1
  };
  const SFormat formats[] = {
      {DXGI_FORMAT_R8G8B8A8_UNORM, 4, -1},
      {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 4, -1},
      {DXGI_FORMAT_B8G8R8A8_UNORM, 4, -1},
      {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 4, -1},
      {DXGI_FORMAT_B8G8R8X8_UNORM, 4, 3},
      {DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, 4, 3},
      {DXGI_FORMAT_R8G8_B8G8_UNORM, 4, -1},
      {DXGI_FORMAT_G8R8_G8B8_UNORM, 4, -1},
      {DXGI_FORMAT_R8G8_UNORM, 2, -1},
      {DXGI_FORMAT_R8_UNORM, 1, -1},
      {DXGI_FORMAT_A8_UNORM, 1, -1},
  };
  for (const SFormat &f : formats) {
    SCOPED_TRACE(::testing::Message() << "format " << f.format);
    // Texel t holds t, t + 1, ... in its bytes, so every byte position
    // takes every value.
    std::vector<std::uint8_t> row(256 * f.texelBytes);
    // The sum wraps at 256 through the cast: in texel 255 of a four-byte format the bytes are 255,
    // 0, 1 and 2.
    for (unsigned t = 0; t < 256; ++t)
      for (unsigned b = 0; b < f.texelBytes; ++b)
        row[t * f.texelBytes + b] = static_cast<std::uint8_t>(
            static_cast<int>(b) == f.fixedByte ? 255 : t + b);
    // These two formats pack two pixels into four bytes, so 256 texels need 512 pixels. Asking for
    // 256 would stop halfway and leave the rest of the encoded row at 0.
    const std::uint64_t pixels = f.format == DXGI_FORMAT_R8G8_B8G8_UNORM ||
                                         f.format == DXGI_FORMAT_G8R8_G8B8_UNORM
                                     ? 512
                                     : 256;
    std::vector<SFloat4Pixel> decoded(pixels);
    ASSERT_TRUE(DecodePixelRow(decoded.data(), pixels, row.data(), row.size(),
                               f.format));
    std::vector<std::uint8_t> encoded(row.size());
    ASSERT_TRUE(EncodePixelRow(encoded.data(), encoded.size(), f.format,
                               decoded.data(), pixels, 0.0f));
    // Whole rows are compared, with no tolerance: unlike the 10-bit case above, not one code may
    // drop a step.
    EXPECT_EQ(encoded, row);
  }
}

} // namespace
