// ScanlineDecodeTest.cpp: decoding rows of every texel family into
// four-float pixels, and the row walk's limits.
#include "d3d11/ScanlineCodec.h"

#include "tests/d3d11/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace codectest;

namespace {

// Feeds hand-built rows to DecodePixelRow and compares the resulting pixels with expected values
// written out in a table. Each case carries its bytes, the pixel count, the expected return value
// and the entries that should be written. The loop at the end of the table test prefills a
// destination slightly larger than the count, so it checks both what was decoded and what had to
// stay untouched. A second test covers null pointers, for the linear decoder as well. The
// constants are the scale factors from which the expected channel values are built.
constexpr float k3 = 1.0f / 3.0f;
// Four-bit channels. The B4G4R4A4_UNORM case 0x1234 splits into alpha 1, red 2, green 3 and blue 4
// from the top bits down, hence 2, 3 and 4 times this factor and the factor itself as alpha.
constexpr float k15 = 1.0f / 15.0f;
// Signed 8-bit channels scale by 127, so -128 lands at -1.0078740. The table expects the two- and
// four-channel SNORM formats to raise that to -1 and the one-channel R8_SNORM to keep it; the
// 16-bit formats differ in the same way.
constexpr float k127 = 1.0f / 127.0f;
// Expected values are products with a reciprocal, such as 51 * k255, and not quotients. The two
// can differ in the last bit, so writing 51.0f / 255 in the table could cause a mismatch.
constexpr float k255 = 1.0f / 255.0f;
// In the 10:10:10:2 case the blue field 512 becomes 512 * k1023, while the two-bit alpha 1 becomes
// k3.
constexpr float k1023 = 1.0f / 1023.0f;
// The word 0xFFFF read as a signed 16-bit value is -1, which is why the R16G16B16A16_SNORM case
// expects -k32767 as alpha.
constexpr float k32767 = 1.0f / 32767.0f;
constexpr float k65535 = 1.0f / 65535.0f;
// Depth fills the low 24 bits and stencil the top byte. The texel 0x07800000 gives depth 0x800000
// = 8388608 times this factor, and stencil 7, which comes out in green as a plain number.
constexpr float k16777215 = 1.0f / 16777215.0f;

// Marks a case that uses all the bytes of its row. It cannot be 0, because an empty row is itself
// tested: R32G32B32A32_FLOAT accepts one and R1_UNORM refuses it.
constexpr std::uint64_t kWholeRow = ~0ull;

// One table row. `count` is the number of pixels asked for, not the number delivered: when the
// bytes run out first, `expected` is shorter than `count`, and when the row holds more, decoding
// stops at `count`.
struct SDecodeCase {
  const char *what;
  // Kept as a number because some cases use values without a name here, such as 116 and 117, which
  // decode, and 118 and 121, which do not.
  unsigned format;
  Row row;
  std::uint64_t count;
  bool result;
  // The entries written; every later entry keeps its contents.
  std::vector<SFloat4Pixel> expected;
  // Comes last with a default, so a case names it just when the size differs from the usual one.
  std::uint64_t size = kWholeRow;
};

DXGI_FORMAT Format(unsigned value) { return static_cast<DXGI_FORMAT>(value); }

// The packed floats are easiest to check by hand. For 116, the ten bits 0x3FF hold exponent 7 and
// mantissa 127, so the value is (1 + 127/128) * 2^(7-3) = 31.875. For 117 the same bits hold
// exponent 15 and mantissa 63, giving (1 + 63/64) * 2^(15-7) = 508. In R9G9B9E5_SHAREDEXP,
// mantissa 486 with exponent 16 is 486 * 2^(16-15-9) = 1.8984375. The biased 10-bit format maps
// 894 to (894 - 384) / 510 = 1.
TEST(ScanlineDecode, Table) {
  // The first cases fix how a row is walked. A 15-byte R16G16B16A16_UNORM row yields one 8-byte
  // texel and ignores the 7-byte tail, and a 7-byte row yields none and returns false.
  // R32G32B32A32_FLOAT is copied by bytes instead: 20 bytes fill one pixel and the red of the
  // next, and size 0 still returns true. R8G8_B8G8_UNORM gives two pixels per four bytes, sharing
  // red and blue: 255, 0, 0, 255 becomes (1, 0, 0) and (1, 1, 0).
  const SDecodeCase cases[] = {
      // The row walk.
      {"15-byte R16G16B16A16_UNORM row", DXGI_FORMAT_R16G16B16A16_UNORM,
       Row().U16(65535).U16(0).U16(32768).U16(65535).Fill(7, 0xFF), 4, true,
       {Px(1, 0, 32768 * k65535, 1)}},
      {"7-byte R16G16B16A16_UNORM row", DXGI_FORMAT_R16G16B16A16_UNORM,
       Row().Fill(7, 0xFF), 4, false, {}},
      {"R8G8B8A8_UNORM stops at count", DXGI_FORMAT_R8G8B8A8_UNORM,
       Row().U32(0xFFFFFFFF).U32(0).U32(0xFFFFFFFF), 2, true,
       {Px(1, 1, 1, 1), Px(0, 0, 0, 0)}},
      {"R32G32B32A32_FLOAT size 0", DXGI_FORMAT_R32G32B32A32_FLOAT, Row(), 2,
       true, {}, 0},
      {"R32G32B32A32_FLOAT size 20 copies 20 bytes",
       DXGI_FORMAT_R32G32B32A32_FLOAT, Row().F32(1).F32(2).F32(3).F32(4).F32(5),
       2, true,
       {Px(1, 2, 3, 4), Px(5, kUntouched, kUntouched, kUntouched)}},
      {"R32G32B32A32_FLOAT stops at count", DXGI_FORMAT_R32G32B32A32_FLOAT,
       Row().F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(7).F32(8), 1, true,
       {Px(1, 2, 3, 4)}},
      {"R8G8_B8G8_UNORM count 3 stops mid-texel", DXGI_FORMAT_R8G8_B8G8_UNORM,
       Row().U8(255).U8(0).U8(0).U8(255).U8(0).U8(255).U8(255).U8(0), 3, true,
       {Px(1, 0, 0, 1), Px(1, 1, 0, 1), Px(0, 1, 1, 1)}},
      {"G8R8_G8B8_UNORM", DXGI_FORMAT_G8R8_G8B8_UNORM,
       Row().U8(255).U8(0).U8(0).U8(255), 4, true,
       {Px(0, 1, 1, 1), Px(0, 0, 1, 1)}},
      {"R1_UNORM 0xA0", DXGI_FORMAT_R1_UNORM, Row().U8(0xA0), 8, true,
       {Px(1, 0, 0, 1), Px(0, 0, 0, 1), Px(1, 0, 0, 1), Px(0, 0, 0, 1),
        Px(0, 0, 0, 1), Px(0, 0, 0, 1), Px(0, 0, 0, 1), Px(0, 0, 0, 1)}},
      {"R1_UNORM walks every byte, stops at count", DXGI_FORMAT_R1_UNORM,
       Row().U8(0x01).U8(0x80).U8(0xFF), 10, true,
       {Px(0, 0, 0, 1), Px(0, 0, 0, 1), Px(0, 0, 0, 1), Px(0, 0, 0, 1),
        Px(0, 0, 0, 1), Px(0, 0, 0, 1), Px(0, 0, 0, 1), Px(1, 0, 0, 1),
        Px(1, 0, 0, 1), Px(0, 0, 0, 1)}},
      {"R1_UNORM size 0", DXGI_FORMAT_R1_UNORM, Row(), 8, false, {}, 0},

      // Unsupported formats.
      {"BC1_UNORM", DXGI_FORMAT_BC1_UNORM, Row().Fill(16, 0), 1, false, {}},
      {"NV12", DXGI_FORMAT_NV12, Row().Fill(16, 0), 1, false, {}},
      {"R32G32B32_TYPELESS", DXGI_FORMAT_R32G32B32_TYPELESS, Row().Fill(16, 0),
       1, false, {}},
      {"UNKNOWN", DXGI_FORMAT_UNKNOWN, Row().Fill(16, 0), 1, false, {}},
      {"P8", DXGI_FORMAT_P8, Row().Fill(16, 0), 1, false, {}},
      {"118", 118, Row().Fill(16, 0), 1, false, {}},
      {"121", 121, Row().Fill(16, 0), 1, false, {}},

      // Signed normalised minima.
      {"R16G16_SNORM -32768, -32767", DXGI_FORMAT_R16G16_SNORM,
       Row().U16(0x8000).U16(0x8001), 1, true, {Px(-1, -1, 0, 1)}},
      {"R16_SNORM -32768 not raised", DXGI_FORMAT_R16_SNORM, Row().U16(0x8000),
       1, true, {Px(-1.0000305f, 0, 0, 1)}},
      {"R8G8_SNORM -128, -127", DXGI_FORMAT_R8G8_SNORM, Row().U8(0x80).U8(0x81),
       1, true, {Px(-1, -1, 0, 1)}},
      {"R8_SNORM -128 not raised", DXGI_FORMAT_R8_SNORM, Row().U8(0x80), 1,
       true, {Px(-1.0078740f, 0, 0, 1)}},
      {"R16G16B16A16_SNORM", DXGI_FORMAT_R16G16B16A16_SNORM,
       Row().U16(0x8000).U16(32767).U16(0).U16(0xFFFF), 1, true,
       {Px(-1, 1, 0, -k32767)}},
      {"R8G8B8A8_SNORM", DXGI_FORMAT_R8G8B8A8_SNORM,
       Row().U8(0x80).U8(127).U8(0).U8(1), 1, true, {Px(-1, 1, 0, k127)}},

      // Unsigned normalised maxima give exactly 1.
      {"R8_UNORM 255", DXGI_FORMAT_R8_UNORM, Row().U8(255), 1, true,
       {Px(1, 0, 0, 1)}},
      {"R8G8_UNORM", DXGI_FORMAT_R8G8_UNORM, Row().U8(255).U8(51), 1, true,
       {Px(1, 51 * k255, 0, 1)}},
      {"R8G8B8A8_UNORM_SRGB decodes as UNORM", DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
       Row().U8(255).U8(0).U8(128).U8(1), 1, true,
       {Px(1, 0, 128 * k255, k255)}},
      {"R10G10B10A2_UNORM 1023 and 3", DXGI_FORMAT_R10G10B10A2_UNORM,
       Row().U32(0xFFFFFFFF), 1, true, {Px(1, 1, 1, 1)}},
      {"R16_UNORM 65535", DXGI_FORMAT_R16_UNORM, Row().U16(65535), 1, true,
       {Px(1, 0, 0, 1)}},
      {"D16_UNORM", DXGI_FORMAT_D16_UNORM, Row().U16(65535).U16(1), 2, true,
       {Px(1, 0, 0, 1), Px(k65535, 0, 0, 1)}},
      {"R16G16_UNORM", DXGI_FORMAT_R16G16_UNORM, Row().U16(0).U16(65535), 1,
       true, {Px(0, 1, 0, 1)}},
      {"D24_UNORM_S8_UINT 16777215", DXGI_FORMAT_D24_UNORM_S8_UINT,
       Row().U32(0x07FFFFFF), 1, true, {Px(1, 7, 0, 1)}},

      // Byte orders of the 8-bit BGRA formats.
      {"B8G8R8X8_UNORM ignores X", DXGI_FORMAT_B8G8R8X8_UNORM,
       Row().U8(0).U8(0).U8(255).U8(0), 1, true, {Px(1, 0, 0, 1)}},
      {"B8G8R8X8_UNORM_SRGB", DXGI_FORMAT_B8G8R8X8_UNORM_SRGB,
       Row().U8(255).U8(0).U8(0).U8(77), 1, true, {Px(0, 0, 1, 1)}},
      {"B8G8R8A8_UNORM", DXGI_FORMAT_B8G8R8A8_UNORM,
       Row().U8(0).U8(0).U8(255).U8(128), 1, true,
       {Px(1, 0, 0, 128 * k255)}},
      {"B8G8R8A8_UNORM_SRGB", DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
       Row().U8(255).U8(0).U8(0).U8(255), 1, true, {Px(0, 0, 1, 1)}},
      {"A8_UNORM", DXGI_FORMAT_A8_UNORM, Row().U8(255), 1, true,
       {Px(0, 0, 0, 1)}},

      // Integer formats.
      {"R32_UINT above 2^31 stays positive", DXGI_FORMAT_R32_UINT,
       Row().U32(0x80000000).U32(0xFFFFFFFF), 2, true,
       {Px(2147483648.0f, 0, 0, 1), Px(4294967296.0f, 0, 0, 1)}},
      {"R32G32B32A32_UINT", DXGI_FORMAT_R32G32B32A32_UINT,
       Row().U32(0xFFFFFFFF).U32(1).U32(0x80000001).U32(0), 1, true,
       {Px(4294967296.0f, 1, 2147483648.0f, 0)}},
      {"R32G32B32_UINT", DXGI_FORMAT_R32G32B32_UINT,
       Row().U32(0xFFFFFFFF).U32(2).U32(3), 1, true,
       {Px(4294967296.0f, 2, 3, 1)}},
      {"R32G32_UINT", DXGI_FORMAT_R32G32_UINT, Row().U32(0x80000000).U32(2), 1,
       true, {Px(2147483648.0f, 2, 0, 1)}},
      {"R32G32B32A32_SINT", DXGI_FORMAT_R32G32B32A32_SINT,
       Row().U32(0xFFFFFFFF).U32(0x80000000).U32(7).U32(0x7FFFFFFF), 1, true,
       {Px(-1, -2147483648.0f, 7, 2147483648.0f)}},
      {"R32G32B32_SINT", DXGI_FORMAT_R32G32B32_SINT,
       Row().U32(0xFFFFFFFE).U32(1).U32(2), 1, true, {Px(-2, 1, 2, 1)}},
      {"R32G32_SINT", DXGI_FORMAT_R32G32_SINT, Row().U32(0xFFFFFFFF).U32(5), 1,
       true, {Px(-1, 5, 0, 1)}},
      {"R32_SINT", DXGI_FORMAT_R32_SINT, Row().U32(0xFFFFFFFF), 1, true,
       {Px(-1, 0, 0, 1)}},
      {"R16G16B16A16_UINT", DXGI_FORMAT_R16G16B16A16_UINT,
       Row().U16(65535).U16(1).U16(0).U16(32768), 1, true,
       {Px(65535, 1, 0, 32768)}},
      {"R16G16B16A16_SINT", DXGI_FORMAT_R16G16B16A16_SINT,
       Row().U16(0x8000).U16(32767).U16(0xFFFF).U16(0), 1, true,
       {Px(-32768, 32767, -1, 0)}},
      {"R16G16_UINT", DXGI_FORMAT_R16G16_UINT, Row().U16(65535).U16(2), 1,
       true, {Px(65535, 2, 0, 1)}},
      {"R16G16_SINT", DXGI_FORMAT_R16G16_SINT, Row().U16(0x8000).U16(3), 1,
       true, {Px(-32768, 3, 0, 1)}},
      {"R16_UINT", DXGI_FORMAT_R16_UINT, Row().U16(65535), 1, true,
       {Px(65535, 0, 0, 1)}},
      {"R16_SINT", DXGI_FORMAT_R16_SINT, Row().U16(0x8000), 1, true,
       {Px(-32768, 0, 0, 1)}},
      {"R8G8B8A8_UINT", DXGI_FORMAT_R8G8B8A8_UINT,
       Row().U8(255).U8(1).U8(2).U8(128), 1, true, {Px(255, 1, 2, 128)}},
      {"R8G8B8A8_SINT", DXGI_FORMAT_R8G8B8A8_SINT,
       Row().U8(0x80).U8(127).U8(0xFF).U8(0), 1, true, {Px(-128, 127, -1, 0)}},
      {"R8G8_UINT", DXGI_FORMAT_R8G8_UINT, Row().U8(255).U8(9), 1, true,
       {Px(255, 9, 0, 1)}},
      {"R8G8_SINT", DXGI_FORMAT_R8G8_SINT, Row().U8(0x80).U8(9), 1, true,
       {Px(-128, 9, 0, 1)}},
      {"R8_UINT", DXGI_FORMAT_R8_UINT, Row().U8(200), 1, true,
       {Px(200, 0, 0, 1)}},
      {"R8_SINT", DXGI_FORMAT_R8_SINT, Row().U8(0x80), 1, true,
       {Px(-128, 0, 0, 1)}},

      // Floating-point formats.
      {"R32G32B32_FLOAT", DXGI_FORMAT_R32G32B32_FLOAT,
       Row().F32(1).F32(-2).F32(kInf), 1, true, {Px(1, -2, kInf, 1)}},
      {"R32G32_FLOAT", DXGI_FORMAT_R32G32_FLOAT, Row().F32(1).F32(-2), 1, true,
       {Px(1, -2, 0, 1)}},
      {"R32_FLOAT", DXGI_FORMAT_R32_FLOAT, Row().F32(-3), 1, true,
       {Px(-3, 0, 0, 1)}},
      {"D32_FLOAT", DXGI_FORMAT_D32_FLOAT, Row().F32(0.5f), 1, true,
       {Px(0.5f, 0, 0, 1)}},
      {"R16G16B16A16_FLOAT", DXGI_FORMAT_R16G16B16A16_FLOAT,
       Row().U16(0x3C00).U16(0xC000).U16(0x7C00).U16(0x0001), 1, true,
       {Px(1, -2, kInf, 0x1p-24f)}},
      {"R16G16_FLOAT", DXGI_FORMAT_R16G16_FLOAT, Row().U16(0x3800).U16(0x8000),
       1, true, {Px(0.5f, -0.0f, 0, 1)}},
      {"R16_FLOAT", DXGI_FORMAT_R16_FLOAT, Row().U16(0x7BFF), 1, true,
       {Px(65504, 0, 0, 1)}},
      {"R11G11B10_FLOAT", DXGI_FORMAT_R11G11B10_FLOAT,
       Row().U32(0x3C0u | 0x7BFu << 11 | 0x1E0u << 22), 1, true,
       {Px(1, 65024, 1, 1)}},
      {"R9G9B9E5_SHAREDEXP", DXGI_FORMAT_R9G9B9E5_SHAREDEXP,
       Row().U32(486u | 256u << 9 | 1u << 18 | 16u << 27), 1, true,
       {Px(1.8984375f, 1, 0.00390625f, 1)}},
      {"116 (7e3)", 116, Row().U32(0x3FFu | 0x180u << 10 | 0u << 20 | 3u << 30),
       1, true, {Px(31.875f, 1, 0, 1)}},
      {"117 (6e4)", 117, Row().U32(0x3FFu | 0x1C0u << 10 | 1u << 20 | 1u << 30),
       1, true, {Px(508, 1, 0x1p-12f, k3)}},

      // Packed fixed-point formats.
      {"R10G10B10A2_UNORM", DXGI_FORMAT_R10G10B10A2_UNORM,
       Row().U32(1023u | 0u << 10 | 512u << 20 | 1u << 30), 1, true,
       {Px(1, 0, 512 * k1023, k3)}},
      {"R10G10B10A2_UINT", DXGI_FORMAT_R10G10B10A2_UINT,
       Row().U32(1023u | 5u << 10 | 512u << 20 | 2u << 30), 1, true,
       {Px(1023, 5, 512, 2)}},
      {"R10G10B10_XR_BIAS_A2_UNORM", DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM,
       Row().U32(894u | 384u << 10 | 0u << 20 | 3u << 30), 1, true,
       {Px(1, 0, -384 * 0.00196078443f, 1)}},
      {"B5G6R5_UNORM", DXGI_FORMAT_B5G6R5_UNORM,
       Row().U16(0xF800).U16(0x07E0).U16(0x001F).U16(0x0821), 4, true,
       {Px(1, 0, 0, 1), Px(0, 1, 0, 1), Px(0, 0, 1, 1),
        Px(1.0f / 31.0f, 1.0f / 63.0f, 1.0f / 31.0f, 1)}},
      {"B5G5R5A1_UNORM", DXGI_FORMAT_B5G5R5A1_UNORM,
       Row().U16(0xFC00).U16(0x03E0).U16(0x001F), 3, true,
       {Px(1, 0, 0, 1), Px(0, 1, 0, 0), Px(0, 0, 1, 0)}},
      {"B4G4R4A4_UNORM", DXGI_FORMAT_B4G4R4A4_UNORM, Row().U16(0x1234), 1, true,
       {Px(2 * k15, 3 * k15, 4 * k15, k15)}},

      // Depth-stencil formats and their views.
      {"D32_FLOAT_S8X24_UINT", DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
       Row().F32(0.5f).U8(7).Fill(3, 0xFF), 1, true, {Px(0.5f, 7, 0, 1)}},
      {"R32_FLOAT_X8X24_TYPELESS", DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS,
       Row().F32(0.5f).U8(7).Fill(3, 0xFF), 1, true, {Px(0.5f, 0, 0, 1)}},
      {"X32_TYPELESS_G8X24_UINT", DXGI_FORMAT_X32_TYPELESS_G8X24_UINT,
       Row().F32(0.5f).U8(7).Fill(3, 0xFF), 1, true, {Px(0, 7, 0, 1)}},
      {"D24_UNORM_S8_UINT", DXGI_FORMAT_D24_UNORM_S8_UINT,
       Row().U32(0x07800000), 1, true, {Px(8388608 * k16777215, 7, 0, 1)}},
      {"R24_UNORM_X8_TYPELESS", DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
       Row().U32(0x07800000), 1, true, {Px(8388608 * k16777215, 0, 0, 1)}},
      {"X24_TYPELESS_G8_UINT", DXGI_FORMAT_X24_TYPELESS_G8_UINT,
       Row().U32(0x07800000), 1, true, {Px(0, 7, 0, 1)}},

      // YUV formats.
      {"AYUV white", DXGI_FORMAT_AYUV, Row().U8(128).U8(128).U8(235).U8(128), 1,
       true, {Px(1, 1, 1, 128 * k255)}},
      {"AYUV black and red", DXGI_FORMAT_AYUV,
       Row().U8(128).U8(128).U8(16).U8(255).U8(240).U8(90).U8(81).U8(0), 2,
       true,
       {Px(0, 0, 0, 1), Px(1, 0, 0, 0)}},
      {"Y410 white", DXGI_FORMAT_Y410,
       Row().U32(512u | 940u << 10 | 512u << 20 | 3u << 30), 1, true,
       {Px(1, 1, 1, 1)}},
      {"Y416 white", DXGI_FORMAT_Y416,
       Row().U16(32768).U16(60160).U16(32768).U16(65535), 1, true,
       {Px(1, 1, 1, 1)}},
      {"YUY2 white, black", DXGI_FORMAT_YUY2,
       Row().U8(235).U8(128).U8(16).U8(128), 2, true,
       {Px(1, 1, 1, 1), Px(0, 0, 0, 1)}},
      {"Y210 white, black", DXGI_FORMAT_Y210,
       Row().U16(940 << 6).U16(512 << 6).U16(64 << 6).U16(512 << 6), 2, true,
       {Px(1, 1, 1, 1), Px(0, 0, 0, 1)}},
      {"Y216 white, black, stops mid-texel", DXGI_FORMAT_Y216,
       Row().U16(60160).U16(32768).U16(4096).U16(32768).U16(4096).U16(32768)
           .U16(60160).U16(32768),
       3, true, {Px(1, 1, 1, 1), Px(0, 0, 0, 1), Px(0, 0, 0, 1)}},
  };

  for (const SDecodeCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The same size goes to the buffer and to the decoder, so the two agree on where the row ends.
    const std::uint64_t size =
        c.size == kWholeRow ? c.row.bytes.size() : c.size;
    CExactBuffer source(c.row.bytes, size);
    // Two entries more than the count, prefilled with the marker, so that a write past the count
    // shows up as a changed entry.
    std::vector<SFloat4Pixel> destination(
        c.count + 2, Px(kUntouched, kUntouched, kUntouched, kUntouched));
    // An ASSERT here leaves the whole test, so a wrong return value in one case keeps the later
    // cases from running; a wrong pixel below does not.
    ASSERT_EQ(DecodePixelRow(destination.data(), c.count, source.Data(), size,
                             Format(c.format)),
              c.result);
    for (std::size_t i = 0; i < destination.size(); ++i) {
      // Entries past the expected list must still hold the marker. That covers pixels the row was
      // too short to reach, the two extra entries, and, for a case with an empty list, the whole
      // destination. A half-written pixel names the marker itself, as in Px(5, kUntouched,
      // kUntouched, kUntouched).
      const SFloat4Pixel expected =
          i < c.expected.size()
              ? c.expected[i]
              : Px(kUntouched, kUntouched, kUntouched, kUntouched);
      EXPECT_TRUE(SamePixel(destination[i], expected)) << "pixel " << i;
    }
  }
}

TEST(ScanlineDecode, NullPointersGiveFalse) {
  std::uint8_t bytes[4] = {1, 2, 3, 4};
  // The marker in red shows below that the refused calls wrote nothing there.
  SFloat4Pixel pixel = Px(kUntouched, 0, 0, 0);
  EXPECT_FALSE(
      DecodePixelRow(nullptr, 1, bytes, 4, DXGI_FORMAT_R8G8B8A8_UNORM));
  EXPECT_FALSE(
      DecodePixelRow(&pixel, 1, nullptr, 4, DXGI_FORMAT_R8G8B8A8_UNORM));
  // This format converts even with flags 0, so the null check has to come before the transfer,
  // which would otherwise walk a null pixel array.
  EXPECT_FALSE(DecodePixelRowLinear(nullptr, 1, bytes, 4,
                                    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0));
  EXPECT_EQ(Bits(pixel.r), Bits(kUntouched));
}

} // namespace
