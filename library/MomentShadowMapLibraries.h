// MomentShadowMapLibraries.h: the shadow-map libraries of the filterable
// techniques that store moments of the depth: two and four moments (plain
// or optimized quantization, in one map or split over two), unbounded four
// moments with or without the smart bias, canonical two-term trigonometric
// moments and exponential variance.
#ifndef GV_LIBRARY_MOMENTSHADOWMAPLIBRARIES_H
#define GV_LIBRARY_MOMENTSHADOWMAPLIBRARIES_H

#include "framework/PathInstantiator.h"

#include <cstdint>
#include <memory>

// Every builder returns a detached instance of
// "/Definition/Shadow/ShadowMapBaseLibrary" exporting "ShadowIntensity"
// (see ShadowMapLibraries.h). The samplers have no setup of their own, and
// no argument is checked. `optimized` 1 selects the optimized
// quantization; any other value builds the names of 0.

// A new "_" + M + "Moment" + O + S + "ShadowMapLibrary" (M the moment
// count, O "Optimized" or empty, S "Split" or empty). Its sample function
// decodes the stored moments; the compute function depends on the moment
// count only.
std::unique_ptr<CPathInstantiator>
BuildMomentShadowMapLibrary(std::uint32_t momentCount, std::int32_t optimized,
                            bool split);

// A new "_4Moment" + O + "Unbounded" + B + S + "ShadowMapLibrary" (B
// "SmartBias" or empty): the four-moment library's samplers and sample
// function with the unbounded compute function.
std::unique_ptr<CPathInstantiator>
BuildUnboundedMomentShadowMapLibrary(std::int32_t optimized, bool smartBias,
                                     bool split);

// A new "Canonical2TMSMShadowMapLibrary".
std::unique_ptr<CPathInstantiator> BuildCanonical2TMSMShadowMapLibrary();

// A new "ExponentialVariance" + S + "ShadowMapLibrary" reading one map of
// four float channels or, split, two maps of two.
std::unique_ptr<CPathInstantiator>
BuildExponentialVarianceShadowMapLibrary(bool split);

#endif
