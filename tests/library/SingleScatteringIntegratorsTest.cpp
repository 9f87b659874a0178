// SingleScatteringIntegratorsTest.cpp: every single-scattering integrator
// definition of the default tree placed in the world's participating medium
// (Direct3D 11 stand-in, headless), on a directional light with a real
// shadow-map chain: the placement resolves, the scattering pass and the
// prefix-sum passes compile, and one frame runs them in order.
#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/ShadowScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "library/ApplicationData.h"
#include "library/Camera.h"
#include "library/ParticipatingMedia.h"
#include "library/ShadowMapSetup.h"

#include "d3d11/TextureContextDataD3D11.h"

#include "render/RenderTargetManager.h"

#include "image/RenderTarget.h"
#include "image/TextureBase.h"
#include "image/TextureSize.h"

#include "framework/Constant.h"
#include "framework/Context.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/ElementType.h"
#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"

#include "model/Matrix4x4.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using librarytest::CompileCheckAt;
using librarytest::ResolveCheck;
using librarytest::SCompileResult;
using librarytest::SResolveFailure;

namespace {

const SSize kResolution{256, 256};
const char *const kLight = "/World/DefaultRoom/DirectionalLight";
const char *const kShadowMap = "/World/DefaultRoom/DirectionalLightShadowMap";
const char *const kMedium = "/World/ParticipatingMedia";
const char *const kIntegrator =
    "/World/ParticipatingMedia/ScatteringIntegrator";
const char *const kSceneCamera = "/View/Renderer/Scene/Camera";

// One integrator definition and the shadow technique it is placed on.
struct SPlacement {
  std::string Definition;
  // The light's shadow technique: 0 none, 2 depth only (PCF), 6 and 7
  // convolution, 10 four unbounded moments.
  std::int32_t Technique = 2;
  bool Split = false;
  bool Rectified = false;
  // The prefiltered maps the scene side adds: their formats, and whether
  // one generator fills them all (moments) or each its own (convolution).
  std::vector<SVectorType> Maps;
  bool OneGenerator = false;
  // The scene's samples, which pick the depth function.
  std::uint32_t Samples = 1;
};

std::ostream &operator<<(std::ostream &stream, const SPlacement &p) {
  return stream << p.Definition << " on code " << p.Technique
                << (p.Split ? " split" : "")
                << (p.Rectified ? " rectified" : "");
}

// The placements of every integrator a scattering setup can name: the
// depth-reading ones on the depth-only technique, the moment-reading ones
// on four moments (split for the split ones), the rectified convolution
// ones on the convolution maps of their term count; the rectified ones
// with the rectified light camera.
std::vector<SPlacement> SimplePlacements() {
  std::vector<SPlacement> placements(3);
  placements[0].Definition = "NoSingleScatteringIntegrator";
  placements[0].Technique = 0;
  placements[1].Definition = "SingleScatteringIntegratorNoOcclusion";
  placements[2].Definition = "SingleScatteringIntegratorRayMarching";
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
      p.Technique = rectified ? (terms == 8 ? 6 : 7) : 2;
      p.Rectified = rectified;
      p.Maps.assign(terms / 2, SVectorType(ORVST_FLOAT, 4));
      placements.push_back(p);
    }
  return placements;
}

std::vector<SPlacement> MomentPlacements() {
  struct SLayout {
    const char *Counts;
    std::vector<SVectorType> Maps;
  };
  // Four moments and 2 + 4 at full precision, 3 + 3 at 10 bits, the maps
  // a scattering setup gives them.
  const std::vector<SLayout> layouts = {
      {"4", {SVectorType(ORVST_FLOAT, 4)}},
      {"2_4", {SVectorType(ORVST_FLOAT, 2), SVectorType(ORVST_FLOAT, 4)}},
      {"3_3",
       {SVectorType(ORVST_UNSIGNED_INT_10BIT_NORMALIZED, 3),
        SVectorType(ORVST_UNSIGNED_INT_10BIT_NORMALIZED, 3)}}};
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
      p.Definition =
          std::string("SingleScatteringIntegratorPrefiltered") + layout.Counts +
          "Moments" + (v.Filtered ? "Filtered" : "") +
          (v.Rectified ? "Linear" : "NonLinear") + (v.Split ? "Split" : "");
      // Filtered maps and the rectified one-texture layout read moments;
      // the others read depth.
      const bool moments =
          v.Filtered || (v.Rectified && layout.Maps.size() == 1);
      p.Technique = moments ? 10 : 2;
      p.Split = v.Split;
      p.Rectified = v.Rectified;
      p.Maps = layout.Maps;
      p.OneGenerator = true;
      placements.push_back(p);
    }
  SPlacement split;
  split.Definition = "SingleScatteringIntegratorPrefiltered4MomentsLinearSplit";
  split.Technique = 10;
  split.Split = true;
  split.Rectified = true;
  split.Maps = {SVectorType(ORVST_FLOAT, 4)};
  split.OneGenerator = true;
  placements.push_back(split);
  return placements;
}

