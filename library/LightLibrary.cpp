// LightLibrary.cpp: the light library's builder and its fixed-path
// instance.
#include "library/LightLibrary.h"

#include "library/ShaderLibraryBuilding.h"

#include "function/FunctionDefinition.h"

#include "framework/ComponentArchive.h"
#include "framework/Define.h"

// Builds a library of shading inputs in which short public names refer to per-pixel results, and
// defines the class that instantiates it from a fixed path. The normal passes through a chain of
// references: the default, the per-vertex name, the normalizing function, the per-pixel name and
// finally "WorldSpaceNormal". The position follows a similar chain, but starts in the component
// that encloses the library. Re-pointing one link therefore changes what every later link
// delivers.
std::unique_ptr<CPlainParentComponent> BuildLightLibrary() {
  auto library = std::make_unique<CPlainParentComponent>("LightLibrary");
  CPlainParentComponent &l = *library;

  l.AddReferenceString("WorldSpaceNormalPerVertex", "WorldSpaceNormalDefault");
  CFunction &normalize =
      AddFunction(l, "NormalizePerPixelNormal",
                  "/Definition/Function/Lighting/NormalizeNormal");
  // Normalizing belongs in the fragment stage because interpolation shortens unit vectors: halfway
  // between (1, 0, 0) and (0, 1, 0) lies (0.5, 0.5, 0), of length about 0.707.
  AddStageSetting(normalize, "Fragment");
  normalize.AddReferenceString("Normal", "WorldSpaceNormalPerVertex");
  l.AddReferenceString("WorldSpaceNormalPerPixel",
                       "NormalizePerPixelNormal/NormalizedNormal");
  AddStageSetting(
      AddFunction(
          l, "TangentSpaceNormalToWorldSpace",
          "/Definition/Function/Transformation/TangentSpaceNormalToWorldSpace"),
      "Fragment");
  // Only offered as an alternative: "WorldSpaceNormal" below refers to the per-pixel normal, not
  // to this one.
  l.AddReferenceString("WorldSpaceNormalNormalMapped",
                       "TangentSpaceNormalToWorldSpace/OutWorldSpaceNormal");
  l.AddReferenceString("WorldSpaceNormal", "WorldSpaceNormalPerPixel");

  CFunction &copy =
      AddFunction(l, "CopyWorldSpacePosition",
                  "/Definition/Function/Lighting/CopyWorldSpacePosition");
  AddStageSetting(copy, "Fragment");
  // Past the library's own "WorldSpacePosition" to the enclosing one.
  copy.AddReferenceString("WorldSpacePosition",
                          "Parent/Parent/WorldSpacePosition");
  l.AddReferenceString("WorldSpacePositionPerPixel",
                       "CopyWorldSpacePosition/OutWorldSpacePosition");
  // One "Parent" is enough here because the path starts at the library; the copy function sits one
  // level deeper and needs two.
  l.AddReferenceString("WorldSpacePositionPerVertex",
                       "Parent/WorldSpacePosition");
  // This closes the position chain. If the copy function read this nearer name, it would be led
  // through "WorldSpacePositionPerPixel" back to its own output.
  l.AddReferenceString("WorldSpacePosition", "WorldSpacePositionPerPixel");

  AddFunction(l, "ComputeWorldSpaceViewDirection",
              "/Definition/Function/Lighting/ComputeWorldSpaceViewDirection");
  l.AddReferenceString(
      "WorldSpaceViewDirection",
      "ComputeWorldSpaceViewDirection/WorldSpaceViewDirection");
  AddFunction(
      l, "ComputeWorldSpaceViewReflectionDirection",
      "/Definition/Function/Lighting/ComputeWorldSpaceViewReflectionDirection");
  l.AddReferenceString("WorldSpaceViewReflectionDirection",
                       "ComputeWorldSpaceViewReflectionDirection/"
                       "WorldSpaceViewReflectionDirection");
  l.AddChild(std::make_unique<CDefine<CVectorValue<4, 4>>>(
      "PURE_BLACK", CVectorValue<4, 4>()));
  return library;
}

CLightLibrary::CLightLibrary(const std::string &name)
    : CPathInstantiatorBase(name) {}

CLightLibrary::~CLightLibrary() = default;

// Must stay equal to the place where the tree from BuildLightLibrary is stored. As the path is
// fixed in code, the class has no path field to archive.
CComponentPath CLightLibrary::GetPath() const {
  return CComponentPath("/Definition/ShaderLibrary/LightLibrary");
}

template <class Archive>
void CLightLibrary::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPathInstantiatorBase>(*this));
  // This one function serves both saving and loading, and the branch exists only for loading. It
  // comes after the base part because the instance must have its stored state before the path is
  // instantiated again.
  if constexpr (Archive::is_loading::value)
    UpdateInstantiatedComponent();
}

GV_REGISTER_COMPONENT("LightLibrary", CLightLibrary);
