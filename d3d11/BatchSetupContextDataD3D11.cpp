// BatchSetupContextDataD3D11.cpp: construction of a batch's states and
// input bindings, its sampler states per shader output, and the binds
// before each draw.
#include "d3d11/BatchSetupContextDataD3D11.h"

#include "d3d11/BufferContextDataD3D11.h"
#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/ShaderSetupD3D11.h"
#include "d3d11/VertexFormatContextDataD3D11.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexSet.h"
#include "geometry/IndexSetCollection.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "render/Batch.h"
#include "render/ShaderOutput.h"
#include "render/VertexBufferCollection.h"

#include "framework/BoundContext.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <cassert>

namespace {

// The context bound at the collection's element i; null without one.
CContext *ElementContext(const CContext *collectionContext,
                         const CCollection<CParentComponent> &collection,
                         std::uint32_t i) {
  const CContextBinding *binding = collection.GetEntryBinding(i);
  return binding ? GetBoundContextAs<CContext>(collectionContext, *binding)
                 : nullptr;
}

bool ByOutputIndex(const SSamplerRangeD3D11 &a, const SSamplerRangeD3D11 &b) {
  return a.OutputIndex < b.OutputIndex;
}

} // namespace

// Creates the three fixed states, then resolves the batch's bindings into plain values the draws
// can use: index range, vertex buffers with offsets and strides, and one input layout per shader
// output. Sampler states are not made here; AddSamplerStates adds them later. A failure throws
// with the batch's path in the text.
CBatchSetupContextDataD3D11::CBatchSetupContextDataD3D11(
    ID3D11Device *device, const CContext &batchContext,
    const CFullBatchStateDescriptionD3D11 &desc) {
  const std::string text =
      "Failed to create batch setup context data for the batch context at "
      "path " +
      batchContext.GetPathString() + ".";
  m_StencilReference = desc.StencilReference;
  if (FAILED(device->CreateRasterizerState(&desc.Rasterizer,
                                           m_pRasterizerState.Out())))
    throw CCausalException(text,
                           "ID3D11Device::CreateRasterizerState() has failed.");
  if (FAILED(device->CreateDepthStencilState(&desc.DepthStencil,
                                             m_pDepthStencilState.Out())))
    throw CCausalException(
        text, "ID3D11Device::CreateDepthStencilState() has failed.");
  D3D11_BLEND_DESC blend{};
  blend.AlphaToCoverageEnable = FALSE;
  // With independent blending off, Direct3D reads only the first target's description and applies
  // it to all targets; the loop gives the rest the same values.
  blend.IndependentBlendEnable = FALSE;
  for (D3D11_RENDER_TARGET_BLEND_DESC &target : blend.RenderTarget)
    target = desc.Blend;
  if (FAILED(device->CreateBlendState(&blend, m_pBlendState.Out())))
    throw CCausalException(text,
                           "ID3D11Device::CreateBlendState() has failed.");

  // The batch's bindings.
  const CBatch::CBatchTable &table = CBatch::GetStaticBindingTable();
  const auto *indexBuffer =
      GetBoundContextAs<CIndexBufferContext>(&batchContext, table.IndexBuffer);
  const auto *indexSets = GetBoundContextAs<CIndexSetCollectionContext>(
      &batchContext, table.IndexSetCollection);
  const CContext *subsetIndex =
      GetBoundContextAs<CContext>(&batchContext, table.SubsetIndex);
  const CContext *shaderPack =
      GetBoundContextAs<CContext>(&batchContext, table.Shader);
  const auto *format = GetBoundContextAs<CVertexFormatContext>(
      &batchContext, table.VertexFormat);
  const CVertexBufferCollectionContext *vertexSource =
      GetBoundContextAs<CVertexBufferCollectionContext>(
          &batchContext, table.VertexBufferCollection);
  // Without a bound vertex buffer collection, the vertex format context itself supplies the
  // buffers.
  if (!vertexSource)
    vertexSource = format;

  const CIndexSetContext *indexSet = nullptr;
  // The subset number is the current value of a scalar define, cast to an unsigned element index.
  // If a binding is absent or of another type, indexSet stays null and the range comes from the
  // whole index buffer or from the vertex count below.
  if (indexSets && subsetIndex) {
    const auto *define = dynamic_cast<const CDefine<CScalarValue<1>> *>(
        subsetIndex->GetComponent());
    const auto *collection =
        dynamic_cast<const CIndexSetCollection *>(indexSets->GetComponent());
    if (define && collection)
      indexSet = dynamic_cast<const CIndexSetContext *>(ElementContext(
          indexSets, *collection,
          static_cast<std::uint32_t>(define->GetCurrentValue().Get())));
  }

  m_pShaderOutputCollectionContext = GetBoundContextAs<CContext>(
      shaderPack, CShaderPack::GetStaticBindingTable().ShaderOutputCollection);
  m_pShaderOutputCollection =
      m_pShaderOutputCollectionContext
          ? dynamic_cast<const CShaderOutputCollection *>(
                m_pShaderOutputCollectionContext->GetComponent())
          : nullptr;

  const CIndexBufferContextDataD3D11 *indexData = nullptr;
  // An index buffer is optional and its absence leads to a non-indexed draw, but one that is bound
  // with data of another kind is an error.
  if (indexBuffer) {
    indexData = dynamic_cast<const CIndexBufferContextDataD3D11 *>(
        indexBuffer->GetIndexBufferData());
    if (!indexData)
      throw CCausalException(
          text, "The bound index buffer is not a Direct3D 11 index buffer.");
    m_pIndexBuffer = indexData->GetBuffer();
    m_bIndices32Bit = indexData->Indices32Bit;
  }

  // The most specific source decides the range: index set, then whole index buffer, then vertex
  // count. An index set from 300 to an end of 450 gives m_FirstIndex 300 and m_Count 150.
  if (indexSet) {
    const auto *set = dynamic_cast<const CIndexSet *>(indexSet->GetComponent());
    m_FirstIndex = set ? set->GetIndexBegin() : 0;
    m_Count = indexSet->GetEndIndex() - m_FirstIndex;
    m_LowestVertex = static_cast<std::int32_t>(indexSet->GetFirstVertex());
  } else if (indexData) {
    m_Count = indexData->IndexCount;
    m_LowestVertex = static_cast<std::int32_t>(indexData->SmallestIndex);
  } else if (vertexSource) {
    m_Count = vertexSource->GetVertexCount();
  }

  const auto *buffers = vertexSource
                            ? dynamic_cast<const CVertexBufferCollection *>(
                                  vertexSource->GetComponent())
                            : nullptr;
  const std::uint32_t n = buffers ? buffers->GetElementCount() : 0;
  m_vpVertexBuffer.reserve(n);
  // One array holds both lists: the first n entries are offsets, the next n strides. With two
  // buffers, entries 0 and 1 are offsets and entries 2 and 3 strides.
  m_vOffsetAndStride.assign(2 * std::size_t{n}, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto *buffer = dynamic_cast<const CVertexBufferContext *>(
        ElementContext(vertexSource, *buffers, i));
    const auto *data =
        buffer ? dynamic_cast<const CVertexBufferContextDataD3D11 *>(
                     buffer->GetVertexBufferData())
               : nullptr;
    if (!data)
      throw CCausalException(
          text, "It uses the vertex buffer context at path " +
                    (buffer ? buffer->GetPathString() : std::string()) +
                    " but this buffer is not a Direct3D 11 vertex buffer.");
    const UINT stride = data->VertexStructure.GetStride();
    m_vpVertexBuffer.push_back(data->GetBuffer());
    // The buffer is bound starting at the lowest vertex used, and the draw subtracts the same
    // number from each index. With a stride of 32 and a lowest vertex of 100 the offset is 3200;
    // index 100 becomes vertex 0, which is again byte 3200.
    m_vOffsetAndStride[i] = stride * static_cast<UINT>(m_LowestVertex);
    m_vOffsetAndStride[n + i] = stride;
  }

  auto *formatData = format ? dynamic_cast<CVertexFormatContextDataD3D11 *>(
                                  format->GetVertexFormatData())
                            : nullptr;
  // Unlike the index buffer, the vertex format is required, since the input layouts are built from
  // it.
  if (!formatData)
    throw CCausalException(
        text, "The bound vertex format is not a Direct3D 11 vertex format.");

  const std::uint32_t outputs =
      m_pShaderOutputCollection ? m_pShaderOutputCollection->GetElementCount()
                                : 0;
  for (std::uint32_t i = 0; i < outputs; ++i) {
    const auto *output =
        dynamic_cast<const CShaderOutputContext *>(ElementContext(
            m_pShaderOutputCollectionContext, *m_pShaderOutputCollection, i));
    // An element without a shader output context gets no layout entry, and DrawShaderOutput later
    // returns without drawing for that index.
    if (!output)
      continue;
    const auto *setup =
        dynamic_cast<const CShaderSetupD3D11 *>(output->GetShaderSetup());
    if (!setup)
      throw CCausalException(text, "One of the shaders does not provide a "
                                   "Direct3D 11 shader setup.");
    // The layout depends on the vertex format and on the shader's input signature, so each output
    // has its own entry. A failure gets the batch's path added as a cause and goes on as the same
    // exception.
    try {
      m_vInputLayout.push_back(
          {i,
           GetInputLayoutD3D11(
               *formatData, setup->GetGPUShaderD3D11().GetInputSignature())});
    } catch (CCausalException &exception) {
      exception.AddCause(text, "");
      throw;
    }
  }
  // DrawShaderOutput finds entries by binary search, which needs them ordered by output index.
  std::stable_sort(
      m_vInputLayout.begin(), m_vInputLayout.end(),
      [](const SInputLayoutEntryD3D11 &a, const SInputLayoutEntryD3D11 &b) {
        return a.OutputIndex < b.OutputIndex;
      });
}

