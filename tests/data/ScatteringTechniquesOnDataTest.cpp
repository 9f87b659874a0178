// ScatteringTechniquesOnDataTest.cpp: the single-scattering passes on the
// function libraries of data/Shaders (composed with the library tests'
// stand-ins where a function is missing), on the GL executor, over a lit
// wall in front of the camera under a shadowed directional light. Every
// configuration the program's settings produce for scattering (technique,
// shadow-map sampling and scattering precision with the shadow technique
// the program makes effective for them), deduplicated by the definition
// and maps it composes, is placed in turn at each of the scene's sample
// counts: nothing is logged, the pass and its prefix sums compile, and one
// frame draws them without a problem. The frame then holds every pixel at
// least as bright as with scattering disabled, and brighter on average;
// disabled scattering leaves the frame byte-identical to one without the
// medium's workload.
#include "tests/data/support/ComposedLibraries.h"
#include "tests/data/support/LibraryHarness.h"

#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/ShadowScene.h"
#include "tests/library/support/StandardShaderCheck.h"
#include "tests/platform/support/ImageCompare.h"

#include "library/ApplicationData.h"
#include "library/ScatteringIntegrator.h"
#include "library/ShadowMapSetup.h"
#include "library/TechniqueTable.h"

#include "render/Batch.h"
#include "render/RenderTargetManager.h"

#include "function/FXFile.h"

#include "framework/PathInstantiator.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/TextFormat.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace scatteringtechniquesondatatest {

const SSize kResolution{128, 128};
const char *const kLight = "/World/DefaultRoom/DirectionalLight";
const char *const kShadowMap = "/World/DefaultRoom/DirectionalLightShadowMap";
const char *const kIntegrator =
    "/World/ParticipatingMedia/DirectionalLightScatteringIntegrator";
const char *const kFinalWorkload = "/World/ParticipatingMedia/FinalWorkload";

// What the program's appliers pass to the three setups for one choice of
// settings: the scattering technique, rectification and precision, the
// effective shadow technique, its quantization and translucent occluders.
struct SConfiguration {
  ORV_SCATTERING_INTEGRATION_TECHNIQUE Scattering = ORVSIT_DISABLED;
  bool Rectified = false;
  ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH Precision = ORVSSMBD_8_BIT;
  ORV_SHADOW_MAPPING_TECHNIQUE Technique = ORVSMT_PCF;
  ORV_SHADOW_MAP_BIT_DEPTH Quantization = ORVSMBD_16_BIT;
  bool SingleTarget = true;
  // The integrator definition the setup names.
  std::string Definition;
};

std::ostream &operator<<(std::ostream &stream, const SConfiguration &c) {
  return stream << c.Definition << ": technique " << c.Scattering
                << (c.Rectified ? ", rectified" : "") << ", precision "
                << c.Precision << ", on code " << c.Technique
                << ", quantization " << c.Quantization
                << (c.SingleTarget ? "" : ", split");
}

