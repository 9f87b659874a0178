// D3D11UploadPerTexel.cpp: the 2D upload through the per-texel loop of the
// conversion template, instantiated for the tests alone.
#include "tests/texel/D3D11UploadTestSupport.h"

namespace d3d11upload {
namespace {

struct SPerTexelBufferAccess : STexelBufferAccess {
  static constexpr bool PerTexelOnly = true;
  using STexelBufferAccess::STexelBufferAccess;
};

} // namespace

void CopyConvertImageRegionPerTexel(
    const STexelConversionRequest<STexelBuffer> &request,
    std::uint8_t foreignType) {
  ScalarTypeConversionMatrix<SPerTexelBufferAccess>::CopyConvertImageRegion(
      request, foreignType);
}

} // namespace d3d11upload
