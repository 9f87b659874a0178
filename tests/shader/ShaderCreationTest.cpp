// ShaderCreationTest.cpp: shader outputs compiled through the shader code
// manager into GPU shaders of the compiling test factory, the failures of
// shader creation with their causes, and the include files of generated
// code.
#include "tests/shader/ShaderCreationFixture.h"

#include "shader/ShaderManager.h"

#include "render/ShaderSetup.h"

#include "application/Directory.h"

#include "function/FXFile.h"

#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/MatrixValue.h"

#include "tests/shader/fakes/PipelineDoubles.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using shaderdoubles::ESetupAnswer;
using shaderdoubles::SIncludeRequest;
using shaderfixture::CPipelineBuilder;
using shaderfixture::ShaderCreationFixture;

// Supplies what the tests share: the expected opening of a creation failure, and an output whose
// vertex side is always the function T while each test provides its own fragment function F. The
// tests first build components inside an update scope, then compile or describe the output after
// the scope has ended, and finally look at the setup, the cache, the log or the causes.
class ShaderCreationTest : public ShaderCreationFixture {
public:
  // S: the text of the causes that shader creation adds.
  std::string Failed(CShaderOutput *output) {
    // Both pointers are dereferenced, so the manager and the output's context must exist. Calling
    // this also compiles the manager, because Manager() does so when needed.
    return ShaderCreationFailureText(*Manager(), *OutputContext(output));
  }

  // An output on the simple pipeline whose position is Position transformed
  // by the constant "WorldViewProjection" and whose colour is the output
  // OutColor of the fragment function instance F.
  CShaderOutput *AddTransformedOutput(const std::string &name) {
    // The callers already hold an update scope when they get here, so this one is nested in
    // theirs.
    CUpdateScope scope;
    // The constant, the definition and T belong to the tree and not to one output. When T is
    // already there, a further output is only connected to it, so the names are not added a second
    // time.
    if (!At("/Shader/T")) {
      AddSource(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
          "WorldViewProjection"));
      // Position has three components, so P is extended with w = 1, which lets the translation
      // part of M take effect. The vector is the left operand of mul and so counts as a row
      // vector.
      AddDefinition("Transform", "void",
                    "out float4 ProjectedPosition, float4x4 M, float3 P",
                    "ProjectedPosition=mul(float4(P,1.0f),M);");
      AddFunction("T", "Transform",
                  {{"M", "WorldViewProjection"}, {"P", "Position"}});
    }
    CShaderOutput *output = AddOutput(name, kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "T/ProjectedPosition");
    // The connection goes by name: the caller's F must come from a definition with an output
    // called OutColor, whatever else it computes.
    Connect(output, "Fragment/Color", "F/OutColor");
    return output;
  }
};

// Texture coordinates, a define and a sampler reach a function of a library
// file whose includes come from the two include directories.
TEST_F(ShaderCreationTest, ASimplePipelineWithIncludesCompiles) {
  WriteInclude(true, "Common.hlsl",
               "float4 Brighten(float4 c, float g) { return c * g; }\n");
  WriteInclude(false, "Local.hlsl",
               "float4 LocalTint() { return float4(1.0f, 0.5f, 0.25f, 1.0f); "
               "}\n");
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    // The file is added beside the library and not inside it, which is why the function below is
    // reached with "Parent/Shading/Shine" instead of a plain name.
    testsupport::AddChildTo(*library->GetParent(),
                            std::make_unique<CFXFile>(testsupport::SourcePath(
                                "tests/shader/fixtures/Shading.fx")));
    AddVertexData("TexCoord", "TEXCOORD0");
    AddSource(std::make_unique<shaderdoubles::CTestSamplerSource>("Photo"));
    // Shine runs in the fragment stage while its UV is vertex data, so the coordinates have to
    // cross from the vertex stage. Gain is fed by D, which is looked for as a #define further
    // down.
    AddFunction("F", "Parent/Shading/Shine",
                {{"UV", "TexCoord"}, {"Gain", "D"}, {"Picture", "Photo"}},
                "Fragment");
    output = AddTransformedOutput("Out");
  }
  // This call compiles the output, after the scope has closed and with both include files already
  // written.
  CShaderSetup *setup = SetupOf(output);
  ASSERT_TRUE(setup);
  EXPECT_EQ(Factory()->nCreateGPUShader, 1);
  // The first flag tells angle brackets (true) from quotes (false). Two programs are compiled but
  // only these two requests are recorded, so the vertex program asks for no include. Comparing
  // vectors also fixes the order of the requests.
  EXPECT_EQ(Factory()->Includes,
            (std::vector<SIncludeRequest>{{"Common.hlsl", true, true},
                                          {"Local.hlsl", false, true}}));
  const auto *shader =
      dynamic_cast<shaderdoubles::CTestGPUShader *>(setup->GetGPUShader());
  ASSERT_TRUE(shader);
  ASSERT_EQ(shader->Programs.size(), 2u);
  const std::string &fragment = shader->Programs.at("Fragment");
  // The directives themselves must stand in the generated text: the files are left for the factory
  // to open and are not pasted in beforehand.
  EXPECT_NE(fragment.find("#include <Common.hlsl>"), std::string::npos)
      << fragment;
  EXPECT_NE(fragment.find("#include \"Local.hlsl\""), std::string::npos)
      << fragment;
  // The space after D keeps a longer macro name, such as one beginning with "De", from satisfying
  // the search.
  EXPECT_NE(fragment.find("#define D "), std::string::npos) << fragment;
  const auto *entry = EntryOf(output);
  ASSERT_TRUE(entry);
  // Only the setup of this one output uses the shader, so the count is exactly one.
  EXPECT_EQ(entry->nUser, 1u);
}

