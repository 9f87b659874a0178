// ShadowTechniquesOnDataTest.cpp: the library tests' compile and frame
// checks of the shadow techniques run again on the function libraries of
// data/Shaders (composed with the library tests' stand-ins where a
// function is missing), on the GL executor, for every configuration the
// program's shadow settings can produce: technique (including those that a
// scattering technique forces), translucent occluders, quantization,
// antialiasing, kernel and soft-shadow interpolation, made effective as the
// program makes them and deduplicated by the definitions they compose.
// Each configuration's chain and lit shader resolve and compile with
// nothing logged, and one frame draws it without a problem. The cases of a
// group of technique codes share one tree, switched from configuration to
// configuration as the program switches, and so the shaders the process
// has compiled already. The techniques a Direct3D 9 tree offers, hard and
// PCF shadows with one sample, run the same way on the Direct3D 9 device.
#include "tests/data/support/ComposedLibraries.h"

#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/ShadowScene.h"
#include "tests/library/support/StandardShaderCheck.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "library/ApplicationData.h"
#include "library/ShadowMap.h"
#include "library/ShadowMapSetup.h"
#include "library/TechniqueTable.h"

#include "d3d9/TextureContextDataD3D9.h"

#include "image/TextureBase.h"

#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace shadowtechniquesondatatest {

const SSize kResolution{128, 128};
const char *const kLight = "/World/DefaultRoom/DirectionalLight";
const char *const kShadowMap = "/World/DefaultRoom/DirectionalLightShadowMap";

// An effective configuration: what the two setup operations receive.
struct SConfiguration {
  ORV_SHADOW_MAPPING_TECHNIQUE Technique;
  ORV_SHADOW_MAP_BIT_DEPTH Quantization;
  std::uint32_t SampleCount;
  std::uint32_t KernelSize;
  bool SingleTarget;
  bool Interpolated;
};

std::ostream &operator<<(std::ostream &stream, const SConfiguration &c) {
  return stream << "code " << c.Technique << ", quantization " << c.Quantization
                << ", " << c.SampleCount << " samples, kernel " << c.KernelSize
                << (c.SingleTarget ? ", single" : ", split")
                << (c.Interpolated ? ", interpolated" : ", nearest");
}

// The settings made effective as the program does: antialiasing and
// translucent occluders where the technique's row allows them, the kernel
// at most 15, and the quantizations the exponential codes cannot use
// replaced.
SConfiguration Effective(ORV_SHADOW_MAPPING_TECHNIQUE c,
                         ORV_SHADOW_MAP_BIT_DEPTH q, std::uint32_t a,
                         std::uint32_t k, bool o, bool i) {
  const SShadowTechnique &row = GetShadowTechnique(c);
  return {c,
          EffectiveQuantization(c, q),
          row.Antialiasing ? a : 1u,
          std::min(k, 15u),
          row.TranslucentOccluders ? o : true,
          i};
}

// The definitions a configuration composes: the paths of the instances the
// two operations place on the shadow map and the light, with the sample
// count, which the renderer's targets take without a path of their own.
std::string Composition(CParentComponent &shadowMap, CParentComponent &light,
                        const SConfiguration &c, bool formats) {
  SetupShadowMapRenderChain(shadowMap, c.Technique, kResolution, c.KernelSize,
                            c.Quantization, c.SampleCount, c.SingleTarget);
  SetupShadowMapLibrary(&shadowMap, c.Technique, c.Quantization, c.KernelSize,
                        !c.SingleTarget, c.Interpolated, &light);
  std::string key = std::to_string(c.SampleCount);
  // The element types the chain's targets are made of: configurations of
  // one composition differ in their formats (8-bit and 16-bit moments).
  // Depth-only chains hold depth whatever the quantization.
  const SShadowTechnique &row = GetShadowTechnique(c.Technique);
  if (formats && row.Filterable) {
    const SShadowQuantization &q = GetShadowQuantization(c.Quantization);
    key += " element=" +
           std::to_string(row.Encoding.Element == EEncodingElement::Moment
                              ? q.Moment
                              : q.Exponential);
    if (row.SummedAreaTable)
      key += " table=" + std::to_string(q.Table);
  }
  for (const CParentComponent *parent : {&shadowMap, &light})
    for (const SChildEntry &entry : parent->GetChildren())
      if (const auto *instance =
              dynamic_cast<const CPathInstantiator *>(entry.Child))
        key += " " + entry.Name + "=" + instance->GetPath().ToString();
  return key;
}

