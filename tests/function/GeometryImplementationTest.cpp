// GeometryImplementationTest.cpp: the fixed-function implementations before
// and after the geometry stage.
#include "function/GeometryImplementation.h"

#include "tests/function/FunctionTestSupport.h"

#include "foundation/ArrayType.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/VectorType.h"

#include <gtest/gtest.h>

namespace {

using functiontest::FullName;
using functiontest::ReadEdited;

// Checks how the pre- and post-geometry implementations derive their parameters from a vertex
// structure, when they are valid and how they compare. The pre-geometry class puts an output
// vertex array in front of one input per member; the post-geometry class lists one output per
// member and then the stream. LineVertex and ProjectedVertex supply the structures, and
// ExpectParameter checks one derived parameter at a time. The order tests edit archived text to
// obtain counts and topologies that differ from those the constructors set.
CStructure LineVertex() {
  return CStructure(
      "SLineVertex",
      "float XCoordinate; float YCoordinate; float HalfLineWidth;", nullptr);
}

// The name can vary so that the order tests get structures with equal members that differ in name
// alone.
CStructure ProjectedVertex(const std::string &name = "SProjectedVertex") {
  return CStructure(name, "float4 ProjectionSpacePosition;", nullptr);
}

// Also requires that the parameter has no default value. A missing type shows up as an empty name
// and fails the comparison without being dereferenced.
void ExpectParameter(const SFunctionParameter &parameter,
                     std::int32_t inputModifier, const std::string &name,
                     const std::string &typeName) {
  SCOPED_TRACE(name);
  EXPECT_EQ(inputModifier, parameter.InputModifier);
  EXPECT_EQ(0, parameter.DefaultValueAvailable);
  EXPECT_EQ(name, parameter.Name);
  EXPECT_EQ(typeName, FullName(parameter.pType.get()));
}

TEST(GeometryImplementation, PreGeometryGathersTheVertexList) {
  const CPreGeometryImplementation pre("DrawLine", LineVertex());
  EXPECT_TRUE(pre.IsValid());
  EXPECT_EQ("FixedFunction", pre.GetLanguageName());
  EXPECT_EQ(1u, pre.GetTopology());
  const std::vector<SFunctionParameter> &parameters = pre.GetParameters();
  // One array plus the three members of the line vertex. Fatal, since the checks below index up to
  // 3.
  ASSERT_EQ(4u, parameters.size());
  // The array length follows the topology: topology 1 has two vertices per primitive, as
  // PrimitiveVertexCounts expects, hence the suffix [2].
  ExpectParameter(parameters[0], 2, "OutVertexList", "SLineVertex[2]");
  const auto *list =
      dynamic_cast<const CArrayType *>(parameters[0].pType.get());
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(2, list->GetElementCount());
  bool less = true;
  // Compares with a freshly built structure, so the entry type must match by content. `less` is
  // only needed to make the call.
  EXPECT_TRUE(CompareTypes(*list->GetEntryType(), less, LineVertex()));
  ExpectParameter(parameters[1], 1, "XCoordinate", "float");
  ExpectParameter(parameters[2], 1, "YCoordinate", "float");
  ExpectParameter(parameters[3], 1, "HalfLineWidth", "float");
}

TEST(GeometryImplementation, PostGeometryStandsForTheEmittedStream) {
  const CPostGeometryImplementation post("Emit", ProjectedVertex());
  EXPECT_TRUE(post.IsValid());
  EXPECT_EQ("FixedFunction", post.GetLanguageName());
  EXPECT_EQ(4u, post.GetMaxVertex());
  EXPECT_EQ(2u, post.GetTopology());
  bool less = true;
  EXPECT_TRUE(CompareTypes(post.GetVertexType(), less, ProjectedVertex()));
  const std::vector<SFunctionParameter> &parameters = post.GetParameters();
  // One output for the single member plus the stream, which comes last.
  ASSERT_EQ(2u, parameters.size());
  ExpectParameter(parameters[0], 2, "ProjectionSpacePosition", "float4");
  ExpectParameter(parameters[1], 3, "VertexStream",
                  "TriangleStream<SProjectedVertex>");
  const auto *stream =
      dynamic_cast<const CGeometryStreamType *>(parameters[1].pType.get());
  ASSERT_NE(nullptr, stream);
  // The stream type carries a topology of its own, which must agree with the 2 reported by the
  // implementation.
  EXPECT_EQ(2u, stream->GetTopology());
  // Ties the two name helpers to the parameter names expected from the constructors.
  EXPECT_EQ(MakeOutVertexListName(), "OutVertexList");
  EXPECT_EQ(MakeVertexStreamName(), "VertexStream");
}

TEST(GeometryImplementation, EmptyOrInvalidStructuresAreInvalid) {
  const CStructure empty("SEmpty", 0);
  // This structure has a member but no name, while the other has a name but no members, so each is
  // invalid for a single reason.
  CStructure unnamed("", 1);
  ASSERT_TRUE(unnamed.AddMember(CVectorType(4, ORVSST_FLOAT), "Position"));
  // Confirms the precondition; otherwise the checks below could not tell what made the
  // implementation invalid.
  ASSERT_FALSE(unnamed.IsValid());
  const CStructure *structures[] = {&empty, &unnamed};
  for (const CStructure *vertex : structures) {
    SCOPED_TRACE(vertex->GetName());
    EXPECT_FALSE(CPreGeometryImplementation("G", *vertex).IsValid());
    EXPECT_FALSE(CPostGeometryImplementation("G", *vertex).IsValid());
  }
  // Here the structures are valid and only the implementation's own name is empty.
  EXPECT_FALSE(CPreGeometryImplementation("", LineVertex()).IsValid());
  EXPECT_FALSE(CPostGeometryImplementation("", ProjectedVertex()).IsValid());
}

TEST(GeometryImplementation, PrimitiveVertexCounts) {
  // The index is the topology. The last entry, for topology 5, expects 0 as the answer for a value
  // without a primitive.
  const std::uint32_t expected[] = {1, 2, 3, 4, 6, 0};
  for (std::uint32_t topology = 0; topology < 6; ++topology)
    EXPECT_EQ(expected[topology], GetPrimitiveVertexCount(topology))
        << topology;
  // The largest 32-bit value must also give 0, which rules out using the topology as an unchecked
  // table index.
  EXPECT_EQ(0u, GetPrimitiveVertexCount(0xFFFFFFFFu));
}

TEST(GeometryImplementation, PostGeometryOrdersByCountTopologyStructure) {
  const CPostGeometryImplementation post("Emit", ProjectedVertex());
  // The constructor used here takes no vertex count, so the archived text is changed from 4 to 9
  // and read back. ReadEdited returns null when the text is not found, so a renamed field or
  // another default count stops the test below.
  const std::unique_ptr<CFunctionImplementation> more = ReadEdited(
      post, "<nMaxVertex>4</nMaxVertex>", "<nMaxVertex>9</nMaxVertex>");
  ASSERT_NE(nullptr, more);
  const auto &moreVertices =
      dynamic_cast<const CPostGeometryImplementation &>(*more);
  // Confirms that the edited count arrived and that the topology kept its value, so the comparison
  // that follows rests on 4 against 9.
  EXPECT_EQ(9u, moreVertices.GetMaxVertex());
  EXPECT_EQ(2u, moreVertices.GetTopology());
  bool less = false;
  EXPECT_FALSE(CompareFunctionImplementation(post, *more, less));
  EXPECT_TRUE(less);
  EXPECT_FALSE(CompareFunctionImplementation(*more, post, less));
  EXPECT_FALSE(less);

  // A smaller topology orders first while the counts are equal, and a
  // larger count still wins over it.
  const std::unique_ptr<CFunctionImplementation> lines =
      ReadEdited(post, "<Topology>2</Topology>", "<Topology>1</Topology>");
  ASSERT_NE(nullptr, lines);
  EXPECT_EQ(
      1u,
      dynamic_cast<const CPostGeometryImplementation &>(*lines).GetTopology());
  // Both counts are 4, so the decision falls to the topology, where 1 comes before 2.
  EXPECT_FALSE(CompareFunctionImplementation(*lines, post, less));
  EXPECT_TRUE(less);
  EXPECT_FALSE(CompareFunctionImplementation(post, *more, less));
  EXPECT_TRUE(less);

  // Then the structures, by their own Compare.
  const CPostGeometryImplementation a("Emit", ProjectedVertex("SA"));
  const CPostGeometryImplementation b("Emit", ProjectedVertex("SB"));
  EXPECT_FALSE(a.Compare(b, less));
  EXPECT_TRUE(less);
  EXPECT_FALSE(b.Compare(a, less));
  EXPECT_FALSE(less);
  // Comparing an object with itself must report equality.
  EXPECT_TRUE(a.Compare(a, less));
  EXPECT_FALSE(less);
}

TEST(GeometryImplementation, PreGeometryOrdersByTopologyThenStructure) {
  const CPreGeometryImplementation pre("Gather", LineVertex());
  // Editing the archived topology from 1 to 0 gives an otherwise matching implementation that has
  // to come first.
  const std::unique_ptr<CFunctionImplementation> points =
      ReadEdited(pre, "<Topology>1</Topology>", "<Topology>0</Topology>");
  ASSERT_NE(nullptr, points);
  bool less = false;
  EXPECT_FALSE(points->Compare(pre, less));
  EXPECT_TRUE(less);
  EXPECT_FALSE(pre.Compare(*points, less));
  EXPECT_FALSE(less);
  // Both keep the constructor's topology, so only the structures can decide.
  const CPreGeometryImplementation a("Gather", ProjectedVertex("SA"));
  const CPreGeometryImplementation b("Gather", ProjectedVertex("SB"));
  EXPECT_FALSE(a.Compare(b, less));
  EXPECT_TRUE(less);
}

} // namespace
