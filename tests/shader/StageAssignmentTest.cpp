// StageAssignmentTest.cpp: which functions run in which stage, in what
// order, and how every data source reaches the stages that need it; the
// failures of the assignment and their order; the relay search.
#include "shader/StageAssignment.h"
#include "shader/StageRouting.h"

#include "shader/InterpolatorParameter.h"
#include "shader/Pipeline.h"

#include "geometry/EmptyGeometryStreamData.h"

#include "function/FunctionContext.h"
#include "function/FunctionOutputData.h"

#include "framework/UpdateManager.h"

#include "foundation/GeometryStreamType.h"
#include "foundation/VectorType.h"

#include "tests/shader/ShaderAssignmentFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using shaderfixture::CPipelineBuilder;
using shaderfixture::SStageSummary;
using Stages = std::map<std::string, SStageSummary>;
using Texts = std::vector<std::string>;

class StageAssignmentTest : public shaderfixture::ShaderAssignmentFixture {
protected:
  void SetUp() override {
    // The base fixture has to be set up before anything is added to it. The cases use sources such
    // as K, K4, D, S and Position by name without adding them, so these have to be there before a
    // case is built.
    ShaderAssignmentFixture::SetUp();
    AddSharedSources();
  }

  // One output per case, named after it, built by the case in one update
  // scope.
  template <class Case>
  std::map<std::string, CShaderOutput *>
  BuildOutputs(const std::vector<Case> &cases) {
    // Cases are built into one shared tree. Their names serve as map keys and output names, and
    // the functions they add lie side by side under "/Shader", so both kinds of name have to be
    // unique across a case list.
    std::map<std::string, CShaderOutput *> made;
    // The scope covers all cases and closes on return, so callers only see outputs whose changes
    // are complete.
    CUpdateScope scope;
    for (const Case &test : cases) {
      // The output has to exist before Build runs, because the case connects its functions to it.
      made[test.Name] = AddOutput(test.Name);
      test.Build(*this, made[test.Name]);
    }
    return made;
  }

  // A custom pipeline Vertex, Geometry, Fragment with vertex data in the
  // vertex stage, "Color" out of the fragment stage and the interpolators
  // Vertex to Geometry and Geometry to Fragment, and Vertex to Fragment
  // when direct.
  std::string AddRelayPipeline(const std::string &name, bool direct) {
    CPipelineBuilder builder(name);
    // Without the direct interpolator, data from the vertex stage can reach the fragment stage
    // only by way of the geometry stage.
    builder.Stage("Vertex")
        .VertexInput("Vertex")
        .Stage("Geometry")
        .Stage("Fragment")
        .Output("Fragment", "Color")
        .Interpolator("Vertex", "Geometry")
        .Interpolator("Geometry", "Fragment");
    if (direct)
      builder.Interpolator("Vertex", "Fragment");
    return AddPipeline(builder.Build());
  }

  // Stages A, B, C where only A and C read constants and A sends to B,
  // refusing at B's end when asked; "Out" leaves B and C.
  std::string AddSplitPipeline(const std::string &name, bool refusing) {
    // The one interpolator leads from A to B. C can thus get a constant only through its own
    // access, and B only from A.
    return AddPipeline(CPipelineBuilder(name)
                           .Stage("A")
                           .Stage("B", false)
                           .Stage("C")
                           .Output("B", "Out")
                           .Output("C", "Out")
                           .Interpolator("A", "B", refusing)
                           .Build());
  }
};

// The simple pipeline's fragment stage receiving the source from the
// vertex stage and writing it to colour 0.
SStageSummary ReceivedAsColor(const std::string &source) {
  // A summary lists, in this order, the functions run, the inputs read from the pipeline, the
  // sources received from another stage, and the outputs. An output is written as its name, the
  // parameter index in brackets and the path of its source.
  return {{}, {}, {"InterpolatorInput " + source}, {"Color[0] " + source}};
}

struct SAssignmentCase {
  const char *Name;
  // Adds the functions and the output, which is named after the case.
  std::function<void(StageAssignmentTest &, CShaderOutput *)> Build;
  // The map is compared as a whole, so a stage that does nothing still needs its entry, as
  // "Vertex" has in ConsumerOfFragmentFunction.
  Stages Expected;
};

