// FreeImageExport.cpp: the loops of the export instance, instantiated here
// and nowhere else.
#include "texel/FreeImageExport.h"

#include <algorithm>

SSize SFreeImageTargetAccess::Extent() const {
  if (Target.Bitmap == nullptr || !FreeImage_HasPixels(Target.Bitmap))
    return {};
  const std::uint32_t height = FreeImage_GetHeight(Target.Bitmap);
  const std::uint32_t line = FreeImage_GetLine(Target.Bitmap);
  SSize extent;
  extent.Width = Target.TexelSize != 0 ? line / Target.TexelSize
                                       : FreeImage_GetWidth(Target.Bitmap);
  // Rows 0 to LastRow map onto scan lines LastRow down to 0.
  if (Target.LastRow >= 0 &&
      static_cast<std::uint32_t>(Target.LastRow) < height)
    extent.Height = static_cast<std::uint32_t>(Target.LastRow) + 1;
  return extent;
}

template class ScalarTypeConversionMatrix<SFreeImageTargetAccess>;

void CopyConvertImageRegion(
    const STexelConversionRequest<SFreeImageTarget> &request,
    std::uint8_t foreignType) {
  ScalarTypeConversionMatrix<SFreeImageTargetAccess>::CopyConvertImageRegion(
      request, foreignType);
}
