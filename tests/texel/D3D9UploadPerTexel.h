// D3D9UploadPerTexel.h: the Direct3D 9 2D upload through the template's
// per-texel loop, the reference that the instance's row loops must match.
#ifndef GV_TESTS_TEXEL_D3D9UPLOADPERTEXEL_H
#define GV_TESTS_TEXEL_D3D9UPLOADPERTEXEL_H

#include "texel/D3D9TextureUpload.h"

#include <cstdint>

// The instance's accessor with the row loops turned off.
struct SLockedTexelTargetPerTexelAccess : SLockedTexelTargetAccess {
  using SLockedTexelTargetAccess::SLockedTexelTargetAccess;
  static constexpr bool PerTexelOnly = true;
};

void CopyConvertImageRegionPerTexel(
    const STexelConversionRequest<SLockedTexelTarget> &request,
    std::uint8_t foreignType);

#endif
