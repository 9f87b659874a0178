// ShaderOutputCollectionTest.cpp: element bindings of shader output
// collections, finding an output by name, and the bindings of shader output
// parameters.
#include "shader/ShaderOutputCollection.h"
#include "shader/PipelineInput.h"
#include "shader/PipelineOutput.h"
#include "shader/ShaderOutputParameter.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include "foundation/CausalException.h"

#include "tests/shader/fakes/PipelineDoubles.h"

#include <gtest/gtest.h>

namespace {

using shaderdoubles::ContextOf;
using shaderdoubles::MakePipeline;

TEST(ShaderOutputCollections, ElementBindingsByPositionAndName) {
  CRoot root("Root");
  auto collection = std::make_unique<CShaderOutputCollection>("Outputs");
  // A plain component is accepted as an element although it is no shader output. The collection
  // does not check this, and the name lookup further down builds on it.
  ASSERT_TRUE(collection->AddNamedChild(
      std::make_unique<CPlainParentComponent>("Default")));
  // The raw pointer is taken before the move, since the unique_ptr is empty afterwards while the
  // object itself stays where it is.
  CShaderOutputCollection *outputs = collection.get();
  root.AddChild(std::move(collection));
  // With one element, position 0 yields an optional binding named after that element, and position
  // 1, the first past the end, yields null rather than an exception.
  ASSERT_TRUE(outputs->GetElementBinding(0));
  EXPECT_EQ(outputs->GetElementBinding(0)->GetName(), "Default");
  EXPECT_TRUE(outputs->GetElementBinding(0)->IsOptional());
  EXPECT_EQ(outputs->GetElementBinding(1), nullptr);
  EXPECT_EQ(outputs->GetDefaultNamePrefix(), "ShaderOutput");

  // The path starts at the binding itself, so "Parent" is the root and "Outputs" the collection
  // beside it. "Default" is then looked up by name within that collection.
  root.AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
      "Binding", "Default", "Parent/Outputs"));
  auto *binding = dynamic_cast<CNamedBindingContext<CShaderOutputCollection> *>(
      ContextOf(FindChild(&root, "Binding")));
  ASSERT_TRUE(binding);
  // The element binds a plain component, which is no shader output; the
  // name lookup still needs only the collection.
  binding->RaiseState(ORVCS_COMPILED);
  EXPECT_EQ(binding->GetElementIndex(), 0u);
  EXPECT_EQ(CNamedBinding<CShaderOutputCollection>::GetCNamedBindingTypeName(),
            "CNamedBinding<CShaderOutputCollection>");
}

TEST(ShaderOutputCollections, ParameterBindingsCheckTheirTargets) {
  CRoot root("Root");
  auto pipeline = MakePipeline("Pipeline", {"Fragment"});
  auto *fragment =
      static_cast<CPipelineStage *>(FindChild(pipeline.get(), "Fragment"));
  // Both targets sit in the same stage, so the paths of "ToInput" and "ToOutput" each lead to an
  // existing component and only its kind tells them apart.
  fragment->AddNamedChild(
      std::make_unique<CPipelineVectorOutput>("Color", 8, ORVSST_VOID, 1, 4));
  fragment->AddNamedChild(
      std::make_unique<CPipelineInputTemplate<CConstantInputContext>>(
          "Constant"));
  root.AddChild(std::move(pipeline));
  root.AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>("Value"));

  root.AddChild(std::make_unique<CShaderOutputParameter>(
      "NoSource", CComponentPath(""),
      CComponentPath("Parent/Pipeline/Fragment/Color"), 0));
  root.AddChild(std::make_unique<CShaderOutputParameter>(
      "ToInput", CComponentPath("Parent/Value"),
      CComponentPath("Parent/Pipeline/Fragment/Constant"), 0));
  root.AddChild(std::make_unique<CShaderOutputParameter>(
      "ToOutput", CComponentPath("Parent/Value"),
      CComponentPath("Parent/Pipeline/Fragment/Color"), 1));

  auto *noSource =
      static_cast<CParentComponent *>(FindChild(&root, "NoSource"));
  // The parameter is built without a "DataSource" child but keeps its other reference. The
  // required source is thus missing, and raising the state fails at resolving already.
  EXPECT_EQ(FindChild(noSource, "DataSource"), nullptr);
  EXPECT_NE(FindChild(noSource, "PipelineOutput"), nullptr);
  EXPECT_THROW(ContextOf(noSource)->RaiseState(ORVCS_RESOLVED),
               CCausalException);

  // A try block is used because the text has to be read: it must name the context class that was
  // expected. Reaching the line after RaiseState means that nothing was thrown.
  try {
    ContextOf(FindChild(&root, "ToInput"))->RaiseState(ORVCS_COMPILED);
    ADD_FAILURE() << "a pipeline input passed as output";
  } catch (const CCausalException &e) {
    EXPECT_NE(e.FormatCauses().find("CPipelineOutputContext"),
              std::string::npos)
        << e.FormatCauses();
  }
  // This is the counterpart to both failures, with the source of "ToInput" and the target of
  // "NoSource", so neither of those can be what made the others fail. RaiseState returns the state
  // it reached.
  EXPECT_EQ(ContextOf(FindChild(&root, "ToOutput"))->RaiseState(ORVCS_COMPILED),
            ORVCS_COMPILED);
}

} // namespace