// Angle brackets open only in "SystemIncludeDirectory", quotes only in
// "LocalIncludeDirectory"; a manager without directories opens nothing and
// logs nothing.
TEST_F(ShaderCreationTest, IncludesOpenOnlyInTheirOwnDirectory) {
  testsupport::TempDir logFolder;
  testsupport::LogCapture log(logFolder);
  WriteInclude(true, "System.hlsl", "system text");
  WriteInclude(false, "Local.hlsl", "local text");
  {
    CUpdateScope scope;
    auto bare = std::make_unique<CShaderCodeManager>("BareManager", "HLSL");
    bare->AddReferenceString("Device", "/Engine/Device");
    engine->AddChild(std::move(bare));
  }
  auto *bare =
      dynamic_cast<CShaderCodeManagerContext *>(At("/Engine/BareManager"));
  ASSERT_TRUE(bare);
  // Manager() looks only at /Engine/ShaderManager, so this second manager has to be compiled by
  // hand.
  bare->RaiseState(ORVCS_COMPILED);
  // The text starts filled so that a successful open is seen to replace it: "before" becomes
  // "system text", not "beforesystem text".
  std::string text = "before";
  EXPECT_TRUE(Manager()->OpenShaderInclude(text, "System.hlsl", true));
  EXPECT_EQ(text, "system text");
  EXPECT_TRUE(Manager()->OpenShaderInclude(text, "Local.hlsl", false));
  EXPECT_EQ(text, "local text");
  // Local.hlsl does exist in the local folder, so the refusal in both forms comes from the manager
  // having no directories and not from a missing file.
  for (const bool system : {true, false})
    EXPECT_FALSE(bare->OpenShaderInclude(text, "Local.hlsl", system));
  // This has to be checked before the loop below, whose failing opens write to the same log.
  EXPECT_TRUE(log.Messages().empty());

  // The file of the other kind does not exist in the directory asked: the
  // open fails, logged with the directory's causes.
  for (const auto &[name, system] :
       {std::pair<std::string, bool>{"System.hlsl", false},
        std::pair<std::string, bool>{"Local.hlsl", true}}) {
    text = "kept";
    EXPECT_FALSE(Manager()->OpenShaderInclude(text, name, system));
    // A failed open leaves the caller's text untouched.
    EXPECT_EQ(text, "kept");
  }
  const std::vector<std::string> lines = log.Messages();
  const std::string prefix =
      "Failed to open an include of a shader file. The exception is:";
  // The size is asserted first because lines[0] is read next. The lines between the two fixed
  // texts are the directory's causes, which are left open here; only the two announcements, one
  // for each failed open, are counted.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], prefix);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), prefix), 2);
}

