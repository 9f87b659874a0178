// SingleScatteringIntegratorsTest.cpp: the scattering integrator of the
// world's participating medium set up on the real default tree (Direct3D 11
// stand-in, headless), on a directional light with a real shadow-map chain:
// every integrator definition the setup can name, and every technique with
// the shadow setting a program pairs with it, at one and four samples. The
// placement resolves, the scattering pass and the prefix-sum passes
// compile, and one frame runs them in order.
#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/ShadowScene.h"
#include "tests/library/support/TreeDump.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "library/ApplicationData.h"
#include "library/ScatteringIntegrator.h"
#include "library/ShadowMapSetup.h"

#include "d3d11/TextureContextDataD3D11.h"

#include "render/RenderTargetManager.h"

#include "image/RenderTarget.h"
#include "image/TextureBase.h"

#include "framework/Context.h"
#include "framework/PathInstantiator.h"
#include "framework/PathInstantiatorBase.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/TextFormat.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using librarytest::CompileCheckAt;
using librarytest::ResolveCheck;
using librarytest::SCompileResult;
using librarytest::SResolveFailure;

namespace {

const SSize kIntegratorResolution{256, 256};
const char *const kLight = "/World/DefaultRoom/DirectionalLight";
const char *const kShadowMap = "/World/DefaultRoom/DirectionalLightShadowMap";
const char *const kMedium = "/World/ParticipatingMedia";
const char *const kIntegrator =
    "/World/ParticipatingMedia/DirectionalLightScatteringIntegrator";
const char *const kMediumDefinitions = "/Definition/ParticipatingMedia/";

// The scattering setup's arguments, the definition they name and the
// light's shadow setting.
struct SPlacement {
  std::string Definition;
  std::int32_t Scattering = 0;
  std::int32_t Precision = 1;
  bool Rectified = false;
  bool Split = false;
  // The scene's samples, which pick the depth function.
  std::uint32_t Samples = 1;
  // The light's shadow technique: none, depth only (PCF), convolution or
  // four unbounded moments; its chain's samples.
  ORV_SHADOW_MAPPING_TECHNIQUE Technique = ORVSMT_PCF;
  std::uint32_t ChainSamples = 4;
};

std::ostream &operator<<(std::ostream &stream, const SPlacement &p) {
  return stream << p.Definition << ": technique " << p.Scattering
                << ", precision " << p.Precision
                << (p.Rectified ? ", rectified" : "")
                << (p.Split ? ", split" : "") << ", " << p.Samples
                << " samples, on code " << p.Technique << " x"
                << p.ChainSamples;
}

// The prefiltered maps of the definition: four terms each for convolution,
// one map of four moments, two of six.
std::uint32_t MapCount(const SPlacement &p) {
  if (p.Definition.find("Convolution8") != std::string::npos)
    return 4;
  if (p.Definition.find("Convolution16") != std::string::npos)
    return 8;
  if (p.Definition.find("Prefiltered4Moments") != std::string::npos)
    return 1;
  return p.Definition.find("Moments") != std::string::npos ? 2 : 0;
}

// One generator fills every moment map; each convolution map has its own.
bool OneGenerator(const SPlacement &p) {
  return p.Definition.find("Moments") != std::string::npos;
}

// Every integrator definition a scattering setup can name: the
// depth-reading ones on the depth-only technique, the moment-reading ones
// on four moments (split for the split ones), the rectified convolution
// ones on the convolution maps of their term count; the rectified ones
// with the rectified light camera. Full precision, except for the six
// moments of 3 + 3 channels, which only 10 bits give.
std::vector<SPlacement> SimplePlacements() {
  std::vector<SPlacement> placements(3);
  placements[0].Definition = "NoSingleScatteringIntegrator";
  placements[0].Technique = ORVSMT_NONE;
  placements[1].Definition = "SingleScatteringIntegratorNoOcclusion";
  placements[1].Scattering = 1;
  placements[2].Definition = "SingleScatteringIntegratorRayMarching";
  placements[2].Scattering = 2;
  return placements;
}

std::vector<SPlacement> ConvolutionPlacements() {
  std::vector<SPlacement> placements;
  for (bool rectified : {false, true})
    for (std::uint32_t terms : {8u, 16u}) {
      SPlacement p;
      p.Definition = FormatString(
          true, "SingleScatteringIntegratorPrefilteredConvolution%u%s", terms,
          rectified ? "Linear" : "NonLinear");
      p.Scattering = terms == 8 ? 3 : 4;
      p.Precision = 3;
      p.Rectified = rectified;
      p.Technique = !rectified   ? ORVSMT_PCF
                    : terms == 8 ? ORVSMT_CONVOLUTION_8
                                 : ORVSMT_CONVOLUTION_16;
      placements.push_back(p);
    }
  return placements;
}

std::vector<SPlacement> MomentPlacements() {
  struct SLayout {
    const char *Counts;
    std::int32_t Precision;
  };
  const std::vector<SLayout> layouts = {{"4", 3}, {"2_4", 3}, {"3_3", 1}};
  struct SVariant {
    bool Rectified;
    bool Filtered;
    bool Split;
  };
  std::vector<SPlacement> placements;
  for (const SVariant &v : std::vector<SVariant>{{false, false, false},
                                                 {false, true, false},
                                                 {false, true, true},
                                                 {true, false, false}})
    for (const SLayout &layout : layouts) {
      SPlacement p;
      const bool four = std::string(layout.Counts) == "4";
      p.Definition =
          std::string("SingleScatteringIntegratorPrefiltered") + layout.Counts +
          "Moments" + (v.Filtered ? "Filtered" : "") +
          (v.Rectified ? "Linear" : "NonLinear") + (v.Split ? "Split" : "");
      p.Scattering = (four ? 5 : 7) + (v.Filtered ? 1 : 0);
      p.Precision = layout.Precision;
      // Filtered maps and the rectified one-texture layout read moments;
      // the others read depth.
      p.Technique = v.Filtered || (v.Rectified && four)
                        ? ORVSMT_HAMBURGER_4_MOMENTS
                        : ORVSMT_PCF;
      p.Split = v.Split;
      p.Rectified = v.Rectified;
      placements.push_back(p);
    }
  SPlacement split;
  split.Definition = "SingleScatteringIntegratorPrefiltered4MomentsLinearSplit";
  split.Scattering = 5;
  split.Precision = 3;
  split.Technique = ORVSMT_HAMBURGER_4_MOMENTS;
  split.Split = true;
  split.Rectified = true;
  placements.push_back(split);
  return placements;
}

// The technique at precision 1 on the shadow setting that a program's
// effective technique gives it when the user chose four unbounded moments
// (code 10, antialiased 4 times, translucent occluders off): techniques 0
// and 1 keep the user's code, the depth-reading ones force depth only
// (code 2, one sample, a single target), rectified convolution needs the
// convolution maps of its term count (6, 7) and the moment techniques four
// moments, split when asked. Rectification also selects the rectified
// light camera.
SPlacement Paired(std::int32_t scattering, bool rectified, bool split,
                  std::uint32_t samples) {
  SPlacement p;
  p.Scattering = scattering;
  p.Rectified = rectified;
  p.Samples = samples;
  p.Technique = EffectiveTechnique(
      ORVSMT_HAMBURGER_4_MOMENTS,
      static_cast<ORV_SCATTERING_INTEGRATION_TECHNIQUE>(scattering), rectified);
  p.ChainSamples = p.Technique == ORVSMT_PCF ? 1 : 4;
  p.Split = split && p.Technique == ORVSMT_HAMBURGER_4_MOMENTS;
  const char *suffix = rectified ? "Linear" : "NonLinear";
  const std::string split4 = p.Split ? "Split" : "";
  const std::string names[] = {
      "NoSingleScatteringIntegrator", "SingleScatteringIntegratorNoOcclusion",
      "SingleScatteringIntegratorRayMarching",
      std::string("SingleScatteringIntegratorPrefilteredConvolution8") + suffix,
      std::string("SingleScatteringIntegratorPrefilteredConvolution16") +
          suffix,
      "SingleScatteringIntegratorPrefiltered4Moments" + std::string(suffix) +
          (rectified ? split4 : ""),
      rectified
          ? "SingleScatteringIntegratorPrefiltered4MomentsLinear" + split4
          : "SingleScatteringIntegratorPrefiltered4MomentsFilteredNonLinear" +
                split4,
      "SingleScatteringIntegratorPrefiltered3_3Moments" + std::string(suffix),
      // The four moments a rectified map of this technique holds.
      rectified
          ? "SingleScatteringIntegratorPrefiltered4MomentsLinear" + split4
          : "SingleScatteringIntegratorPrefiltered3_3MomentsFilteredNonLinear" +
                split4};
  p.Definition = names[scattering];
  return p;
}

// Techniques 1 to 8 at the samples, on non-rectified maps or on rectified
// ones (5, 6 and 8 also split).
std::vector<SPlacement> TechniquePlacements(std::uint32_t samples,
                                            bool rectified) {
  std::vector<SPlacement> placements;
  for (std::int32_t scattering = 1; scattering <= 8; ++scattering) {
    placements.push_back(Paired(scattering, rectified, false, samples));
    if (rectified && (scattering == 5 || scattering == 6 || scattering == 8))
      placements.push_back(Paired(scattering, rectified, true, samples));
  }
  return placements;
}

// The shader outputs of the placement's passes.
std::vector<std::string> PassOutputs(const SPlacement &p) {
  const std::string instance = std::string(kIntegrator) + "/Integrator/";
  std::vector<std::string> outputs;
  if (p.Definition == "NoSingleScatteringIntegrator")
    return outputs;
  outputs.push_back(instance + "ShaderOutput");
  if (OneGenerator(p))
    outputs.push_back(instance + "PrefixSumGenerator/ShaderOutput");
  else
    for (std::uint32_t i = 0; i < MapCount(p); ++i)
      outputs.push_back(
          instance +
          FormatString(true, "PrefixSumGenerator%u/ShaderOutput", i));
  return outputs;
}

// The failures a placement keeps by design, relative to the instance
// "Integrator": contexts nothing compiles.
std::set<std::string> UnreadContexts(const SPlacement &p) {
  if (p.Definition == "NoSingleScatteringIntegrator")
    // A scattering setup gives every instance its depth; this definition
    // has none to pick.
    return {"PerspectiveDepth"};
  // The post-processing template's helpers of the source's colour target:
  // the scene renders into the back buffer, which the pass adds to; and the
  // renderer's reference to the collection the base deleted.
  std::set<std::string> unread = {
      "ApplyRenderTargetQuadTexCoordOffset",
      "ApplyRenderTargetQuadTexCoordOffset/TextureSize",
      "ComputeRenderTargetTexelIndex",
      "ComputeRenderTargetTexelIndex/TextureSize",
      "SourceRenderTargetSize",
      "SourceRenderTargetSampler",
      "SourceRenderTargetSampler/Texture",
      "Workload/RenderTargetCollection"};
  // The post-compute template's sampler of the source's colour target: a
  // depth-only shadow map has none.
  if (p.Technique == ORVSMT_PCF)
    for (std::uint32_t i = 0; i < MapCount(p); ++i) {
      const std::string generator =
          OneGenerator(p) ? std::string("PrefixSumGenerator")
                          : FormatString(true, "PrefixSumGenerator%u", i);
      unread.insert(generator + "/SourceRenderTargetSampler");
      unread.insert(generator + "/SourceRenderTargetSampler/Texture");
    }
  // The base's rectification of the shadow map, which this definition
  // does not name.
  if (p.Definition == "SingleScatteringIntegratorNoOcclusion")
    unread.insert(
        {"ComputeRectificationToWorldSpaceDirectional",
         "ComputeRectificationToWorldSpaceDirectional/"
         "ShadowMapViewToWorldSpace",
         "ComputeShadowMapProjectionToRectificationSpace",
         "ComputeShadowMapProjectionToRectificationSpace/AToBSpace",
         "ComputeRectificationToShadowMapProjectionSpace",
         "ComputeRectificationToShadowMapProjectionSpace/BToCSpace",
         "ComputePrefilteredSingleScatteringCoordinatesLinearRectification",
         "ComputePrefilteredSingleScatteringCoordinatesLinearRectification/"
         "ShadowMapWorldToProjectionSpace",
         "WorkloadDependencyWithShadowMap",
         "WorkloadDependencyWithShadowMap/Workload1"});
  return unread;
}

// The failures without the placement's unread contexts.
std::vector<SResolveFailure>
WithoutUnreadContexts(std::vector<SResolveFailure> failures,
                      const SPlacement &p) {
  const std::string instance = std::string(kIntegrator) + "/Integrator/";
  const std::set<std::string> unread = UnreadContexts(p);
  std::erase_if(failures, [&](const SResolveFailure &failure) {
    return failure.Path.starts_with(instance) &&
           unread.count(failure.Path.substr(instance.size())) != 0;
  });
  return failures;
}

// The resolve failures of the medium and its integrator, without the
// placement's unread contexts.
std::vector<SResolveFailure> UnexpectedFailures(CRoot &root,
                                                const SPlacement &p) {
  return WithoutUnreadContexts(
      ResolveCheck(*ResolveComponentPath(&root, CComponentPath(kMedium))), p);
}

// The recorded name of the shader-resource view of the texture at the
// path; empty without one.
std::string ShaderResourceView(CApplicationData &data,
                               const std::string &path) {
  const auto *context = dynamic_cast<const C2DTextureBaseContext *>(
      librarytest::ContextAt(data, path));
  const auto *texture = context
                            ? dynamic_cast<const CTextureContextDataD3D11 *>(
                                  context->GetTextureData())
                            : nullptr;
  return texture ? platform::testing::D3D11ObjectName(
                       texture->GetShaderResourceView())
                 : std::string();
}

// One frame: no validation problem; the prefix-sum passes write the
// prefiltered maps, then the scattering pass adds onto the back buffer that
// the scene cleared, without clearing it again.
void CheckFrame(CApplicationData &data, const SPlacement &p) {
  ID3D11Device *device = librarytest::NativeDeviceOf(data);
  ASSERT_NE(device, nullptr);
  platform::testing::ClearD3D11Record(device);
  ASSERT_TRUE(librarytest::ApplicationContextOf(data)->RenderFrame());
  const std::vector<std::string> calls =
      platform::testing::RecordedD3D11Calls(device);

  std::set<std::string> maps;
  for (std::uint32_t i = 0; i < MapCount(p); ++i)
    maps.insert(librarytest::TargetView(
        data,
        std::string(kIntegrator) +
            FormatString(true, "/Integrator/PrefilteredShadowMap%u", i),
        true));
  // The shadow map's resolved targets, which the generators read.
  std::set<std::string> resolved;
  for (std::uint32_t u = 0; u < 4; ++u) {
    const std::string view = librarytest::TargetView(
        data,
        std::string(kShadowMap) +
            FormatString(true, "/ShadowMapResolve/ShadowMap%u", u),
        false);
    if (!view.empty())
      resolved.insert(view);
  }
  std::set<std::string> written;
  std::size_t dispatches = 0;
  std::size_t firstDispatch = 0;
  std::size_t lastDispatch = 0;
  std::size_t resolves = 0;
  std::size_t lastResolve = 0;
  std::vector<const platform::testing::SD3D11Draw *> colourDraws;
  const std::vector<platform::testing::SD3D11Draw> draws =
      platform::testing::RecordedD3D11Draws(device);
  for (const platform::testing::SD3D11Draw &draw : draws) {
    for (const std::string &problem : draw.problems)
      ADD_FAILURE() << draw.call << ": " << problem;
    if (draw.call.starts_with("Dispatch")) {
      if (dispatches++ == 0)
        firstDispatch = draw.index;
      lastDispatch = draw.index;
      for (const std::string &view : draw.unorderedAccessViews)
        if (!view.empty() && view != "null")
          written.insert(view);
    } else if (!librarytest::FirstView(draw.renderTargets).empty()) {
      colourDraws.push_back(&draw);
      if (resolved.count(librarytest::FirstView(draw.renderTargets))) {
        ++resolves;
        lastResolve = draw.index;
      }
    }
  }
  EXPECT_EQ(dispatches, OneGenerator(p) ? 1 : MapCount(p));
  EXPECT_EQ(written, maps);
  // The shadow map is resolved before the generators read it.
  EXPECT_EQ(resolves != 0, !resolved.empty());
  if (resolves != 0 && dispatches != 0) {
    EXPECT_LT(lastResolve, firstDispatch);
  }

  // The scene has nothing to draw: the last colour draw is the pass's, the
  // only one into the back buffer; the shadow map's passes draw into its
  // targets.
  const bool pass = p.Definition != "NoSingleScatteringIntegrator";
  if (!pass) {
    // Without shadows either, nothing draws.
    EXPECT_TRUE(colourDraws.empty());
    return;
  }
  ASSERT_FALSE(colourDraws.empty());
  const platform::testing::SD3D11Draw &scattering = *colourDraws.back();
  EXPECT_GT(scattering.index, lastDispatch);
  const std::string backBuffer =
      librarytest::FirstView(scattering.renderTargets);
  std::size_t intoBackBuffer = 0;
  for (const platform::testing::SD3D11Draw *draw : colourDraws)
    intoBackBuffer += librarytest::FirstView(draw->renderTargets) == backBuffer;
  EXPECT_EQ(intoBackBuffer, 1u);
  // The scene's clear, and no other.
  std::vector<std::size_t> clears;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].starts_with("ClearRenderTargetView(" + backBuffer + ","))
      clears.push_back(i);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_LT(clears.front(), scattering.index);
  // It reads what the prefix sums wrote.
  const std::vector<std::string> &read = scattering.stages[2].shaderResources;
  for (std::uint32_t i = 0; i < MapCount(p); ++i) {
    const std::string view = ShaderResourceView(
        data, std::string(kIntegrator) +
                  FormatString(true, "/Integrator/PrefilteredShadowMap%u", i));
    EXPECT_FALSE(view.empty());
    EXPECT_NE(std::find(read.begin(), read.end(), view), read.end())
        << view << " in " << ::testing::PrintToString(read);
  }
}

