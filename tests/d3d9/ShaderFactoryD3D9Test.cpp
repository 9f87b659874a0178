// ShaderFactoryD3D9Test.cpp: the shader factory contract kept by the
// Direct3D 9 shader factory, and GPU shaders made from generated stages
// through the shader code manager.
#include "d3d9/ShaderFactoryD3D9.h"

#include "d3d9/BufferContextDataD3D9.h"
#include "d3d9/ConstantTableD3D9.h"
#include "d3d9/DeviceD3D9.h"
#include "d3d9/RendererContextDataD3D9.h"
#include "d3d9/ShaderCompilerD3D9.h"
#include "d3d9/ShaderSetupD3D9.h"

#include "render/ComReference.h"

#include "shader/ShaderCache.h"
#include "shader/ShaderDescription.h"
#include "shader/ShaderStageDescription.h"
#include "shader/ShadingLanguage.h"
#include "shader/StageCodeGenerator.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/MatrixType.h"
#include "foundation/MatrixValue.h"
#include "foundation/SamplerType.h"
#include "foundation/TextFormat.h"
#include "foundation/TypedValue.h"
#include "geometry/IndexArray.h"

#include "tests/d3d9/D3D9ShaderFixture.h"
#include "tests/shader/ShaderFactoryContract.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using d3d9test::D3D9ShaderFixture;

// These tests check that the Direct3D 9 shader factory turns a shader description into a compiled
// vertex and pixel program with a constant table. This traits struct binds the shared factory
// contract to the Direct3D 9 types. The fixture tests build a shader output in a component tree
// and call CreationFailure first, since the shader, cache entry and setup they look up afterwards
// come from that creation. From there they follow the result through the generated text, the dump
// files, injected failures and finally a recorded draw. The dump counter and the queued platform
// failures outlive a single call, so the tests compare against a starting value or check what is
// still pending.
struct SShaderFactoryD3D9 {
  using Device = CDeviceD3D9;
  using Factory = CShaderFactoryD3D9;
  using Context = CShaderFactoryContextD3D9;
  static std::unique_ptr<Device> MakeDevice() {
    return std::make_unique<Device>("Device");
  }
  static Factory *Find(const CParentComponent &parent) {
    return FindShaderFactoryD3D9(parent);
  }
  static constexpr const char *kClassName = "CShaderFactoryD3D9";
};

} // namespace

// Expands every test of the contract suite for the one traits type, under the prefix "D3D9". The
// struct sits in an unnamed namespace, yet it can be named here because this is the same
// translation unit.
INSTANTIATE_TYPED_TEST_SUITE_P(D3D9, ShaderFactoryContract, SShaderFactoryD3D9);

namespace {

// The mend of a stage without a constant table: an engine exception, not
// a foreign one.
TEST(ShaderFactoryContextD3D9, AStageWithoutConstantTableFails) {
  // A description without stages is enough, because the missing table is expected to be reported
  // before anything in the description matters.
  const SShaderDescription description;
  // The loop value is both the stage whose table is withheld and the word the expected message
  // must contain.
  for (const char *stage : {"Vertex", "Fragment"}) {
    try {
      // A table without constants for the other stage.
      CComReference<ID3DXBuffer> code;
      CComReference<ID3DXConstantTable> empty;
      // The program reads no uniform, so its table exists but lists no constants. It is compiled
      // once per pass as ps_3_0 and stands in for whichever stage is not being tested.
      const std::string text = "float4 Main():COLOR0{return 0;}";
      ASSERT_EQ(D3DXCompileShader(text.data(), UINT(text.size()), nullptr,
                                  nullptr, "Main", "ps_3_0", 0, code.Out(),
                                  nullptr, empty.Out()),
                S_OK);
      // For "Vertex" the arguments are (null, empty table), for "Fragment" (empty table, null), so
      // exactly one table is missing in each pass.
      const bool vertex = std::string(stage) == "Vertex";
      ParseShaderConstantTablesD3D9(vertex ? nullptr : empty.Get(),
                                    vertex ? empty.Get() : nullptr,
                                    description);
      // Reached only when nothing was thrown. An exception of a type other than CCausalException
      // is not caught below and fails the test through the framework.
      ADD_FAILURE() << stage;
    } catch (const CCausalException &exception) {
      EXPECT_EQ(exception.FormatCauses(),
                std::string("Failed to create a shader.\nReason: The "
                            "compiler returned no constant table for the "
                            "stage ") +
                    stage + ".\n");
    }
  }
}

using ShaderCreationD3D9Test = D3D9ShaderFixture;

// A shader of the device's pipeline compiles for shader model 3.0; the
// matrix constant "$M" and the sampler pair collapsed to its name are
// matched to their setup data, and the shader keeps both programs.
TEST_F(ShaderCreationD3D9Test, GeneratedStagesCompileAndParse) {
  CShaderOutput *output = AddSampledScenario();
  ASSERT_EQ(CreationFailure(output), "");
  CGPUShaderD3D9 *shader = ShaderD3D9(output);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->GetDevice(), Device());
  EXPECT_NE(shader->GetVertexShader(), nullptr);
  EXPECT_NE(shader->GetPixelShader(), nullptr);
  // A count of one shows that creating the shader made a single vertex program and left no spare
  // one alive.
  EXPECT_EQ(
      platform::testing::LiveD3D9Objects(platform::testing::D9O_VERTEX_SHADER),
      1u);
  const SShaderCacheEntry *entry = EntryOf(output);
  ASSERT_NE(entry, nullptr);
  const SShaderDescription &description = *entry->pDescription;

