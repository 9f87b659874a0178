// CPUFunctionsColors.cpp: CPU implementations of the Colors library.
#include "function/CPUFunctionsColors.h"

#include "function/CPUImplementationDeclaration.h"

#include "framework/Root.h"

#include <string>

namespace {

using Float4 = CVectorValue<4, 4>;

} // namespace

// Color is read only when Use is true. The fallback has zero red, green and blue, so adding it to
// another colour leaves those channels unchanged.
void CChooseAdditiveColor::Evaluate() {
  Float4 &output = *OutColor;
  if (Use->Get()) {
    output = *Color;
    return;
  }
  output[0] = 0.0f;
  output[1] = 0.0f;
  output[2] = 0.0f;
  output[3] = 1.0f;
}

// Alpha is multiplied like the other channels and nothing is clamped. Each component is read
// before the same component is written, so the output may be one of the arguments.
void CMultiplyColors::Evaluate() {
  const Float4 &a = *Argument1;
  const Float4 &b = *Argument2;
  Float4 &output = *OutColor;
  for (std::uint32_t i = 0; i < 4; ++i)
    output[i] = a[i] * b[i];
}

// Sums are not limited to 1, and alpha is summed too: 0.75 + 0.5 gives 1.25.
void CAddColors::Evaluate() {
  const Float4 &a = *Argument1;
  const Float4 &b = *Argument2;
  Float4 &output = *OutColor;
  for (std::uint32_t i = 0; i < 4; ++i)
    output[i] = a[i] + b[i];
}

void CLerpColors::Evaluate() {
  const Float4 &a = *A;
  const Float4 &b = *B;
  const float t = Weight->Get();
  Float4 &output = *OutColor;
  for (std::uint32_t i = 0; i < 4; ++i) {
    // A weight of 0 returns A for finite inputs, while at weight 1 the rounding of b - a can leave
    // the result slightly off B. With a = 2 and b = 6, a weight of 0.25 gives 3 and a weight of
    // 1.5 extrapolates to 8.
    const float product = (b[i] - a[i]) * t;
    output[i] = product + a[i];
  }
}

// Alpha is component 3 throughout this library.
void CGetAlpha::Evaluate() { OutAlpha->Get() = (*Color)[3]; }

void CApplyAlpha::Evaluate() {
  const Float4 &c = *Color;
  const float alpha = Alpha->Get();
  Float4 &output = *OutColor;
  // The loop stops before component 3, so the alpha of Color is dropped; the colour is not
  // premultiplied by the new alpha.
  for (std::uint32_t i = 0; i < 3; ++i)
    output[i] = c[i];
  output[3] = alpha;
}

void CAppendAlpha::Evaluate() {
  const CVectorValue<3, 4> &rgb = *RGBColor;
  // Only the alpha of RGBAColor is used. It is fetched before the output is written, so an output
  // that shares storage with RGBAColor still gets the right value.
  const float alpha = (*RGBAColor)[3];
  Float4 &output = *OutColorAlpha;
  for (std::uint32_t i = 0; i < 3; ++i)
    output[i] = rgb[i];
  output[3] = alpha;
}

void CSplitColorAndAlpha::Evaluate() {
  const Float4 &c = *RGBAColor;
  CVectorValue<3, 4> &color = *OutColor;
  // The colour output has just three components, so alpha must go out through its own scalar.
  for (std::uint32_t i = 0; i < 3; ++i)
    color[i] = c[i];
  OutAlpha->Get() = c[3];
}

void DeclareCPUFunctionsColors(CRoot *root) {
  // Each path is this prefix plus the definition's name, so the trailing slash is required.
  const std::string library = "/Definition/Function/Colors/";
  DeclareCPUImplementation<CChooseAdditiveColor>(
      root, CComponentPath(library + "ChooseAdditiveColor"));
  DeclareCPUImplementation<CMultiplyColors>(
      root, CComponentPath(library + "MultiplyColors"));
  DeclareCPUImplementation<CAddColors>(root,
                                       CComponentPath(library + "AddColors"));
  DeclareCPUImplementation<CLerpColors>(root,
                                        CComponentPath(library + "LerpColors"));
  DeclareCPUImplementation<CGetAlpha>(root,
                                      CComponentPath(library + "GetAlpha"));
  DeclareCPUImplementation<CApplyAlpha>(root,
                                        CComponentPath(library + "ApplyAlpha"));
  DeclareCPUImplementation<CAppendAlpha>(
      root, CComponentPath(library + "AppendAlpha"));
  DeclareCPUImplementation<CSplitColorAndAlpha>(
      root, CComponentPath(library + "SplitColorAndAlpha"));
}
