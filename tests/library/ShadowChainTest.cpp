// ShadowChainTest.cpp: shadow-map render chains composed of the standard
// shadow definitions on the real default tree: every path resolves, every
// pass compiles on the Direct3D 11 device, and one frame draws and
// dispatches them.
#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/ShadowScene.h"
#include "tests/library/support/StandardShaderCheck.h"

#include "library/ApplicationData.h"
#include "library/CombinedLight.h"
#include "library/DirectionalLight.h"
#include "library/LightCameras.h"
#include "library/Room.h"
#include "library/ShadowMap.h"
#include "library/ShadowMapEncoding.h"
#include "library/ShadowMapLibraries.h"
#include "library/ShadowMapSetup.h"

#include "image/DepthStencilTexture.h"
#include "image/RenderTarget.h"
#include "image/TextureSize.h"

#include "render/RenderTargetManager.h"

#include "d3d11/TextureContextDataD3D11.h"

#include "framework/Constant.h"
#include "framework/Context.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"
#include "foundation/VectorType.h"
#include "foundation/VectorValue.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using librarytest::CompileCheckAt;
using librarytest::ResolveCheck;
using librarytest::SCompileResult;
using librarytest::SResolveFailure;

namespace {

const SSize kResolution{256, 256};

// One chain: the render-chain setup's arguments and what it derives from
// them.
struct SChain {
  const char *Name;
  std::int32_t Technique;
  std::int32_t Quantization;
  // The encoding; empty for depth only.
  std::string Encoding;
  bool SingleTarget;
  std::uint32_t SampleCount;
  // Format of the shadow maps (and of a Gaussian's targets).
  SVectorType Format;
  std::uint32_t TargetCount;
  // "Identity", "Gaussian" or "SummedAreaTable".
  std::string PostProcessor;
  std::uint32_t KernelSize;
  // Format of the summed-area tables.
  SVectorType TableFormat;
};

// A render target of the test resolution with its "Workload" and "Size".
std::unique_ptr<CSmart2DRenderTarget>
Target(const std::string &name, SVectorType format, std::uint32_t samples,
       bool readWrite, const std::string &workload) {
  auto target = std::make_unique<CSmart2DRenderTarget>(
      name, kResolution, format, samples, true, readWrite);
  target->AddReferenceString("Workload", workload);
  target->AddChild(std::make_unique<C2DTextureSize>("Size"));
  return target;
}

// A shadow map with its light camera and kernel parameter (kernel 9 on the
// shadow map's resolution).
std::unique_ptr<CShadowMap> ShadowMap(const SChain &chain) {
  std::unique_ptr<CShadowMap> shadowMap =
      librarytest::MakeTestShadowMap(chain.Name, "/World/Sun", kResolution);
  SetupShadowMapRenderChain(
      *shadowMap, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(chain.Technique),
      kResolution, chain.KernelSize,
      static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(chain.Quantization),
      chain.SampleCount, chain.SingleTarget);
  return shadowMap;
}

// With integerTables the soft-shadow chain builds its summed-area tables
// in 32-bit unsigned integers (quantization 3), otherwise in floats.
std::vector<SChain> Chains(bool integerTables) {
  const SVectorType unorm16(ORVST_UNSIGNED_SHORT_NORMALIZED, 4);
  return {
      // Hard shadows: the depth texture is the shadow map.
      {"HardShadowMap", 1, 1, "", true, 1,
       SVectorType(ORVST_UNSIGNED_SHORT_NORMALIZED, 1), 1, "Identity", 9,
       SVectorType()},
      // Exponential variance, split over two half2 targets, blurred.
      {"ExponentialVarianceShadowMap", 8, 1, "ExponentialVarianceSplit", false,
       1, SVectorType(ORVST_HALF, 2), 2, "Gaussian", 9, SVectorType()},
      // Four unbounded moments: resolved from four samples, blurred.
      {"MomentShadowMap", 10, 1, "4MomentsOptimized_float4", true, 4, unorm16,
       1, "Gaussian", 9, SVectorType()},
      // Four-moment soft shadows in 32-bit integer tables (quantization 3)
      // or float ones (quantization 2).
      {"SoftMomentShadowMap", 15, integerTables ? 3 : 2,
       "4MomentsOptimized_float4", true, 4, SVectorType(ORVST_FLOAT, 4), 1,
       "SummedAreaTable", 9,
       integerTables ? SVectorType(ORVST_UNSIGNED_LONG, 4)
                     : SVectorType(ORVST_FLOAT, 4)},
  };
}

// The shader outputs of a chain's passes.
std::vector<std::string> PassOutputs(const SChain &chain) {
  const std::string root = std::string("/World/") + chain.Name + "/";
  std::vector<std::string> outputs;
  if (!chain.Encoding.empty() && chain.SingleTarget)
    outputs.push_back(root + "ShadowMapResolve/ShaderOutput");
  if (chain.PostProcessor == "Gaussian")
    for (const char *pass : {"HorizontalFilter", "VerticalFilter"})
      outputs.push_back(root + "ShadowMapPostProcessor/" + pass +
                        "/Shader/ShaderOutputCollection/Default");
  if (chain.PostProcessor == "SummedAreaTable")
    for (const char *pass : {"HorizontalFilter", "VerticalFilter"})
      outputs.push_back(root + "ShadowMapPostProcessor/" + pass +
                        "/ComputeShader/ShaderOutputCollection/Default");
  return outputs;
}

// ---------------------------------------------------------------------------
// Shadow-map libraries on a light over a chain of their technique

// One library of /Definition/Shadow and the setup's arguments that select
// it (the light's chain, sample count 1). The setup selects only the
// optimized moment libraries; the plain ones are put in place of the
// optimized one the setup selects, over the same chain.
struct SLibraryChain {
  const char *Library;
  std::int32_t Technique;
  std::int32_t Quantization = 2;
  std::uint32_t KernelSize = 1;
  bool SingleTarget = false;
  bool Interpolated = false;
};

std::ostream &operator<<(std::ostream &stream, const SLibraryChain &c) {
  return stream << c.Library;
}

// Chains that render their encodings straight into float targets (or the
// depth texture), unfiltered, except where a blur or summed-area tables
// are part of the technique or a library reads no split encoding.
const std::vector<SLibraryChain> kFilteringLibraries = {
    {"HardShadowMapLibrary", 1, 1, 9, true},
    {"PCFShadowMapLibrary5x5", 2, 1, 5, true},
    {"PCFShadowMapLibraryPoisson9", 3, 1, 9, true},
    {"ExponentialShadowMapLibrary", 5},
    {"ConvolutionShadowMapLibrary8", 6},
    {"ConvolutionShadowMapLibrary16", 7},
};
const std::vector<SLibraryChain> kMomentLibraries = {
    {"_2MomentShadowMapLibrary", 4},
    {"_2MomentOptimizedShadowMapLibrary", 4, 2, 9},
    {"_4MomentShadowMapLibrary", 9, 2, 1, true},
    {"_4MomentOptimizedShadowMapLibrary", 9, 2, 1, true},
    {"_4MomentSplitShadowMapLibrary", 9},
    {"_4MomentOptimizedSplitShadowMapLibrary", 9},
};
const std::vector<SLibraryChain> kOtherMomentLibraries = {
    {"_4MomentOptimizedUnboundedSmartBiasSplitShadowMapLibrary", 11, 2, 9},
    {"Canonical2TMSMShadowMapLibrary", 12},
    {"ExponentialVarianceShadowMapLibrary", 8, 2, 1, true},
    {"ExponentialVarianceSplitShadowMapLibrary", 8},
};
const std::vector<SLibraryChain> kSoftLibraries = {
    {"PCSSShadowMapLibrary", 13, 1, 9, true},
    {"InterpolatedPCSSShadowMapLibrary", 13, 1, 9, true, true},
    {"_2MomentOptimizedInterpolatedSoftShadowMapLibrary_uint2", 14, 2, 9, false,
     true},
};
// Integer summed-area tables, which every quantization builds: also over
// 16-bit moments.
const std::vector<SLibraryChain> kIntegerSoftLibraries = {
    {"_4MomentOptimizedSoftSplitShadowMapLibrary_uint4", 15, 3},
    {"_4MomentOptimizedInterpolatedSoftShadowMapLibrary_uint4", 15, 1, 9, true,
     true},
};

const char *const kShadowedLight = "/World/DefaultRoom/ShadowedLight";
using librarytest::kLitShader;
using librarytest::LitShaderResolveFailures;
using librarytest::WithoutUnreadSourceHelpers;

// Builds the default tree with the standard shader instances and, in the
// default room, a directional light with the values the libraries read by
// name, shadowed by the library over the chain; the render-target manager
// runs the chain first. `definitions` may add to the tree beforehand.
void BuildShadowedScene(
    CApplicationData &data, const SLibraryChain &c,
    const std::function<void(CRoot &)> &definitions = nullptr) {
  const std::string shadowMapPath = std::string(kShadowedLight) + "ShadowMap";
  CUpdateScope scope;
  data.BuildComponentTree();
  librarytest::AddProgramComponents(*data.pRoot);
  librarytest::AddStandardShaderInstances(*data.pRoot);
  if (definitions)
    definitions(*data.pRoot);
  librarytest::AddShadowedDirectionalLight(
      *data.pRoot, "ShadowedLight", "ShadowedLightShadowMap", kResolution);
  auto *light = dynamic_cast<CParentComponent *>(
      ResolveComponentPath(data.pRoot.get(), CComponentPath(kShadowedLight)));
  auto *shadowMap = dynamic_cast<CParentComponent *>(
      ResolveComponentPath(data.pRoot.get(), CComponentPath(shadowMapPath)));
  ASSERT_NE(light, nullptr);
  ASSERT_NE(shadowMap, nullptr);
  SetupShadowMapRenderChain(
      *shadowMap, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(c.Technique),
      kResolution, c.KernelSize,
      static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(c.Quantization), 1, c.SingleTarget);
  ASSERT_TRUE(SetupShadowMapLibrary(
      shadowMap, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(c.Technique),
      static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(c.Quantization), c.KernelSize,
      !c.SingleTarget, c.Interpolated, light));
  auto *library =
      dynamic_cast<CPathInstantiator *>(FindChild(light, "ShadowMapLibrary"));
  ASSERT_NE(library, nullptr);
  const std::string wanted = std::string("/Definition/Shadow/") + c.Library;
  const std::string selected = library->GetPath().ToString();
  if (selected != wanted) {
    // Only the plain moment libraries differ, by "Optimized".
    std::string optimized = wanted;
    const std::size_t at = optimized.find("Moment") + 6;
    optimized.insert(at, "Optimized");
    ASSERT_EQ(selected, optimized);
    library->SetPath(CComponentPath(wanted));
  }
  librarytest::ListWorkloadsBeforeTheScene(
      *data.pRoot, {shadowMapPath + "/ShadowMapPostProcessor/Workload"});
}

class ShadowLibraries : public librarytest::DefaultTreeTest,
                        public ::testing::WithParamInterface<SLibraryChain> {};

// The light's library over its chain: every composed path of the library
// in the lit model's shader resolves, and the shader compiles.
TEST_P(ShadowLibraries, ResolveAndCompileInTheLitModel) {
  const SLibraryChain &c = GetParam();
  const std::string shadowMapPath = std::string(kShadowedLight) + "ShadowMap";
  CApplicationData data;
  NewMessages();
  BuildShadowedScene(data, c);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});

  // The chain resolves but for the template helpers nothing reads.
  const std::vector<SResolveFailure> chainFailures = ResolveCheck(
      *ResolveComponentPath(data.pRoot.get(), CComponentPath(shadowMapPath)));
  EXPECT_TRUE(WithoutUnreadSourceHelpers(chainFailures).empty())
      << ::testing::PrintToString(chainFailures);

  // In the lit model's shader the light, its library and the chain it
  // samples resolve.
  const std::string shader = kLitShader;
  const std::vector<SResolveFailure> failures =
      LitShaderResolveFailures(*data.pRoot);
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  const std::string library =
      shader + "/Light/LightSource/LightSource0/ShadowMapLibrary";
  for (const char *name :
       {"", "/ScaledShadowIntensity", "/ShadowIntensity",
        "/ScaleShadowIntensity", "/ComputeShadowMapCoordinate",
        "/ApplyWorldToProjectionSpace"}) {
    CContext *context = librarytest::ContextAt(data, library + name);
    ASSERT_NE(context, nullptr) << library + name;
    EXPECT_GE(context->GetState(), ORVCS_RESOLVED) << library + name;
  }
  const std::string output = shader + "/ShaderOutputCollection/Default";
  const SCompileResult result = CompileCheckAt(*data.pRoot, output, Log());
  EXPECT_EQ(result.Causes, "") << result;
  EXPECT_TRUE(result.Logged.empty()) << result;
  // The library's scaling reaches a program the device compiled (the
  // factory writes every generated program to "CreatedShaders").
  bool scaled = false;
  for (const auto &entry :
       std::filesystem::directory_iterator("CreatedShaders")) {
    std::ifstream file(entry.path());
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    scaled = scaled || text.find("ScaleShadowIntensity(") != std::string::npos;
  }
  EXPECT_TRUE(scaled);
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
}

