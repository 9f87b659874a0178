// StandardShaderAndWorld.cpp: the shadow definitions and the
// participating-media definitions of the default engine tree, with the
// world's participating medium.
#include "library/ApplicationData.h"
#include "library/ShaderLibraryBuilding.h"

#include "library/MomentShadowMapLibraries.h"
#include "library/ParticipatingMedia.h"
#include "library/PrefilteredSingleScatteringIntegrators.h"
#include "library/ShadowMapEncoding.h"
#include "library/ShadowMapLibraries.h"
#include "library/ShadowMapPostProcessors.h"
#include "library/ShadowMapResolve.h"
#include "library/SingleScatteringIntegrators.h"
#include "library/SoftShadowMapLibraries.h"

#include "shader/ShaderOutputCollection.h"

#include "render/PostProcessingEffect.h"
#include "render/ShaderOutput.h"

#include "framework/Define.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include "foundation/VectorValue.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The post-processors of every sample count, texel format and kernel.
void AddShadowMapPostProcessors(CParentComponent &shadow) {
  // Each sample count gets 30 post-processors: the identity, 3 x 2 x 4 = 24 Gaussian ones and 5
  // summed-area tables, 120 in all.
  for (std::uint32_t count : {1u, 2u, 4u, 8u}) {
    shadow.AddChild(BuildShadowMapIdentityPostProcessor(count));
    for (std::uint32_t channels : {1u, 2u, 4u})
      for (std::uint32_t element : {ORVST_HALF, ORVST_FLOAT})
        for (std::uint32_t kernel : {5u, 7u, 9u, 15u})
          shadow.AddChild(BuildShadowMapGaussianPostProcessor(
              count, kernel, SVectorType(element, channels)));
    // Two and four channels cover the soft moment libraries: two moments or a split four-moment
    // map read two-channel tables, four moments in one map a four-channel table. Both scalar types
    // match those that the soft libraries are built for.
    for (std::uint32_t channels : {2u, 4u}) {
      shadow.AddChild(BuildShadowMapSummedAreaTablePostProcessor(
          count, SVectorType(ORVST_FLOAT, channels)));
      shadow.AddChild(BuildShadowMapSummedAreaTablePostProcessor(
          count, SVectorType(ORVST_UNSIGNED_LONG, channels)));
    }
    // Half-float tables exist with four channels only.
    shadow.AddChild(BuildShadowMapSummedAreaTablePostProcessor(
        count, SVectorType(ORVST_HALF, 4)));
  }
}

// The moment libraries of one quantization: split four moments, then two
// and four moments in one map, each followed by its soft libraries, then
// the unbounded ones.
void AddMomentShadowMapLibraries(CParentComponent &shadow,
                                 std::int32_t optimized) {
  // Adds four soft libraries per call, point and linear sampling for each of the two scalar types.
  // These must have a matching summed-area table post-processor above.
  auto addSoft = [&](std::uint32_t count, bool split) {
    for (bool interpolated : {false, true})
      for (ORV_SCALAR_TYPE type : {ORVST_FLOAT, ORVST_UNSIGNED_LONG})
        shadow.AddChild(BuildSoftMomentShadowMapLibrary(count, optimized, type,
                                                        split, interpolated));
  };
  // Splitting is offered for four moments only, as two maps of two channels; the two-moment
  // libraries always use one map.
  shadow.AddChild(BuildMomentShadowMapLibrary(4, optimized, true));
  addSoft(4, true);
  for (std::uint32_t count : {2u, 4u}) {
    shadow.AddChild(BuildMomentShadowMapLibrary(count, optimized, false));
    addSoft(count, false);
  }
  // These four bring the total to 19 libraries per quantization: three groups of one plus four
  // soft ones, then the unbounded ones.
  for (bool smartBias : {false, true})
    for (bool split : {false, true})
      shadow.AddChild(
          BuildUnboundedMomentShadowMapLibrary(optimized, smartBias, split));
}

