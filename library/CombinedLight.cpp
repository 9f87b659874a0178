// CombinedLight.cpp: adding light sources to a combined light and its
// archive layout.
#include "library/CombinedLight.h"

#include "framework/ComponentArchive.h"
#include "framework/PathInstantiator.h"
#include "framework/UpdateManager.h"

#include "foundation/TextFormat.h"

#include <memory>

CCombinedLight::CCombinedLight(const std::string &name)
    : CPathInstantiatorBase(name) {
  UpdateInstantiatedComponent();
}

CCombinedLight::~CCombinedLight() = default;

CComponentPath CCombinedLight::GetPath() const {
  return CComponentPath(FormatString(
      true, "/Definition/LightSource/CombinedLight/CombinedLight%u",
      m_nLightSource));
}

void CCombinedLight::AddLightSource(const CComponentPath &lightPath) {
  CUpdateScope scope;
  auto light = std::make_unique<CPathInstantiator>(
      FormatString(true, "LightSource%u", m_nLightSource), lightPath);
  // Names the light does not define are looked up in the component that
  // holds the combined light.
  light->AddBaseReference(CComponentPath("Parent/Parent"), 0);
  AddChild(std::move(light));
  ++m_nLightSource;
  UpdateInstantiatedComponent();
}

template <class Archive>
void CCombinedLight::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPathInstantiatorBase>(*this));
  archive &boost::serialization::make_nvp("nLightSource", m_nLightSource);
  if constexpr (Archive::is_loading::value)
    UpdateInstantiatedComponent();
}

GV_REGISTER_COMPONENT("CombinedLight", CCombinedLight);