struct SPlacementGroup {
  const char *Name;
  std::vector<SPlacement> Placements;
};

std::ostream &operator<<(std::ostream &stream, const SPlacementGroup &group) {
  return stream << group.Name;
}

// The scene of a program with single scattering, one tree per suite: the
// scene's camera, a directional light with its shadow map, the medium of
// half-opacity distance 70 and phase times albedo 0.5, the integrator
// "DirectionalLightScatteringIntegrator" set up with technique 0 and
// appended to it with its bias references to "/Engine", and the HUD after
// the medium's last workload. One sample; the multisampled suites build
// theirs with four.
class ScatteringTechniques : public ::testing::Test {
protected:
  using SShared = librarytest::SSharedTree;

  static void SetUpTestSuite() { SetUpScene(1); }
  static void SetUpScene(std::uint32_t samples);
  static void TearDownTestSuite();
  static CRoot &Root() { return *s_pShared->Data.pRoot; }
  static CParentComponent &At(const std::string &path) {
    return *static_cast<CParentComponent *>(
        ResolveComponentPath(&Root(), CComponentPath(path)));
  }
  static std::vector<std::string> NewReports();
  // Inside one update scope: the light's chain, library and camera, the
  // scattering setup, and the render-target manager running the chain, the
  // scene, the medium's last workload and the HUD.
  static void Place(const SPlacement &p);
  // Lets the render-target manager run the shadow map's chain (when it has
  // one), the scene, the medium's last workload, the HUD and the more.
  static void ListWorkloads(bool chain, const std::vector<std::string> &more);
  // Places it; then nothing is logged, the medium resolves apart from the
  // unread contexts, the passes compile and one frame runs them in order.
  static void PlaceAndCheck(const SPlacement &p);
  // Each in turn, in the tree as the one before left it.
  static void PlaceAndCheckEach(const std::vector<SPlacement> &placements);