// The shadow-map libraries of every technique, kernel and option.
void AddShadowMapLibraries(CParentComponent &shadow, bool direct3D11) {
  // Its place, "/Definition/Shadow/ShadowMapBaseLibrary", is the path that the contact-hardening
  // base instantiates.
  shadow.AddChild(BuildShadowMapBaseLibrary());
  shadow.AddChild(BuildHardShadowMapLibrary());
  for (std::uint32_t kernel : {1u, 5u, 7u, 9u, 15u})
    shadow.AddChild(BuildPCFShadowMapLibrary(kernel, direct3D11));
  // Kernel size as text, paired with the sigma passed along with it. The sizes repeat those of the
  // plain PCF loop above, so a new kernel belongs in both.
  const std::pair<const char *, float> poisson[] = {
      {"1", 0.0f}, {"5", 1.2f}, {"7", 1.8f}, {"9", 2.4f}, {"15", 4.3f}};
  for (const auto &[size, sigma] : poisson)
    shadow.AddChild(BuildPCFPoissonShadowMapLibrary(size, sigma, direct3D11));
  // The value is passed on to every moment builder, so each library exists in both quantizations.
  for (std::int32_t optimized : {0, 1})
    AddMomentShadowMapLibraries(shadow, optimized);
  shadow.AddChild(BuildExponentialShadowMapLibrary());
  for (std::uint32_t terms : {8u, 16u})
    shadow.AddChild(BuildConvolutionShadowMapLibrary(terms));
  shadow.AddChild(BuildCanonical2TMSMShadowMapLibrary());
  for (bool split : {false, true})
    shadow.AddChild(BuildExponentialVarianceShadowMapLibrary(split));
  // The PCSS libraries below and the soft moment libraries added earlier are built on this base.
  // The latter join the tree before it does, so their path leads somewhere only after this line.
  shadow.AddChild(BuildContactHardeningShadowMapBaseLibrary());
  for (bool interpolated : {false, true})
    shadow.AddChild(BuildPCSSShadowMapLibrary(interpolated, direct3D11));
}

// Renderers, resolves and shader outputs of the standard encodings, and
// the output "Position" of the depth-only renderer.
void AddShadowMapRenderers(CRoot &root, CParentComponent &shadow) {
  // The paths must resolve at this point: the two model collections come from
  // BuildModelDefinitions, and the TNL output collection has to be in the tree as well.
  auto &baseOutputs = *static_cast<CParentComponent *>(ResolveComponentPath(
      &root,
      CComponentPath("/Definition/Model/BaseShader/ShaderOutputCollection")));
  auto &materialOutputs = *static_cast<CParentComponent *>(ResolveComponentPath(
      &root, CComponentPath(
                 "/Definition/Model/MaterialShader/ShaderOutputCollection")));
  // Needs its real type for AddElement, which registers output names. The two model collections
  // are path instantiators that merely receive the outputs as children.
  auto &tnlOutput =
      *static_cast<CShaderOutputCollection *>(ResolveComponentPath(
          &root,
          CComponentPath("/Definition/ShaderOutputCollection/TNLOutput")));

  const std::vector<SShadowMapEncoding> encodings =
      BuildStandardShadowMapEncodings();
  shadow.AddChild(BuildShadowMapRenderer());
  shadow.AddChild(BuildDepthStencilShadowMapRenderer());
  // Each encoding contributes a renderer, a resolve for each of the four sample counts and an
  // output for each of the two model shaders.
  for (const SShadowMapEncoding &encoding : encodings) {
    shadow.AddChild(encoding.BuildRenderer());
    for (std::uint32_t samples : {1u, 2u, 4u, 8u})
      shadow.AddChild(BuildShadowMapResolve(encoding, samples));
    std::unique_ptr<CShaderOutput> output = encoding.BuildShaderOutput();
    // The name is read before the output is moved away on the next line; afterwards the pointer is
    // empty.
    tnlOutput.AddElement(output->GetName());
    baseOutputs.AddChild(std::move(output));
    // Builds a second output, since a component has one owner and the first now belongs to the
    // base shader.
    materialOutputs.AddChild(encoding.BuildShaderOutput());
  }

  // Built like the "Default" output of the model shaders, but with empty paths for colour and
  // discard parameter, so it carries nothing beyond the position.
  auto position = std::make_unique<CShaderOutput>(
      "Position", CComponentPath("Parent/Parent"),
      CComponentPath("ProjectionSpacePosition"), CComponentPath(),
      CComponentPath(), CComponentPath("ShaderPack/Pipeline"));
  tnlOutput.AddElement("Position");
  // Goes to the base shader alone, while the encoded outputs above go to both shaders.
  baseOutputs.AddChild(std::move(position));
}

} // namespace

