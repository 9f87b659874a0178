// InterpolatorPackingTest.cpp: the packed and per-source layouts of data
// carried between stages, their failures, and the partition table.
#include "shader/InterpolatorPacking.h"

#include "shader/IdentifierTable.h"
#include "shader/InterpolatorParameter.h"

#include "framework/DataSourceContext.h"
#include "framework/Root.h"

#include "foundation/CausalException.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/MatrixType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/shader/fakes/PipelineDoubles.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using shaderdoubles::ContextOf;
using shaderdoubles::CRecordingDeclarator;
using shaderdoubles::CRecordingDeclaratorContext;
using shaderdoubles::CTestInterpolator;
using shaderdoubles::CTypedSource;

// Makes no declaration.
class CRefusingDeclaratorContext : public CParameterDeclaratorContext {
public:
  static const char *GetClassNameText() { return "CRefusingDeclaratorContext"; }
  std::unique_ptr<CParameterDeclaration>
  CreateDeclaration(const SIdentifier &, CPipelineStageParameterContext *,
                    std::uint32_t, CDataSourceContext *) override {
    // Null stands for a refusal. The packing code must turn it into a failure that names this
    // declarator, which the refusing cases of FailuresNameTheirCause check.
    return nullptr;
  }
};

// A refusing declarator exists but yields no declaration, while a missing one means that the end
// has no HLSL child at all. The two lead to different failure texts.
enum EDeclarator { kRecording, kRefusing, kMissing };

// The variables and new descriptions of one stage.
struct SStage {
  // The table finds the variable of a data source, and the variables themselves lie in
  // vIdentifier. Descriptions refer to them by position in that list, so the list must not be
  // reordered.
  SIdentifierTable Table;
  std::vector<SIdentifier> vIdentifier;
  CInterpolatorDescriptionList Descriptions;

  // The result refers to this stage's members, which is how the layouts written by the packing
  // code become visible here. The stage has to outlive it.
  SInterpolatorStage Side() { return {Table, vIdentifier, Descriptions}; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const SIdentifier &identifier : vIdentifier)
      names.push_back(identifier.Name);
    return names;
  }
};

// Stages Vertex, Geometry and Fragment of a pipeline under a root, with
// interpolators Vertex/Send -> Geometry/Receive and Geometry/Send ->
// Fragment/Receive of width 4, and data sources of any type.
class PackingTest : public ::testing::Test {
protected:
  // The call log is static and shared by the recording contexts, so calls of an earlier test would
  // otherwise be counted. Reset does not clear it, so a test that counts calls should build just
  // once.
  void SetUp() override { CRecordingDeclaratorContext::Calls().clear(); }

  // Both pairs with the limit and mode; the declarators of the Vertex ->
  // Geometry pair as asked.
  void Build(std::int32_t nParameter, ORV_INTERPOLATOR_MODE mode,
             EDeclarator sending = kRecording,
             EDeclarator receiving = kRecording) {
    // Adds a child named Pipeline, so a test that builds in a loop has to call Reset first.
    root.AddChild(shaderdoubles::MakePipeline(
        "Pipeline", {"Vertex", "Geometry", "Fragment"}));
    // The endpoint is given as text, so it may name an end that is added a few lines later.
    // Contexts are asked for only after all four ends exist.
    AddEnd("Vertex", "Send", true, nParameter, mode, "Geometry/Receive",
           sending);
    AddEnd("Geometry", "Receive", false, nParameter, mode, "Vertex/Send",
           receiving);
    // The declarator arguments affect the first pair alone; the ends between Geometry and Fragment
    // keep recording declarators.
    AddEnd("Geometry", "Send", true, nParameter, mode, "Fragment/Receive",
           kRecording);
    AddEnd("Fragment", "Receive", false, nParameter, mode, "Geometry/Send",
           kRecording);
  }

  // A data source of the type, known to the Vertex stage.
  CDataSourceContext *Source(const std::string &name,
                             std::unique_ptr<CType> type) {
    // The source must be in the tree before its context can be asked for, because the context is
    // found through the component.
    root.AddChild(std::make_unique<CTypedSource>(name, std::move(type)));
    auto *context =
        dynamic_cast<CDataSourceContext *>(ContextOf(FindChild(&root, name)));
    // Only the Vertex stage learns of the source. Variables are numbered in the order of these
    // calls, so the first source made after a Reset has identifier 0 there. The receiving stages
    // get their entries from the code under test.
    stages[0].Table.AddIdentifier(stages[0].vIdentifier, context, 1);
    return context;
  }
  CDataSourceContext *Float(const std::string &name, std::uint32_t n) {
    // A single component becomes a scalar type, not a vector of one. The first branch is converted
    // to the base pointer by hand because the two branches would otherwise have different types.
    return Source(name, n == 1
                            ? std::unique_ptr<CType>(
                                  std::make_unique<CScalarType>(ORVSST_FLOAT))
                            : std::make_unique<CVectorType>(n, ORVSST_FLOAT));
  }

