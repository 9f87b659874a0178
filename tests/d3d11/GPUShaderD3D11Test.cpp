// GPUShaderD3D11Test.cpp: GPU shaders created by the Direct3D 11 shader
// factory context: the shaders and topology of a description, how they are
// applied, the feature levels, and every failure with nothing left behind.
#include "d3d11/GPUShaderD3D11.h"

#include "d3d11/ShaderFactoryD3D11.h"

#include "render/ComReference.h"

#include "shader/SetupValueTable.h"
#include "shader/ShaderDescription.h"
#include "shader/ShaderStageDescription.h"
#include "shader/StageCompileWorkers.h"

#include "function/FXFile.h"

#include "framework/Constant.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/MatrixValue.h"

#include "tests/d3d11/D3D11ShaderFixture.h"
#include "tests/shader/CompileScenarios.h"
#include "tests/support/ContextTree.h"
#include "tests/support/SourceTree.h"

#include "platform/testing.h"

#include <d3dcompiler.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using d3d11test::CallsNamed;
using d3d11test::D3D11ShaderFixture;
using platform::testing::LiveD3D11Objects;

const std::vector<std::string> kApplyCalls = {"IASetPrimitiveTopology",
                                              "VSSetShader", "GSSetShader",
                                              "PSSetShader", "CSSetShader"};

class GPUShaderD3D11Test : public D3D11ShaderFixture {
public:
  // The description of the output (whose context compiles on the way).
  std::unique_ptr<SShaderDescription> Description(CShaderOutput *output) {
    SSetupValueTable values;
    return Describe(output, values);
  }
  // The causes of a failed creation of a GPU shader for the description;
  // "" when one is made (and deleted at once).
  std::string CreationFailure(const SShaderDescription &description,
                              CContext *manager) {
    try {
      std::unique_ptr<CGPUShader> shader(
          FactoryD3D11()->CreateGPUShader(description, manager));
      EXPECT_NE(shader, nullptr);
    } catch (const CCausalException &exception) {
      return exception.FormatCauses();
    }
    return "";
  }
  using D3D11ShaderFixture::CreationFailure;
  // The recorded calls of applying the shader.
  std::vector<std::string> Applied(const CGPUShaderD3D11 &shader) {
    ClearCalls();
    ApplyGPUShaderD3D11(shader, Immediate());
    return CallsNamed(Calls(), kApplyCalls);
  }
};

// Vertex and fragment stages: no geometry or compute shader, triangle lists;
// applying unbinds the geometry and compute stages.
TEST_F(GPUShaderD3D11Test, VertexAndFragmentApplyTrianglesAndUnbindTheRest) {
  CShaderOutput *output = shaderfixture::AddSimpleScenario(*this);
  CGPUShaderD3D11 *shader = ShaderD3D11(output);
  ASSERT_NE(shader, nullptr);
  EXPECT_NE(shader->GetVertexShader(), nullptr);
  EXPECT_EQ(shader->GetGeometryShader(), nullptr);
  EXPECT_NE(shader->GetPixelShader(), nullptr);
  EXPECT_EQ(shader->GetComputeShader(), nullptr);
  EXPECT_EQ(shader->GetInputTopology(), 2);
  EXPECT_TRUE(shader->IsValid());
  // The vertex stage's input signature: its two vertex inputs.
  std::vector<std::string> semantics;
  for (const SInputSignatureElement &element : shader->GetInputSignature())
    semantics.push_back(element.Semantic);
  std::sort(semantics.begin(), semantics.end());
  EXPECT_EQ(semantics, (std::vector<std::string>{"POSITION0", "TEXCOORD0"}));
  const std::string vs =
      platform::testing::D3D11ObjectName(shader->GetVertexShader());
  const std::string ps =
      platform::testing::D3D11ObjectName(shader->GetPixelShader());
  EXPECT_EQ(Applied(*shader),
            (std::vector<std::string>{
                "IASetPrimitiveTopology(TRIANGLELIST)",
                "VSSetShader(" + vs + ")", "GSSetShader(null)",
                "PSSetShader(" + ps + ")", "CSSetShader(null)"}));
}

