// SingleScatteringIntegrators.cpp: building the base of the single-scattering
// passes and the simple integrators.
#include "library/SingleScatteringIntegrators.h"

#include "library/ShaderLibraryBuilding.h"

#include "image/Sampler.h"

#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/Workload.h"

#include "function/FunctionDefinition.h"

#include "foundation/ElementFormat.h"
#include "foundation/TextFormat.h"

#include <string>

namespace {

// Builds definition subtrees in which shader functions are wired together by name. Each helper
// adds functions to the base effect, feeds their inputs through reference paths and exports their
// outputs under short names on the effect, where other functions pick them up. The data runs from
// the scene's depth to the view ray, from there to an integral along the ray, and through the
// radiance to the fragment colour. The base leaves "ScatteringIntegral" open; the concrete
// integrators are instances of the base that define it. As the links are text, renaming an export
// means changing each path that uses it.
const std::string kMediaFunctions = "/Definition/Function/ParticipatingMedia/";
const std::string kConstantFunctions = "/Definition/Function/Constants/";

// A function of the ParticipatingMedia library named after its definition.
CFunction &AddMediaFunction(CParentComponent &parent,
                            const std::string &function) {
  return AddFunction(parent, "", kMediaFunctions + function);
}

// One depth function per sample count, each exported as
// "PerspectiveDepth%u"; the instance picks one with "PerspectiveDepth".
void AddPerspectiveDepths(CParentComponent &effect) {
  // Doubling gives 1, 2, 4 and 8 and ends there, as 16 is no longer below 9.
  for (std::uint32_t samples = 1; samples < 9; samples *= 2) {
    const std::string name =
        FormatString(true, "GetPerspectiveDepth%u", samples);
    CFunction &depth = AddMediaFunction(effect, name);
    AddStageSetting(depth, "Fragment");
    // All four functions share the one sampler that the base adds as "DepthStencilSampler";
    // "Parent" is the effect.
    depth.AddReferenceString("DepthStencilTexture",
                             "Parent/DepthStencilSampler/SamplerData");
    // Defined by the post-processing template; found through the
    // function's base reference to the effect.
    depth.AddReferenceString("TexelIndex", "SourceDepthStencilTexelIndex");
    // The single-sample read needs the size where it cannot load.
    if (samples == 1)
      depth.AddReferenceString("TextureSize", "SourceDepthStencilSize");
    effect.AddReferenceString(FormatString(true, "PerspectiveDepth%u", samples),
                              name + "/OutPerspectiveDepth");
  }
}

// The rectification frame of the light's shadow map around the camera, its
// inverse, the shadow map's projection to and from it, and the bounds of
// the camera's frustum in it.
void AddRectification(CParentComponent &effect) {
  // The base itself has no "ShadowMap". The paths through it resolve only in an integrator that
  // defines that name, as the ray-marching one does; the integrator without occlusion leaves it
  // undefined and must not use these results.
  CFunction &frame =
      AddMediaFunction(effect, "ComputeRectificationToWorldSpaceDirectional");
  frame.AddReferenceString(
      "WorldSpaceCameraPosition",
      "Parent/SourceWorkload/Camera/WorldSpaceCameraPosition");
  frame.AddReferenceString("ShadowMapViewToWorldSpace",
                           "Parent/ShadowMap/ShadowMapCamera/ViewToWorldSpace");
  // Exported once, so that the inverse and the transform to the shadow map's projection start from
  // the same frame.
  effect.AddReferenceString("RectificationToWorldSpace",
                            "ComputeRectificationToWorldSpaceDirectional/"
                            "OutRectificationToWorldSpace");

  // With A as rectification space and B as world space, the inverse "OutBToA" leads from world to
  // rectification space.
  AddFunction(effect, "ComputeWorldToRectificationSpace",
              kConstantFunctions + "InvertMatrix")
      .AddReferenceString("AToB", "RectificationToWorldSpace");
  effect.AddReferenceString("WorldToRectificationSpace",
                            "ComputeWorldToRectificationSpace/OutBToA");

  // Chains two matrices through world space: A is the shadow map's projection space, B world space
  // and C rectification space. B must be the same space in both inputs.
  CFunction &toRectification =
      AddFunction(effect, "ComputeShadowMapProjectionToRectificationSpace",
                  kConstantFunctions + "TransformMatrix");
  toRectification.AddReferenceString(
      "AToBSpace", "Parent/ShadowMap/ShadowMapCamera/ProjectionToWorldSpace");
  toRectification.AddReferenceString("BToCSpace",
                                     "Parent/WorldToRectificationSpace");
  effect.AddReferenceString(
      "ShadowMapProjectionToRectificationSpace",
      "ComputeShadowMapProjectionToRectificationSpace/OutAToCSpace");

  // The opposite direction is composed in the same way from the opposite matrices, rectification
  // to world and world to projection, instead of inverting the product above.
  CFunction &fromRectification =
      AddFunction(effect, "ComputeRectificationToShadowMapProjectionSpace",
                  kConstantFunctions + "TransformMatrix");
  fromRectification.AddReferenceString("AToBSpace",
                                       "Parent/RectificationToWorldSpace");
  fromRectification.AddReferenceString(
      "BToCSpace", "Parent/ShadowMap/ShadowMapCamera/WorldToProjectionSpace");
  effect.AddReferenceString(
      "RectificationToShadowMapProjectionSpace",
      "ComputeRectificationToShadowMapProjectionSpace/OutAToCSpace");

  CFunction &bounds =
      AddMediaFunction(effect, "GetRectifiedSpaceFrustumBounds");
  bounds.AddReferenceString(
      "CameraProjectionToWorldSpace",
      "Parent/SourceWorkload/Camera/ProjectionToWorldSpace");
  bounds.AddReferenceString(
      "CameraWorldToProjectionSpace",
      "Parent/SourceWorkload/Camera/WorldToProjectionSpace");
  // The export is the output's name without "Out": "DistanceMinMax" leads to
  // "GetRectifiedSpaceFrustumBounds/OutDistanceMinMax".
  for (const char *bound :
       {"DistanceMinMax", "InclinationMinMax", "AzimuthMinMax"})
    effect.AddReferenceString(
        bound, std::string("GetRectifiedSpaceFrustumBounds/Out") + bound);
}

// The ray end's coordinates in the prefiltered maps, for both kinds of
// shadow map: "RayEndTexCoord" and "RayDepth" + "Linear" or "NonLinear".
void AddPrefilteredCoordinates(CParentComponent &effect) {
  // Both variants are placed in the base, and the suffix keeps their exports apart, so a derived
  // integrator chooses by the name it reads. "RayDepthLinear", for example, leads to
  // "ComputePrefilteredSingleScatteringCoordinatesLinearRectification/OutRayDepth".
  for (const char *suffix : {"Linear", "NonLinear"}) {
    const std::string name =
        std::string("ComputePrefilteredSingleScatteringCoordinates") + suffix +
        "Rectification";
    CFunction &coordinates = AddMediaFunction(effect, name);
    // The conversion to std::string makes this compare the text; == on two char pointers would
    // compare addresses. Only the linear variant is given the shadow map's matrix.
    if (std::string(suffix) == "Linear")
      coordinates.AddReferenceString(
          "ShadowMapWorldToProjectionSpace",
          "Parent/ShadowMap/ShadowMapCamera/WorldToProjectionSpace");
    effect.AddReferenceString(std::string("RayEndTexCoord") + suffix,
                              name + "/OutRayEndTexCoord");
    effect.AddReferenceString(std::string("RayDepth") + suffix,
                              name + "/OutRayDepth");
  }
}

// The integral without shadowing and the chain from the concrete
// integrator's "ScatteringIntegral" to "ScatteringColor".
void AddRadiance(CParentComponent &effect) {
  // Seen from a function, the first "Parent" is the effect and the second is what the effect is
  // placed in. References of the effect itself therefore reach the light with a single "Parent".
  const std::string irradiance = "Parent/Parent/DirectionalLight/MaxIrradiance";
  const std::string noOcclusion =
      "ComputeSingleScatteringNoOcclusionDirectional";
  // Placed in the base, so an integrator can use the unshadowed integral without adding a function
  // of its own.
  AddMediaFunction(effect, noOcclusion)
      .AddReferenceString("DirectionalLightIrradiance", irradiance);
  effect.AddReferenceString("ScatteringIntegralWithoutOcclusion",
                            noOcclusion + "/OutScatteringIntegral");

  AddMediaFunction(effect, "ComputeSingleScatteringFactors")
      .AddReferenceString("DirectionalLightIrradiance", irradiance);
  // Takes the phase, albedo and irradiance product from the function before it. No reference here
  // sets the integral: that is "ScatteringIntegral", which each concrete integrator has to define.
  AddMediaFunction(effect, "ComputeSingleScatteringRadiance")
      .AddReferenceString("PhaseTimesAlbedoTimesIrradiance",
                          "Parent/ComputeSingleScatteringFactors/"
                          "OutPhaseTimesAlbedoTimesIrradiance");
  AddMediaFunction(effect, "ComputeScatteringColor")
      .AddReferenceString("ScatteringRadiance",
                          "Parent/ComputeSingleScatteringRadiance/"
                          "OutScatteringRadiance");
  effect.AddReferenceString("ScatteringColor",
                            "ComputeScatteringColor/OutScatteringColor");
}

} // namespace

