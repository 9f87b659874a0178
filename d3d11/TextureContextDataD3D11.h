// TextureContextDataD3D11.h: the Direct3D 11 part of texture data, its four
// views and the flag that asks for a resolve and new mips before the next
// sampling, and the 2D and volume texture data built on it.
#ifndef GV_D3D11_TEXTURECONTEXTDATAD3D11_H
#define GV_D3D11_TEXTURECONTEXTDATAD3D11_H

#include "render/TextureContextData.h"

#include <d3d11.h>

// Owns one reference to each view it holds (any may be null). The texture
// resources are reached through the views, which keep them alive. Main
// thread only.
class CTextureContextDataD3D11 {
public:
  // Releases the shader-resource, render-target, unordered-access and
  // depth-stencil views in that order.
  virtual ~CTextureContextDataD3D11();
  CTextureContextDataD3D11(const CTextureContextDataD3D11 &) = delete;
  CTextureContextDataD3D11 &
  operator=(const CTextureContextDataD3D11 &) = delete;

  // Takes over the reference of each given view (none is added) and
  // releases the views held before, render-target, unordered-access,
  // shader-resource and depth-stencil in that order.
  void SetViews(ID3D11ShaderResourceView *shaderResourceView,
                ID3D11RenderTargetView *renderTargetView,
                ID3D11UnorderedAccessView *unorderedAccessView,
                ID3D11DepthStencilView *depthStencilView);

  // For a texture written since it was last sampled: resolves the written
  // resource into the sampled one when they differ (a multisampled target
  // with its resolve texture), then, when the texture can be drawn into or
  // written by compute shaders, regenerates the mips of the shader-resource
  // view. Depth-stencil textures get neither. Leaves the flag alone.
  void PrepareForSampling(ID3D11DeviceContext *context);

  ID3D11ShaderResourceView *GetShaderResourceView() const {
    return m_pShaderResourceView;
  }
  ID3D11RenderTargetView *GetRenderTargetView() const {
    return m_pRenderTargetView;
  }
  ID3D11UnorderedAccessView *GetUnorderedAccessView() const {
    return m_pUnorderedAccessView;
  }
  ID3D11DepthStencilView *GetDepthStencilView() const {
    return m_pDepthStencilView;
  }
  // Whether the texture can be written: a render-target, unordered-access
  // or depth-stencil view is held.
  bool HasOutputView() const {
    return m_pRenderTargetView || m_pUnorderedAccessView || m_pDepthStencilView;
  }

  // Set when the texture is bound as an output; cleared by whoever prepares
  // it for sampling.
  bool NeedsPreparation() const { return m_bNeedsPreparation; }
  void SetNeedsPreparation(bool needs) { m_bNeedsPreparation = needs; }

protected:
  CTextureContextDataD3D11() = default;

private:
  ID3D11ShaderResourceView *m_pShaderResourceView = nullptr;
  ID3D11RenderTargetView *m_pRenderTargetView = nullptr;
  ID3D11UnorderedAccessView *m_pUnorderedAccessView = nullptr;
  ID3D11DepthStencilView *m_pDepthStencilView = nullptr;
  bool m_bNeedsPreparation = false;
};

// A 2D texture; its constructors, which make the texture and its views,
// belong to the texture factory.
class C2DTextureContextDataD3D11 : public C2DTextureContextData,
                                   public CTextureContextDataD3D11 {
public:
  ~C2DTextureContextDataD3D11() override;
  // A shader-resource or a depth-stencil view is held.
  bool IsValid() const override;

protected:
  C2DTextureContextDataD3D11() = default;
};

// A volume texture; its constructors belong to the texture factory.
class C3DTextureContextDataD3D11 : public C3DTextureContextData,
                                   public CTextureContextDataD3D11 {
public:
  ~C3DTextureContextDataD3D11() override;
  // A shader-resource or a depth-stencil view is held.
  bool IsValid() const override;

protected:
  C3DTextureContextDataD3D11() = default;
};

#endif
