// ScanlineImageTest.cpp: whole images into four-float pixels and back.
#include "d3d11/ScanlineCodec.h"

#include "tests/d3d11/MipTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace miptest;

namespace {

// A 7 by 3 R16G16_UNORM image with every edge value, rows padded by 4 bytes.
struct SR16G16Image {
  // Three rows of 32 bytes each: 28 of texels (7 times 4) and 4 of padding, which stay zero.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(3 * 32);
  MipImage image{7, 3, DXGI_FORMAT_R16G16_UNORM, 32, 96, nullptr};
  SR16G16Image() {
    const std::uint16_t values[] = {0,     1,     2,     255,   256,
                                    21845, 32767, 32768, 43690, 65534,
                                    65535, 12345, 54321, 7};
    for (std::uint64_t y = 0; y < 3; ++y)
      for (std::uint64_t x = 0; x < 7; ++x) {
        // The two channels of a texel always take different entries; over the image red covers
        // entries 0 to 12 and green all 14. Texel (0, 0) takes entries 0 and 5, the values 0 and
        // 21845.
        const std::uint16_t texel[2] = {values[(x + 3 * y) % 14],
                                        values[(2 * x + y + 5) % 14]};
        std::memcpy(&bytes[y * 32 + x * 4], texel, sizeof texel);
      }
    // The view points into this object's own vector, so the vector must outlive every copy of the
    // view.
    image.pixels = bytes.data();
  }
};

TEST(ScanlineImage, SixteenBitUnormSurvivesTheRoundTrip) {
  SR16G16Image source;
  MipImageSet floats;
  ASSERT_EQ(ConvertImageToFloat4(source.image, floats), S_OK);
  EXPECT_EQ(floats.GetDesc().format, DXGI_FORMAT_R32G32B32A32_FLOAT);
  EXPECT_EQ(floats.GetDesc().mipLevels, 1u);
  // The format stores red and green alone, so blue and alpha must come out as the fill values 0
  // and 1.
  const SFloat4Pixel first = PixelAt(*floats.FindImage(0, 0, 0), 0, 0);
  EXPECT_EQ(first.b, 0.0f);
  EXPECT_EQ(first.a, 1.0f);

  MipImageSet back;
  ASSERT_EQ(ConvertImagesFromFloat4(floats.GetImages(), floats.GetImageCount(),
                                    floats.GetDesc(), DXGI_FORMAT_R16G16_UNORM,
                                    back),
            S_OK);
  const MipImage &result = *back.FindImage(0, 0, 0);
  // The result has no row padding, 7 times 4 bytes; the offsets below count on that, so another
  // pitch ends the test here.
  ASSERT_EQ(result.rowPitch, 28u);
  // The pitches differ, so rows are compared one by one: row 2 starts at byte 56 in the result and
  // at byte 64 in the source.
  for (std::uint64_t y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(result.pixels + y * 28, &source.bytes[y * 32], 28), 0)
        << "row " << y;
}

TEST(ScanlineImage, ToFloat4Failures) {
  SR16G16Image source;
  MipImageSet result;
  // The result starts out holding an image, so that the checks can tell an untouched result from
  // an emptied one.
  ASSERT_EQ(result.Create2D(DXGI_FORMAT_R8_UNORM, 2, 2, 1, 1, 0), S_OK);
  MipImage image = source.image;
  image.pixels = nullptr;
  EXPECT_EQ(ConvertImageToFloat4(image, result), E_POINTER);
  EXPECT_NE(result.GetImages(), nullptr); // refused before it was touched

  image = source.image;
  image.width = 0;
  EXPECT_EQ(ConvertImageToFloat4(image, result), E_INVALIDARG);

  // 27 is one byte short of the 28 a row needs. The BC1 case keeps the good pitch of 32, so only
  // its format can fail it.
  struct SCase {
    const char *what;
    DXGI_FORMAT format;
    std::uint64_t rowPitch;
  } cases[] = {{"a row shorter than the width", DXGI_FORMAT_R16G16_UNORM, 27},
               {"an undecodable format", DXGI_FORMAT_BC1_UNORM, 32}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The failure before this one empties the result, so it is filled again; otherwise the null
    // check would prove nothing.
    ASSERT_EQ(result.Create2D(DXGI_FORMAT_R8_UNORM, 2, 2, 1, 1, 0), S_OK);
    image = source.image;
    image.format = c.format;
    image.rowPitch = c.rowPitch;
    EXPECT_EQ(ConvertImageToFloat4(image, result), E_FAIL);
    EXPECT_EQ(result.GetImages(), nullptr);
  }
}

TEST(ScanlineImage, FromFloat4Failures) {
  MipImageSet floats;
  MakeFloatChain(floats, 4, 4);
  const MipImageDesc &desc = floats.GetDesc();
  // Copies of the image descriptions only: spoiling one leaves `floats` intact, but the pixels
  // still belong to it.
  std::vector<MipImage> images(floats.GetImages(),
                               floats.GetImages() + floats.GetImageCount());
  MipImageSet result;

  EXPECT_EQ(ConvertImagesFromFloat4(nullptr, 3, desc,
                                    DXGI_FORMAT_R8G8B8A8_UNORM, result),
            E_POINTER);

  // Each case breaks one thing. The pitch of 72 is long enough for four 16-byte pixels (64 bytes)
  // but is no multiple of 16, so alignment alone fails it.
  struct SCase {
    const char *what;
    std::uint64_t count;
    void (*spoil)(std::vector<MipImage> &);
    DXGI_FORMAT format;
    HRESULT result;
  } cases[] = {
      {"count mismatch", 2, [](std::vector<MipImage> &) {},
       DXGI_FORMAT_R8G8B8A8_UNORM, E_FAIL},
      {"null pixels", 3,
       [](std::vector<MipImage> &v) { v[1].pixels = nullptr; },
       DXGI_FORMAT_R8G8B8A8_UNORM, E_POINTER},
      {"size mismatch", 3, [](std::vector<MipImage> &v) { v[2].width = 2; },
       DXGI_FORMAT_R8G8B8A8_UNORM, E_FAIL},
      {"not four floats", 3,
       [](std::vector<MipImage> &v) { v[0].format = DXGI_FORMAT_R16G16_UNORM; },
       DXGI_FORMAT_R8G8B8A8_UNORM, E_FAIL},
      {"unaligned rows", 3,
       [](std::vector<MipImage> &v) { v[0].rowPitch = 72; },
       DXGI_FORMAT_R8G8B8A8_UNORM, E_FAIL},
      {"unencodable format", 3, [](std::vector<MipImage> &) {},
       DXGI_FORMAT_R24_UNORM_X8_TYPELESS, E_FAIL},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one case's damage out of the next.
    std::vector<MipImage> spoilt = images;
    c.spoil(spoilt);
    ASSERT_EQ(result.Create2D(DXGI_FORMAT_R8_UNORM, 2, 2, 1, 1, 0), S_OK);
    EXPECT_EQ(
        ConvertImagesFromFloat4(spoilt.data(), c.count, desc, c.format, result),
        c.result);
    EXPECT_EQ(result.GetImages(), nullptr);
  }
  MipImageDesc bad = desc;
  bad.format = static_cast<DXGI_FORMAT>(0);
  EXPECT_EQ(ConvertImagesFromFloat4(images.data(), 3, bad,
                                    static_cast<DXGI_FORMAT>(200), result),
            E_INVALIDARG);
}

} // namespace