// Adds the parts shared by the integrators. The names "Parent/SourceWorkload", "ShadowMap" and
// "ScatteringIntegral" are not defined here, so the base is meant to be instantiated and
// completed, not used as a pass by itself.
std::unique_ptr<CPostProcessingEffect> BuildSingleScatteringIntegratorBase() {
  auto base =
      std::make_unique<CPostProcessingEffect>("SingleScatteringIntegratorBase");
  CPostProcessingEffect &e = *base;
  // No collection: the renderer draws into the device's back buffer.
  e.DeleteRenderTargetCollection();

  // Added onto the image rendered before.
  auto setup = std::make_unique<CBatchSetup>("BatchSetup");
  setup->SetSetting(new CAlphaBlendingSetting(ORVBLM_ADD));
  // A full-screen pass, as the definition's: depth neither tested nor
  // written.
  setup->SetSetting(new CSurfaceRemovalSetting(ORVDT_ALWAYS, false));
  e.AddChild(std::move(setup));

  // Integrators that read the shadow map make this their dependency.
  auto dependency = std::make_unique<CWorkloadCollection>(
      "WorkloadDependencyWithShadowMap", 2);
  dependency->AddReferenceString("Workload0", "Parent/SourceWorkload");
  // Waits for the pass before post-processing, the name that SetupShadowMapRenderChain sets to the
  // resolve or the renderer. It does not ask for the filtered map, which fits an integrator that
  // samples the raw depth.
  dependency->AddReferenceString("Workload1",
                                 "Parent/ShadowMap/WorkloadBeforePostProcess");
  e.AddChild(std::move(dependency));

  // AddRadiance adds this reference further down. The path is given as text before its target
  // exists, so the two names have to be kept equal by hand.
  e.SetFragmentColor(CComponentPath("ScatteringColor"));

  // The texel type of the scene's depth texture itself.
  e.AddChild(std::make_unique<CSampler>(
      "DepthStencilSampler",
      CComponentPath("Parent/SourceWorkload/DepthStencilTexture"),
      SVectorType::FromWord(0x0003)));
  // Relies on the sampler's name just above; the functions reach it as
  // "Parent/DepthStencilSampler".
  AddPerspectiveDepths(e);

  CFunction &viewRay = AddMediaFunction(e, "ComputeViewRayFromProjectionSpace");
  viewRay.AddReferenceString("TexCoord", "SourceDepthStencilTexCoord");
  viewRay.AddReferenceString(
      "ProjectionToViewSpace",
      "Parent/SourceWorkload/Camera/ProjectionToViewSpace");
  viewRay.AddReferenceString("ViewToWorldSpace",
                             "Parent/SourceWorkload/Camera/ViewToWorldSpace");
  // The trailing slash makes this a prefix for the three exports below, so function and output
  // names join into one path.
  const std::string ray = "ComputeViewRayFromProjectionSpace/";
  e.AddReferenceString("ViewRayLength", ray + "OutViewRayLength");
  e.AddReferenceString("WorldSpaceViewRayStart", ray + "OutWorldSpaceRayStart");
  e.AddReferenceString("WorldSpaceViewRayEnd", ray + "OutWorldSpaceRayEnd");

  AddRectification(e);
  AddPrefilteredCoordinates(e);
  AddRadiance(e);

  // Names the effect lacks are looked up in the participating medium.
  e.AddBaseReference(CComponentPath("Parent/ParticipatingMedia"), 0);
  return base;
}

