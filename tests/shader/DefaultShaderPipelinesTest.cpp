// DefaultShaderPipelinesTest.cpp: the three default pipelines of a device,
// walked stage by stage and parameter by parameter against their tables,
// their contexts, the links between interpolator ends, and the declaration
// of the geometry pipeline's fragment input.
#include "shader/DefaultShaderPipelines.h"

#include "shader/DeclaratorContextHLSL.h"
#include "shader/InterpolatorParameter.h"
#include "shader/OutputDeclaratorHLSL.h"
#include "shader/ParameterDeclarationHLSL.h"
#include "shader/PipelineOutput.h"

#include "framework/ContextLookup.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/TextFormat.h"
#include "foundation/TypeNames.h"
#include "foundation/VectorType.h"

#include "tests/shader/fakes/PipelineDoubles.h"
#include "tests/shader/fakes/PipelineRows.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using shaderdoubles::ChildNames;
using shaderdoubles::ContextOf;
using namespace pipelinerows;

// A programmable stage: the standard inputs, then the rows.
SStageRow Programmable(const std::string &name,
                       std::vector<SParameterRow> rows) {
  // Callers pass just the rows peculiar to their stage. The two rows that carry true as their
  // second value, PreGeometry and PostGeometry, are written out by hand because they have none of
  // these three inputs.
  std::vector<SParameterRow> all = {
      Input("Define", "CDefineInputContext", -1,
            "CDefineDeclaratorContextHLSL"),
      Input("Constant", "CConstantInputContext", -1,
            "CConstantBufferDeclaratorContextHLSL"),
      Input("Sampler", "CSamplerInputContext", -1,
            "CSamplerDeclaratorContextHLSL")};
  // The caller's rows follow the three standard ones, so the Vertex stage of the simple pipeline
  // ends up with six rows: Define, Constant, Sampler, Vertex, InterpolatorOutput and
  // ProjectionSpacePosition.
  all.insert(all.end(), rows.begin(), rows.end());
  return {name, false, all};
}

// Property text expected of a Vector interpolator end. Both ends of a link must be given the same
// text, because the context test below also demands equal scalar counts and modes from the two.
const std::string kVector4 = "nScalar 4, Mode 0, ScalarType 4";
// Differs from kVector4 in the mode alone. It belongs to the link from PostGeometry to Fragment,
// while the links that leave a Vertex stage use mode 0.
const std::string kVector4PerSource = "nScalar 4, Mode 1, ScalarType 4";
// Minimum and maximum are both 4, so a position of fewer components is not accepted. The row
// serves the Vertex stage of the simple pipeline and the PostGeometry stage of the geometry
// pipeline.
const std::string kPosition = "ScalarType 4, nMinScalar 4, nMaxScalar 4";

// Shared by the Vertex stages of the simple and geometry pipelines; the compute pipeline takes no
// vertex data.
SParameterRow VertexData() {
  return Input("Vertex", "CVertexInputContext", -1,
               "CVertexDataDeclaratorContextHLSL");
}

// Both drawing pipelines expect the same fragment outputs, so a change here alters two tables.
// Color takes one to four scalars, DiscardPixel exactly one.
std::vector<SParameterRow> FragmentOutputs() {
  return {Output("Color", 8, "ScalarType 6, nMinScalar 1, nMaxScalar 4",
                 "COutputDeclaratorHLSL, semantic SV_TARGET, no output type"),
          Output("DiscardPixel", 1, "ScalarType 0, nMinScalar 1, nMaxScalar 1",
                 "CDiscardOutputDeclaratorHLSL")};
}