  const SConstantTableD3D9 &table = shader->GetConstantTable();
  // The size is asserted before the element is taken, since indexing an empty group would be
  // undefined. The mapping stores only an index, which FindSetupDataUse resolves against the same
  // description the shader was made from.
  ASSERT_EQ(table.aGroup[0].size(), 1u);
  const SConstantMappingD3D9 &matrix = table.aGroup[0][0];
  const SIdentifier *matrixUse =
      FindSetupDataUse(description, matrix.iSetupDataUse);
  ASSERT_NE(matrixUse, nullptr);
  EXPECT_EQ(matrixUse->Name, "M");
  EXPECT_NE(dynamic_cast<const CMatrixType *>(matrixUse->pType.get()), nullptr);
  // A 4x4 matrix takes one float4 register per row or column, hence four register pairs and a
  // register count of 4 for the group.
  EXPECT_EQ(matrix.vRegisterPair.size(), 4u);
  EXPECT_EQ(table.aRegisterCount[0], 4u);

  // Group 7 holds the sampler. One mapping with one register pair means that the sampler pair in
  // the description ends as a single sampler register.
  ASSERT_EQ(table.aGroup[7].size(), 1u);
  const SConstantMappingD3D9 &sampler = table.aGroup[7][0];
  const SIdentifier *samplerUse =
      FindSetupDataUse(description, sampler.iSetupDataUse);
  ASSERT_NE(samplerUse, nullptr);
  EXPECT_NE(dynamic_cast<const C2DSamplerType *>(samplerUse->pType.get()),
            nullptr);
  EXPECT_EQ(sampler.vRegisterPair.size(), 1u);
  EXPECT_EQ(sampler.RegisterKind, ORVRK9_SAMPLER);
  // Together with groups 0 and 7 above, this shows that no constant was sorted into a further
  // group.
  for (std::uint32_t group : {1u, 2u, 3u, 4u, 5u, 6u})
    EXPECT_TRUE(table.aGroup[group].empty()) << group;
  EXPECT_EQ(LogText(), "");
}

