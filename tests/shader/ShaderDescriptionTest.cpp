// ShaderDescriptionTest.cpp: the descriptions of the stages of shader
// outputs: inputs and setup values, functions and their calls, variables,
// includes, interpolators across stages, the failures and the order of
// descriptions.
#include "shader/ShaderDescription.h"

#include "shader/DeclaratorContextHLSL.h"
#include "shader/SetupValueTable.h"

#include "image/RenderTarget.h"

#include "geometry/EmptyGeometryStreamData.h"

#include "function/FXFile.h"
#include "function/FunctionContext.h"
#include "function/FunctionOutputData.h"
#include "function/GeometryImplementation.h"

#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/TypeNames.h"
#include "foundation/VectorType.h"

#include "tests/shader/ShaderAssignmentFixture.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <typeinfo>

namespace {

using shaderfixture::CPipelineBuilder;
using Texts = std::vector<std::string>;

// The shared definitions and sources, with Accumulate and the vertex data
// Normal.
class ShaderDescriptionTest : public shaderfixture::ShaderAssignmentFixture {
public:
  // The base tree and the shared sources come first, and the additions follow in an update scope
  // of their own. Accumulate has an inout value and Write an inout texture; both are declared
  // without a body because these tests examine descriptions and do not compile the functions.
  void SetUp() override {
    ShaderAssignmentFixture::SetUp();
    AddSharedSources();
    CUpdateScope scope;
    AddDefinition("Accumulate", "void", "inout float4 Sum, float4 Add");
    AddDefinition("Write", "void",
                  "out float4 Color, inout RWTexture2D<float4> Target");
    AddVertexData("Normal", "NORMAL0");
  }

  // Describes into the fixture's own value table, so expectations on values refer to the output
  // described last. Tests that compare several descriptions look only at the returned objects.
  std::unique_ptr<SShaderDescription> Describe(CShaderOutput *output) {
    return ShaderAssignmentFixture::Describe(output, values);
  }

  // The causes DescribeShaderStages gives for a failure of the stage
  // description with the reason.
  std::string StageFailure(CShaderOutput *output, const std::string &stage,
                           const std::string &reason) {
    return "Failed to create a shader for the output in the context at "
           "path " +
           OutputContext(output)->GetPathString() +
           ".\nReason: An intermediate representation of the required shader "
           "could not be created.\nFailed to construct a description of the "
           "stage " +
           stage + ".\nReason: " + reason + "\n";
  }

  // A missing context yields a readable text instead of a null access, so a mistyped path shows up
  // in the compared message.
  std::string PathAt(const std::string &path) {
    CContext *context = At(path);
    return context ? context->GetPathString() : "(no context at " + path + ")";
  }

