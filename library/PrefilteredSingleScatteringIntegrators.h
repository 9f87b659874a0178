// PrefilteredSingleScatteringIntegrators.h: the single-scattering
// integrators that prefilter the light's shadow map. Compute passes turn
// the shadow map into transmittance-weighted prefix sums along the
// rectified light rays, of Fourier terms (convolution) or of depth moments;
// the scattering pass then reads the sums at each view ray's end.
#ifndef GV_LIBRARY_PREFILTEREDSINGLESCATTERINGINTEGRATORS_H
#define GV_LIBRARY_PREFILTEREDSINGLESCATTERINGINTEGRATORS_H

#include "framework/PathInstantiator.h"

#include <cstdint>
#include <memory>
#include <vector>

// Both kinds instantiate "SingleScatteringIntegratorBase", define
// "ShadowMap" as the shadow map of the light's "ShadowMapLibrary" and
// expect their instance to hold the read-write render targets
// "PrefilteredShadowMap%u" that the passes fill. The suffix of the names
// is "Linear" for a rectified shadow map (rendered with the rectified light
// camera), else "NonLinear". The builders return detached definitions for
// "/Definition/ParticipatingMedia" and check no argument.

// A new "SingleScatteringIntegratorPrefilteredConvolution%u" (terms) +
// suffix: terms / 2 compute passes "PrefixSumGenerator%u", each writing
// four terms into "PrefilteredShadowMap%u" (four channels), a
// "WorkloadDependency" on the source workload and every generator, one
// sampler "PrefilteredShadowMapSampler%u" per map and the scattering
// function of the term count. A non-rectified map is read as depth
// ("ShadowMap0", point sampled, border depth 1); generator i of a rectified
// one reads the four precomputed terms of "ShadowMap%u" i. The standard
// library builds 8 and 16 terms.
std::unique_ptr<CPathInstantiator>
BuildSingleScatteringIntegratorPrefilteredConvolution(bool linear,
                                                      std::uint32_t terms);

// A new "SingleScatteringIntegratorPrefiltered" + counts + "Moments" +
// ("Filtered") + suffix + ("Split"), the counts being the channel counts
// of the prefix-sum maps joined with "_" ({4}, {2, 4} or {3, 3}): one compute
// pass "PrefixSumGenerator" writes every "PrefilteredShadowMap%u" from the
// shadow map's depth (not filtered, and not a rectified map of one texture)
// or from its optimized four moments (one four-channel texture, or two
// two-channel ones when split), with a border of the moments of depth 1.
// The instance supplies "MomentBias" and "OverestimationWeight". An empty
// list makes a definition without maps whose functions do not exist.
std::unique_ptr<CPathInstantiator>
BuildSingleScatteringIntegratorPrefilteredMoments(
    bool linear, bool filtered, bool split,
    const std::vector<std::uint32_t> &counts);

#endif
