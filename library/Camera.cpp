// Camera.cpp: the scene camera's matrices, projection and archive layout.
#include "library/Camera.h"

#include "framework/ComponentArchive.h"

#include <cmath>
#include <memory>
#include <typeinfo>

namespace {

using CMatrixConstant = CConstant<CMatrixValue<4, 4, 4>>;

} // namespace

// Keeps a camera's two matrices as child constants that are found by name. Each setter goes
// through SetMatrix, which gets the constant from FindMatrixConstant and overwrites its value, so
// repeated calls reuse the same child. SetPerspectiveProjection computes its matrix first and then
// takes the same path.
CCamera::CCamera(const std::string &name)
    : CPathInstantiator(name, CComponentPath()) {}

CCamera::CCamera(const std::string &name, const CMatrix4x4 &viewToWorldSpace,
                 float fieldOfView, float aspectRatio, float nearDistance,
                 float farDistance)
    : CPathInstantiator(name, CComponentPath("/Definition/Camera/Base")) {
  SetViewToWorldSpace(viewToWorldSpace);
  SetPerspectiveProjection(fieldOfView, aspectRatio, nearDistance, farDistance);
  AddReferenceString("ConstantManager", "/Engine/ConstantManager");
}

CCamera::~CCamera() = default;

bool CCamera::SetViewToWorldSpace(const CMatrix4x4 &matrix) {
  return SetMatrix("ViewToWorldSpace", matrix);
}

bool CCamera::SetViewToProjectionSpace(const CMatrix4x4 &matrix) {
  return SetMatrix("ViewToProjectionSpace", matrix);
}

bool CCamera::SetPerspectiveProjection(float fieldOfView, float aspectRatio,
                                       float nearDistance, float farDistance) {
  CMatrix4x4 m;
  // With m[2][3] = 1, a zero here makes w exactly the view-space z; any other value would shift
  // the perspective divide.
  m.m[3][3] = 0.0f;
  const float y = 1.0f / std::tan(fieldOfView * 0.5f);
  // For near 1 and far 101, depth is 1.01 and m[3][2] is -1.01. A point at z = 1 gets (1.01 -
  // 1.01) / 1 = 0, and one at z = 101 gets (102.01 - 1.01) / 101 = 1.
  const float depth = farDistance / (farDistance - nearDistance);
  m.m[0][0] = y / aspectRatio;
  m.m[1][1] = y;
  m.m[2][2] = depth;
  m.m[2][3] = 1.0f;
  m.m[3][2] = -depth * nearDistance;
  return SetViewToProjectionSpace(m);
}

CMatrixConstant *CCamera::FindMatrixConstant(const std::string &name) {
  if (!IsValidComponentName(name))
    return nullptr;
  // The exact type comparison also turns away classes derived from the constant, and it is what
  // makes the static_cast below valid.
  if (CComponent *child = FindChild(this, name))
    return typeid(*child) == typeid(CMatrixConstant)
               ? static_cast<CMatrixConstant *>(child)
               : nullptr;
  auto constant = std::make_unique<CMatrixConstant>(name);
  // Taken before the move, which empties the unique_ptr. It is returned only if AddChild accepts
  // the constant, so callers never receive a pointer to a refused one.
  CMatrixConstant *result = constant.get();
  return AddChild(std::move(constant)) ? result : nullptr;
}

bool CCamera::SetMatrix(const std::string &name, const CMatrix4x4 &matrix) {
  CMatrixConstant *constant = FindMatrixConstant(name);
  if (!constant)
    return false;
  constant->SetValue(ToMatrixValue(matrix));
  return true;
}

template <class Archive>
void CCamera::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("Camera", CCamera);