// The pipeline declares every colour four floats wide: a narrower colour is
// padded by its assignment (the components it lacks 0, a fourth 1), and the
// shader compiles for shader model 3.0. A colour of four stays unchanged.
TEST_F(ShaderCreationD3D9Test, NarrowColoursArePaddedToFourFloats) {
  // Each row gives the output type, the expression the fragment function stores in it, and the
  // right-hand side expected in the generated output assignment.
  const struct {
    const char *type;
    const char *value;
    const char *assigned;
  } rows[] = {
      {"float", "0.25f", "float4(OutColor,0,0,1)"},
      {"float2", "float2(0.25f,0.5f)", "float4(OutColor,0,1)"},
      {"float3", "float3(0.25f,0.5f,0.75f)", "float4(OutColor,1)"},
      {"float4", "float4(0.25f,0.5f,0.75f,0.125f)", "OutColor"},
  };
  {
    // The vertex side is shared and added once. Each row below adds only its own fragment function
    // and output, with the type in their names so that all four can stand in one tree.
    CUpdateScope scope;
    AddSource(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>("M"));
    AddDefinition("Transform", "void",
                  "out float4 ProjectedPosition, float4x4 Matrix, float3 P",
                  "ProjectedPosition=mul(float4(P,1.0f),Matrix);");
    AddFunction("T", "Transform", {{"Matrix", "M"}, {"P", "Position"}});
  }
  for (const auto &row : rows) {
    const std::string type = row.type;
    CShaderOutput *output = nullptr;
    {
      // The scope closes before the shader is requested, so the row's additions and connections
      // are complete by then. The output pointer is declared outside because it is used after the
      // block.
      CUpdateScope scope;
      AddDefinition("Paint_" + type, "void", "out " + type + " OutColor",
                    std::string("OutColor=") + row.value + ";");
      AddFunction("F_" + type, "Paint_" + type, {}, "Fragment");
      output = AddOutput("Out_" + type, kPipeline);
      Connect(output, "Vertex/ProjectionSpacePosition", "T/ProjectedPosition");
      Connect(output, "Fragment/Color", "F_" + type + "/OutColor");
    }
    ASSERT_EQ(CreationFailure(output), "") << type;
    EXPECT_NE(ShaderD3D9(output), nullptr) << type;
    const SShaderCacheEntry *entry = EntryOf(output);
    ASSERT_NE(entry, nullptr) << type;
    // Borrowed from the cache entry's description, which keeps ownership. Empty stage slots are
    // skipped, and the pointer stays null if no stage is named "Fragment".
    const SShaderStageDescription *fragment = nullptr;
    for (const auto &stage : entry->pDescription->vpStage)
      if (stage && stage->Name == "Fragment")
        fragment = stage.get();
    ASSERT_NE(fragment, nullptr) << type;
    const std::string text = GenerateStageCode(*fragment, {});
    EXPECT_NE(text.find("out float4 "), std::string::npos) << text;
    // The "=" and ";" pin the whole right-hand side. Without them the plain "OutColor" of the
    // float4 row would also match inside a padded form such as float4(OutColor,1).
    const std::size_t at = text.find(std::string("=") + row.assigned + ";");
    ASSERT_NE(at, std::string::npos) << type << ":\n" << text;
    // The output's own name on the left, in the output assignments.
    const std::size_t line = text.rfind('\t', at);
    ASSERT_NE(line, std::string::npos) << text;
    // Takes the text between the tab and the "=". With the tab at 10 and the "=" at 13 it starts
    // at 11 and is 2 characters long.
    const std::string target = text.substr(line + 1, at - line - 1);
    // The assigned name must also be the one declared as a four-float COLOR0 output, which ties
    // the padding to the real colour output and not to some local variable.
    EXPECT_NE(text.find("out float4 " + target + ":COLOR0"), std::string::npos)
        << type << ": " << target << "\n"
        << text;
  }
  EXPECT_EQ(LogText(), "");
}