// Every configuration of the settings' options with the technique code and
// the effective sample count, deduplicated by the definitions they compose
// and, with `formats`, by the element types of the chain's targets too.
std::vector<SConfiguration> Configurations(ORV_SHADOW_MAPPING_TECHNIQUE c,
                                           std::uint32_t samples,
                                           bool formats) {
  CRoot scratch("Root");
  auto room = std::make_unique<CPlainParentComponent>("DefaultRoom");
  room->AddChild(std::make_unique<CPlainParentComponent>("DirectionalLight"));
  room->AddChild(std::make_unique<CShadowMap>("DirectionalLightShadowMap"));
  auto *light = static_cast<CParentComponent *>(
      FindChild(room.get(), "DirectionalLight"));
  auto *shadowMap = static_cast<CParentComponent *>(
      FindChild(room.get(), "DirectionalLightShadowMap"));
  scratch.AddChild(std::move(room));

  std::set<std::string> seen;
  std::vector<SConfiguration> configurations;
  for (auto q : {ORVSMBD_8_BIT, ORVSMBD_16_BIT, ORVSMBD_32_BIT_FLOAT,
                 ORVSMBD_32_BIT_UINT})
    for (std::uint32_t a : {1u, 2u, 4u, 8u})
      for (std::uint32_t k : {1u, 5u, 7u, 9u, 15u, 21u})
        for (bool o : {true, false})
          for (bool i : {true, false}) {
            const SConfiguration e = Effective(c, q, a, k, o, i);
            if (e.SampleCount == samples &&
                seen.insert(Composition(*shadowMap, *light, e, formats)).second)
              configurations.push_back(e);
          }
  return configurations;
}

// One case a technique code and effective sample count. The codes: the
// offered techniques, and 2, 6, 7 and 10, which scattering techniques
// force; only the filterable codes take more than one sample.
struct SCodeAndSamples {
  ORV_SHADOW_MAPPING_TECHNIQUE Code;
  std::uint32_t Samples;
};

std::ostream &operator<<(std::ostream &stream, const SCodeAndSamples &c) {
  return stream << "code " << c.Code << ", " << c.Samples << " samples";
}

// The cases of the codes, each code with its sample counts.
std::vector<SCodeAndSamples>
Cases(std::initializer_list<ORV_SHADOW_MAPPING_TECHNIQUE> codes) {
  std::vector<SCodeAndSamples> cases;
  for (ORV_SHADOW_MAPPING_TECHNIQUE c : codes)
    for (std::uint32_t samples : {1u, 2u, 4u, 8u})
      if (samples == 1 || GetShadowTechnique(c).Antialiasing)
        cases.push_back({c, samples});
  return cases;
}

// The cases of the techniques whose rows say Direct3D 9 runs them, with
// one sample (Direct3D 9 reads no multisampled depth), of the codes from
// `first` to before `end`.
std::vector<SCodeAndSamples> Direct3D9Cases(std::int32_t first,
                                            std::int32_t end) {
  std::vector<SCodeAndSamples> cases;
  for (std::int32_t code = first; code != end; ++code) {
    const auto c = static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(code);
    if (GetShadowTechnique(c).Direct3D9)
      cases.push_back({c, 1});
  }
  return cases;
}

class ShadowTechniquesOnData
    : public ::testing::TestWithParam<SCodeAndSamples> {
protected:
  // Builds the shared tree, on the Direct3D 9 device when asked.
  static void SetUpTree(bool direct3D9);
  // Switches the tree through every configuration of the case and checks
  // each.
  static void CheckConfigurations(const SCodeAndSamples &codeAndSamples);

  // What the cases of a group share: the working directory with the
  // composed libraries, the log and the tree, on the GL executor.
  using SShared = librarytest::SSharedTree;

  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static CRoot &Root() { return *s_pShared->Data.pRoot; }
  static CParentComponent &At(const char *path) {
    return *static_cast<CParentComponent *>(
        ResolveComponentPath(&Root(), CComponentPath(path)));
  }
  // The warnings and errors logged since the last call.
  static std::vector<std::string> NewReports() {
    return s_pShared->NewReports();
  }
  // The Direct3D 9 colour targets below the shadow map (its renderers',
  // resolve's and post-processor's), by path, with the name of the level-0
  // surface draws record.
  static std::vector<std::pair<std::string, std::string>>
  ChainTargetSurfaces() {
    std::vector<std::pair<std::string, std::string>> surfaces;
    std::vector<const CComponent *> open{&At(kShadowMap)};
    while (!open.empty()) {
      const CComponent *component = open.back();
      open.pop_back();
      for (const CContext *context : component->GetContexts()) {
        const auto *texture =
            dynamic_cast<const C2DTextureBaseContext *>(context);
        const auto *data =
            texture ? dynamic_cast<const C2DTextureContextDataD3D9 *>(
                          texture->GetContextData())
                    : nullptr;
        IDirect3DSurface9 *level = nullptr;
        if (!data || !data->RenderTarget || !data->Get2DTexture() ||
            FAILED(data->Get2DTexture()->GetSurfaceLevel(0, &level)) || !level)
          continue;
        surfaces.emplace_back(context->GetPathString(),
                              platform::testing::D3D9ObjectName(level));
        level->Release();
      }
      if (const auto *parent =
              dynamic_cast<const CParentComponent *>(component))
        for (const SChildEntry &entry : parent->GetChildren())
          if (entry.Child)
            open.push_back(entry.Child);
    }
    return surfaces;
  }

  static SShared *s_pShared;
};

