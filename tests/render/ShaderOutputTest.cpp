// ShaderOutputTest.cpp: shader outputs: their parameters, references and
// element bindings, their binding of a pack, manager, pipeline and the
// connected contexts, and their archive copy.
#include "render/ShaderOutput.h"

#include "shader/Pipeline.h"
#include "shader/PipelineOutput.h"
#include "shader/ShaderOutputParameter.h"

#include "framework/Constant.h"
#include "framework/ContextBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/render/fakes/BatchClassDoubles.h"
#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeBatchSetupFactories.h"
#include "tests/render/fakes/LaterClassDoubles.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ContextOf;

// Builds shader outputs, alone or inside a small engine tree, and compares the reference paths,
// indices and element bindings they end up with. The first tests work on an output without a
// parent, so they check path text and resolve nothing. The fixture then places an output under a
// shader pack, where raising its context shows that the same paths lead to the pack, manager,
// pipeline and sources. The helpers read parameters by their numbered names, which ties the tests
// to the order in which parameters are added. The archive test reads clones through the same
// helpers.
CComponent *Child(const CComponent *parent, const std::string &name) {
  return parent->ResolvePathElement(name);
}

// The text of a reference child's path, "<none>" without one.
std::string ReferencePath(const CComponent *parent, const std::string &name) {
  auto *reference = dynamic_cast<const CReference *>(Child(parent, name));
  return reference ? reference->GetPath().ToString() : "<none>";
}

// One parameter as its data source, pipeline output and index.
struct SConnection {
  std::string DataSource;
  std::string PipelineOutput;
  std::int32_t Index;
  bool operator==(const SConnection &) const = default;
};

// Lets a failed comparison print the paths and the index in readable form.
std::ostream &operator<<(std::ostream &out, const SConnection &c) {
  return out << "{" << c.DataSource << ", " << c.PipelineOutput << ", "
             << c.Index << "}";
}

// The children "Parameter0", "Parameter1" ... up to the first missing one,
// and the names of the element bindings.
std::vector<SConnection> Connections(const CShaderOutput &output) {
  std::vector<SConnection> connections;
  // The loop has no upper bound and ends at the first name that is missing or belongs to another
  // class. With "Parameter0" and "Parameter2" alone it would return one connection, so a gap shows
  // up as a short list.
  for (std::uint32_t i = 0;; ++i) {
    auto *parameter = dynamic_cast<const CShaderOutputParameter *>(
        Child(&output, "Parameter" + std::to_string(i)));
    if (!parameter)
      break;
    connections.push_back({ReferencePath(parameter, "DataSource"),
                           ReferencePath(parameter, "PipelineOutput"),
                           parameter->GetParameterIndex()});
  }
  return connections;
}

// Reads the table's own bindings and leaves out those of its base, so the class bindings for the
// pack, manager and pipeline do not appear among the names.
std::vector<std::string> ElementNames(const CShaderOutput &output) {
  std::vector<std::string> names;
  for (const CContextBinding *binding :
       output.GetBindingTable().GetOwnBindings())
    names.push_back(binding->GetName());
  return names;
}

// These paths start at the reference child that stores them. From "Default/Parameter0/DataSource"
// the first "Parent" is the parameter and the second is the shader output; "ShaderPack" is then
// the output's own reference, which leads on to the pack, where "Position" is found. kPipeline
// works the same way through the "Pipeline" reference.
const std::string kPosition = "Parent/Parent/ShaderPack/Position";
const std::string kColor = "Parent/Parent/ShaderPack/Color";
const std::string kDiscard = "Parent/Parent/ShaderPack/Discard";
const std::string kPipeline = "Parent/Parent/Pipeline/";

