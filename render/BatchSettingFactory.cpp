// BatchSettingFactory.cpp: the factory base and the factories of the
// render-state settings that both back ends share.
#include "render/BatchSettingFactory.h"

// Holds the factory base's defaults and the single compiled copy of each shared setting factory.
CBatchSetupFactoryContext::CBatchSettingFactoryBase::
    ~CBatchSettingFactoryBase() = default;

// Null means the factory offers no default, so callers must check; CBatchSettingFactory overrides
// this with a new setting.
CBatchSetting *
CBatchSetupFactoryContext::CBatchSettingFactoryBase::CreateDefaultSetting()
    const {
  return nullptr;
}

// The header declares these instantiations extern, so each needs its definition here to link.
template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CAlphaBlendingSetting>;
template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CClippingSetting>;
template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CColorOutputSetting>;
template class CBatchSetupFactoryContext::CBatchSettingFactory<CCullingSetting>;
template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CMultiSampleSetting>;
template class CBatchSetupFactoryContext::CBatchSettingFactory<CStencilSetting>;
template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CSurfaceRemovalSetting>;
