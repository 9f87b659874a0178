// PipelineEndToEndTest.cpp: a two-stage pipeline built by hand, compiled
// through the shader output that binds it, and copied.
#include "render/SamplerValue.h"
#include "render/ShaderOutput.h"

#include "shader/InterpolatorParameter.h"
#include "shader/ParameterDeclarator.h"
#include "shader/Pipeline.h"
#include "shader/PipelineInput.h"
#include "shader/PipelineOutput.h"
#include "shader/ShaderOutputCollection.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeBatchSetupFactories.h"
#include "tests/render/fakes/LaterClassDoubles.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ContextOf;

// The parameter with a plain "HLSL" declarator.
template <class T> std::unique_ptr<T> Declared(std::unique_ptr<T> parameter) {
  // The declarator is added while the parameter is still held here, and ownership then goes back
  // to the caller. That lets a parameter be created, declared and added to a stage in one
  // expression.
  parameter->AddNamedChild(std::make_unique<CParameterDeclarator>("HLSL"));
  return parameter;
}

// The context type selects the kind of input, so one helper serves the define, constant, sampler
// and vertex inputs, each with its declarator.
template <class Context>
std::unique_ptr<CPipelineInputTemplate<Context>> Input(const char *name) {
  return Declared(std::make_unique<CPipelineInputTemplate<Context>>(name));
}

// Joins a vertex and a fragment stage by a pair of interpolators that name each other as
// endpoints. All the reference paths are relative, so a clone under another name resolves to its
// own stages and not to those of the original.
std::unique_ptr<CPipeline> MakeTwoStagePipeline() {
  auto pipeline = std::make_unique<CPipeline>("Pipeline");
  auto vertex = std::make_unique<CPipelineStage>("Vertex");
  vertex->AddNamedChild(Input<CDefineInputContext>("Define"));
  vertex->AddNamedChild(Input<CConstantInputContext>("Constant"));
  vertex->AddNamedChild(Input<CSamplerInputContext>("Sampler"));
  vertex->AddNamedChild(Input<CVertexInputContext>("VertexData"));
  vertex->AddNamedChild(Declared(std::make_unique<CPipelineVectorOutput>(
      "ProjectionSpacePosition", 1, ORVSST_FLOAT, 4, 4)));
  auto out = Declared(std::make_unique<CInterpolatorVectorParameter>(
      "InterpolatorOutput", true, -1, ORVIM_PACKED));
  // Seen from this parameter, Parent is the Vertex stage and Parent/Parent the pipeline, from
  // where the path goes down to the Fragment stage. The input's endpoint leads back the same way,
  // so renaming a stage or an interpolator means changing the other side too.
  out->AddReferenceString("Endpoint",
                          "Parent/Parent/Fragment/InterpolatorInput");
  vertex->AddNamedChild(std::move(out));
  auto fragment = std::make_unique<CPipelineStage>("Fragment");
  auto in = Declared(std::make_unique<CInterpolatorVectorParameter>(
      "InterpolatorInput", false, -1, ORVIM_PACKED));
  in->AddReferenceString("Endpoint", "Parent/Parent/Vertex/InterpolatorOutput");
  fragment->AddNamedChild(std::move(in));
  fragment->AddNamedChild(Declared(
      std::make_unique<CPipelineVectorOutput>("Color", 8, ORVSST_VOID, 1, 4)));
  // Vertex has to be added before Fragment, as the first test expects Fragment to have stage index
  // 1.
  pipeline->AddNamedChild(std::move(vertex));
  pipeline->AddNamedChild(std::move(fragment));
  // This reference belongs to the pipeline itself, so its path starts at the stage name and needs
  // no Parent step.
  pipeline->AddReferenceString("ProjectionSpacePosition",
                               "Vertex/ProjectionSpacePosition");
  return pipeline;
}

// Every context of the stages and their parameters is compiled.
void ExpectCompiledStages(CPipeline *pipeline) {
  for (const char *stageName : {"Vertex", "Fragment"}) {
    auto *stage = static_cast<CPipelineStage *>(FindChild(pipeline, stageName));
    // A failed ASSERT in a helper only leaves the helper; the calling test carries on after it.
    ASSERT_TRUE(stage) << stageName;
    // At least compiled is enough, as a context may already have gone further.
    EXPECT_GE(ContextOf(stage)->GetState(), ORVCS_COMPILED) << stageName;
    for (const std::string &name : stage->GetElementNames())
      EXPECT_GE(ContextOf(FindChild(stage, name))->GetState(), ORVCS_COMPILED)
          << stageName << "/" << name;
  }
}

