// D3D11TextureUpload.h: the 2D upload instance of the texel conversion
// template, which fills the CPU-side texel memory from which a Direct3D 11
// 2D texture is created.
#ifndef GV_TEXEL_D3D11TEXTUREUPLOAD_H
#define GV_TEXEL_D3D11TEXTUREUPLOAD_H

#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include <cstddef>
#include <cstdint>

// The texel memory of one 2D texture. Texel (x, y) starts at
// Data + x * TexelSize + y * RowPitch; TexelSize bytes are written per
// texel. The caller sizes the buffer for the region it asks for.
struct STexelBuffer {
  static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_EXPORT;

  std::uint32_t TexelSize = 0; // channel count x storage element size
  std::uint32_t RowPitch = 0;  // texture width x TexelSize
  std::uint8_t *Data = nullptr;
};

// The accessor of the 2D upload instance.
struct STexelBufferAccess {
  using Descriptor = STexelBuffer;

  explicit STexelBufferAccess(const STexelBuffer &buffer) : Buffer(buffer) {}

  std::uint32_t TexelSize() const { return Buffer.TexelSize; }
  std::uint8_t *Row(std::uint32_t y) const {
    return Buffer.Data + std::size_t{y} * Buffer.RowPitch;
  }

  const STexelBuffer &Buffer;
};

extern template class ScalarTypeConversionMatrix<STexelBufferAccess>;

// Converts the request's Region of its Image into the buffer, every channel
// into foreignType, the texture's storage element type (only the low byte
// counts; a type above 16 writes nothing). ChannelCount is the storage
// format's channel count; the texture upload passes the identity map.
// Cannot fail.
void CopyConvertImageRegion(
    const STexelConversionRequest<STexelBuffer> &request,
    std::uint8_t foreignType);

#endif
