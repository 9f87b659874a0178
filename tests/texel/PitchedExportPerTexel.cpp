// PitchedExportPerTexel.cpp: the per-texel loop of the test-only pitched
// instance, image into buffer.
#include "tests/texel/PitchedTexels.h"

template class ScalarTypeConversionMatrix<SPitchedAccess<ORVTD_EXPORT, true>>;

void CopyConvertPitchedPerTexel(
    const STexelConversionRequest<SPitchedTarget> &request,
    std::uint8_t foreignType) {
  ScalarTypeConversionMatrix<
      SPitchedAccess<ORVTD_EXPORT, true>>::CopyConvertImageRegion(request,
                                                                  foreignType);
}