  static SShared *s_pShared;
};

ScatteringTechniques::SShared *ScatteringTechniques::s_pShared = nullptr;

void ScatteringTechniques::SetUpScene(std::uint32_t samples) {
  s_pShared = new SShared;
  CApplicationData &data = s_pShared->Data;
  data.nMultisampleCount = samples;
  CUpdateScope scope;
  data.BuildComponentTree();
  librarytest::AddProgramComponents(*data.pRoot);
  librarytest::AddScatteringScene(*data.pRoot, kIntegratorResolution, samples,
                                  0.03f);
  At("/View/Renderer")
      .AddReferenceString("WorkloadBeforeHUD",
                          "/World/ParticipatingMedia/FinalWorkload");
}

void ScatteringTechniques::TearDownTestSuite() {
  delete s_pShared;
  s_pShared = nullptr;
}

std::vector<std::string> ScatteringTechniques::NewReports() {
  return s_pShared->NewReports();
}

void ScatteringTechniques::Place(const SPlacement &p) {
  CUpdateScope scope;
  CParentComponent &shadowMap = At(kShadowMap);
  SetupShadowMapRenderChain(shadowMap, p.Technique, kIntegratorResolution, 9,
                            ORVSMBD_16_BIT, p.ChainSamples, !p.Split);
  SetupShadowMapLibrary(&shadowMap, p.Technique, ORVSMBD_16_BIT, 9, p.Split,
                        true, &At(kLight));
  static_cast<CPathInstantiator *>(FindChild(&shadowMap, "ShadowMapCamera"))
      ->SetPath(CComponentPath(
          p.Rectified ? "/Definition/Camera/DirectionalLightRectifiedCamera"
                      : "/Definition/Camera/DirectionalLightCamera"));
  SetupScatteringIntegrator(
      *static_cast<CScatteringIntegrator *>(&At(kIntegrator)),
      CComponentPath(kLight),
      static_cast<ORV_SCATTERING_INTEGRATION_TECHNIQUE>(p.Scattering),
      static_cast<ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH>(p.Precision),
      kIntegratorResolution, p.Rectified, p.Split, p.Samples);

  ListWorkloads(p.Technique != ORVSMT_NONE, {});
}