// Fills "/Definition/Shadow" and extends the model shaders' outputs. BuildModelDefinitions must
// have run on the same root, because the renderer step looks up its shaders by path.
void CApplicationData::BuildShaderDefinitions() {
  auto *shadow = new CPlainParentComponent("Shadow");
  Branch(*pRoot, "Definition").AddChild(std::unique_ptr<CComponent>(shadow));
  AddShadowMapPostProcessors(*shadow);

  // The thread-group sizes of the prefix-sum compute passes.
  CParentComponent &engine = Branch(*pRoot, "Engine");
  // Both groups have 32 threads, 1 x 32 x 1 and 32 x 1 x 1. The horizontal one extends along the
  // second axis and the vertical one along the first, so each lies across the direction it is
  // named for; the two must not be swapped.
  engine.AddChild(std::make_unique<CDefine<CVectorValue<3, 2>>>(
      "PrefixSumThreadGroupSizeHorizontal", CVectorValue<3, 2>{1u, 32u, 1u}));
  engine.AddChild(std::make_unique<CDefine<CVectorValue<3, 2>>>(
      "PrefixSumThreadGroupSizeVertical", CVectorValue<3, 2>{32u, 1u, 1u}));

  AddShadowMapLibraries(*shadow, bDirect3D11);
  AddShadowMapRenderers(*pRoot, *shadow);
}

namespace {

// Every integrator a scattering setup can name: the base, the simple ones,
// the prefiltered convolution ones, the moment ones (never rectified and
// filtered; split only when filtered) and the split four-moment one of a
// rectified map, which the demonstration's split four-moment shadow maps
// need.
void AddSingleScatteringIntegrators(CParentComponent &media) {
  media.AddChild(BuildSingleScatteringIntegratorBase());
  media.AddChild(BuildNoSingleScatteringIntegrator());
  media.AddChild(BuildSingleScatteringIntegratorNoOcclusion());
  media.AddChild(BuildSingleScatteringIntegratorRayMarching());
  // Each inner list is passed on whole as the counts of one integrator: a single 4, or a pair of 2
  // and 4 or of 3 and 3.
  const std::vector<std::vector<std::uint32_t>> layouts = {{4}, {2, 4}, {3, 3}};
  for (bool linear : {false, true}) {
    for (std::uint32_t terms : {8u, 16u})
      media.AddChild(
          BuildSingleScatteringIntegratorPrefilteredConvolution(linear, terms));
    for (bool filtered : {false, true}) {
      // With the split test below, this leaves four combinations: unfiltered, filtered and
      // filtered split when not linear, and plain unfiltered when linear. With three layouts each,
      // that makes 12 moment integrators.
      if (linear && filtered)
        continue;
      for (bool split : {false, true}) {
        if (split && !filtered)
          continue;
        for (const std::vector<std::uint32_t> &counts : layouts)
          media.AddChild(BuildSingleScatteringIntegratorPrefilteredMoments(
              linear, filtered, split, counts));
      }
    }
  }
  // Linear, unfiltered and split is a combination the loop skips, so it is added by hand, and only
  // for the layout of four.
  media.AddChild(BuildSingleScatteringIntegratorPrefilteredMoments(true, false,
                                                                   true, {4}));
}

} // namespace

// Adds the scattering definitions under "/Definition/ParticipatingMedia" and then the medium
// itself to the world.
void CApplicationData::BuildViewAndWorld() {
  auto *media = new CPlainParentComponent("ParticipatingMedia");
  Branch(*pRoot, "Definition").AddChild(std::unique_ptr<CComponent>(media));
  media->AddChild(BuildParticipatingMediaDefinition());
  AddSingleScatteringIntegrators(*media);

  // The name is part of a path: the TNL shader reads its extinction coefficient from
  // "/World/ParticipatingMedia/ExtinctionCoefficient". Renaming the medium would cut the
  // absorption along the view ray off from its input.
  Branch(*pRoot, "World")
      .AddChild(std::make_unique<CParticipatingMedia>("ParticipatingMedia"));
}
