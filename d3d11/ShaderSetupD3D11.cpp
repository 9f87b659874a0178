// ShaderSetupD3D11.cpp: resolving a shader setup's views and binding it.
#include "d3d11/ShaderSetupD3D11.h"

#include "d3d11/ConstantBufferFill.h"
#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/TextureContextDataD3D11.h"

#include "framework/BindingLookup.h"
#include "image/Sampler.h"
#include "image/TextureBase.h"
#include "render/ReadWriteTextureValue.h"
#include "render/SamplerValue.h"

#include "foundation/CausalException.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace {

// The value at the setup data index; null past the end.
const CValue *ValueAt(const std::vector<const CValue *> &values,
                      std::uint32_t index) {
  // An index past the end becomes null instead of an out-of-range read, and the dynamic_cast in
  // the callers passes that null on as "no value".
  return index < values.size() ? values[index] : nullptr;
}

// The Direct3D 11 texture data the sampler value samples; null when any
// step is missing.
CTextureContextDataD3D11 *SampledTexture(const CValue *value) {
  const auto *sampler = dynamic_cast<const CSamplerValue *>(value);
  if (!sampler || !sampler->GetContext())
    return nullptr;
  // Each step down the chain (sampler value, its context, the bound texture, the texture's data)
  // may be missing; a failed cast gives null and ends the walk.
  const auto *texture = dynamic_cast<const CTextureBaseContext *>(
      GetBoundContextByName(sampler->GetContext(), "Texture"));
  if (!texture)
    return nullptr;
  // The setup prepares the data it samples, so it needs them writable.
  return const_cast<CTextureContextDataD3D11 *>(
      dynamic_cast<const CTextureContextDataD3D11 *>(
          texture->GetTextureData()));
}

// The Direct3D 11 2D texture data with an unordered-access view that the
// read-write texture value names; null when any step is missing.
C2DTextureContextDataD3D11 *ReadWriteTexture(const CValue *value) {
  const auto *readWrite = dynamic_cast<const CReadWriteTextureValue *>(value);
  if (!readWrite || !readWrite->GetContext())
    return nullptr;
  auto *data = dynamic_cast<C2DTextureContextDataD3D11 *>(
      readWrite->GetContext()->GetContextData());
  // Data without an unordered-access view count as missing, so a filled slot in the read-write
  // list had a view when it was collected.
  return data && data->GetUnorderedAccessView() ? data : nullptr;
}

// Grows and never shrinks, because bindings may name their slots in any order. Slots 3 and then 1
// give a list of four entries at the first step, which the second leaves alone; entries 0 and 2
// stay null.
template <class T> void GrowTo(std::vector<T *> &list, std::size_t size) {
  if (list.size() < size)
    list.resize(size, nullptr);
}

} // namespace

bool CollectStageShaderResourcesD3D11(
    const SetupDataTableArray &tables,
    std::vector<ID3D11ShaderResourceView *> &views,
    std::vector<CTextureContextDataD3D11 *> &texturesToPrepare,
    std::uint32_t stage, const std::vector<const CValue *> &values) {
  assert(stage < tables.size() && "a stage beyond the six");
  const SetupDataTable &table = tables[stage];
  // Only the views start afresh. The textures to prepare are left as they are, since the
  // constructor passes the same list for every stage and gathers them all in it.
  views.clear();
  views.reserve(table.vTextureBinding.size());
  for (const STextureBindingD3D11 &binding : table.vTextureBinding) {
    // A slot is an index, so the list must be one longer: slot 2 needs three entries.
    GrowTo(views, std::size_t{binding.TextureSlot} + 1);
    CTextureContextDataD3D11 *data =
        SampledTexture(ValueAt(values, binding.SetupDataIndex));
    // Stops at the first binding that cannot be resolved and leaves both lists partly filled, so
    // they are of use only after true.
    if (!data)
      return false;
    views[binding.TextureSlot] = data->GetShaderResourceView();
    // A texture sampled at several slots or stages is appended once for each; the constructor
    // removes the repeats.
    if (data->HasOutputView())
      texturesToPrepare.push_back(data);
  }
  return true;
}

bool CollectReadWriteTexturesD3D11(
    const SetupDataTableArray &tables,
    std::vector<C2DTextureContextDataD3D11 *> &textures,
    const std::vector<const CValue *> &values) {
  const SetupDataTable &table = tables[ORVSS11_COMPUTE];
  textures.clear();
  textures.reserve(table.vReadWriteTextureBinding.size());
  for (const SReadWriteTextureBindingD3D11 &binding :
       table.vReadWriteTextureBinding) {
    GrowTo(textures, std::size_t{binding.UnorderedAccessSlot} + 1);
    C2DTextureContextDataD3D11 *data =
        ReadWriteTexture(ValueAt(values, binding.SetupDataIndex));
    if (!data)
      return false;
    textures[binding.UnorderedAccessSlot] = data;
  }
  return true;
}