// Every configuration of the techniques for the sample count over the
// settings' options (user techniques depth-only and four moments, each
// occluder and quantization choice), the first of each definition, and at
// one sample of each definition and map precision.
std::vector<SConfiguration>
Configurations(std::uint32_t samples, std::int32_t first, std::int32_t last) {
  std::set<std::string> seen;
  std::vector<SConfiguration> configurations;
  for (std::int32_t code = first; code <= last; ++code)
    for (bool rectified : {false, true})
      for (auto chosen :
           {ORVSSMBD_8_BIT, ORVSSMBD_10_BIT, ORVSSMBD_16_BIT, ORVSSMBD_32_BIT})
        for (auto t : {ORVSMT_PCF, ORVSMT_HAMBURGER_4_MOMENTS})
          for (bool occluders : {true, false})
            for (auto q : {ORVSMBD_8_BIT, ORVSMBD_16_BIT, ORVSMBD_32_BIT_FLOAT,
                           ORVSMBD_32_BIT_UINT}) {
              const auto s =
                  static_cast<ORV_SCATTERING_INTEGRATION_TECHNIQUE>(code);
              SConfiguration c;
              c.Scattering = s;
              c.Rectified = rectified;
              c.Technique = EffectiveTechnique(t, s, rectified);
              c.Quantization = q;
              c.SingleTarget =
                  GetShadowTechnique(c.Technique).TranslucentOccluders
                      ? occluders
                      : true;
              c.Precision = EffectivePrecision(s, chosen, q);
              CScatteringIntegrator scratch;
              SetupScatteringIntegrator(scratch, CComponentPath(kLight), s,
                                        c.Precision, kResolution, rectified,
                                        !c.SingleTarget, samples);
              const auto *instance = static_cast<const CPathInstantiator *>(
                  FindChild(&scratch, "Integrator"));
              c.Definition = instance->GetPath().ToString();
              // The maps' precision changes no shader: it is varied at one
              // sample only.
              const bool maps = FindChild(instance, "PrefilteredShadowMap0");
              const std::string key =
                  c.Definition + (maps && samples == 1
                                      ? " " + std::to_string(c.Precision)
                                      : std::string());
              if (seen.insert(key).second)
                configurations.push_back(c);
            }
  return configurations;
}

// The prefiltered maps of the definition: four terms each for convolution,
// one map of four moments, two of six; one generator fills every moment
// map, each convolution map has its own.
std::vector<std::string> PassOutputs(const std::string &definition) {
  const std::string instance = std::string(kIntegrator) + "/Integrator/";
  std::vector<std::string> outputs = {instance + "ShaderOutput"};
  const auto has = [&](const char *part) {
    return definition.find(part) != std::string::npos;
  };
  if (has("Moments"))
    outputs.push_back(instance + "PrefixSumGenerator/ShaderOutput");
  const std::uint32_t generators = has("Convolution8")    ? 4
                                   : has("Convolution16") ? 8
                                                          : 0;
  for (std::uint32_t i = 0; i < generators; ++i)
    outputs.push_back(
        instance + FormatString(true, "PrefixSumGenerator%u/ShaderOutput", i));
  return outputs;
}

// A wall of 3 x 3 at z = 0.5 facing the camera, half inside the light's
// box: position, normal and texture coordinates per vertex.
librarytest::SCheckModelMesh WallMesh() {
  return {{-1.5f, -1.5f, 0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f,
           -1.5f, 1.5f,  0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f,
           1.5f,  1.5f,  0.5f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f,
           1.5f,  -1.5f, 0.5f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f},
          {0, 1, 2, 0, 2, 3}};
}

// The scene's sample count and the scattering techniques a suite checks.
struct SSuite {
  std::uint32_t Samples;
  std::int32_t FirstTechnique;
  std::int32_t LastTechnique;
};

std::ostream &operator<<(std::ostream &stream, const SSuite &suite) {
  return stream << suite.Samples << " samples, techniques "
                << suite.FirstTechnique << " to " << suite.LastTechnique;
}

class ScatteringTechniquesOnData : public ::testing::TestWithParam<SSuite> {
protected:
  void SetUp() override;
  void TearDown() override {
    m_shared.reset();
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
  }

  CRoot &Root() { return *m_shared->Data.pRoot; }
  CParentComponent &At(const std::string &path) {
    return *static_cast<CParentComponent *>(
        ResolveComponentPath(&Root(), CComponentPath(path)));
  }
  // Lets the render-target manager run the shadow map's chain, the scene,
  // the medium's last workload when asked, and the HUD after the last.
  void ListWorkloads(bool medium);
  // The configuration's shadow chain, library and light camera, with the
  // integrator disabled.
  void PlaceShadowMap(const SConfiguration &c);
  // The integrator with the technique (0 disables it) and the
  // configuration's other settings.
  void PlaceIntegrator(const SConfiguration &c,
                       ORV_SCATTERING_INTEGRATION_TECHNIQUE technique);
  // One frame; its presented image. Fails on problems the GL executor
  // reports (its portability notes on program pipelines aside).
  platform::testing::SD3D11PresentedImage Frame();
  // Every pixel of `frame` at least as bright as in `reference` in each
  // colour channel, and the frame brighter on average; on a difference the
  // images are kept in the failing test's folder.
  void ExpectBrighter(const platform::testing::SD3D11PresentedImage &frame,
                      const platform::testing::SD3D11PresentedImage &reference,
                      const std::string &name);