// The order is position, colour, discard, and an absent source uses up no number. With the discard
// source alone, its connection is therefore "Parameter0" and not "Parameter2".
TEST(ShaderOutputTest, ConstructorConnectsTheGivenSourcesInFixedOrder) {
  struct SCase {
    const char *Position;
    const char *Color;
    const char *Discard;
    std::vector<SConnection> Expected;
  };
  const SCase cases[] = {
      {"Position",
       "Color",
       "",
       {{kPosition, kPipeline + "ProjectionSpacePosition", 0},
        {kColor, kPipeline + "Fragment/Color", 0}}},
      {"Position",
       "Color",
       "Discard",
       {{kPosition, kPipeline + "ProjectionSpacePosition", 0},
        {kColor, kPipeline + "Fragment/Color", 0},
        {kDiscard, kPipeline + "Fragment/DiscardPixel", 0}}},
      {"",
       "",
       "Discard",
       {{"Parent/Parent/ShaderPack/Discard",
         kPipeline + "Fragment/DiscardPixel", 0}}},
      {"", "", "", {}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::string(c.Position) + "," + c.Color + "," + c.Discard);
    CUpdateScope scope;
    // The second argument is the path to the shader pack as seen from the output, and the last is
    // the path to the pipeline, which goes through the pack reference.
    CShaderOutput output("Default", "Parent/Parent", c.Position, c.Color,
                         c.Discard, "ShaderPack/Pipeline");
    EXPECT_EQ(output.GetName(), "Default");
    EXPECT_EQ(Connections(output), c.Expected);
    std::vector<std::string> names;
    // The names expected follow from the number of connections alone: two connections give
    // "Parameter0" and "Parameter1". Children and element bindings must therefore stay in step.
    for (std::size_t i = 0; i < c.Expected.size(); ++i)
      names.push_back("Parameter" + std::to_string(i));
    EXPECT_EQ(ElementNames(output), names);
    // Three class bindings come before the elements.
    EXPECT_EQ(output.GetBindingTable().GetBaseBindingCount(), 3u);
    // The "Parent/Parent" passed in comes back with one more "Parent", because the stored path
    // starts at the reference child, one level below the output.
    EXPECT_EQ(ReferencePath(&output, "ShaderPack"), "Parent/Parent/Parent");
    // No argument names the manager: it is found through the pack reference, so changing the pack
    // changes the manager with it.
    EXPECT_EQ(ReferencePath(&output, "ShaderManager"),
              "Parent/ShaderPack/ShaderManager");
    EXPECT_EQ(ReferencePath(&output, "Pipeline"), "Parent/ShaderPack/Pipeline");
  }
}

// From kind 2 on, the kind selects a colour output and its index is the kind less 2: kind 2 gives
// index 0 and kind 5 gives 5 - 2 = 3. Kinds 0 and 1 go to the position and the discard output with
// index 0.
TEST(ShaderOutputTest, StandardKindsPickOutputAndIndex) {
  struct SCase {
    std::uint32_t Kind;
    std::string Output;
    std::int32_t Index;
  };
  const SCase cases[] = {{0, "ProjectionSpacePosition", 0},
                         {1, "Fragment/DiscardPixel", 0},
                         {2, "Fragment/Color", 0},
                         {5, "Fragment/Color", 3}};
  CUpdateScope scope;
  CShaderOutput output;
  std::vector<SConnection> expected;
  for (const SCase &c : cases) {
    // The same source may be connected repeatedly; each call still adds a parameter of its own.
    output.AddStandardParameter(c.Kind, "Source");
    expected.push_back(
        {"Parent/Parent/ShaderPack/Source", kPipeline + c.Output, c.Index});
  }
  EXPECT_EQ(Connections(output), expected);
  EXPECT_EQ(output.GetElementCount(), 4u);
}

TEST(ShaderOutputTest, GeneralParameterAndDefaultOutput) {
  CUpdateScope scope;
  CShaderOutput output;
  EXPECT_EQ(output.GetName(), "ShaderOutput");
  EXPECT_TRUE(output.GetChildren().empty());
  EXPECT_EQ(output.GetElementCount(), 0u);

  // An absolute source stays absolute; a child already named like the next
  // parameter is replaced.
  output.AddChild(std::make_unique<CShaderOutputParameter>("Parameter0"));
  // The output path comes first and is placed under the pipeline reference. The source comes
  // second and, being absolute, gets no prefix.
  output.AddParameter("Stage/Output", "/Somewhere/Value", 7);
  EXPECT_EQ(Connections(output),
            (std::vector<SConnection>{
                {"/Somewhere/Value", kPipeline + "Stage/Output", 7}}));
  // The replaced child has left no element behind, so one name remains.
  EXPECT_EQ(ElementNames(output), (std::vector<std::string>{"Parameter0"}));
}

