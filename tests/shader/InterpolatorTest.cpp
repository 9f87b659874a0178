// InterpolatorTest.cpp: the check of both ends of an interpolator, what
// each interpolator kind accepts, and register types.
#include "shader/InterpolatorParameter.h"

#include "function/FunctionDefinition.h"
#include "function/FunctionOutputData.h"
#include "function/GeometryImplementation.h"

#include "framework/Constant.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/ScalarType.h"
#include "foundation/Structure.h"
#include "foundation/VectorType.h"

#include "tests/shader/ShaderAssignmentFixture.h"
#include "tests/shader/fakes/PipelineDoubles.h"
#include "tests/support/ComponentArchives.h"

#include <gtest/gtest.h>

namespace {

using shaderdoubles::ContextOf;
using shaderdoubles::CTestInterpolator;
using shaderdoubles::MakePipeline;

// One end of a pair as a test row spells it: the stage it goes into, then the constructor
// arguments CTestInterpolator takes after its name. InterpolatorPair::Add turns the row into a
// component. An nParameter of -1 is what the expected messages call unlimited, while 8 or 2 is
// printed as that number.
struct SEnd {
  const char *Stage;
  bool Output;
  std::int32_t nParameter;
  std::uint32_t nScalar;
  ORV_INTERPOLATOR_MODE Mode;
};

// Ends "A" and "B" naming each other, in a Vertex-Fragment pipeline.
class InterpolatorPair {
public:
  // The pipeline must hang under root before Add runs, because Add looks the stages up through the
  // pipeline member. Each call gets its own end plus the stage and name of the other, so Vertex
  // and Fragment rows give A a reference to Fragment/B and B one to Vertex/A.
  InterpolatorPair(const SEnd &a, const SEnd &b) {
    root.AddChild(MakePipeline("Pipeline", {"Vertex", "Fragment"}));
    // The pipeline went into root as a temporary, so the pointer is fetched back by its name. It
    // borrows from the tree that root holds.
    pipeline = static_cast<CPipeline *>(FindChild(&root, "Pipeline"));
    Add(a, "A", b.Stage, "B");
    Add(b, "B", a.Stage, "A");
  }
  // Walks from the pipeline to the stage and then to the end, and returns its context rather than
  // the component. The name is needed besides the stage because in the "same stage" rows both ends
  // sit in Vertex.
  CContext *End(const char *stage, const char *name) {
    auto *parent = static_cast<CParentComponent *>(FindChild(pipeline, stage));
    return ContextOf(FindChild(parent, name));
  }
  // FormatCauses of the failed compile; "compiled" when it succeeds.
  std::string Compile(CContext *context) {
    // Only CCausalException becomes text here. Any other exception leaves Compile and fails the
    // test by itself instead of being mistaken for an expected reason.
    try {
      // The returned state is dropped, so "compiled" means that raising the state did not throw.
      context->RaiseState(ORVCS_COMPILED);
    } catch (const CCausalException &e) {
      return e.FormatCauses();
    }
    return "compiled";
  }