// A braced list cannot splice in the rows of another vector, so the Fragment stages use this to
// put their interpolator input ahead of the shared outputs. The first list is taken by value
// because it is extended and returned.
std::vector<SParameterRow> Join(std::vector<SParameterRow> first,
                                const std::vector<SParameterRow> &second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The two interpolator rows name each other as endpoints: Vertex/InterpolatorOutput points to
// Fragment/InterpolatorInput and back. The last value is the path, inside the pipeline, of the
// output that the pipeline's own ProjectionSpacePosition leads to.
SPipelineRow SimplePipeline() {
  return {
      "SimpleShaderPipeline",
      {Programmable("Vertex",
                    {VertexData(),
                     Interpolator("InterpolatorOutput", "Vector", true, -1,
                                  kVector4, "Fragment/InterpolatorInput",
                                  "CInterpolatorDeclaratorContextHLSL"),
                     Output("ProjectionSpacePosition", 1, kPosition,
                            "COutputDeclaratorHLSL, semantic SV_POSITION, no "
                            "output type")}),
       Programmable("Fragment",
                    Join({Interpolator("InterpolatorInput", "Vector", false, -1,
                                       kVector4, "Vertex/InterpolatorOutput",
                                       "CInterpolatorDeclaratorContextHLSL")},
                         FragmentOutputs()))},
      "Vertex/ProjectionSpacePosition"};
}

// Five stages joined by four links, whose modes run 0, 1, 0, 1 from Vertex to Fragment. The
// position is an output of PostGeometry here, so unlike in the simple pipeline the Vertex rows
// have no ProjectionSpacePosition. Renaming an end means changing its partner's endpoint text too.
SPipelineRow GeometryPipeline() {
  return {
      "GeometryShaderPipeline",
      {Programmable("Vertex",
                    {VertexData(),
                     Interpolator("InterpolatorOutput", "Vector", true, -1,
                                  kVector4, "PreGeometry/InterpolatorInput",
                                  "CInterpolatorDeclaratorContextHLSL")}),
       {"PreGeometry",
        true,
        {Interpolator("InterpolatorInput", "Vector", false, -1, kVector4,
                      "Vertex/InterpolatorOutput",
                      "CGeometryInterpolatorDeclaratorContextHLSL"),
         Interpolator("InterpolatorOutput", "PreGeometry", true, -1,
                      "nScalar 4, Mode 1", "Geometry/InterpolatorInput",
                      "CDummyDeclaratorContextHLSL")}},
       Programmable(
           "Geometry",
           {Interpolator("InterpolatorInput", "PreGeometry", false, -1,
                         "nScalar 4, Mode 1", "PreGeometry/InterpolatorOutput",
                         "CDummyDeclaratorContextHLSL"),
            Input("GeometryStream", "CGeometryStreamInputContext", 1,
                  "CGeometryStreamDeclaratorContextHLSL"),
            Interpolator("InterpolatorOutput", "PostGeometry", true, 1,
                         "nScalar 1, Mode 0", "PostGeometry/InterpolatorInput",
                         "CInOutDeclaratorContextHLSL")}),
       {"PostGeometry",
        true,
        {Interpolator("InterpolatorInput", "PostGeometry", false, 1,
                      "nScalar 1, Mode 0", "Geometry/InterpolatorOutput",
                      "CDummyDeclaratorContextHLSL"),
         Interpolator("InterpolatorOutput", "Vector", true, -1,
                      kVector4PerSource, "Fragment/InterpolatorInput",
                      "CGeometryInterpolatorDeclaratorContextHLSL"),
         Output("ProjectionSpacePosition", 1, kPosition,
                "CPostGeometryOutputDeclaratorHLSL, semantic SV_POSITION")}},
       // The fragment input declares entry-function parameters, as in the
       // simple pipeline.
       Programmable("Fragment",
                    Join({Interpolator("InterpolatorInput", "Vector", false, -1,
                                       kVector4PerSource,
                                       "PostGeometry/InterpolatorOutput",
                                       "CInterpolatorDeclaratorContextHLSL")},
                         FragmentOutputs()))},
      "PostGeometry/ProjectionSpacePosition"};
}

// A single stage with no interpolators, hence no endpoint paths. The empty last value goes with
// the absence of a ProjectionSpacePosition child, which a later test checks by name. The output
// rows give their declarator as a template name: kTemplate opens it and the closing bracket is
// added by hand.
SPipelineRow ComputePipeline() {
  return {
      "ComputeShaderPipeline",
      {Programmable(
          "Compute",
          {Input("ReadWriteTextureInput", "CReadWriteTextureInputContext", 64,
                 "CReadWriteTextureDeclaratorContextHLSL"),
           Input("ThreadID", "CThreadIDInputContext", 4,
                 "CThreadIDDeclaratorContextHLSL"),
           {"ReadWriteTextureOutput",
            "CPipelineOutputTemplate<CReadWriteTextureOutputContext>", false,
            64, "", "", kTemplate + "CDummyDeclaratorContextHLSL>"},
           {"ThreadGroupSize",
            "CPipelineOutputTemplate<CThreadGroupSizeOutputContext>", false, 1,
            "", "", kTemplate + "CThreadGroupSizeDeclaratorContextHLSL>"},
           {"GroupsharedData",
            "CPipelineOutputTemplate<CGroupsharedDataOutputContext>", false, -1,
            "", "", kTemplate + "CGroupsharedDataDeclaratorContextHLSL>"}})},
      ""};
}

TEST(DefaultShaderPipelines, BuiltPipelinesAndTheirCopiesMatchTheTables) {
  // The list is filled inside a lambda because a braced initializer list would have to copy its
  // elements, and the unique_ptr in each pair cannot be copied.
  const std::vector<std::pair<std::unique_ptr<CPipeline>, SPipelineRow>> cases =
      [] {
        std::vector<std::pair<std::unique_ptr<CPipeline>, SPipelineRow>> v;
        v.emplace_back(BuildSimpleShaderPipeline(), SimplePipeline());
        v.emplace_back(BuildGeometryShaderPipeline(), GeometryPipeline());
        v.emplace_back(BuildComputeShaderPipeline(), ComputePipeline());
        return v;
      }();
  for (const auto &[pipeline, expected] : cases) {
    // The original is checked before it is copied, so a fault in a builder shows up here and not
    // first as a fault of the copy.
    ExpectPipeline(*pipeline, expected);
    std::unique_ptr<CComponent> copy(CopyComponentTree(pipeline.get()));
    // The copy comes back as a plain component. The cast proves that it kept its pipeline type,
    // and the assertion ends the whole test before a null pointer could be dereferenced.
    const auto *copied = dynamic_cast<const CPipeline *>(copy.get());
    ASSERT_TRUE(copied);
    ExpectPipeline(*copied, expected);
  }
}

TEST(DefaultShaderPipelines, ADeviceHoldsThemWithTheSimpleOneAsDefault) {
  shaderdoubles::CTestDevice device("Device");
  // A missing child and a child that is no container both give null here, so the one assertion
  // covers both.
  const auto *container = dynamic_cast<const CParentComponent *>(
      FindChild(&device, "ShaderPipeline"));
  ASSERT_TRUE(container);
  // The vectors are compared element by element, so the order counts as well as the names: the
  // expected order is alphabetical, not the order in which the previous test builds the pipelines.
  EXPECT_EQ(ChildNames(*container),
            (std::vector<std::string>{"ComputeShaderPipeline",
                                      "GeometryShaderPipeline",
                                      "SimpleShaderPipeline"}));
  EXPECT_EQ(ReferencePath(device, "DefaultShaderPipeline"),
            "Parent/ShaderPipeline/SimpleShaderPipeline");
  // Names alone would not show what the children are, so each one is also checked for its type.
  for (const SChildEntry &child : container->GetChildren())
    EXPECT_TRUE(dynamic_cast<CPipeline *>(child.Child)) << child.Name;
}

// A test device under the root, its contexts made on demand.
class DefaultPipelineContextTest : public ::testing::Test {
protected:
  // The update scope has to be open while the device joins the tree. It closes at the end of
  // SetUp, so the test bodies run outside it.
  void SetUp() override {
    CUpdateScope scope;
    device = shaderdoubles::AddTestDevice(root);
  }

  // The container is cast without a check, so this relies on the device having a ShaderPipeline
  // child. The caller has to cast the result to the type it needs.
  CComponent *Pipeline(const std::string &name) {
    return FindChild(
        static_cast<CParentComponent *>(FindChild(device, "ShaderPipeline")),
        name);
  }
  // Takes a path relative to the pipeline container and returns the context there, not the
  // component. The fixed prefix ties it to a device named Device directly under the root.
  CContext *At(const std::string &path) {
    return testsupport::FindContextAt(root, "/Device/ShaderPipeline/" + path);
  }

  CRoot root{"Root"};
  // The fixture never deletes this pointer; it is set anew by SetUp for each test.
  shaderdoubles::CTestDevice *device = nullptr;
};

TEST_F(DefaultPipelineContextTest, TheDeviceBindsTheSimplePipeline) {
  CContext *context = ContextOf(device);
  // The context is compiled before its binding is read below. Empty text means that the compile
  // succeeded.
  EXPECT_EQ(testsupport::CompileFailure(context), "");
  EXPECT_EQ(
      CDevice::GetStaticBindingTable().DefaultShaderPipeline.GetBoundComponent(
          context),
      Pipeline("SimpleShaderPipeline"));
}

TEST_F(DefaultPipelineContextTest, EveryPartCompilesAndEndsPairUp) {
  // Counts the ends visited, so that the pairing checks cannot pass merely because no parameter
  // was recognised as an interpolator.
  std::uint32_t interpolators = 0;
  for (const char *name : {"SimpleShaderPipeline", "GeometryShaderPipeline",
                           "ComputeShaderPipeline"}) {
    SCOPED_TRACE(name);
    auto *pipeline = static_cast<CPipeline *>(Pipeline(name));
    EXPECT_EQ(testsupport::CompileFailure(ContextOf(pipeline)), "");
    // The order of these names defines the stage numbers: the loop index must equal the index that
    // the stage's context reports.
    const std::vector<std::string> &stages = pipeline->GetElementNames();
    for (std::uint32_t index = 0; index < stages.size(); ++index) {
      auto *stage =
          static_cast<CPipelineStage *>(FindChild(pipeline, stages[index]));
      auto *stageContext =
          dynamic_cast<CPipelineStageContext *>(ContextOf(stage));
      ASSERT_TRUE(stageContext);
      EXPECT_EQ(testsupport::CompileFailure(stageContext), "");
      EXPECT_EQ(stageContext->GetStageIndex(), index) << stages[index];
      for (const std::string &parameterName : stage->GetElementNames()) {
        SCOPED_TRACE(stages[index] + "/" + parameterName);
        auto *parameter = static_cast<CPipelineStageParameter *>(
            FindChild(stage, parameterName));
        CContext *context = ContextOf(parameter);
        EXPECT_EQ(testsupport::CompileFailure(context), "");
        // The declarator has a context of its own, so it is compiled separately from the parameter
        // that owns it.
        EXPECT_EQ(testsupport::CompileFailure(
                      ContextOf(FindChild(parameter, "HLSL"))),
                  "");
        const auto *end = dynamic_cast<CInterpolatorParameter *>(parameter);
        // Inputs and outputs that are not interpolators have no partner, and their checks end
        // here.
        if (!end)
          continue;
        ++interpolators;
        const auto &endpoint =
            CInterpolatorParameter::GetStaticBindingTable().Endpoint;
        const auto *partner = dynamic_cast<const CInterpolatorParameter *>(
            endpoint.GetBoundComponent(context));
        ASSERT_TRUE(partner);
        // The binding hands out a const component while ContextOf takes a mutable one, which is
        // the reason for the const_cast. The partner may lie in a stage the loop has not reached
        // yet, so it is compiled before its own endpoint is read.
        CContext *partnerContext =
            ContextOf(const_cast<CInterpolatorParameter *>(partner));
        EXPECT_EQ(testsupport::CompileFailure(partnerContext), "");
        // The link must lead back to where it started. Each link is therefore checked twice, once
        // from either end, and two outputs or two inputs joined together fail on the next line.
        EXPECT_EQ(endpoint.GetBoundComponent(partnerContext), end);
        EXPECT_NE(partner->IsOutput(), end->IsOutput());
        EXPECT_EQ(partner->GetScalarCount(), end->GetScalarCount());
        EXPECT_EQ(partner->GetMode(), end->GetMode());
        EXPECT_EQ(partner->GetParameterCount(), end->GetParameterCount());
      }
    }
  }
  // Two ends in the simple pipeline, eight in the geometry one.
  EXPECT_EQ(interpolators, 10u);

  // Fixed numbers back up the relative check in the loop. In the geometry pipeline Fragment is 4
  // because PreGeometry, Geometry and PostGeometry take 1, 2 and 3, so the stages that are not
  // programmable count as well.
  EXPECT_EQ(
      dynamic_cast<CPipelineStageContext *>(At("SimpleShaderPipeline/Fragment"))
          ->GetStageIndex(),
      1u);
  EXPECT_EQ(dynamic_cast<CPipelineStageContext *>(
                At("GeometryShaderPipeline/Fragment"))
                ->GetStageIndex(),
            4u);
}

TEST_F(DefaultPipelineContextTest, ProjectionSpacePositionLeadsToTheLastStage) {
  // The pipeline's entry is a reference, and following it must give the very context of the
  // stage's output, since the pointers are compared. The source is Vertex here and PostGeometry in
  // the geometry pipeline.
  EXPECT_EQ(
      DereferenceContext(At("SimpleShaderPipeline/ProjectionSpacePosition"),
                         true, nullptr),
      At("SimpleShaderPipeline/Vertex/ProjectionSpacePosition"));
  EXPECT_EQ(
      DereferenceContext(At("GeometryShaderPipeline/ProjectionSpacePosition"),
                         true, nullptr),
      At("GeometryShaderPipeline/PostGeometry/ProjectionSpacePosition"));
  EXPECT_EQ(FindChild(static_cast<CParentComponent *>(
                          Pipeline("ComputeShaderPipeline")),
                      "ProjectionSpacePosition"),
            nullptr);
}

// The fragment input after a post-geometry stage is a parameter of the
// fragment program, in the registers the emitted vertices fill.
TEST_F(DefaultPipelineContextTest, GeometryFragmentInputIsAnEntryParameter) {
  auto *input = dynamic_cast<CPipelineStageParameterContext *>(
      At("GeometryShaderPipeline/Fragment/InterpolatorInput"));
  ASSERT_TRUE(input);
  ASSERT_EQ(testsupport::CompileFailure(input), "");
  // The declarator is looked up by shading language, and the parameter context must be compiled
  // first, as the assertion above ensures.
  CParameterDeclaratorContext *declarator = input->GetDeclaratorContext("HLSL");
  ASSERT_TRUE(declarator);
  // A two-component float variable with kind 0, the kind that the packing tests expect of
  // variables declared as stage parameters.
  const SIdentifier identifier("TexCoord", 0,
                               std::make_unique<CVectorType>(2, ORVSST_FLOAT));
  // The 1 is the parameter index and ends up in the semantic: TexCoord with index 1 becomes
  // TEXCOORD1. No data source is given.
  const std::unique_ptr<CParameterDeclaration> declaration =
      declarator->CreateDeclaration(identifier, input, 1, nullptr);
  const auto *code =
      dynamic_cast<const CParameterDeclarationHLSL *>(declaration.get());
  ASSERT_TRUE(code);
  CodeSectionMap map;
  code->InsertIntoCode(map, identifier);
  // The whole map is compared, so the declaration may write to the parameter list and to no other
  // code section.
  EXPECT_EQ(
      map, (CodeSectionMap{{"ParameterList", "in float2 TexCoord:TEXCOORD1"}}));
}

} // namespace
