// PipelineTest.cpp: stage order, stage and parameter compiles, declarator
// lookup, declarations provided to data sources, and pipelines copied
// through archives.
#include "shader/Pipeline.h"
#include "shader/PipelineStageParameter.h"

#include "render/ThreadIDData.h"

#include "framework/Component.h"
#include "framework/DataSourceContext.h"
#include "framework/Root.h"

#include "foundation/CausalException.h"

#include "tests/shader/fakes/PipelineDoubles.h"

#include <gtest/gtest.h>

namespace {

using namespace shaderdoubles;

// The order matters: a stage's index is its position in this list, so Vertex is 0, Geometry is 2
// and Fragment is 4.
const std::vector<std::string> kStages = {"Vertex", "PreGeometry", "Geometry",
                                          "PostGeometry", "Fragment"};

// Gives null when the component's context is not a stage context.
CPipelineStageContext *StageContext(CComponent *stage) {
  return dynamic_cast<CPipelineStageContext *>(ContextOf(stage));
}

// The failure text of raising the context, empty when it succeeds.
std::string RaiseFailure(CContext *context, ORV_CONTEXT_STATE state) {
  // Only CCausalException is turned into text; any other exception leaves the helper and fails the
  // test. The message and its causes are joined, so a test can search for a path without knowing
  // which of the two holds it.
  try {
    context->RaiseState(state);
  } catch (const CCausalException &e) {
    return std::string(e.what()) + e.FormatCauses();
  }
  return "";
}

// Follows one index through the context states: unbound, resolved and compiled. Fragment is the
// telling stage, because its true index 4 cannot be confused with the 0 that is returned when
// there is no lookup.
TEST(Pipelines, StageIndexIsThePositionAmongThePipelineElements) {
  CRoot root("Root");
  ASSERT_TRUE(root.AddChild(MakePipeline("Pipeline", kStages)));
  auto *pipeline = static_cast<CPipeline *>(FindChild(&root, "Pipeline"));
  CComponent *vertex = FindChild(pipeline, "Vertex");
  CComponent *fragment = FindChild(pipeline, "Fragment");

  // Without a bound pipeline there is no lookup.
  CPipelineStageContext *fragmentContext = StageContext(fragment);
  ASSERT_TRUE(fragmentContext);
  EXPECT_EQ(fragmentContext->GetStageIndex(), 0u);

  // Before compilation through the lookup, then the stored index.
  fragmentContext->RaiseState(ORVCS_RESOLVED);
  StageContext(vertex)->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(fragmentContext->GetStageIndex(), 4u);
  EXPECT_EQ(StageContext(vertex)->GetStageIndex(), 0u);
  // Raising the pipeline also compiles its stages, as the next check on the Fragment context
  // shows. The index must be the same as the one looked up before.
  ContextOf(pipeline)->RaiseState(ORVCS_COMPILED);
  EXPECT_EQ(fragmentContext->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(fragmentContext->GetStageIndex(), 4u);
  EXPECT_EQ(StageContext(vertex)->GetStageIndex(), 0u);
  EXPECT_EQ(StageContext(FindChild(pipeline, "Geometry"))->GetStageIndex(), 2u);
}

// AddNamedChild() registers the child's name as an element, while plain AddChild() only puts it in
// the tree. A stage or parameter added the plain way can be found as a child but has no position,
// and so it cannot compile.
TEST(Pipelines, StagesAndParametersOutsideTheElementsFailToCompile) {
  CRoot root("Root");
  root.AddChild(MakePipeline("Pipeline", {"Vertex"}));
  auto *pipeline = static_cast<CPipeline *>(FindChild(&root, "Pipeline"));
  // Children, but not elements.
  pipeline->AddChild(std::make_unique<CPipelineStage>("Loose"));
  auto *vertex = static_cast<CPipelineStage *>(FindChild(pipeline, "Vertex"));
  vertex->AddChild(MakeParameter("Stray"));
  ASSERT_TRUE(vertex->AddNamedChild(MakeParameter("Define")));

  // The context's path is appended to this text, so each check also proves that the failure is
  // reported for the right component.
  const std::string failed = "::DoCompile() has failed for the context at ";
  EXPECT_NE(
      RaiseFailure(ContextOf(FindChild(pipeline, "Loose")), ORVCS_COMPILED)
          .find(failed + "/Pipeline/Loose"),
      std::string::npos);
  EXPECT_NE(RaiseFailure(ContextOf(FindChild(vertex, "Stray")), ORVCS_COMPILED)
                .find(failed + "/Pipeline/Vertex/Stray"),
            std::string::npos);
  EXPECT_EQ(
      RaiseFailure(ContextOf(FindChild(vertex, "Define")), ORVCS_COMPILED), "");
  // The loose stage does not stop its parent: the pipeline compiles although one of its children
  // has just failed.
  EXPECT_EQ(RaiseFailure(ContextOf(pipeline), ORVCS_COMPILED), "");
}

// A compiled Vertex stage with a parameter "Define" and a data source.
class ParameterTest : public ::testing::Test {
protected:
  // The call list and the Accepting flag are static and outlive a test, so both are reset here.
  // Without this, a test that stopped while Accepting was false would make the next one refuse its
  // data.
  void SetUp() override {
    CRecordingDeclaratorContext::Calls().clear();
    CTestParameterContext::Accepting = true;
    root.AddChild(MakePipeline("Pipeline", {"Vertex"}));
    auto *pipeline = static_cast<CPipeline *>(FindChild(&root, "Pipeline"));
    auto *vertex = static_cast<CPipelineStage *>(FindChild(pipeline, "Vertex"));
    vertex->AddNamedChild(MakeParameter("Define"));
    parameter = static_cast<CTestParameter *>(FindChild(vertex, "Define"));
    // The data source stands beside the pipeline, not inside it. Each test raises the parameter
    // and data contexts itself, which lets it try the states separately.
    root.AddChild(std::make_unique<CThreadIDData>("Data"));
    context = dynamic_cast<CTestParameterContext *>(ContextOf(parameter));
    data =
        dynamic_cast<CDataSourceContext *>(ContextOf(FindChild(&root, "Data")));
    // A fatal failure in SetUp() keeps the test body from running, so the tests may use both
    // pointers unchecked.
    ASSERT_TRUE(context && data);
  }

  CRoot root{"Root"};
  CTestParameter *parameter = nullptr;
  CTestParameterContext *context = nullptr;
  CDataSourceContext *data = nullptr;
  SIdentifier identifier{"Identifier3", 0, nullptr};
};

TEST_F(ParameterTest, DeclaratorContextOnlyForItsLanguage) {
  context->RaiseState(ORVCS_RESOLVED);
  CContext *declarator = ContextOf(FindChild(parameter, "HLSL"));
  EXPECT_EQ(context->GetDeclaratorContext("HLSL"), declarator);
  EXPECT_TRUE(declarator);
  // The name must match exactly. The list tries another language, a different case, an empty name,
  // an unrelated name, and "Parent", which reference paths use to step up to the parent.
  for (const char *language : {"GLSL", "hlsl", "", "Language0", "Parent"})
    EXPECT_EQ(context->GetDeclaratorContext(language), nullptr) << language;
}

// Each refusal breaks one condition while the others hold: the data is not compiled, the data is
// null, the language has no declarator, or the parameter does not accept the source. The final
// call meets all four.
TEST_F(ParameterTest, DeclarationsNeedCompiledContextsAndAcceptance) {
  context->RaiseState(ORVCS_COMPILED);
  data->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(context->ProvideDeclaration(data, identifier, 2, "HLSL"), nullptr);
  data->RaiseState(ORVCS_COMPILED);
  EXPECT_EQ(context->ProvideDeclaration(nullptr, identifier, 2, "HLSL"),
            nullptr);
  EXPECT_EQ(context->ProvideDeclaration(data, identifier, 2, "GLSL"), nullptr);
  CTestParameterContext::Accepting = false;
  EXPECT_EQ(context->ProvideDeclaration(data, identifier, 2, "HLSL"), nullptr);
  // All refusals must be decided before the declarator is called, so nothing has been recorded
  // yet. This also makes the single call counted below the successful one.
  EXPECT_TRUE(CRecordingDeclaratorContext::Calls().empty());

  CTestParameterContext::Accepting = true;
  EXPECT_TRUE(context->ProvideDeclaration(data, identifier, 2, "HLSL"));
  ASSERT_EQ(CRecordingDeclaratorContext::Calls().size(), 1u);
  // The declarator must receive the identifier, the index 2 and both contexts just as they were
  // passed in.
  const SDeclaratorCall &call = CRecordingDeclaratorContext::Calls()[0];
  EXPECT_EQ(call.IdentifierName, "Identifier3");
  EXPECT_EQ(call.Parameter, context);
  EXPECT_EQ(call.Index, 2u);
  EXPECT_EQ(call.DataSource, data);
}

// The values are paired so that a default cannot pass for a loaded one: one stage is fixed
// function and one is not, and one parameter is an input with count -1 while the other is an
// output with count 8.
TEST(Pipelines, ACopyKeepsFlagsCountsAndNamesOfEveryLevel) {
  auto pipeline = MakePipeline("Pipeline", {"Vertex"});
  pipeline->AddNamedChild(
      std::make_unique<CPipelineStage>("PreGeometry", true));
  auto *vertex =
      static_cast<CPipelineStage *>(FindChild(pipeline.get(), "Vertex"));
  vertex->AddNamedChild(MakeParameter("Define", false, -1));
  vertex->AddNamedChild(MakeParameter("InterpolatorOutput", true, 8));

  std::unique_ptr<CComponent> copy(CopyComponentTree(pipeline.get()));
  auto *read = dynamic_cast<CPipeline *>(copy.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetElementNames(),
            (std::vector<std::string>{"Vertex", "PreGeometry"}));
  auto *readVertex = dynamic_cast<CPipelineStage *>(FindChild(read, "Vertex"));
  auto *readPre =
      dynamic_cast<CPipelineStage *>(FindChild(read, "PreGeometry"));
  ASSERT_TRUE(readVertex && readPre);
  EXPECT_FALSE(readVertex->IsFixedFunction());
  EXPECT_TRUE(readPre->IsFixedFunction());
  EXPECT_EQ(readVertex->GetElementNames(),
            (std::vector<std::string>{"Define", "InterpolatorOutput"}));
  auto *define =
      dynamic_cast<CTestParameter *>(FindChild(readVertex, "Define"));
  auto *output = dynamic_cast<CTestParameter *>(
      FindChild(readVertex, "InterpolatorOutput"));
  ASSERT_TRUE(define && output);
  EXPECT_FALSE(define->IsOutput());
  EXPECT_EQ(define->GetParameterCount(), -1);
  EXPECT_TRUE(output->IsOutput());
  EXPECT_EQ(output->GetParameterCount(), 8);
  EXPECT_EQ(define->GetElementNames(), (std::vector<std::string>{"HLSL"}));
  EXPECT_TRUE(dynamic_cast<CRecordingDeclarator *>(FindChild(define, "HLSL")));

  // The copy binds and compiles like the original.
  CRoot root("Root");
  // read and copy point to the same object. The ownership is released here and given to the root
  // in the next line; otherwise both would delete the pipeline.
  copy.release();
  root.AddChild(std::unique_ptr<CComponent>(read));
  EXPECT_EQ(RaiseFailure(ContextOf(read), ORVCS_COMPILED), "");
  // PreGeometry was added second, so its index is 1. This shows that the element order, not just
  // the set of names, came through the copy.
  EXPECT_EQ(StageContext(readPre)->GetStageIndex(), 1u);
  EXPECT_EQ(RaiseFailure(ContextOf(output), ORVCS_COMPILED), "");
}

TEST(Pipelines, NamedChildrenOfAPipelineAndAStage) {
  CPipeline pipeline("Pipeline");
  // A pipeline takes only stage names it knows. A refused stage is not kept as a plain child
  // either, which the check for an empty child list proves.
  EXPECT_FALSE(
      pipeline.AddNamedChild(std::make_unique<CPipelineStage>("Stage12")));
  EXPECT_TRUE(pipeline.GetChildren().empty());
  EXPECT_TRUE(
      pipeline.AddNamedChild(std::make_unique<CPipelineStage>("Vertex")));
  CPipelineStage unnamed("Vertex"), named("Fragment");
  // Four elements with empty names take the positions 0 to 3. GetChildName(3) then falls back to
  // "Parameter" and the index, giving "Parameter3", while the other stage has a real name at
  // position 3.
  for (int i = 0; i < 4; ++i)
    unnamed.AddElement("");
  for (const char *name : {"Constant", "Sampler", "Color"})
    named.AddNamedChild(MakeParameter(name));
  named.AddNamedChild(MakeParameter("Define"));
  EXPECT_EQ(unnamed.GetChildName(3), "Parameter3");
  EXPECT_EQ(named.GetChildName(3), "Define");
}

// A stage's element names, their lookup and the element bindings survive a
// copy through archives; removing the middle element shifts all three.
TEST(Pipelines, StageNamesLookupAndBindingsThroughCopyAndRemoval) {
  CPipelineStage stage("Vertex");
  for (const char *name : {"Define", "Constant", "Sampler"})
    ASSERT_TRUE(stage.AddNamedChild(MakeParameter(name)));
  std::unique_ptr<CComponent> copy(CopyComponentTree(&stage));
  auto *read = dynamic_cast<CPipelineStage *>(copy.get());
  ASSERT_TRUE(read);
  // Checks three views of the same elements against each other: the name list, the name lookup and
  // the binding table. The ASSERT inside leaves only this lambda, not the whole test.
  auto expectElements = [&](const std::vector<std::string> &names) {
    EXPECT_EQ(read->GetElementNames(), names);
    const CBindingTable &table = read->GetBindingTable();
    // The bindings of the class come first and those of the elements follow, so element i is found
    // at the base count plus i.
    ASSERT_EQ(table.GetBindingCount(),
              table.GetBaseBindingCount() + names.size());
    for (std::uint32_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      std::uint32_t position = 99;
      EXPECT_TRUE(read->FindElementIndex(position, names[i]));
      EXPECT_EQ(position, i);
      EXPECT_EQ(table.GetBinding(table.GetBaseBindingCount() + i)->GetName(),
                names[i]);
      EXPECT_NE(FindChild(read, names[i]), nullptr);
    }
  };
  expectElements({"Define", "Constant", "Sampler"});

  // With three elements the valid positions are 0 to 2, so 3 is refused. Removing position 1 then
  // drops Constant and moves Sampler from 2 to 1.
  EXPECT_FALSE(read->RemoveElement(3));
  EXPECT_TRUE(read->RemoveElement(1));
  std::uint32_t position = 99;
  EXPECT_FALSE(read->FindElementIndex(position, "Constant"));
  // A failed lookup leaves the output argument as it was; 99 is a value no lookup here could give.
  EXPECT_EQ(position, 99u);
  expectElements({"Define", "Sampler"});
}

} // namespace
