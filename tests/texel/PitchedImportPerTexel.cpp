// PitchedImportPerTexel.cpp: the per-texel loop of the test-only pitched
// instance, buffer into image.
#include "tests/texel/PitchedTexels.h"

template class ScalarTypeConversionMatrix<SPitchedAccess<ORVTD_IMPORT, true>>;

void CopyConvertPitchedPerTexel(
    const STexelConversionRequest<SPitchedSource> &request,
    std::uint8_t foreignType) {
  ScalarTypeConversionMatrix<
      SPitchedAccess<ORVTD_IMPORT, true>>::CopyConvertImageRegion(request,
                                                                  foreignType);
}