ShadowTechniquesOnData::SShared *ShadowTechniquesOnData::s_pShared = nullptr;

void ShadowTechniquesOnData::SetUpTestSuite() { SetUpTree(false); }

void ShadowTechniquesOnData::SetUpTree(bool direct3D9) {
  s_pShared = new SShared;
  s_pShared->Data.bDirect3D11 = !direct3D9;
  const std::filesystem::path libraries =
      datatest::ComposeLibraries(s_pShared->Dir.Path() / "Composed");
  librarytest::PrepareWorkingDirectory(std::filesystem::current_path(),
                                       libraries);
  platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  CUpdateScope scope;
  librarytest::BuildShadowedTree(s_pShared->Data, kResolution);
}

void ShadowTechniquesOnData::TearDownTestSuite() {
  delete s_pShared;
  s_pShared = nullptr;
  platform::testing::SelectD3DExecutor(
      platform::testing::D3DExecutor::Recording);
}

void ShadowTechniquesOnData::CheckConfigurations(
    const SCodeAndSamples &codeAndSamples) {
  apptest::CTestWindowApplicationContext *application =
      librarytest::ApplicationContextOf(s_pShared->Data);
  ID3D11Device *device = librarytest::NativeDeviceOf(s_pShared->Data);
  IDirect3DDevice9 *device9 = librarytest::NativeDeviceD3D9Of(s_pShared->Data);
  const std::vector<SConfiguration> configurations = Configurations(
      codeAndSamples.Code, codeAndSamples.Samples, device9 != nullptr);
  ASSERT_FALSE(configurations.empty());
  ASSERT_NE(application, nullptr);
  ASSERT_TRUE(device || device9);
  NewReports();
  for (const SConfiguration &c : configurations) {
    SCOPED_TRACE(::testing::PrintToString(c));
    {
      CUpdateScope scope;
      SetupShadowMapRenderChain(At(kShadowMap), c.Technique, kResolution,
                                c.KernelSize, c.Quantization, c.SampleCount,
                                c.SingleTarget);
      SetupShadowMapLibrary(&At(kShadowMap), c.Technique, c.Quantization,
                            c.KernelSize, !c.SingleTarget, c.Interpolated,
                            &At(kLight));
      librarytest::ListWorkloadsBeforeTheScene(
          Root(),
          {std::string(kShadowMap) + "/ShadowMapPostProcessor/Workload"});
    }
    EXPECT_EQ(NewReports(), std::vector<std::string>{});
    const auto chain = librarytest::WithoutUnreadSourceHelpers(
        librarytest::ResolveCheck(At(kShadowMap)));
    EXPECT_TRUE(chain.empty()) << ::testing::PrintToString(chain);
    const auto lit = librarytest::LitShaderResolveFailures(Root());
    EXPECT_TRUE(lit.empty()) << ::testing::PrintToString(lit);
    for (const std::string &path :
         {std::string(librarytest::kLitShader) +
              "/ShaderOutputCollection/Default",
          std::string("/World/Model/BaseShader/ShaderOutputCollection/"
                      "Position")}) {
      const librarytest::SCompileResult result =
          librarytest::CompileCheckAt(Root(), path, *s_pShared->Log);
      EXPECT_EQ(result.Causes, "") << path << ": " << result;
      EXPECT_TRUE(result.Logged.empty()) << path << ": " << result;
    }
    if (device9) {
      // The Direct3D 9 device's own record of the frame.
      platform::testing::ClearD3D9Record(device9);
      EXPECT_TRUE(application->RenderFrame());
      const auto draws = platform::testing::RecordedD3D9Draws(device9);
      EXPECT_GE(draws.size(), 7u);
      // The chain's own passes: every colour target of the shadow map's
      // chain (the resolve's and the filters' outputs) is drawn into.
      std::string counts;
      for (const auto &[name, surface] : ChainTargetSurfaces()) {
        std::size_t into = 0;
        for (const platform::testing::SD3D9Draw &draw : draws)
          into += std::count(draw.renderTargets.begin(),
                             draw.renderTargets.end(), surface);
        EXPECT_GE(into, 1u) << name << " is never drawn into";
        counts += " " + name.substr(name.rfind("ShadowMap/") + 10) + " " +
                  std::to_string(into);
      }
      std::printf("%s: draws into%s\n", ::testing::PrintToString(c).c_str(),
                  counts.c_str());
      for (const platform::testing::SD3D9Draw &draw : draws)
        for (const std::string &problem : draw.problems)
          ADD_FAILURE() << draw.call << ": " << problem;
      for (const std::string &diagnostic :
           platform::testing::D3D9ExecutorDiagnostics(device9))
        if (diagnostic.find("may not be portable") == std::string::npos)
          ADD_FAILURE() << diagnostic;
      EXPECT_EQ(NewReports(), std::vector<std::string>{});
      continue;
    }
    // The GL executor counts draws and reports what it could not carry
    // out; Mesa's portability notes on program pipelines are no fault. A
    // frame neither reads GL objects back nor waits for GL: mips are
    // filtered by GL.
    platform::testing::ClearD3DExecutorDiagnostics(device);
    const platform::testing::SD3DExecutorCounters before =
        platform::testing::D3DExecutorCounters(device);
    EXPECT_TRUE(application->RenderFrame());
    const platform::testing::SD3DExecutorCounters after =
        platform::testing::D3DExecutorCounters(device);
    EXPECT_GE(after.draws - before.draws, 7u);
    EXPECT_EQ(after.readBacks, before.readBacks);
    EXPECT_EQ(after.waits, before.waits);
    EXPECT_EQ(after.memoryMipChains, before.memoryMipChains);
    for (const std::string &diagnostic :
         platform::testing::D3DExecutorDiagnostics(device))
      if (diagnostic.find("may not be portable") == std::string::npos)
        ADD_FAILURE() << diagnostic;
    EXPECT_EQ(NewReports(), std::vector<std::string>{});
  }
}