  // The receiving end in the stage, compiled.
  CInterpolatorParameterContext *Receiver(const std::string &stage) {
    auto *context = dynamic_cast<CInterpolatorParameterContext *>(
        ContextOf(FindChild(StageComponent(stage), "Receive")));
    // Packing refuses a receiving end that is not compiled, so the state is raised here. Calling
    // this again later gives the same context, which the tests use to get its path or compare its
    // address.
    context->RaiseState(ORVCS_COMPILED);
    return context;
  }

  // Carries the data sources into stage `to` from the stage before it.
  void Carry(std::size_t to, const std::vector<CDataSourceContext *> &sources,
             CInterpolatorParameterContext *receiver = nullptr) {
    // The names stand in the order of the stages array. The target must be 1 or 2, since stage 0
    // has no stage before it.
    static const char *const names[] = {"Vertex", "Geometry", "Fragment"};
    // A receiver passed in is used as it is and not compiled, which lets a test hand over one that
    // is still uncompiled.
    AlignDataSourcesToInterpolators(receiver ? receiver : Receiver(names[to]),
                                    stages[to - 1].Side(), stages[to].Side(),
                                    sources, "HLSL");
  }

  // The failure of Carry into Geometry as its cause chain; "" on success.
  std::string CarryFailure(const std::vector<CDataSourceContext *> &sources,
                           CInterpolatorParameterContext *receiver = nullptr) {
    // Other exception types are not caught and fail the test. The target is fixed to Geometry, so
    // failures of the second pair cannot be examined this way.
    try {
      Carry(1, sources, receiver);
    } catch (const CCausalException &e) {
      return e.FormatCauses();
    }
    return "";
  }

  // Per description of the stage: its register's contents as pairs
  // "<variable>.<source component>><register component>".
  static std::vector<std::string> Registers(const SStage &stage) {
    std::vector<std::string> registers;
    for (const auto &description : stage.Descriptions) {
      std::string text;
      // An entry's identifier is a position in this same stage's variable list, so the stage
      // passed in decides the names. For example, C.1>3 means that component 1 of C sits in
      // component 3 of the register. The order of entries is kept, and a description without a
      // component map gives empty text.
      for (const SInterpolatorComponentMap &entry : description->vComponentMap)
        for (const auto &[source, target] : entry.vComponent)
          text += (text.empty() ? "" : " ") +
                  stage.vIdentifier[entry.Identifier].Name + "." +
                  std::to_string(source) + ">" + std::to_string(target);
      registers.push_back(text);
    }
    return registers;
  }

  // Empties the root and the stages.
  void Reset() {
    // Pointers to components and contexts obtained earlier are no longer usable after this. The
    // stages are emptied too because their tables still hold entries for the deleted sources.
    root.DeleteAllChildren();
    for (SStage &stage : stages)
      stage = SStage();
  }

  // Neither cast nor lookup is checked, so the name has to be one of the three stages that Build
  // creates.
  CPipelineStage *StageComponent(const std::string &stage) {
    return static_cast<CPipelineStage *>(FindChild(
        static_cast<CParentComponent *>(FindChild(&root, "Pipeline")), stage));
  }

  CRoot root{"Root"};
  // Index 0 is Vertex, 1 is Geometry and 2 is Fragment, matching the name list in Carry.
  SStage stages[3];

private:
  void AddEnd(const std::string &stage, const std::string &name, bool output,
              std::int32_t nParameter, ORV_INTERPOLATOR_MODE mode,
              const std::string &endpoint, EDeclarator declarator) {
    auto end =
        std::make_unique<CTestInterpolator>(name, output, nParameter, 4, mode);
    // The two Parent steps climb to the pipeline, from where the endpoint names a stage and then
    // an end.
    end->AddReferenceString("Endpoint", "Parent/Parent/" + endpoint);
    // A missing declarator matches neither branch, so the end simply gets no HLSL child.
    if (declarator == kRecording)
      end->AddNamedChild(std::make_unique<CRecordingDeclarator>("HLSL"));
    else if (declarator == kRefusing)
      end->AddNamedChild(
          std::make_unique<
              CParameterDeclaratorTemplate<CRefusingDeclaratorContext>>(
              "HLSL"));
    // The declarator has to be attached before this line, because the pointer is empty once the
    // end has moved into its stage.
    StageComponent(stage)->AddNamedChild(std::move(end));
  }
};

