// LightSourceDefinitions.h: the standard light-source definitions, from the
// common ideal light to point, directional and spot lights.
#ifndef GV_LIBRARY_LIGHTSOURCEDEFINITIONS_H
#define GV_LIBRARY_LIGHTSOURCEDEFINITIONS_H

#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"

#include <memory>

// A light source computes, at a surface point, "IdealIncomingIrradiance"
// and the direction "IdealIncomingWorldSpaceLightDirection" it comes from,
// and exposes "SupportedBRDF/<BRDF>/Integrator/OutgoingRadiance" for the
// three standard BRDFs. Derived lights instantiate their base definition
// and add or override names by their own children. Components only; the
// caller owns the result and adds it below "/Definition/LightSource".

// "IdealLight": "SupportedBRDF" (an instance of
// "/Engine/IdealSupportedBRDF"), the define "ShadowIntensity" 0.0 and
// "ApplyShadowIntensity", which shadows "UnshadowedIdealIncomingIrradiance"
// into "IdealIncomingIrradiance". The unshadowed irradiance and the
// direction are left to the derived lights.
std::unique_ptr<CPlainParentComponent> BuildIdealLight();
// "PointLightBase", deriving from "IdealLight": the direction and the
// inverse distance to the light, and the irradiance from the inverse
// distance and "UnitSphereIrradiance".
std::unique_ptr<CPathInstantiator> BuildPointLightBase();
// "DirectionalLight", deriving from "IdealLight": the direction is
// "WorldSpaceLightDirection" and the unshadowed irradiance "MaxIrradiance",
// both found by name where it is instantiated.
std::unique_ptr<CPathInstantiator> BuildDirectionalLightDefinition();
// "PointLight", deriving from "PointLightBase": the unit-sphere irradiance
// of an isotropic light.
std::unique_ptr<CPathInstantiator> BuildPointLight();
// "SpotLight", deriving from "PointLightBase": the unit-sphere irradiance
// attenuated by the spot cone.
std::unique_ptr<CPathInstantiator> BuildSpotLight();

#endif
