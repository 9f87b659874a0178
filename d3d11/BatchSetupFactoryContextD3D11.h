// BatchSetupFactoryContextD3D11.h: the context of the Direct3D 11 device's
// "BatchSetupFactory", which translates a batch's effective settings and
// the sampler settings of the textures its shaders sample into state
// descriptions, and makes the batch's setup data from them.
#ifndef GV_D3D11_BATCHSETUPFACTORYCONTEXTD3D11_H
#define GV_D3D11_BATCHSETUPFACTORYCONTEXTD3D11_H

#include "d3d11/BatchStateDescriptionD3D11.h"
#include "d3d11/FactoryContextD3D11.h"

#include "image/SamplerSetting.h"
#include "render/BatchSettingFactory.h"
#include "render/FactoryContext.h"
#include "render/FactoryTemplate.h"

#include <string>

class CShaderSetupD3D11;

extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CTextureInterpolationSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CMipMapSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CTextureAddressSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CTextureThresholdSetting>;

// Knows blending, culling, surface removal, clipping, texture
// interpolation, mip-mapping, texture addressing and thresholds; any other
// setting class is an error. Its table never changes after construction.
class CBatchSetupFactoryContextD3D11
    : public CFactoryContextD3D11<CBatchSetupFactoryContext> {
public:
  typedef CBatchSettingTranslationTable<CApplyBatchSettingD3D11> CSettingTable;

  CBatchSetupFactoryContextD3D11();

  // A new CBatchSetupContextDataD3D11 for the batch context, owned by the
  // caller: its settings applied over the default description, the state
  // objects and input bindings made, then each shader output with a bound
  // context gets the sampler states of its own description. Throws
  // CCausalException; nothing made stays alive then.
  CBatchSetupContextData *CreateBatchSetupData(CContext *batchContext) override;

  const CSettingTable &GetSettingTable() const { return m_Settings; }

private:
  CSettingTable m_Settings;
};

// Fills the description's per-stage sampler vectors from the sampler
// settings of the textures the setup's shader samples: for each stage and
// sampler slot, the settings of the first texture binding of that slot,
// applied over what the description holds. Throws CCausalException
// "Failed to determine sampler state." when a binding's value is no
// sampler value with a sampler context, or a setting's class is not in the
// factory's table.
void TranslateSamplerSettingsD3D11(
    const CBatchSetupFactoryContextD3D11 &factory,
    CFullBatchStateDescriptionD3D11 &desc, const CShaderSetupD3D11 &setup);

// The batch-setup factory template registers under the neutral name.
template <>
inline std::string GetFactoryContextTypeName<CBatchSetupFactoryContextD3D11>() {
  return "CBatchSetupFactoryContext";
}

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CBatchSetupFactoryContextD3D11>);

#endif
