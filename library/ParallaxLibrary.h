// ParallaxLibrary.h: the shader function library of tangent space and the
// three parallax-mapping techniques.
#ifndef GV_LIBRARY_PARALLAXLIBRARY_H
#define GV_LIBRARY_PARALLAXLIBRARY_H

#include "framework/PlainParentComponent.h"

#include <memory>
#include <string>

// The name of a parallax technique code: "Simple" for 0, "RF" for 1,
// "ConeStep" for 2, "" for any other code.
std::string ParallaxTechniqueName(int technique);

// A new "ParallaxLibrary": the mesh-to-tangent-space matrix, the quality and
// distance coefficients, and per technique T ("Simple", "RF", "ConeStep")
// the functions "PrepareParallax" + T and "ApplyParallax" + T with the
// names "ParallaxData" + T and "ParallaxTexCoord" + T of their outputs.
// Components only; the caller owns the result.
std::unique_ptr<CPlainParentComponent> BuildParallaxLibrary();

#endif