TEST_F(StageAssignmentTest, SimplePipeline) {
  using T = StageAssignmentTest;
  const std::vector<SAssignmentCase> cases = {
      {"Unbound",
       [](T &t, CShaderOutput *output) {
         // With no inputs and no earliest stage, nothing holds the function back, and it runs in
         // the first stage. Only its result travels on to the fragment stage, where the output is.
         t.AddFunction("U", "Shade");
         T::Connect(output, "Fragment/Color", "U/Color");
       },
       {{"Vertex", {{"/Shader/U"}, {}, {}, {}}},
        {"Fragment", ReceivedAsColor("/Shader/U/Color")}}},
      {"Constants",
       [](T &t, CShaderOutput *output) {
         // Constants are read in the stage where the function runs. The fragment stage receives
         // the finished result and neither of the two inputs.
         t.AddFunction("C", "Scale", {{"Value", "K4"}, {"Factor", "K"}});
         T::Connect(output, "Fragment/Color", "C/Result");
       },
       {{"Vertex",
         {{"/Shader/C"},
          {"Constant /Shader/K4", "Constant /Shader/K"},
          {},
          {}}},
        {"Fragment", ReceivedAsColor("/Shader/C/Result")}}},
      {"VertexDataInFragment",
       [](T &t, CShaderOutput *output) {
         // The last argument names the earliest stage allowed. Position can be read in the vertex
         // stage alone, so that stage reads it and passes it on without running a function itself.
         t.AddFunction("P", "Shade", {{"Point", "Position"}}, "Fragment");
         T::Connect(output, "Fragment/Color", "P/Color");
       },
       {{"Vertex", {{}, {"Vertex /Shader/Position"}, {}, {}}},
        {"Fragment",
         {{"/Shader/P"},
          {},
          {"InterpolatorInput /Shader/Position"},
          {"Color[0] /Shader/P/Color"}}}}},
      {"ConsumerOfFragmentFunction",
       [](T &t, CShaderOutput *output) {
         // Q2 names no earliest stage, but it needs the result of Q1, which may not run before
         // "Fragment". It is therefore placed there too, and the vertex stage stays empty.
         t.AddFunction("Q1", "Shade", {{"Tint", "K4"}}, "Fragment");
         t.AddFunction("Q2", "Scale", {{"Value", "Q1/Color"}});
         T::Connect(output, "Fragment/Color", "Q2/Result");
       },
       {{"Vertex", {}},
        {"Fragment",
         {{"/Shader/Q1", "/Shader/Q2"},
          {"Constant /Shader/K4"},
          {},
          {"Color[0] /Shader/Q2/Result"}}}}},
      // The producer's name orders after the consumer's.
      {"ChainInOneStage",
       [](T &t, CShaderOutput *output) {
         // Alpha needs the result of Zeta, so Zeta has to run first. Sorting the functions of a
         // stage by name would call Alpha before its input exists.
         t.AddFunction("Zeta", "Shade", {{"Tint", "K4"}});
         t.AddFunction("Alpha", "Scale", {{"Value", "Zeta/Color"}});
         T::Connect(output, "Fragment/Color", "Alpha/Result");
       },
       {{"Vertex",
         {{"/Shader/Zeta", "/Shader/Alpha"}, {"Constant /Shader/K4"}, {}, {}}},
        {"Fragment", ReceivedAsColor("/Shader/Alpha/Result")}}},
      // Through the pipeline's reference to the vertex stage's output.
      {"ConstantInBothStages",
       [](T &t, CShaderOutput *output) {
         // V feeds an output of the vertex stage and F is held in the fragment stage. Both need K,
         // and each stage reads the constant itself instead of passing it from one to the other.
         t.AddFunction("V", "Scale", {{"Factor", "K"}});
         t.AddFunction("F", "Scale", {{"Factor", "K"}}, "Fragment");
         T::Connect(output, "ProjectionSpacePosition", "V/Result");
         T::Connect(output, "Fragment/Color", "F/Result");
       },
       {{"Vertex",
         {{"/Shader/V"},
          {"Constant /Shader/K"},
          {},
          {"ProjectionSpacePosition[0] /Shader/V/Result"}}},
        {"Fragment",
         {{"/Shader/F"},
          {"Constant /Shader/K"},
          {},
          {"Color[0] /Shader/F/Result"}}}}},
      {"DefineThroughDefineInput",
       [](T &t, CShaderOutput *output) {
         // A define takes the same way as a constant but is bound to a pipeline input of its own,
         // which the prefix "Define" in the summary shows.
         t.AddFunction("DF", "Scale", {{"Factor", "D"}});
         T::Connect(output, "Fragment/Color", "DF/Result");
       },
       {{"Vertex", {{"/Shader/DF"}, {"Define /Shader/D"}, {}, {}}},
        {"Fragment", ReceivedAsColor("/Shader/DF/Result")}}},
      {"CPUFunction",
       [](T &t, CShaderOutput *output) {
         // T is evaluated on the CPU, so it is listed in no stage. What G sees of it is the output
         // T/r, read like any other constant.
         t.AddFunction("T", "Twice", {{"x", "K"}});
         t.AddFunction("G", "Scale", {{"Factor", "T/r"}});
         T::Connect(output, "Fragment/Color", "G/Result");
       },
       {{"Vertex", {{"/Shader/G"}, {"Constant /Shader/T/r"}, {}, {}}},
        {"Fragment", ReceivedAsColor("/Shader/G/Result")}}},
      {"OutputIndices",
       [](T &t, CShaderOutput *output) {
         // The outputs are connected with index 1 first, yet everything comes out by index: O2,
         // which feeds index 0, stands first among the outputs, the received inputs and the
         // functions.
         t.AddFunction("O1", "Shade");
         t.AddFunction("O2", "Shade");
         T::Connect(output, "Fragment/Color", "O1/Color", 1);
         T::Connect(output, "Fragment/Color", "O2/Color", 0);
       },
       {{"Vertex", {{"/Shader/O2", "/Shader/O1"}, {}, {}, {}}},
        {"Fragment",
         {{},
          {},
          {"InterpolatorInput /Shader/O2/Color",
           "InterpolatorInput /Shader/O1/Color"},
          {"Color[0] /Shader/O2/Color", "Color[1] /Shader/O1/Color"}}}}},
  };
  // All outputs exist in the tree together before the first is summarized, so every case also
  // shows that the functions of the others do not leak into its stages.
  const std::map<std::string, CShaderOutput *> made = BuildOutputs(cases);
  for (const SAssignmentCase &test : cases)
    EXPECT_EQ(SummarizeStages(made.at(test.Name)), test.Expected) << test.Name;

  // The two stages in pipeline order, with their stage contexts.
  const SPipelineAssignment assignment = Assign(made.at("Unbound"));
  // The assertion guards the indexing below. A vector is used because stages have an order, which
  // the map in the summaries does not show.
  ASSERT_EQ(assignment.vStage.size(), 2u);
  EXPECT_EQ(assignment.vStage[0].Name, "Vertex");
  EXPECT_EQ(assignment.vStage[1].Name, "Fragment");
  // The assignment points to the contexts in the tree itself, so plain pointer comparison is
  // enough.
  EXPECT_EQ(assignment.pPipelineContext, At(kSimplePipeline));
  EXPECT_EQ(assignment.vStage[1].pStageContext,
            At(std::string(kSimplePipeline) + "/Fragment"));
  // "Unbound" involves the single function U, so one entry is expected although many more
  // functions exist in the tree by now.
  EXPECT_EQ(assignment.mFunctionStage.size(), 1u);
  // The CPU case really evaluates on the CPU.
  auto *cpu = dynamic_cast<CFunctionOutputContext *>(At("/Shader/T/r"));
  // Without this check the CPU case could pass for the wrong reason, for instance if T/r were
  // merely listed like a constant. A non-null evaluation shows that the function really has one.
  ASSERT_NE(cpu, nullptr);
  ASSERT_NE(cpu->GetFunctionContext(), nullptr);
  EXPECT_NE(cpu->GetFunctionContext()->GetEvaluation(), nullptr);
}