  SSetupValueTable values;
};

// Read-write texture data whose context compiles on its own and holds no
// value.
class CValuelessTextureData : public CReadWriteTextureData {
public:
  explicit CValuelessTextureData(const std::string &name)
      : CReadWriteTextureData(name) {}
  // Uses the bindings of the plain component, so the context does not need what the texture
  // classes would otherwise bind.
  const CBindingTable &GetBindingTable() const override {
    return CComponent::GetStaticBindingTable();
  }
  // A plain data source context with nothing set in it. The ValuelessUniform case relies on the
  // setup value table refusing this source.
  CContext *CreateContext() override { return new CDataSourceContext(); }
};

// The reference points into the description, which therefore has to outlive it. An unknown name is
// recorded as a failure and answered with the first stage so that the test can go on, which
// requires at least one stage.
const SShaderStageDescription &StageOf(const SShaderDescription &description,
                                       const std::string &name) {
  for (const auto &stage : description.vpStage)
    if (stage->Name == name)
      return *stage;
  ADD_FAILURE() << "no stage " << name;
  return *description.vpStage.front();
}

// A name's position in the result is its identifier number, the number that vArgument, vInOutCopy
// and SourceIdentifier use.
Texts IdentifierNames(const SShaderStageDescription &stage) {
  Texts names;
  for (const SIdentifier &identifier : stage.vIdentifier)
    names.push_back(identifier.Name);
  return names;
}

// Per parameter description: its class without the "CShader"/"C" prefix,
// "out" or "in", its variable and its parameter index.
Texts Parameters(const SShaderStageDescription &stage) {
  Texts texts;
  for (const auto &description : stage.vpParameterDescription) {
    std::string name = GetReadableClassName(typeid(*description));
    // "CShaderOutputDescription" has "Shader" at position 1 and loses seven characters, giving
    // "OutputDescription". "CInterpolatorDescription" has none, so only the leading C is cut.
    name = name.substr(name.rfind("Shader") == 1 ? 7 : 1);
    // A description refers to its variable by number, so the name is looked up in the identifiers
    // of the same stage. A description must therefore be shown with the stage it belongs to.
    texts.push_back(name + (description->Output ? " out " : " in ") +
                    stage.vIdentifier[description->Identifier].Name + " " +
                    std::to_string(description->ParameterIndex));
  }
  return texts;
}

// The identifier numbers of the variables of the names.
std::vector<int> Numbers(const SShaderStageDescription &stage,
                         const Texts &names) {
  std::vector<int> numbers;
  for (const std::string &name : names) {
    const Texts all = IdentifierNames(stage);
    const auto found = std::find(all.begin(), all.end(), name);
    // A name without a variable becomes -2, which is no position in the list, so it appears as a
    // mismatch in the compared numbers.
    numbers.push_back(
        found == all.end() ? -2 : static_cast<int>(found - all.begin()));
  }
  return numbers;
}

TEST_F(ShaderDescriptionTest, PipelineInputsCountTheirUsesAgainstTheLimit) {
  struct SCase {
    std::int32_t Limit;
    const char *Failing; // the data source over the limit, or none
  };
  // Both arguments of S pass through the one limited input, K4 before K. A limit of 1 admits K4
  // and fails at K, a limit of 0 fails already at K4, and -1 sets no limit.
  const std::vector<SCase> cases = {{1, "K"}, {0, "K4"}, {-1, nullptr}};
  std::vector<CShaderOutput *> made;
  {
    CUpdateScope scope;
    AddFunction("S", "Scale", {{"Value", "K4"}, {"Factor", "K"}});
    for (const SCase &c : cases) {
      // One is added so that the name has no minus sign: the limits 1, 0 and -1 give Limit2,
      // Limit1 and Limit0. The path below has to be built in the same way.
      const std::string name = "Limit" + std::to_string(c.Limit + 1);
      const std::string pipeline =
          AddPipeline(CPipelineBuilder(name)
                          .Stage("Vertex", false)
                          .ConstantInput("Vertex", "Limited", c.Limit)
                          .Output("Vertex", "Color")
                          .Build());
      made.push_back(AddOutput(name, pipeline));
      Connect(made.back(), "Vertex/Color", "S/Result");
    }
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SCase &c = cases[i];
    const std::string pipeline =
        "/Engine/Pipelines/Limit" + std::to_string(c.Limit + 1);
    // Failing only decides whether a failure is expected. The message names the pipeline input and
    // its limit, not the data source that went over it.
    if (c.Failing) {
      EXPECT_EQ(DescriptionFailure(made[i]),
                StageFailure(made[i], "Vertex",
                             "There are too many input parameters using the "
                             "pipeline input at path " +
                                 PathAt(pipeline + "/Vertex/Limited") +
                                 ". At most " + std::to_string(c.Limit) +
                                 " are allowed."))
          << c.Limit;
      continue;
    }
    const auto description = Describe(made[i]);
    // The two sources get the parameter indices 0 and 1 because they count as uses of the same
    // pipeline input. The output starts again at 0.
    EXPECT_EQ(Parameters(StageOf(*description, "Vertex")),
              (Texts{"InputDescription in K4 0", "InputDescription in K 1",
                     "OutputDescription out Result_000 0"}));
  }
}

TEST_F(ShaderDescriptionTest, SimplePipelineInputsFillTheSetupValues) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    AddFunction("A", "Scale", {{"Value", "K4"}, {"Factor", "D"}});
    // B takes the result of A, so the stage has to call the same definition twice, in this order,
    // and hand a temporary from one call to the next.
    AddFunction("B", "Scale", {{"Value", "A/Result"}, {"Factor", "K"}});
    output = AddOutput("Out");
    Connect(output, "Vertex/ProjectionSpacePosition", "B/Result");
  }
  const auto description = Describe(output);
  ASSERT_EQ(description->vpStage.size(), 2u);
  EXPECT_EQ(description->ShadingLanguage, "HLSL");
  const SShaderStageDescription &vertex = StageOf(*description, "Vertex");
  // Each pipeline input counts its own uses: K4 and K through "Constant",
  // D through "Define".
  EXPECT_EQ(
      Parameters(vertex),
      (Texts{"InputDescription in K4 0", "InputDescription in D 0",
             "InputDescription in K 1", "OutputDescription out Result_001 0"}));
  // The positions are the numbers used below: K4, D and K are 0 to 2, the result of A is 3, that
  // of B is 4, and the variable of the output parameter is 5.
  EXPECT_EQ(IdentifierNames(vertex),
            (Texts{"K4", "D", "K", "Result", "Result_000", "Result_001"}));
  // One implementation serves both calls.
  ASSERT_EQ(vertex.vpFunctionImplementation.size(), 1u);
  ASSERT_EQ(vertex.vInvocation.size(), 2u);
  EXPECT_EQ(vertex.vInvocation[0].ImplementationIndex, 0);
  EXPECT_EQ(vertex.vInvocation[1].ImplementationIndex, 0);
  // The result comes first in the arguments. A writes 3 from K4 (0) and D (1); B writes 4 from the
  // result of A (3) and K (2).
  EXPECT_EQ(vertex.vInvocation[0].vArgument, (std::vector<int>{3, 0, 1}));
  EXPECT_EQ(vertex.vInvocation[1].vArgument, (std::vector<int>{4, 3, 2}));
  // The cast depends on the output description being the last parameter, as the list above shows.
  const auto &source = static_cast<const CShaderOutputDescription &>(
      *vertex.vpParameterDescription.back());
  // The output parameter Result_001 is filled from Result_000, number 4, which is the result of
  // the last call.
  EXPECT_EQ(source.SourceIdentifier, 4);
  // The uniform inputs in step: IDs 0 and 1 are K4 and K.
  ASSERT_EQ(values.vpValue.size(), 2u);
  EXPECT_EQ(values.vpValue[0],
            dynamic_cast<CDataSourceContext *>(At("/Shader/K4"))->GetValue());
  EXPECT_EQ(values.vpValue[1],
            dynamic_cast<CDataSourceContext *>(At("/Shader/K"))->GetValue());
  // Each value is paired with the place that uses it. Both belong to stage 0, at positions 0 and
  // 2; position 1 is D, which brings no setup value.
  ASSERT_EQ(description->vSetupDataUse.size(), 2u);
  EXPECT_EQ(description->vSetupDataUse[0], (SSetupDataUse{0, 0}));
  EXPECT_EQ(description->vSetupDataUse[1], (SSetupDataUse{0, 2}));
  EXPECT_TRUE(values.FunctionSet.empty());
  // Nothing is connected to the fragment stage, yet the stage is still described, with no
  // parameters.
  EXPECT_TRUE(StageOf(*description, "Fragment").vpParameterDescription.empty());
  // A second description starts from an empty table.
  Describe(output);
  // Were the table not emptied first, the two values would be entered again and the count would be
  // 4.
  EXPECT_EQ(values.vpValue.size(), 2u);
}

