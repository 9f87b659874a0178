// D3D11ReadBack.h: the read-back instance of the texel conversion template,
// which copies the mapped staging copy of a Direct3D 11 texture or of the
// back buffer into image data, row by row, without the mapping's row padding.
#ifndef GV_TEXEL_D3D11READBACK_H
#define GV_TEXEL_D3D11READBACK_H

#include "foundation/Size.h"
#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include <cstddef>
#include <cstdint>

// A mapped subresource of Width x Height texels, read only. Texture texel
// (x, y) starts at Data + x * TexelSize + y * RowPitch and is image texel
// (x, y). Every field is filled from the texture and its mapping: a brace
// initialiser that leaves Width and Height 0 makes a mapping that gives no
// texel.
struct SMappedTexture {
  static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_IMPORT;

  const void *Data = nullptr;  // the mapped pointer
  std::uint32_t TexelSize = 0; // channels x element size of the texture
  std::uint32_t RowPitch = 0;  // the mapping's, at least Width x TexelSize
  std::uint32_t Width = 0;     // the texture's
  std::uint32_t Height = 0;    // the texture's
};

// The accessor of the read-back instance. The region is clipped to the
// image and to the texture.
struct SMappedTextureAccess {
  using Descriptor = SMappedTexture;

  explicit SMappedTextureAccess(const SMappedTexture &texture)
      : Texture(texture) {}

  std::uint32_t TexelSize() const { return Texture.TexelSize; }
  const std::uint8_t *Row(std::uint32_t y) const {
    return static_cast<const std::uint8_t *>(Texture.Data) +
           std::size_t{y} * Texture.RowPitch;
  }
  SSize Extent() const { return SSize{Texture.Width, Texture.Height}; }

  const SMappedTexture &Texture;
};

extern template class ScalarTypeConversionMatrix<SMappedTextureAccess>;

// Converts the request's Region from the mapped texture into its Image,
// every channel from textureType (the texture's element type) into the
// image's element type; a type above 16 on either side converts nothing.
// ChannelCount is the texture's channel count. An identity ChannelMap.Map
// copies texture channel i into image channel i, channels that TexelSize
// does not cover reading as the default texel (0, 0, 0, one); any other Map
// takes c = 1 + its highest entry among the first ChannelCount, and image
// channel i, for i below c, receives texture channel ChannelMap.Inverse[i].
// Image channels from min(c, image channels) on keep their contents. The
// region is clipped to the image and to Width x Height. False, with nothing
// written, when the clipped region holds texels and the mapping cannot give
// them: Data null, TexelSize 0 or RowPitch below Width x TexelSize; true
// otherwise.
bool CopyConvertImageRegion(
    const STexelConversionRequest<SMappedTexture> &request,
    std::uint8_t textureType);

#endif