std::string LibraryName(const ::testing::TestParamInfo<SLibraryChain> &info) {
  return info.param.Library;
}

INSTANTIATE_TEST_SUITE_P(Filtering, ShadowLibraries,
                         ::testing::ValuesIn(kFilteringLibraries), LibraryName);
INSTANTIATE_TEST_SUITE_P(Moments, ShadowLibraries,
                         ::testing::ValuesIn(kMomentLibraries), LibraryName);
INSTANTIATE_TEST_SUITE_P(OtherMoments, ShadowLibraries,
                         ::testing::ValuesIn(kOtherMomentLibraries),
                         LibraryName);
INSTANTIATE_TEST_SUITE_P(Soft, ShadowLibraries,
                         ::testing::ValuesIn(kSoftLibraries), LibraryName);
INSTANTIATE_TEST_SUITE_P(IntegerSoft, ShadowLibraries,
                         ::testing::ValuesIn(kIntegerSoftLibraries),
                         LibraryName);

// The integer soft moment library also resolves in the lit model's shader
// on its own, with the intensity the light reads.
class ShadowLibraryIntegerTables : public librarytest::DefaultTreeTest {};

TEST_F(ShadowLibraryIntegerTables, ResolveInTheLitModel) {
  CApplicationData data;
  BuildShadowedScene(data, kIntegerSoftLibraries.front());
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<SResolveFailure> failures =
      LitShaderResolveFailures(*data.pRoot);
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  CContext *intensity = librarytest::ContextAt(
      data, std::string(kLitShader) +
                "/Light/LightSource/LightSource0/"
                "ShadowMapLibrary/FilteredShadowIntensity");
  ASSERT_NE(intensity, nullptr);
  EXPECT_GE(intensity->GetState(), ORVCS_RESOLVED);
}

