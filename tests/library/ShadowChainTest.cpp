// ShadowChainTest.cpp: shadow-map render chains composed of the standard
// shadow definitions on the real default tree: every path resolves, every
// pass compiles on the Direct3D 11 device, and one frame draws and
// dispatches them.
#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"

#include "library/ApplicationData.h"
#include "library/CombinedLight.h"
#include "library/DirectionalLight.h"
#include "library/LightCameras.h"
#include "library/Room.h"
#include "library/ShadowMapEncoding.h"
#include "library/ShadowMapLibraries.h"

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

// One chain: what the render-chain setup will derive from a technique.
struct SChain {
  const char *Name;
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

std::string TypeName(SVectorType format) {
  return CreateTypeFromVectorType(format)->GetName();
}

std::unique_ptr<CSmart2DRenderTarget>
Target(const std::string &name, SVectorType format, std::uint32_t samples,
       bool readWrite, const std::string &workload) {
  auto target = std::make_unique<CSmart2DRenderTarget>(
      name, kResolution, format, samples, true, readWrite);
  target->AddReferenceString("Workload", workload);
  target->AddChild(std::make_unique<C2DTextureSize>("Size"));
  return target;
}

// Places the chain's instances in the shadow map as the render-chain
// setup does.
void PlaceChain(CParentComponent &shadowMap, const SChain &chain) {
  const bool filterable = !chain.Encoding.empty();
  if (chain.SingleTarget) {
    auto renderer = std::make_unique<CPathInstantiator>(
        "ShadowMapRenderer",
        CComponentPath("/Definition/Shadow/DepthStencilShadowMapRenderer"));
    renderer->AddReferenceString("Camera", "Parent/ShadowMapCamera");
    auto depth = std::make_unique<CSmart2DDepthStencilTexture>(
        "ShadowMapDepthStencilTexture", kResolution,
        filterable ? chain.SampleCount : 1, filterable);
    depth->AddReferenceString("Renderer", "Parent/Renderer");
    depth->AddChild(std::make_unique<C2DTextureSize>("Size"));
    renderer->AddChild(std::move(depth));
    if (!filterable)
      renderer->AddReferenceString("ShadowMap0",
                                   "ShadowMapDepthStencilTexture");
    shadowMap.AddChild(std::move(renderer));
    if (filterable) {
      auto resolve = std::make_unique<CPathInstantiator>(
          "ShadowMapResolve",
          CComponentPath(
              FormatString(true, "/Definition/Shadow/ShadowMapResolve%s%u",
                           chain.Encoding.c_str(), chain.SampleCount)));
      resolve->AddReferenceString("ShadowMapRenderer",
                                  "Parent/ShadowMapRenderer");
      for (std::uint32_t i = 0; i < chain.TargetCount; ++i)
        resolve->AddChild(Target(FormatString(true, "ShadowMap%u", i),
                                 chain.Format, 1, false, "Parent/Workload"));
      shadowMap.AddChild(std::move(resolve));
      shadowMap.AddReferenceString("WorkloadBeforePostProcess",
                                   "ShadowMapResolve/Workload");
    } else {
      shadowMap.AddReferenceString("WorkloadBeforePostProcess",
                                   "ShadowMapRenderer/Renderer");
    }
  } else {
    auto renderer = std::make_unique<CPathInstantiator>(
        "ShadowMapRenderer",
        CComponentPath("/Definition/Shadow/ShadowMapRenderer" +
                       chain.Encoding));
    renderer->AddReferenceString("Camera", "Parent/ShadowMapCamera");
    for (std::uint32_t i = 0; i < chain.TargetCount; ++i)
      renderer->AddChild(Target(FormatString(true, "ShadowMap%u", i),
                                chain.Format, chain.SampleCount, false,
                                "Parent/Renderer"));
    shadowMap.AddChild(std::move(renderer));
    shadowMap.AddReferenceString("WorkloadBeforePostProcess",
                                 "ShadowMapRenderer/Renderer");
  }
  shadowMap.AddReferenceString("ShadowMapBeforePostProcessCollection",
                               "WorkloadBeforePostProcess/Parent");

  std::string path;
  SVectorType intermediate = chain.Format;
  bool readWrite = false;
  if (chain.PostProcessor == "SummedAreaTable") {
    path = FormatString(
        true, "/Definition/Shadow/ShadowMapSummedAreaTablePostProcessor%u_%s",
        chain.TargetCount, TypeName(chain.TableFormat).c_str());
    intermediate = chain.TableFormat;
    readWrite = true;
  } else if (chain.PostProcessor == "Gaussian") {
    path = FormatString(
        true, "/Definition/Shadow/ShadowMapGaussian%ux%uPostProcessor%u_%s",
        chain.KernelSize, chain.KernelSize, chain.TargetCount,
        TypeName(chain.Format).c_str());
  } else {
    path = FormatString(true,
                        "/Definition/Shadow/ShadowMapIdentityPostProcessor%u",
                        chain.TargetCount);
  }
  auto processor = std::make_unique<CPathInstantiator>("ShadowMapPostProcessor",
                                                       CComponentPath(path));
  if (chain.PostProcessor != "Identity")
    for (const char *direction : {"Horizontal", "Vertical"})
      for (std::uint32_t j = 0; j < chain.TargetCount; ++j)
        processor->AddChild(
            Target(FormatString(true, "RenderTarget%s%u", direction, j),
                   intermediate, 1, readWrite,
                   std::string("Parent/") + direction + "Filter/Workload"));
  processor->AddReferenceString("ShadowMapRenderer",
                                "Parent/ShadowMapRenderer");
  shadowMap.AddChild(std::move(processor));
}

// A shadow map with its light camera and kernel parameter (kernel 9 on the
// shadow map's resolution).
std::unique_ptr<CPlainParentComponent> ShadowMap(const SChain &chain) {
  auto shadowMap = std::make_unique<CPlainParentComponent>(chain.Name);
  std::unique_ptr<CPathInstantiator> camera = BuildDirectionalLightCamera();
  camera->SetName("ShadowMapCamera");
  camera->AddReferenceString("DirectionalLight", "/World/Sun");
  camera->AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
      "WorldSpaceBoundingBoxMin", CVectorValue<3, 4>{-2.0f, -2.0f, -2.0f}));
  camera->AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
      "WorldSpaceBoundingBoxMax", CVectorValue<3, 4>{2.0f, 2.0f, 2.0f}));
  shadowMap->AddChild(std::move(camera));
  const float kernel = 9.0f;
  const float w = static_cast<float>(kResolution.Width);
  const float h = static_cast<float>(kResolution.Height);
  CMatrixValue<2, 2, 4> parameter;
  parameter.At(0, 0) = 0.5f / w;
  parameter.At(1, 0) = kernel * 0.5f / w;
  parameter.At(0, 1) = 0.5f / h;
  parameter.At(1, 1) = kernel * 0.5f / h;
  shadowMap->AddChild(std::make_unique<CConstant<CMatrixValue<2, 2, 4>>>(
      "KernelSizeParameter", parameter));
  PlaceChain(*shadowMap, chain);
  return shadowMap;
}

