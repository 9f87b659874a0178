// DepthStencilTexture.h: depth-stencil textures, bound mutually with the
// renderer that draws into them, the smart one that takes its texture from
// the render-target manager, and their contexts.
#ifndef GV_IMAGE_DEPTHSTENCILTEXTURE_H
#define GV_IMAGE_DEPTHSTENCILTEXTURE_H

#include "image/RenderTarget.h"

#include <cstdint>
#include <string>

class CRendererContext;

extern template class CTypedBinding<CRendererContext, CComponent>;

// Binds its renderer as "Renderer". Archives hold the C2DOutputTexture part
// as "BaseType" (with Resolution, nSample and Multisampled, so that a copy
// keeps its size).
class C2DDepthStencilTextureBase : public C2DOutputTexture {
public:
  class C2DDepthStencilTextureBaseTable : public CBindingTable {
  public:
    C2DDepthStencilTextureBaseTable();
    CTypedBinding<CRendererContext, CComponent> Renderer;
  };

  ~C2DDepthStencilTextureBase() override;

  static C2DDepthStencilTextureBaseTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;

protected:
  explicit C2DDepthStencilTextureBase(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(C2DDepthStencilTextureBase)

// A depth-stencil texture whose texture the render-target manager lends
// it. Archives hold the C2DDepthStencilTextureBase part as "BaseType".
class CSmart2DDepthStencilTexture : public C2DDepthStencilTextureBase {
public:
  class CSmart2DDepthStencilTextureTable : public CBindingTable {
  public:
    CSmart2DDepthStencilTextureTable();
    CTypedBinding<CRenderTargetManagerContext, CComponent> RenderTargetManager;
  };

  // Archive loading: D24_UNORM_S8_DEPTH, 0 x 0, one sample, not
  // multisampled, no references.
  explicit CSmart2DDepthStencilTexture(const std::string &name);
  // D32_FLOAT, multisampled; references "RenderTargetManager", "Renderer"
  // and "Device" to the paths.
  CSmart2DDepthStencilTexture(const std::string &name, SSize resolution,
                              std::uint32_t sampleCount,
                              const std::string &rendererPath,
                              const std::string &managerPath,
                              const std::string &devicePath);
  // D16_UNORM; "Device" → "/Engine/Device" and "RenderTargetManager" →
  // "Renderer/RenderTargetManager"; the builder adds "Renderer".
  CSmart2DDepthStencilTexture(const std::string &name, SSize resolution,
                              std::uint32_t sampleCount, bool multisampled);
  ~CSmart2DDepthStencilTexture() override;

  static CSmart2DDepthStencilTextureTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CSmart2DDepthStencilTexture)

class C2DDepthStencilTextureBaseContext : public C2DTextureBaseContext {
public:
  ~C2DDepthStencilTextureBaseContext() override;

  // Throws CCausalException when the renderer does not bind this context as
  // its "DepthStencilTexture" or the texel type is not depth-stencil.
  void ValidateRendererBinding() const;
};

class CSmart2DDepthStencilTextureContext
    : public C2DDepthStencilTextureBaseContext {
public:
  ~CSmart2DDepthStencilTextureContext() override;

  bool DoCompile() override;
  // Forgets the texture; the manager owns it.
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;
};

// "Optimized" for moment quantization mode 1, else empty.
std::string MomentQuantizationSuffix(std::uint32_t mode);

#endif