// The list holds raw pointers, each owning the reference its CreateSamplerState call returned.
// Direct3D may return the same object for equal descriptions, but it counts a reference per call,
// so one release per entry is right.
CBatchSetupContextDataD3D11::~CBatchSetupContextDataD3D11() {
  for (ID3D11SamplerState *state : m_vpSamplerState)
    state->Release();
}

bool CBatchSetupContextDataD3D11::IsValid() const {
  return m_pRasterizerState && m_pBlendState;
}

// Creates the samplers of one shader output, stage by stage, and records where each stage's run
// lies in the shared list. After the last call SortSamplerRanges must run before drawing. If
// creation fails midway, the states already made stay in the list until the destructor releases
// them.
void CBatchSetupContextDataD3D11::AddSamplerStates(
    ID3D11Device *device, std::uint32_t outputIndex,
    const CFullBatchStateDescriptionD3D11 &desc,
    const std::array<std::uint32_t, ORVSS11_COUNT> &counts) {
  const char *text = "Failed to add sampler state to batch setup context data.";
  const std::uint32_t outputs =
      m_pShaderOutputCollection ? m_pShaderOutputCollection->GetElementCount()
                                : 0;
  if (outputIndex >= outputs)
    throw CCausalException(
        text, FormatString(true,
                           "The shader output index %u is used but only %u "
                           "shader outputs exist.",
                           outputIndex, outputs));
  for (std::uint32_t stage = 0; stage < ORVSS11_COUNT; ++stage) {
    // The range keeps an index and not a pointer, because the list may move as it grows. Starting
    // from an empty list, a stage with 2 samplers gets first 0, and the next stage with 3 gets
    // first 2.
    const auto first = static_cast<std::uint32_t>(m_vpSamplerState.size());
    const std::vector<SSamplerSettingsD3D11> &samplers = desc.vSamplers[stage];
    for (std::uint32_t slot = 0; slot < counts[stage]; ++slot) {
      // Slots beyond the batch's own settings take the default sampler: with a count of 3 and one
      // setting, slots 1 and 2 use it.
      const D3D11_SAMPLER_DESC samplerDesc = MakeSamplerDescD3D11(
          slot < samplers.size() ? samplers[slot] : desc.DefaultSampler);
      ID3D11SamplerState *state = nullptr;
      if (FAILED(device->CreateSamplerState(&samplerDesc, &state)) || !state)
        throw CCausalException(text, "ID3D11Device::CreateSamplerState() has "
                                     "failed for an unknown reason.");
      m_vpSamplerState.push_back(state);
    }
    m_vSamplerRange.push_back({outputIndex, stage, first, counts[stage]});
  }
}