TEST_F(StageAssignmentTest, OutputsFollowElementOrderThenIndex) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    // Element order Zulu, Alpha; name order the other way round.
    const std::string pipeline = AddPipeline(CPipelineBuilder("Ordered")
                                                 .Stage("Main")
                                                 .Output("Main", "Zulu")
                                                 .Output("Main", "Alpha")
                                                 .Build());
    // The connections are made in an order that matches neither the elements nor the indices, so
    // the expected order cannot arise from insertion.
    output = AddOutput("Ordered", pipeline);
    Connect(output, "Main/Alpha", "K4");
    Connect(output, "Main/Zulu", "K", 1);
    Connect(output, "Main/Zulu", "K4", -1);
  }
  // Zulu comes before Alpha by element order, and within Zulu index -1 comes before 1. The inputs
  // follow their first use: Zulu[-1] needs K4 and Zulu[1] needs K, while Alpha[0] finds K4 already
  // listed.
  const Stages expected = {
      {"Main",
       {{},
        {"Constant /Shader/K4", "Constant /Shader/K"},
        {},
        {"Zulu[-1] /Shader/K4", "Zulu[1] /Shader/K", "Alpha[0] /Shader/K4"}}}};
  EXPECT_EQ(SummarizeStages(output), expected);
}

TEST_F(StageAssignmentTest, RelayOverTheMiddleStageUnlessDirect) {
  std::map<bool, CShaderOutput *> made;
  {
    CUpdateScope scope;
    // One function serves both outputs. It may not run before the fragment stage but needs vertex
    // data, which forces the data through the interpolators of whichever pipeline is used.
    AddFunction("R", "Shade", {{"Point", "Position"}}, "Fragment");
    for (bool direct : {false, true}) {
      const std::string name = direct ? "Direct" : "Relayed";
      made[direct] = AddOutput(name, AddRelayPipeline(name, direct));
      Connect(made[direct], "Fragment/Color", "R/Color");
    }
  }
  // An input is named after the stage that sends it, so "FromGeometry" shows which interpolator
  // the data came through last.
  const SStageSummary fragment = {{"/Shader/R"},
                                  {},
                                  {"FromGeometry /Shader/Position"},
                                  {"Color[0] /Shader/R/Color"}};
  // The geometry stage receives the position only to hand it on. It runs no function and writes no
  // output of its own.
  const Stages relayed = {
      {"Vertex", {{}, {"Vertex /Shader/Position"}, {}, {}}},
      {"Geometry", {{}, {}, {"FromVertex /Shader/Position"}, {}}},
      {"Fragment", fragment}};
  EXPECT_EQ(SummarizeStages(made[false]), relayed);

  Stages direct = relayed;
  // With a direct interpolator the relay falls away. The geometry stage remains in the result as
  // an empty entry, and the fragment stage receives the same source from the vertex stage.
  direct["Geometry"] = SStageSummary();
  direct["Fragment"].InterpolatedInputs = {"FromVertex /Shader/Position"};
  EXPECT_EQ(SummarizeStages(made[true]), direct);
}