// The logged message is the fixed text, a line break and exactly the cause
// chain of the directory's exception.
TEST_F(ShaderCreationTest, AFailedIncludeLogsTheCauseChain) {
  testsupport::TempDir logFolder;
  testsupport::LogCapture log(logFolder);
  CShaderCodeManagerContext *manager = Manager();
  auto *directory = dynamic_cast<CDirectoryBaseContext *>(
      At("/Engine/ShaderManager/LocalIncludeDirectory"));
  ASSERT_TRUE(directory);
  std::string causes;
  // The expected chain is taken from the directory itself, asked for the same missing file, so the
  // test does not depend on how the platform words a missing file.
  try {
    directory->OpenForReading("Missing.hlsl",
                              std::ios_base::in | std::ios_base::binary);
  } catch (const CCausalException &exception) {
    causes = exception.FormatCauses();
  }
  // Without an exception the string would stay empty and the comparison below would have no chain
  // to check.
  ASSERT_FALSE(causes.empty());
  std::string text;
  EXPECT_FALSE(manager->OpenShaderInclude(text, "Missing.hlsl", false));
  std::string logged;
  // The log hands out single lines, so they are joined again with a break after each. Causes that
  // already end in a break leave an empty last line, which accounts for the extra break in the
  // expected text: "A\n" is logged as the lines "A" and "", and joined to "A\n\n".
  for (const std::string &line : log.Messages())
    logged += line + "\n";
  EXPECT_EQ(logged,
            "Failed to open an include of a shader file. The exception is:\n" +
                causes + "\n");
}

