// D3D9VolumeUpload.cpp: the loops of the volume upload instance,
// instantiated here and nowhere else.
#include "texel/D3D9VolumeUpload.h"

// Reduces one slice of a locked box to a start address, a row pitch and an extent, which the
// conversion template uses to clip the region and to find each row.
CLockedVolumeSliceAccess::CLockedVolumeSliceAccess(
    const SLockedVolumeSlice &slice)
    : m_nTexelSize(slice.TexelSize) {
  const INT rowPitch = slice.Box.RowPitch;
  const INT slicePitch = slice.Box.SlicePitch;
  // Returning here keeps the extent empty, so the template never asks for a row of the null slice,
  // and the divisions below never meet a zero.
  if (rowPitch <= 0 || slicePitch <= 0 || slice.TexelSize == 0 ||
      slice.Data == nullptr)
    return;
  m_nRowPitch = static_cast<std::size_t>(rowPitch);
  m_pSlice =
      static_cast<std::uint8_t *>(slice.Data) +
      std::size_t{slice.SliceIndex} * static_cast<std::size_t>(slicePitch);
  // With TexelSize 4, RowPitch 256 and SlicePitch 8192, this gives 64 columns and 32 rows.
  m_Extent.Width = static_cast<std::uint32_t>(rowPitch) / slice.TexelSize;
  m_Extent.Height = static_cast<std::uint32_t>(slicePitch) /
                    static_cast<std::uint32_t>(rowPitch);
}

template class ScalarTypeConversionMatrix<CLockedVolumeSliceAccess>;

void CopyConvertImageRegion(
    const STexelConversionRequest<SLockedVolumeSlice> &request,
    std::uint8_t destinationType) {
  ScalarTypeConversionMatrix<CLockedVolumeSliceAccess>::CopyConvertImageRegion(
      request, destinationType);
}