// With a shader directory two shaders dump vertex, pixel, vertex, pixel
// under consecutive numbers; a failing pixel stage makes no shader object;
// the other failures of the factory name their cause.
TEST_F(ShaderCreationD3D9Test, TheFactoryCompilesBothStagesInOrder) {
  CShaderOutput *output = AddSampledScenario();
  ASSERT_EQ(CreationFailure(output), "");
  // A reference into the cache entry, so it is usable only while that entry lives. The cached
  // shader also accounts for the one live object of each kind counted at the end.
  const SShaderDescription &description = *EntryOf(output)->pDescription;
  CShaderFactoryContextD3D9 *factory = FactoryD3D9();
  const std::filesystem::path directory = logFolder.Path() / "Dumps";
  FactoryComponent()->ShaderDirectory = directory.string();
  // Read after the first creation, so only the two explicit creations below count towards the
  // difference.
  const std::uint32_t start = GetShaderDumpCounterD3D9();
  // Each shader is destroyed at the end of its statement; only the files and the counter remain to
  // be checked.
  for (int i = 0; i < 2; ++i)
    std::unique_ptr<CGPUShader>(
        factory->CreateGPUShader(description, Manager()));
  EXPECT_EQ(GetShaderDumpCounterD3D9(), start + 4);
  for (std::uint32_t i = 0; i < 4; ++i) {
    // Even offsets are vertex dumps and odd ones pixel dumps. If start were 7, the files would be
    // vs_3_0_0007.fx, ps_3_0_0008.fx, vs_3_0_0009.fx and ps_3_0_0010.fx.
    const std::string profile = i % 2 ? "ps_3_0" : "vs_3_0";
    EXPECT_TRUE(std::filesystem::is_regular_file(
        directory /
        FormatString(true, "%s_%04d.fx", profile.c_str(), int(start + i))))
        << i;
  }
  FactoryComponent()->ShaderDirectory.clear();

  // Returns the formatted causes, or an empty string when creation succeeds, in which case the new
  // shader is destroyed at once. The last return spells out std::string because both returns must
  // deduce the same type.
  const auto failure = [&](const SShaderDescription &d, CContext *manager) {
    try {
      std::unique_ptr<CGPUShader>(factory->CreateGPUShader(d, manager));
    } catch (const CCausalException &exception) {
      return exception.FormatCauses();
    }
    return std::string();
  };
  // The factory's own context is passed as the manager: a valid context, but of the wrong kind.
  EXPECT_EQ(failure(description, FactoryD3D9()),
            "Failed to create a shader.\nReason: The provided shader manager "
            "is not a shader code manager.\n");
  SShaderDescription vertexOnly;
  vertexOnly.vpStage.push_back(std::make_unique<SShaderStageDescription>());
  vertexOnly.vpStage.back()->Name = "Vertex";
  EXPECT_EQ(failure(vertexOnly, Manager()),
            "Failed to create a shader.\nReason: A description of the stage "
            "Fragment could not be found.\n");
  const std::string registers =
      "\nReason: One common cause of this is that too many registers are "
      "being used (typically constant registers or interpolators).\n";
  // The failure is queued just before the call that must meet it, so the vertex and pixel cases do
  // not mix.
  platform::testing::FailNextCall("IDirect3DDevice9::CreateVertexShader",
                                  E_FAIL);
  EXPECT_EQ(failure(description, Manager()),
            "Failed to create a vertex shader." + registers);
  platform::testing::FailNextCall("IDirect3DDevice9::CreatePixelShader",
                                  E_FAIL);
  EXPECT_EQ(failure(description, Manager()),
            "Failed to create a pixel shader." + registers);
  // Only the cached shader's objects are alive.
  EXPECT_EQ(
      platform::testing::LiveD3D9Objects(platform::testing::D9O_VERTEX_SHADER),
      1u);
  // Either count would be higher if a failed creation had kept a program it had already made.
  EXPECT_EQ(
      platform::testing::LiveD3D9Objects(platform::testing::D9O_PIXEL_SHADER),
      1u);
}

