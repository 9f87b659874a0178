// RendererContextDataD3D9.cpp: the renderer factory context, clearing the
// bound targets and drawing a renderer's batches.
#include "d3d9/RendererContextDataD3D9.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"
#include "d3d9/BufferContextDataD3D9.h"
#include "d3d9/DeviceContextD3D9.h"
#include "d3d9/GPUShaderD3D9.h"
#include "d3d9/ShaderSetupD3D9.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexSet.h"
#include "render/Batch.h"
#include "render/FactoryTemplateArchive.h"
#include "render/ShaderOutput.h"
#include "render/VertexBufferCollection.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace {

// The batch's setup data when this back end made them; null otherwise. A
// type comparison, not a cast through the class tree, as it runs once per
// batch and frame.
const CBatchSetupContextDataD3D9 *SetupDataOf(const CBatchContext &batch) {
  const CBatchSetupContextData *data = batch.GetBatchSetupData();
  // The null test must come first, since typeid on a dereferenced null pointer throws. The match
  // is exact: a class derived from this one would be rejected too.
  if (!data || typeid(*data) != typeid(CBatchSetupContextDataD3D9))
    return nullptr;
  return static_cast<const CBatchSetupContextDataD3D9 *>(data);
}

// The Direct3D 9 shader setup of the shader output context; null without
// one.
const CShaderSetupD3D9 *ShaderSetupOf(const CContext *outputContext) {
  const auto *output =
      dynamic_cast<const CShaderOutputContext *>(outputContext);
  const CShaderSetup *setup = output ? output->GetShaderSetup() : nullptr;
  // As above, only the exact type passes, which is what makes the static_cast valid.
  if (!setup || typeid(*setup) != typeid(CShaderSetupD3D9))
    return nullptr;
  return static_cast<const CShaderSetupD3D9 *>(setup);
}

} // namespace

CRendererContextData *
CRendererFactoryContextD3D9::CreateRendererData(CContext *rendererContext) {
  // Renderer data exist from the renderer's compile on.
  if (!rendererContext || rendererContext->GetState() <= ORVCS_RESOLVED)
    return nullptr;
  // A missing "Device" binding and a device of another back end both end as null here, so no
  // renderer data are made.
  auto *device = dynamic_cast<CDeviceContextD3D9 *>(
      GetBoundContextByName(rendererContext, "Device"));
  if (!device)
    return nullptr;
  // The shader output binding may be null and is passed on as it is; only the device is required.
  return new CRendererContextDataD3D9(
      dynamic_cast<const CNamedBindingContext<CShaderOutputCollection> *>(
          GetBoundContextByName(rendererContext, "ShaderOutputBinding")),
      *device);
}

// The device context is kept as a plain pointer, neither owned nor counted, so it must outlive
// these data.
CRendererContextDataD3D9::CRendererContextDataD3D9(
    const CNamedBindingContext<CShaderOutputCollection> *outputBinding,
    CDeviceContextD3D9 &deviceContext)
    : CRendererContextData(outputBinding), m_pDeviceContext(&deviceContext) {}

CRendererContextDataD3D9::~CRendererContextDataD3D9() = default;

void CRendererContextDataD3D9::Clear(const std::vector<CClearColor> &colors,
                                     bool clearColor, bool clearDepth,
                                     std::uint8_t stencil, bool clearStencil) {
  // Depth and stencil share one device call, with depth cleared to 1, the far end. Its colour
  // argument has no effect because the target flag is never set.
  if (IDirect3DDevice9 *device = m_pDeviceContext->GetDevice();
      device && (clearDepth || clearStencil))
    device->Clear(0, nullptr,
                  (clearDepth ? DWORD{D3DCLEAR_ZBUFFER} : 0u) |
                      (clearStencil ? DWORD{D3DCLEAR_STENCIL} : 0u),
                  0, 1.0f, stencil);
  if (!clearColor)
    return;
  // Colours are filled target by target, since one device clear would give every bound target the
  // same colour. Entry i belongs to render target i.
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::array<std::uint8_t, 4> bytes = ConvertColorToBytes(
        SColor128Bit{colors[i][0], colors[i][1], colors[i][2], colors[i][3]});
    std::uint32_t rgba = 0;
    // Copying keeps the bytes in memory order: 255, 0, 0, 255 becomes 0xFF0000FF on a
    // little-endian machine.
    std::memcpy(&rgba, bytes.data(), 4);
    m_pDeviceContext->FillRenderTarget(static_cast<std::uint32_t>(i), rgba);
  }
}

void CRendererContextDataD3D9::RenderBatches(
    const std::vector<CBatchContext *> &batches) {
  for (const CBatchContext *batch : batches)
    if (batch)
      DrawBatchD3D9(*m_pDeviceContext, *this, *batch);
}

