// LightSourceDefinitions.cpp: the builders of the light-source definitions.
#include "library/LightSourceDefinitions.h"

#include "library/ShaderLibraryBuilding.h"

#include "framework/Define.h"

namespace {

// Expresses the light sources as layers of definitions, where each layer leaves a name open for
// the next to fill. The ideal light applies shadowing to "UnshadowedIdealIncomingIrradiance",
// which the directional light and the point-light base supply. The point-light base in turn needs
// "UnitSphereIrradiance", which the point and spot lights supply. This helper creates such a layer
// as an instance of its base's path, and the builder then adds the names that are new or
// different.
std::unique_ptr<CPathInstantiator> Derived(const char *name,
                                           const char *basePath) {
  return std::make_unique<CPathInstantiator>(name, CComponentPath(basePath));
}

} // namespace

std::unique_ptr<CPlainParentComponent> BuildIdealLight() {
  auto light = std::make_unique<CPlainParentComponent>("IdealLight");
  // Every light derived from this one gets its BRDFs through this child, and material references
  // spell out the name "SupportedBRDF".
  light->AddChild(std::make_unique<CPathInstantiator>(
      "SupportedBRDF", CComponentPath("/Engine/IdealSupportedBRDF")));
  light->AddChild(std::make_unique<CDefine<CScalarValue<4>>>(
      "ShadowIntensity", CScalarValue<4>(0.0f)));
  // Nothing in this definition provides the unshadowed irradiance, so a derived light has to.
  AddFunction(*light, "", "/Definition/Function/Lighting/ApplyShadowIntensity")
      .AddReferenceString("Irradiance",
                          "Parent/UnshadowedIdealIncomingIrradiance");
  // Derived lights set the unshadowed name and leave this one alone; a light that bound
  // "IdealIncomingIrradiance" directly would bypass the shadowing step.
  light->AddReferenceString("IdealIncomingIrradiance",
                            "ApplyShadowIntensity/OutShadowedIrradiance");
  return light;
}

std::unique_ptr<CPathInstantiator> BuildPointLightBase() {
  auto light = Derived("PointLightBase", "/Definition/LightSource/IdealLight");
  AddFunction(*light, "",
              "/Definition/Function/LightSources/ComputePointLightDirection");
  light->AddReferenceString(
      "IdealIncomingWorldSpaceLightDirection",
      "ComputePointLightDirection/IdealIncomingWorldSpaceLightDirection");
  // Takes the inverse distance from the direction function's second output, so it is not worked
  // out twice. "UnitSphereIrradiance" stays open until a derived light defines it.
  AddFunction(*light, "",
              "/Definition/Function/LightSources/ComputePointLightIrradiance")
      .AddReferenceString("InvLightDistance",
                          "Parent/ComputePointLightDirection/InvLightDistance");
  light->AddReferenceString(
      "UnshadowedIdealIncomingIrradiance",
      "ComputePointLightIrradiance/IdealIncomingIrradiance");
  return light;
}

std::unique_ptr<CPathInstantiator> BuildDirectionalLightDefinition() {
  auto light =
      Derived("DirectionalLight", "/Definition/LightSource/IdealLight");
  // Direction and irradiance are plain references with no function behind them, since neither
  // depends on the distance to the light.
  light->AddReferenceString("IdealIncomingWorldSpaceLightDirection",
                            "WorldSpaceLightDirection");
  light->AddReferenceString("UnshadowedIdealIncomingIrradiance",
                            "MaxIrradiance");
  return light;
}

std::unique_ptr<CPathInstantiator> BuildPointLight() {
  auto light = Derived("PointLight", "/Definition/LightSource/PointLightBase");
  AddFunction(*light, "",
              "/Definition/Function/LightSources/"
              "ComputePointLightUnitSphereIrradiance");
  // Fills the name left open by the point-light base, whose distance and shadowing steps then work
  // unchanged.
  light->AddReferenceString(
      "UnitSphereIrradiance",
      "ComputePointLightUnitSphereIrradiance/UnitSphereIrradiance");
  return light;
}

std::unique_ptr<CPathInstantiator> BuildSpotLight() {
  auto light = Derived("SpotLight", "/Definition/LightSource/PointLightBase");
  // The cone is handled in three linked steps. This function yields the angle coefficients and the
  // peak irradiance, the next turns the coefficients into an attenuation, and the last combines
  // attenuation and peak.
  AddFunction(*light, "",
              "/Definition/Function/LightSources/ComputeSpotConeCoefficients");
  AddFunction(*light, "",
              "/Definition/Function/LightSources/ComputeSpotConeAttenuation")
      .AddReferenceString(
          "ConeAngleCoefficients",
          "Parent/ComputeSpotConeCoefficients/ConeAngleCoefficients");
  CFunction &irradiance = AddFunction(*light, "",
                                      "/Definition/Function/LightSources/"
                                      "ComputeSpotLightUnitSphereIrradiance");
  // The peak value goes straight from the first step to the last, past the attenuation function.
  irradiance.AddReferenceString(
      "MaxUnitSphereIrradiance",
      "Parent/ComputeSpotConeCoefficients/MaxUnitSphereIrradiance");
  irradiance.AddReferenceString(
      "SpotConeAttenuation",
      "Parent/ComputeSpotConeAttenuation/SpotConeAttenuation");
  // Published under the same name as in the point light, so the shared base need not know which
  // kind of light it serves.
  light->AddReferenceString(
      "UnitSphereIrradiance",
      "ComputeSpotLightUnitSphereIrradiance/UnitSphereIrradiance");
  return light;
}
