// BatchSetupContextDataD3D11.h: the Direct3D 11 data of one compiled batch:
// its state objects, the input bindings of its vertex and index buffers,
// and the sampler states and input layout of each shader output, bound
// before each draw.
#ifndef GV_D3D11_BATCHSETUPCONTEXTDATAD3D11_H
#define GV_D3D11_BATCHSETUPCONTEXTDATAD3D11_H

#include "d3d11/BatchStateDescriptionD3D11.h"

#include "render/BatchSetupContextData.h"
#include "render/ComReference.h"

#include <d3d11.h>

#include <array>
#include <cstdint>
#include <vector>

class CContext;
class CShaderOutputCollection;

// The sampler states of one stage of one shader output: Count states from
// position First of the data's sampler state list.
struct SSamplerRangeD3D11 {
  std::uint32_t OutputIndex = 0;
  std::uint32_t Stage = 0; // ORV_SHADER_STAGE_D3D11
  std::uint32_t First = 0;
  std::uint32_t Count = 0;
};

// The input layout of one shader output, owned by the vertex format's
// input-layout cache.
struct SInputLayoutEntryD3D11 {
  std::uint32_t OutputIndex = 0;
  ID3D11InputLayout *pInputLayout = nullptr;
};

// Made once per compile of a batch context, which owns it. Owns its
// rasterizer, depth-stencil, blend and sampler states; the buffers and
// input layouts belong to the buffer and vertex format data, and the
// shader setups to the shader output contexts, all of which the batch
// context depends on. A shader output is named by its index i in the shader
// output collection (its element binding i), the index the renderer passes.
class CBatchSetupContextDataD3D11 : public CBatchSetupContextData {
public:
  // Creates the states from the description and reads the batch context's
  // bindings: index buffer, index set, vertex buffers, vertex format and
  // the input layout of every shader output with a bound context. Throws
  // CCausalException "Failed to create batch setup context data for the
  // batch context at path <path>." with the reason; nothing made stays
  // alive then.
  CBatchSetupContextDataD3D11(ID3D11Device *device,
                              const CContext &batchContext,
                              const CFullBatchStateDescriptionD3D11 &desc);
  ~CBatchSetupContextDataD3D11() override;
  CBatchSetupContextDataD3D11(const CBatchSetupContextDataD3D11 &) = delete;
  CBatchSetupContextDataD3D11 &
  operator=(const CBatchSetupContextDataD3D11 &) = delete;

  // The rasterizer and blend states exist.
  bool IsValid() const override;

  // Appends the sampler states of the output, counts[stage] per stage from
  // the description's settings at each slot (its default settings beyond a
  // stage's vector), and one range per stage, also for count 0. Throws
  // CCausalException "Failed to add sampler state to batch setup context
  // data." for an index beyond the collection or a failed state creation;
  // the states made before stay owned by the data.
  void AddSamplerStates(ID3D11Device *device, std::uint32_t outputIndex,
                        const CFullBatchStateDescriptionD3D11 &desc,
                        const std::array<std::uint32_t, ORVSS11_COUNT> &counts);
  // Orders the sampler ranges by output index, keeping the stage order.
  void SortSamplerRanges();

  // Binds the rasterizer, blend (factor 1, 1, 1, 1, mask 0xFFFFFFFF) and
  // depth-stencil states, the vertex buffers and the index buffer (null
  // without one). Allocates nothing.
  void ApplyBatchStates(ID3D11DeviceContext *context) const;
  // Binds the output's vertex, geometry and pixel sampler states, its input
  // layout and its shader setup, then draws the batch's indices or
  // vertices. An output without an input layout (no bound context) draws
  // nothing. Allocates nothing.
  void DrawShaderOutput(ID3D11DeviceContext *context,
                        std::uint32_t outputIndex) const;

  ID3D11RasterizerState *GetRasterizerState() const {
    return m_pRasterizerState.Get();
  }
  ID3D11DepthStencilState *GetDepthStencilState() const {
    return m_pDepthStencilState.Get();
  }
  ID3D11BlendState *GetBlendState() const { return m_pBlendState.Get(); }
  std::uint32_t GetStencilReference() const { return m_StencilReference; }
  ID3D11Buffer *GetIndexBuffer() const { return m_pIndexBuffer; }
  bool HasIndices32Bit() const { return m_bIndices32Bit; }
  std::uint32_t GetFirstIndex() const { return m_FirstIndex; }
  std::int32_t GetLowestVertex() const { return m_LowestVertex; }
  std::uint32_t GetCount() const { return m_Count; }
  const std::vector<ID3D11Buffer *> &GetVertexBuffers() const {
    return m_vpVertexBuffer;
  }
  // The n offsets, then the n strides.
  const std::vector<UINT> &GetOffsetsAndStrides() const {
    return m_vOffsetAndStride;
  }
  const std::vector<ID3D11SamplerState *> &GetSamplerStates() const {
    return m_vpSamplerState;
  }
  const std::vector<SSamplerRangeD3D11> &GetSamplerRanges() const {
    return m_vSamplerRange;
  }
  const std::vector<SInputLayoutEntryD3D11> &GetInputLayouts() const {
    return m_vInputLayout;
  }

private:
  CComReference<ID3D11RasterizerState> m_pRasterizerState;
  CComReference<ID3D11DepthStencilState> m_pDepthStencilState;
  std::uint32_t m_StencilReference = 0;
  CComReference<ID3D11BlendState> m_pBlendState;
  ID3D11Buffer *m_pIndexBuffer = nullptr;
  bool m_bIndices32Bit = false;
  std::uint32_t m_FirstIndex = 0;
  std::int32_t m_LowestVertex = 0;
  std::uint32_t m_Count = 0;
  std::vector<ID3D11Buffer *> m_vpVertexBuffer;
  std::vector<UINT> m_vOffsetAndStride;
  const CContext *m_pShaderOutputCollectionContext = nullptr;
  const CShaderOutputCollection *m_pShaderOutputCollection = nullptr;
  std::vector<ID3D11SamplerState *> m_vpSamplerState; // owned
  std::vector<SSamplerRangeD3D11> m_vSamplerRange;
  std::vector<SInputLayoutEntryD3D11> m_vInputLayout;
};

#endif