class ShadowLibraryOutsideTheStandardLists
    : public librarytest::DefaultTreeTest {};

// A kernel size the standard lists do not hold builds a library whose
// filter names no definition: its instance in the shader fails with the
// framework's instantiator error, and nothing else does (nor crashes).
TEST_F(ShadowLibraryOutsideTheStandardLists, KernelSizeNamesNoDefinition) {
  CApplicationData data;
  NewMessages();
  BuildShadowedScene(
      data, {"PCFShadowMapLibrary3x3", 2, 1, 3, true}, [](CRoot &root) {
        static_cast<CParentComponent *>(
            ResolveComponentPath(&root, CComponentPath("/Definition/Shadow")))
            ->AddChild(BuildPCFShadowMapLibrary(3, true));
      });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(librarytest::Reports(NewMessages()),
            std::vector<std::string>{"* Warning: Failed to compile the context "
                                     "at path /View/BatchSet/Scene/"
                                     "MaterialBatch."});
  const std::vector<SResolveFailure> failures =
      LitShaderResolveFailures(*data.pRoot);
  // The filter fails, and with it what reads its intensity in the library
  // (the scaled intensity the light reads); the light's shader then cannot
  // compile its batch, which is logged.
  const std::string library =
      std::string(kLitShader) +
      "/Light/LightSource/LightSource0/ShadowMapLibrary";
  const std::string filter = library + "/ComputePCFShadowIntensity3x3";
  ASSERT_FALSE(failures.empty());
  bool filterFailed = false;
  for (const SResolveFailure &failure : failures) {
    EXPECT_TRUE(failure.Path.starts_with(library + "/")) << failure;
    if (failure.Path == filter)
      filterFailed = failure.Causes.find("The instantiated component for the "
                                         "instantiator context at " +
                                         filter + " is currently unknown.") !=
                     std::string::npos;
  }
  EXPECT_TRUE(filterFailed) << ::testing::PrintToString(failures);
}