// Places the definition the way a scattering setup will: a scattering
// integrator "ScatteringIntegrator" with the light and the test constants,
// its "Integrator" instance with the prefiltered maps of the shadow map's
// size, appended to the world's medium; the light gets the technique's
// chain and library first. Call inside an update scope.
void PlaceIntegrator(CRoot &root, const SPlacement &p) {
  auto &shadowMap = *static_cast<CParentComponent *>(
      ResolveComponentPath(&root, CComponentPath(kShadowMap)));
  auto &light = *static_cast<CParentComponent *>(
      ResolveComponentPath(&root, CComponentPath(kLight)));
  // Antialiased as a program antialiases moment maps: the depth of a single
  // target is resolved, split maps are read through their own resolve.
  SetupShadowMapRenderChain(shadowMap, p.Technique, kResolution, 9, 1, 4,
                            !p.Split);
  SetupShadowMapLibrary(&shadowMap, p.Technique, 1, 9, p.Split, true, &light);
  static_cast<CPathInstantiator *>(FindChild(&shadowMap, "ShadowMapCamera"))
      ->SetPath(CComponentPath(
          p.Rectified ? "/Definition/Camera/"
                        "DirectionalLightRectifiedCamera"
                      : "/Definition/Camera/DirectionalLightCamera"));

  auto integrator =
      std::make_unique<CPlainParentComponent>("ScatteringIntegrator");
  integrator->AddReferenceString("DirectionalLight", kLight);
  integrator->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "MomentBias", CScalarValue<4>(3.0e-5f)));
  integrator->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "OverestimationWeight", CScalarValue<4>(0.03f)));

  auto instance = std::make_unique<CPathInstantiator>(
      "Integrator",
      CComponentPath("/Definition/ParticipatingMedia/" + p.Definition));
  for (std::uint32_t i = 0; i < p.Maps.size(); ++i) {
    auto map = std::make_unique<CSmart2DRenderTarget>(
        FormatString(true, "PrefilteredShadowMap%u", i), kResolution, p.Maps[i],
        1, false, true);
    map->AddReferenceString(
        "Workload",
        p.OneGenerator
            ? std::string("Parent/PrefixSumGenerator/Workload")
            : FormatString(true, "Parent/PrefixSumGenerator%u/Workload", i));
    if (!p.OneGenerator)
      map->AddChild(std::make_unique<C2DTextureSize>("Size"));
    instance->AddChild(std::move(map));
  }
  if (p.OneGenerator) {
    instance->AddReferenceString("MomentBias", "Parent/MomentBias");
    instance->AddReferenceString("OverestimationWeight",
                                 "Parent/OverestimationWeight");
  }
  instance->AddReferenceString("SourceWorkload", "Parent/SourceWorkload");
  instance->AddReferenceString(
      "PerspectiveDepth", FormatString(true, "PerspectiveDepth%u", p.Samples));
  integrator->AddChild(std::move(instance));
  integrator->AddReferenceString("Workload", "Integrator/Workload");

  static_cast<CParticipatingMedia *>(
      ResolveComponentPath(&root, CComponentPath(kMedium)))
      ->AppendIntegrator(std::move(integrator));

  // The frame: the shadow map's chain, the scene, the medium's last
  // workload (the integrator's), the HUD after it.
  auto *manager = static_cast<CRenderTargetManager *>(ResolveComponentPath(
      &root, CComponentPath("/Engine/RenderTargetManager")));
  std::vector<std::string> workloads;
  if (p.Technique != 0)
    workloads.push_back(std::string(kShadowMap) +
                        "/ShadowMapPostProcessor/Workload");
  for (const char *workload :
       {"/View/Renderer/Scene", "/World/ParticipatingMedia/FinalWorkload",
        "/View/Renderer/HUD"})
    workloads.push_back(workload);
  manager->SetCount(static_cast<std::uint32_t>(workloads.size()));
  for (std::uint32_t i = 0; i < workloads.size(); ++i)
    manager->AddReferenceString(FormatString(true, "Workload%u", i),
                                workloads[i]);
}

