// D3D11TextureUpload.cpp: the loops of the 2D upload instance, instantiated
// here and nowhere else.
#include "texel/D3D11TextureUpload.h"

template class ScalarTypeConversionMatrix<STexelBufferAccess>;

bool CopyConvertImageRegion(
    const STexelConversionRequest<STexelBuffer> &request,
    std::uint8_t foreignType) {
  if (!texel_detail::PitchedRowsFit<STexelBufferAccess>(request))
    return false;
  ScalarTypeConversionMatrix<STexelBufferAccess>::CopyConvertImageRegion(
      request, foreignType);
  return true;
}