TEST_F(PackingTest, WorkedExamplesFillTheRegistersAsLaidDown) {
  struct SSource {
    const char *Name;
    std::uint32_t Components; // 16: a float4x4
  };
  struct SCase {
    std::vector<SSource> Sources;
    std::vector<std::string> Registers;
    std::uint32_t LastCapacity; // 4 when the last register is whole
  };
  // In the first case 3, 3 and 2 components fill two registers of four: B and A take three places
  // each and C is split, one component into either gap. In the second, 12 components fit three
  // registers with nothing split. Among sources of equal width the later one is placed first, and
  // the matrix likewise starts with components 12 to 15.
  const std::vector<SCase> cases = {
      {{{"A", 3}, {"B", 3}, {"C", 2}},
       {"B.0>0 B.1>1 B.2>2 C.0>3", "A.0>0 A.1>1 A.2>2 C.1>3"},
       4},
      {{{"A", 4}, {"B", 1}, {"C", 3}, {"D", 2}, {"E", 2}},
       {"A.0>0 A.1>1 A.2>2 A.3>3", "E.0>0 E.1>1 D.0>2 D.1>3",
        "B.0>0 C.0>1 C.1>2 C.2>3"},
       4},
      {{{"A", 2}, {"B", 2}, {"C", 1}}, {"B.0>0 B.1>1 A.0>2 A.1>3", "C.0>0"}, 1},
      {{{"M", 16}, {"T", 2}},
       {"M.12>0 M.13>1 M.14>2 M.15>3", "M.8>0 M.9>1 M.10>2 M.11>3",
        "M.4>0 M.5>1 M.6>2 M.7>3", "M.0>0 M.1>1 M.2>2 M.3>3", "T.0>0 T.1>1"},
       2},
      {{{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}},
       {"E.0>0 D.0>1 C.0>2 B.0>3", "A.0>0"},
       1},
  };
  for (const SCase &c : cases) {
    // Each case needs an empty root and empty stages, otherwise a second Pipeline would be added
    // and the identifiers would not start at 0.
    Reset();
    Build(-1, ORVIM_PACKED);
    std::vector<CDataSourceContext *> sources;
    // Sources are created in the order of the table, which fixes their identifiers and, through
    // them, the order of equally wide sources in the registers.
    for (const SSource &source : c.Sources)
      sources.push_back(source.Components == 16
                            ? Source(source.Name, std::make_unique<CMatrixType>(
                                                      4, 4, ORVSST_FLOAT))
                            : Float(source.Name, source.Components));
    Carry(1, sources);
    // The text of the first register serves to tell the cases apart in failure messages.
    const std::string label = c.Registers.front();

    // Both stages must report the same layout, since a component written to one place and read
    // from another would reach the wrong variable.
    EXPECT_EQ(Registers(stages[0]), c.Registers) << label;
    EXPECT_EQ(Registers(stages[1]), c.Registers) << label;
    // Stops before the loop below could index past the end of a list that came out too short.
    ASSERT_EQ(stages[1].Descriptions.size(), c.Registers.size()) << label;
    // The receiving stage: one temporary per source, then the registers.
    const std::size_t first = c.Sources.size();
    // In the first case three sources hold identifiers 0 to 2 on both sides, so the two register
    // variables are 3 and 4. The sending side has the same offset because Source gave it one
    // variable per data source.
    for (std::size_t i = 0; i < c.Registers.size(); ++i) {
      const CInterpolatorDescription &sent = *stages[0].Descriptions[i];
      const CInterpolatorDescription &received = *stages[1].Descriptions[i];
      EXPECT_TRUE(sent.Output && !received.Output) << label;
      EXPECT_EQ(sent.ParameterIndex, static_cast<int>(i)) << label;
      EXPECT_EQ(received.ParameterIndex, static_cast<int>(i)) << label;
      EXPECT_EQ(sent.Identifier, static_cast<int>(first + i)) << label;
      EXPECT_EQ(received.Identifier, static_cast<int>(first + i)) << label;
      EXPECT_TRUE(sent.pDeclaration && received.pDeclaration) << label;
      const SIdentifier &variable = stages[1].vIdentifier[first + i];
      EXPECT_EQ(variable.Name, "Interpolator" + std::to_string(i)) << label;
      EXPECT_EQ(variable.Kind, 0) << label;
      // Only the last register may be narrower than four. With widths 2, 2 and 1 the five
      // components need two registers, and the second is declared with width 1.
      const std::uint32_t width =
          i + 1 == c.Registers.size() ? c.LastCapacity : 4;
      // CompareTypes also reports an order between the two types through this variable. Only its
      // return value, equality, matters here.
      bool less = false;
      ASSERT_TRUE(variable.pType) << label;
      EXPECT_TRUE(
          CompareTypes(*variable.pType, less, CVectorType(width, ORVSST_FLOAT)))
          << label << ": " << variable.pType->GetName();
      // The sender must declare the register with the same type as the receiver, or the two ends
      // of the link would not match.
      EXPECT_TRUE(CompareTypes(*stages[0].vIdentifier[first + i].pType, less,
                               *variable.pType))
          << label;
    }
    // The receiving temporaries follow the order of the sources and keep their names, even though
    // the registers are filled in a different order.
    for (std::size_t i = 0; i < first; ++i) {
      EXPECT_EQ(stages[1].vIdentifier[i].Name, c.Sources[i].Name) << label;
      EXPECT_EQ(stages[1].vIdentifier[i].Kind, 1) << label;
    }
  }
}

