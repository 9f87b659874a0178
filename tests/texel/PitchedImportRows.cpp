// PitchedImportRows.cpp: the row loops of the test-only pitched instance,
// buffer into image.
#include "tests/texel/PitchedTexels.h"

// Instantiates the import row loops and gives callers two ways in: one passes a run-time foreign
// type to CopyConvertImageRegion, the other fixes it to unsigned char normalized.
template class ScalarTypeConversionMatrix<SPitchedAccess<ORVTD_IMPORT, false>>;

void CopyConvertPitchedRows(
    const STexelConversionRequest<SPitchedSource> &request,
    std::uint8_t foreignType) {
  ScalarTypeConversionMatrix<
      SPitchedAccess<ORVTD_IMPORT, false>>::CopyConvertImageRegion(request,
                                                                   foreignType);
}

void ReadPitchedBlueFirst(
    const STexelConversionRequest<SPitchedSource> &request, bool perTexel) {
  constexpr ORV_SCALAR_TYPE UCN = ORVST_UNSIGNED_CHAR_NORMALIZED;
  // PerTexel is a template argument, so the run-time flag has to choose between two instances.
  if (perTexel)
    ScalarTypeConversionMatrix<SPitchedAccess<ORVTD_IMPORT, true, true>>::
        ConvertRegionDirect<UCN>(request, request.ChannelCount);
  else
    ScalarTypeConversionMatrix<SPitchedAccess<ORVTD_IMPORT, false, true>>::
        ConvertRegionDirect<UCN>(request, request.ChannelCount);
}
