// ShaderSetupD3D11.h: CShaderSetupD3D11, one shader output's setup of a
// Direct3D 11 shader: which views go to which slots, which rendered textures
// to prepare, and the binding before each draw or dispatch.
#ifndef GV_D3D11_SHADERSETUPD3D11_H
#define GV_D3D11_SHADERSETUPD3D11_H

#include "d3d11/SetupDataTable.h"

#include "render/ShaderSetup.h"

#include <d3d11.h>

#include <array>
#include <cstdint>
#include <vector>

class C2DTextureContextDataD3D11;
class CGPUShaderD3D11;
class CTextureContextDataD3D11;

// Resolved once at construction from the GPU shader's setup data tables and
// the setup values; binding walks plain arrays. Holds no references: the
// views and texture data belong to the texture contexts, and the setup is
// rebuilt whenever a texture it samples makes new data (its shader output
// leaves the compiled state first).
class CShaderSetupD3D11 : public CShaderSetup {
public:
  // Throws CCausalException "Creation of a shader setup failed." when a
  // texture or read-write texture binding cannot be resolved, or when the
  // value of a constant holds elements of another type than its source (the
  // cause names the constant).
  CShaderSetupD3D11(CGPUShaderD3D11 *shader,
                    const std::vector<const CValue *> &values,
                    const std::vector<CFunctionContext *> &functionContexts);
  ~CShaderSetupD3D11() override;

  // Before each draw or dispatch: prepares the rendered textures whose flag
  // is set (and clears it), applies the shader, fills and binds the
  // constant buffers, then binds the views of the vertex, geometry, pixel
  // and compute stages from slot 0 (an empty list binds none), and notes
  // with each rendered texture the slots it now occupies, which are emptied
  // before it is next bound as an output. Allocates nothing.
  void BindShaderSetupD3D11(ID3D11DeviceContext *context);

  CGPUShaderD3D11 &GetGPUShaderD3D11() const { return *m_pShader; }
  // Texture data that can be written and are sampled here, sorted by
  // address, each once.
  const std::vector<CTextureContextDataD3D11 *> &GetTexturesToPrepare() const {
    return m_vpTextureToPrepare;
  }
  // The views of a stage (ORV_SHADER_STAGE_D3D11) by texture slot, null in
  // slots no binding uses.
  const std::vector<ID3D11ShaderResourceView *> &
  GetShaderResourceViews(std::uint32_t stage) const {
    return m_avpShaderResourceView[stage];
  }
  // The compute stage's read-write textures by unordered-access slot, null
  // in slots no binding uses.
  const std::vector<C2DTextureContextDataD3D11 *> &
  GetReadWriteTextures() const {
    return m_vpReadWriteTexture;
  }

private:
  // A texture to prepare bound at a slot of a stage.
  struct SRenderedInput {
    CTextureContextDataD3D11 *Texture;
    std::uint32_t Stage;
    std::uint32_t Slot;
  };

  CGPUShaderD3D11 *m_pShader;
  std::vector<SRenderedInput> m_vRenderedInput;
  std::vector<CTextureContextDataD3D11 *> m_vpTextureToPrepare;
  std::array<std::vector<ID3D11ShaderResourceView *>, ORVSS11_COUNT>
      m_avpShaderResourceView;
  std::vector<C2DTextureContextDataD3D11 *> m_vpReadWriteTexture;
};

// Fills the view list of the stage from its table's texture bindings: the
// shader-resource view of the texture data sampled by the sampler value at
// each binding's setup data index, at the binding's texture slot (the list
// grows to the highest slot, null in between). Texture data with a
// render-target, unordered-access or depth-stencil view are appended to
// the textures to prepare. False when a value is no sampler value, has no
// sampler context, the sampler has no bound texture context, or the
// texture's data is not Direct3D 11 texture data.
bool CollectStageShaderResourcesD3D11(
    const SetupDataTableArray &tables,
    std::vector<ID3D11ShaderResourceView *> &views,
    std::vector<CTextureContextDataD3D11 *> &texturesToPrepare,
    std::uint32_t stage, const std::vector<const CValue *> &values);

// Fills the read-write texture list from the compute stage's read-write
// texture bindings, by unordered-access slot. False when a value is no
// read-write texture value, has no texture context, or its data is not
// Direct3D 11 2D texture data with an unordered-access view.
bool CollectReadWriteTexturesD3D11(
    const SetupDataTableArray &tables,
    std::vector<C2DTextureContextDataD3D11 *> &textures,
    const std::vector<const CValue *> &values);

#endif
