// CPUFunctionsLighting.h: CPU implementations of the Lighting library:
// radiance products and sums and the constants of two reflectance models.
#ifndef GV_FUNCTION_CPUFUNCTIONSLIGHTING_H
#define GV_FUNCTION_CPUFUNCTIONSLIGHTING_H

#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"
#include "function/CPUFunction.h"

class CRoot;

// Factor * Radiance, per channel.
class CScaleRadiance : public CCPUFunction {
public:
  P<CVectorValue<3, 4>> OutRadiance;
  P<CVectorValue<3, 4> const> Factor;
  P<CVectorValue<3, 4> const> Radiance;

  CScaleRadiance() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Factor * Radiance1 + Radiance2, per channel.
class CScaleAndAddRadiance : public CCPUFunction {
public:
  P<CVectorValue<3, 4>> OutRadiance;
  P<CVectorValue<3, 4> const> Factor;
  P<CVectorValue<3, 4> const> Radiance1;
  P<CVectorValue<3, 4> const> Radiance2;

  CScaleAndAddRadiance() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Radiance1 + Radiance2, per channel.
class CAddRadiance : public CCPUFunction {
public:
  P<CVectorValue<3, 4>> OutRadiance;
  P<CVectorValue<3, 4> const> Radiance1;
  P<CVectorValue<3, 4> const> Radiance2;

  CAddRadiance() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The normalisation factor (n + 2) / (2 pi) of a cosine lobe of exponent n.
class CComputeCosineLobeFactor : public CCPUFunction {
public:
  P<CScalarValue<4>> CosineLobeFactor;
  P<CScalarValue<4> const> SpecularPower;

  CComputeCosineLobeFactor() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The constants of a Torrance-Sparrow model with a Schlick-Smith
// visibility term, for the normal-distribution exponent n.
class CComputeTorranceSparrowConstants : public CCPUFunction {
public:
  P<CScalarValue<4>> TorranceSparrowFactor;
  P<CScalarValue<4>> MinFresnelTerm;
  P<CScalarValue<4>> NormalDistributionPower;
  P<CScalarValue<4>> SchlickSmithLerpFactor;
  P<CScalarValue<4> const> SpecularPower;

  CComputeTorranceSparrowConstants() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Attaches a new implementation of each function above to the definition
// of the same name under "/Definition/Function/Lighting/", in the order
// above; a missing definition is reported and skipped. Inside an update
// scope.
void DeclareCPUFunctionsLighting(CRoot *root);

#endif
