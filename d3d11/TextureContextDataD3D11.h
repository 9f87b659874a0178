// TextureContextDataD3D11.h: the Direct3D 11 part of texture data, its four
// views and the flag that asks for a resolve and new mips before the next
// sampling, and the 2D and volume texture data built on it.
#ifndef GV_D3D11_TEXTURECONTEXTDATAD3D11_H
#define GV_D3D11_TEXTURECONTEXTDATAD3D11_H

#include "d3d11/SetupDataTable.h"

#include "render/FactoryContext.h"
#include "render/TextureContextData.h"

#include <d3d11.h>

#include <array>
#include <cstdint>
#include <vector>

class CImageData;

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

  // A shader setup bound the shader-resource view at this slot of the stage
  // (ORV_SHADER_STAGE_D3D11). Slots a later setup leaves alone keep their
  // views, so the texture may still be bound there.
  void NoteBoundAsInput(std::uint32_t stage, std::uint32_t slot);
  // Before the texture is bound as an output: empties the slots noted since
  // the last call, so that no stage still reads the texture while it is
  // written (the runtime would unbind it itself and report the hazard).
  // Slots that another view took over meanwhile are emptied too; every draw
  // and dispatch binds its own views again. No call when nothing is noted.
  void UnbindAsInput(ID3D11DeviceContext *context) {
    if (m_bInputNoted)
      UnbindNotedInputs(context);
  }

protected:
  CTextureContextDataD3D11() = default;

private:
  // UnbindAsInput once a slot is noted.
  void UnbindNotedInputs(ID3D11DeviceContext *context);

  // The noted slots of one stage: First to End - 1; empty when End is 0.
  struct SInputSlots {
    std::uint32_t First = 0;
    std::uint32_t End = 0;
  };
  std::array<SInputSlots, ORVSS11_COUNT> m_aInputSlots{};
  // Whether any stage has noted slots: render targets are bound far more
  // often than they were sampled just before.
  bool m_bInputNoted = false;

  ID3D11ShaderResourceView *m_pShaderResourceView = nullptr;
  ID3D11RenderTargetView *m_pRenderTargetView = nullptr;
  ID3D11UnorderedAccessView *m_pUnorderedAccessView = nullptr;
  ID3D11DepthStencilView *m_pDepthStencilView = nullptr;
  bool m_bNeedsPreparation = false;
};

// A 2D texture. Its constructors, used by the texture factory, make the
// texture and its views; they never throw and never log: a refused input or
// a failed Direct3D call (an exhausted memory included) leaves the data
// without views, and IsValid false.
class C2DTextureContextDataD3D11 : public C2DTextureContextData,
                                   public CTextureContextDataD3D11 {
public:
  // An immutable texture holding the image converted into the storage
  // format of the texel type's vector type (or its fallback when the device
  // cannot make 2D textures of it), with its full mip chain computed here;
  // a shader-resource view only. Refuses depth-stencil texel types and
  // empty images.
  C2DTextureContextDataD3D11(ID3D11Device *device, CTexelType texelType,
                             const CImageData &image) noexcept;
  // A colour texture drawn into or written by compute shaders; mipLevels 0
  // is the full chain. With several samples and no multisampled view, the
  // render-target view is on a multisampled one-level texture and the
  // shader-resource view on a one-sample resolve texture.
  C2DTextureContextDataD3D11(ID3D11Device *device, CTexelType texelType,
                             SSize size, std::uint32_t sampleCount,
                             std::uint32_t sampleQuality,
                             std::uint32_t mipLevels,
                             bool multisampledShaderResource, bool renderTarget,
                             bool unorderedAccess) noexcept;
  // A one-level depth-stencil texture with its depth-stencil view and, when
  // shaderResource is set, a view that shaders read. Refuses colour texel
  // types and a multisampled texture read through a one-sample view.
  C2DTextureContextDataD3D11(ID3D11Device *device, CTexelType texelType,
                             SSize size, std::uint32_t sampleCount,
                             std::uint32_t sampleQuality,
                             bool multisampledShaderResource,
                             bool shaderResource) noexcept;
  ~C2DTextureContextDataD3D11() override;
  // A shader-resource or a depth-stencil view is held.
  bool IsValid() const override;

protected:
  C2DTextureContextDataD3D11() = default;
};

// A volume texture; its constructor belongs to the texture factory and
// fails as the 2D constructors do.
class C3DTextureContextDataD3D11 : public C3DTextureContextData,
                                   public CTextureContextDataD3D11 {
public:
  // An immutable volume of size.Depth slices, slice i converted from
  // slices[i] into the texel rectangle at the slice's origin (the rest of
  // the slice stays zero), with its full mip chain; a shader-resource view
  // only. Refuses, before anything is made, a depth-stencil texel type, an
  // empty volume, fewer slices than the depth, a null slice and a slice
  // wider or taller than the volume.
  C3DTextureContextDataD3D11(
      ID3D11Device *device, CTexelType texelType, const SVolumeSize &size,
      const std::vector<const CImageData *> &slices) noexcept;
  ~C3DTextureContextDataD3D11() override;
  // A shader-resource or a depth-stencil view is held.
  bool IsValid() const override;

protected:
  C3DTextureContextDataD3D11() = default;
};

#endif
