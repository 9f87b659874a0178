// CPUFunctions2DDrawing.cpp: CPU implementations of the _2DDrawing library.
#include "function/CPUFunctions2DDrawing.h"

#include "function/CPUImplementationDeclaration.h"

#include "framework/Root.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// -x as a flip of the sign bit: 0 gives -0 and a NaN keeps its payload.
float FlipSign(float x) {
  // Only the top bit is toggled, so exponent and mantissa stay exact: 1.0f is 0x3F800000 and
  // becomes 0xBF800000, which is -1.0f.
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ 0x80000000u);
}

} // namespace

void CComputeInverseTranslation::Evaluate() {
  const CVectorValue<2, 4> &input = *Translation;
  // Both components are read before either is written, so the result is right even if output and
  // input share storage.
  const float x = FlipSign(input[0]);
  const float y = FlipSign(input[1]);
  CVectorValue<2, 4> &output = *OutTranslation;
  output[0] = x;
  output[1] = y;
}

// Points are row vectors (x, y, 1) multiplied from the left, so rows 0 and 1 are the images of the
// sprite axes and row 2 is the translation. An angle of pi/2 sends (1, 0) to (0, -1) before
// scaling matters.
void CComputeSpriteToViewportSpace::Evaluate() {
  const CVectorValue<2, 4> &t = *Position;
  const CVectorValue<2, 4> &o = *Center;
  const CVectorValue<2, 4> &s = *Scale;
  const float a = Angle->Get();
  const float c = std::cos(a);
  const float n = std::sin(a);
  const float m00 = c * s[0];
  const float m01 = -(n * s[0]);
  const float m10 = n * s[1];
  const float m11 = c * s[1];
  // The translation is Position minus the transformed Center, which makes Center land exactly on
  // Position. With angle 0, Scale (2, 2), Center (1, 1) and Position (10, 10) this gives 8, and 1
  // * 2 + 8 = 10.
  const float m20 = (t[0] - m00 * o[0]) - o[1] * m10;
  const float m21 = (t[1] - m01 * o[0]) - m11 * o[1];
  CMatrixValue<3, 2, 4> &m = *OutSpriteToViewportSpace;
  m.At(0, 0) = m00;
  m.At(0, 1) = m01;
  m.At(1, 0) = m10;
  m.At(1, 1) = m11;
  m.At(2, 0) = m20;
  m.At(2, 1) = m21;
}

void CComputeViewportToProjectionSpace::Evaluate() {
  const CVectorValue<2, 4> &size = *ViewportSize;
  // No check: a zero size gives an infinite element.
  const float rows[3][4] = {{2.0f / size[0], 0.0f, 0.0f, 0.0f},
                            {0.0f, -2.0f / size[1], 0.0f, 0.0f},
                            {-1.0f, 1.0f, 0.0f, 1.0f}};
  // The three rows take a row vector (x, y, 1); the third column is all zero, hence depth 0, and
  // the last yields w = 1. For an 800 by 600 viewport, (400, 300) maps to (0, 0).
  CMatrixValue<3, 4, 4> &m = *OutViewportToProjectionSpace;
  for (std::uint32_t r = 0; r < 3; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      m.At(r, c) = rows[r][c];
}

void DeclareCPUFunctions2DDrawing(CRoot *root) {
  // The names are appended directly, so the trailing slash must stay.
  const std::string library = "/Definition/Function/_2DDrawing/";
  DeclareCPUImplementation<CComputeInverseTranslation>(
      root, CComponentPath(library + "ComputeInverseTranslation"));
  DeclareCPUImplementation<CComputeSpriteToViewportSpace>(
      root, CComponentPath(library + "ComputeSpriteToViewportSpace"));
  DeclareCPUImplementation<CComputeViewportToProjectionSpace>(
      root, CComponentPath(library + "ComputeViewportToProjectionSpace"));
}