void ScatteringTechniques::ListWorkloads(bool chain,
                                         const std::vector<std::string> &more) {
  auto &manager =
      static_cast<CRenderTargetManager &>(At("/Engine/RenderTargetManager"));
  std::vector<std::string> workloads;
  if (chain)
    workloads.push_back(std::string(kShadowMap) +
                        "/ShadowMapPostProcessor/Workload");
  for (const char *workload :
       {"/View/Renderer/Scene", "/World/ParticipatingMedia/FinalWorkload",
        "/View/Renderer/HUD"})
    workloads.push_back(workload);
  workloads.insert(workloads.end(), more.begin(), more.end());
  manager.SetCount(static_cast<std::uint32_t>(workloads.size()));
  for (std::uint32_t i = 0; i < workloads.size(); ++i)
    manager.AddReferenceString(FormatString(true, "Workload%u", i),
                               workloads[i]);
}

void ScatteringTechniques::PlaceAndCheck(const SPlacement &p) {
  Place(p);
  EXPECT_EQ(NewReports(), std::vector<std::string>{});
  EXPECT_EQ(static_cast<const CPathInstantiator *>(
                FindChild(&At(kIntegrator), "Integrator"))
                ->GetPath()
                .ToString(),
            kMediumDefinitions + p.Definition);

  const std::vector<SResolveFailure> failures = UnexpectedFailures(Root(), p);
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);

  for (const std::string &path : PassOutputs(p)) {
    const SCompileResult result = CompileCheckAt(Root(), path, *s_pShared->Log);
    EXPECT_EQ(result.Causes, "") << path << ": " << result;
    EXPECT_TRUE(result.Logged.empty()) << path << ": " << result;
  }
  CheckFrame(s_pShared->Data, p);
  EXPECT_EQ(NewReports(), std::vector<std::string>{});
}

