// CPUFunctionsShadow.h: CPU implementations of the Shadow library: the
// cameras of shadow-casting lights, summed-area-table thread groups, soft
// shadow parameters and the fixed-point scale of integer tables.
#ifndef GV_FUNCTION_CPUFUNCTIONSSHADOW_H
#define GV_FUNCTION_CPUFUNCTIONSSHADOW_H

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"
#include "function/CPUFunction.h"

class CRoot;

// An orthographic camera looking along Direction that covers the box
// between BoxCorner0 and BoxCorner1.
class CComputeDirectionalLightCamera : public CCPUFunction {
public:
  P<CMatrixValue<4, 4, 4>> OutViewToWorldSpace;
  P<CMatrixValue<4, 4, 4>> OutViewToProjectionSpace;
  P<CVectorValue<3, 4> const> BoxCorner0;
  P<CVectorValue<3, 4> const> BoxCorner1;
  P<CVectorValue<3, 4> const> Direction;

  CComputeDirectionalLightCamera() { EndParameterRegistration(); }
  void Evaluate() override;
};

// A perspective light-space camera at the scene camera that covers the
// scene camera's frustum.
class CComputeDirectionalLightRectifiedCamera : public CCPUFunction {
public:
  P<CMatrixValue<4, 4, 4>> OutShadowMapViewToWorldSpace;
  P<CMatrixValue<4, 4, 4>> OutShadowMapViewToProjectionSpace;
  P<CMatrixValue<4, 4, 4> const> CameraProjectionToWorldSpace;
  P<CVectorValue<3, 4> const> WorldSpaceCameraPosition;
  P<CVectorValue<3, 4> const> WorldSpaceLightDirection;

  CComputeDirectionalLightRectifiedCamera() { EndParameterRegistration(); }
  void Evaluate() override;
};

// A perspective camera at the light looking along Direction; the
// projection is scaled by 1 / (far - near).
class CComputeSpotLightCamera : public CCPUFunction {
public:
  P<CMatrixValue<4, 4, 4>> OutViewToWorldSpace;
  P<CMatrixValue<4, 4, 4>> OutViewToProjectionSpace;
  P<CVectorValue<3, 4> const> Position;
  P<CVectorValue<3, 4> const> Direction;
  P<CScalarValue<4> const> HalfAngle;
  P<CScalarValue<4> const> NearDistance;
  P<CScalarValue<4> const> FarDistance;

  CComputeSpotLightCamera() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The thread groups of the horizontal and vertical summed-area-table
// passes; counts round down, and a zero group size gives 0 groups.
class CGetSummedAreaTableThreadGroupCount : public CCPUFunction {
public:
  P<CVectorValue<3, 2>> nOutThreadGroupHorizontal;
  P<CVectorValue<3, 2>> nOutThreadGroupVertical;
  P<CVectorValue<3, 2> const> ThreadGroupSizeHorizontal;
  P<CVectorValue<3, 2> const> ThreadGroupSizeVertical;
  P<CVectorValue<4, 4> const> TextureSize;

  CGetSummedAreaTableThreadGroupCount() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The penumbra width over the depth of a light's view volume relative to
// its width and height.
class CComputeDirectionalLightSoftShadowParameters : public CCPUFunction {
public:
  P<CMatrixValue<3, 2, 4>> OutLightParameter;
  P<CMatrixValue<4, 4, 4> const> ViewToProjectionSpace;
  P<CVectorValue<2, 4> const> LightSourceAngle;

  CComputeDirectionalLightSoftShadowParameters() { EndParameterRegistration(); }
  void Evaluate() override;
};

// (F, 1 / F) with F = 2^32 / texels of the largest filter window.
class CComputeFixedPrecision : public CCPUFunction {
public:
  P<CVectorValue<2, 4>> OutFixedPrecision;
  P<CMatrixValue<2, 2, 4> const> KernelSizeParameter;
  P<CVectorValue<2, 4> const> ShadowMapSize;

  CComputeFixedPrecision() { EndParameterRegistration(); }
  void Evaluate() override;
};

// x truncated through a 64-bit integer as x86 converts it (NaN and values
// out of range give 0x8000000000000000), low 32 bits kept.
std::uint32_t TruncateToUInt32(float x);

// numerator / divisor rounded down; 0 for a zero divisor.
inline std::uint32_t DivideGroupCount(std::uint32_t numerator,
                                      std::uint32_t divisor) {
  return divisor == 0 ? 0 : numerator / divisor;
}

// Attaches a new implementation of each function above to the definition
// of the same name under "/Definition/Function/Shadow/", in the order
// above; a missing definition is reported and skipped. Inside an update
// scope.
void DeclareCPUFunctionsShadow(CRoot *root);

#endif