// The range comes from the first source present: the batch's index set, then its whole index
// buffer, then the vertex count for a draw without indices.
SBatchRangeD3D9 GetBatchRangeD3D9(const CBatchContext &batch) {
  const CBatch::CBatchTable &table = CBatch::GetStaticBindingTable();
  SBatchRangeD3D9 range;
  const auto *indexBuffer =
      GetBoundContextAs<CIndexBufferContext>(&batch, table.IndexBuffer);
  const CIndexBufferContextData *indexData =
      indexBuffer ? indexBuffer->GetIndexBufferData() : nullptr;
  if (indexData && typeid(*indexData) == typeid(CIndexBufferContextDataD3D9))
    range.IndexBuffer =
        static_cast<const CIndexBufferContextDataD3D9 *>(indexData);
  if (const CIndexSetContext *subset = batch.GetIndexSet()) {
    const auto *component =
        dynamic_cast<const CIndexSet *>(subset->GetComponent());
    range.First = component ? component->GetIndexBegin() : 0;
    // An end before the beginning is raised to it, so 12 to 6 becomes the empty range 12 to 12 and
    // not a negative length. Without a component both ends are 0.
    range.End = std::max(range.First, component ? component->GetIndexEnd() : 0);
    range.MinimumVertexIndex = subset->GetFirstVertex();
    range.VertexEnd = subset->GetVertexEnd();
  } else if (indexBuffer) {
    // An index buffer without data leaves the range at its defaults; it does not fall back to
    // drawing the vertices unindexed.
    if (indexData) {
      range.End = indexData->IndexCount;
      range.MinimumVertexIndex = indexData->SmallestIndex;
      range.VertexEnd = indexData->VertexCount;
    }
  } else {
    const auto *vertices = GetBoundContextAs<CVertexBufferCollectionContext>(
        &batch, table.VertexBufferCollection);
    // The vertex format binding serves as the second source of the vertex count when no collection
    // is bound.
    if (!vertices)
      vertices = GetBoundContextAs<CVertexBufferCollectionContext>(
          &batch, table.VertexFormat);
    range.End = vertices ? vertices->GetVertexCount() : 0;
    range.VertexEnd = range.End;
  }
  return range;
}

void DrawBatchRangeD3D9(CDeviceContextD3D9 &deviceContext,
                        IDirect3DStateBlock9 *batchStates,
                        const CShaderSetupD3D9 &shaderSetup,
                        const SBatchRangeD3D9 &range) {
  // Tested before any state block is applied, so an empty range costs no device calls.
  const std::uint32_t triangles = range.GetTriangleCount();
  if (triangles == 0)
    return;
  // The order is defaults, batch, shader, and a later block overrides what an earlier one set. The
  // defaults clear out the previous batch's leftovers and may be absent; without either of the
  // other two nothing is drawn.
  if (IDirect3DStateBlock9 *defaults = deviceContext.GetDefaultStateBlock())
    defaults->Apply();
  if (!batchStates || FAILED(batchStates->Apply()))
    return;
  IDirect3DStateBlock9 *shaderStates = shaderSetup.GetStateBlock();
  if (!shaderStates || FAILED(shaderStates->Apply()))
    return;
  // Uploaded after all the blocks, so that none of them can overwrite the constants before the
  // draw.
  UploadShaderConstantsD3D9(shaderSetup, deviceContext.GetDevice());
  deviceContext.DrawTriangleList(range.IndexBuffer, range.First, triangles,
                                 range.MinimumVertexIndex, range.VertexEnd);
}

void DrawBatchD3D9(CDeviceContextD3D9 &deviceContext,
                   const CRendererContextData &renderer,
                   const CBatchContext &batch) {
  if (batch.HasNothingToDraw())
    return;
  // The batch's bound shader is the key with which the renderer finds the matching output context.
  // If that yields no Direct3D 9 setup, the batch is skipped.
  const CShaderSetupD3D9 *setup =
      ShaderSetupOf(renderer.GetShaderOutputContext(GetBoundContextAs<CContext>(
          &batch, CBatch::GetStaticBindingTable().Shader)));
  if (!setup)
    return;
  const CBatchSetupContextDataD3D9 *data = SetupDataOf(batch);
  // Missing setup data become a null state block, which DrawBatchRangeD3D9 answers by drawing
  // nothing.
  DrawBatchRangeD3D9(deviceContext, data ? data->GetStateBlock() : nullptr,
                     *setup, GetBatchRangeD3D9(batch));
}

GV_REGISTER_COMPONENT("Factory", CFactoryTemplate<CRendererFactoryContextD3D9>);
