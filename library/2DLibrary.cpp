// 2DLibrary.cpp: the 2D drawing library's builder and its fixed-path
// instance.
#include "library/2DLibrary.h"

#include "library/ShaderLibraryBuilding.h"

#include "framework/ComponentArchive.h"

// Wires up the functions that carry a sprite's position from sprite space through viewport space
// to projection space. Each function's output is published under a short reference name, and later
// steps read that name instead of the function, so renaming a reference breaks the steps after it.
// C2DLibrary is the component that instantiates a library from a fixed definition path.
std::unique_ptr<CPlainParentComponent> Build2DLibrary() {
  auto library = std::make_unique<CPlainParentComponent>("_2DLibrary");
  CPlainParentComponent &l = *library;
  const std::string drawing = "/Definition/Function/_2DDrawing/";

  CFunction &scaling = AddFunction(l, "ComputeSpriteSpacePosition",
                                   drawing + "Apply2DScalingAndTranslation");
  // Neither input is defined by this builder, so both names must be supplied from outside it.
  scaling.AddReferenceString("Position", "UntransformedSpriteSpacePosition");
  scaling.AddReferenceString("ScalingAndTranslation",
                             "SpriteSpacePositionTransformation");
  l.AddReferenceString("SpriteSpacePosition",
                       "ComputeSpriteSpacePosition/OutTransformedPosition");
  l.AddReferenceString("ViewportSize", "/Engine/ConstantManager/ViewportSize");
  // The next two find their parameters through the bases of the instance.
  AddFunction(l, "ComputeSpriteToViewportSpace",
              drawing + "ComputeSpriteToViewportSpace");
  l.AddReferenceString("SpriteToViewportSpace",
                       "ComputeSpriteToViewportSpace/OutSpriteToViewportSpace");
  AddFunction(l, "ComputeViewportToProjectionSpace",
              drawing + "ComputeViewportToProjectionSpace");
  l.AddReferenceString(
      "ViewportToProjectionSpace",
      "ComputeViewportToProjectionSpace/OutViewportToProjectionSpace");
  CFunction &viewport = AddFunction(l, "ComputeViewportSpacePosition",
                                    drawing + "Apply2DTransformation");
  // Both inputs are references added above: the scaled and translated position, and the
  // sprite-to-viewport result.
  viewport.AddReferenceString("Position", "SpriteSpacePosition");
  viewport.AddReferenceString("Transformation", "SpriteToViewportSpace");
  l.AddReferenceString("ViewportSpacePosition",
                       "ComputeViewportSpacePosition/OutTransformedPosition");
  // No references are set on this function, unlike the two that apply a transformation above, so
  // its inputs depend on their names being found.
  AddFunction(l, "Apply2DProjectionSpaceTransform",
              drawing + "Apply2DProjectionSpaceTransform");
  l.AddReferenceString(
      "ProjectionSpacePosition",
      "Apply2DProjectionSpaceTransform/OutProjectionSpacePosition");
  return library;
}

C2DLibrary::C2DLibrary(const std::string &name) : CPathInstantiatorBase(name) {}

C2DLibrary::~C2DLibrary() = default;

// The path does not depend on the instance's name, so every C2DLibrary names the same definition.
CComponentPath C2DLibrary::GetPath() const {
  return CComponentPath("/Definition/ShaderLibrary/_2DLibrary");
}

template <class Archive>
void C2DLibrary::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPathInstantiatorBase>(*this));
  // Only loading needs this step, and it must follow the base part, so that the update works on
  // the restored state. Saving leaves the component as it is.
  if constexpr (Archive::is_loading::value)
    UpdateInstantiatedComponent();
}

GV_REGISTER_COMPONENT("_2DLibrary", C2DLibrary);