TEST_F(PackingTest, TheRegisterLimitIsCheckedBeforeAnythingIsAdded) {
  Build(2, ORVIM_PACKED);
  // Four, four and one components make nine, which need three registers, one more than the limit
  // of 2 allows.
  const std::vector<CDataSourceContext *> sources = {
      Float("A", 4), Float("B", 4), Float("C", 1)};
  const std::string failure = CarryFailure(sources);
  EXPECT_EQ(failure,
            "Failed to align data sources to interpolator parameters.\n"
            "Reason: The interpolator parameter context at " +
                Receiver("Geometry")->GetPathString() +
                " can provide 2 parameters but 3 would be needed to transport "
                "all data sources.\n");
  // The three variables come from the calls to Float and not from packing. With no other variable
  // and no description on either side, a failed call leaves both stages as they were.
  EXPECT_EQ(stages[0].vIdentifier.size(), 3u);
  EXPECT_TRUE(stages[1].vIdentifier.empty());
  EXPECT_TRUE(stages[0].Descriptions.empty() && stages[1].Descriptions.empty());
}

TEST_F(PackingTest, ALimitOfExactlyTheRegistersOrNoneIsEnough) {
  // Three is the exact need of 4 + 4 + 1 components, so it tests the boundary, and -1 stands for
  // no limit.
  for (std::int32_t limit : {3, -1}) {
    Reset();
    Build(limit, ORVIM_PACKED);
    // A braced list is evaluated from left to right, so the sources are registered in the order A,
    // B, C.
    EXPECT_EQ(CarryFailure({Float("A", 4), Float("B", 4), Float("C", 1)}), "")
        << limit;
    EXPECT_EQ(stages[1].Descriptions.size(), 3u) << limit;
  }
}

TEST_F(PackingTest, AStageThatReceivesAndSendsNamesItsRegistersApart) {
  Build(-1, ORVIM_PACKED);
  CDataSourceContext *a = Float("A", 2);
  // The order matters: the second call sends from Geometry, which knows A only after the first
  // call has given it a temporary.
  Carry(1, {a});
  Carry(2, {a});
  // Both registers of Geometry have number 0, one received and one to be sent, and would share a
  // name. The second gets a suffix. Fragment has a list of its own, so the plain name is still
  // free there.
  EXPECT_EQ(stages[1].Names(), (std::vector<std::string>{"A", "Interpolator0",
                                                         "Interpolator0_000"}));
  EXPECT_EQ(stages[2].Names(),
            (std::vector<std::string>{"A", "Interpolator0"}));
  // Geometry sends from its temporary of A.
  EXPECT_EQ(Registers(stages[1]),
            (std::vector<std::string>{"A.0>0 A.1>1", "A.0>0 A.1>1"}));
  // Position 0 is the temporary of A and 1 the received register, so the register to send is
  // variable 2.
  EXPECT_EQ(stages[1].Descriptions[1]->Identifier, 2);
  EXPECT_TRUE(stages[1].Descriptions[1]->Output);
}

