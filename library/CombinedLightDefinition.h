// CombinedLightDefinition.h: the definition that makes a group of light
// sources look like one light source.
#ifndef GV_LIBRARY_COMBINEDLIGHTDEFINITION_H
#define GV_LIBRARY_COMBINEDLIGHTDEFINITION_H

#include "framework/ParentComponent.h"

#include <cstdint>
#include <string>

// For n light sources: "SupportedBRDF" with an instance of each standard
// BRDF ("Diffuse", "CosineLobe", "TorranceSparrow") whose "Integrator" of
// "/Definition/Function/Lighting/SumIntegrator<n>" adds the terms
// "Radiance0" to "Radiance<n-1>", the outgoing radiance of that BRDF of each
// "LightSource%u" of the instantiating CCombinedLight. So a combined light
// exposes "SupportedBRDF/<BRDF>/Integrator/OutgoingRadiance" as a single
// light does. Archives hold the CParentComponent part, with the children,
// as "BaseType" (the count is not stored); loading constructs it named
// "CombinedLightDefinition" without children.
class CCombinedLightDefinition : public CParentComponent {
public:
  // Named "CombinedLightDefinition", without children; for loading.
  CCombinedLightDefinition();
  // Named `name`, or "CombinedLight%u" of the count when it is empty.
  CCombinedLightDefinition(std::uint32_t lightSourceCount,
                           const std::string &name);
  ~CCombinedLightDefinition() override;

  // Adds to "SupportedBRDF" a CPathInstantiator of the BRDF path, named
  // after its last element, with the "Integrator" of the count and its
  // "Radiance%u" references.
  static void AddIntegrator(CParentComponent &supportedBRDF,
                            const std::string &brdfPath,
                            std::uint32_t lightSourceCount);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CCombinedLightDefinition)

#endif