// Each failure of shader creation: the causes, outermost first, and what
// stays behind.
TEST_F(ShaderCreationTest, FailuresCarryTheirCausesInOrder) {
  CShaderOutput *output = nullptr;
  CShaderOutput *mismatched = nullptr;
  CShaderOutput *undescribable = nullptr;
  {
    // Three outputs are prepared together: one that can compile, one bound to a different manager
    // than its pack, and one whose stage wants a language its function lacks.
    CUpdateScope scope;
    AddDefinition("Tinted", "void", "out float4 OutColor, float4 Tint",
                  "OutColor=Tint;");
    AddFunction("F", "Tinted", {{"Tint", "K4"}}, "Fragment");
    output = AddTransformedOutput("Out");
    auto other = std::make_unique<CShaderCodeManager>("OtherManager", "HLSL");
    other->AddReferenceString("Device", "/Engine/Device");
    engine->AddChild(std::move(other));
    mismatched = AddTransformedOutput("Mismatched");
    mismatched->AddReferenceString("ShaderManager", "/Engine/OtherManager");
    const std::string fixedFunction =
        AddPipeline(CPipelineBuilder("FixedFunction")
                        .Stage("Vertex", false, true)
                        .ConstantInput("Vertex", "Constant", -1)
                        .Output("Vertex", "Color")
                        .Build());
    AddFunction("FF", "Scale", {{"Value", "K4"}});
    undescribable = AddOutput("Undescribable", fixedFunction);
    Connect(undescribable, "Vertex/Color", "FF/Result");
  }
  CShaderOutputContext *context = OutputContext(output);
  ASSERT_TRUE(context && Manager() && Factory());
  // The baseline for the cache: the failing creations below must not leave an entry behind.
  const std::size_t entries = GetShaderCache().GetEntryCount();
  // Runs a step and returns its causes. A step that does not throw yields the text "no failure",
  // so a missing exception shows up as an ordinary mismatch.
  const auto failure = [&](const std::function<void()> &step) {
    try {
      step();
    } catch (const CCausalException &exception) {
      return exception.FormatCauses();
    }
    return std::string("no failure");
  };
  const std::string s = Failed(output);

  // No shader manager bound: false without a message.
  EXPECT_FALSE(CShaderOutputContext().DoCompile());

  // The manager of the output is not the pack's.
  CShaderOutputContext *mismatchedContext = OutputContext(mismatched);
  // The output is raised only to resolved and DoCompile is called directly, so the causes come
  // without the framework's line that CreationFailure has to cut off.
  mismatchedContext->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(failure([&] { mismatchedContext->DoCompile(); }),
            "Failed to compile the shader output context at path " +
                mismatchedContext->GetPathString() +
                ".\nReason: The shader manager bound at the shader output "
                "does not match the shader manager bound at the shader "
                "pack.\n");
  EXPECT_FALSE(mismatchedContext->GetShaderSetup());

  // An unresolved output, or a manager that is not compiled.
  context->LowerState(ORVCS_DEFINED);
  EXPECT_EQ(failure([&] { Manager()->CreateShader(context); }),
            s + "\nReason: The shader manager context is not compiled or "
                "the output context is not resolved.\n");
  // The same unresolved output, asked for one layer further down: the description refuses it by
  // itself and with a different text from CreateShader.
  SSetupValueTable values;
  EXPECT_EQ(failure([&] {
              BuildShaderDescription(*Manager(), *context, values, "HLSL");
            }),
            "Failed to create a shader for the output in the context at "
            "path " +
                context->GetPathString() +
                ".\nReason: An intermediate representation of the required "
                "shader could not be created.\nThe given shader output "
                "context is not resolved.\n");
  // With the output resolved again, the state of the other manager is the one remaining cause for
  // the next refusal.
  context->RaiseState(ORVCS_RESOLVED);
  auto *other =
      dynamic_cast<CShaderCodeManagerContext *>(At("/Engine/OtherManager"));
  ASSERT_TRUE(other);
  other->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(failure([&] { other->CreateShader(context); }),
            ShaderCreationFailureText(*other, *context) +
                "\nReason: The shader manager context is not compiled or "
                "the output context is not resolved.\n");

  // The stages cannot be described: their causes pass unchanged.
  EXPECT_EQ(CreationFailure(undescribable),
            "Failed to create a shader for the output in the context at "
            "path " +
                OutputContext(undescribable)->GetPathString() +
                ".\nReason: An intermediate representation of the required "
                "shader could not be created.\nFailed to construct a "
                "description of the stage Vertex.\nReason: The function at "
                "path " +
                At("/Shader/FF")->GetPathString() +
                " does not provide an implementation for the shading "
                "language FixedFunction.\n");

  // The factory fails with an error, or makes no shader.
  Factory()->Answer = shaderdoubles::EShaderAnswer::Null;
  EXPECT_EQ(CreationFailure(output),
            s + "\nReason: Construction of the GPU shader has failed for an "
                "unknown reason.\n");
  EXPECT_EQ(GetShaderCache().GetEntryCount(), entries);
  // The factory is set back to compiling, so the next failure comes from the source text. The
  // earlier failure leaves the output below compiled, which lets the same output be tried again.
  Factory()->Answer = shaderdoubles::EShaderAnswer::Compile;
  {
    CUpdateScope scope;
    // The body lacks the right side of its assignment, so the stages can still be described and
    // only the compiler rejects it. Broken keeps an output named OutColor, so the connection to
    // "F/OutColor" still has a target.
    AddDefinition("Broken", "void", "out float4 OutColor", "OutColor=;");
    AddFunction("F", "Broken", {}, "Fragment");
  }
  const std::string broken = CreationFailure(output);
  // Only the beginning is compared, because what follows the last "Reason: " is the compiler's own
  // message.
  EXPECT_EQ(broken.rfind(s + "\nReason: A GPU shader could not be created.\n"
                             "Failed to create a Fragment shader.\nReason: ",
                         0),
            0u)
      << broken;
  EXPECT_EQ(GetShaderCache().GetEntryCount(), entries);
}

// A factory that asks for a code manager refuses any other manager.
TEST_F(ShaderCreationTest, TheFactoryNeedsACodeManager) {
  SSetupValueTable values;
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    AddDefinition("Tinted", "void", "out float4 OutColor, float4 Tint",
                  "OutColor=Tint;");
    AddFunction("F", "Tinted", {{"Tint", "K4"}}, "Fragment");
    output = AddTransformedOutput("Out");
  }
  // The description is made without the manager and is valid, so the refusal below can come only
  // from the context passed beside it.
  const auto description = Describe(output, values);
  ASSERT_TRUE(description);
  CContext plain;
  try {
    // The result is deleted so that an unexpected success reports a failure without also leaking
    // the shader.
    delete Factory()->CreateGPUShader(*description, &plain);
    ADD_FAILURE() << "created";
  } catch (const CCausalException &exception) {
    EXPECT_EQ(exception.FormatCauses(),
              "Failed to create a shader.\nReason: The provided shader "
              "manager is not a shader code manager.\n");
  }
}

} // namespace
