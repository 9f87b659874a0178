// CPUFunctions2DDrawing.h: CPU implementations of the _2DDrawing library:
// the transforms that place sprites and text on the screen.
#ifndef GV_FUNCTION_CPUFUNCTIONS2DDRAWING_H
#define GV_FUNCTION_CPUFUNCTIONS2DDRAWING_H

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"
#include "function/CPUFunction.h"

class CRoot;

// The negated translation, by flipping the sign bits.
class CComputeInverseTranslation : public CCPUFunction {
public:
  P<CVectorValue<2, 4>> OutTranslation;
  P<CVectorValue<2, 4> const> Translation;

  CComputeInverseTranslation() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Sprite space to viewport space: the centre moved to the origin, scaled,
// rotated and moved to the position.
class CComputeSpriteToViewportSpace : public CCPUFunction {
public:
  P<CMatrixValue<3, 2, 4>> OutSpriteToViewportSpace;
  P<CVectorValue<2, 4> const> Position;
  P<CScalarValue<4> const> Angle;
  P<CVectorValue<2, 4> const> Center;
  P<CVectorValue<2, 4> const> Scale;

  CComputeSpriteToViewportSpace() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Viewport (pixel) space to projection space: the top-left corner to
// (-1, 1), the bottom-right corner to (1, -1), depth 0.
class CComputeViewportToProjectionSpace : public CCPUFunction {
public:
  P<CMatrixValue<3, 4, 4>> OutViewportToProjectionSpace;
  P<CVectorValue<2, 4> const> ViewportSize;

  CComputeViewportToProjectionSpace() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Attaches a new implementation of each function above to the definition
// of the same name under "/Definition/Function/_2DDrawing/", in the order
// above; a missing definition is reported and skipped. Inside an update
// scope.
void DeclareCPUFunctions2DDrawing(CRoot *root);

#endif
