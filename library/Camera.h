// Camera.h: the scene camera, an instance of the standard camera definition
// holding the view-to-world and view-to-projection matrices.
#ifndef GV_LIBRARY_CAMERA_H
#define GV_LIBRARY_CAMERA_H

#include "model/Matrix4x4.h"

#include "framework/Constant.h"
#include "framework/PathInstantiator.h"

#include <string>

// Instantiates "/Definition/Camera/Base" and holds the constants
// "ViewToWorldSpace" and "ViewToProjectionSpace"
// (CConstant<CMatrixValue<4, 4, 4>>) and the reference "ConstantManager" to
// "/Engine/ConstantManager". The matrices are stored untransposed: element
// (r, c) of a constant's value is m[r][c] of the matrix given, a transform
// of row vectors, so the camera library chains and inverts them as they
// are. Archives hold the CPathInstantiator part as "BaseType"; loading
// constructs it named "Camera" with an empty path and no children.
class CCamera : public CPathInstantiator {
public:
  // Named, with an empty path and no children; for loading.
  explicit CCamera(const std::string &name = "Camera");
  // Sets the view-to-world matrix, then the perspective projection (vertical
  // field of view in radians, aspect ratio width / height, near and far
  // distances), then adds "ConstantManager".
  CCamera(const std::string &name, const CMatrix4x4 &viewToWorldSpace,
          float fieldOfView, float aspectRatio, float nearDistance,
          float farDistance);
  ~CCamera() override;

  // Write the constant, creating it when missing. False, with nothing
  // stored, when a child of that name is of another class or the new
  // constant is refused. A new value reaches the readers at their next
  // read; nothing recompiles.
  bool SetViewToWorldSpace(const CMatrix4x4 &matrix);
  bool SetViewToProjectionSpace(const CMatrix4x4 &matrix);
  // A left-handed perspective projection for row vectors: depth 0 at the
  // near and 1 at the far distance, w = view-space z. Degenerate arguments
  // (far = near, aspect 0, a field of view of 0 or pi) store the infinities
  // or NaNs the formula gives. Returns SetViewToProjectionSpace's result.
  bool SetPerspectiveProjection(float fieldOfView, float aspectRatio,
                                float nearDistance, float farDistance);

  // The matrix constant of that name, created with the value zero when
  // there is no child of that name; null for an invalid name, a child of
  // another class or a refused constant.
  CConstant<CMatrixValue<4, 4, 4>> *FindMatrixConstant(const std::string &name);

private:
  bool SetMatrix(const std::string &name, const CMatrix4x4 &matrix);

  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CCamera)

#endif
