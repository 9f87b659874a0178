// D3D11UploadTestSupport.h: byte slices and the per-texel reference for the
// tests of the Direct3D 11 2D and volume upload instances.
#ifndef GV_TESTS_TEXEL_D3D11UPLOADTESTSUPPORT_H
#define GV_TESTS_TEXEL_D3D11UPLOADTESTSUPPORT_H

#include "tests/texel/TexelTestSupport.h"
#include "texel/D3D11TextureUpload.h"

#include <cstddef>
#include <cstdint>

namespace d3d11upload {

// `count` bytes of `bytes` from `offset`.
inline texeltest::Bytes Slice(const texeltest::Bytes &bytes, std::size_t offset,
                              std::size_t count) {
  return texeltest::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                          bytes.begin() +
                              static_cast<std::ptrdiff_t>(offset + count));
}

// The 2D upload through the template's per-texel loop instead of its row
// loops: the reference that every row loop reproduces.
void CopyConvertImageRegionPerTexel(
    const STexelConversionRequest<STexelBuffer> &request,
    std::uint8_t foreignType);

} // namespace d3d11upload

#endif
