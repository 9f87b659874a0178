// TextureContextDataD3D9.h: the Direct3D 9 part of texture data and the 2D
// and volume texture data that own their textures and surfaces.
#ifndef GV_D3D9_TEXTURECONTEXTDATAD3D9_H
#define GV_D3D9_TEXTURECONTEXTDATAD3D9_H

#include "render/TextureContextData.h"

#include <d3d9.h>

#include <cstdint>

// Owns one reference of its texture (null when none). RenderTarget is set
// for colour textures made to be rendered into.
class CTextureContextDataD3D9 {
public:
  virtual ~CTextureContextDataD3D9();

  IDirect3DBaseTexture9 *Texture = nullptr;
  bool RenderTarget = false;

protected:
  CTextureContextDataD3D9() = default;
};

// 2D colour textures (Texture a 2D texture) and depth-stencil surfaces
// (DepthStencilSurface, Texture null); owns both.
class C2DTextureContextDataD3D9 : public C2DTextureContextData,
                                  public CTextureContextDataD3D9 {
public:
  ~C2DTextureContextDataD3D9() override;

  std::uint32_t GetTexelCount() const override {
    return C2DTextureContextData::GetTexelCount();
  }
  // The texture or the depth-stencil surface exists.
  bool IsValid() const override;

  // Texture as a 2D texture; null without one.
  IDirect3DTexture9 *Get2DTexture() const {
    return static_cast<IDirect3DTexture9 *>(Texture);
  }

  IDirect3DSurface9 *DepthStencilSurface = nullptr;

protected:
  C2DTextureContextDataD3D9() = default;
};

class C3DTextureContextDataD3D9 : public C3DTextureContextData,
                                  public CTextureContextDataD3D9 {
public:
  ~C3DTextureContextDataD3D9() override;

  std::uint32_t GetTexelCount() const override {
    return C3DTextureContextData::GetTexelCount();
  }
  bool IsValid() const override { return Texture != nullptr; }

protected:
  C3DTextureContextDataD3D9() = default;
};

#endif
