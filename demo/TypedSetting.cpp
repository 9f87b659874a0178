// TypedSetting.cpp: the instances of the typed setting that the
// demonstration's setting table uses.
#include "demo/TypedSetting.h"

#include "demo/DemoEnumerations.h"
#include "foundation/Size.h"
#include "library/TechniqueTable.h"
#include "persistence/String.h"

// Compiles every member of the setting template for each value type listed. A type added here must
// therefore be default constructible for the fallback in GetOptionValue, copyable for
// SetSingleValue and comparable with == for FindOption, even if no caller uses those methods.
template class CTypedSetting<ORV_HUD_SUBMENU>;
template class CTypedSetting<ORV_HUD_MODE>;
template class CTypedSetting<CString>;
template class CTypedSetting<std::vector<std::int32_t>>;
template class CTypedSetting<ORV_SHADOW_MAPPING_TECHNIQUE>;
template class CTypedSetting<bool>;
template class CTypedSetting<SSize>;
template class CTypedSetting<ORV_SHADOW_MAP_BIT_DEPTH>;
template class CTypedSetting<std::uint32_t>;
template class CTypedSetting<float>;
template class CTypedSetting<ORV_SCATTERING_INTEGRATION_TECHNIQUE>;
template class CTypedSetting<ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH>;
template class CTypedSetting<ORV_ANIMATION_MODE>;