std::unique_ptr<CPlainParentComponent> BuildNoSingleScatteringIntegrator() {
  auto none =
      std::make_unique<CPlainParentComponent>("NoSingleScatteringIntegrator");
  // Forwards the scene's workload under the name "Workload", so whatever reads that name here gets
  // the scene without an added pass.
  none->AddReferenceString("Workload", "SourceWorkload");
  return none;
}

std::unique_ptr<CPathInstantiator>
BuildSingleScatteringIntegratorNoOcclusion() {
  auto integrator = std::make_unique<CPathInstantiator>(
      "SingleScatteringIntegratorNoOcclusion",
      CComponentPath(kSingleScatteringIntegratorBase));
  // Closes the base's open input with one of the base's own exports; neither a function nor a
  // shadow map is added.
  integrator->AddReferenceString("ScatteringIntegral",
                                 "ScatteringIntegralWithoutOcclusion");
  return integrator;
}

// Adds its sampler and its marching function to the instance and not to the base, so the other
// integrators do not carry them.
std::unique_ptr<CPathInstantiator>
BuildSingleScatteringIntegratorRayMarching() {
  auto integrator = std::make_unique<CPathInstantiator>(
      "SingleScatteringIntegratorRayMarching",
      CComponentPath(kSingleScatteringIntegratorBase));
  CPathInstantiator &i = *integrator;
  // Goes through the light's "ShadowMapLibrary". SetupShadowMapLibrary deletes that child for
  // ORVSMT_NONE, so this integrator needs a light with a shadow technique.
  i.AddReferenceString("ShadowMap",
                       "Parent/DirectionalLight/ShadowMapLibrary/ShadowMap");
  // Makes the pass depend on the shadow map as well as the scene; without it the map might not be
  // rendered before it is marched.
  i.AddReferenceString("WorkloadDependency", "WorkloadDependencyWithShadowMap");
  // The raw depth, before the map's post-processing.
  i.AddChild(std::make_unique<CSampler>(
      "ShadowMapSampler",
      CComponentPath(
          "Parent/ShadowMap/ShadowMapBeforePostProcessCollection/ShadowMap0"),
      SVectorType::FromWord(0x010F)));
  const std::string name = "ComputeSingleScatteringRayMarchingDirectional";
  CFunction &march = AddMediaFunction(i, name);
  march.AddReferenceString("ShadowMapSampler",
                           "Parent/ShadowMapSampler/SamplerData");
  march.AddReferenceString(
      "ShadowMapWorldToProjectionSpace",
      "Parent/ShadowMap/ShadowMapCamera/WorldToProjectionSpace");
  // The size comes from the same "ShadowMap0" that the sampler reads, so the two stay consistent
  // when the chain is rebuilt at another resolution.
  march.AddReferenceString(
      "ShadowMapSize",
      "Parent/ShadowMap/ShadowMapBeforePostProcessCollection/ShadowMap0/Size");
  // Supplies the name the radiance chain of the base is waiting for.
  i.AddReferenceString("ScatteringIntegral", name + "/OutScatteringIntegral");
  return integrator;
}
