// ParallaxLibrary.cpp: the parallax library's builder and technique names.
#include "library/ParallaxLibrary.h"

#include "library/ShaderLibraryBuilding.h"

// These strings are also the suffixes from which the library below forms component names,
// definition paths and output names, so changing one renames all of them for that technique.
std::string ParallaxTechniqueName(int technique) {
  switch (technique) {
  case 0:
    return "Simple";
  case 1:
    return "RF";
  case 2:
    return "ConeStep";
  default:
    return "";
  }
}

std::unique_ptr<CPlainParentComponent> BuildParallaxLibrary() {
  auto library = std::make_unique<CPlainParentComponent>("ParallaxLibrary");
  CPlainParentComponent &l = *library;
  const std::string folder = "/Definition/Function/Parallax/";

  AddFunction(l, "ComputeMeshToTangentSpace",
              folder + "ComputeMeshToTangentSpace");
  // Paths start at the library, so a reference reaches its function's output directly by the
  // child's name.
  l.AddReferenceString("MeshToTangentSpace",
                       "ComputeMeshToTangentSpace/OutMeshToTangentSpace");
  AddFunction(l, "ProcessParallaxQuality", folder + "ProcessParallaxQuality");
  l.AddReferenceString("ParallaxQualityCoefficients",
                       "ProcessParallaxQuality/OutParallaxQualityCoefficients");
  AddFunction(l, "ProcessParallaxDistance", folder + "ProcessParallaxDistance");
  l.AddReferenceString(
      "ParallaxDistanceCoefficients",
      "ProcessParallaxDistance/OutParallaxDistanceCoefficients");
  // The bound must match the cases of ParallaxTechniqueName: a code beyond them yields an empty
  // suffix, and a new case is not built until the bound is raised.
  for (int technique = 0; technique < 3; ++technique) {
    const std::string t = ParallaxTechniqueName(technique);
    AddFunction(l, "PrepareParallax" + t, folder + "PrepareParallax" + t);
    l.AddReferenceString("ParallaxData" + t,
                         "PrepareParallax" + t + "/OutParallaxData" + t);
    // For code 1, "ParallaxDataRF" leads to "PrepareParallaxRF/OutParallaxDataRF", but
    // "ParallaxTexCoordRF" leads to "ApplyParallaxRF/OutTexCoord".
    AddFunction(l, "ApplyParallax" + t, folder + "ApplyParallax" + t);
    // The application's output carries no technique suffix.
    l.AddReferenceString("ParallaxTexCoord" + t,
                         "ApplyParallax" + t + "/OutTexCoord");
  }
  return library;
}
