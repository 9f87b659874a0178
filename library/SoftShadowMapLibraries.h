// SoftShadowMapLibraries.h: soft shadows with contact hardening. The base
// library searches a rectangle of the shadow map for blockers, estimates
// the penumbra from their average depth and picks the final intensity;
// percentage-closer soft shadows (PCSS) read the depth map for it, the
// soft moment libraries average rectangles of summed-area tables of the
// moments.
#ifndef GV_LIBRARY_SOFTSHADOWMAPLIBRARIES_H
#define GV_LIBRARY_SOFTSHADOWMAPLIBRARIES_H

#include "framework/PathInstantiator.h"

#include "foundation/ElementType.h"

#include <cstdint>
#include <memory>

// A new "ContactHardeningShadowMapBaseLibrary" instantiating
// "/Definition/Shadow/ShadowMapBaseLibrary". It reads "LightParameter" of
// the light camera and "KernelSizeParameter" of the instance's "ShadowMap",
// and exports "ShadowMapSize", "FixedPrecision", "KernelSize", the search
// and filter rectangles ("SearchRegionLeftTop" ... "FilterRegionRightBottom")
// and "ShadowIntensity". A library instantiating it exports
// "AverageBlockerDepth", "BlockerSearchShadowIntensity" and
// "FilteredShadowIntensity".
std::unique_ptr<CPathInstantiator> BuildContactHardeningShadowMapBaseLibrary();

// A new I + "PCSSShadowMapLibrary" (I "Interpolated" or empty) on the
// contact-hardening base. Its sampler compares depths
// (AddDepthComparisonSampler: through a comparison sampler on Direct3D 11, in
// the shader on Direct3D 9); the filter is the integer-texel one unless
// interpolated.
std::unique_ptr<CPathInstantiator>
BuildPCSSShadowMapLibrary(bool interpolated, bool direct3D11 = true);

// A new "_" + M + "Moment" + O + I + "Soft" + S + "ShadowMapLibrary_" + T on
// the contact-hardening base, reading the moments from summed-area tables
// of the scalar type (ORVST_FLOAT or ORVST_UNSIGNED_LONG): one of M
// channels, or split, two of M / 2. T is the shader type of the scalar type
// with M channels ("float4", "uint2"). Interpolated tables are sampled with
// linear filters, others with point filters. No argument is checked.
std::unique_ptr<CPathInstantiator> BuildSoftMomentShadowMapLibrary(
    std::uint32_t momentCount, std::int32_t optimized,
    ORV_SCALAR_TYPE scalarType, bool split, bool interpolated);

#endif