// ---------------------------------------------------------------------------

// A pass that draws or dispatches, and the view it writes.
struct SPassOutput {
  std::string Pass;
  std::string View;
  // " Dispatch(x, y, z)" for compute passes, else empty.
  std::string Dispatch;
};

std::ostream &operator<<(std::ostream &stream, const SPassOutput &pass) {
  return stream << pass.Pass << ": " << pass.View << pass.Dispatch;
}

using librarytest::FirstView;
using librarytest::TargetView;

// The passes of the chains that draw or dispatch, in the order the
// render-target manager runs them.
std::vector<SPassOutput> PassOutputs(CApplicationData &data,
                                     const std::vector<SChain> &chains) {
  std::vector<SPassOutput> passes;
  for (const SChain &chain : chains) {
    const std::string root = std::string("/World/") + chain.Name + "/";
    const auto add = [&](const std::string &pass, bool readWrite,
                         const std::string &dispatch) {
      passes.push_back(
          {root + pass, TargetView(data, root + pass, readWrite), dispatch});
    };
    if (!chain.SingleTarget)
      add("ShadowMapRenderer/ShadowMap0", false, "");
    else if (!chain.Encoding.empty())
      add("ShadowMapResolve/ShadowMap0", false, "");
    if (chain.PostProcessor == "Gaussian") {
      add("ShadowMapPostProcessor/RenderTargetHorizontal0", false, "");
      add("ShadowMapPostProcessor/RenderTargetVertical0", false, "");
    } else if (chain.PostProcessor == "SummedAreaTable") {
      // The thread-group counts of a 256 x 256 table.
      add("ShadowMapPostProcessor/RenderTargetHorizontal0", true,
          " Dispatch(1, 8, 1)");
      add("ShadowMapPostProcessor/RenderTargetVertical0", true,
          " Dispatch(8, 1, 1)");
    }
  }
  return passes;
}