TEST_F(ShaderDescriptionTest, CPUEvaluatedOutputsBringTheirFunction) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    // T is evaluated outside the shader and G inside it, so the stage sees T/r as a plain input.
    // The source K feeds only T and must not show up as a value of its own.
    AddFunction("T", "Twice", {{"x", "K"}});
    AddFunction("G", "Scale", {{"Factor", "T/r"}});
    output = AddOutput("Out");
    Connect(output, "Vertex/ProjectionSpacePosition", "G/Result");
  }
  const auto description = Describe(output);
  auto *result = dynamic_cast<CFunctionOutputContext *>(At("/Shader/T/r"));
  ASSERT_TRUE(result && result->GetFunctionContext());
  // The set holds the function context that produces r, because the value in the table is only
  // current once that function has been evaluated.
  EXPECT_EQ(values.FunctionSet.size(), 1u);
  EXPECT_EQ(values.FunctionSet.count(result->GetFunctionContext()), 1u);
  // The single value is that of r. K stays behind the function T, and the Value parameter of G,
  // which is given no source here, takes no place in the table either.
  ASSERT_EQ(values.vpValue.size(), 1u);
  EXPECT_EQ(values.vpValue[0],
            dynamic_cast<CDataSourceContext *>(At("/Shader/T/r"))->GetValue());
  EXPECT_EQ(Parameters(StageOf(*description, "Vertex")).front(),
            "InputDescription in r 0");
}