// The geometry shader takes the pre-geometry implementation's topology
// (lines here); every engine topology code applies its Direct3D topology,
// and without a geometry shader the code is ignored.
TEST_F(GPUShaderD3D11Test, TheGeometryStageSetsTheTopology) {
  CGPUShaderD3D11 *shader =
      ShaderD3D11(shaderfixture::AddGeometryScenario(*this));
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(shader->GetGeometryShader(), nullptr);
  EXPECT_EQ(shader->GetInputTopology(), 1);
  const std::pair<std::int32_t, const char *> topologies[] = {
      {0, "POINTLIST"},
      {1, "LINELIST"},
      {2, "TRIANGLELIST"},
      {3, "LINELIST_ADJ"},
      {4, "TRIANGLELIST_ADJ"}};
  for (const auto &[code, name] : topologies) {
    shader->GetGeometryShader()->AddRef();
    const CGPUShaderD3D11 withGeometry(nullptr, shader->GetGeometryShader(),
                                       nullptr, nullptr, SetupDataTableArray(),
                                       code);
    EXPECT_EQ(withGeometry.GetInputTopology(), code);
    const std::vector<std::string> applied = Applied(withGeometry);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied[0], "IASetPrimitiveTopology(" + std::string(name) + ")");
  }
  EXPECT_EQ(GetPrimitiveTopologyD3D11(4),
            D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ);
  EXPECT_EQ(static_cast<int>(GetPrimitiveTopologyD3D11(4)), 12);
  const CGPUShaderD3D11 withoutGeometry(nullptr, nullptr, nullptr, nullptr,
                                        SetupDataTableArray(), 4);
  EXPECT_EQ(withoutGeometry.GetInputTopology(), 2);
}

// One row per failure after the stages compiled: the exact texts, and no
// object of the creation left alive.
struct SFailureRow {
  const char *Injected;
  std::function<CShaderOutput *(shaderfixture::ShaderAssignmentFixture &)>
      Scenario;
  std::string Causes;
};

const char *const kRegisterCause =
    "One common cause of this is that too many registers are being used "
    "(typically constant registers or interpolators)";

TEST_F(GPUShaderD3D11Test, FailuresLeaveNothingBehind) {
  const SFailureRow rows[] = {
      {"ID3D11Device::CreateVertexShader", shaderfixture::AddSimpleScenario,
       "Failed to create a vertex shader.\nReason: " +
           std::string(kRegisterCause) +
           ", e.g. because there is a skeleton with too many bones.\n"},
      {"ID3D11Device::CreateGeometryShader", shaderfixture::AddGeometryScenario,
       "Failed to create a geometry shader.\nReason: " +
           std::string(kRegisterCause) + ".\n"},
      {"ID3D11Device::CreatePixelShader", shaderfixture::AddSimpleScenario,
       "Failed to create a pixel shader.\nReason: " +
           std::string(kRegisterCause) +
           ", e.g. because too many light sources are being used.\n"},
      {"ID3D11Device::CreateComputeShader", shaderfixture::AddComputeScenario,
       "Failed to create a compute shader.\nReason: " +
           std::string(kRegisterCause) + ".\n"},
      {"D3DReflect", shaderfixture::AddSimpleScenario,
       "Failed to create a shader.\nReason: Reflection has failed.\n"},
      {"ID3D11ShaderReflection::GetDesc", shaderfixture::AddGeometryScenario,
       "Failed to create a shader.\nReason: Reflection has failed.\n"},
  };
  for (const SFailureRow &row : rows) {
    SCOPED_TRACE(row.Injected);
    // A fresh pack for each row.
    ResetPack();
    CShaderOutput *output = row.Scenario(*this);
    const std::unique_ptr<SShaderDescription> description = Description(output);
    ASSERT_NE(description, nullptr);
    // The output's own shader is made; a second one for the same
    // description fails.
    const unsigned before = LiveD3D11Objects();
    platform::testing::FailNextCall(row.Injected, E_FAIL);
    EXPECT_EQ(CreationFailure(*description, Manager()), row.Causes);
    EXPECT_FALSE(platform::testing::HasPendingFailure(row.Injected));
    EXPECT_EQ(LiveD3D11Objects(), before);
    // Without the failure the same description makes a shader.
    EXPECT_EQ(CreationFailure(*description, Manager()), "");
    EXPECT_EQ(LiveD3D11Objects(), before);
  }
}