  std::unique_ptr<librarytest::SSharedTree> m_shared;
  // The data file defines the placed configuration's integral function.
  bool m_bDefined = true;
};

void ScatteringTechniquesOnData::SetUp() {
  platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  m_shared = std::make_unique<librarytest::SSharedTree>();
  const std::filesystem::path libraries =
      datatest::ComposeLibraries(m_shared->Dir.Path() / "Composed");
  librarytest::PrepareWorkingDirectory(std::filesystem::current_path(),
                                       libraries);
  CApplicationData &data = m_shared->Data;
  data.nMultisampleCount = GetParam().Samples;
  // A small frame: the passes run per pixel on the CPU.
  data.OutputSize = SSize{160, 120};
  CUpdateScope scope;
  data.BuildComponentTree();
  librarytest::AddProgramComponents(Root());
  // The wall, drawn into the back buffer by the scene renderer.
  At("/World").AddChild(
      librarytest::BuildCheckModel("Model", WallMesh(), "ScatteringWall"));
  CParentComponent &batches = At("/View/BatchSet/Scene");
  batches.AddChild(librarytest::BuildCheckBatch("MaterialBatch", "/World/Model",
                                                librarytest::kLitShader));
  batches.AddChild(librarytest::BuildCheckBatch("BaseBatch", "/World/Model",
                                                "/World/Model/BaseShader"));
  librarytest::AddScatteringScene(Root(), kResolution, GetParam().Samples,
                                  0.5f);
}

void ScatteringTechniquesOnData::ListWorkloads(bool medium) {
  std::vector<std::string> workloads = {std::string(kShadowMap) +
                                            "/ShadowMapPostProcessor/Workload",
                                        "/View/Renderer/Scene"};
  if (medium)
    workloads.push_back(kFinalWorkload);
  workloads.push_back("/View/Renderer/HUD");
  auto &manager =
      static_cast<CRenderTargetManager &>(At("/Engine/RenderTargetManager"));
  manager.SetCount(static_cast<std::uint32_t>(workloads.size()));
  for (std::uint32_t i = 0; i < workloads.size(); ++i)
    manager.AddReferenceString(FormatString(true, "Workload%u", i),
                               workloads[i]);
  At("/View/Renderer")
      .AddReferenceString("WorkloadBeforeHUD",
                          medium ? kFinalWorkload : "/View/Renderer/Scene");
}

void ScatteringTechniquesOnData::PlaceShadowMap(const SConfiguration &c) {
  CUpdateScope scope;
  CParentComponent &shadowMap = At(kShadowMap);
  SetupShadowMapRenderChain(shadowMap, c.Technique, kResolution, 9,
                            c.Quantization, 1, c.SingleTarget);
  SetupShadowMapLibrary(&shadowMap, c.Technique, c.Quantization, 9,
                        !c.SingleTarget, true, &At(kLight));
  static_cast<CPathInstantiator *>(FindChild(&shadowMap, "ShadowMapCamera"))
      ->SetPath(CComponentPath(
          c.Rectified ? "/Definition/Camera/DirectionalLightRectifiedCamera"
                      : "/Definition/Camera/DirectionalLightCamera"));
  PlaceIntegrator(c, ORVSIT_DISABLED);
  ListWorkloads(true);
}

void ScatteringTechniquesOnData::PlaceIntegrator(
    const SConfiguration &c, ORV_SCATTERING_INTEGRATION_TECHNIQUE technique) {
  CUpdateScope scope;
  SetupScatteringIntegrator(
      *static_cast<CScatteringIntegrator *>(&At(kIntegrator)),
      CComponentPath(kLight), technique, c.Precision, kResolution, c.Rectified,
      !c.SingleTarget, GetParam().Samples);
}

