// D3D11VolumeUpload.h: the volume upload instance of the texel conversion
// template, which fills one slice of the CPU-side texel memory from which a
// Direct3D 11 volume texture is created.
#ifndef GV_TEXEL_D3D11VOLUMEUPLOAD_H
#define GV_TEXEL_D3D11VOLUMEUPLOAD_H

#include "foundation/Size.h"
#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include <cstddef>
#include <cstdint>

// One slice of the texel memory of a volume texture, which holds all its
// slices. Texel (x, y) of the slice starts at
// Data + SliceIndex * SlicePitch + y * RowPitch + x * TexelSize; TexelSize
// bytes are written per texel.
struct SVolumeSliceDestination {
  static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_EXPORT;

  std::uint32_t TexelSize = 0;  // channel count x storage element size
  std::uint32_t RowPitch = 0;   // texture width x TexelSize
  std::uint32_t SlicePitch = 0; // RowPitch x texture height
  std::uint8_t *Data = nullptr; // slice 0
  std::uint32_t SliceIndex = 0; // the slice to fill
};

// The accessor of the volume upload instance. Its extent is one slice:
// RowPitch / TexelSize columns and SlicePitch / RowPitch rows, none when
// TexelSize or RowPitch is 0 or there is no memory, so that an image larger
// than the texture fills only the texels its slice holds.
struct SVolumeSliceDestinationAccess {
  using Descriptor = SVolumeSliceDestination;

  explicit SVolumeSliceDestinationAccess(
      const SVolumeSliceDestination &destination)
      : Destination(destination) {}

  std::uint32_t TexelSize() const { return Destination.TexelSize; }
  std::uint8_t *Row(std::uint32_t y) const {
    return Destination.Data +
           (std::size_t{Destination.SliceIndex} * Destination.SlicePitch +
            std::size_t{y} * Destination.RowPitch);
  }
  SSize Extent() const {
    if (Destination.TexelSize == 0 || Destination.RowPitch == 0 ||
        Destination.Data == nullptr)
      return {};
    return {Destination.RowPitch / Destination.TexelSize,
            Destination.SlicePitch / Destination.RowPitch};
  }

  const SVolumeSliceDestination &Destination;
};

extern template class ScalarTypeConversionMatrix<SVolumeSliceDestinationAccess>;

// Converts the request's Region of its Image into the destination's slice,
// every channel into foreignType, the texture's storage element type (only
// the low byte counts; a type above 16 writes nothing). The region is
// clipped to the slice. ChannelCount is the storage format's channel count;
// the texture upload passes the identity map. Cannot fail.
void CopyConvertImageRegion(
    const STexelConversionRequest<SVolumeSliceDestination> &request,
    std::uint8_t foreignType);

#endif