// Stages compiled ahead by PrepareGPUShader are taken instead of being
// compiled again: a compile failure queued behind them is never met.
TEST_F(ShaderCreationD3D9Test, PreparedStagesAreTaken) {
  CShaderOutput *output = AddSampledScenario();
  ASSERT_EQ(CreationFailure(output), "");
  const SShaderDescription &description = *EntryOf(output)->pDescription;
  CShaderFactoryContextD3D9 *factory = FactoryD3D9();
  // The 2 lets the two compiles of the preparation through, so that only a third compile would
  // fail.
  platform::testing::FailNextCall("D3DXCompileShader", E_FAIL, 2);
  factory->PrepareGPUShader(description, Manager());
  std::unique_ptr<CGPUShader> shader;
  ASSERT_NO_THROW(
      shader.reset(factory->CreateGPUShader(description, Manager())));
  EXPECT_NE(dynamic_cast<CGPUShaderD3D9 *>(shader.get()), nullptr);
  // Still pending means that creation made no compile call of its own.
  EXPECT_TRUE(platform::testing::HasPendingFailure("D3DXCompileShader"));
  // Without them both stages compile (the pixel stage apart); a failure
  // without messages is the failure of whichever stage met it.
  platform::testing::FailNextCall("D3DXCompileShader", E_FAIL);
  try {
    // If creation throws, reset is never entered, so the pointer keeps the shader from the
    // prepared stages.
    shader.reset(factory->CreateGPUShader(description, Manager()));
    ADD_FAILURE() << "compiled";
  } catch (const CCausalException &exception) {
    const std::string causes = exception.FormatCauses();
    EXPECT_TRUE(causes == "Failed to compile a shader to shader profile "
                          "vs_3_0.\n" ||
                causes == "Failed to compile a shader to shader profile "
                          "ps_3_0.\n")
        << causes;
  }
  // The failure has been used up, so the exception came from a compile that really ran.
  EXPECT_FALSE(platform::testing::HasPendingFailure("D3DXCompileShader"));
}

// The fragment code uses an undeclared name, so only the pixel stage fails to compile. The whole
// creation must fail with it, and the vertex stage must leave no program behind either.
TEST_F(ShaderCreationD3D9Test, AFailingPixelStageMakesNoShaderObject) {
  CShaderOutput *output = AddSampledScenario("Undeclared");
  const std::string failure = CreationFailure(output);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // compiler's own wording follows the prefix and is not fixed here.
  EXPECT_EQ(failure.rfind("The shader manager at path /Engine/ShaderManager "
                          "failed to create a shader for the shader output at "
                          "path /Shader/ShaderOutputCollection/Out.\nReason: "
                          "A GPU shader could not be created.\nFailed to "
                          "compile a shader to shader profile ps_3_0.\nReason: "
                          "The error messages are:\n",
                          0),
            0u)
      << failure;
  EXPECT_NE(failure.find("'Undeclared'"), std::string::npos) << failure;
  EXPECT_EQ(
      platform::testing::LiveD3D9Objects(platform::testing::D9O_VERTEX_SHADER),
      0u);
  EXPECT_EQ(
      platform::testing::LiveD3D9Objects(platform::testing::D9O_PIXEL_SHADER),
      0u);
}

