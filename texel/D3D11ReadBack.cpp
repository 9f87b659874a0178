// D3D11ReadBack.cpp: the loops of the Direct3D 11 read-back instance,
// instantiated here and nowhere else.
#include "texel/D3D11ReadBack.h"

template class ScalarTypeConversionMatrix<SMappedTextureAccess>;

bool CopyConvertImageRegion(
    const STexelConversionRequest<SMappedTexture> &request,
    std::uint8_t textureType) {
  if (!texel_detail::PitchedRowsFit<SMappedTextureAccess>(request))
    return false;
  ScalarTypeConversionMatrix<SMappedTextureAccess>::CopyConvertImageRegion(
      request, textureType);
  return true;
}