platform::testing::SD3D11PresentedImage ScatteringTechniquesOnData::Frame() {
  platform::testing::SD3D11PresentedImage image;
  ID3D11Device *device = librarytest::NativeDeviceOf(m_shared->Data);
  auto *application = librarytest::ApplicationContextOf(m_shared->Data);
  if (!device || !application) {
    ADD_FAILURE() << "no device or application";
    return image;
  }
  platform::testing::ClearD3DExecutorDiagnostics(device);
  EXPECT_TRUE(application->RenderFrame());
  for (const std::string &diagnostic :
       platform::testing::D3DExecutorDiagnostics(device))
    if (diagnostic.find("may not be portable") == std::string::npos &&
        (m_bDefined || diagnostic.find("typed load") == std::string::npos))
      ADD_FAILURE() << diagnostic;
  EXPECT_TRUE(platform::testing::LastD3D11Present(device, &image));
  return image;
}

void ScatteringTechniquesOnData::ExpectBrighter(
    const platform::testing::SD3D11PresentedImage &frame,
    const platform::testing::SD3D11PresentedImage &reference,
    const std::string &name) {
  ASSERT_EQ(frame.rgba.size(), reference.rgba.size());
  ASSERT_FALSE(frame.rgba.empty());
  std::size_t darker = 0;
  double sum = 0.0;
  for (std::size_t i = 0; i < frame.rgba.size(); ++i) {
    if (i % 4 == 3)
      continue;
    darker += frame.rgba[i] < reference.rgba[i];
    sum += double(frame.rgba[i]) - double(reference.rgba[i]);
  }
  EXPECT_EQ(darker, 0u) << "channels darker than without scattering";
  EXPECT_GT(sum, 0.0) << "no brighter on average";
  if (darker != 0 || sum <= 0.0) {
    // The frame without scattering as expected, written with the frame
    // and their difference into the failing test's folder.
    std::vector<float> expected, actual;
    for (std::size_t i = 0; i < frame.rgba.size(); ++i) {
      expected.push_back(reference.rgba[i] / 255.0f);
      actual.push_back(frame.rgba[i] / 255.0f);
    }
    reftest::SCompareOptions options;
    options.tolerance = 0.0f;
    options.prefix = name + "-";
    ADD_FAILURE() << reftest::CompareImages(int(frame.width), int(frame.height),
                                            expected, actual, nullptr, options);
  }
}

// The integral function a definition's pass reads its shadow with.
std::string IntegralFunction(const std::string &definition) {
  for (const char *family :
       {"Convolution8", "Convolution16", "2_4Moments", "3_3Moments"})
    if (definition.find(family) != std::string::npos)
      return std::string("ComputePrefilteredSingleScattering") + family;
  if (definition.find("4Moments") != std::string::npos)
    return "ComputePrefilteredSingleScattering4Moments";
  return definition.find("RayMarching") != std::string::npos
             ? "ComputeSingleScatteringRayMarchingDirectional"
             : "ComputeSingleScatteringNoOcclusionDirectional";
}

// Whether the data file defines the function. Until it does, the library
// tests' stand-in computes nothing meaningful and loads from its
// read-write maps: the configurations of that function are compiled and
// drawn, but their pixels and those loads are not checked.
bool DefinedInData(const std::string &function) {
  static const std::set<std::string> names = [] {
    const auto file = datatest::LoadLibraryFile(
        datatest::DataShaderDirectory() / "ParticipatingMedia.fx");
    const std::vector<std::string> list = datatest::FunctionNames(*file);
    return std::set<std::string>(list.begin(), list.end());
  }();
  return names.count(function) != 0;
}

