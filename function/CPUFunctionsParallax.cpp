// CPUFunctionsParallax.cpp: CPU implementations of the Parallax library.
#include "function/CPUFunctionsParallax.h"

#include "function/CPUImplementationDeclaration.h"

#include "framework/Root.h"

#include <string>

void CProcessParallaxQuality::Evaluate() {
  const float q = Quality->Get();
  // The early return also keeps the reciprocal below from dividing by zero.
  if (q == 0.0f)
    return; // disabled: the output keeps its value
  const float r = 1.0f / q;
  CVectorValue<4, 4> &output = *OutParallaxQualityCoefficients;
  // Only the first two coefficients depend on the quality: a quality of 2 gives 0.01 and 0.001,
  // half the values for 1.
  output[0] = r * 0.02f;
  output[1] = r * 0.002f;
  output[2] = 0.2f;
  output[3] = 1.0f;
}

void CProcessParallaxDistance::Evaluate() {
  const float s = StartDistance->Get();
  const float e = EndDistance->Get();
  // Squared distances are used, so the fade is linear in t^2. With s = 10 and e = 20 the pair is
  // about (-0.00333, 1.333), giving 1 at t = 10 and 0 at t = 20. Equal distances make the divisor
  // zero.
  const float k = 1.0f / (s * s - e * e);
  CVectorValue<2, 4> &output = *OutParallaxDistanceCoefficients;
  output[0] = k;
  output[1] = -(e * e * k);
}

void DeclareCPUFunctionsParallax(CRoot *root) {
  const std::string library = "/Definition/Function/Parallax/";
  DeclareCPUImplementation<CProcessParallaxQuality>(
      root, CComponentPath(library + "ProcessParallaxQuality"));
  DeclareCPUImplementation<CProcessParallaxDistance>(
      root, CComponentPath(library + "ProcessParallaxDistance"));
}
