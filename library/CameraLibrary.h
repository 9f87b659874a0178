// CameraLibrary.h: the shader function library that derives every matrix,
// plane and position of a camera from its two matrices.
#ifndef GV_LIBRARY_CAMERALIBRARY_H
#define GV_LIBRARY_CAMERALIBRARY_H

#include "framework/PlainParentComponent.h"

#include <memory>

// A new "CameraLibrary" deriving from its parent (base reference "Base0" to
// "Parent/Parent"), so that the inputs "ViewToWorldSpace" and
// "ViewToProjectionSpace" come from the component holding the instance.
// Outputs: "WorldToViewSpace", "WorldToProjectionSpace" (world-to-view
// followed by view-to-projection), "ProjectionToViewSpace",
// "ProjectionToWorldSpace", the six side + "ClippingPlane" and
// "WorldSpaceCameraPosition", all from "Constants" functions that also run
// on the CPU. Components only; the caller owns the result.
std::unique_ptr<CPlainParentComponent> BuildCameraLibrary();

#endif
