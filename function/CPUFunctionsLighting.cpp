// CPUFunctionsLighting.cpp: CPU implementations of the Lighting library.
#include "function/CPUFunctionsLighting.h"

#include "function/CPUImplementationDeclaration.h"

#include "framework/Root.h"

#include <cmath>
#include <string>

// The channels are independent, and each is read before it is written, so the output may share
// storage with an input.
void CScaleRadiance::Evaluate() {
  const CVectorValue<3, 4> &f = *Factor;
  const CVectorValue<3, 4> &r = *Radiance;
  CVectorValue<3, 4> &output = *OutRadiance;
  for (std::uint32_t i = 0; i < 3; ++i)
    output[i] = f[i] * r[i];
}

void CScaleAndAddRadiance::Evaluate() {
  const CVectorValue<3, 4> &f = *Factor;
  const CVectorValue<3, 4> &r1 = *Radiance1;
  const CVectorValue<3, 4> &r2 = *Radiance2;
  CVectorValue<3, 4> &output = *OutRadiance;
  for (std::uint32_t i = 0; i < 3; ++i) {
    // Factor applies to Radiance1 only; Radiance2 is added unscaled.
    const float product = f[i] * r1[i];
    output[i] = product + r2[i];
  }
}

// Sums are not clamped, so radiance may exceed 1.
void CAddRadiance::Evaluate() {
  const CVectorValue<3, 4> &r1 = *Radiance1;
  const CVectorValue<3, 4> &r2 = *Radiance2;
  CVectorValue<3, 4> &output = *OutRadiance;
  for (std::uint32_t i = 0; i < 3; ++i)
    output[i] = r1[i] + r2[i];
}

void CComputeCosineLobeFactor::Evaluate() {
  // The division by 2 pi is folded into two constants, 1 / (2 pi) and 1 / pi. An exponent of 0
  // gives about 0.318 and an exponent of 2 about 0.637.
  CosineLobeFactor->Get() = SpecularPower->Get() * 0.15915494f + 0.31830987f;
}

// All results but the minimum Fresnel term, a constant, follow from the exponent. The
// Schlick-Smith factor equals 2 / sqrt(pi (n + 2)), so n = 2 gives about 0.564, and it shrinks as
// n grows.
void CComputeTorranceSparrowConstants::Evaluate() {
  const float n = SpecularPower->Get();
  MinFresnelTerm->Get() = 0.5f;
  NormalDistributionPower->Get() = n;
  // The divisor is 8 pi, so n = 6 gives 8 / 25.13, about 0.318.
  TorranceSparrowFactor->Get() = (n + 2.0f) / 25.132742f;
  // n <= -2 gives inf or NaN here; inputs are not validated.
  SchlickSmithLerpFactor->Get() = 1.0f / std::sqrt(n * 0.7853982f + 1.5707964f);
}

void DeclareCPUFunctionsLighting(CRoot *root) {
  const std::string library = "/Definition/Function/Lighting/";
  DeclareCPUImplementation<CScaleRadiance>(
      root, CComponentPath(library + "ScaleRadiance"));
  DeclareCPUImplementation<CScaleAndAddRadiance>(
      root, CComponentPath(library + "ScaleAndAddRadiance"));
  DeclareCPUImplementation<CAddRadiance>(
      root, CComponentPath(library + "AddRadiance"));
  DeclareCPUImplementation<CComputeCosineLobeFactor>(
      root, CComponentPath(library + "ComputeCosineLobeFactor"));
  DeclareCPUImplementation<CComputeTorranceSparrowConstants>(
      root, CComponentPath(library + "ComputeTorranceSparrowConstants"));
}
