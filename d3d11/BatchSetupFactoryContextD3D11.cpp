// BatchSetupFactoryContextD3D11.cpp: the batch-setup factory context, the
// translation of sampler settings and the registration of its factory
// template.
#include "d3d11/BatchSetupFactoryContextD3D11.h"

#include "d3d11/BatchSetupContextDataD3D11.h"
#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/ShaderSetupD3D11.h"

#include "image/Sampler.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "render/Batch.h"
#include "render/BatchSetup.h"
#include "render/FactoryTemplateArchive.h"
#include "render/SamplerValue.h"
#include "render/ShaderOutput.h"

#include "framework/BoundContext.h"

#include "foundation/CausalException.h"
#include "foundation/TypeNames.h"

#include <memory>
#include <vector>

// Turns a batch context into its setup data. The settings gathered from the batch's chain of
// setups go through a table of apply functions, keyed by setting class, into one state
// description, from which the data object is made. Then each shader output with a bound context
// gets a copy of that description, refined by the samplers its shader reads, and its sampler
// states are made from the copy. The table is filled in the constructor and only read afterwards,
// both for batch settings and for sampler settings.
template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CTextureInterpolationSetting>;
template class CBatchSetupFactoryContext::CBatchSettingFactory<CMipMapSetting>;
template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CTextureAddressSetting>;
template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CTextureThresholdSetting>;

// The batch path and the sampler path look their settings up in this one table, so a class added
// here is accepted by both. The first five functions write batch-wide state and ignore the sampler
// arguments; the last four heed them.
CBatchSetupFactoryContextD3D11::CBatchSetupFactoryContextD3D11() {
  m_Settings.Add<CAlphaBlendingSetting>(ApplyAlphaBlendingSettingD3D11);
  m_Settings.Add<CCullingSetting>(ApplyCullingSettingD3D11);
  m_Settings.Add<CSurfaceRemovalSetting>(ApplySurfaceRemovalSettingD3D11);
  m_Settings.Add<CClippingSetting>(ApplyClippingSettingD3D11);
  m_Settings.Add<CStencilSetting>(ApplyStencilSettingD3D11);
  m_Settings.Add<CTextureInterpolationSetting>(
      ApplyTextureInterpolationSettingD3D11);
  m_Settings.Add<CMipMapSetting>(ApplyMipMapSettingD3D11);
  m_Settings.Add<CTextureAddressSetting>(ApplyTextureAddressSettingD3D11);
  m_Settings.Add<CTextureThresholdSetting>(ApplyTextureThresholdSettingD3D11);
}

