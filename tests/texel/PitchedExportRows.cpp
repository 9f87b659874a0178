// PitchedExportRows.cpp: the row loops of the test-only pitched instance, image
// into buffer.
#include "tests/texel/PitchedTexels.h"

template class ScalarTypeConversionMatrix<SPitchedAccess<ORVTD_EXPORT, false>>;

void CopyConvertPitchedRows(
    const STexelConversionRequest<SPitchedTarget> &request,
    std::uint8_t foreignType) {
  ScalarTypeConversionMatrix<
      SPitchedAccess<ORVTD_EXPORT, false>>::CopyConvertImageRegion(request,
                                                                   foreignType);
}
