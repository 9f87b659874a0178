// ScatteringStateNames.h: the names the demonstration's tests give the
// scattering techniques 1 to 8 (their option indices), as reference images
// and test cases are named.
#ifndef GV_TESTS_DEMO_SUPPORT_SCATTERINGSTATENAMES_H
#define GV_TESTS_DEMO_SUPPORT_SCATTERINGSTATENAMES_H

namespace demotest {

inline constexpr const char *kScatteringStates[] = {
    "NoOcclusion",
    "RayMarching",
    "PrefilteredConvolution8",
    "PrefilteredConvolution16",
    "PrefilteredMoments4",
    "FilteredPrefilteredMoments4",
    "PrefilteredMoments6",
    "FilteredPrefilteredMoments6"};

} // namespace demotest

#endif