// The stages of a prepared description compile apart; its creation takes
// them instead of compiling, each once.
TEST_F(GPUShaderD3D11Test, CreationTakesThePreparedCompiles) {
  CShaderOutput *output = shaderfixture::AddSimpleScenario(*this);
  const std::unique_ptr<SShaderDescription> description = Description(output);
  ASSERT_NE(description, nullptr);
  // The two prepared compiles succeed; any further compile fails.
  platform::testing::FailNextCall("D3DCompile", E_FAIL, 2);
  FactoryD3D11()->PrepareGPUShader(*description, Manager());
  EXPECT_EQ(CreationFailure(*description, Manager()), "");
  EXPECT_TRUE(platform::testing::HasPendingFailure("D3DCompile"));
  EXPECT_NE(CreationFailure(*description, Manager()), "");
  EXPECT_FALSE(platform::testing::HasPendingFailure("D3DCompile"));
}

// Prepared stages compile apart also when they include files, nested ones
// too: the files are read ahead. A file changed before the shader is made
// has its stage compiled again with the file as it is then, and the next
// preparation reads it anew.
TEST_F(GPUShaderD3D11Test, PreparedCompilesReadTheirIncludesAhead) {
  WriteInclude(false, "Tint.hlsl",
               "#include <Scale.hlsl>\n"
               "float4 Tint() { return float4(1.0f, 0.5f, 0.25f, 1.0f) * "
               "kScale; }\n");
  WriteInclude(true, "Scale.hlsl", "static const float kScale = 0.5f;\n");
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    testsupport::AddChildTo(*library->GetParent(),
                            std::make_unique<CFXFile>(testsupport::SourcePath(
                                "tests/d3d11/fixtures/Tinted.fx")));
    AddSource(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
        "WorldViewProjection"));
    AddVertexData("TexCoord", "TEXCOORD0");
    AddDefinition("Transform", "void",
                  "out float4 ProjectedPosition, float4x4 M, float3 P",
                  "ProjectedPosition=mul(float4(P,1.0f),M);");
    AddFunction("T", "Transform",
                {{"M", "WorldViewProjection"}, {"P", "Position"}});
    AddFunction("F", "Parent/Tinted/Tinted", {{"UV", "TexCoord"}},
                "Fragment");
    output = AddOutput("Out", kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "T/ProjectedPosition");
    Connect(output, "Fragment/Color", "F/OutColor");
  }
  const std::unique_ptr<SShaderDescription> description = Description(output);
  ASSERT_NE(description, nullptr);
  const struct {
    const char *Case;
    const char *ScaleAfterPreparing; // null: unchanged
  } rows[] = {{"as read ahead", nullptr},
              {"the nested include changed",
               "static const float kScale = 0.25f;\n"},
              {"prepared again after the change", nullptr}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Case);
    FactoryD3D11()->PrepareGPUShader(*description, Manager());
    // Once the prepared compiles have run, any further compile fails.
    CStageCompileWorkers::Get().WaitUntilIdle();
    platform::testing::FailNextCall("D3DCompile", E_FAIL);
    if (row.ScaleAfterPreparing)
      WriteInclude(true, "Scale.hlsl", row.ScaleAfterPreparing);
    const std::string failure = CreationFailure(*description, Manager());
    EXPECT_EQ(failure.empty(), !row.ScaleAfterPreparing) << failure;
    EXPECT_EQ(platform::testing::HasPendingFailure("D3DCompile"),
              !row.ScaleAfterPreparing);
    platform::testing::ClearInjectedFailures();
  }
}

