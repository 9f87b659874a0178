// TextureContextData.h: the back-end neutral part of texture data: texel
// type, size and validity.
#ifndef GV_RENDER_TEXTURECONTEXTDATA_H
#define GV_RENDER_TEXTURECONTEXTDATA_H

#include "foundation/Size.h"
#include "foundation/TexelType.h"

#include <cstdint>

class CTextureBaseContextData {
public:
  virtual ~CTextureBaseContextData() = default;
  // Texels of level 0.
  virtual std::uint32_t GetTexelCount() const = 0;
  // Whether the back end's native texture or view exists.
  virtual bool IsValid() const = 0;

  // The format actually stored; colour and unspecified at first.
  CTexelType TexelType;
};

class C2DTextureContextData : public CTextureBaseContextData {
public:
  std::uint32_t GetTexelCount() const override {
    return Resolution.Width * Resolution.Height;
  }

  SSize Resolution;
  // Samples per texel, filled by the back end.
  std::uint32_t SampleCount = 0;
};

class C3DTextureContextData : public CTextureBaseContextData {
public:
  std::uint32_t GetTexelCount() const override {
    return Width * Height * Depth;
  }

  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t Depth = 0;
};

#endif
