// ShadowMapSetup.h: the shadow technique of a light: the render chain of
// its shadow map and the shadow-map library that samples it, both picked
// by name from the standard shadow definitions of "/Definition/Shadow".
#ifndef GV_LIBRARY_SHADOWMAPSETUP_H
#define GV_LIBRARY_SHADOWMAPSETUP_H

#include "library/TechniqueTable.h"

#include "foundation/Size.h"

#include <cstdint>

class CComponent;
class CParentComponent;

// Both read the technique's row of library/TechniqueTable.h; a code
// without a row acts as ORVSMT_HARD, a quantization without one as
// ORVSMBD_16_BIT.

// Rebuilds the chain in the shadow map: deletes "ShadowMapRenderer",
// "ShadowMapResolve", "WorkloadBeforePostProcess",
// "ShadowMapBeforePostProcessCollection" and "ShadowMapPostProcessor" and,
// for a technique other than ORVSMT_NONE, places the renderer (depth only
// when singleTarget, then a resolve for the filterable techniques), the
// shadow-map targets of the resolution (two where a split technique is not
// singleTarget) and the post-processor (summed-area tables where the row
// says so, else a Gaussian for a kernel above 1 on filterable techniques,
// else the identity), as instances of the
// definitions whose names it composes. Other children stay. The paths are
// not checked; only components change, so call it inside an update scope.
void SetupShadowMapRenderChain(CParentComponent &shadowMap,
                               ORV_SHADOW_MAPPING_TECHNIQUE technique,
                               SSize resolution, std::uint32_t kernelSize,
                               ORV_SHADOW_MAP_BIT_DEPTH quantization,
                               std::uint32_t sampleCount, bool singleTarget);

// Gives the light the instance "ShadowMapLibrary" of the technique's
// library, wired to the shadow map at its absolute path, and the reference
// "ShadowIntensity" to its scaled intensity; ORVSMT_NONE deletes the
// light's "ShadowMapLibrary" and "ShadowMap" and fixes "ShadowIntensity"
// at 0.0. The row's library builder composes the name: the moment
// libraries are always the optimized ones; kernelSize selects the PCF
// filters, split the two-target libraries, interpolated the soft variants;
// the summed-area techniques read the integer tables the chain builds at
// every quantization. False,
// with nothing changed, for a null light or shadow map or a shadow map outside
// a CRoot tree.
bool SetupShadowMapLibrary(CComponent *shadowMap,
                           ORV_SHADOW_MAPPING_TECHNIQUE technique,
                           ORV_SHADOW_MAP_BIT_DEPTH quantization,
                           std::uint32_t kernelSize, bool split,
                           bool interpolated, CParentComponent *light);

#endif