// The shadow map's settings of a configuration.
std::string ShadowMapKey(const SConfiguration &c) {
  return FormatString(true, "%d %d %d %d", c.Technique, c.Quantization,
                      int(c.SingleTarget), int(c.Rectified));
}

TEST_P(ScatteringTechniquesOnData, EveryConfigurationCompilesAndAddsLight) {
  // By shadow map, so that each is set up once.
  std::vector<SConfiguration> configurations = Configurations(
      GetParam().Samples, GetParam().FirstTechnique, GetParam().LastTechnique);
  ASSERT_FALSE(configurations.empty());
  std::stable_sort(configurations.begin(), configurations.end(),
                   [](const SConfiguration &a, const SConfiguration &b) {
                     return ShadowMapKey(a) < ShadowMapKey(b);
                   });
  m_shared->NewReports();

  std::string shadowMap;
  platform::testing::SD3D11PresentedImage reference;
  std::size_t index = 0;
  for (const SConfiguration &c : configurations) {
    SCOPED_TRACE(::testing::PrintToString(c));
    if (ShadowMapKey(c) != shadowMap) {
      // The frame without scattering on this shadow map.
      shadowMap = ShadowMapKey(c);
      PlaceShadowMap(c);
      reference = Frame();
      if (index == 0) {
        // Disabled scattering, against the frame without the medium's
        // workload.
        {
          CUpdateScope scope;
          ListWorkloads(false);
        }
        EXPECT_EQ(Frame().rgba, reference.rgba)
            << "disabled scattering changed the frame";
        CUpdateScope scope;
        ListWorkloads(true);
      }
    }
    m_bDefined = DefinedInData(IntegralFunction(c.Definition));
    PlaceIntegrator(c, c.Scattering);
    EXPECT_EQ(m_shared->NewReports(), std::vector<std::string>{});
    EXPECT_EQ(static_cast<const CPathInstantiator *>(
                  FindChild(&At(kIntegrator), "Integrator"))
                  ->GetPath()
                  .ToString(),
              c.Definition);
    for (const std::string &path : PassOutputs(c.Definition)) {
      const librarytest::SCompileResult result =
          librarytest::CompileCheckAt(Root(), path, *m_shared->Log);
      EXPECT_EQ(result.Causes, "") << path << ": " << result;
      EXPECT_TRUE(result.Logged.empty()) << path << ": " << result;
    }
    const platform::testing::SD3D11PresentedImage scattered = Frame();
    if (m_bDefined)
      ExpectBrighter(scattered, reference,
                     FormatString(true, "configuration%u", unsigned(index)));
    EXPECT_EQ(m_shared->NewReports(), std::vector<std::string>{});
    ++index;
  }
}

std::string SuiteName(const ::testing::TestParamInfo<SSuite> &info) {
  return "Samples" + std::to_string(info.param.Samples);
}

// One suite, and so one process and tree, per sample count; one sample,
// with every precision, in three.
INSTANTIATE_TEST_SUITE_P(Samples1Convolution, ScatteringTechniquesOnData,
                         ::testing::Values(SSuite{1, 1, 4}), SuiteName);
INSTANTIATE_TEST_SUITE_P(Samples1FourMoments, ScatteringTechniquesOnData,
                         ::testing::Values(SSuite{1, 5, 6}), SuiteName);
INSTANTIATE_TEST_SUITE_P(Samples1SixMoments, ScatteringTechniquesOnData,
                         ::testing::Values(SSuite{1, 7, 8}), SuiteName);
INSTANTIATE_TEST_SUITE_P(Samples2, ScatteringTechniquesOnData,
                         ::testing::Values(SSuite{2, 1, 8}), SuiteName);
INSTANTIATE_TEST_SUITE_P(Samples4, ScatteringTechniquesOnData,
                         ::testing::Values(SSuite{4, 1, 8}), SuiteName);
INSTANTIATE_TEST_SUITE_P(Samples8, ScatteringTechniquesOnData,
                         ::testing::Values(SSuite{8, 1, 8}), SuiteName);

} // namespace scatteringtechniquesondatatest
