// CPUFunctionsParallax.h: CPU implementations of the Parallax library: the
// coefficients of the quality setting and of the fade-out distances.
#ifndef GV_FUNCTION_CPUFUNCTIONSPARALLAX_H
#define GV_FUNCTION_CPUFUNCTIONSPARALLAX_H

#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"
#include "function/CPUFunction.h"

class CRoot;

// (0.02 / q, 0.002 / q, 0.2, 1); a quality of 0 (the effect disabled)
// leaves the output as it was.
class CProcessParallaxQuality : public CCPUFunction {
public:
  P<CVectorValue<4, 4>> OutParallaxQualityCoefficients;
  P<CScalarValue<4> const> Quality;

  CProcessParallaxQuality() { EndParameterRegistration(); }
  void Evaluate() override;
};

// (k, -e^2 k) with k = 1 / (s^2 - e^2): t^2 * x + y is 1 at the start
// distance s and 0 at the end distance e.
class CProcessParallaxDistance : public CCPUFunction {
public:
  P<CVectorValue<2, 4>> OutParallaxDistanceCoefficients;
  P<CScalarValue<4> const> StartDistance;
  P<CScalarValue<4> const> EndDistance;

  CProcessParallaxDistance() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Attaches a new implementation of each function above to the definition
// of the same name under "/Definition/Function/Parallax/", in the order
// above; a missing definition is reported and skipped. Inside an update
// scope.
void DeclareCPUFunctionsParallax(CRoot *root);

#endif
