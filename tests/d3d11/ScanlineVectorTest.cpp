// ScanlineVectorTest.cpp: whole rows, which take the vector loops where the
// processor has them, give the same bits as the per-texel code, which
// decodes and encodes a single pixel.
#include "d3d11/PackedFloat.h"
#include "d3d11/ScanlineCodec.h"

#include "tests/d3d11/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace codectest;

namespace {

// Checks the row codec against itself: a whole row is decoded or encoded in one call, then each
// texel again in a call of its own, and both must agree. Both tests walk the same format table and
// use `texelBytes` to size the buffers and to find texel i at i * texelBytes. The random
// generators have fixed seeds, so a failure repeats with the same input.
struct SVectorFormat {
  DXGI_FORMAT format;
  std::uint64_t texelBytes;
};

// A format added here runs through both tests; its byte count must be the true texel size, or the
// offsets drift from the row's texels.
const SVectorFormat kFormats[] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4},     {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 4},
    {DXGI_FORMAT_B8G8R8A8_UNORM, 4},     {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 4},
    {DXGI_FORMAT_B8G8R8X8_UNORM, 4},     {DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, 4},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, 8}, {DXGI_FORMAT_R10G10B10A2_UNORM, 4},
    {DXGI_FORMAT_R16G16B16A16_UNORM, 8}, {DXGI_FORMAT_R16G16_UNORM, 4},
};

TEST(ScanlineVector, DecodedRowsMatchSingleTexels) {
  std::mt19937 random(7);
  for (const SVectorFormat &f : kFormats) {
    SCOPED_TRACE(::testing::Message() << "format " << f.format);
    // Every half code once, then random bytes; an odd texel count leaves a
    // tail for the per-texel code.
    const std::uint64_t texels = 65536 / 4 + 1001;
    // Bytes 2k and 2k + 1 hold the low and high byte of code k: bytes 30720 and 30721 are 0x00 and
    // 0x3C, the half 1.0. With 8-byte texels the codes fill the first 16384 texels and random
    // bytes the last 1001.
    std::vector<std::uint8_t> row(texels * f.texelBytes);
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = i < 131072 ? static_cast<std::uint8_t>(i % 2 ? i >> 9 : i >> 1)
                          : static_cast<std::uint8_t>(random());
    std::vector<SFloat4Pixel> decoded(texels);
    ASSERT_TRUE(DecodePixelRow(decoded.data(), texels, row.data(), row.size(),
                               f.format));
    for (std::uint64_t i = 0; i < texels; ++i) {
      SFloat4Pixel single;
      ASSERT_TRUE(DecodePixelRow(&single, 1, row.data() + i * f.texelBytes,
                                 f.texelBytes, f.format));
      ASSERT_TRUE(SamePixel(decoded[i], single)) << "texel " << i;
    }
  }
}

TEST(ScanlineVector, EncodedRowsMatchSinglePixels) {
  std::mt19937 random(11);
  // The range runs past 0 and 1 on both sides, so the UNORM formats have to clamp as well as
  // round.
  std::uniform_real_distribution<float> unit(-0.25f, 1.25f);
  // Among these are the smallest normal half (0x1p-14f), the smallest denormal half (0x1p-24f),
  // ties between halves (0x1p-25f, -0x3p-25f), the largest half (65504) and a midpoint between two
  // 8-bit codes (2.5f / 255).
  const float special[] = {kNaN,     -kNaN,      kInf,         -kInf,
                           0.0f,     -0.0f,      1.0f,         0.5f,
                           0x1p-14f, 0x1p-24f,   0x1p-25f,     -0x3p-25f,
                           0x1p-20f, 65504.0f,   65505.0f,     -1e30f,
                           1e-45f,   2.5f / 255, 17 / 1023.0f, 0.999f};
  std::vector<float> values;
  for (float s : special)
    values.push_back(s);
  for (int i = 0; i < 40000; ++i)
    values.push_back(unit(random));
  // Random bit patterns reach every exponent, denormals and NaNs included.
  for (int i = 0; i < 40000; ++i)
    values.push_back(FromBits(static_cast<std::uint32_t>(random())));
  // The 80020 values give 80023 pixels, an odd count that leaves a tail after any loop over 2, 4
  // or 8 pixels. The values wrap every 20005 pixels, so each pixel returns shifted by one place
  // modulo four.
  std::vector<SFloat4Pixel> pixels(values.size() / 4 * 4 + 3);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] =
        Px(values[(4 * i) % values.size()], values[(4 * i + 1) % values.size()],
           values[(4 * i + 2) % values.size()],
           values[(4 * i + 3) % values.size()]);
  for (const SVectorFormat &f : kFormats) {
    SCOPED_TRACE(::testing::Message() << "format " << f.format);
    std::vector<std::uint8_t> row(pixels.size() * f.texelBytes);
    ASSERT_TRUE(EncodePixelRow(row.data(), row.size(), f.format, pixels.data(),
                               pixels.size(), 0.0f));
    std::vector<std::uint8_t> single(f.texelBytes);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      ASSERT_TRUE(EncodePixelRow(single.data(), single.size(), f.format,
                                 &pixels[i], 1, 0.0f));
      ASSERT_TRUE(std::equal(single.begin(), single.end(),
                             row.begin() + i * f.texelBytes))
          << "pixel " << i << " (" << pixels[i].r << ", " << pixels[i].g << ", "
          << pixels[i].b << ", " << pixels[i].a << ")";
    }
  }
}

} // namespace
