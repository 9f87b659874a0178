// D3D9ReadBack.h: the read-back instance of the texel conversion template,
// which copies the texels of a locked Direct3D 9 surface into image data.
#ifndef GV_TEXEL_D3D9READBACK_H
#define GV_TEXEL_D3D9READBACK_H

#include "foundation/ImageData.h"
#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include "foundation/ElementFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// A locked surface as the read-back sees it: texel (x, y) is fetched from
// Address + x * Stride + y * Pitch. CopySize is the texel format's channel
// count times its element size; Stride is the surface format's bytes per
// texel and may exceed it (D3DFMT_X8R8G8B8: 3 bytes of every 4).
struct SForeignTexelBuffer {
  static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_IMPORT;

  const void *Address = nullptr; // texel (0, 0) of the locked rectangle
  std::uint32_t CopySize = 0;
  std::uint32_t Stride = 0;
  std::uint32_t Pitch = 0;
};

// The request of the read-back: ChannelCount is the surface's channel
// count, ChannelMap.Map the forward map (image channel of surface channel
// s) and ChannelMap.Inverse the surface channel of image channel i.
using SCopyConvertRequest = STexelConversionRequest<SForeignTexelBuffer>;

// The accessor of the read-back instance. A texel fetch never reaches past
// the next texel: min(CopySize, Stride) bytes are read, and the channels
// beyond keep the preset of the temporary (a copy size above the stride
// would read beyond the locked rectangle at the last texel).
struct SForeignTexelBufferAccess {
  using Descriptor = SForeignTexelBuffer;

  explicit SForeignTexelBufferAccess(const SForeignTexelBuffer &buffer)
      : Buffer(buffer) {}

  std::uint32_t TexelSize() const {
    return std::min(Buffer.CopySize, Buffer.Stride);
  }
  std::size_t TexelStride() const { return Buffer.Stride; }
  const std::uint8_t *Row(std::uint32_t y) const {
    return static_cast<const std::uint8_t *>(Buffer.Address) +
           std::size_t{y} * Buffer.Pitch;
  }

  const SForeignTexelBuffer &Buffer;
};

extern template class ScalarTypeConversionMatrix<SForeignTexelBufferAccess>;

// Converts the request's Region of the surface into the same texels of its
// Image, from sourceFormat's element type (only that byte is used; the
// channel count is the request's) into the image's. Maps (0, 1, 2, 3) run
// the direct variant; any other forward map the remapped one, where image
// channel i takes surface channel Inverse[i]. Image channels from
// min(channels reached, image channels) on keep their contents; an element
// type above 16 on either side writes nothing. Cannot fail.
void CopyConvertImageRegion(const SCopyConvertRequest &request,
                            SVectorType sourceFormat);

#endif
