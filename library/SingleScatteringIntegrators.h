// SingleScatteringIntegrators.h: the common base of the single-scattering
// passes, a full-screen pass after the scene that integrates the light a
// participating medium scatters towards the camera along each view ray and
// adds it to the image, and the integrators that need no prefiltered
// shadow map: none, no occlusion and ray marching.
#ifndef GV_LIBRARY_SINGLESCATTERINGINTEGRATORS_H
#define GV_LIBRARY_SINGLESCATTERINGINTEGRATORS_H

#include "render/PostProcessingEffect.h"

#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"

#include <memory>

// Where the integrator definitions live; each builder returns a detached
// subtree that the caller adds there.
inline constexpr const char *kSingleScatteringIntegratorBase =
    "/Definition/ParticipatingMedia/SingleScatteringIntegratorBase";

// An instance of an integrator definition is placed below a scattering
// integrator that supplies "SourceWorkload" (the workload that rendered the
// scene, with its "Camera" and "DepthStencilTexture"), "PerspectiveDepth"
// (one of "PerspectiveDepth%u" for 1, 2, 4 and 8 samples) and, one level
// up, "ParticipatingMedia" and "DirectionalLight". The integrators that
// read the light's shadow map define "ShadowMap" as the shadow map of the
// light's "ShadowMapLibrary".

// A new "SingleScatteringIntegratorBase": a post-processing effect without
// render-target collection, so it draws into the back buffer, blending
// additively ("BatchSetup" with blend mode 1), with the fragment colour
// "ScatteringColor". It holds the depth sampler, one perspective-depth
// function per sample count 1, 2, 4 and 8, the world-space view ray, the
// rectification frames and bounds, the ray-end coordinates for rectified
// ("...Linear") and non-rectified ("...NonLinear") shadow maps, the
// integral without occlusion "ScatteringIntegralWithoutOcclusion", the
// radiance chain that turns the concrete integrator's
// "ScatteringIntegral" into the colour, "WorkloadDependencyWithShadowMap"
// (the source workload and the shadow map's "WorkloadBeforePostProcess")
// and the base reference 0 to the participating medium, where names it
// lacks ("ExtinctionCoefficient", "PhaseTimesAlbedo") are found.
std::unique_ptr<CPostProcessingEffect> BuildSingleScatteringIntegratorBase();

// A new "NoSingleScatteringIntegrator": only "Workload" to "SourceWorkload";
// no pass, the source workload follows itself.
std::unique_ptr<CPlainParentComponent> BuildNoSingleScatteringIntegrator();

// A new "SingleScatteringIntegratorNoOcclusion" of the base: the closed-form
// integral, shadowing ignored; it depends on the source workload only.
std::unique_ptr<CPathInstantiator> BuildSingleScatteringIntegratorNoOcclusion();

// A new "SingleScatteringIntegratorRayMarching" of the base: marches the
// light's shadow map ("ShadowMap0" before post-processing, sampled as one
// float channel of depth) along each view ray; it runs after the scene and
// the shadow map.
std::unique_ptr<CPathInstantiator> BuildSingleScatteringIntegratorRayMarching();

#endif