// A stage that reads the data source itself but lies after a needing
// stage without direct access still reads it.
TEST_F(StageAssignmentTest, LaterStageWithDirectAccessReadsTheSource) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    output = AddOutput("Split", AddSplitPipeline("Split", false));
    Connect(output, "B/Out", "K4");
    Connect(output, "C/Out", "K4");
  }
  // A reads K4 only on behalf of B. C does not depend on that route, since its own access is used
  // even though the source has already been brought into an earlier stage.
  const Stages expected = {
      {"A", {{}, {"Constant /Shader/K4"}, {}, {}}},
      {"B", {{}, {}, {"FromA /Shader/K4"}, {"Out[0] /Shader/K4"}}},
      {"C", {{}, {"Constant /Shader/K4"}, {}, {"Out[0] /Shader/K4"}}}};
  EXPECT_EQ(SummarizeStages(output), expected);
}

// A failure has two levels, the step that failed and its cause. The test joins Text and Reason in
// the format of the full message, so a case states only the two parts.
struct SFailureCase {
  const char *Name;
  std::function<void(StageAssignmentTest &, CShaderOutput *)> Build;
  std::string Text;
  std::string Reason;
};

TEST_F(StageAssignmentTest, FailuresAndTheirOrder) {
  using T = StageAssignmentTest;
  const std::string notAssigned =
      "Failed to assign function contexts to stages.";
  // The text starts with a space because the path of the function is put in front of it. It names
  // the simple pipeline, so it fits only outputs that use that one.
  const std::string noSuchStage =
      " specifies that it must not be evaluated prior to the stage named "
      "Nowhere but such a stage does not exist in the pipeline at path " +
      std::string(kSimplePipeline) + ".";
  const std::vector<SFailureCase> cases = {
      // Found while the records are built, before the unknown stage.
      {"DuplicateOutput",
       [](T &t, CShaderOutput *output) {
         // The case holds two faults at once, two sources at Fragment/Color with the same index
         // and an unknown stage for Dup2. The message that comes out tells which check runs first.
         t.AddFunction("Dup1", "Shade");
         t.AddFunction("Dup2", "Shade", {}, "Nowhere");
         T::Connect(output, "Fragment/Color", "Dup1/Color");
         T::Connect(output, "Fragment/Color", "Dup2/Color");
       },
       "Failed to create a description of the stage Fragment.",
       "Two outputs use the same pipeline output with the same parameter "
       "index. This is not allowed because it leads to an ambiguous output "
       "value."},
      // Checked over all functions before the first one, listed first,
      // fails its stage choice. Both users could run in "Geometry", whose
      // stream input accepts S.
      {"NonCopyableSourceTwice",
       [](T &t, CShaderOutput *output) {
         // This path replaces the pipeline for this output. E0 has an unknown stage and would fail
         // if stages were chosen first, while E1 and E2 share the source that cannot be copied.
         output->AddReferenceString("Pipeline", kGeometryPipeline);
         t.AddFunction("E0", "Shade", {}, "Nowhere");
         t.AddFunction("E1", "Emit", {{"_in_Stream", "S"}});
         t.AddFunction("E2", "Emit", {{"_in_Stream", "S"}});
         T::Connect(output, "ProjectionSpacePosition", "E0/Color");
         T::Connect(output, "Fragment/Color", "E1/Color", 0);
         T::Connect(output, "Fragment/Color", "E2/Color", 1);
       },
       notAssigned,
       "The data source at path /Shader/S has a type which is not copyable "
       "but still it is used by multiple functions thus requiring an "
       "implicit copy."},
      {"UnknownEarliestStage",
       [](T &t, CShaderOutput *output) {
         // Here the unknown stage is the only fault, so the message can be tested apart from the
         // question of order.
         t.AddFunction("N", "Shade", {}, "Nowhere");
         T::Connect(output, "Fragment/Color", "N/Color");
       },
       notAssigned, "The function context at path /Shader/N" + noSuchStage},
      // The pipeline's child "ProjectionSpacePosition" is no stage.
      {"ReferenceIsNoStage",
       [](T &t, CShaderOutput *output) {
         // The name does exist below the pipeline, so a lookup among all its children would
         // succeed. The result has to be the same message as for a name that is found nowhere.
         t.AddFunction("NR", "Shade", {}, "ProjectionSpacePosition");
         T::Connect(output, "Fragment/Color", "NR/Color");
       },
       notAssigned,
       "The function context at path /Shader/NR specifies that it must not "
       "be evaluated prior to the stage named ProjectionSpacePosition but "
       "such a stage does not exist in the pipeline at path " +
           std::string(kSimplePipeline) + "."},
      // Stage choice comes before the outputs' availability (L1 cannot
      // reach the vertex stage's output).
      {"NoStageForAllInputs",
       [](T &t, CShaderOutput *output) {
         // S is used once, so the check for copies passes, but no stage of the simple pipeline can
         // supply X with it. L1 carries the fault of the next case, and X has to be reported
         // first.
         t.AddFunction("L1", "Shade", {}, "Fragment");
         t.AddFunction("X", "Emit", {{"_in_Stream", "S"}});
         T::Connect(output, "ProjectionSpacePosition", "L1/Color");
         T::Connect(output, "Fragment/Color", "X/Color");
       },
       "A valid stage for invocation of the function context at path "
       "/Shader/X could not be determined.",
       "There is no stage in which all required input data can be made "
       "available."},
      {"VertexOutputFromFragmentFunction",
       [](T &t, CShaderOutput *output) {
         // Results move only towards later stages. L2 may not run before the fragment stage, so
         // its colour cannot get back to an output of the vertex stage.
         t.AddFunction("L2", "Shade", {}, "Fragment");
         T::Connect(output, "ProjectionSpacePosition", "L2/Color");
       },
       "A description of the stage Vertex cannot be created.",
       "The stage is supposed to output the data source in the context at "
       "/Shader/L2/Color but this data source cannot be made available in "
       "this stage."},
  };
  const std::map<std::string, CShaderOutput *> made = BuildOutputs(cases);
  // The whole message is compared, not a part of it, so a further cause added anywhere in the
  // chain makes the case fail.
  for (const SFailureCase &test : cases)
    EXPECT_EQ(AssignmentFailure(made.at(test.Name)),
              test.Text + "\nReason: " + test.Reason + "\n")
        << test.Name;
}