TEST_F(ShaderDescriptionTest, InOutParametersCopyValuesAndShareStreams) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    const std::string pipeline =
        AddPipeline(CPipelineBuilder("Streams")
                        .Stage("Vertex")
                        .Input<CGeometryStreamInputContext,
                               CGeometryStreamDeclaratorContextHLSL>(
                            "Vertex", "GeometryStream", 1)
                        .Output("Vertex", "Color")
                        .Build());
    // An inout parameter appears twice: its incoming side is assigned under the name with the
    // "_in_" prefix, its outgoing side is read under the plain name, as in "Acc/Sum". K4 feeds
    // both Sum and Add.
    AddFunction("Acc", "Accumulate", {{"_in_Sum", "K4"}, {"Add", "K4"}});
    AddFunction("E1", "Emit", {{"_in_Stream", "S"}});
    AddFunction("E2", "Emit", {{"_in_Stream", "E1/Stream"}});
    output = AddOutput("Out", pipeline);
    // Two sources go to the same pipeline output under the indices 0 and 1, which keeps both
    // Accumulate and the two Emit calls in the stage.
    Connect(output, "Vertex/Color", "Acc/Sum", 0);
    Connect(output, "Vertex/Color", "E2/Color", 1);
  }
  const auto description = Describe(output);
  const SShaderStageDescription &vertex = StageOf(*description, "Vertex");
  // Numbered from 0: the inputs K4 and S, then the variables written by the three calls, Sum,
  // Color and Color_000, and finally Sum_000 and Color_001 for the two output parameters.
  EXPECT_EQ(
      IdentifierNames(vertex),
      (Texts{"K4", "S", "Sum", "Color", "Color_000", "Sum_000", "Color_001"}));
  ASSERT_EQ(vertex.vInvocation.size(), 3u);
  // Accumulate: the value's output is a new temporary, filled from the input
  // before the call.
  const SFunctionInvocation &accumulate = vertex.vInvocation[0];
  EXPECT_EQ(accumulate.vArgument, (std::vector<int>{2, 0}));
  // The pair reads target, then source: 2 (Sum) is filled from 0 (K4). Without the copy the call
  // would write to K4 itself, which is also its Add argument.
  EXPECT_EQ(accumulate.vInOutCopy, (std::vector<std::pair<int, int>>{{2, 0}}));
  // Emit twice: the stream stays the input's variable, also for E2.
  for (std::size_t i : {1, 2}) {
    // The calls write different colours, 3 and then 4, but both pass the stream as variable 1. A
    // copy would split the stream, so no copy is listed for them.
    EXPECT_EQ(vertex.vInvocation[i].vArgument,
              (std::vector<int>{i == 1 ? 3 : 4, 1}))
        << i;
    EXPECT_TRUE(vertex.vInvocation[i].vInOutCopy.empty()) << i;
  }
  // Three calls need two implementations, since both Emit calls use the same one.
  EXPECT_EQ(vertex.vpFunctionImplementation.size(), 2u);
}

TEST_F(ShaderDescriptionTest, SourcesOfOneNameGetNumberedVariables) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    AddFloat4Constant("Color");
    AddFunction("Sh", "Shade", {{"Tint", "Color"}});
    output = AddOutput("Out");
    Connect(output, "Vertex/ProjectionSpacePosition", "Sh/Color");
  }
  const auto description = Describe(output);
  // Three variables would all be called Color: the constant, the output of Shade and the output
  // parameter. The first keeps the plain name and the later ones are numbered from _000.
  EXPECT_EQ(IdentifierNames(StageOf(*description, "Vertex")),
            (Texts{"Color", "Color_000", "Color_001"}));
}

TEST_F(ShaderDescriptionTest, IncludesAreSortedWithoutDuplicates) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    // Common.hlsl occurs in FileA with quotes and with angle brackets, and again with quotes in
    // FileB. The two forms are different includes and both stay, while the repeated quoted form is
    // listed once.
    const std::pair<const char *, const char *> files[] = {
        {"FileA", "#include \"Common.hlsl\"\n#include <Common.hlsl>\n"
                  "#include \"Zeta.hlsl\"\n"
                  "void FromA(out float4 Color){Color=float4(0,0,0,0);}\n"
                  "void AlsoA(out float4 Color, float4 Value){Color=Value;}\n"},
        {"FileB",
         "#include \"Common.hlsl\"\n#include \"Alpha.hlsl\"\n"
         "void FromB(out float4 Color, float4 Value){Color=Value;}\n"}};
    for (const auto &[name, text] : files) {
      auto file = std::make_unique<CFXFile>();
      // The component's name is what the references "FileA/FromA" and "FileB/FromB" look for, so
      // it has to be set although the text comes from no file on disk.
      file->SetName(name);
      ParseFXFile(*file, text);
      library->AddChild(std::move(file));
    }
    AddFunction("FA", "FileA/FromA");
    // A second definition of FileA: its includes are listed once all the
    // same.
    AddFunction("FA2", "FileA/AlsoA", {{"Value", "FA/Color"}});
    // The functions form a chain, so describing the one connected output brings in all three
    // definitions and with them the includes of both files.
    AddFunction("FB", "FileB/FromB", {{"Value", "FA2/Color"}});
    output = AddOutput("Out");
    Connect(output, "Vertex/ProjectionSpacePosition", "FB/Color");
  }
  const auto description = Describe(output);
  Texts includes;
  for (const SInclude &include : StageOf(*description, "Vertex").vInclude)
    includes.push_back((include.System ? "<" : "\"") + include.Path.string());
  // The order is by path first: Alpha, Common, Zeta. For the equal path Common.hlsl the quoted
  // form comes before the one in angle brackets.
  EXPECT_EQ(includes, (Texts{"\"Alpha.hlsl", "\"Common.hlsl", "<Common.hlsl",
                             "\"Zeta.hlsl"}));
  // Includes belong to the stage whose functions need them, and no function runs in the fragment
  // stage here.
  EXPECT_TRUE(StageOf(*description, "Fragment").vInclude.empty());
}

