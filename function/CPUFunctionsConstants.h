// CPUFunctionsConstants.h: CPU implementations of the Constants library:
// matrix inverses and products, scaling, clipping planes, billboard axes
// and camera positions.
#ifndef GV_FUNCTION_CPUFUNCTIONSCONSTANTS_H
#define GV_FUNCTION_CPUFUNCTIONSCONSTANTS_H

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"
#include "function/CPUFunction.h"

class CRoot;

// Output = the inverse of the input; an exact copy of a singular input.
class CInvertMatrix : public CCPUFunction {
public:
  P<CMatrixValue<4, 4, 4>> OutBToA;
  P<CMatrixValue<4, 4, 4> const> AToB;

  CInvertMatrix() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Output = AToBSpace * BToCSpace (AToBSpace applied first).
class CTransformMatrix : public CCPUFunction {
public:
  P<CMatrixValue<4, 4, 4>> OutAToCSpace;
  P<CMatrixValue<4, 4, 4> const> AToBSpace;
  P<CMatrixValue<4, 4, 4> const> BToCSpace;

  CTransformMatrix() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Output = the mean length of the first three elements of rows 0 to 2.
class CComputeAverageScaling : public CCPUFunction {
public:
  P<CScalarValue<4>> OutAverageScaling;
  P<CMatrixValue<4, 4, 4> const> Matrix;

  CComputeAverageScaling() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The six clipping planes of a clip-space transformation, each scaled by
// the reciprocal of the magnitude of its coefficient sum (unscaled for a
// zero sum), so that p . plane >= 0 holds inside.
class CComputeClippingPlanes : public CCPUFunction {
public:
  P<CVectorValue<4, 4>> OutLeft;
  P<CVectorValue<4, 4>> OutRight;
  P<CVectorValue<4, 4>> OutBottom;
  P<CVectorValue<4, 4>> OutTop;
  P<CVectorValue<4, 4>> OutNear;
  P<CVectorValue<4, 4>> OutFar;
  P<CMatrixValue<4, 4, 4> const> Matrix;

  CComputeClippingPlanes() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Facing, right and up axes of a world-to-view matrix, and right and up
// scaled by the billboard's width and height.
class CComputeBillboardData : public CCPUFunction {
public:
  P<CVectorValue<3, 4>> OutDirection;
  P<CVectorValue<3, 4>> OutRight;
  P<CVectorValue<3, 4>> OutUp;
  P<CVectorValue<3, 4>> OutScaledRight;
  P<CVectorValue<3, 4>> OutScaledUp;
  P<CVectorValue<2, 4> const> Size;
  P<CMatrixValue<4, 4, 4> const> Matrix;

  CComputeBillboardData() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Output = the translation row of a view-to-world matrix.
class CComputeWorldSpaceCameraPosition : public CCPUFunction {
public:
  P<CVectorValue<3, 4>> OutWorldSpaceCameraPosition;
  P<CMatrixValue<4, 4, 4> const> ViewToWorldSpace;

  CComputeWorldSpaceCameraPosition() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Output = the translation row of a view-to-mesh matrix.
class CComputeMeshSpaceCameraPosition : public CCPUFunction {
public:
  P<CVectorValue<3, 4>> OutMeshSpaceCameraPosition;
  P<CMatrixValue<4, 4, 4> const> ViewToMeshSpace;

  CComputeMeshSpaceCameraPosition() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Attaches a new implementation of each function above to the definition
// of the same name under "/Definition/Function/Constants/", in the order
// above; a missing definition is reported and skipped. Inside an update
// scope.
void DeclareCPUFunctionsConstants(CRoot *root);

#endif
