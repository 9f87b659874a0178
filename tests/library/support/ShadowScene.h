// ShadowScene.h: a shadowed directional light on the default tree and the
// checks of the shadow tests: the resolve failures that count, and the
// views that a frame's passes write.
#ifndef GV_TESTS_LIBRARY_SUPPORT_SHADOWSCENE_H
#define GV_TESTS_LIBRARY_SUPPORT_SHADOWSCENE_H

#include "tests/library/support/Checks.h"

#include "library/ApplicationData.h"
#include "library/ShadowMapEncoding.h"

#include "foundation/Size.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CComponent;
class CRoot;
class CShadowMap;

namespace librarytest {

// The lit model's material shader of AddStandardShaderInstances.
extern const char *const kLitShader;

// Adds to "/World/DefaultRoom" the CDirectionalLight of the name, with the
// values the shadow-map libraries read by name ("LightSourceAngle",
// "DepthBias", "MomentBias", "ShadowIntensityFactor"), lighting the room's
// combined light, and beside it the CShadowMap of the name with the light
// camera "ShadowMapCamera" (its "DirectionalLight" the light, a box of
// +-2 around the origin) and the "KernelSizeParameter" of a 9-texel kernel
// on the resolution. No chain and no library: call inside an update scope,
// after BuildComponentTree.
// The CShadowMap of the name with the light camera "ShadowMapCamera" (its
// "DirectionalLight" the light at lightPath, a box of +-2 around the origin)
// and the "KernelSizeParameter" of a 9-texel kernel on the resolution.
std::unique_ptr<CShadowMap> MakeTestShadowMap(const std::string &name,
                                              const std::string &lightPath,
                                              SSize resolution);

void AddShadowedDirectionalLight(CRoot &root, const std::string &lightName,
                                 const std::string &shadowMapName,
                                 SSize resolution);

// What a program with single scattering adds to the default tree: the
// scene camera "/View/Renderer/Scene/Camera" (at (0, 1, -6) looking along
// z, 60 degrees high, 4:3, from 0.5 to 50), the shadowed directional light
// "DirectionalLight" with "DirectionalLightShadowMap"
// (AddShadowedDirectionalLight), whose light camera also reads the scene
// camera, the scattering biases "/Engine/ScatteringMomentBias" (3e-5) and
// "/Engine/ScatteringOverestimationWeight" (the weight), and the medium
// "/World/ParticipatingMedia" of half-opacity distance 70 and phase times
// albedo 0.5 with the integrator "DirectionalLightScatteringIntegrator",
// set up disabled for the scene's sample count and given its bias
// references. Call inside an update scope, after BuildComponentTree.
void AddScatteringScene(CRoot &root, SSize shadowMapResolution,
                        std::uint32_t samples, float overestimationWeight);

// Builds the data object's tree with the program's components, the
// standard shader instances and AddShadowedDirectionalLight's
// "DirectionalLight" and "DirectionalLightShadowMap" at the resolution.
// Call inside an update scope.
void BuildShadowedTree(CApplicationData &data, SSize resolution);

// Lets "/Engine/RenderTargetManager" run the workloads at the paths first,
// then the scene renderer, the standard shaders' effect and the HUD.
void ListWorkloadsBeforeTheScene(CRoot &root,
                                 const std::vector<std::string> &workloads);

// The post-processing template makes the size, texture coordinate and
// texel index of both kinds of source texture, and a sampler on the
// source's render target 0, whether or not the instance reads them. A pass
// whose source workload has no depth-stencil texture (the Gaussian after a
// renderer or resolve) or no colour target (the resolve after the depth
// renderer) cannot resolve the unread kind; nothing compiles it. The
// failures without those helpers.
std::vector<SResolveFailure>
WithoutUnreadSourceHelpers(std::vector<SResolveFailure> failures);

// The resolve check of the lit model's shader, without the combined light
// definition's own cosine-lobe and Torrance-Sparrow instances: no sum reads
// them, and they find neither the specular exponent nor the surface, with
// or without shadows.
std::vector<SResolveFailure> LitShaderResolveFailures(CRoot &root);

// The name of the first view that is set; empty when none is.
std::string FirstView(const std::vector<std::string> &views);

// The recorded name of the render-target view (or, for a read-write target,
// the unordered-access view) of the target at the path; empty without one.
std::string TargetView(CApplicationData &data, const std::string &path,
                       bool readWrite);

// Checks that "/Definition/ShaderOutputCollection/TNLOutput" below the root
// ends with "Default", "ShadowMap<name>" of each encoding and "Position";
// the failure is fatal when the collection is missing or shorter. Call
// through ASSERT_NO_FATAL_FAILURE.
void ExpectTNLOutputTail(CComponent &root,
                         const std::vector<SShadowMapEncoding> &encodings);

} // namespace librarytest

#endif