// The shader outputs of the placement's passes.
std::vector<std::string> PassOutputs(const SPlacement &p) {
  const std::string instance = std::string(kIntegrator) + "/Integrator/";
  std::vector<std::string> outputs;
  if (p.Definition == "NoSingleScatteringIntegrator")
    return outputs;
  outputs.push_back(instance + "ShaderOutput");
  if (p.OneGenerator)
    outputs.push_back(instance + "PrefixSumGenerator/ShaderOutput");
  else
    for (std::uint32_t i = 0; i < p.Maps.size(); ++i)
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
  if (p.Technique == 2)
    for (std::uint32_t i = 0; i < p.Maps.size(); ++i) {
      const std::string generator =
          p.OneGenerator ? std::string("PrefixSumGenerator")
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

// The resolve failures of the medium and its integrator, without the
// placement's unread contexts.
std::vector<SResolveFailure> UnexpectedFailures(CRoot &root,
                                                const SPlacement &p) {
  std::vector<SResolveFailure> failures =
      ResolveCheck(*ResolveComponentPath(&root, CComponentPath(kMedium)));
  const std::string instance = std::string(kIntegrator) + "/Integrator/";
  const std::set<std::string> unread = UnreadContexts(p);
  std::erase_if(failures, [&](const SResolveFailure &failure) {
    return failure.Path.starts_with(instance) &&
           unread.count(failure.Path.substr(instance.size())) != 0;
  });
  return failures;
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
  for (std::uint32_t i = 0; i < p.Maps.size(); ++i)
    maps.insert(librarytest::TargetView(
        data,
        std::string(kIntegrator) +
            FormatString(true, "/Integrator/PrefilteredShadowMap%u", i),
        true));
  std::set<std::string> written;
  std::size_t dispatches = 0;
  std::size_t lastDispatch = 0;
  std::vector<const platform::testing::SD3D11Draw *> colourDraws;
  const std::vector<platform::testing::SD3D11Draw> draws =
      platform::testing::RecordedD3D11Draws(device);
  for (const platform::testing::SD3D11Draw &draw : draws) {
    for (const std::string &problem : draw.problems)
      ADD_FAILURE() << draw.call << ": " << problem;
    if (draw.call.starts_with("Dispatch")) {
      ++dispatches;
      lastDispatch = draw.index;
      for (const std::string &view : draw.unorderedAccessViews)
        if (!view.empty() && view != "null")
          written.insert(view);
    } else if (!librarytest::FirstView(draw.renderTargets).empty()) {
      colourDraws.push_back(&draw);
    }
  }
  EXPECT_EQ(dispatches, p.OneGenerator ? 1 : p.Maps.size());
  EXPECT_EQ(written, maps);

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
  for (std::uint32_t i = 0; i < p.Maps.size(); ++i) {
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

class SingleScatteringPlacements
    : public ::testing::TestWithParam<SPlacementGroup> {
protected:
  struct SShared {
    std::filesystem::path Previous;
    testsupport::TempDir Dir;
    std::unique_ptr<testsupport::LogCapture> Log;
    CApplicationData Data;
    std::size_t Seen = 0;
  };

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static CRoot &Root() { return *s_pShared->Data.pRoot; }
  static std::vector<std::string> NewReports();

  static SShared *s_pShared;
};

SingleScatteringPlacements::SShared *SingleScatteringPlacements::s_pShared =
    nullptr;

void SingleScatteringPlacements::SetUpTestSuite() {
  s_pShared = new SShared;
  s_pShared->Previous = std::filesystem::current_path();
  std::filesystem::current_path(s_pShared->Dir.Path());
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::ClearInjectedFailures();
  s_pShared->Log = std::make_unique<testsupport::LogCapture>(s_pShared->Dir);
  librarytest::PrepareWorkingDirectory(std::filesystem::current_path(),
                                       librarytest::FixtureLibraryDirectory());
  CApplicationData &data = s_pShared->Data;
  CUpdateScope scope;
  data.BuildComponentTree();
  librarytest::AddProgramComponents(*data.pRoot);
  CRoot &root = *data.pRoot;
  // The scene's camera, which the scattering pass and the rectified light
  // camera read.
  CMatrix4x4 position;
  position.At(3, 2) = -6.0f;
  position.At(3, 1) = 1.0f;
  static_cast<CParentComponent *>(
      ResolveComponentPath(&root, CComponentPath("/View/Renderer/Scene")))
      ->AddChild(std::make_unique<CCamera>("Camera", position,
                                           std::numbers::pi_v<float> / 3,
                                           4.0f / 3.0f, 0.5f, 50.0f));
  librarytest::AddShadowedDirectionalLight(
      root, "DirectionalLight", "DirectionalLightShadowMap", kResolution);
  static_cast<CParentComponent *>(
      ResolveComponentPath(
          &root, CComponentPath(std::string(kShadowMap) + "/ShadowMapCamera")))
      ->AddReferenceString("SceneCamera", kSceneCamera);
  // The demonstration's medium: extinction computed from the distance.
  auto *medium = static_cast<CParticipatingMedia *>(
      ResolveComponentPath(&root, CComponentPath(kMedium)));
  medium->SetHalfOpacityDistance(70.0f);
  medium->SetPhaseTimesAlbedo({0.5f, 0.5f, 0.5f});
  static_cast<CParentComponent *>(
      ResolveComponentPath(&root, CComponentPath("/View/Renderer")))
      ->AddReferenceString("WorkloadBeforeHUD",
                           "/World/ParticipatingMedia/FinalWorkload");
}

void SingleScatteringPlacements::TearDownTestSuite() {
  librarytest::DeleteTree(s_pShared->Data);
  s_pShared->Log.reset();
  platform::testing::ClearInjectedFailures();
  platform::testing::ResetWindowSystem();
  std::filesystem::current_path(s_pShared->Previous);
  delete s_pShared;
  s_pShared = nullptr;
}

std::vector<std::string> SingleScatteringPlacements::NewReports() {
  const std::vector<std::string> all = s_pShared->Log->Messages();
  std::vector<std::string> fresh(
      all.begin() + std::min(s_pShared->Seen, all.size()), all.end());
  s_pShared->Seen = all.size();
  return librarytest::Reports(fresh);
}

TEST_P(SingleScatteringPlacements, ResolveCompileAndRender) {
  NewReports();
  for (const SPlacement &placement : GetParam().Placements) {
    SCOPED_TRACE(::testing::PrintToString(placement));
    {
      CUpdateScope scope;
      PlaceIntegrator(Root(), placement);
    }
    EXPECT_EQ(NewReports(), std::vector<std::string>{});

    const std::vector<SResolveFailure> failures =
        UnexpectedFailures(Root(), placement);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);

    for (const std::string &path : PassOutputs(placement)) {
      const SCompileResult result =
          CompileCheckAt(Root(), path, *s_pShared->Log);
      EXPECT_EQ(result.Causes, "") << path << ": " << result;
      EXPECT_TRUE(result.Logged.empty()) << path << ": " << result;
    }
    CheckFrame(s_pShared->Data, placement);
    EXPECT_EQ(NewReports(), std::vector<std::string>{});
  }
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
  {
    CUpdateScope scope;
    PlaceIntegrator(Root(), marching);
  }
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
  {
    CUpdateScope scope;
    PlaceIntegrator(Root(), marching);
  }
  EXPECT_EQ(NewReports(), std::vector<std::string>{});
  const std::vector<SResolveFailure> failures =
      UnexpectedFailures(Root(), marching);
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  CheckFrame(s_pShared->Data, marching);
}

std::string GroupName(const ::testing::TestParamInfo<SPlacementGroup> &info) {
  return info.param.Name;
}

// One suite, and so one tree and one process, per group.
INSTANTIATE_TEST_SUITE_P(Simple, SingleScatteringPlacements,
                         ::testing::Values(SPlacementGroup{"Simple",
                                                           SimplePlacements()}),
                         GroupName);
INSTANTIATE_TEST_SUITE_P(Convolution, SingleScatteringPlacements,
                         ::testing::Values(SPlacementGroup{
                             "Convolution", ConvolutionPlacements()}),
                         GroupName);
INSTANTIATE_TEST_SUITE_P(Moments, SingleScatteringPlacements,
                         ::testing::Values(SPlacementGroup{"Moments",
                                                           MomentPlacements()}),
                         GroupName);

} // namespace
