// D3D11TextureUpload.h: the 2D upload instance of the texel conversion
// template, which fills the CPU-side texel memory from which a Direct3D 11
// 2D texture is created.
#ifndef GV_TEXEL_D3D11TEXTUREUPLOAD_H
#define GV_TEXEL_D3D11TEXTUREUPLOAD_H

#include "foundation/Size.h"
#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include <cstddef>
#include <cstdint>

// The texel memory of one 2D texture of Width x Height texels. Texel
// (x, y) starts at Data + x * TexelSize + y * RowPitch; TexelSize bytes are
// written per texel. Regions are clipped to Width x Height. Every field is
// filled from the texture: a brace initialiser that leaves Width and Height
// 0 makes a buffer that takes no texel.
struct STexelBuffer {
  static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_EXPORT;

  std::uint32_t TexelSize = 0; // channel count x storage element size
  std::uint32_t RowPitch = 0;  // at least Width x TexelSize
  std::uint8_t *Data = nullptr;
  std::uint32_t Width = 0;  // the texture's
  std::uint32_t Height = 0; // the texture's
};

// The accessor of the 2D upload instance.
struct STexelBufferAccess {
  using Descriptor = STexelBuffer;

  explicit STexelBufferAccess(const STexelBuffer &buffer) : Buffer(buffer) {}

  std::uint32_t TexelSize() const { return Buffer.TexelSize; }
  std::uint8_t *Row(std::uint32_t y) const {
    return Buffer.Data + std::size_t{y} * Buffer.RowPitch;
  }
  SSize Extent() const { return SSize{Buffer.Width, Buffer.Height}; }

  const STexelBuffer &Buffer;
};

extern template class ScalarTypeConversionMatrix<STexelBufferAccess>;

// Converts the request's Region of its Image into the buffer, every channel
// into foreignType, the texture's storage element type (only the low byte
// counts; a type above 16 writes nothing). ChannelCount is the storage
// format's channel count; the texture upload passes the identity map. The
// region is clipped to the image and to Width x Height. False, with nothing
// written, when the clipped region holds texels and the buffer cannot take
// them: Data null, TexelSize 0 or RowPitch below Width x TexelSize; true
// otherwise.
bool CopyConvertImageRegion(
    const STexelConversionRequest<STexelBuffer> &request,
    std::uint8_t foreignType);

#endif
