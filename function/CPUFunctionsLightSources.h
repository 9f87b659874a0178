// CPUFunctionsLightSources.h: CPU implementations of the LightSources
// library: the constants of point and spot lights.
#ifndef GV_FUNCTION_CPUFUNCTIONSLIGHTSOURCES_H
#define GV_FUNCTION_CPUFUNCTIONSLIGHTSOURCES_H

#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"
#include "function/CPUFunction.h"

class CRoot;

// The irradiance at distance 1 of an isotropic light: power / (4 pi).
class CComputePointLightUnitSphereIrradiance : public CCPUFunction {
public:
  P<CVectorValue<3, 4>> UnitSphereIrradiance;
  P<CVectorValue<3, 4> const> Power;

  CComputePointLightUnitSphereIrradiance() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The cone attenuation as cos(angle) * x + y, 1 at Alpha and 0 at Beta, and
// the power spread over the mean solid angle of the two cones.
class CComputeSpotConeCoefficients : public CCPUFunction {
public:
  P<CVectorValue<2, 4>> ConeAngleCoefficients;
  P<CVectorValue<3, 4>> MaxUnitSphereIrradiance;
  P<CScalarValue<4> const> Alpha;
  P<CScalarValue<4> const> Beta;
  P<CVectorValue<3, 4> const> Power;

  CComputeSpotConeCoefficients() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Attaches a new implementation of each function above to the definition
// of the same name under "/Definition/Function/LightSources/", in the order
// above; a missing definition is reported and skipped. Inside an update
// scope.
void DeclareCPUFunctionsLightSources(CRoot *root);

#endif