// The receiving end refuses what the sending end accepted: no route.
TEST_F(StageAssignmentTest, UnroutableNeedFailsAfterTheOtherChecks) {
  CShaderOutput *refused = nullptr;
  CShaderOutput *earlier = nullptr;
  {
    CUpdateScope scope;
    const std::string pipeline = AddSplitPipeline("Refusing", true);
    // In this pipeline the receiving end at B refuses what A would send. B has no access of its
    // own, and there is no other interpolator, so K4 cannot reach it.
    refused = AddOutput("Refused", pipeline);
    Connect(refused, "B/Out", "K4");
    AddFunction("W", "Shade", {}, "Nowhere");
    // This output has the same need at B that cannot be met, and also a function with an unknown
    // stage. The second fault has to be reported, which shows that routes are looked for only
    // after the stages of all functions are settled.
    earlier = AddOutput("Earlier", pipeline);
    Connect(earlier, "B/Out", "K4");
    Connect(earlier, "C/Out", "W/Color");
  }
  EXPECT_EQ(AssignmentFailure(refused),
            "A description of the stage B cannot be created.\nReason: The "
            "stage needs the data source in the context at /Shader/K4 but "
            "neither a pipeline input of the stage nor an interpolator route "
            "can provide it.\n");
  // The path at the end is that of the custom pipeline, so the message names the pipeline the
  // output really uses.
  EXPECT_EQ(AssignmentFailure(earlier),
            "Failed to assign function contexts to stages.\nReason: The "
            "function context at path /Shader/W specifies that it must not be "
            "evaluated prior to the stage named Nowhere but such a stage does "
            "not exist in the pipeline at path /Engine/Pipelines/Refusing.\n");
}

