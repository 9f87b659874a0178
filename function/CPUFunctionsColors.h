// CPUFunctionsColors.h: CPU implementations of the Colors library: colour
// arithmetic on constant inputs, done once per draw.
#ifndef GV_FUNCTION_CPUFUNCTIONSCOLORS_H
#define GV_FUNCTION_CPUFUNCTIONSCOLORS_H

#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"
#include "function/CPUFunction.h"

class CRoot;

// The colour when Use is true, otherwise (0, 0, 0, 1).
class CChooseAdditiveColor : public CCPUFunction {
public:
  P<CVectorValue<4, 4>> OutColor;
  P<CScalarValue<0> const> Use;
  P<CVectorValue<4, 4> const> Color;

  CChooseAdditiveColor() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Argument1 * Argument2, all four components.
class CMultiplyColors : public CCPUFunction {
public:
  P<CVectorValue<4, 4>> OutColor;
  P<CVectorValue<4, 4> const> Argument1;
  P<CVectorValue<4, 4> const> Argument2;

  CMultiplyColors() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Argument1 + Argument2, all four components.
class CAddColors : public CCPUFunction {
public:
  P<CVectorValue<4, 4>> OutColor;
  P<CVectorValue<4, 4> const> Argument1;
  P<CVectorValue<4, 4> const> Argument2;

  CAddColors() { EndParameterRegistration(); }
  void Evaluate() override;
};

// (B - A) * Weight + A per component, without clamping the weight.
class CLerpColors : public CCPUFunction {
public:
  P<CVectorValue<4, 4>> OutColor;
  P<CVectorValue<4, 4> const> A;
  P<CVectorValue<4, 4> const> B;
  P<CScalarValue<4> const> Weight;

  CLerpColors() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The alpha of the colour.
class CGetAlpha : public CCPUFunction {
public:
  P<CScalarValue<4>> OutAlpha;
  P<CVectorValue<4, 4> const> Color;

  CGetAlpha() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The colour with its alpha replaced.
class CApplyAlpha : public CCPUFunction {
public:
  P<CVectorValue<4, 4>> OutColor;
  P<CVectorValue<4, 4> const> Color;
  P<CScalarValue<4> const> Alpha;

  CApplyAlpha() { EndParameterRegistration(); }
  void Evaluate() override;
};

// RGBColor with the alpha of RGBAColor.
class CAppendAlpha : public CCPUFunction {
public:
  P<CVectorValue<4, 4>> OutColorAlpha;
  P<CVectorValue<3, 4> const> RGBColor;
  P<CVectorValue<4, 4> const> RGBAColor;

  CAppendAlpha() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The colour and the alpha of RGBAColor apart.
class CSplitColorAndAlpha : public CCPUFunction {
public:
  P<CVectorValue<3, 4>> OutColor;
  P<CScalarValue<4>> OutAlpha;
  P<CVectorValue<4, 4> const> RGBAColor;

  CSplitColorAndAlpha() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Attaches a new implementation of each function above to the definition
// of the same name under "/Definition/Function/Colors/", in the order
// above; a missing definition is reported and skipped. Inside an update
// scope.
void DeclareCPUFunctionsColors(CRoot *root);

#endif
