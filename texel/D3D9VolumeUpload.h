// D3D9VolumeUpload.h: the volume upload instance of the texel conversion
// template, which fills one slice of a locked Direct3D 9 volume box from an
// image, converted to the texture's element type and channel order.
#ifndef GV_TEXEL_D3D9VOLUMEUPLOAD_H
#define GV_TEXEL_D3D9VOLUMEUPLOAD_H

#include "foundation/Size.h"
#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include <d3d9.h>

#include <cstddef>
#include <cstdint>

class C3DTextureContextDataD3D9;

// One slice of a locked volume. Texel (x, y) of the slice lies at
// Data + SliceIndex * Box.SlicePitch + y * Box.RowPitch + x * TexelSize.
struct SLockedVolumeSlice {
  static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_EXPORT;

  C3DTextureContextDataD3D9 *Owner = nullptr; // not read here
  std::uint32_t TexelSize = 0;                // channel count x element size
  void *Data = nullptr; // slice 0, row 0, texel 0 of the box
  D3DLOCKED_BOX Box{};  // its pBits is not read here
  std::uint32_t SliceIndex = 0;
};

// The accessor of the upload instance. Its extent is what one slice of the
// box holds: RowPitch / TexelSize columns and SlicePitch / RowPitch rows,
// none when a pitch is not positive or TexelSize is 0, so that no texel is
// written outside the slice.
class CLockedVolumeSliceAccess {
public:
  using Descriptor = SLockedVolumeSlice;

  explicit CLockedVolumeSliceAccess(const SLockedVolumeSlice &slice);

  std::uint32_t TexelSize() const { return m_nTexelSize; }
  std::uint8_t *Row(std::uint32_t y) const {
    return m_pSlice + std::size_t{y} * m_nRowPitch;
  }
  SSize Extent() const { return m_Extent; }

private:
  std::uint8_t *m_pSlice = nullptr; // row 0 of the slice
  std::size_t m_nRowPitch = 0;
  std::uint32_t m_nTexelSize = 0;
  SSize m_Extent;
};

extern template class ScalarTypeConversionMatrix<CLockedVolumeSliceAccess>;

// Converts the request's Region of its Image into slice Foreign.SliceIndex,
// every channel into destinationType (the texture's element type; only the
// low byte counts, and a type above 16 writes nothing). ChannelMap is the
// identity or, for the formats that store blue first, the blue-red
// exchange. The region is clipped to the slice. Cannot fail.
void CopyConvertImageRegion(
    const STexelConversionRequest<SLockedVolumeSlice> &request,
    std::uint8_t destinationType);

#endif
