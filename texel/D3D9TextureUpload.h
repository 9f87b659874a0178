// D3D9TextureUpload.h: the upload instance of the texel conversion template
// for Direct3D 9 2D textures, which writes image data into the locked top
// level of a system-memory texture.
#ifndef GV_TEXEL_D3D9TEXTUREUPLOAD_H
#define GV_TEXEL_D3D9TEXTUREUPLOAD_H

#include "foundation/Size.h"
#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include <d3d9.h>

#include <cstddef>
#include <cstdint>

// The locked level that an upload fills: texel (x, y) lies at
// Data + x * TexelSize + y * Pitch, with TexelSize the channel count times
// the element size of the texture's format. Owner, Data and Pitch are what
// the texture context data and its D3DLOCKED_RECT give.
struct SLockedTexelTarget {
  static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_EXPORT;

  void *Owner = nullptr;       // the texture context data; never read
  std::uint32_t TexelSize = 0; // bytes stored per texel
  void *Data = nullptr;        // D3DLOCKED_RECT::pBits
  INT Pitch = 0;               // D3DLOCKED_RECT::Pitch
};

// The accessor of the upload instance. Addresses are formed in size_t, so
// that no product wraps. Its extent holds no texel for a level without data
// or with a negative pitch, and only the columns whose bytes end within the
// pitch, so that a row never runs into the next one or past the level.
struct SLockedTexelTargetAccess {
  using Descriptor = SLockedTexelTarget;

  explicit SLockedTexelTargetAccess(const SLockedTexelTarget &target)
      : Target(target) {}

  std::uint32_t TexelSize() const { return Target.TexelSize; }
  std::uint8_t *Row(std::uint32_t y) const {
    return static_cast<std::uint8_t *>(Target.Data) +
           std::size_t{y} * static_cast<std::uint32_t>(Target.Pitch);
  }
  SSize Extent() const;

  const SLockedTexelTarget &Target;
};

extern template class ScalarTypeConversionMatrix<SLockedTexelTargetAccess>;

// Converts the request's Region of its Image into the locked level, every
// channel into foreignType, the texture's element type (only the low byte
// counts; a type above 16, like an image type above 16, writes nothing).
// ChannelCount is the format's channel count; ChannelMap is the identity,
// or (2, 1, 0, 3) for the formats that store blue first, such as
// D3DFMT_A8R8G8B8. Bytes outside the region's texels, the padding of every
// row included, keep their contents. Cannot fail.
void CopyConvertImageRegion(
    const STexelConversionRequest<SLockedTexelTarget> &request,
    std::uint8_t foreignType);

#endif
