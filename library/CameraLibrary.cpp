// CameraLibrary.cpp: the camera library's builder.
#include "library/CameraLibrary.h"

#include "library/ShaderLibraryBuilding.h"

// Builds a graph of function components that turns the two camera matrices into the other camera
// values. Each function is paired with references that publish its outputs under short names, and
// later functions read those names as inputs. World-to-view is therefore the basis of
// world-to-projection, which in turn is inverted for projection-to-world. Nothing is computed
// here; only components and references are created.
std::unique_ptr<CPlainParentComponent> BuildCameraLibrary() {
  auto library = std::make_unique<CPlainParentComponent>("CameraLibrary");
  CPlainParentComponent &l = *library;
  l.AddParentBaseReference(0);
  const std::string folder = "/Definition/Function/Constants/";

  // A is view space and B is world space here, so the inverse, OutBToA, is world-to-view.
  AddFunction(l, "ComputeWorldToViewSpace", folder + "InvertMatrix")
      .AddReferenceString("AToB", "ViewToWorldSpace");
  l.AddReferenceString("WorldToViewSpace", "ComputeWorldToViewSpace/OutBToA");
  CFunction &chain = AddFunction(l, "ComputeWorldToProjectionSpace",
                                 folder + "TransformMatrix");
  // A is world, B is view and C is projection. Swapping the two references would chain the
  // matrices in the wrong order.
  chain.AddReferenceString("AToBSpace", "WorldToViewSpace");
  chain.AddReferenceString("BToCSpace", "ViewToProjectionSpace");
  l.AddReferenceString("WorldToProjectionSpace",
                       "ComputeWorldToProjectionSpace/OutAToCSpace");
  AddFunction(l, "ComputeProjectionToViewSpace", folder + "InvertMatrix")
      .AddReferenceString("AToB", "ViewToProjectionSpace");
  l.AddReferenceString("ProjectionToViewSpace",
                       "ComputeProjectionToViewSpace/OutBToA");
  // Inverts the chained matrix published above, so one inversion covers both steps back to world
  // space.
  AddFunction(l, "ComputeProjectionToWorldSpace", folder + "InvertMatrix")
      .AddReferenceString("AToB", "WorldToProjectionSpace");
  l.AddReferenceString("ProjectionToWorldSpace",
                       "ComputeProjectionToWorldSpace/OutBToA");
  AddFunction(l, "DoComputeClippingPlanes", folder + "ComputeClippingPlanes");
  // "Left" yields the reference "LeftClippingPlane" to "DoComputeClippingPlanes/OutLeft".
  for (const char *side : {"Left", "Right", "Bottom", "Top", "Near", "Far"})
    l.AddReferenceString(std::string(side) + "ClippingPlane",
                         std::string("DoComputeClippingPlanes/Out") + side);
  AddFunction(l, "ComputeWorldSpaceCameraPosition",
              folder + "ComputeWorldSpaceCameraPosition");
  l.AddReferenceString(
      "WorldSpaceCameraPosition",
      "ComputeWorldSpaceCameraPosition/OutWorldSpaceCameraPosition");
  return library;
}