void ScatteringTechniques::PlaceAndCheckEach(
    const std::vector<SPlacement> &placements) {
  NewReports();
  for (const SPlacement &placement : placements) {
    SCOPED_TRACE(::testing::PrintToString(placement));
    PlaceAndCheck(placement);
  }
}

// ---------------------------------------------------------------------------
// Every definition the setup names

class SingleScatteringPlacements
    : public ScatteringTechniques,
      public ::testing::WithParamInterface<SPlacementGroup> {};

TEST_P(SingleScatteringPlacements, ResolveCompileAndRender) {
  PlaceAndCheckEach(GetParam().Placements);
}

// The base has depth functions for 1, 2, 4 and 8 samples only: another
// count names nothing, and the pass fails through the framework's errors
// without harm; the next placement recovers.
TEST_P(SingleScatteringPlacements, AnotherSampleCountFindsNoDepth) {
  if (std::string(GetParam().Name) != "Simple")
    GTEST_SKIP() << "one group suffices";
  SPlacement marching = SimplePlacements()[2];
  marching.Samples = 3;
  NewReports();
  Place(marching);
  EXPECT_FALSE(NewReports().empty());
  const std::string depth =
      std::string(kIntegrator) + "/Integrator/PerspectiveDepth";
  bool unresolved = false;
  for (const SResolveFailure &failure : UnexpectedFailures(Root(), marching))
    unresolved = unresolved || failure.Path == depth;
  EXPECT_TRUE(unresolved);
  const SCompileResult result = CompileCheckAt(
      Root(), std::string(kIntegrator) + "/Integrator/ShaderOutput",
      *s_pShared->Log);
  EXPECT_NE(result.Causes, "");

  marching.Samples = 1;
  PlaceAndCheck(marching);
}