// An interpolator of stage A whose endpoint is a parameter of another
// pipeline's stage: the pair compiles, but neither end belongs to the
// other's pipeline, and describing the stage fails.
TEST_F(StageAssignmentTest, AnEndpointOutsideThePipelineFails) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    // Both pipelines have the same stages, but each gets just one end of an interpolator: "Here"
    // the sending one in A, "There" the receiving one in B.
    for (const char *name : {"Here", "There"}) {
      std::unique_ptr<CPipeline> pipeline = CPipelineBuilder(name)
                                                .Stage("A")
                                                .Stage("B", false)
                                                .Output("B", "Out")
                                                .Build();
      const bool here = std::string(name) == "Here";
      auto end = std::make_unique<CInterpolatorVectorParameter>(
          here ? "ToB" : "FromA", here, -1, ORVIM_PACKED);
      // The endpoints cross over between the pipelines. In the first round the path leads to a
      // pipeline that is added only in the second, and the update scope stays open until both ends
      // exist.
      end->AddReferenceString("Endpoint",
                              here ? "/Engine/Pipelines/There/B/FromA"
                                   : "/Engine/Pipelines/Here/A/ToB");
      // The flag picks the stage that fits the direction: the sender goes into A, the receiver
      // into B.
      static_cast<CPipelineStage *>(FindChild(pipeline.get(), here ? "A" : "B"))
          ->AddNamedChild(std::move(end));
      AddPipeline(std::move(pipeline));
    }
    output = AddOutput("Across", "/Engine/Pipelines/Here");
    // B cannot read K4 itself and "Here" offers it no receiving parameter. Even so, the failure
    // reported is that of stage A, because describing its interpolators comes before the need of
    // B.
    Connect(output, "B/Out", "K4");
  }
  EXPECT_EQ(AssignmentFailure(output),
            "A description of the stage A cannot be created.\nReason: The "
            "endpoint of the interpolator parameter context at "
            "/Engine/Pipelines/Here/A/ToB is the interpolator parameter "
            "context at /Engine/Pipelines/There/B/FromA, which is not a "
            "parameter of a stage of this pipeline.\n");
}