TEST_F(ShaderDescriptionTest, IncomingInterpolatorsFollowTheirElementOrder) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    // "FromGeometry" is the first element of the fragment stage, although
    // the fragment function needs Position, from the vertex stage, first.
    const std::string pipeline =
        AddPipeline(CPipelineBuilder("TwoSenders")
                        .Stage("Vertex")
                        .VertexInput("Vertex")
                        .Stage("Geometry")
                        .Stage("Fragment")
                        .Output("Fragment", "Color")
                        .Interpolator("Geometry", "Fragment")
                        .Interpolator("Vertex", "Fragment")
                        .Build());
    // Sh runs in the geometry stage and its colour is used in the fragment stage, while Position
    // comes straight from the vertex stage. The fragment stage therefore receives data from two
    // senders.
    AddFunction("Sh", "Shade", {{"Tint", "K4"}}, "Geometry");
    AddFunction("F", "Shade", {{"Point", "Position"}, {"Tint", "Sh/Color"}},
                "Fragment");
    output = AddOutput("Out", pipeline);
    Connect(output, "Fragment/Color", "F/Color");
  }
  const auto description = Describe(output);
  const SShaderStageDescription &fragment = StageOf(*description, "Fragment");
  // Each sender numbers its registers from 0, so both arrive as Interpolator0 with index 0. Only
  // the variable of the second is renamed within this stage; the order is that of the Interpolator
  // calls above, geometry first.
  EXPECT_EQ(Parameters(fragment),
            (Texts{"InterpolatorDescription in Interpolator0 0",
                   "InterpolatorDescription in Interpolator0_000 0",
                   "OutputDescription out Color_001 0"}));
  // Each received value has a variable of its own beside that of its register: Color for the
  // result of Sh and Position for the vertex data. Color_000 is the result of F and Color_001 the
  // output parameter.
  EXPECT_EQ(IdentifierNames(fragment),
            (Texts{"Color", "Interpolator0", "Position", "Interpolator0_000",
                   "Color_000", "Color_001"}));
  // On the sending side the register keeps its plain name, since a renaming in the fragment stage
  // concerns only that stage's variables.
  EXPECT_EQ(Parameters(StageOf(*description, "Geometry")).back(),
            "InterpolatorDescription out Interpolator0 0");
}