  // Both members get their initial values before the constructor body runs, so the body can add
  // children to a finished root and then overwrite the null pointer.
  CRoot root{"Root"};
  CPipeline *pipeline = nullptr;

private:
  // Builds one end and puts it into its stage. The stage name must be one of the two given to
  // MakePipeline, since the looked-up stage is used directly.
  void Add(const SEnd &end, const char *name, const char *otherStage,
           const char *otherName) {
    auto parameter = std::make_unique<CTestInterpolator>(
        name, end.Output, end.nParameter, end.nScalar, end.Mode);
    // The path is relative to the new interpolator: the first Parent is its stage, the second the
    // pipeline, and from there it descends again, as in "Parent/Parent/Fragment/B" for A. A is
    // added before B exists, so the reference is stored as text and has to be resolved later.
    parameter->AddReferenceString("Endpoint", std::string("Parent/Parent/") +
                                                  otherStage + "/" + otherName);
    auto *stage = static_cast<CPipelineStage *>(FindChild(pipeline, end.Stage));
    stage->AddNamedChild(std::move(parameter));
  }
};

// Each row compiles one end of a new pair and expects success or a given reason. Rows with two
// differences pin down the order of the checks: "3 against 4 before mode" differs in scalar count
// and in mode, and must report the count.
TEST(Interpolators, BothEndsCheckThePairFromTheirSide) {
  struct SCase {
    const char *Label;
    SEnd A, B;
    // Selects the end whose context is raised. The wording depends on it: for limits of 8 on A and
    // -1 on B, A reports "8" and then "unlimited", while B reports them the other way round.
    bool CompileA;
    const char *Reason; // null: compiles
  };
  const ORV_INTERPOLATOR_MODE packed = ORVIM_PACKED;
  const ORV_INTERPOLATOR_MODE perSource = ORVIM_PER_SOURCE;
  // The numbers in brackets are stage positions in the order given to MakePipeline, Vertex 0 and
  // Fragment 1. With both ends in Vertex, the sending end fails because 0 to 0 does not lead
  // forward, yet the receiving end compiles. The row with 0xFFFFFFFF expects 4294967295 in the
  // text, so the count has to be printed as an unsigned number.
  for (const SCase &c : std::vector<SCase>{
           {"correct, sending end",
            {"Vertex", true, -1, 4, packed},
            {"Fragment", false, -1, 4, packed},
            true,
            nullptr},
           {"correct, receiving end",
            {"Vertex", true, -1, 4, packed},
            {"Fragment", false, -1, 4, packed},
            false,
            nullptr},
           {"limited on both ends",
            {"Vertex", true, 8, 4, perSource},
            {"Fragment", false, 8, 4, perSource},
            false,
            nullptr},
           {"receiving end before its sender",
            {"Vertex", false, -1, 4, packed},
            {"Fragment", true, -1, 4, packed},
            true,
            "It attempts to transport information between the stages Vertex "
            "(0) and Fragment (1) but it transports it into the wrong "
            "direction because it is an input parameter."},
           {"sending end after its receiver",
            {"Vertex", false, -1, 4, packed},
            {"Fragment", true, -1, 4, packed},
            false,
            "It attempts to transport information between the stages Fragment "
            "(1) and Vertex (0) but it transports it into the wrong "
            "direction because it is an output parameter."},
           {"same stage, sending end",
            {"Vertex", true, -1, 4, packed},
            {"Vertex", false, -1, 4, packed},
            true,
            "It attempts to transport information between the stages Vertex "
            "(0) and Vertex (0) but it transports it into the wrong "
            "direction because it is an output parameter."},
           {"same stage, receiving end",
            {"Vertex", true, -1, 4, packed},
            {"Vertex", false, -1, 4, packed},
            false,
            nullptr},
           {"same flag",
            {"Vertex", true, -1, 4, packed},
            {"Fragment", true, -1, 4, packed},
            true,
            "Its endpoint has the same input/output flag as this interpolator "
            "parameter."},
           {"3 against 4 before mode",
            {"Vertex", true, -1, 3, packed},
            {"Fragment", false, -1, 4, perSource},
            true,
            "The two endpoints disagree about the number of scalars which can "
            "be transported."},
           {"mode",
            {"Vertex", true, -1, 4, packed},
            {"Fragment", false, -1, 4, perSource},
            false,
            "The two endpoints disagree about the used parameter mode."},
           {"zero scalars",
            {"Vertex", true, -1, 0, packed},
            {"Fragment", false, -1, 0, packed},
            true,
            "The interpolator parameter is invalid because it intends to "
            "transport zero scalars."},
           {"five scalars, sending end",
            {"Vertex", true, -1, 5, packed},
            {"Fragment", false, -1, 5, packed},
            true,
            "The interpolator parameter is invalid because it intends to "
            "transport 5 scalars, but a register holds at most 4 scalars."},
           {"five scalars, receiving end",
            {"Vertex", true, -1, 5, packed},
            {"Fragment", false, -1, 5, packed},
            false,
            "The interpolator parameter is invalid because it intends to "
            "transport 5 scalars, but a register holds at most 4 scalars."},
           {"the most scalars",
            {"Vertex", true, -1, 0xFFFFFFFF, perSource},
            {"Fragment", false, -1, 0xFFFFFFFF, perSource},
            false,
            "The interpolator parameter is invalid because it intends to "
            "transport 4294967295 scalars, but a register holds at most 4 "
            "scalars."},
           {"8 against unlimited",
            {"Vertex", true, 8, 4, packed},
            {"Fragment", false, -1, 4, packed},
            true,
            "The two endpoints disagree about the number of parameters which "
            "can be provided. One says that it is 8, the other says that it "
            "is unlimited."},
           {"unlimited against 8",
            {"Vertex", true, 8, 4, packed},
            {"Fragment", false, -1, 4, packed},
            false,
            "The two endpoints disagree about the number of parameters which "
            "can be provided. One says that it is unlimited, the other says "
            "that it is 8."},
           {"limits differ",
            {"Vertex", true, 8, 4, packed},
            {"Fragment", false, 2, 4, packed},
            true,
            "One says that it is 8, the other says that it is 2."}}) {
    // A new tree for each row keeps a state reached in one row from affecting the next.
    InterpolatorPair pair(c.A, c.B);
    // The name goes with the chosen row: the first end is added as "A" and the second as "B",
    // whatever their stages are.
    CContext *context =
        c.CompileA ? pair.End(c.A.Stage, "A") : pair.End(c.B.Stage, "B");
    const std::string result = pair.Compile(context);
    // A null Reason must not reach the searches below, because std::string::find needs a real
    // character string.
    if (!c.Reason) {
      EXPECT_EQ(result, "compiled") << c.Label;
      continue;
    }
    // The heading must name the path of the context that was raised, not that of its endpoint. It
    // is searched for separately from the reason because a row may hold just the tail of a
    // message, as "limits differ" does.
    EXPECT_NE(result.find("Failed to compile the interpolator parameter "
                          "context at " +
                          context->GetPathString() + ".\nReason: "),
              std::string::npos)
        << c.Label << ": " << result;
    EXPECT_NE(result.find(c.Reason), std::string::npos)
        << c.Label << ": " << result;
    // A failed compile must not leave the context marked as compiled, or later callers would take
    // it for usable.
    EXPECT_LT(context->GetState(), ORVCS_COMPILED) << c.Label;
  }
}

// A and B are a correct pair here, and C matches B in direction, scalar count, limit and mode. The
// only thing wrong is that B's reference leads to A, so the failure can come from the back
// reference alone.
TEST(Interpolators, AnEndpointThatNamesAnotherEndFails) {
  InterpolatorPair pair({"Vertex", true, -1, 4, ORVIM_PACKED},
                        {"Fragment", false, -1, 4, ORVIM_PACKED});
  // A third end that points at B, which does not point back.
  auto third =
      std::make_unique<CTestInterpolator>("C", true, -1, 4, ORVIM_PACKED);
  // C goes into the Vertex stage like A, so the same two steps up reach the pipeline.
  third->AddReferenceString("Endpoint", "Parent/Parent/Fragment/B");
  static_cast<CPipelineStage *>(FindChild(pair.pipeline, "Vertex"))
      ->AddNamedChild(std::move(third));
  // The message names the endpoint's context, so B's path is needed although C is the one
  // compiled.
  CContext *b = pair.End("Fragment", "B");
  const std::string result = pair.Compile(pair.End("Vertex", "C"));
  EXPECT_NE(result.find("It has the interpolator context at " +
                        b->GetPathString() +
                        " bound as endpoint but the endpoint does not have "
                        "this context as endpoint."),
            std::string::npos)
      << result;
}

// The pipeline is raised first and then each end of the same pair, so the ends are also asked
// again after their pipeline has compiled. None of the three calls may throw.
TEST(Interpolators, PairedEndsCompileWithTheirPipeline) {
  InterpolatorPair pair({"Vertex", true, -1, 4, ORVIM_PACKED},
                        {"Fragment", false, -1, 4, ORVIM_PACKED});
  EXPECT_EQ(pair.Compile(ContextOf(pair.pipeline)), "compiled");
  EXPECT_EQ(pair.Compile(pair.End("Vertex", "A")), "compiled");
  EXPECT_EQ(pair.Compile(pair.End("Fragment", "B")), "compiled");
}

// The three kinds hang directly under a root, with no pipeline and no endpoint, and their states
// are not raised. Acceptance therefore has to be answered without a resolved pair.
TEST(Interpolators, KindsAcceptTheirDataSources) {
  CRoot root("Root");
  root.AddChild(std::make_unique<CInterpolatorVectorParameter>(
      "Vector", true, -1, ORVIM_PACKED));
  root.AddChild(std::make_unique<CInterpolatorPostGeometryParameter>("Post"));
  root.AddChild(std::make_unique<CInterpolatorPreGeometryParameter>("Pre"));
  // The casts give null when a context is of another class. The assertion after them stops the
  // test before such a pointer is used.
  auto *vector = dynamic_cast<CInterpolatorParameterContext *>(
      ContextOf(FindChild(&root, "Vector")));
  auto *post = dynamic_cast<CInterpolatorParameterContext *>(
      ContextOf(FindChild(&root, "Post")));
  auto *pre = dynamic_cast<CInterpolatorParameterContext *>(
      ContextOf(FindChild(&root, "Pre")));
  ASSERT_TRUE(vector && post && pre);

  // A type with the answers expected from the vector and the post-geometry interpolator. The
  // pre-geometry one is not asked about types in this test.
  struct SCase {
    std::unique_ptr<CType> Type;
    bool Vector, Post;
  };
  // The rows are pushed one by one because each owns its type through a unique_ptr. An initializer
  // list would have to copy its elements, which a move-only struct does not allow.
  std::vector<SCase> cases;
  // The vector kind takes float scalars and float vectors but refuses int and uint, so component
  // type matters as well as shape. The post-geometry kind refuses all of these and takes only the
  // geometry stream, which the vector kind refuses in turn.
  cases.push_back({std::make_unique<CScalarType>(ORVSST_FLOAT), true, false});
  cases.push_back(
      {std::make_unique<CVectorType>(2, ORVSST_FLOAT), true, false});
  cases.push_back(
      {std::make_unique<CVectorType>(4, ORVSST_FLOAT), true, false});
  cases.push_back({std::make_unique<CScalarType>(ORVSST_INT), false, false});
  cases.push_back(
      {std::make_unique<CVectorType>(3, ORVSST_UINT), false, false});
  cases.push_back({std::make_unique<CGeometryStreamType>(
                       std::make_unique<CVectorType>(4, ORVSST_FLOAT), 2),
                   false, true});
  for (const SCase &c : cases) {
    EXPECT_EQ(vector->AcceptsType(*c.Type), c.Vector) << c.Type->GetName();
    EXPECT_EQ(post->AcceptsType(*c.Type), c.Post) << c.Type->GetName();
  }

  // A constant is no function output.
  root.AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>("Value"));
  // The same source goes to all three kinds, so the differing answers come from the interpolators
  // and not from the source.
  auto *value =
      dynamic_cast<CDataSourceContext *>(ContextOf(FindChild(&root, "Value")));
  EXPECT_TRUE(vector->AcceptsDataSource(value));
  EXPECT_FALSE(pre->AcceptsDataSource(value));
  EXPECT_FALSE(post->AcceptsDataSource(value));
  // Null is expected to be refused. This also shows that the cast of "Value" succeeded, because
  // the vector interpolator accepted that pointer above.
  EXPECT_FALSE(vector->AcceptsDataSource(nullptr));
}