std::string
PlacementGroupName(const ::testing::TestParamInfo<SPlacementGroup> &info) {
  return info.param.Name;
}

// One suite, and so one tree and one process, per group.
INSTANTIATE_TEST_SUITE_P(Simple, SingleScatteringPlacements,
                         ::testing::Values(SPlacementGroup{"Simple",
                                                           SimplePlacements()}),
                         PlacementGroupName);
INSTANTIATE_TEST_SUITE_P(Convolution, SingleScatteringPlacements,
                         ::testing::Values(SPlacementGroup{
                             "Convolution", ConvolutionPlacements()}),
                         PlacementGroupName);
INSTANTIATE_TEST_SUITE_P(Moments, SingleScatteringPlacements,
                         ::testing::Values(SPlacementGroup{"Moments",
                                                           MomentPlacements()}),
                         PlacementGroupName);

// ---------------------------------------------------------------------------
// Every technique on the shadow setting a program pairs with it, switched
// at run time

class ScatteringTechniqueFrames
    : public ScatteringTechniques,
      public ::testing::WithParamInterface<SPlacementGroup> {};

class ScatteringTechniqueFramesMultisampled : public ScatteringTechniqueFrames {
protected:
  static void SetUpTestSuite() { SetUpScene(4); }
};

TEST_P(ScatteringTechniqueFrames, Render) {
  PlaceAndCheckEach(GetParam().Placements);
}

