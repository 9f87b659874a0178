// LightCameras.h: the camera definitions of shadow maps, whose two matrices
// are computed on the CPU from a light and the scene.
#ifndef GV_LIBRARY_LIGHTCAMERAS_H
#define GV_LIBRARY_LIGHTCAMERAS_H

#include "framework/PathInstantiator.h"

#include <memory>

// Each returns a new, parentless instance of "/Definition/Camera/Base" that
// the caller owns, with the reference "ConstantManager", a camera function
// of the "Shadow" definitions and the references "ViewToWorldSpace" and
// "ViewToProjectionSpace" to two of its outputs. An instance supplies the
// names its functions read.

// "DirectionalLightCamera": an orthographic camera fitted around the box
// "WorldSpaceBoundingBoxMin" to "WorldSpaceBoundingBoxMax" along the
// "WorldSpaceLightDirection" of the instance's "DirectionalLight" (the
// function's base "Base1"), with the soft-shadow "LightParameter" from
// the light's "LightSourceAngle".
std::unique_ptr<CPathInstantiator> BuildDirectionalLightCamera();
// "DirectionalLightRectifiedCamera": a camera following the instance's
// "SceneCamera" along the "DirectionalLight"'s direction, every input an
// explicit reference; with "LightParameter" as above.
std::unique_ptr<CPathInstantiator> BuildDirectionalLightRectifiedCamera();
// "SpotLightCamera": a perspective camera at the instance's "SpotLight"
// (the function's base "Base1"); no soft-shadow parameter.
std::unique_ptr<CPathInstantiator> BuildSpotLightCamera();

#endif