TEST_F(ShaderDescriptionTest, FailuresNameTheStageAndTheOutput) {
  using T = ShaderDescriptionTest;
  // Interpolators of an unknown mode carry nothing.
  const auto uncarried = [](const std::string &name) {
    return CPipelineBuilder(name)
        .Stage("Vertex")
        .VertexInput("Vertex")
        .Stage("Fragment")
        .Output("Fragment", "Color")
        .Interpolator("Vertex", "Fragment", false,
                      static_cast<ORV_INTERPOLATOR_MODE>(2))
        .Build();
  };
  // One failing pipeline with the wiring that leads to the failure. The reason is a function
  // because the paths in it can be looked up only after the tree has been built.
  struct SCase {
    const char *Name;
    std::unique_ptr<CPipeline> Pipeline;
    // Adds the functions and connects the output.
    std::function<void(T &, CShaderOutput *)> Wire;
    const char *Stage;
    std::function<std::string(T &)> Reason;
  };
  // The cases hold a unique_ptr and cannot be copied, so they are pushed one by one; an
  // initializer list would have to copy them.
  std::vector<SCase> cases;
  // K4 reaches an input built with a final false, unlike the constant inputs of the other cases.
  // The input accepts the source but has no declaration to offer for it.
  cases.push_back(
      {"UndeclaredInput",
       CPipelineBuilder("UndeclaredInput")
           .Stage("Vertex", false)
           .ConstantInput("Vertex", "Bare", -1, false)
           .Output("Vertex", "Color")
           .Build(),
       [](T &t, CShaderOutput *output) {
         t.AddFunction("UI", "Scale", {{"Value", "K4"}});
         Connect(output, "Vertex/Color", "UI/Result");
       },
       "Vertex",
       [](T &t) {
         return "The pipeline input at path " +
                t.PathAt("/Engine/Pipelines/UndeclaredInput/Vertex/Bare") +
                " was unable to provide a declaration for the data source at "
                "path " +
                t.PathAt("/Shader/K4") + " using shading language HLSL.";
       }});
  // The texture input can declare its source, so description gets as far as the value table. The
  // source there is the valueless one, which is what fails.
  cases.push_back(
      {"ValuelessUniform",
       CPipelineBuilder("ValuelessUniform")
           .Stage("Vertex")
           .Input<CReadWriteTextureInputContext,
                  CReadWriteTextureDeclaratorContextHLSL>("Vertex", "Target",
                                                          -1)
           .Output("Vertex", "Color")
           .Build(),
       [](T &t, CShaderOutput *output) {
         t.AddSource(std::make_unique<CValuelessTextureData>("Texture"));
         t.AddFunction("W", "Write", {{"_in_Target", "Texture"}});
         Connect(output, "Vertex/Color", "W/Color");
       },
       "Vertex",
       [](T &t) {
         return "The data source at path " + t.PathAt("/Shader/Texture") +
                " could not be added to the setup value table.";
       }});
  // The stage asks for the language FixedFunction, which the shared definition Scale does not
  // implement. The function is named in the reason, not the pipeline input.
  cases.push_back(
      {"FixedFunction",
       CPipelineBuilder("FixedFunction")
           .Stage("Vertex", false, true)
           .ConstantInput("Vertex", "Constant", -1)
           .Output("Vertex", "Color")
           .Build(),
       [](T &t, CShaderOutput *output) {
         t.AddFunction("FF", "Scale", {{"Value", "K4"}});
         Connect(output, "Vertex/Color", "FF/Result");
       },
       "Vertex",
       [](T &t) {
         return "The function at path " + t.PathAt("/Shader/FF") +
                " does not provide an implementation for the shading "
                "language FixedFunction.";
       }});
  // The counterpart of UndeclaredInput on the way out: the function can be called, but the output
  // built with a final false has no declaration for its result.
  cases.push_back(
      {"UndeclaredOutput",
       CPipelineBuilder("UndeclaredOutput")
           .Stage("Vertex")
           .Output("Vertex", "Color", -1, false)
           .Build(),
       [](T &t, CShaderOutput *output) {
         t.AddFunction("UO", "Scale", {{"Value", "K4"}});
         Connect(output, "Vertex/Color", "UO/Result");
       },
       "Vertex",
       [](T &t) {
         return "The pipeline output at path " +
                t.PathAt("/Engine/Pipelines/UndeclaredOutput/Vertex/Color") +
                " was unable to provide a declaration for the data source at "
                "path " +
                t.PathAt("/Shader/UO/Result") + " using shading language HLSL.";
       }});
  // Position is connected to the fragment output without a function between them. Since the
  // interpolator does not carry it, the stage has no variable from which to fill the output.
  cases.push_back(
      {"UncarriedOutput", uncarried("UncarriedOutput"),
       [](T &, CShaderOutput *output) {
         Connect(output, "Fragment/Color", "Position");
       },
       "Fragment",
       [](T &t) {
         return "The data source at path " + t.PathAt("/Shader/Position") +
                " is an output of this stage but for an unknown reason it is "
                "not associated with an identifier in this stage.";
       }});
  // The same missing transport, but here a function reads Position. The failure is therefore found
  // at the function's input and names the function as well as the source.
  cases.push_back(
      {"UncarriedInput", uncarried("UncarriedInput"),
       [](T &t, CShaderOutput *output) {
         t.AddFunction("UC", "Shade", {{"Point", "Position"}}, "Fragment");
         Connect(output, "Fragment/Color", "UC/Color");
       },
       "Fragment",
       [](T &t) {
         return "The data source at path " + t.PathAt("/Shader/Position") +
                " is bound to an input of the function context at path " +
                t.PathAt("/Shader/UC") +
                " but it is not available in this stage.";
       }});
  std::vector<CShaderOutput *> made;
  {
    CUpdateScope scope;
    for (SCase &c : cases) {
      // The pipeline is moved into the tree, so the case's own pointer is empty from here on. The
      // name, stage and reason remain usable below.
      made.push_back(AddOutput(c.Name, AddPipeline(std::move(c.Pipeline))));
      // All cases share one tree, which is why each one wires functions under names of its own,
      // such as UI, W and FF.
      c.Wire(*this, made.back());
    }
  }
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(DescriptionFailure(made[i]),
              StageFailure(made[i], cases[i].Stage, cases[i].Reason(*this)))
        << cases[i].Name;
}

