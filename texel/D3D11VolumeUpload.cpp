// D3D11VolumeUpload.cpp: the loops of the volume upload instance,
// instantiated here and nowhere else.
#include "texel/D3D11VolumeUpload.h"

template class ScalarTypeConversionMatrix<SVolumeSliceDestinationAccess>;

void CopyConvertImageRegion(
    const STexelConversionRequest<SVolumeSliceDestination> &request,
    std::uint8_t foreignType) {
  ScalarTypeConversionMatrix<
      SVolumeSliceDestinationAccess>::CopyConvertImageRegion(request,
                                                             foreignType);
}
