// D3D9ReadBack.cpp: the loops of the Direct3D 9 read-back instance,
// instantiated here and nowhere else.
#include "texel/D3D9ReadBack.h"

template class ScalarTypeConversionMatrix<SForeignTexelBufferAccess>;

void CopyConvertImageRegion(const SCopyConvertRequest &request,
                            SVectorType sourceFormat) {
  ScalarTypeConversionMatrix<SForeignTexelBufferAccess>::CopyConvertImageRegion(
      request, sourceFormat.ScalarType);
}