TEST_F(ShaderDescriptionTest, AnUnresolvedOutputIsRefused) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    output = AddOutput("Out");
  }
  CShaderOutputContext *context = OutputContext(output);
  // Any state below resolved is refused; the output is lowered because it may already have been
  // resolved when the update scope ended.
  context->LowerState(ORVCS_DEFINED);
  // The assignment stays empty because the refusal has to come from the state of the output,
  // before the assignment plays a part.
  SPipelineAssignment assignment;
  try {
    DescribeShaderStages(assignment, values, context, "HLSL");
    // Reached only when no exception was thrown, which would otherwise let the test pass without
    // checking anything.
    ADD_FAILURE() << "described";
  } catch (const CCausalException &e) {
    EXPECT_EQ(e.FormatCauses(),
              "Failed to create a shader for the output in the context at "
              "path " +
                  context->GetPathString() +
                  ".\nReason: An intermediate representation of the required "
                  "shader could not be created.\nThe given shader output "
                  "context is not resolved.\n");
  }
}

TEST_F(ShaderDescriptionTest, OutputsDifferingInNamesOnlyAreEqual) {
  std::vector<CShaderOutput *> made;
  {
    CUpdateScope scope;
    AddFloat4Constant("Other");
    AddFunction("Sh1", "Shade", {{"Tint", "K4"}});
    AddFunction("Sh2", "Shade", {{"Tint", "Other"}});
    // Sh3 has Position as a second source, so its stage holds more variables than those of Sh1 and
    // Sh2, which differ only in the name of their constant.
    AddFunction("Sh3", "Shade", {{"Tint", "K4"}, {"Point", "Position"}});
    for (const char *function : {"Sh1", "Sh2", "Sh3"}) {
      made.push_back(AddOutput(std::string("Out") + function));
      Connect(made.back(), "Vertex/ProjectionSpacePosition",
              std::string(function) + "/Color");
    }
  }
  const auto first = Describe(made[0]);
  const auto second = Describe(made[1]);
  const auto third = Describe(made[2]);
  const SShaderStageDescription &vertex = StageOf(*first, "Vertex");
  // Makes sure that the names really differ, K4 against Other; with equal names the comparison
  // below would prove nothing.
  ASSERT_NE(IdentifierNames(vertex),
            IdentifierNames(StageOf(*second, "Vertex")));
  for (std::size_t i = 0; i < first->vpStage.size(); ++i) {
    bool less = true;
    // Less returns true when the stages are equal and gives the order through its second argument.
    // That argument matters only when the return value is false, so it is not checked here.
    EXPECT_TRUE(first->vpStage[i]->Less(*second->vpStage[i], less)) << i;
  }
  // More variables: the counts decide.
  bool less = false;
  // The flag is false before this call and true before the reverse one, so both expected results
  // must have been written by Less: the stage with fewer variables comes first.
  EXPECT_FALSE(vertex.Less(StageOf(*third, "Vertex"), less));
  EXPECT_TRUE(less);
  EXPECT_FALSE(StageOf(*third, "Vertex").Less(vertex, less));
  EXPECT_FALSE(less);
}