CShaderSetupD3D11::CShaderSetupD3D11(
    CGPUShaderD3D11 *shader, const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts)
    : CShaderSetup(shader, values, functionContexts), m_pShader(shader) {
  const SetupDataTableArray &tables = shader->GetSetupDataTables();
  // The checks run in the order textures, read-write textures, constants, so a setup with several
  // faults reports the first of these.
  for (std::uint32_t stage = 0; stage < ORVSS11_COUNT; ++stage)
    if (!CollectStageShaderResourcesD3D11(tables,
                                          m_avpShaderResourceView[stage],
                                          m_vpTextureToPrepare, stage, values))
      throw CCausalException("Creation of a shader setup failed.",
                             "The value table does not provide required "
                             "information about textures.");
  if (!CollectReadWriteTexturesD3D11(tables, m_vpReadWriteTexture, values))
    throw CCausalException("Creation of a shader setup failed.",
                           "The value table does not provide required "
                           "information about unordered access views.");
  if (const auto mismatched = FindMismatchedConstantD3D11(tables, values))
    throw CCausalException("Creation of a shader setup failed.",
                           "The value of the constant " + *mismatched +
                               " holds elements of another type than its "
                               "data source declares.");
  // Sorting brings equal pointers together, which std::unique needs as it drops only adjacent
  // repeats: B, A, B becomes A, B, B and then A, B.
  std::sort(m_vpTextureToPrepare.begin(), m_vpTextureToPrepare.end());
  m_vpTextureToPrepare.erase(
      std::unique(m_vpTextureToPrepare.begin(), m_vpTextureToPrepare.end()),
      m_vpTextureToPrepare.end());
  m_vpTextureToPrepare.shrink_to_fit();
  // Runs after the repeats are gone, so that each pair of texture and slot is noted once. A
  // texture sampled at fragment slots 0 and 2 gives two entries. Null views are skipped, or a
  // texture without a view would match every unused slot.
  for (std::uint32_t stage = 0; stage < ORVSS11_COUNT; ++stage) {
    const std::vector<ID3D11ShaderResourceView *> &views =
        m_avpShaderResourceView[stage];
    for (std::uint32_t slot = 0; slot < views.size(); ++slot)
      for (CTextureContextDataD3D11 *texture : m_vpTextureToPrepare)
        if (views[slot] && texture->GetShaderResourceView() == views[slot])
          m_vRenderedInput.push_back({texture, stage, slot});
  }
}

CShaderSetupD3D11::~CShaderSetupD3D11() = default;

void CShaderSetupD3D11::BindShaderSetupD3D11(ID3D11DeviceContext *context) {
  // Preparation comes before any view is bound. The flag belongs to the texture data, not to this
  // setup, so another setup sampling the same texture finds it already cleared and does not
  // prepare it again.
  for (CTextureContextDataD3D11 *texture : m_vpTextureToPrepare)
    if (texture->NeedsPreparation()) {
      texture->PrepareForSampling(context);
      texture->SetNeedsPreparation(false);
    }
  ApplyGPUShaderD3D11(*m_pShader, context);
  FillConstantBuffersD3D11(m_pShader->GetSetupDataTables(), context,
                           GetValues(), GetFunctionContexts());
  // Pairs the count with the array, as the calls below take them. A null entry within the count
  // unbinds its slot, while slots beyond the count keep what they held.
  const auto views = [this](std::uint32_t stage) {
    const std::vector<ID3D11ShaderResourceView *> &list =
        m_avpShaderResourceView[stage];
    return std::make_pair(static_cast<UINT>(list.size()), list.data());
  };
  const auto [nVertex, pVertex] = views(ORVSS11_VERTEX);
  context->VSSetShaderResources(0, nVertex, pVertex);
  const auto [nGeometry, pGeometry] = views(ORVSS11_GEOMETRY);
  context->GSSetShaderResources(0, nGeometry, pGeometry);
  const auto [nPixel, pPixel] = views(ORVSS11_FRAGMENT);
  context->PSSetShaderResources(0, nPixel, pPixel);
  const auto [nCompute, pCompute] = views(ORVSS11_COMPUTE);
  context->CSSetShaderResources(0, nCompute, pCompute);
  // Noted last, once the views are really in their slots. The read-write textures are not bound in
  // this method; GetReadWriteTextures hands them out.
  for (const SRenderedInput &input : m_vRenderedInput)
    input.Texture->NoteBoundAsInput(input.Stage, input.Slot);
}