// The shader pack of a fake device's scaffold under "/Engine" with a
// pipeline (position, colour and a "Fragment/Other" that is no output),
// two sources and the shader output "/Engine/ShaderPack/Outputs/Default".
class ShaderOutputTreeTest : public testing::Test {
protected:
  // The scaffold has to come first, since it supplies the "/Engine/ShaderPack" that is looked up
  // next. The pipeline, the sources and the output are then hung below that pack.
  ShaderOutputTreeTest() : m_root("Root") {
    CUpdateScope scope;
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    CPlainParentComponent *engineRaw = engine.get();
    m_root.AddChild(std::move(engine));
    AddFakeBatchScaffold(
        *engineRaw,
        MakeFakeDevice<CFakeD3D9BatchSetupFactoryContext>("Device"));
    auto *pack = static_cast<CParentComponent *>(At("/Engine/ShaderPack"));
    auto pipeline = std::make_unique<CPipeline>("Pipeline");
    auto vertex = std::make_unique<CPipelineStage>("Vertex");
    vertex->AddNamedChild(std::make_unique<CPipelineVectorOutput>(
        "ProjectionSpacePosition", 1, ORVSST_FLOAT, 4, 4));
    pipeline->AddNamedChild(std::move(vertex));
    // Lets the position be reached directly under the pipeline, without naming its stage, which is
    // the form the output's position parameter uses.
    pipeline->AddReferenceString("ProjectionSpacePosition",
                                 "Vertex/ProjectionSpacePosition");
    auto fragment = std::make_unique<CPipelineStage>("Fragment");
    fragment->AddNamedChild(
        std::make_unique<CPipelineVectorOutput>("Color", 8, ORVSST_VOID, 1, 4));
    // Gives a path that resolves to a component which is not a pipeline output. The failure test
    // needs exactly that, as a missing path would fail for another reason.
    fragment->AddChild(std::make_unique<CPlainParentComponent>("Other"));
    pipeline->AddNamedChild(std::move(fragment));
    pack->AddChild(std::move(pipeline));
    pack->AddChild(std::make_unique<CConstant<CScalarValue<4>>>("Position"));
    pack->AddChild(std::make_unique<CConstant<CScalarValue<4>>>("Color"));
    auto outputs = std::make_unique<CPlainParentComponent>("Outputs");
    // From "/Engine/ShaderPack/Outputs/Default", "Parent/Parent" climbs over "Outputs" to the
    // pack. "Position" and "Color" are the two constants added to the pack above.
    auto output =
        std::make_unique<CShaderOutput>("Default", "Parent/Parent", "Position",
                                        "Color", "", "ShaderPack/Pipeline");
    m_pOutput = output.get();
    outputs->AddChild(std::move(output));
    pack->AddChild(std::move(outputs));
    m_pPack = pack;
  }

  CComponent *At(const std::string &path) {
    return ResolveComponentPath(&m_root, CComponentPath(path));
  }

  CRoot m_root;
  CComponent *m_pPack = nullptr;
  CShaderOutput *m_pOutput = nullptr;
};