void CBatchSetupContextDataD3D11::SortSamplerRanges() {
  // DrawShaderOutput searches the ranges with equal_range, which needs this order. The stable sort
  // keeps an output's stages in the order they were added.
  std::stable_sort(m_vSamplerRange.begin(), m_vSamplerRange.end(),
                   ByOutputIndex);
}

// Sets what is common to the batch's shader outputs. DrawShaderOutput sets none of it, so this has
// to run first on the same context.
void CBatchSetupContextDataD3D11::ApplyBatchStates(
    ID3D11DeviceContext *context) const {
  static constexpr FLOAT kBlendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  context->RSSetState(m_pRasterizerState.Get());
  // The factor matters only to blend modes that name it, and the full mask lets every sample be
  // written.
  context->OMSetBlendState(m_pBlendState.Get(), kBlendFactor, 0xFFFFFFFF);
  context->OMSetDepthStencilState(m_pDepthStencilState.Get(),
                                  m_StencilReference);
  const auto n = static_cast<UINT>(m_vpVertexBuffer.size());
  assert(m_vOffsetAndStride.size() == 2 * std::size_t{n} &&
         "an offset and a stride per vertex buffer");
  // The call takes strides before offsets, so the second half of the array is passed first.
  context->IASetVertexBuffers(0, n, m_vpVertexBuffer.data(),
                              m_vOffsetAndStride.data() + n,
                              m_vOffsetAndStride.data());
  // The offset is in bytes: a first index of 300 gives 600 with 16-bit indices and 1200 with
  // 32-bit ones.
  context->IASetIndexBuffer(m_pIndexBuffer,
                            m_bIndices32Bit ? DXGI_FORMAT_R32_UINT
                                            : DXGI_FORMAT_R16_UINT,
                            m_FirstIndex * (m_bIndices32Bit ? 4 : 2));
}