TEST_F(ShaderDescriptionTest, GeometryPipelineStagesAppendToEarlierOnes) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    // The two structures describe the vertices on either side of the geometry function: three
    // components each for position and normal going in, a projected position and two texture
    // coordinates coming out.
    CStructure input("SInputVertex", 2);
    input.AddMember(CVectorType(3, ORVSST_FLOAT), "Position");
    input.AddMember(CVectorType(3, ORVSST_FLOAT), "Normal");
    // Pre and Post have no source text. Their implementations are built from a structure, whose
    // members become their parameters: Position and Normal are assigned to P below, and TexCoord
    // is read from Q.
    testsupport::AddChildTo(
        *library,
        std::make_unique<CFunctionDefinition>(
            std::make_unique<CPreGeometryImplementation>("Pre", input), "Pre",
            ""));
    CStructure emitted("SOutputVertex", 2);
    emitted.AddMember(CVectorType(4, ORVSST_FLOAT), "ProjectionSpacePosition");
    emitted.AddMember(CVectorType(2, ORVSST_FLOAT), "TexCoord");
    testsupport::AddChildTo(
        *library,
        std::make_unique<CFunctionDefinition>(
            std::make_unique<CPostGeometryImplementation>("Post", emitted),
            "Post", ""));
    AddDefinition("Geo", "void",
                  "float4 VertexList[2], inout TriangleStream<float4> Stream");
    // The data runs from P through G and Q to F, one function for each stage after the vertex
    // stage. G takes the vertex list of P and the stream S, and Q takes that stream after G has
    // written to it.
    AddFunction("P", "Pre", {{"Position", "Position"}, {"Normal", "Normal"}},
                "PreGeometry");
    AddFunction("G", "Geo",
                {{"VertexList", "P/OutVertexList"}, {"_in_Stream", "S"}});
    AddFunction("Q", "Post", {{"_in_VertexStream", "G/Stream"}},
                "PostGeometry");
    AddFunction("F", "Shade", {{"Tint", "Q/TexCoord"}}, "Fragment");
    output = AddOutput("Out", kGeometryPipeline);
    Connect(output, "PostGeometry/ProjectionSpacePosition",
            "Q/ProjectionSpacePosition");
    Connect(output, "Fragment/Color", "F/Color");
  }
  const auto description = Describe(output);
  Texts stages;
  for (const auto &stage : description->vpStage)
    stages.push_back(stage->Name);
  // The vertex stage has no function of its own but is still described, because it has to pass the
  // vertex data on to the next stage.
  EXPECT_EQ(stages, (Texts{"Vertex", "PreGeometry", "Geometry", "PostGeometry",
                           "Fragment"}));

  // 6 vertex components leave the vertex stage in two packed registers.
  const SShaderStageDescription &vertex = StageOf(*description, "Vertex");
  EXPECT_EQ(
      Parameters(vertex),
      (Texts{"InputDescription in Position 0", "InputDescription in Normal 1",
             "InterpolatorDescription out Interpolator0 0",
             "InterpolatorDescription out Interpolator1 1"}));

  const SShaderStageDescription &pre = StageOf(*description, "PreGeometry");
  // The registers arrive with the names and indices under which the vertex stage sends them. The
  // vertex list goes out as one parameter under its own name and is not packed into registers.
  EXPECT_EQ(Parameters(pre),
            (Texts{"InterpolatorDescription in Interpolator0 0",
                   "InterpolatorDescription in Interpolator1 1",
                   "InterpolatorDescription out OutVertexList 0"}));
  ASSERT_EQ(pre.vpFunctionImplementation.size(), 1u);
  EXPECT_TRUE(
      dynamic_cast<const CPreGeometryImplementation *>(pre.GetFunction(0)));
  // Parameters that stand for registers have to be declared just like those of pipeline inputs, so
  // each one is checked for a declaration in the language of the stage.
  for (const auto &parameter : pre.vpParameterDescription) {
    ASSERT_TRUE(parameter->pDeclaration);
    EXPECT_EQ(parameter->pDeclaration->GetLanguageName(), "HLSL");
  }
  // The result comes first, followed by the structure's members in the order they were added.
  // Position and Normal are the variables unpacked from the registers, not the registers
  // themselves.
  EXPECT_EQ(pre.vInvocation.at(0).vArgument,
            Numbers(pre, {"OutVertexList", "Position", "Normal"}));
  // The vertex list is now declared by the outgoing parameter.
  EXPECT_EQ(pre.GetIdentifier(Numbers(pre, {"OutVertexList"})[0])->Kind, 0);

  const SShaderStageDescription &geometry = StageOf(*description, "Geometry");
  // The stream is listed as an input although the function writes to it, since an inout stream
  // keeps the input's variable. No outgoing parameter is needed for it.
  EXPECT_EQ(Parameters(geometry),
            (Texts{"InputDescription in S 0",
                   "InterpolatorDescription in OutVertexList 0"}));
  // The cast depends on the second parameter being the interpolator description, as the list above
  // shows.
  const auto &list = static_cast<const CInterpolatorDescription &>(
      *geometry.vpParameterDescription[1]);
  // The list is handed over whole, so there are no single components to map to parts of a
  // register.
  EXPECT_TRUE(list.vComponentMap.empty());

  // The stream arrives as a temporary; the per-source parameter for
  // TexCoord was appended when the fragment stage was described.
  const SShaderStageDescription &post = StageOf(*description, "PostGeometry");
  EXPECT_EQ(Parameters(post),
            (Texts{"OutputDescription out ProjectionSpacePosition_000 0",
                   "InterpolatorDescription out TexCoord 0"}));
  EXPECT_EQ(IdentifierNames(post).front(), "Stream");
  EXPECT_TRUE(
      dynamic_cast<const CPostGeometryImplementation *>(post.GetFunction(0)));

  const SShaderStageDescription &fragment = StageOf(*description, "Fragment");
  // The coordinates arrive under the name TexCoord because the stage before sends them as a
  // parameter for that source, not in a numbered register as the vertex stage does.
  EXPECT_EQ(Parameters(fragment),
            (Texts{"InterpolatorDescription in TexCoord 0",
                   "OutputDescription out Color_000 0"}));

  // The types were collected after the registers joined the vertex stage.
  Texts types;
  for (const auto &type : vertex.vpType)
    types.push_back(type->GetName());
  // Position and Normal give float3. Their six components are split over the two registers as 4 +
  // 2, which gives float4 and float2. Had the types been collected earlier, only float3 would be
  // listed.
  EXPECT_EQ(types, (Texts{"float2", "float3", "float4"}));
  for (const auto &stage : description->vpStage)
    EXPECT_FALSE(stage->vpType.empty()) << stage->Name;
}

} // namespace
