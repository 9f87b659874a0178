// DirectionalLight.cpp: the directional light's constants and archive
// layout.
#include "library/DirectionalLight.h"

#include "framework/ComponentArchive.h"
#include "framework/Constant.h"

#include <memory>

// Holds a directional light's direction and irradiance as two child constants and names the
// definition it instantiates. This constructor delegates its defaults to the full one, so the
// children are created in one place. On loading, the constants come back with the base part, and
// the definition is looked up afterwards.
CDirectionalLight::CDirectionalLight(const std::string &name)
    : CDirectionalLight(name, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}) {}

CDirectionalLight::CDirectionalLight(const std::string &name,
                                     const std::array<float, 3> &direction,
                                     const std::array<float, 4> &maxIrradiance)
    : CPathInstantiatorBase(name) {
  AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
      "WorldSpaceLightDirection",
      CVectorValue<3, 4>{direction[0], direction[1], direction[2]}));
  AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
      "MaxIrradiance", CVectorValue<4, 4>{maxIrradiance[0], maxIrradiance[1],
                                          maxIrradiance[2], maxIrradiance[3]}));
}

CDirectionalLight::~CDirectionalLight() = default;

// The path is fixed, unlike that of CCombinedLight, so changing the constants never selects
// another definition.
CComponentPath CDirectionalLight::GetPath() const {
  return CComponentPath("/Definition/LightSource/DirectionalLight");
}

template <class Archive>
void CDirectionalLight::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPathInstantiatorBase>(*this));
  // Has to follow the base part, which restores the children. For saving archives the condition is
  // false at compile time and the call is left out, so writing does not alter the light.
  if constexpr (Archive::is_loading::value)
    UpdateInstantiatedComponent();
}

GV_REGISTER_COMPONENT("DirectionalLight", CDirectionalLight);