// Looks up the output's input layout, binds its samplers, layout and shader setup, then issues one
// draw. An index without a layout entry draws nothing.
void CBatchSetupContextDataD3D11::DrawShaderOutput(
    ID3D11DeviceContext *context, std::uint32_t outputIndex) const {
  const auto layout = std::lower_bound(
      m_vInputLayout.begin(), m_vInputLayout.end(), outputIndex,
      [](const SInputLayoutEntryD3D11 &entry, std::uint32_t index) {
        return entry.OutputIndex < index;
      });
  if (layout == m_vInputLayout.end() || layout->OutputIndex != outputIndex)
    return;
  // The construction found a shader output context with a Direct3D 11
  // setup at this element; both stay while the batch is compiled (the batch
  // depends on the outputs through its pack), so no type test is repeated.
  const CContext *bound =
      ElementContext(m_pShaderOutputCollectionContext,
                     *m_pShaderOutputCollection, outputIndex);
  if (!bound)
    return;
  assert(dynamic_cast<const CShaderOutputContext *>(bound) &&
         "the construction found a shader output context here");
  auto *setup = static_cast<CShaderSetupD3D11 *>(
      static_cast<const CShaderOutputContext *>(bound)->GetShaderSetup());
  if (!setup)
    return;

  // ByOutputIndex compares only the first field, so the zeros in the key have no effect and the
  // search returns the ranges of all stages of this output.
  const SSamplerRangeD3D11 key{outputIndex, 0, 0, 0};
  const auto [begin, end] = std::equal_range(
      m_vSamplerRange.begin(), m_vSamplerRange.end(), key, ByOutputIndex);
  for (auto range = begin; range != end; ++range) {
    assert(std::size_t{range->First} + range->Count <=
               m_vpSamplerState.size() &&
           "a sampler range inside the states made for it");
    // An empty range passes null with a count of 0, which changes no sampler slot.
    ID3D11SamplerState *const *states =
        range->Count ? m_vpSamplerState.data() + range->First : nullptr;
    switch (range->Stage) {
    case ORVSS11_VERTEX:
      context->VSSetSamplers(0, range->Count, states);
      break;
    case ORVSS11_GEOMETRY:
      context->GSSetSamplers(0, range->Count, states);
      break;
    case ORVSS11_FRAGMENT:
      context->PSSetSamplers(0, range->Count, states);
      break;
    default:
      // The pre- and post-geometry stages are part of the geometry
      // program; compute samplers belong to the compute task.
      break;
    }
  }
  context->IASetInputLayout(layout->pInputLayout);
  setup->BindShaderSetupD3D11(context);
  // The start index is 0 because the index buffer was already bound at the first index. The
  // negative base vertex undoes the vertex offset built into the buffer bindings.
  if (m_pIndexBuffer)
    context->DrawIndexed(m_Count, 0, -m_LowestVertex);
  else
    context->Draw(m_Count, static_cast<UINT>(-m_LowestVertex));
}