// With integerTables the soft-shadow chain builds its summed-area tables
// in 32-bit unsigned integers (quantization 3), otherwise in floats.
std::vector<SChain> Chains(bool integerTables) {
  const SVectorType unorm16(ORVST_UNSIGNED_SHORT_NORMALIZED, 4);
  return {
      // Hard shadows: the depth texture is the shadow map.
      {"HardShadowMap", "", true, 1,
       SVectorType(ORVST_UNSIGNED_SHORT_NORMALIZED, 1), 1, "Identity", 9,
       SVectorType()},
      // Exponential variance, split over two half2 targets, blurred.
      {"ExponentialVarianceShadowMap", "ExponentialVarianceSplit", false, 1,
       SVectorType(ORVST_HALF, 2), 2, "Gaussian", 9, SVectorType()},
      // Four unbounded moments: resolved from four samples, blurred.
      {"MomentShadowMap", "4MomentsOptimized_float4", true, 4, unorm16, 1,
       "Gaussian", 9, SVectorType()},
      // Four-moment soft shadows in 32-bit integer tables.
      {"SoftMomentShadowMap", "4MomentsOptimized_float4", true, 4,
       SVectorType(ORVST_FLOAT, 4), 1, "SummedAreaTable", 9,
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

// The resolve failures without those of the post-processing template's
// helpers that nothing reads (below).
std::vector<SResolveFailure>
WithoutUnreadSourceHelpers(std::vector<SResolveFailure> failures);

// One library of /Definition/Shadow and a chain that feeds it.
struct SLibraryChain {
  const char *Library;
  SChain Chain;
};

std::ostream &operator<<(std::ostream &stream, const SLibraryChain &c) {
  return stream << c.Library;
}

// Chains that render their encodings straight into float targets (or the
// depth texture), unfiltered, except where a blur or summed-area tables
// are part of the technique.
const SChain kDepthOnly{"ShadowedLightShadowMap",
                        "",
                        true,
                        1,
                        SVectorType(ORVST_UNSIGNED_SHORT_NORMALIZED, 1),
                        1,
                        "Identity",
                        9,
                        SVectorType()};

SChain Encoded(const char *encoding, std::uint32_t channels,
               std::uint32_t targets, const char *processor = "Identity",
               SVectorType table = SVectorType()) {
  return SChain{"ShadowedLightShadowMap",
                encoding,
                false,
                1,
                SVectorType(ORVST_FLOAT, channels),
                targets,
                processor,
                9,
                table};
}

// One library per builder and option, in groups of a few.
const std::vector<SLibraryChain> kFilteringLibraries = {
    {"HardShadowMapLibrary", kDepthOnly},
    {"PCFShadowMapLibrary5x5", kDepthOnly},
    {"PCFShadowMapLibraryPoisson9", kDepthOnly},
    {"ExponentialShadowMapLibrary", Encoded("Exponential", 1, 1)},
    {"ConvolutionShadowMapLibrary8", Encoded("Convolution8", 4, 4)},
    {"ConvolutionShadowMapLibrary16", Encoded("Convolution16", 4, 8)},
};
const std::vector<SLibraryChain> kMomentLibraries = {
    {"_2MomentShadowMapLibrary", Encoded("2Moments_float2", 2, 1)},
    {"_2MomentOptimizedShadowMapLibrary",
     Encoded("2MomentsOptimized_float2", 2, 1, "Gaussian")},
    {"_4MomentShadowMapLibrary", Encoded("4Moments_float4", 4, 1)},
    {"_4MomentOptimizedShadowMapLibrary",
     Encoded("4MomentsOptimized_float4", 4, 1)},
    {"_4MomentSplitShadowMapLibrary", Encoded("4Moments_float2_float2", 2, 2)},
    {"_4MomentOptimizedSplitShadowMapLibrary",
     Encoded("4MomentsOptimized_float2_float2", 2, 2)},
};
const std::vector<SLibraryChain> kOtherMomentLibraries = {
    {"_4MomentOptimizedUnboundedSmartBiasSplitShadowMapLibrary",
     Encoded("4MomentsOptimized_float2_float2", 2, 2, "Gaussian")},
    {"Canonical2TMSMShadowMapLibrary", Encoded("Trigonometric", 4, 1)},
    {"ExponentialVarianceShadowMapLibrary",
     Encoded("ExponentialVariance", 4, 1)},
    {"ExponentialVarianceSplitShadowMapLibrary",
     Encoded("ExponentialVarianceSplit", 2, 2)},
};
const std::vector<SLibraryChain> kSoftLibraries = {
    {"PCSSShadowMapLibrary", kDepthOnly},
    {"InterpolatedPCSSShadowMapLibrary", kDepthOnly},
    {"_2MomentOptimizedInterpolatedSoftShadowMapLibrary_float2",
     Encoded("2MomentsOptimized_float2", 2, 1, "SummedAreaTable",
             SVectorType(ORVST_FLOAT, 2))},
};
// Integer summed-area tables: their read-write targets cannot be created
// yet (the render-target manager asks for generated mips, which no integer
// format supports); the library resolves, the shader cannot compile.
const std::vector<SLibraryChain> kIntegerSoftLibraries = {
    {"_4MomentOptimizedSoftSplitShadowMapLibrary_uint4",
     Encoded("4MomentsOptimized_float2_float2", 2, 2, "SummedAreaTable",
             SVectorType(ORVST_UNSIGNED_LONG, 2))},
};

// Stands in for the library setup: the instance "ShadowMapLibrary" of the
// library on the light, wired to the shadow map at the absolute path, and
// the light's "ShadowIntensity" read from it.
void AddShadowMapLibrary(CParentComponent &light,
                         const std::string &shadowMapPath,
                         const std::string &library) {
  auto instance = std::make_unique<CPathInstantiator>(
      "ShadowMapLibrary", CComponentPath("/Definition/Shadow/" + library));
  instance->AddReferenceString("ShadowMap", shadowMapPath);
  instance->AddReferenceString("ShadowMapSource",
                               "ShadowMap/ShadowMapPostProcessor");
  instance->AddReferenceString("ShadowMapCamera", "ShadowMap/ShadowMapCamera");
  instance->AddReferenceString("WorldSpacePosition",
                               "Parent/WorldSpacePosition");
  instance->AddParentBaseReference(0);
  light.AddChild(std::move(instance));
  light.AddReferenceString("ShadowIntensity",
                           "ShadowMapLibrary/ScaledShadowIntensity");
}

const char *const kShadowedLight = "/World/DefaultRoom/ShadowedLight";
const char *const kLitShader = "/World/Model/Material/Material0/Shader";

// Builds the default tree with the standard shader instances and, in the
// default room, a directional light with the values the libraries read by
// name, shadowed by the library over the chain; the render-target manager
// runs the chain first. `definitions` may add to the tree beforehand.
void BuildShadowedScene(
    CApplicationData &data, const SLibraryChain &c,
    const std::function<void(CRoot &)> &definitions = nullptr) {
  const std::string room = "/World/DefaultRoom";
  const std::string shadowMapPath = room + "/" + c.Chain.Name;
  CUpdateScope scope;
  data.BuildComponentTree();
  librarytest::AddProgramComponents(*data.pRoot);
  librarytest::AddStandardShaderInstances(*data.pRoot);
  if (definitions)
    definitions(*data.pRoot);
  auto *defaultRoom = dynamic_cast<CRoom *>(
      ResolveComponentPath(data.pRoot.get(), CComponentPath(room)));
  ASSERT_NE(defaultRoom, nullptr);

  auto light = std::make_unique<CDirectionalLight>(
      "ShadowedLight", std::array<float, 3>{0.0f, -0.6f, 0.8f},
      std::array<float, 4>{8.3f, 8.3f, 8.3f, 1.0f});
  light->AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>(
      "LightSourceAngle", CVectorValue<2, 4>{0.05f, 0.05f}));
  light->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "DepthBias", CScalarValue<4>(0.0005f)));
  light->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "MomentBias", CScalarValue<4>(3.0e-5f)));
  light->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "ShadowIntensityFactor", CScalarValue<4>(1.0f)));
  AddShadowMapLibrary(*light, shadowMapPath, c.Library);
  defaultRoom->AddChild(std::move(light));

  std::unique_ptr<CPlainParentComponent> shadowMap = ShadowMap(c.Chain);
  static_cast<CParentComponent *>(FindChild(shadowMap.get(), "ShadowMapCamera"))
      ->AddReferenceString("DirectionalLight", kShadowedLight);
  defaultRoom->AddChild(std::move(shadowMap));
  defaultRoom->GetLightSource()->AddLightSource(CComponentPath(kShadowedLight));

  auto *manager = dynamic_cast<CRenderTargetManager *>(ResolveComponentPath(
      data.pRoot.get(), CComponentPath("/Engine/RenderTargetManager")));
  ASSERT_NE(manager, nullptr);
  const std::vector<std::string> workloads = {
      shadowMapPath + "/ShadowMapPostProcessor/Workload",
      "/View/Renderer/Scene", "/World/Effect/Workload", "/View/Renderer/HUD"};
  manager->SetCount(static_cast<std::uint32_t>(workloads.size()));
  for (std::uint32_t i = 0; i < workloads.size(); ++i)
    manager->AddReferenceString(FormatString(true, "Workload%u", i),
                                workloads[i]);
}

