// D3D9UploadPerTexel.cpp: the per-texel loop of the Direct3D 9 2D upload,
// instantiated in a translation unit of its own.
#include "tests/texel/D3D9UploadPerTexel.h"

template class ScalarTypeConversionMatrix<SLockedTexelTargetPerTexelAccess>;

void CopyConvertImageRegionPerTexel(
    const STexelConversionRequest<SLockedTexelTarget> &request,
    std::uint8_t foreignType) {
  ScalarTypeConversionMatrix<
      SLockedTexelTargetPerTexelAccess>::CopyConvertImageRegion(request,
                                                                foreignType);
}