TEST_F(PackingTest, StreamsSendNothingButGetReceivingTemporaries) {
  // A limit of one register is enough here because the stream takes up none and A fits into one.
  Build(1, ORVIM_PACKED);
  CDataSourceContext *stream =
      Source("Stream", std::make_unique<CGeometryStreamType>(
                           std::make_unique<CVectorType>(4, ORVSST_FLOAT), 2));
  Carry(1, {stream, Float("A", 3)});
  EXPECT_EQ(stages[1].Names(),
            (std::vector<std::string>{"Stream", "A", "Interpolator0"}));
  EXPECT_EQ(stages[1].vIdentifier[0].Kind, 1);
  // The stream has a variable in the receiving stage but appears in no register.
  EXPECT_EQ(Registers(stages[1]),
            (std::vector<std::string>{"A.0>0 A.1>1 A.2>2"}));
}

TEST_F(PackingTest, PerSourceParametersAreNumberedByTheirRegisters) {
  // The limit is 1 although the three sources take up six registers. The call succeeds all the
  // same, so the limit does not restrict this mode.
  Build(1, ORVIM_PER_SOURCE);
  const std::vector<CDataSourceContext *> sources = {
      Float("A", 3),
      Source("M", std::make_unique<CMatrixType>(4, 4, ORVSST_FLOAT)),
      Float("B", 1)};
  Carry(1, sources);
  ASSERT_EQ(stages[0].Descriptions.size(), 3u);
  ASSERT_EQ(stages[1].Descriptions.size(), 3u);
  // A parameter's index is the number of registers used before it: A takes one, the 4x4 matrix
  // takes four from 1 to 4, and B therefore starts at 5.
  const int indices[] = {0, 1, 5};
  for (std::size_t i = 0; i < 3; ++i) {
    const CInterpolatorDescription &sent = *stages[0].Descriptions[i];
    const CInterpolatorDescription &received = *stages[1].Descriptions[i];
    EXPECT_EQ(sent.ParameterIndex, indices[i]);
    EXPECT_EQ(received.ParameterIndex, indices[i]);
    EXPECT_TRUE(sent.Output && !received.Output);
    // The data sources' own variables, now declared as parameters.
    EXPECT_EQ(sent.Identifier, static_cast<int>(i));
    // The receiving temporaries of packed mode have kind 1. Here no extra register variables are
    // made, so the sources' own variables carry the parameters.
    EXPECT_EQ(stages[0].vIdentifier[i].Kind, 0);
    EXPECT_EQ(received.Identifier, static_cast<int>(i));
    EXPECT_EQ(stages[1].vIdentifier[i].Kind, 0);
    // Each source has a parameter to itself, so there is no shared register whose components would
    // have to be mapped.
    EXPECT_TRUE(sent.vComponentMap.empty() && received.vComponentMap.empty());
  }
  EXPECT_EQ(stages[1].Names(), (std::vector<std::string>{"A", "M", "B"}));
  // Sending side first, each with its variable and index.
  const auto &calls = CRecordingDeclaratorContext::Calls();
  // Three sources with two ends each make six calls, in pairs by source: 0 and 1 for A, 2 and 3
  // for M, 4 and 5 for B. The odd ones belong to the receiving end.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[2].IdentifierName, "M");
  EXPECT_EQ(calls[2].Index, 1u);
  EXPECT_EQ(calls[3].Parameter, Receiver("Geometry"));
  EXPECT_EQ(calls[5].Index, 5u);
}

TEST_F(PackingTest, NoSourcesOrAnotherModeAddNothing) {
  struct SCase {
    ORV_INTERPOLATOR_MODE Mode;
    bool WithSources;
  };
  // The value 2 is neither of the two modes handled. It must be passed over without an exception
  // even when there is a source to carry, whereas the two known modes are tried with an empty
  // list.
  for (const SCase &c :
       {SCase{ORVIM_PACKED, false}, SCase{ORVIM_PER_SOURCE, false},
        SCase{static_cast<ORV_INTERPOLATOR_MODE>(2), true}}) {
    Reset();
    Build(-1, c.Mode);
    std::vector<CDataSourceContext *> sources;
    if (c.WithSources)
      sources.push_back(Float("A", 4));
    EXPECT_EQ(CarryFailure(sources), "") << c.Mode;
    // The sending stage may hold only what Float put there: one variable in the case with a
    // source, none in the others.
    EXPECT_EQ(stages[0].vIdentifier.size(), sources.size()) << c.Mode;
    EXPECT_TRUE(stages[1].vIdentifier.empty()) << c.Mode;
    EXPECT_TRUE(stages[0].Descriptions.empty()) << c.Mode;
    EXPECT_TRUE(stages[1].Descriptions.empty()) << c.Mode;
  }
}

