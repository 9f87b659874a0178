// ShadowMapSetup.h: the shadow technique of a light: the render chain of
// its shadow map and the shadow-map library that samples it, both picked
// by name from the standard shadow definitions of "/Definition/Shadow".
#ifndef GV_LIBRARY_SHADOWMAPSETUP_H
#define GV_LIBRARY_SHADOWMAPSETUP_H

#include "foundation/Size.h"

#include <cstdint>

class CComponent;
class CParentComponent;

// Technique codes: 0 no shadows, 1 hard shadows, 2 PCF, 3 PCF on a Poisson
// disk, 4 two moments, 5 exponential, 6 and 7 convolution with 8 and 16
// terms, 8 exponential variance, 9 four moments, 10 unbounded four moments,
// 11 unbounded four moments with smart bias, 12 trigonometric moments,
// 13 PCSS, 14 and 15 two- and four-moment soft shadows; any other code acts
// as 1. Quantizations: 0 8 bit, 1 16 bit, 2 32-bit float, 3 32-bit
// unsigned integer; any other value acts as 1.

// Rebuilds the chain in the shadow map: deletes "ShadowMapRenderer",
// "ShadowMapResolve", "WorkloadBeforePostProcess",
// "ShadowMapBeforePostProcessCollection" and "ShadowMapPostProcessor" and,
// for a code other than 0, places the renderer (depth only when
// singleTarget, then a resolve for the filterable techniques), the
// shadow-map targets of the resolution and the post-processor (summed-area
// tables for the soft-shadow codes, else a Gaussian for a kernel above 1
// on filterable techniques, else the identity), as instances of the
// definitions whose names it composes. Other children stay. The paths are
// not checked; only components change, so call it inside an update scope.
void SetupShadowMapRenderChain(CParentComponent &shadowMap,
                               std::int32_t technique, SSize resolution,
                               std::uint32_t kernelSize,
                               std::int32_t quantization,
                               std::uint32_t sampleCount, bool singleTarget);

// Gives the light the instance "ShadowMapLibrary" of the technique's
// library, wired to the shadow map at its absolute path, and the reference
// "ShadowIntensity" to its scaled intensity; code 0 deletes the light's
// "ShadowMapLibrary" and "ShadowMap" and fixes "ShadowIntensity" at 0.0.
// The moment libraries are always the optimized ones; kernelSize selects
// the PCF filters, split the two-target libraries (codes 8 to 11 and 15),
// interpolated the variants of codes 13 to 15; codes 14 and 15 read the
// integer summed-area tables the chain builds at every quantization. False,
// with nothing changed, for a null light or shadow map or a shadow map outside
// a CRoot tree.
bool SetupShadowMapLibrary(CComponent *shadowMap, std::int32_t technique,
                           std::int32_t quantization, std::uint32_t kernelSize,
                           bool split, bool interpolated,
                           CParentComponent *light);

#endif
