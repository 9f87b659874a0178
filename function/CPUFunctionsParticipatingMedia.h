// CPUFunctionsParticipatingMedia.h: CPU implementations of the
// ParticipatingMedia library: the rectified frame of a directional light,
// the frustum bounds in it, medium constants and prefix-sum thread groups.
#ifndef GV_FUNCTION_CPUFUNCTIONSPARTICIPATINGMEDIA_H
#define GV_FUNCTION_CPUFUNCTIONSPARTICIPATINGMEDIA_H

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"
#include "function/CPUFunction.h"

class CRoot;

// Rectification space to world space: origin at the camera, x along the
// shadow camera's x axis, z against the light.
class CComputeRectificationToWorldSpaceDirectional : public CCPUFunction {
public:
  P<CMatrixValue<4, 4, 4>> OutRectificationToWorldSpace;
  P<CVectorValue<3, 4> const> WorldSpaceCameraPosition;
  P<CMatrixValue<4, 4, 4> const> ShadowMapViewToWorldSpace;

  CComputeRectificationToWorldSpaceDirectional() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The far corners of the camera's frustum in rectification space as
// bounds of distance, inclination and azimuth around the z axis.
class CGetRectifiedSpaceFrustumBounds : public CCPUFunction {
public:
  P<CVectorValue<2, 4>> OutDistanceMinMax;
  P<CVectorValue<2, 4>> OutInclinationMinMax;
  P<CVectorValue<2, 4>> OutAzimuthMinMax;
  P<CMatrixValue<4, 4, 4> const> CameraProjectionToWorldSpace;
  P<CMatrixValue<4, 4, 4> const> CameraWorldToProjectionSpace;
  P<CMatrixValue<4, 4, 4> const> RectificationToWorldSpace;
  P<CMatrixValue<4, 4, 4> const> WorldToRectificationSpace;

  CGetRectifiedSpaceFrustumBounds() { EndParameterRegistration(); }
  void Evaluate() override;
};

// -ln(0.5) / d: half the light is lost after the distance d.
class CComputeExtinctionCoefficient : public CCPUFunction {
public:
  P<CScalarValue<4>> OutExtinctionCoefficient;
  P<CScalarValue<4> const> HalfOpacityDistance;

  CComputeExtinctionCoefficient() { EndParameterRegistration(); }
  void Evaluate() override;
};

// The per-channel product of the two factors.
class CComputeSingleScatteringFactors : public CCPUFunction {
public:
  P<CVectorValue<3, 4>> OutPhaseTimesAlbedoTimesIrradiance;
  P<CVectorValue<3, 4> const> Factor1;
  P<CVectorValue<3, 4> const> Factor2;

  CComputeSingleScatteringFactors() { EndParameterRegistration(); }
  void Evaluate() override;
};

// (1, height / ThreadGroupSize.y, 1), rounded down; 0 for a zero size.
class CGetPrefixSumThreadGroupCount : public CCPUFunction {
public:
  P<CVectorValue<3, 2>> nOutThreadGroup;
  P<CVectorValue<3, 2> const> ThreadGroupSize;
  P<CVectorValue<4, 4> const> TextureSize;

  CGetPrefixSumThreadGroupCount() { EndParameterRegistration(); }
  void Evaluate() override;
};

// Attaches a new implementation of each function above to the definition
// of the same name under "/Definition/Function/ParticipatingMedia/", in the
// order above; a missing definition is reported and skipped. Inside an update
// scope.
void DeclareCPUFunctionsParticipatingMedia(CRoot *root);

#endif