// A pre-geometry interpolator takes the outputs of functions whose
// "FixedFunction" implementation gathers the vertices before the geometry
// stage, and no other.
class PreGeometryInterpolators : public shaderfixture::ShaderAssignmentFixture {
};

// One function is built for each possible answer, and the same interpolator is then asked about an
// output of each.
TEST_F(PreGeometryInterpolators, AcceptOnlyOutputsOfPreGeometryFunctions) {
  // Both geometry implementations are built from this one structure, so their vertex layout cannot
  // explain a different answer.
  CStructure vertex("SVertex", 2);
  vertex.AddMember(CVectorType(3, ORVSST_FLOAT), "Position");
  {
    // The tree is built inside one update scope, which ends with the block. The contexts are
    // looked up and raised only after that.
    CUpdateScope scope;
    AddSharedSources();
    library->AddChild(std::make_unique<CFunctionDefinition>(
        std::make_unique<CPreGeometryImplementation>("Pre", vertex), "Pre",
        ""));
    library->AddChild(std::make_unique<CFunctionDefinition>(
        std::make_unique<CPostGeometryImplementation>("Post", vertex), "Post",
        ""));
    // The definitions "Pre" and "Post" are in the library before P and Q name them. The three
    // functions supply the outputs that the table below addresses under /Shader.
    AddFunction("P", "Pre", {{"Position", "Position"}});
    AddFunction("Q", "Post", {{"_in_VertexStream", "S"}});
    AddFunction("H", "Shade", {{"Point", "Position"}, {"Tint", "K4"}});
    // This interpolator shares the name "Pre" with a function definition but sits directly under
    // root, which is why "/Pre" leads to it and not to the library entry.
    root.AddChild(std::make_unique<CInterpolatorPreGeometryParameter>("Pre"));
  }
  auto *pre = dynamic_cast<CInterpolatorParameterContext *>(At("/Pre"));
  ASSERT_TRUE(pre);
  struct SCase {
    const char *Source;
    bool Accepted;
  } cases[] = {
      {"/Shader/P/OutVertexList", true}, // pre-geometry
      {"/Shader/Q/Position", false},     // post-geometry
      {"/Shader/H/Color", false},        // no "FixedFunction" implementation
      {"/Shader/K4", false},             // no function output
  };
  for (const SCase &c : cases) {
    auto *source = dynamic_cast<CDataSourceContext *>(At(c.Source));
    // Without this assertion a mistyped path would yield null, and a row expecting false could
    // then pass for the wrong reason.
    ASSERT_TRUE(source) << c.Source;
    // The output finds its definition through its resolved bindings.
    ASSERT_EQ(source->RaiseState(ORVCS_RESOLVED), ORVCS_RESOLVED) << c.Source;
    EXPECT_EQ(pre->AcceptsDataSource(source), c.Accepted) << c.Source;
  }
}

