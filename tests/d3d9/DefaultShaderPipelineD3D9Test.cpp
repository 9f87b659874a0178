// DefaultShaderPipelineD3D9Test.cpp: the pipeline of the Direct3D 9 device
// walked against its table, its contexts with the links between the
// interpolator ends, and the declarations its declarators make.
#include "d3d9/DefaultShaderPipelineD3D9.h"

#include "d3d9/DeviceD3D9.h"

#include "shader/ParameterDeclarationHLSL.h"
#include "shader/PipelineStageParameter.h"

#include "framework/ContextLookup.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/VectorType.h"

#include "tests/shader/fakes/PipelineRows.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pipelinerows;
using testsupport::ContextOf;

// Defines, constants declared as uniforms, samplers.
std::vector<SParameterRow> UniformInputs() {
  // Each row names an input, its context class and the context class of its HLSL declarator. Both
  // stages begin with these three rows, so a change here alters what is expected of the vertex and
  // the fragment stage alike.
  return {Input("Define", "CDefineInputContext", -1,
                "CDefineDeclaratorContextHLSL"),
          Input("Constant", "CConstantInputContext", -1,
                "CConstantDeclaratorContextHLSL"),
          Input("Sampler", "CSamplerInputContext", -1,
                "CSamplerDeclaratorContextHLSL")};
}

