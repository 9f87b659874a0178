// CPUFunctionsLightSources.cpp: CPU implementations of the LightSources
// library.
#include "function/CPUFunctionsLightSources.h"

#include "function/CPUImplementationDeclaration.h"

#include "framework/Root.h"

#include <cmath>
#include <string>

// A unit sphere has the area 4 pi, and the factor is its reciprocal, so a power of about 12.566 in
// a channel gives 1.
void CComputePointLightUnitSphereIrradiance::Evaluate() {
  const CVectorValue<3, 4> &power = *Power;
  CVectorValue<3, 4> &output = *UnitSphereIrradiance;
  for (std::uint32_t i = 0; i < 3; ++i)
    output[i] = power[i] * 0.07957747f;
}

void CComputeSpotConeCoefficients::Evaluate() {
  const float a = std::cos(Alpha->Get());
  const float b = std::cos(Beta->Get());
  const float c = 1.0f / (a - b); // no check: Alpha = Beta gives inf or NaN
  CVectorValue<2, 4> &coefficients = *ConeAngleCoefficients;
  // The pair encodes (cos(angle) - b) / (a - b). With a = 0.9 and b = 0.8 it is (10, -8), so a
  // cosine of 0.85 gives 0.5. Nothing is clamped here: cosines outside that interval give values
  // above 1 or below 0.
  coefficients[0] = c;
  coefficients[1] = (-c) * b;
  // A cone of half-angle x covers the solid angle 2 pi (1 - cos x), and the mean over both cones
  // is pi (2 - a - b). Two zero angles make the divisor zero.
  const float spread = 1.0f / (((2.0f - a) - b) * 3.1415927f);
  const CVectorValue<3, 4> &power = *Power;
  CVectorValue<3, 4> &irradiance = *MaxUnitSphereIrradiance;
  for (std::uint32_t i = 0; i < 3; ++i)
    irradiance[i] = power[i] * spread;
}

void DeclareCPUFunctionsLightSources(CRoot *root) {
  const std::string library = "/Definition/Function/LightSources/";
  DeclareCPUImplementation<CComputePointLightUnitSphereIrradiance>(
      root, CComponentPath(library + "ComputePointLightUnitSphereIrradiance"));
  DeclareCPUImplementation<CComputeSpotConeCoefficients>(
      root, CComponentPath(library + "ComputeSpotConeCoefficients"));
}