TEST_P(ShadowTechniquesOnData, EveryConfigurationCompilesAndDraws) {
  CheckConfigurations(GetParam());
}

// The same on the Direct3D 9 tree.
class ShadowTechniquesOnDirect3D9 : public ShadowTechniquesOnData {
protected:
  static void SetUpTestSuite() { SetUpTree(true); }
};

TEST_P(ShadowTechniquesOnDirect3D9, EveryConfigurationCompilesAndDraws) {
  ASSERT_NE(librarytest::NativeDeviceD3D9Of(s_pShared->Data), nullptr);
  CheckConfigurations(GetParam());
}

std::string CaseName(const ::testing::TestParamInfo<SCodeAndSamples> &info) {
  return "Code" + std::to_string(info.param.Code) + "Samples" +
         std::to_string(info.param.Samples);
}

// One suite, and so one process and one tree, per group of codes.
INSTANTIATE_TEST_SUITE_P(Codes1To4, ShadowTechniquesOnData,
                         ::testing::ValuesIn(Cases({ORVSMT_HARD, ORVSMT_PCF,
                                                    ORVSMT_PCSS,
                                                    ORVSMT_VARIANCE})),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Codes5And6, ShadowTechniquesOnData,
                         ::testing::ValuesIn(Cases({ORVSMT_EXPONENTIAL,
                                                    ORVSMT_CONVOLUTION_8})),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Code7, ShadowTechniquesOnData,
                         ::testing::ValuesIn(Cases({ORVSMT_CONVOLUTION_16})),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(
    Code8, ShadowTechniquesOnData,
    ::testing::ValuesIn(Cases({ORVSMT_EXPONENTIAL_VARIANCE})), CaseName);
INSTANTIATE_TEST_SUITE_P(
    Code9, ShadowTechniquesOnData,
    ::testing::ValuesIn(Cases({ORVSMT_HAUSDORFF_4_MOMENTS})), CaseName);
INSTANTIATE_TEST_SUITE_P(
    Code10, ShadowTechniquesOnData,
    ::testing::ValuesIn(Cases({ORVSMT_HAMBURGER_4_MOMENTS})), CaseName);
INSTANTIATE_TEST_SUITE_P(Code14, ShadowTechniquesOnData,
                         ::testing::ValuesIn(Cases({ORVSMT_VARIANCE_SOFT})),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Code15, ShadowTechniquesOnData,
                         ::testing::ValuesIn(Cases({ORVSMT_4_MOMENT_SOFT})),
                         CaseName);
// Two processes of about equal length.
INSTANTIATE_TEST_SUITE_P(Direct3D9Rows, ShadowTechniquesOnDirect3D9,
                         ::testing::ValuesIn(Direct3D9Cases(
                             ORVSMT_HARD, ORVSMT_HAUSDORFF_4_MOMENTS)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Direct3D9RowsFrom9, ShadowTechniquesOnDirect3D9,
                         ::testing::ValuesIn(Direct3D9Cases(
                             ORVSMT_HAUSDORFF_4_MOMENTS, ORVSMT_COUNT)),
                         CaseName);

} // namespace shadowtechniquesondatatest
