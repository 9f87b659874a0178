// IdealSupportedBRDF.h: the three standard BRDF definitions and the bundle
// of them that ideal light sources instantiate.
#ifndef GV_LIBRARY_IDEALSUPPORTEDBRDF_H
#define GV_LIBRARY_IDEALSUPPORTEDBRDF_H

#include "framework/ParentComponent.h"
#include "framework/PlainParentComponent.h"

#include <memory>
#include <string>

// A BRDF definition is a small tree whose one required output is the name
// "IdealBRDFCoefficient"; every parameter no reference binds is found by
// name where the BRDF is instantiated. Components only; the caller owns
// the result and adds it below "/Definition/BRDF".

// "Diffuse": the define "IdealBRDFCoefficient" 1/pi (float bits
// 0x3EA2F983), a compile-time value.
std::unique_ptr<CPlainParentComponent> BuildDiffuseBRDF();
// "CosineLobe": "ComputeCosineLobeFactor" feeding "ComputeCosineLobeBRDF",
// whose "BRDFCoefficient" is the coefficient.
std::unique_ptr<CPlainParentComponent> BuildCosineLobeBRDF();
// "TorranceSparrow": "ComputeTorranceSparrowConstants" feeding its four
// outputs to "ComputeTorranceSparrowBRDF", whose "BRDFCoefficient" is the
// coefficient.
std::unique_ptr<CPlainParentComponent> BuildTorranceSparrowBRDF();

// The three BRDFs for lights that deliver an irradiance from one direction:
// the irradiance cosine factor "IrradianceCosineFactor", computed once, and
// for each BRDF an instance named after it with an "Integrator" of
// "/Definition/Function/Lighting/IdealIntegrator", whose output
// "OutgoingRadiance" is the light's outgoing radiance for that BRDF.
// Names are looked up in the BRDF, then here, then, through the base
// reference to its parent, where the bundle is instantiated (the light
// source). Archives hold the CParentComponent part, with the children, as
// "BaseType"; loading constructs it named "IdealSupportedBRDF" without
// children.
class CIdealSupportedBRDF : public CParentComponent {
public:
  // Named "IdealSupportedBRDF", without children; for loading.
  CIdealSupportedBRDF();
  // The base reference, "ComputeIrradianceCosineFactor",
  // "IrradianceCosineFactor" and the instances of "/Definition/BRDF/Diffuse",
  // ".../CosineLobe" and ".../TorranceSparrow", in this order.
  explicit CIdealSupportedBRDF(const std::string &name);
  ~CIdealSupportedBRDF() override;

  // Adds to the bundle a CPathInstantiator of the BRDF path, named after its
  // last element, with a base reference to its parent and the child
  // "Integrator".
  static void AddIntegrator(CParentComponent &supportedBRDF,
                            const std::string &brdfPath);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CIdealSupportedBRDF)

#endif
