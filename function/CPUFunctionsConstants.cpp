// CPUFunctionsConstants.cpp: CPU implementations of the Constants library.
#include "function/CPUFunctionsConstants.h"

#include "function/CPUImplementationDeclaration.h"

#include "framework/Root.h"

#include "foundation/MatrixMath.h"

#include <cmath>
#include <string>

namespace {

using Float4x4 = CMatrixValue<4, 4, 4>;
using Float3 = CVectorValue<3, 4>;

// The translation row (m_30, m_31, m_32).
void CopyTranslationRow(Float3 &output, const Float4x4 &matrix) {
  // With row vectors, the origin (0, 0, 0, 1) times the matrix is row 3. For a matrix that leaves
  // view space this is the camera's position, as the camera sits at the view-space origin.
  for (std::uint32_t c = 0; c < 3; ++c)
    output[c] = matrix.At(3, c);
}

} // namespace

void CInvertMatrix::Evaluate() {
  const Float4x4 &input = *AToB;
  // InvertMatrix works in place on a flat array, so the input itself is never modified. Element
  // (r, c) lies at 4 * r + c, for example (3, 0) at 12, and the copy back must use the same
  // layout.
  float rowMajor[16];
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      rowMajor[4 * r + c] = input.At(r, c);
  InvertMatrix(rowMajor); // a singular matrix stays as it is
  Float4x4 &output = *OutBToA;
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      output.At(r, c) = rowMajor[4 * r + c];
}

void CTransformMatrix::Evaluate() {
  const Float4x4 a = *AToBSpace; // copies: the output may alias an input
  const Float4x4 b = *BToCSpace;
  // Each element is row r of a times column c of b, so a row vector passes through a first.
  // Swapping the operands would reverse the order of the transformations. The brackets fix the
  // order of summation and with it the rounding.
  Float4x4 &output = *OutAToCSpace;
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      output.At(r, c) = ((a.At(r, 0) * b.At(0, c) + a.At(r, 1) * b.At(1, c)) +
                         a.At(r, 2) * b.At(2, c)) +
                        a.At(r, 3) * b.At(3, c);
}

void CComputeAverageScaling::Evaluate() {
  const Float4x4 &m = *Matrix;
  // Row k is the image of unit axis k, so its length is the scale along that axis. Row 3, the
  // translation, is left out. Lengths carry no sign, so mirroring does not show: scales of 1, -2
  // and 3 average to 2.
  float s[3];
  for (std::uint32_t k = 0; k < 3; ++k)
    s[k] = std::sqrt((m.At(k, 0) * m.At(k, 0) + m.At(k, 1) * m.At(k, 1)) +
                     m.At(k, 2) * m.At(k, 2));
  OutAverageScaling->Get() = ((s[1] + s[0]) + s[2]) * 0.33333334f;
}

// For a row vector p, clip x is p times column 0 and clip w is p times column 3. The condition x
// >= -w thus becomes p . (column 0 + column 3) >= 0, and x <= w becomes p . (column 3 - column 0)
// >= 0. The depth range starts at 0, so the near plane is column 2 alone.
void CComputeClippingPlanes::Evaluate() {
  const Float4x4 &m = *Matrix;
  // Plane = column first + sign * column second; second < 0: column first.
  struct SPlane {
    int first;
    int second;
    float sign;
  };
  static constexpr SPlane kPlanes[6] = {{0, 3, 1.0f},  {3, 0, -1.0f},
                                        {3, 1, -1.0f}, {1, 3, 1.0f},
                                        {2, -1, 0.0f}, {3, 2, -1.0f}};
  // Entry k receives the plane built from kPlanes[k], so the two tables must keep the same order.
  // The entries point to the parameter members, which is why writing a result takes two
  // dereferences.
  P<CVectorValue<4, 4>> *const outputs[6] = {&OutLeft, &OutRight, &OutBottom,
                                             &OutTop,  &OutNear,  &OutFar};
  for (int k = 0; k < 6; ++k) {
    const SPlane &p = kPlanes[k];
    float plane[4];
    for (std::uint32_t r = 0; r < 4; ++r) {
      const float a = m.At(r, p.first);
      // This test must come first, because a negative second is a marker and not a valid column
      // index.
      if (p.second < 0)
        plane[r] = a;
      else if (p.sign > 0.0f)
        plane[r] = a + m.At(r, p.second);
      else
        plane[r] = a - m.At(r, p.second);
    }
    const float sum = (((plane[0] + 0.0f) + plane[1]) + plane[2]) + plane[3];
    // Dividing by the magnitude keeps the inside on the non-negative side;
    // a negative sum would turn the plane inside out.
    if (sum != 0.0f) {
      // A plane (1, 0, 0, -3) has the sum -2 and becomes (0.5, 0, 0, -1.5). The normal is not
      // brought to unit length, so p . plane gives a side and not a distance.
      const float scale = 1.0f / std::fabs(sum);
      for (float &e : plane)
        e *= scale;
    }
    CVectorValue<4, 4> &output = **outputs[k];
    for (std::uint32_t r = 0; r < 4; ++r)
      output[r] = plane[r];
  }
}

void CComputeBillboardData::Evaluate() {
  const Float4x4 &m = *Matrix;
  const CVectorValue<2, 4> &size = *Size;
  Float3 &forward = *OutDirection;
  Float3 &right = *OutRight;
  Float3 &up = *OutUp;
  Float3 &scaledRight = *OutScaledRight;
  Float3 &scaledUp = *OutScaledUp;
  // The axes are read from columns because a world-to-view matrix produces view x as the dot
  // product with column 0. The sign change on column 2 makes the direction point along negative
  // view z. Nothing is normalised, so any scale in the matrix carries over to all five outputs.
  for (std::uint32_t r = 0; r < 3; ++r) {
    forward[r] = -m.At(r, 2);
    right[r] = m.At(r, 0);
    up[r] = m.At(r, 1);
    // The full width is applied, not half of it: a width of 2 turns a unit axis into a vector of
    // length 2.
    scaledRight[r] = size[0] * m.At(r, 0);
    scaledUp[r] = size[1] * m.At(r, 1);
  }
}

// The matrix already leads from view to world space, so no inversion is needed.
void CComputeWorldSpaceCameraPosition::Evaluate() {
  CopyTranslationRow(*OutWorldSpaceCameraPosition, *ViewToWorldSpace);
}

void CComputeMeshSpaceCameraPosition::Evaluate() {
  CopyTranslationRow(*OutMeshSpaceCameraPosition, *ViewToMeshSpace);
}

void DeclareCPUFunctionsConstants(CRoot *root) {
  // The trailing slash separates the library from the names appended below.
  const std::string library = "/Definition/Function/Constants/";
  DeclareCPUImplementation<CInvertMatrix>(
      root, CComponentPath(library + "InvertMatrix"));
  DeclareCPUImplementation<CTransformMatrix>(
      root, CComponentPath(library + "TransformMatrix"));
  DeclareCPUImplementation<CComputeAverageScaling>(
      root, CComponentPath(library + "ComputeAverageScaling"));
  DeclareCPUImplementation<CComputeClippingPlanes>(
      root, CComponentPath(library + "ComputeClippingPlanes"));
  DeclareCPUImplementation<CComputeBillboardData>(
      root, CComponentPath(library + "ComputeBillboardData"));
  DeclareCPUImplementation<CComputeWorldSpaceCameraPosition>(
      root, CComponentPath(library + "ComputeWorldSpaceCameraPosition"));
  DeclareCPUImplementation<CComputeMeshSpaceCameraPosition>(
      root, CComponentPath(library + "ComputeMeshSpaceCameraPosition"));
}