class PipelineEndToEndTest : public testing::Test {
protected:
  // The scaffold comes first because it provides the "/Engine/ShaderPack" component that
  // everything else is added to. The output collection is added last, once the pipeline and the
  // two constants its output names are in place.
  PipelineEndToEndTest() : m_root("Root") {
    CUpdateScope scope;
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    CPlainParentComponent *engineRaw = engine.get();
    m_root.AddChild(std::move(engine));
    AddFakeBatchScaffold(
        *engineRaw,
        MakeFakeDevice<CFakeD3D9BatchSetupFactoryContext>("Device"));
    // The path is resolved from the root, so the engine must already be attached to it at this
    // point.
    m_pPack = static_cast<CParentComponent *>(
        ResolveComponentPath(&m_root, CComponentPath("/Engine/ShaderPack")));
    m_pPack->AddChild(MakeTwoStagePipeline());
    m_pPack->AddChild(std::make_unique<CConstant<CScalarValue<4>>>("Position"));
    m_pPack->AddChild(std::make_unique<CConstant<CScalarValue<4>>>("Color"));
    auto outputs = std::make_unique<CShaderOutputCollection>("Outputs");
    outputs->AddNamedChild(
        std::make_unique<CShaderOutput>("Default", "Parent/Parent", "Position",
                                        "Color", "", "ShaderPack/Pipeline"));
    m_pOutputs = outputs.get();
    m_pPack->AddChild(std::move(outputs));
  }

  CRoot m_root;
  CParentComponent *m_pPack = nullptr;
  CShaderOutputCollection *m_pOutputs = nullptr;
};

// Only the shader output is raised. The stages and their parameters have to be compiled as its
// dependencies, since the test raises none of them itself.
TEST_F(PipelineEndToEndTest, TheShaderOutputCompilesTheWholePipeline) {
  CContext *output = ContextOf(FindChild(m_pOutputs, "Default"));
  ASSERT_EQ(output->RaiseState(ORVCS_DEPENDENCIES_COMPILED),
            ORVCS_DEPENDENCIES_COMPILED);
  auto *pipeline = static_cast<CPipeline *>(FindChild(m_pPack, "Pipeline"));
  ExpectCompiledStages(pipeline);
  // Stage indices count from 0, so the second stage has index 1.
  EXPECT_EQ(static_cast<CPipelineStageContext *>(
                ContextOf(FindChild(pipeline, "Fragment")))
                ->GetStageIndex(),
            1u);
  ASSERT_TRUE(m_pOutputs->GetElementBinding(0));
  EXPECT_EQ(m_pOutputs->GetElementBinding(0)->GetName(), "Default");
}

// First compares the clone with the original down to each stage parameter while the clone stands
// outside the tree, then adds it to the pack and compiles it there.
TEST_F(PipelineEndToEndTest, ACopyKeepsEverythingAndCompilesTheSameWay) {
  auto *pipeline = static_cast<CPipeline *>(FindChild(m_pPack, "Pipeline"));
  std::unique_ptr<CComponent> copy(CloneComponent(pipeline));
  auto *read = dynamic_cast<CPipeline *>(copy.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetElementNames(), pipeline->GetElementNames());
  for (const char *stageName : {"Vertex", "Fragment"}) {
    auto *a = static_cast<CPipelineStage *>(FindChild(pipeline, stageName));
    auto *b = dynamic_cast<CPipelineStage *>(FindChild(read, stageName));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->IsFixedFunction(), a->IsFixedFunction());
    EXPECT_EQ(b->GetElementNames(), a->GetElementNames());
    for (const std::string &name : a->GetElementNames()) {
      // The original's types are known from MakeTwoStagePipeline, so a static_cast will do; the
      // clone's have to be proved, so a dynamic_cast that gives null fails the test.
      auto *pa = static_cast<CPipelineStageParameter *>(FindChild(a, name));
      auto *pb = dynamic_cast<CPipelineStageParameter *>(FindChild(b, name));
      ASSERT_TRUE(pb) << name;
      EXPECT_EQ(pb->IsOutput(), pa->IsOutput()) << name;
      EXPECT_EQ(pb->GetParameterCount(), pa->GetParameterCount()) << name;
      EXPECT_EQ(pb->GetElementNames(), pa->GetElementNames()) << name;
    }
  }
  // Ownership is given up here so that the unique_ptr passed to AddChild is the only owner;
  // otherwise the component would be deleted twice. The pointer read still refers to it.
  copy.release();
  // The pack already has a child called "Pipeline", so the clone gets its new name before it is
  // added.
  read->SetName("Copy");
  m_pPack->AddChild(std::unique_ptr<CComponent>(read));
  // No shader output names the copy, so it is raised directly this time.
  EXPECT_EQ(ContextOf(read)->RaiseState(ORVCS_DEPENDENCIES_COMPILED),
            ORVCS_DEPENDENCIES_COMPILED);
  ExpectCompiledStages(read);
}

} // namespace