// The relay search on hand-made graphs: nodes with their incoming edges.
std::vector<SStageNode>
MakeGraph(std::uint32_t count,
          const std::vector<std::pair<std::uint32_t, std::uint32_t>> &edges) {
  // Each edge is entered twice, as a successor of its start and as an incoming edge of its end,
  // and the two lists have to agree. Both numbers must be below count, as nothing checks them
  // here. The null stands in the place of an interpolator, which these graphs do without.
  std::vector<SStageNode> nodes(count);
  for (const auto &[from, to] : edges) {
    nodes[from].vSuccessor.push_back(to);
    nodes[to].vIncoming.push_back({from, nullptr});
  }
  return nodes;
}

std::vector<int> Predecessors(const std::vector<SStageNode> &nodes) {
  // The value is the stage from which a node receives the data, or -1 when no edge was chosen for
  // it.
  std::vector<int> predecessors;
  for (const SStageNode &node : nodes)
    predecessors.push_back(node.Predecessor);
  return predecessors;
}

TEST(RelaySearch, FewestRelaysFirstInLexicographicOrder) {
  struct SCase {
    const char *Name;
    std::uint32_t Count;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Edges;
    std::vector<std::uint32_t> Sources;
    std::vector<std::uint32_t> Targets;
    // One entry per stage, in stage order.
    std::vector<int> Expected;
  };
  // In "Direct" the edge from 0 to 2 wins over the way through 1, as no relay is needed. In
  // "OneOfThreeRelays" stages 1, 2 and 3 would each do; the edges through 3 are listed first, but
  // {1} is the first combination tried, so 4 receives from 1. In "RoutedBeforeSource" stage 2
  // could take the data from 0 but takes it from 1, which has been routed already.
  const std::vector<SCase> cases = {
      {"Direct", 3, {{0, 1}, {1, 2}, {0, 2}}, {0}, {2}, {-1, -1, 0}},
      {"OneOfThreeRelays",
       5,
       {{0, 3}, {3, 4}, {0, 1}, {1, 4}, {0, 2}, {2, 4}},
       {0},
       {4},
       {-1, 0, -1, -1, 1}},
      {"TwoRelaysInAChain",
       4,
       {{0, 1}, {1, 2}, {2, 3}},
       {0},
       {3},
       {-1, 0, 1, 2}},
      // A target that has the source itself keeps -1 without an edge.
      {"TargetIsSource", 3, {{0, 1}}, {0, 2}, {1, 2}, {-1, 0, -1}},
      // From a routed stage before from a source.
      {"RoutedBeforeSource",
       3,
       {{0, 1}, {0, 2}, {1, 2}},
       {0},
       {1, 2},
       {-1, 0, 1}},
      // Unreachable: the last attempt's predecessors stay.
      {"NoRoute", 3, {{1, 2}}, {0}, {2}, {-1, -1, -1}},
  };
  for (const SCase &test : cases) {
    // The search writes its result into the nodes, so each case needs a graph of its own.
    std::vector<SStageNode> nodes = MakeGraph(test.Count, test.Edges);
    FindRelayStages(nodes, test.Sources, test.Targets);
    EXPECT_EQ(Predecessors(nodes), test.Expected) << test.Name;
  }
}

TEST(RelaySearch, CombinationsInLexicographicOrder) {
  std::vector<std::uint32_t> positions;
  std::vector<std::vector<std::uint32_t>> seen;
  // FirstCombination fills the vector with the lowest 2 of 4 positions, and NextCombination moves
  // it on in place until it returns false. The number chosen is not passed again, as the vector's
  // size holds it. Choosing 2 of 4 gives 6 results, from {0, 1} to {2, 3}.
  for (bool more = FirstCombination(positions, 2, 4); more;
       more = NextCombination(positions, 4))
    seen.push_back(positions);
  EXPECT_EQ(seen, (std::vector<std::vector<std::uint32_t>>{
                      {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
  // Choosing nothing from nothing counts as one valid combination, an empty one, and has no
  // successor. A loop like the one above thus runs once for zero positions. Choosing 3 of 2 is
  // impossible and fails at the first call.
  EXPECT_TRUE(FirstCombination(positions, 0, 0));
  EXPECT_TRUE(positions.empty());
  EXPECT_FALSE(NextCombination(positions, 0));
  EXPECT_FALSE(FirstCombination(positions, 3, 2));
}

} // namespace