CBatchSetupContextData *
CBatchSetupFactoryContextD3D11::CreateBatchSetupData(CContext *batchContext) {
  // The cast gives null for a null context as well as for one of another class, so both end in the
  // throw below. The message is built before that check and therefore tests the pointer itself.
  const auto *batch = dynamic_cast<const CBatchSetContext *>(batchContext);
  const std::string text =
      "Failed to construct batch setup context data for the context at "
      "path " +
      (batchContext ? batchContext->GetPathString() : std::string()) + ".";
  if (!batch)
    throw CCausalException(text, "The context is not a batch context.");
  ID3D11Device *device = GetDeviceContextD3D11().GetDevice();

  std::vector<CBatchSetup *> chain;
  CollectBatchSetupChain(batch, chain);
  std::vector<CBatchSetting *> settings;
  GatherEffectiveBatchSettings(settings, chain);

  CFullBatchStateDescriptionD3D11 desc;
  // The defaults must go in before the settings, because an apply function writes only the fields
  // its setting governs.
  InitFullBatchStateDescriptionD3D11(desc);
  // Settings are applied in list order, so of two that write the same field the later one wins.
  // The true passed to the apply function means all samplers: the per-stage vectors are still
  // empty here, so a texture setting changes just the default sampler, and stage and slot 0 go
  // unused.
  for (const CBatchSetting *setting : settings) {
    const CApplyBatchSettingD3D11 *apply = m_Settings.Find(*setting);
    if (!apply)
      throw CCausalException(text, "A setting of type " +
                                       GetReadableClassName(typeid(*setting)) +
                                       " is used, but such settings are not "
                                       "supported.");
    (*apply)(*setting, desc, true, 0, 0);
  }

  // Owned here until it is returned, so that a failure below frees it.
  auto data =
      std::make_unique<CBatchSetupContextDataD3D11>(device, *batch, desc);

  const CContext *pack = GetBoundContextAs<CContext>(
      batch, CBatch::GetStaticBindingTable().Shader);
  const CContext *collectionContext = GetBoundContextAs<CContext>(
      pack, CShaderPack::GetStaticBindingTable().ShaderOutputCollection);
  // Without a collection the output count is 0 and the loop adds no sampler states.
  const auto *collection = collectionContext
                               ? dynamic_cast<const CShaderOutputCollection *>(
                                     collectionContext->GetComponent())
                               : nullptr;
  const std::uint32_t outputs = collection ? collection->GetElementCount() : 0;
  for (std::uint32_t i = 0; i < outputs; ++i) {
    const CContextBinding *binding = collection->GetEntryBinding(i);
    const auto *output = binding ? GetBoundContextAs<CShaderOutputContext>(
                                       collectionContext, *binding)
                                 : nullptr;
    // A skipped output keeps its number: with outputs 0, 1 and 2 and nothing bound to 1, sampler
    // states are added under 0 and 2.
    if (!output)
      continue;
    const auto *setup =
        dynamic_cast<const CShaderSetupD3D11 *>(output->GetShaderSetup());
    if (!setup)
      throw CCausalException(text, "One of the used shader setups is not a "
                                   "Direct3D 11 shader setup.");
    // Each output starts from the batch's description. Writing into desc itself would carry one
    // output's sampler settings over to the next.
    CFullBatchStateDescriptionD3D11 own = desc;
    try {
      TranslateSamplerSettingsD3D11(*this, own, *setup);
    } catch (CCausalException &exception) {
      exception.AddCause(text, "The sampler states could not be determined.");
      throw;
    }
    std::array<std::uint32_t, ORVSS11_COUNT> counts{};
    const SetupDataTableArray &tables =
        setup->GetGPUShaderD3D11().GetSetupDataTables();
    // The counts come from the shader's tables, not from the vector sizes, which can be smaller.
    // With 3 slots of which only slot 1 has settings, the vector ends with 2 entries but the count
    // is 3, and slot 2 takes the default sampler.
    for (std::uint32_t stage = 0; stage < ORVSS11_COUNT; ++stage)
      counts[stage] = GetSamplerSlotCountD3D11(tables, stage);
    data->AddSamplerStates(device, i, own, counts);
  }
  data->SortSamplerRanges();
  return data.release();
}

// Expects desc to hold the batch's settings already, since a slot's entry starts as a copy of the
// default sampler and is then overwritten field by field.
void TranslateSamplerSettingsD3D11(
    const CBatchSetupFactoryContextD3D11 &factory,
    CFullBatchStateDescriptionD3D11 &desc, const CShaderSetupD3D11 &setup) {
  const char *text = "Failed to determine sampler state.";
  const SetupDataTableArray &tables =
      setup.GetGPUShaderD3D11().GetSetupDataTables();
  const std::vector<const CValue *> &values = setup.GetValues();
  std::vector<CBatchSetting *> settings;
  for (std::uint32_t stage = 0; stage < ORVSS11_COUNT; ++stage) {
    const std::vector<STextureBindingD3D11> &bindings =
        tables[stage].vTextureBinding;
    const std::uint32_t slots = GetSamplerSlotCountD3D11(tables, stage);
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
      // Where several textures share a slot, the first binding alone decides its sampler. The slot
      // is cast to the signed type of SamplerSlot, so a negative SamplerSlot matches no slot.
      const auto binding = std::find_if(
          bindings.begin(), bindings.end(),
          [slot](const STextureBindingD3D11 &b) {
            return b.SamplerSlot == static_cast<std::int32_t>(slot);
          });
      // A gap in the slot numbers is no error; the slot keeps what the description holds.
      if (binding == bindings.end())
        continue;
      // An index beyond the values, a null value and a value of another class all give null here
      // and share the throw below.
      const auto *value = binding->SetupDataIndex < values.size()
                              ? dynamic_cast<const CSamplerValue *>(
                                    values[binding->SetupDataIndex])
                              : nullptr;
      const CSamplerContext *sampler = value ? value->GetContext() : nullptr;
      if (!sampler)
        throw CCausalException(
            text, "The setup value table does not provide required sampler "
                  "data.");
      // The list is reused from slot to slot and emptied first, so that one sampler's settings do
      // not reach the next slot.
      settings.clear();
      sampler->CollectBatchSettings(settings);
      for (const CBatchSetting *setting : settings) {
        const CApplyBatchSettingD3D11 *apply =
            factory.GetSettingTable().Find(*setting);
        if (!apply)
          throw CCausalException(text,
                                 "A sampler setting of type " +
                                     GetReadableClassName(typeid(*setting)) +
                                     " is used, but such settings are not "
                                     "supported.");
        (*apply)(*setting, desc, false, stage, slot);
      }
    }
  }
}

GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CBatchSetupFactoryContextD3D11>);