// End to end: the real code manager's setup of the generated shader draws
// one indexed batch whose block sets a declaration of the shader's inputs;
// the draw sees the setup's shaders, the matrix at its registers as
// stored, the texture at the sampler's register, the range's arguments,
// and nothing wrong.
TEST_F(ShaderCreationD3D9Test, TheGeneratedShadersSetupDrawsABatch) {
  CShaderOutput *output = AddSampledScenario();
  ASSERT_EQ(CreationFailure(output), "");
  auto *setup = dynamic_cast<CShaderSetupD3D9 *>(SetupOf(output));
  ASSERT_NE(setup, nullptr);
  const SConstantTableD3D9 &table =
      setup->GetGPUShaderD3D9().GetConstantTable();
  ASSERT_EQ(table.aGroup[0].size(), 1u);
  ASSERT_EQ(table.aGroup[7].size(), 1u);
  // The constant's value, as the setup reads it at each draw.
  auto *matrix = const_cast<CTypedValue<ORVSST_FLOAT> *>(
      dynamic_cast<const CTypedValue<ORVSST_FLOAT> *>(
          setup->GetValues().at(table.aGroup[0][0].iSetupDataUse)));
  ASSERT_NE(matrix, nullptr);
  // Sixteen different values, 1 to 16, make a shifted or transposed upload show up in the byte
  // comparison below.
  for (std::uint32_t i = 0; i < 16; ++i)
    matrix->GetEntries()[i] = static_cast<float>(i + 1);

  // Three floats of position fill bytes 0 to 11 and two of texture coordinate bytes 12 to 19,
  // which gives the stride of 20 used for the buffer and the stream.
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION,
       0},
      {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD,
       0},
      D3DDECL_END()};
  CComReference<IDirect3DVertexDeclaration9> declaration;
  ASSERT_EQ(Device()->CreateVertexDeclaration(elements, declaration.Out()),
            D3D_OK);
  CComReference<IDirect3DVertexBuffer9> vertices;
  ASSERT_EQ(Device()->CreateVertexBuffer(4 * 20, 0, 0, D3DPOOL_DEFAULT,
                                         vertices.Out(), nullptr),
            D3D_OK);
  CComReference<IDirect3DStateBlock9> batchStates;
  // Between BeginStateBlock and EndStateBlock the set calls are recorded into the block and not
  // applied, so the declaration and stream reach the device only when the block is applied.
  ASSERT_EQ(Device()->BeginStateBlock(), D3D_OK);
  Device()->SetVertexDeclaration(declaration.Get());
  Device()->SetStreamSource(0, vertices.Get(), 0, 20);
  ASSERT_EQ(Device()->EndStateBlock(batchStates.Out()), D3D_OK);
  CIndexArray indexArray(6, false);
  // Two triangles that share the edge between vertices 1 and 2. They are copied as 12 bytes into
  // the array's 16-bit storage.
  const std::uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  std::memcpy(indexArray.Get16BitIndices(), indices, sizeof indices);
  const CIndexBufferContextDataD3D9 indexBuffer(Device(), indexArray);
  ASSERT_TRUE(indexBuffer.IsValid());
  // Six indices over four vertices as a triangle list make 6 / 3 = 2 primitives, the last argument
  // of the call expected below; the 4 there is the vertex count.
  SBatchRangeD3D9 range;
  range.IndexBuffer = &indexBuffer;
  range.End = 6;
  range.VertexEnd = 4;

  // Clears earlier records so that the list read after the scene holds this batch alone.
  platform::testing::ClearD3D9Record(Device());
  Device()->BeginScene();
  DrawBatchRangeD3D9(*DeviceContext(), batchStates.Get(), *setup, range);
  Device()->EndScene();
  const std::vector<platform::testing::SD3D9Draw> draws =
      platform::testing::RecordedD3D9Draws(Device());
  // Takes the test's buffers and declaration off the device before the next assertion, because a
  // failing ASSERT returns at once and would leave them bound.
  Device()->SetIndices(nullptr);
  Device()->SetStreamSource(0, nullptr, 0, 0);
  Device()->SetVertexDeclaration(nullptr);
  ASSERT_EQ(draws.size(), 1u);
  const platform::testing::SD3D9Draw &draw = draws[0];
  EXPECT_EQ(draw.call, "DrawIndexedPrimitive(TRIANGLELIST, 0, 0, 4, 0, 2)");
  EXPECT_EQ(draw.problems, std::vector<std::string>{});
  EXPECT_EQ(draw.vertexShader,
            platform::testing::D3D9ObjectName(
                setup->GetGPUShaderD3D9().GetVertexShader()));
  EXPECT_EQ(draw.pixelShader, platform::testing::D3D9ObjectName(
                                  setup->GetGPUShaderD3D9().GetPixelShader()));
  const std::uint32_t matrixRegister =
      table.aGroup[0][0].vRegisterPair.front().second;
  // Guards the iterators below. A register is 16 bytes, so a matrix at register 4 occupies bytes
  // 64 to 127 and needs at least 128 recorded bytes.
  ASSERT_GE(draw.vertexConstants.size(), 16 * (matrixRegister + 4));
  // Sixteen floats of 4 bytes make 64. Comparing raw bytes shows that the matrix arrives in its
  // stored order, without a transpose.
  std::vector<BYTE> stored(64);
  std::memcpy(stored.data(), matrix->GetEntries(), 64);
  EXPECT_EQ(std::vector<BYTE>(
                draw.vertexConstants.begin() + 16 * matrixRegister,
                draw.vertexConstants.begin() + 16 * (matrixRegister + 4)),
            stored);
  ASSERT_EQ(draw.samplers.size(), 1u);
  // The sampler index seen by the draw must be the register that the constant table names, with a
  // texture bound there.
  EXPECT_EQ(draw.samplers[0].index,
            table.aGroup[7][0].vRegisterPair.front().second);
  EXPECT_FALSE(draw.samplers[0].texture.empty());
  EXPECT_EQ(LogText(), "");
}

} // namespace