TEST_P(ScatteringTechniqueFramesMultisampled, Render) {
  PlaceAndCheckEach(GetParam().Placements);
}

INSTANTIATE_TEST_SUITE_P(Plain, ScatteringTechniqueFrames,
                         ::testing::Values(SPlacementGroup{
                             "Plain", TechniquePlacements(1, false)}),
                         PlacementGroupName);
INSTANTIATE_TEST_SUITE_P(Rectified, ScatteringTechniqueFrames,
                         ::testing::Values(SPlacementGroup{
                             "Rectified", TechniquePlacements(1, true)}),
                         PlacementGroupName);
INSTANTIATE_TEST_SUITE_P(Plain, ScatteringTechniqueFramesMultisampled,
                         ::testing::Values(SPlacementGroup{
                             "Plain", TechniquePlacements(4, false)}),
                         PlacementGroupName);
INSTANTIATE_TEST_SUITE_P(Rectified, ScatteringTechniqueFramesMultisampled,
                         ::testing::Values(SPlacementGroup{
                             "Rectified", TechniquePlacements(4, true)}),
                         PlacementGroupName);

// ---------------------------------------------------------------------------
// Paths and copies

// The component the name leads to in what the component instantiates: its
// own child first, then, for an instantiator, the same look-up in the
// component its path names; null when nothing has the name.
const CComponent *FindInInstance(CRoot &root, const CComponent *component,
                                 const std::string &name) {
  while (component) {
    if (const auto *parent = dynamic_cast<const CParentComponent *>(component))
      if (const CComponent *child = FindChild(parent, name))
        return child;
    const auto *instantiator =
        dynamic_cast<const CPathInstantiatorBase *>(component);
    component = instantiator
                    ? ResolveComponentPath(&root, instantiator->GetPath())
                    : nullptr;
  }
  return nullptr;
}

