// LightCameras.cpp: the builders of the light cameras.
#include "library/LightCameras.h"

#include "library/ShaderLibraryBuilding.h"

#include <string>

namespace {

// Assembles the shadow cameras as component trees in which a function computes the matrices and
// references publish them. Each builder runs the same sequence: StartLightCamera creates the
// instance and its function, the builder connects the function's inputs, and FinishLightCamera
// connects its outputs. The directional cameras then add the soft-shadow function. The function
// name is used both as the end of a definition path and as a child name in references, so each
// builder keeps it in one local string.
const std::string kLightCameraFunctions = "/Definition/Function/Shadow/";

// The instance with "ConstantManager", the camera function and the two
// matrix references; returns the function through `function`.
std::unique_ptr<CPathInstantiator>
StartLightCamera(const std::string &name, const std::string &functionName,
                 CFunction *&function) {
  auto camera = std::make_unique<CPathInstantiator>(
      name, CComponentPath("/Definition/Camera/Base"));
  // The pointer handed back does not own the function; the camera does, so it may be used only
  // while the camera exists.
  function = &AddFunction(*camera, "", kLightCameraFunctions + functionName);
  return camera;
}

// Takes the output names as arguments because the functions spell them differently. For the spot
// light the first path becomes "ComputeSpotLightCamera/OutViewToWorldSpace".
void FinishLightCamera(CPathInstantiator &camera,
                       const std::string &functionName,
                       const char *viewToWorldOutput,
                       const char *viewToProjectionOutput) {
  camera.AddReferenceString("ConstantManager", "/Engine/ConstantManager");
  camera.AddReferenceString("ViewToWorldSpace",
                            functionName + "/" + viewToWorldOutput);
  camera.AddReferenceString("ViewToProjectionSpace",
                            functionName + "/" + viewToProjectionOutput);
}

// The light parameter of soft shadows, from the light's angular size.
void AddSoftShadowParameters(CPathInstantiator &camera) {
  const std::string name = "ComputeDirectionalLightSoftShadowParameters";
  // The path climbs from the function to the camera, so the camera instance must provide a
  // "DirectionalLight" with a "LightSourceAngle".
  AddFunction(camera, "", kLightCameraFunctions + name)
      .AddReferenceString("LightSourceAngle",
                          "Parent/DirectionalLight/LightSourceAngle");
  camera.AddReferenceString("LightParameter", name + "/OutLightParameter");
}

} // namespace

std::unique_ptr<CPathInstantiator> BuildDirectionalLightCamera() {
  const std::string name = "ComputeDirectionalLightCamera";
  CFunction *function = nullptr;
  auto camera = StartLightCamera("DirectionalLightCamera", name, function);
  // Makes the whole light a place where the function's parameters are looked up by name, so they
  // need no reference of their own.
  function->AddBaseReference(CComponentPath("Parent/DirectionalLight"), 1);
  FinishLightCamera(*camera, name, "OutViewToWorldSpace",
                    "OutViewToProjectionSpace");
  AddSoftShadowParameters(*camera);
  return camera;
}

std::unique_ptr<CPathInstantiator> BuildDirectionalLightRectifiedCamera() {
  const std::string name = "ComputeDirectionalLightRectifiedCamera";
  CFunction *function = nullptr;
  auto camera =
      StartLightCamera("DirectionalLightRectifiedCamera", name, function);
  // The inputs come from two components, the scene camera and the light, so each is bound by its
  // full path instead of through a base reference.
  function->AddReferenceString("CameraProjectionToWorldSpace",
                               "Parent/SceneCamera/ProjectionToWorldSpace");
  function->AddReferenceString("WorldSpaceCameraPosition",
                               "Parent/SceneCamera/WorldSpaceCameraPosition");
  function->AddReferenceString(
      "WorldSpaceLightDirection",
      "Parent/DirectionalLight/WorldSpaceLightDirection");
  // This function's outputs carry "ShadowMap" in their names; the camera still publishes them
  // under the same two names as the other cameras.
  FinishLightCamera(*camera, name, "OutShadowMapViewToWorldSpace",
                    "OutShadowMapViewToProjectionSpace");
  AddSoftShadowParameters(*camera);
  return camera;
}

std::unique_ptr<CPathInstantiator> BuildSpotLightCamera() {
  const std::string name = "ComputeSpotLightCamera";
  CFunction *function = nullptr;
  auto camera = StartLightCamera("SpotLightCamera", name, function);
  // The same arrangement as for the directional light, with "SpotLight" as the component the
  // instance must provide.
  function->AddBaseReference(CComponentPath("Parent/SpotLight"), 1);
  FinishLightCamera(*camera, name, "OutViewToWorldSpace",
                    "OutViewToProjectionSpace");
  return camera;
}
