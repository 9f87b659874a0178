// Renderer.h: the renderer, the workload that draws one batch set into its
// render targets (or the back buffer), its context, and the camera context
// that writes a camera's matrices into the constant manager.
#ifndef GV_RENDER_RENDERER_H
#define GV_RENDER_RENDERER_H

#include "render/BatchSet.h"
#include "render/ConstantManagerContext.h"
#include "render/RendererContextData.h"
#include "render/Workload.h"

#include "framework/DataSourceContext.h"

#include "persistence/Archive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class C2DDepthStencilTextureBaseContext;
class C2DTextureContextData;
class CCameraContext;

extern template class CTypedBinding<CBatchSetContext, CComponent>;
extern template class CTypedBinding<C2DDepthStencilTextureBaseContext,
                                    CComponent>;
extern template class CTypedBinding<CCameraContext, CComponent>;
extern template class CTypedBinding<CDataSourceContext, CComponent>;

// Each frame: binds and clears the targets, gathers the batch tree and
// hands it to the back end's renderer data.
class CRendererContext : public CWorkloadContext {
public:
  ~CRendererContext() override;

  // Checks the background colour, the batch set's device and the targets,
  // then gets the renderer data from the device's renderer factory. Throws
  // CCausalException.
  bool DoCompile() override;
  // Deletes the renderer data.
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;

  // False, with nothing cleared or drawn, when the targets cannot be bound;
  // the first such frame after a compile logs one error naming the
  // renderer and its target count. Allocates nothing once the lists have
  // grown to their frame sizes.
  bool Execute() override;
  // Binds the colour targets (the back buffer without a collection) and the
  // depth target, then writes the viewport into the constant manager.
  bool BindOutputs();
  // Clears depth and stencil, and the colours when "BackgroundColor" is
  // bound.
  void ClearTargets();

  CRendererContextData *GetRendererData() const { return m_pData.get(); }
  const std::vector<CBatchContext *> &GetBatches() const { return m_vBatches; }

private:
  CContext *Bound(std::uint32_t index) const;
  std::uint32_t CollectionSize(const CContext *collection) const;

  std::unique_ptr<CRendererContextData> m_pData;
  std::vector<CBatchContext *> m_vBatches;
  // Reused every frame.
  std::vector<C2DTextureContextData *> m_vTargets;
  std::vector<CClearColor> m_vColors;
  // The device refused the targets since the last compile, and said so.
  bool m_bBindFailureReported = false;
  // Binding indices found at compile.
  std::uint32_t m_nCollection = 0;
  std::uint32_t m_nManager = 0;
  std::uint32_t m_nDevice = 0;
  std::uint32_t m_nBatchSet = 0;
  std::uint32_t m_nDepth = 0;
  std::uint32_t m_nCamera = 0;
  std::uint32_t m_nBackground = 0;
  std::uint32_t m_nConstants = 0;
};

// Draws the batch set bound as "BatchSet" with the shader output selected
// by "ShaderOutputBinding". References "RenderTargetManager" →
// "/Engine/RenderTargetManager". Archives hold the CWorkload part as
// "BaseType".
//
// The table and the virtual operations are inline: "ShaderOutputBinding"
// is a binding of a class only declared here, so a renderer is made, and
// registered with the archives, only where that class exists. The context
// reads the bindings by name.
class CRenderer : public CWorkload {
public:
  class CRendererTable : public CBindingTable {
  public:
    CRendererTable()
        : CBindingTable(&CWorkload::GetStaticBindingTable()),
          BatchSet("BatchSet", false, ORVCS_COMPILED, false),
          ShaderOutputBinding("ShaderOutputBinding", false, ORVCS_COMPILED,
                              false),
          DepthStencilTexture("DepthStencilTexture", true, ORVCS_RESOLVED,
                              false),
          Camera("Camera", true, ORVCS_DEFINED, false),
          BackgroundColor("BackgroundColor", true, ORVCS_COMPILED, false),
          ConstantManager("ConstantManager", true, ORVCS_DEFINED, false) {
      AddBinding(&BatchSet);
      AddBinding(&ShaderOutputBinding);
      AddBinding(&DepthStencilTexture);
      AddBinding(&Camera);
      AddBinding(&BackgroundColor);
      AddBinding(&ConstantManager);
    }

    CTypedBinding<CBatchSetContext, CComponent> BatchSet;
    CTypedBinding<CNamedBindingContext<CShaderOutputCollection>, CComponent>
        ShaderOutputBinding;
    CTypedBinding<C2DDepthStencilTextureBaseContext, CComponent>
        DepthStencilTexture;
    CTypedBinding<CCameraContext, CComponent> Camera;
    CTypedBinding<CDataSourceContext, CComponent> BackgroundColor;
    CTypedBinding<CConstantManagerContext, CComponent> ConstantManager;
  };

  explicit CRenderer(const std::string &name = "Renderer") : CWorkload(name) {
    AddReferenceString("RenderTargetManager", "/Engine/RenderTargetManager");
  }
  ~CRenderer() override = default;

  static CRendererTable &GetStaticBindingTable() {
    static CRendererTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
  // A new CRendererContext.
  CContext *CreateContext() override { return new CRendererContext(); }

private:
  GV_DECLARE_SERIALIZE();
};

template <class Archive>
void CRenderer::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CWorkload>(*this));
}

GV_EXPORT_KEY(CRenderer)

// The context of a camera definition: compiles when both matrices are 4 x 4
// floats. A camera's matrices follow the one convention of matrix values:
// At(r, c) is m_rc of a row-vector transform (translation in row 3), stored
// untransposed, and shaders receive them as they are.
class CCameraContext : public CContext {
public:
  ~CCameraContext() override;

  bool DoCompile() override;
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;

  // Copies the view-to-world and view-to-projection matrices unchanged into
  // the constants of the same names of the bound constant manager, once
  // each. Allocates nothing.
  void WriteCameraConstants();
};

#endif