// Over the whole setting space, on an integrator outside the tree (no
// contexts): every definition the setup names is one of the tree's
// integrator definitions, and the names its references lead to inside the
// definition exist: the integrator's "Workload", the depth of the sample
// count and each map's generator with its workload. Only technique 0's
// definition has no depth to pick.
TEST_F(ScatteringTechniques, EveryComposedPathResolves) {
  CScatteringIntegrator integrator("Scratch");
  std::set<std::string> definitions;
  std::set<std::string> missing;
  std::size_t settings = 0;
  // Every row of the table and one code without a row on each side.
  for (std::int32_t technique = ORVSIT_DISABLED - 1; technique <= ORVSIT_COUNT;
       ++technique)
    for (bool linear : {false, true})
      for (bool split : {false, true})
        for (std::int32_t precision = ORVSSMBD_8_BIT;
             precision <= ORVSSMBD_COUNT; ++precision)
          for (std::uint32_t samples : {1u, 4u}) {
            ++settings;
            SetupScatteringIntegrator(
                integrator, CComponentPath(kLight),
                static_cast<ORV_SCATTERING_INTEGRATION_TECHNIQUE>(technique),
                static_cast<ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH>(precision),
                kIntegratorResolution, linear, split, samples);
            const auto *instance = static_cast<const CParentComponent *>(
                FindChild(&integrator, "Integrator"));
            const std::string path =
                static_cast<const CPathInstantiator *>(instance)
                    ->GetPath()
                    .ToString();
            definitions.insert(path);
            const CComponent *definition =
                ResolveComponentPath(&Root(), CComponentPath(path));
            if (!definition || !path.starts_with(kMediumDefinitions)) {
              missing.insert(path);
              continue;
            }
            std::vector<std::vector<std::string>> names = {
                {"Workload"},
                {FormatString(true, "PerspectiveDepth%u", samples)}};
            for (const SChildEntry &entry : instance->GetChildren())
              if (dynamic_cast<const CSmart2DRenderTarget *>(entry.Child)) {
                // "Parent/Parent/<generator>/Workload".
                const std::string workload =
                    librarytest::ReferencePath(*entry.Child, "Workload");
                const std::string generator = workload.substr(
                    14, workload.size() - 14 - std::string("/Workload").size());
                names.push_back({generator, "Workload"});
              }
            for (const std::vector<std::string> &steps : names) {
              const CComponent *found = definition;
              std::string joined;
              for (const std::string &step : steps) {
                found = FindInInstance(Root(), found, step);
                joined += "/" + step;
              }
              if (!found)
                missing.insert(path + joined);
            }
          }
  EXPECT_EQ(settings,
            (ORVSIT_COUNT + 2u) * 2u * 2u * (ORVSSMBD_COUNT + 1u) * 2u);
  // Every integrator definition of the tree is named, the base excepted.
  std::set<std::string> integrators;
  for (const SChildEntry &entry :
       At("/Definition/ParticipatingMedia").GetChildren())
    if (entry.Name != "ParticipatingMedia" &&
        entry.Name != "SingleScatteringIntegratorBase")
      integrators.insert(kMediumDefinitions + entry.Name);
  EXPECT_EQ(integrators.size(), 20u);
  EXPECT_EQ(definitions, integrators);
  EXPECT_EQ(missing,
            (std::set<std::string>{
                std::string(kMediumDefinitions) +
                    "NoSingleScatteringIntegrator/PerspectiveDepth1",
                std::string(kMediumDefinitions) +
                    "NoSingleScatteringIntegrator/PerspectiveDepth4"}));
}

// A deep copy of the integrator keeps its "Integrator" and resolves as the
// original does.
TEST_F(ScatteringTechniques, DeepCopyResolvesLikeTheOriginal) {
  const SPlacement placement = Paired(7, false, false, 1);
  Place(placement);
  NewReports();
  const std::string copyPath = std::string(kIntegrator) + "Copy";
  {
    CUpdateScope scope;
    std::unique_ptr<CComponent> copy(CloneComponent(&At(kIntegrator)));
    ASSERT_NE(copy, nullptr);
    copy->SetName("DirectionalLightScatteringIntegratorCopy");
    At(kMedium).AddChild(std::move(copy));
    // The copy renders too.
    ListWorkloads(true, {copyPath + "/Workload"});
  }
  auto *copy = dynamic_cast<CScatteringIntegrator *>(
      ResolveComponentPath(&Root(), CComponentPath(copyPath)));
  ASSERT_NE(copy, nullptr);
  std::vector<std::string> original = librarytest::DumpTree(At(kIntegrator));
  std::vector<std::string> copied = librarytest::DumpTree(*copy);
  original.erase(original.begin());
  copied.erase(copied.begin());
  EXPECT_EQ(copied, original);
  std::vector<SResolveFailure> originalFailures = ResolveCheck(At(kIntegrator));
  std::vector<SResolveFailure> copyFailures = ResolveCheck(*copy);
  for (SResolveFailure &failure : copyFailures) {
    failure.Path.replace(0, copyPath.size(), kIntegrator);
    failure.Causes.clear();
  }
  for (SResolveFailure &failure : originalFailures)
    failure.Causes.clear();
  EXPECT_EQ(::testing::PrintToString(copyFailures),
            ::testing::PrintToString(originalFailures));
  // Only the unread contexts fail.
  EXPECT_TRUE(WithoutUnreadContexts(copyFailures, placement).empty())
      << ::testing::PrintToString(copyFailures);
  {
    CUpdateScope scope;
    ListWorkloads(true, {});
    delete copy;
  }
  EXPECT_EQ(NewReports(), std::vector<std::string>{});
}

} // namespace