// The manager must be a shader code manager, and a geometry stage needs a
// pre-geometry implementation first in its pre-geometry stage.
TEST_F(GPUShaderD3D11Test, ManagerAndTopologyFailures) {
  CShaderOutput *output = shaderfixture::AddGeometryScenario(*this);
  const std::unique_ptr<SShaderDescription> description = Description(output);
  ASSERT_NE(description, nullptr);
  const unsigned before = LiveD3D11Objects();
  EXPECT_EQ(CreationFailure(*description, DeviceContext()),
            "Failed to create a shader.\nReason: The provided shader manager "
            "is not a shader code manager.\n");

  const std::string topology =
      "Failed to create a shader.\nReason: The input topology could not be "
      "determined.\n";
  SShaderStageDescription *pre = nullptr;
  SShaderStageDescription *geometry = nullptr;
  for (const auto &stage : description->vpStage) {
    if (stage->Name == "PreGeometry")
      pre = stage.get();
    if (stage->Name == "Geometry")
      geometry = stage.get();
  }
  ASSERT_NE(pre, nullptr);
  ASSERT_NE(geometry, nullptr);
  ASSERT_FALSE(pre->vpFunctionImplementation.empty());
  ASSERT_FALSE(geometry->vpFunctionImplementation.empty());
  auto implementations = std::move(pre->vpFunctionImplementation);
  pre->vpFunctionImplementation.clear();
  EXPECT_EQ(CreationFailure(*description, Manager()), topology);
  pre->vpFunctionImplementation = std::move(implementations);
  // Not a pre-geometry implementation first.
  std::swap(pre->vpFunctionImplementation.front(),
            geometry->vpFunctionImplementation.front());
  EXPECT_EQ(CreationFailure(*description, Manager()), topology);
  std::swap(pre->vpFunctionImplementation.front(),
            geometry->vpFunctionImplementation.front());
  // No pre-geometry stage at all.
  pre->Name = "Renamed";
  EXPECT_EQ(CreationFailure(*description, Manager()), topology);
  pre->Name = "PreGeometry";
  EXPECT_EQ(CreationFailure(*description, Manager()), "");
  EXPECT_EQ(LiveD3D11Objects(), before);
}

// A device at a level outside the profile table: no shader at all, not
// even a compute shader.
class UnknownLevelD3D11Test : public GPUShaderD3D11Test {
public:
  UnknownLevelD3D11Test() {
    FeatureLevel = static_cast<D3D_FEATURE_LEVEL>(0xC000);
  }
};

TEST_F(UnknownLevelD3D11Test, EveryCreationFails) {
  ASSERT_EQ(static_cast<unsigned>(DeviceContext()->GetFeatureLevel()), 0xC000u);
  for (const auto &scenario :
       {shaderfixture::AddComputeScenario, shaderfixture::AddSimpleScenario}) {
    ResetPack();
    const std::string failure =
        D3D11ShaderFixture::CreationFailure(scenario(*this));
    EXPECT_NE(failure.find("Failed to create a shader.\nReason: The feature "
                           "level of the provided device is unknown.\n"),
              std::string::npos)
        << failure;
  }
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_COMPUTE_SHADER), 0u);
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_VERTEX_SHADER), 0u);
}

// At level 9.1 a compute stage compiles for cs_4_0_level_9_1, which the
// compiler refuses; its messages are the reason.
class Level91D3D11Test : public GPUShaderD3D11Test {
public:
  Level91D3D11Test() { FeatureLevel = D3D_FEATURE_LEVEL_9_1; }
};

TEST_F(Level91D3D11Test, AComputeStageFailsToCompile) {
  CComReference<ID3DBlob> code;
  CComReference<ID3DBlob> messages;
  D3DCompile("", 0, nullptr, nullptr, nullptr, "Main", "cs_4_0_level_9_1", 0, 0,
             code.Out(), messages.Out());
  ASSERT_TRUE(messages);
  const std::string reason(
      static_cast<const char *>(messages->GetBufferPointer()),
      messages->GetBufferSize());
  const std::string failure = D3D11ShaderFixture::CreationFailure(
      shaderfixture::AddComputeScenario(*this));
  EXPECT_NE(failure.find("Failed to compile a shader to shader profile "
                         "cs_4_0_level_9_1.\nReason: The error messages "
                         "are:\n" +
                         reason + "\n"),
            std::string::npos)
      << failure;
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_COMPUTE_SHADER), 0u);
}

} // namespace
