// RendererContextDataD3D9.h: the context of the Direct3D 9 device's
// "RendererFactory" and the renderer data it makes, which clear the bound
// targets and draw batches with their recorded states and shader constants.
#ifndef GV_D3D9_RENDERERCONTEXTDATAD3D9_H
#define GV_D3D9_RENDERERCONTEXTDATAD3D9_H

#include "render/FactoryTemplate.h"

#include "render/FactoryContext.h"
#include "render/RendererContextData.h"

#include <d3d9.h>

#include <cstdint>
#include <vector>

class CBatchContext;
class CDeviceContextD3D9;
class CIndexBufferContextDataD3D9;
class CShaderSetupD3D9;

// Compiles under any parent: renderer data take the renderer's own
// "Device" context.
class CRendererFactoryContextD3D9 : public CRendererFactoryContext {
public:
  bool DoCompile() override { return true; }

  // New renderer data for the renderer context, owned by the caller, with
  // the shader output bound at its "ShaderOutputBinding". Null while the
  // renderer context is resolved or less, and when its "Device" context is
  // not a Direct3D 9 device context.
  CRendererContextData *CreateRendererData(CContext *rendererContext) override;
};

// Made while the renderer compiles; owns nothing and keeps nothing between
// calls.
class CRendererContextDataD3D9 : public CRendererContextData {
public:
  CRendererContextDataD3D9(
      const CNamedBindingContext<CShaderOutputCollection> *outputBinding,
      CDeviceContextD3D9 &deviceContext);
  ~CRendererContextDataD3D9() override;

  // Depth and stencil first (depth 1.0, the stencil value), in the parts
  // flagged; then, with clearColor, render target i filled with colors[i]
  // as bytes, for the targets bound.
  void Clear(const std::vector<CClearColor> &colors, bool clearColor,
             bool clearDepth, std::uint8_t stencil, bool clearStencil) override;
  // Draws the batches in list order with DrawBatchD3D9.
  void RenderBatches(const std::vector<CBatchContext *> &batches) override;
  bool IsValid() const override { return true; }

  CDeviceContextD3D9 &GetDeviceContext() const { return *m_pDeviceContext; }

private:
  CDeviceContextD3D9 *m_pDeviceContext;
};

// What one batch draws: indices [First, End) of IndexBuffer (none: vertices
// from First on), using the vertices [MinimumVertexIndex, VertexEnd).
struct SBatchRangeD3D9 {
  const CIndexBufferContextDataD3D9 *IndexBuffer = nullptr;
  std::uint32_t First = 0;
  std::uint32_t End = 0;
  std::uint32_t MinimumVertexIndex = 0;
  std::uint32_t VertexEnd = 0;

  // Whole triangles of the range; 0 for an empty or reversed one.
  std::uint32_t GetTriangleCount() const {
    return End > First ? (End - First) / 3 : 0;
  }
};

// The batch's subset when it draws one, else all indices of its index
// buffer, else all vertices of its vertex buffer collection (of its vertex
// format without one). A subset that ends before it begins is empty.
SBatchRangeD3D9 GetBatchRangeD3D9(const CBatchContext &batch);

// Draws one batch of the renderer: skipped when its shader pack serves
// another collection, its output has no Direct3D 9 shader setup, there is
// nothing to draw or no whole triangle, or a state block fails to apply.
// Otherwise the device's default states, the batch's states and the shader
// setup's states are applied in that order, the constants are uploaded and
// one triangle-list draw follows.
void DrawBatchD3D9(CDeviceContextD3D9 &deviceContext,
                   const CRendererContextData &renderer,
                   const CBatchContext &batch);

// The draw of a range once the batch's block and shader setup are known;
// the steps of DrawBatchD3D9 after its lookups.
void DrawBatchRangeD3D9(CDeviceContextD3D9 &deviceContext,
                        IDirect3DStateBlock9 *batchStates,
                        const CShaderSetupD3D9 &shaderSetup,
                        const SBatchRangeD3D9 &range);

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CRendererFactoryContextD3D9>);

#endif
