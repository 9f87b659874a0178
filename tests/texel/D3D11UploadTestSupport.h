// D3D11UploadTestSupport.h: image data and byte buffers for the tests of
// the Direct3D 11 2D and volume upload instances.
#ifndef GV_TESTS_TEXEL_D3D11UPLOADTESTSUPPORT_H
#define GV_TESTS_TEXEL_D3D11UPLOADTESTSUPPORT_H

#include "image/ImageData.h"
#include "texel/D3D11TextureUpload.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace d3d11upload {

using Bytes = std::vector<std::uint8_t>;

// What the destination holds before a call; bytes the call must not touch
// keep it.
inline constexpr std::uint8_t kSentinel = 0xEE;

inline const SImageRegion kWhole{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};

// Image data of the given size and format word holding `bytes`.
inline void Fill(CImageData &image, SSize size, std::uint16_t format,
                 const Bytes &bytes) {
  image.Resize(size, SVectorType::FromWord(format));
  ASSERT_EQ(image.GetByteSize(), bytes.size());
  if (!bytes.empty())
    std::memcpy(image.Pixels.get(), bytes.data(), bytes.size());
}

inline Bytes RandomBytes(std::mt19937 &random, std::size_t count) {
  Bytes bytes(count);
  for (std::uint8_t &byte : bytes)
    byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// The little-endian bytes of a list of elements.
template <class T> Bytes AsBytes(std::initializer_list<T> values) {
  Bytes bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), std::data(values), bytes.size());
  return bytes;
}

// `count` bytes of `bytes` from `offset`.
inline Bytes Slice(const Bytes &bytes, std::size_t offset, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// The 2D upload through the template's per-texel loop instead of its row
// loops: the reference that every row loop reproduces.
void CopyConvertImageRegionPerTexel(
    const STexelConversionRequest<STexelBuffer> &request,
    std::uint8_t foreignType);

} // namespace d3d11upload

#endif
