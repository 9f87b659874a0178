// CombinedLightDefinition.cpp: the sums over the light sources of a
// combined light.
#include "library/CombinedLightDefinition.h"

#include "library/ShaderLibraryBuilding.h"

#include "function/SumIntegratorDefinition.h"

#include "framework/ComponentArchive.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"

#include "foundation/TextFormat.h"

#include <memory>

// Builds, for a fixed number of light sources, one summing integrator per BRDF. The counting
// constructor fills "SupportedBRDF" by calling AddIntegrator for each BRDF path, and each
// integrator refers to the matching radiance of every light source. Those references are relative
// paths, so they depend on the exact nesting created here. The default constructor builds none of
// this, because loading takes the children from the archive.
CCombinedLightDefinition::CCombinedLightDefinition()
    : CParentComponent("CombinedLightDefinition") {}

// With an empty name and a count of 3 the name becomes "CombinedLight3", the last element of the
// path that CCombinedLight::GetPath forms for three light sources.
CCombinedLightDefinition::CCombinedLightDefinition(
    std::uint32_t lightSourceCount, const std::string &name)
    : CParentComponent(
          name.empty() ? FormatString(true, "CombinedLight%u", lightSourceCount)
                       : name) {
  auto supported = std::make_unique<CPlainParentComponent>("SupportedBRDF");
  for (const char *path :
       {"/Definition/BRDF/Diffuse", "/Definition/BRDF/CosineLobe",
        "/Definition/BRDF/TorranceSparrow"})
    AddIntegrator(*supported, path, lightSourceCount);
  // The integrators are added first, because the move leaves the local pointer empty.
  AddChild(std::move(supported));
}

CCombinedLightDefinition::~CCombinedLightDefinition() = default;

// For "/Definition/BRDF/Diffuse" and a count of 2, the instance is named "Diffuse" and its
// integrator uses SumIntegrator2. Term 1 then refers to
// "Parent/Parent/Parent/LightSource1/SupportedBRDF/Diffuse/Integrator/OutgoingRadiance". The three
// "Parent" steps match the nesting, so another level between integrator and light would need
// another step. A count of 0 adds no references but still creates the integrator, from
// SumIntegrator0.
void CCombinedLightDefinition::AddIntegrator(CParentComponent &supportedBRDF,
                                             const std::string &brdfPath,
                                             std::uint32_t lightSourceCount) {
  const CComponentPath path(brdfPath);
  const std::string brdfName = GetLastPathElement(path);
  auto brdf = std::make_unique<CPathInstantiator>(brdfName, path);
  CFunction &integrator = AddFunction(
      *brdf, "Integrator",
      FormatString(true, "/Definition/Function/Lighting/SumIntegrator%u",
                   lightSourceCount));
  // From the integrator through the BRDF instance and "SupportedBRDF" to the
  // combined light, whose light sources are its instantiator's children.
  for (std::uint32_t i = 0; i < lightSourceCount; ++i)
    integrator.AddReferenceString(
        FormatRadianceName(i),
        FormatString(true, "Parent/Parent/Parent/LightSource%u/SupportedBRDF/",
                     i) +
            brdfName + "/Integrator/OutgoingRadiance");
  // Ownership passes to the parent here; the integrator reference is not used after this point.
  supportedBRDF.AddChild(std::move(brdf));
}

template <class Archive>
void CCombinedLightDefinition::serialize(Archive &archive,
                                         const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

// Loading starts from the childless definition; the archive supplies the
// children.
namespace boost {
namespace serialization {
// The object is created in place in the storage Boost supplies, and serialize fills it afterwards.
template <class Archive>
void load_construct_data(Archive &, CCombinedLightDefinition *definition,
                         const unsigned int) {
  ::new (definition) CCombinedLightDefinition();
  ::NoteLoadConstructed(definition);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CCombinedLightDefinition);