class ShadowChains : public librarytest::DefaultTreeTest {
protected:
  void Check(bool integerTables, bool drawFrame);
};

TEST_F(ShadowChains, ComposedChainsResolveAndCompile) { Check(false, false); }

// The soft-shadow chain in 32-bit integer summed-area tables, and one frame
// of all four chains: every pass draws or dispatches in dependency order,
// each without a validation problem.
TEST_F(ShadowChains, IntegerTablesAndOneFrame) { Check(true, true); }

void ShadowChains::Check(bool integerTables, bool drawFrame) {
  CApplicationData data;
  const std::vector<SChain> chains = Chains(integerTables);
  const std::vector<SShadowMapEncoding> encodings =
      BuildStandardShadowMapEncodings();
  NewMessages();
  {
    CUpdateScope scope;
    data.BuildComponentTree();
    librarytest::AddProgramComponents(*data.pRoot);
    librarytest::AddStandardShaderInstances(*data.pRoot);
    auto &world =
        *static_cast<CParentComponent *>(FindChild(data.pRoot.get(), "World"));
    auto sun = std::make_unique<CPlainParentComponent>("Sun");
    sun->AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
        "WorldSpaceLightDirection", CVectorValue<3, 4>{0.0f, -1.0f, 0.2f}));
    sun->AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>(
        "LightSourceAngle", CVectorValue<2, 4>{0.01f, 0.01f}));
    world.AddChild(std::move(sun));
    for (const SChain &chain : chains)
      world.AddChild(ShadowMap(chain));

    // Every encoding renderer beside test targets of its own.
    auto renderers =
        std::make_unique<CPlainParentComponent>("EncodingRenderers");
    for (const SShadowMapEncoding &encoding : encodings) {
      auto holder = std::make_unique<CPlainParentComponent>(encoding.Name);
      auto renderer = std::make_unique<CPathInstantiator>(
          "ShadowMapRenderer",
          CComponentPath("/Definition/Shadow/ShadowMapRenderer" +
                         encoding.Name));
      renderer->AddReferenceString("Camera",
                                   "/World/MomentShadowMap/ShadowMapCamera");
      for (std::uint32_t i = 0; i < encoding.Outputs.size(); ++i)
        renderer->AddChild(
            Target(FormatString(true, "ShadowMap%u", i),
                   SVectorType(ORVST_FLOAT, encoding.Outputs[i].ChannelCount),
                   1, false, "Parent/Renderer"));
      holder->AddChild(std::move(renderer));
      renderers->AddChild(std::move(holder));
    }
    world.AddChild(std::move(renderers));

    // The render-target manager runs the chains before the scene.
    auto *manager = dynamic_cast<CRenderTargetManager *>(ResolveComponentPath(
        data.pRoot.get(), CComponentPath("/Engine/RenderTargetManager")));
    ASSERT_NE(manager, nullptr);
    std::vector<std::string> workloads;
    for (const SChain &chain : chains)
      workloads.push_back(std::string("/World/") + chain.Name +
                          "/ShadowMapPostProcessor/Workload");
    for (const char *later : {"/View/Renderer/Scene", "/World/Effect/Workload",
                              "/View/Renderer/HUD"})
      workloads.push_back(later);
    manager->SetCount(static_cast<std::uint32_t>(workloads.size()));
    for (std::uint32_t i = 0; i < workloads.size(); ++i)
      manager->AddReferenceString(FormatString(true, "Workload%u", i),
                                  workloads[i]);
  }
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});

  auto *world = FindChild(data.pRoot.get(), "World");
  for (const SChain &chain : chains) {
    SCOPED_TRACE(chain.Name);
    const std::vector<SResolveFailure> failures = ResolveCheck(
        *FindChild(static_cast<CParentComponent *>(world), chain.Name));
    EXPECT_TRUE(WithoutUnreadSourceHelpers(failures).empty())
        << ::testing::PrintToString(failures);
    for (const std::string &path : PassOutputs(chain)) {
      const SCompileResult result = CompileCheckAt(*data.pRoot, path, Log());
      EXPECT_EQ(result.Causes, "") << path << ": " << result;
      EXPECT_TRUE(result.Logged.empty()) << path << ": " << result;
    }
  }

  // Both model shaders compile every encoding and the depth-only output.
  std::vector<std::string> outputs = {
      "/World/Model/BaseShader/ShaderOutputCollection/Position"};
  for (const SShadowMapEncoding &encoding : encodings)
    for (const char *shader :
         {"/World/Model/BaseShader", "/World/Model/Material/Material0/Shader"})
      outputs.push_back(std::string(shader) +
                        "/ShaderOutputCollection/ShadowMap" + encoding.Name);
  for (const std::string &path : outputs) {
    const SCompileResult result = CompileCheckAt(*data.pRoot, path, Log());
    EXPECT_EQ(result.Causes, "") << path << ": " << result;
    EXPECT_TRUE(result.Logged.empty()) << path << ": " << result;
  }
  {
    const std::vector<SResolveFailure> failures =
        ResolveCheck(*ResolveComponentPath(
            data.pRoot.get(), CComponentPath("/World/EncodingRenderers")));
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  }
  if (!drawFrame)
    return;

  ID3D11Device *device = librarytest::NativeDeviceOf(data);
  apptest::CTestWindowApplicationContext *application =
      librarytest::ApplicationContextOf(data);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(application, nullptr);

  // What each pass that draws or dispatches writes, in dependency order:
  // the renderers of the depth-only chains draw the empty plain batch set,
  // so nothing; the encoding renderer draws the scene's batches.
  const std::vector<SPassOutput> passes = PassOutputs(data, chains);
  for (const char *direction : {"Horizontal", "Vertical"}) {
    const auto *table = dynamic_cast<const C2DTextureBaseContext *>(
        librarytest::ContextAt(data, std::string("/World/SoftMomentShadowMap/"
                                                 "ShadowMapPostProcessor/"
                                                 "RenderTarget") +
                                         direction + "0"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->GetContextData(), nullptr);
    EXPECT_EQ(table->GetContextData()->TexelType,
              CTexelType::Color(chains[3].TableFormat))
        << direction;
  }
  for (const SPassOutput &pass : passes)
    ASSERT_FALSE(pass.View.empty()) << pass.Pass;
  platform::testing::ClearD3D11Record(device);
  EXPECT_TRUE(application->RenderFrame());
  const std::vector<platform::testing::SD3D11Draw> draws =
      platform::testing::RecordedD3D11Draws(device);
  // One entry per run of draws or dispatches writing the same view.
  std::vector<std::string> written;
  for (const platform::testing::SD3D11Draw &draw : draws) {
    for (const std::string &problem : draw.problems)
      ADD_FAILURE() << draw.call << ": " << problem;
    std::string view = FirstView(draw.renderTargets);
    if (view.empty())
      view = FirstView(draw.unorderedAccessViews);
    const bool dispatch = draw.call.rfind("Dispatch", 0) == 0;
    const std::string entry =
        view + (dispatch ? " " + draw.call : std::string());
    if (written.empty() || written.back() != entry)
      written.push_back(entry);
  }
  std::vector<std::string> expected;
  for (const SPassOutput &pass : passes)
    expected.push_back(pass.View + pass.Dispatch);
  ASSERT_GT(written.size(), expected.size())
      << ::testing::PrintToString(written);
  EXPECT_EQ(std::vector<std::string>(written.begin(),
                                     written.begin() + expected.size()),
            expected)
      << "passes: " << ::testing::PrintToString(passes);
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
}

} // namespace