TEST_F(ShaderOutputTreeTest, CompiledOutputBindsPackManagerPipelineAndSources) {
  CContext *context = ContextOf(m_pOutput);
  ASSERT_NE(dynamic_cast<CShaderOutputContext *>(context), nullptr);
  // Goes as far as the dependencies and no further, so the contexts are bound while the output has
  // no shader setup.
  ASSERT_EQ(context->RaiseState(ORVCS_DEPENDENCIES_COMPILED),
            ORVCS_DEPENDENCIES_COMPILED);
  EXPECT_EQ(static_cast<CShaderOutputContext *>(context)->GetShaderSetup(),
            nullptr);

  const std::vector<CContext *> &bound = context->GetBoundContexts();
  // Three class bindings and two parameters. The class bindings come first, so the parameters
  // begin at index 3.
  ASSERT_EQ(bound.size(), 5u);
  EXPECT_EQ(bound[0], ContextOf(m_pPack));
  EXPECT_EQ(bound[1], ContextOf(At("/Engine/ShaderManager")));
  EXPECT_EQ(bound[2], ContextOf(At("/Engine/ShaderPack/Pipeline")));
  const std::string output = "/Engine/ShaderPack/Outputs/Default/";
  EXPECT_EQ(bound[3], ContextOf(At(output + "Parameter0")));
  EXPECT_EQ(bound[4], ContextOf(At(output + "Parameter1")));

  // bound[4] is "Parameter1", the colour connection. A parameter binds its data source first and
  // its pipeline output second.
  const std::vector<CContext *> &colour = bound[4]->GetBoundContexts();
  ASSERT_EQ(colour.size(), 2u);
  EXPECT_EQ(colour[0], ContextOf(At("/Engine/ShaderPack/Color")));
  EXPECT_EQ(colour[1],
            ContextOf(At("/Engine/ShaderPack/Pipeline/Fragment/Color")));
}

TEST_F(ShaderOutputTreeTest, ConnectionToANonOutputFailsItsParameter) {
  {
    CUpdateScope scope;
    // The constructor already made "Parameter0" and "Parameter1", so this one becomes
    // "Parameter2".
    m_pOutput->AddParameter("Fragment/Other", "Color", 1);
  }
  CContext *parameter =
      ContextOf(At("/Engine/ShaderPack/Outputs/Default/Parameter2"));
  try {
    parameter->RaiseState(ORVCS_COMPILED);
    ADD_FAILURE() << "compiled";
  } catch (const CCausalException &exception) {
    // The message must name the context class that was wanted, which shows that the path was found
    // and the kind of component was the trouble.
    EXPECT_NE(exception.FormatCauses().find("CPipelineOutputContext"),
              std::string::npos)
        << exception.FormatCauses();
  }
  EXPECT_LT(parameter->GetState(), ORVCS_COMPILED);
  // The output depends on its parameters, so one bad connection keeps the whole output from
  // compiling.
  EXPECT_THROW(ContextOf(m_pOutput)->RaiseState(ORVCS_COMPILED),
               CCausalException);
}

TEST_F(ShaderOutputTreeTest, ArchiveCopyKeepsConnectionsAndElements) {
  // Cloned before the extra parameter is added. This copy must keep its two connections, whatever
  // happens to the original afterwards.
  std::unique_ptr<CComponent> copy(CloneComponent(m_pOutput));
  auto *output = dynamic_cast<CShaderOutput *>(copy.get());
  ASSERT_NE(output, nullptr);
  {
    CUpdateScope scope;
    // Kind 4 is a colour output with index 4 - 2 = 2, the index expected of the second clone's
    // last connection.
    m_pOutput->AddStandardParameter(4, "Color");
  }
  std::unique_ptr<CComponent> wider(CloneComponent(m_pOutput));
  auto *widerOutput = dynamic_cast<CShaderOutput *>(wider.get());
  ASSERT_NE(widerOutput, nullptr);

  EXPECT_EQ(output->GetName(), "Default");
  EXPECT_EQ(Connections(*output),
            (std::vector<SConnection>{
                {kPosition, kPipeline + "ProjectionSpacePosition", 0},
                {kColor, kPipeline + "Fragment/Color", 0}}));
  // The bindings are checked apart from the children: a copy with children but no element bindings
  // would pass the connection check alone.
  EXPECT_EQ(ElementNames(*output),
            (std::vector<std::string>{"Parameter0", "Parameter1"}));
  EXPECT_EQ(ReferencePath(output, "ShaderManager"),
            "Parent/ShaderPack/ShaderManager");
  EXPECT_EQ(Connections(*widerOutput).back(),
            (SConnection{kColor, kPipeline + "Fragment/Color", 2}));
  EXPECT_EQ(widerOutput->GetElementCount(), 3u);
}

} // namespace
