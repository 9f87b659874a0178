// RendererContextDataD3D11.cpp: clearing the bound targets and drawing a
// renderer's batches.
#include "d3d11/RendererContextDataD3D11.h"

#include "d3d11/BatchSetupContextDataD3D11.h"
#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/TextureContextDataD3D11.h"

#include "render/Batch.h"

#include "framework/BoundContext.h"

#include <typeinfo>

namespace {

// Bound targets are this back end's texture data: SetRenderTargets binds
// no other.
C2DTextureContextDataD3D11 *OwnTexture(C2DTextureContextData *data) {
  return static_cast<C2DTextureContextDataD3D11 *>(data);
}

// The batch's setup data when the Direct3D 11 batch-setup factory made
// them; null otherwise. A type comparison, not a cast through the class
// tree, as it runs once per batch and frame.
const CBatchSetupContextDataD3D11 *SetupDataOf(const CBatchContext &batch) {
  const CBatchSetupContextData *data = batch.GetBatchSetupData();
  if (!data || typeid(*data) != typeid(CBatchSetupContextDataD3D11))
    return nullptr;
  return static_cast<const CBatchSetupContextDataD3D11 *>(data);
}

} // namespace

CRendererContextDataD3D11::CRendererContextDataD3D11(
    const CNamedBindingContext<CShaderOutputCollection> *outputBinding,
    CDeviceContextD3D11 &deviceContext, std::uint32_t outputIndex)
    : CRendererContextData(outputBinding), m_pDeviceContext(&deviceContext),
      m_OutputIndex(outputIndex) {}

CRendererContextDataD3D11::~CRendererContextDataD3D11() = default;

void CRendererContextDataD3D11::Clear(const std::vector<CClearColor> &colors,
                                      bool clearColor, bool clearDepth,
                                      std::uint8_t stencil, bool clearStencil) {
  ID3D11DeviceContext *context = m_pDeviceContext->GetImmediateContext();
  if (!context)
    return;
  if (clearColor) {
    if (m_pDeviceContext->IsBackBufferBound()) {
      // Only while it is bound: a pass that binds a depth target alone
      // must not wipe the frame drawn so far.
      if (ID3D11RenderTargetView *view = m_pDeviceContext->GetBackBufferView();
          view && !colors.empty())
        context->ClearRenderTargetView(view, colors[0].data());
    } else {
      const std::vector<C2DTextureContextData *> &targets =
          m_pDeviceContext->GetBoundColorTargets();
      for (std::size_t i = 0; i < targets.size() && i < colors.size(); ++i)
        if (ID3D11RenderTargetView *view =
                OwnTexture(targets[i])->GetRenderTargetView())
          context->ClearRenderTargetView(view, colors[i].data());
    }
  }
  if (clearDepth || clearStencil) {
    C2DTextureContextData *depth = m_pDeviceContext->GetBoundDepthTarget();
    ID3D11DepthStencilView *view =
        depth ? OwnTexture(depth)->GetDepthStencilView() : nullptr;
    if (view)
      context->ClearDepthStencilView(
          view,
          (clearDepth ? UINT{D3D11_CLEAR_DEPTH} : 0u) |
              (clearStencil ? UINT{D3D11_CLEAR_STENCIL} : 0u),
          1.0f, stencil);
  }
}

void CRendererContextDataD3D11::RenderBatches(
    const std::vector<CBatchContext *> &batches) {
  m_pDeviceContext->UnbindUnorderedAccessViews();
  ID3D11DeviceContext *context = m_pDeviceContext->GetImmediateContext();
  if (!context)
    return;
  const CContextBinding &shader = CBatch::GetStaticBindingTable().Shader;
  for (const CBatchContext *batch : batches) {
    if (!batch || batch->HasNothingToDraw())
      continue;
    if (!GetShaderOutputContext(GetBoundContextAs<CContext>(batch, shader)))
      continue;
    const CBatchSetupContextDataD3D11 *data = SetupDataOf(*batch);
    if (!data)
      continue;
    data->ApplyBatchStates(context);
    data->DrawShaderOutput(context, m_OutputIndex);
  }
}
