// D3D9TextureUpload.cpp: the loops of the Direct3D 9 2D upload instance,
// instantiated here and nowhere else.
#include "texel/D3D9TextureUpload.h"

#include <limits>

SSize SLockedTexelTargetAccess::Extent() const {
  if (Target.Data == nullptr || Target.Pitch < 0)
    return {};
  constexpr std::uint32_t kUnbounded =
      std::numeric_limits<std::uint32_t>::max();
  const auto pitch = static_cast<std::uint32_t>(Target.Pitch);
  return {Target.TexelSize != 0 ? pitch / Target.TexelSize : kUnbounded,
          kUnbounded};
}

template class ScalarTypeConversionMatrix<SLockedTexelTargetAccess>;

// Three 8-bit channels into blue-first four-byte texels, such as
// D3DFMT_A8R8G8B8, take the template's byte shuffle.
void CopyConvertImageRegion(
    const STexelConversionRequest<SLockedTexelTarget> &request,
    std::uint8_t foreignType) {
  ScalarTypeConversionMatrix<SLockedTexelTargetAccess>::CopyConvertImageRegion(
      request, foreignType);
}
