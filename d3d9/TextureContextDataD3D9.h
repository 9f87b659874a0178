// TextureContextDataD3D9.h: the Direct3D 9 part of texture data and the 2D
// and volume texture data that own their textures and surfaces.
#ifndef GV_D3D9_TEXTURECONTEXTDATAD3D9_H
#define GV_D3D9_TEXTURECONTEXTDATAD3D9_H

#include "render/TextureContextData.h"

#include <d3d9.h>

#include <cstdint>
#include <vector>

class CImageData;
struct SVolumeSize;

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

// 2D colour textures (Texture a 2D texture), depth-stencil surfaces
// (DepthStencilSurface, Texture null) and shader-readable depth textures
// (Texture, with its level 0 as DepthStencilSurface); owns both. The
// constructors never throw: a step that fails leaves the data invalid, with
// every object obtained on the way released.
class C2DTextureContextDataD3D9 : public C2DTextureContextData,
                                  public CTextureContextDataD3D9 {
public:
  // An empty colour texture to render into; mip level count 0 is the
  // whole chain.
  struct SColorTarget {
    SSize Size;
    std::uint32_t MipLevelCount = 0;
  };
  // A depth-stencil surface, or a depth texture that shaders read.
  struct SDepthStencil {
    SSize Size;
    std::uint32_t SampleCount = 1;
    bool Readable = false;
  };

  // A sampled texture of the image's size whose levels the device
  // generates: always four unsigned normalised 8-bit channels
  // (D3DFMT_A8R8G8B8), whatever the image holds; the texel type's vector
  // type is not used. Nothing is made for a depth-stencil texel type, a
  // null device, or a device that changes the size.
  C2DTextureContextDataD3D9(IDirect3DDevice9 *device, CTexelType texelType,
                            const CImageData &image);
  // A render-target texture in the format of the texel type's vector type
  // (records the stored texel format and the render-target flag).
  C2DTextureContextDataD3D9(IDirect3DDevice9 *device, CTexelType texelType,
                            const SColorTarget &target);
  // By the depth-stencil type: 0 D3DFMT_D32F_LOCKABLE, 5 D3DFMT_D16, any
  // other D3DFMT_D24S8, multisampled as asked. A readable request of one
  // sample makes a D3DFMT_INTZ depth texture instead, when the device
  // takes that format; readable requests of more samples make nothing.
  // Records category 1, the depth-stencil type, the size and the sample
  // count.
  C2DTextureContextDataD3D9(IDirect3DDevice9 *device, CTexelType texelType,
                            const SDepthStencil &target);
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
  // A volume texture in the format of the texel type's vector type (or its
  // fall-back when the device cannot generate its levels), filled slice by
  // slice, whose levels the device generates. Nothing is made for a
  // depth-stencil texel type, a null device, fewer slices than the depth,
  // or a slice that is null or not of the volume's width and height.
  // Records the stored texel format and the size.
  C3DTextureContextDataD3D9(IDirect3DDevice9 *device, CTexelType texelType,
                            const SVolumeSize &size,
                            const std::vector<const CImageData *> &slices);
  ~C3DTextureContextDataD3D9() override;

  std::uint32_t GetTexelCount() const override {
    return C3DTextureContextData::GetTexelCount();
  }
  bool IsValid() const override { return Texture != nullptr; }

protected:
  C3DTextureContextDataD3D9() = default;
};

#endif