TEST_F(PackingTest, FailuresNameTheirCause) {
  const std::string text =
      "Failed to align data sources to interpolator parameters.\nReason: ";
  struct SCase {
    const char *Label;
    ORV_INTERPOLATOR_MODE Mode;
    EDeclarator Sending, Receiving;
    bool Compiled;
    bool KnownToSender;
    bool Stream;
    // Built from the paths of the receiving end R, the sending end S, their
    // declarators RD and SD and the data source D.
    std::string (*Expected)(const std::map<std::string, std::string> &);
  };
  using Paths = std::map<std::string, std::string>;
  // Each case breaks one precondition and expects the text that belongs to it. Where both ends
  // lack a declarator or both refuse in packed mode, the receiving end is the one named, so it is
  // dealt with first.
  const std::vector<SCase> cases = {
      {"not compiled", ORVIM_PACKED, kRecording, kRecording, false, true, false,
       [](const Paths &p) {
         return "The interpolator parameter context at " + p.at("R") +
                " is not compiled.";
       }},
      {"unknown to the sender", ORVIM_PACKED, kRecording, kRecording, true,
       false, false,
       [](const Paths &p) {
         return "The interpolator parameter context at " + p.at("R") +
                " is supposed to transport the data source at path " +
                p.at("D") +
                " but this data source is unavailable in one of the involved "
                "stages. This is most likely due to a bug in the shader "
                "system itself.";
       }},
      {"no receiving declarator", ORVIM_PACKED, kMissing, kMissing, true, true,
       false,
       [](const Paths &p) {
         return "The interpolator parameter context at " + p.at("R") +
                " is supposed to provide a parameter for the shading "
                "language HLSL but it does not possess a parameter "
                "declarator for this language.";
       }},
      {"no sending declarator", ORVIM_PER_SOURCE, kMissing, kRecording, true,
       true, false,
       [](const Paths &p) {
         // The receiving end has a working declarator in this case, so the text must name the
         // sending end.
         return "The interpolator parameter context at " + p.at("S") +
                " is supposed to provide a parameter for the shading "
                "language HLSL but it does not possess a parameter "
                "declarator for this language.";
       }},
      {"both refuse", ORVIM_PACKED, kRefusing, kRefusing, true, true, false,
       [](const Paths &p) {
         return "The interpolator parameter context at " + p.at("R") +
                " is supposed to provide a parameter using the declarator " +
                p.at("RD") + " but this declarator has failed to provide it.";
       }},
      {"the sender refuses", ORVIM_PER_SOURCE, kRefusing, kRecording, true,
       true, false,
       [](const Paths &p) {
         return "The interpolator parameter context at " + p.at("S") +
                " is supposed to provide a parameter using the declarator " +
                p.at("SD") + " but this declarator has failed to provide it.";
       }},
      {"per source, unknown to the sender", ORVIM_PER_SOURCE, kRecording,
       kRecording, true, false, false,
       [](const Paths &p) {
         // The same missing variable is reported in other words than in packed mode, because
         // per-source mode looks it up by another route.
         return "No identifier was found for the data source context at "
                "path " +
                p.at("D") + ".";
       }},
  };
  for (const SCase &c : cases) {
    Reset();
    Build(-1, c.Mode, c.Sending, c.Receiving);
    CDataSourceContext *source = Float("D", 3);
    // Emptying the Vertex stage makes it forget the source, while the source stays in the tree and
    // can still give its path for the message.
    if (!c.KnownToSender)
      stages[0] = SStage();
    // The helper Receiver is avoided on purpose, since it would compile the context and spoil the
    // case that needs an uncompiled one.
    auto *receiver = dynamic_cast<CInterpolatorParameterContext *>(
        ContextOf(FindChild(StageComponent("Geometry"), "Receive")));
    auto *sender = dynamic_cast<CInterpolatorParameterContext *>(
        ContextOf(FindChild(StageComponent("Vertex"), "Send")));
    if (c.Compiled)
      receiver->RaiseState(ORVCS_COMPILED);
    Paths paths = {{"R", receiver->GetPathString()},
                   {"S", sender->GetPathString()},
                   {"D", source->GetPathString()}};
    // An end without a declarator gives null and leaves its key out of the map. The expected texts
    // of those cases must not ask for it, because at would throw.
    for (const auto &[key, end] :
         {std::pair{"RD", receiver}, std::pair{"SD", sender}})
      if (CContext *declarator = end->GetDeclaratorContext("HLSL"))
        paths[key] = declarator->GetPathString();
    // The formatted causes end with a line break, which is added here and not in every expected
    // text.
    EXPECT_EQ(CarryFailure({source}, receiver), text + c.Expected(paths) + "\n")
        << c.Label;
  }
}