// The resolve check of the lit model's shader, without the combined light
// definition's own cosine-lobe and Torrance-Sparrow instances: no sum reads
// them, and they find neither the specular exponent nor the surface, with
// or without shadows.
std::vector<SResolveFailure> LitShaderResolveFailures(CRoot &root) {
  const std::string shader = kLitShader;
  std::vector<SResolveFailure> failures =
      ResolveCheck(*ResolveComponentPath(&root, CComponentPath(shader)));
  std::erase_if(failures, [&](const SResolveFailure &failure) {
    return failure.Path.starts_with(shader +
                                    "/Light/LightSource/SupportedBRDF/");
  });
  return failures;
}

class ShadowLibraries : public librarytest::DefaultTreeTest,
                        public ::testing::WithParamInterface<SLibraryChain> {};

// The light's library over its chain: every composed path of the library
// in the lit model's shader resolves, and the shader compiles.
TEST_P(ShadowLibraries, ResolveAndCompileInTheLitModel) {
  const SLibraryChain &c = GetParam();
  const std::string shadowMapPath =
      std::string("/World/DefaultRoom/") + c.Chain.Name;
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
      data, {"PCFShadowMapLibrary3x3", kDepthOnly}, [](CRoot &root) {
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

// The post-processing template makes the size, texture coordinate and
// texel index of both kinds of source texture, and a sampler on the
// source's render target 0, whether or not the instance reads them. A pass
// whose source workload has no depth-stencil texture (the Gaussian after a
// renderer or resolve) or no colour target (the resolve after the depth
// renderer) cannot resolve the unread kind; nothing compiles it. Those
// helpers are left out of the check.
std::vector<SResolveFailure>
WithoutUnreadSourceHelpers(std::vector<SResolveFailure> failures) {
  std::erase_if(failures, [](const SResolveFailure &failure) {
    for (const char *helper :
         {"/ApplyDepthStencilQuadTexCoordOffset",
          "/ComputeDepthStencilTexelIndex", "/SourceDepthStencilSize",
          "/ApplyRenderTargetQuadTexCoordOffset",
          "/ComputeRenderTargetTexelIndex", "/SourceRenderTargetSize",
          "ShadowMapResolve/SourceRenderTargetSampler"})
      if (failure.Path.find(helper) != std::string::npos)
        return true;
    return false;
  });
  return failures;
}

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

// The name of the first view that is set; empty when none is.
std::string FirstView(const std::vector<std::string> &views) {
  for (const std::string &view : views)
    if (!view.empty() && view != "null")
      return view;
  return "";
}

// The recorded name of the render-target view (or, for a read-write target,
// the unordered-access view) of the target at the path; empty without one.
std::string TargetView(CApplicationData &data, const std::string &path,
                       bool readWrite) {
  const auto *context = dynamic_cast<const C2DTextureBaseContext *>(
      librarytest::ContextAt(data, path));
  const auto *texture = context
                            ? dynamic_cast<const CTextureContextDataD3D11 *>(
                                  context->GetTextureData())
                            : nullptr;
  if (!texture)
    return "";
  return readWrite ? platform::testing::D3D11ObjectName(
                         texture->GetUnorderedAccessView())
                   : platform::testing::D3D11ObjectName(
                         texture->GetRenderTargetView());
}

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