// The archives keep a scalar count that no interpolator compiles with.
TEST(Interpolators, ArchivesLoadAnyScalarCount) {
  // Writes a valid parameter, edits its XML and reads it back. Loading has to keep the 5, because
  // the limit of four scalars is enforced when the context compiles, as the five-scalar rows of
  // the pair test show.
  CInterpolatorVectorParameter parameter("V", true, -1, ORVIM_PACKED);
  std::string xml = testsupport::WriteXml(&parameter);
  const std::string four = "<nScalar>4</nScalar>";
  const std::size_t at = xml.find(four);
  // The edit depends on this exact element text. If it were not found, replace would throw
  // out_of_range, so the test stops here and prints the XML instead.
  ASSERT_NE(at, std::string::npos) << xml;
  xml.replace(at, four.size(), "<nScalar>5</nScalar>");
  std::unique_ptr<CComponent> read = testsupport::ReadXml(xml);
  // The pointer borrows from read, which has to stay alive until the last check.
  const auto *loaded =
      dynamic_cast<const CInterpolatorVectorParameter *>(read.get());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetScalarCount(), 5u);
}

TEST(Interpolators, RegisterTypesAreFloatVectors) {
  CRoot root("Root");
  root.AddChild(std::make_unique<CInterpolatorPreGeometryParameter>("Pre"));
  auto *context = dynamic_cast<CInterpolatorParameterContext *>(
      ContextOf(FindChild(&root, "Pre")));
  ASSERT_TRUE(context);
  // The argument is the scalar count, so 3 must give a float3. The context is asked directly after
  // creation, without raising its state.
  std::unique_ptr<CType> type = context->CreateRegisterType(3);
  ASSERT_TRUE(type);
  // CompareTypes needs a variable for the ordering, but this test looks only at the returned
  // equality.
  bool less = false;
  EXPECT_TRUE(CompareTypes(*type, less, CVectorType(3, ORVSST_FLOAT)));
}

} // namespace
