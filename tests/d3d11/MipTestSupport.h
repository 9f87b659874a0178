// MipTestSupport.h: four-float images and chains for the mip filter and
// mip-chain tests, and per-channel reference arithmetic.
#ifndef GV_TESTS_D3D11_MIPTESTSUPPORT_H
#define GV_TESTS_D3D11_MIPTESTSUPPORT_H

#include "d3d11/Float4Pixel.h"
#include "d3d11/MipImageSet.h"

#include "tests/d3d11/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace miptest {

using Pixels = std::vector<SFloat4Pixel>;

// Pixel (x, y, z) of a test image: distinct values whose sums round, so
// that the order of additions shows in the bits.
inline SFloat4Pixel Texel(std::uint64_t x, std::uint64_t y,
                          std::uint64_t z = 0) {
  const float fx = float(x), fy = float(y), fz = float(z);
  return {0.1f + 0.37f * fx + 1.3f * fy + 7.1f * fz,
          1.0f / (1.0f + fx + 3.0f * fy + 5.0f * fz), 0.03f * fx * fy + fz,
          0.9f - 0.013f * (fx + fy + fz)};
}

inline SFloat4Pixel Add(const SFloat4Pixel &a, const SFloat4Pixel &b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline SFloat4Pixel Scale(const SFloat4Pixel &a, float s) {
  return {a.r * s, a.g * s, a.b * s, a.a * s};
}

// Rows of `width` pixels of a four-float image.
inline Pixels ReadImage(const MipImage &image) {
  Pixels pixels(image.width * image.height);
  for (std::uint64_t y = 0; y < image.height; ++y)
    std::memcpy(&pixels[y * image.width], image.pixels + y * image.rowPitch,
                image.width * sizeof(SFloat4Pixel));
  return pixels;
}

inline void WriteImage(
    const MipImage &image,
    const std::function<SFloat4Pixel(std::uint64_t, std::uint64_t)> &at) {
  for (std::uint64_t y = 0; y < image.height; ++y)
    for (std::uint64_t x = 0; x < image.width; ++x) {
      const SFloat4Pixel pixel = at(x, y);
      std::memcpy(image.pixels + y * image.rowPitch + x * sizeof pixel, &pixel,
                  sizeof pixel);
    }
}

inline SFloat4Pixel PixelAt(const MipImage &image, std::uint64_t x,
                            std::uint64_t y) {
  SFloat4Pixel pixel;
  std::memcpy(&pixel, image.pixels + y * image.rowPitch + x * sizeof pixel,
              sizeof pixel);
  return pixel;
}

// A one-item four-float chain with Texel(x, y) in level 0.
inline void MakeFloatChain(MipImageSet &chain, std::uint64_t width,
                           std::uint64_t height, std::uint64_t levels = 0) {
  ASSERT_EQ(chain.Create2D(DXGI_FORMAT_R32G32B32A32_FLOAT, width, height, 1,
                           levels, 0),
            S_OK);
  WriteImage(*chain.FindImage(0, 0, 0),
             [](std::uint64_t x, std::uint64_t y) { return Texel(x, y); });
}

// A four-float volume chain with Texel(x, y, z) in level 0.
inline void MakeFloatVolume(MipImageSet &chain, std::uint64_t width,
                            std::uint64_t height, std::uint64_t depth) {
  ASSERT_EQ(chain.Create3D(DXGI_FORMAT_R32G32B32A32_FLOAT, width, height, depth,
                           0, 0),
            S_OK);
  for (std::uint64_t z = 0; z < depth; ++z)
    WriteImage(
        *chain.FindImage(0, 0, z),
        [z](std::uint64_t x, std::uint64_t y) { return Texel(x, y, z); });
}

using codectest::SamePixel;

} // namespace miptest

#endif