// The first list is taken by value and extended, so the caller's list is untouched. Its rows stay
// in front of those of the second.
std::vector<SParameterRow> Join(std::vector<SParameterRow> first,
                                const std::vector<SParameterRow> &second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The expected table, written by hand and not derived from the pipeline under test. The two
// interpolator rows name each other as partner and share one register text, so the ends cannot
// drift apart in the table. The last entry is the path that the pipeline's own
// ProjectionSpacePosition leads to, which the compile test follows again through contexts.
SPipelineRow ExpectedPipeline() {
  const std::string registers = "nScalar 4, Mode 0, ScalarType 4";
  return {
      "DefaultShaderPipeline",
      {{"Vertex", false,
        Join(UniformInputs(),
             {Input("Vertex", "CVertexInputContext", -1,
                    "CVertexDataDeclaratorContextHLSL"),
              Interpolator("InterpolatorOutput", "Vector", true, 10, registers,
                           "Fragment/InterpolatorInput",
                           "CInterpolatorDeclaratorContextHLSL"),
              Output("ProjectionSpacePosition", 1,
                     "ScalarType 4, nMinScalar 4, nMaxScalar 4",
                     "COutputDeclaratorHLSL, semantic POSITION, no output "
                     "type")})},
       {"Fragment", false,
        Join(UniformInputs(),
             {Interpolator("InterpolatorInput", "Vector", false, 10, registers,
                           "Vertex/InterpolatorOutput",
                           "CInterpolatorDeclaratorContextHLSL"),
              Output("Color", 4, "ScalarType 4, nMinScalar 1, nMaxScalar 4",
                     "COutputDeclaratorHLSL, semantic COLOR, an output type"),
              Output("DiscardPixel", 1,
                     "ScalarType 0, nMinScalar 1, nMaxScalar 1",
                     "CDiscardOutputDeclaratorHLSL")})}},
      "Vertex/ProjectionSpacePosition"};
}

// The pipeline built into a plain parent under the root (a device would
// want its window and factories bound), its contexts made on demand.
class DefaultShaderPipelineD3D9 : public ::testing::Test {
protected:
  // The pipeline is built while the parent is still detached, and the finished subtree is then
  // added to the root within the same scope. The device pointer is the root's child and is not
  // owned by the fixture.
  void SetUp() override {
    CUpdateScope scope;
    auto parent = std::make_unique<CPlainParentComponent>("Device");
    BuildDefaultShaderPipelineD3D9(*parent);
    device = testsupport::AddChildTo(root, std::move(parent));
  }

  // Looks the pipeline up afresh on each call and gives null when the child is missing or of
  // another class, so tests assert on it first.
  CPipeline *Pipeline() {
    return dynamic_cast<CPipeline *>(
        FindChild(device, "DefaultShaderPipeline"));
  }
  CContext *At(const std::string &path) {
    return testsupport::FindContextAt(root,
                                      "/Device/DefaultShaderPipeline/" + path);
  }

  // The text the parameter's declarator makes for an identifier of the
  // type with the register or output number, expanded.
  std::string Declaration(const std::string &parameter, std::uint32_t columns,
                          std::uint32_t index) {
    auto *context =
        dynamic_cast<CPipelineStageParameterContext *>(At(parameter));
    EXPECT_TRUE(context) << parameter;
    // Each step that fails returns its own text in angle brackets. The comparison in the test then
    // shows how far the declaration got, and the null pointer is never used.
    if (!context || !testsupport::CompileFailure(context).empty())
      return "<not compiled>";
    CParameterDeclaratorContext *declarator =
        context->GetDeclaratorContext("HLSL");
    if (!declarator)
      return "<no declarator>";
    // The identifier X has a float vector type of the given width, so 2 columns stand for float2
    // and 4 for float4.
    const SIdentifier identifier(
        "X", 0, std::make_unique<CVectorType>(columns, ORVSST_FLOAT));
    const std::unique_ptr<CParameterDeclaration> declaration =
        declarator->CreateDeclaration(identifier, context, index, nullptr);
    const auto *code =
        dynamic_cast<const CParameterDeclarationHLSL *>(declaration.get());
    if (!code)
      return "<no declaration>";
    CodeSectionMap map;
    code->InsertIntoCode(map, identifier);
    // Every section of the map is appended without a separator. A row that expects a single
    // "ParameterList: ..." therefore also requires that nothing was inserted into another section.
    std::string text;
    for (const auto &[section, line] : map)
      text += section + ": " + line;
    return text;
  }

  CRoot root{"Root"};
  CPlainParentComponent *device = nullptr;
};

// Compares three pipelines with one table: the one a device owns, the one built into the plain
// parent, and a copy of the latter. The owner is never added to a root, so its pipeline has to
// exist as soon as the device is constructed.
TEST_F(DefaultShaderPipelineD3D9, BuiltPipelineAndItsCopyMatchTheTable) {
  // The device's own, and the one built into the plain parent.
  CDeviceD3D9 owner("Device");
  const auto *owned =
      dynamic_cast<CPipeline *>(FindChild(&owner, "DefaultShaderPipeline"));
  ASSERT_TRUE(owned);
  ExpectPipeline(*owned, ExpectedPipeline());
  ASSERT_TRUE(Pipeline());
  ExpectPipeline(*Pipeline(), ExpectedPipeline());
  // The copy belongs to the test and has no parent, so the unique_ptr deletes it at the end.
  std::unique_ptr<CComponent> copy(CopyComponentTree(Pipeline()));
  const auto *copied = dynamic_cast<const CPipeline *>(copy.get());
  ASSERT_TRUE(copied);
  ExpectPipeline(*copied, ExpectedPipeline());

  // The colour's declared type: four floats.
  const auto *color = dynamic_cast<const COutputDeclaratorHLSL *>(FindChild(
      dynamic_cast<CParentComponent *>(FindChild(
          dynamic_cast<CParentComponent *>(FindChild(Pipeline(), "Fragment")),
          "Color")),
      "HLSL"));
  ASSERT_TRUE(color);
  ASSERT_TRUE(color->GetOutputType());
  // The table only says that Color has an output type, so its name is checked here.
  EXPECT_EQ(color->GetOutputType()->GetName(), "float4");
}

// Walks stages and parameters by their element names, compiling the context of the pipeline, of
// every stage, of every parameter and of its HLSL declarator. An empty failure text means the
// context compiled. Interpolator ends are also followed to their partners.
TEST_F(DefaultShaderPipelineD3D9, EveryPartCompilesAndTheEndsPairUp) {
  CPipeline *pipeline = Pipeline();
  ASSERT_TRUE(pipeline);
  EXPECT_EQ(testsupport::CompileFailure(ContextOf(pipeline)), "");
  std::uint32_t interpolators = 0;
  const std::vector<std::string> &stages = pipeline->GetElementNames();
  for (std::uint32_t index = 0; index < stages.size(); ++index) {
    auto *stage =
        static_cast<CPipelineStage *>(FindChild(pipeline, stages[index]));
    auto *stageContext =
        dynamic_cast<CPipelineStageContext *>(ContextOf(stage));
    ASSERT_TRUE(stageContext);
    EXPECT_EQ(testsupport::CompileFailure(stageContext), "");
    // The index a stage context reports has to match the position of its name in the pipeline's
    // list.
    EXPECT_EQ(stageContext->GetStageIndex(), index) << stages[index];
    for (const std::string &name : stage->GetElementNames()) {
      SCOPED_TRACE(stages[index] + "/" + name);
      auto *parameter =
          static_cast<CPipelineStageParameter *>(FindChild(stage, name));
      CContext *context = ContextOf(parameter);
      EXPECT_EQ(testsupport::CompileFailure(context), "");
      EXPECT_EQ(
          testsupport::CompileFailure(ContextOf(FindChild(parameter, "HLSL"))),
          "");
      // Parameters that are not interpolators have no partner to follow, so the rest of the loop
      // is skipped for them.
      const auto *end = dynamic_cast<CInterpolatorParameter *>(parameter);
      if (!end)
        continue;
      ++interpolators;
      // The endpoint comes from the static binding table shared by the class. Which partner it
      // gives depends on the context passed in, so the same object serves both directions below.
      const auto &endpoint =
          CInterpolatorParameter::GetStaticBindingTable().Endpoint;
      const auto *partner = dynamic_cast<const CInterpolatorParameter *>(
          endpoint.GetBoundComponent(context));
      ASSERT_TRUE(partner);
      CContext *partnerContext =
          ContextOf(const_cast<CInterpolatorParameter *>(partner));
      // Following the partner's endpoint has to lead back to the starting end, and one of the two
      // must be the output. From Vertex/InterpolatorOutput the way goes to
      // Fragment/InterpolatorInput and back.
      EXPECT_EQ(endpoint.GetBoundComponent(partnerContext), end);
      EXPECT_NE(partner->IsOutput(), end->IsOutput());
    }
  }
  // One pair counted from both ends makes two. The count also fails the test if the loop met no
  // interpolator at all.
  EXPECT_EQ(interpolators, 2u);
  // The pipeline's own ProjectionSpacePosition is a reference: dereferenced, it has to be the very
  // context of the vertex stage's output.
  EXPECT_EQ(DereferenceContext(At("ProjectionSpacePosition"), true, nullptr),
            At("Vertex/ProjectionSpacePosition"));
}

TEST_F(DefaultShaderPipelineD3D9, DeclarationsAfterExpansion) {
  // Columns is the width of the type given to the identifier and Index the number expected after
  // the semantic. The first row shows the two apart: a float2 at index 1 on Color comes out as
  // float4 with COLOR1, while the interpolator input keeps its float2.
  struct SRow {
    const char *Parameter;
    std::uint32_t Columns;
    std::uint32_t Index;
    const char *Text;
  };
  const SRow rows[] = {
      // Every colour is declared as four floats.
      {"Fragment/Color", 2, 1, "ParameterList: out float4 X:COLOR1"},
      {"Fragment/Color", 4, 0, "ParameterList: out float4 X:COLOR0"},
      // The position keeps the written type.
      {"Vertex/ProjectionSpacePosition", 4, 0,
       "ParameterList: out float4 X:POSITION0"},
      {"Vertex/InterpolatorOutput", 4, 3,
       "ParameterList: out float4 X:TEXCOORD3"},
      {"Fragment/InterpolatorInput", 2, 9,
       "ParameterList: in float2 X:TEXCOORD9"},
  };
  // Expectations do not stop the loop, so one run reports every row that differs, each with its
  // parameter and index.
  for (const SRow &row : rows)
    EXPECT_EQ(Declaration(row.Parameter, row.Columns, row.Index), row.Text)
        << row.Parameter << " " << row.Index;
}

} // namespace