TEST_F(PackingTest, PerSourceNeedsAKnownRegisterCount) {
  Build(-1, ORVIM_PER_SOURCE);
  CDataSourceContext *stream =
      Source("Stream", std::make_unique<CGeometryStreamType>(
                           std::make_unique<CVectorType>(4, ORVSST_FLOAT), 2));
  // Packed mode accepts the same stream and merely sends nothing for it. Here the index of each
  // following parameter depends on the register count, so an unknown count has to be an error.
  EXPECT_EQ(CarryFailure({stream}),
            "Failed to align data to interpolators.\nReason: The number of "
            "registers needed for the data source context at path " +
                stream->GetPathString() + " could not be determined.\n");
}

TEST(Partitions, AreListedFewestPartsFirst) {
  using P = std::vector<CPartition>;
  // Entry k of a partition counts the parts of size k, and entry 0 stays zero. For 2 the list is
  // one part of 2, then two parts of 1.
  EXPECT_EQ(GetScalarPartitions(2), (P{{0, 0, 1}, {0, 2, 0}}));
  EXPECT_EQ(GetScalarPartitions(3),
            (P{{0, 0, 0, 1}, {0, 1, 1, 0}, {0, 3, 0, 0}}));
  // Read as sums: 4, 2 + 2, 1 + 3, 1 + 1 + 2 and 1 + 1 + 1 + 1. Of the two with two parts, the one
  // with fewer parts of size 1 comes first.
  EXPECT_EQ(GetScalarPartitions(4), (P{{0, 0, 0, 0, 1},
                                       {0, 0, 2, 0, 0},
                                       {0, 1, 0, 1, 0},
                                       {0, 2, 1, 0, 0},
                                       {0, 4, 0, 0, 0}}));
  // Kept once computed.
  EXPECT_EQ(&GetScalarPartitions(4), &GetScalarPartitions(4));
  // Six can be written as a sum in 11 ways when order is ignored, so the count shows that none is
  // missing or repeated.
  EXPECT_EQ(GetScalarPartitions(6).size(), 11u);
}

TEST(Partitions, AreBoundedInCountAndSize) {
  using P = std::vector<CPartition>;
  // The arguments are the total, the largest number of parts and the largest part size. A total of
  // 0 has one partition, the empty one, and its length is the largest size plus one.
  EXPECT_EQ(GeneratePartitions(0, 3, 2), (P{{0, 0, 0}}));
  // Two parts of at most 2 reach only 4, so a total of 5 gives an empty list and not an error.
  EXPECT_EQ(GeneratePartitions(5, 2, 2), P{});
  EXPECT_EQ(GeneratePartitions(4, 2, 2), (P{{0, 0, 2}}));
  // At most two parts of at most 3: 3 + 2 only (3 + 1 + 1 has three).
  EXPECT_EQ(GeneratePartitions(5, 2, 3), (P{{0, 0, 1, 1}}));
  // Two parts come before three. With equal numbers of parts, as in 2 + 2 against 1 + 3 on the
  // next line, the entries decide.
  EXPECT_TRUE(LessPartition({0, 0, 2}, {0, 2, 1}));
  EXPECT_TRUE(LessPartition({0, 0, 2, 0, 0}, {0, 1, 0, 1, 0}));
  // Equal partitions are not less than each other, which a comparison used for sorting has to
  // guarantee.
  EXPECT_FALSE(LessPartition({0, 1, 0, 1, 0}, {0, 1, 0, 1, 0}));
}

} // namespace
