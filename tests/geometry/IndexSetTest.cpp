// IndexSetTest.cpp: the binding tables of the index geometry, and the
// names, ranges and vertex ranges of index sets in their collections.
#include "geometry/IndexSet.h"
#include "geometry/IndexBuffer.h"
#include "geometry/IndexSetCollection.h"
#include "geometry/Mesh.h"

#include "tests/geometry/GeometryTreeSupport.h"
#include "tests/render/BindingRows.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include <gtest/gtest.h>

using namespace geometrytest;

namespace {

// Whether each binding of the table passes changes on, in order.
std::vector<bool> Follows(const CBindingTable &table) {
  // The flags come out in table order, so a caller's expected list must name the bindings in the
  // order in which the table holds them.
  std::vector<bool> follows;
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i)
    follows.push_back(table.GetBinding(i)->PropagatesChanges());
  return follows;
}

TEST(IndexGeometryTables, BindTheirPartsInOrder) {
  CUpdateScope scope;
  // The subset count is a constructor argument, so the table depends on the instance: with 3 it
  // has 1 + 3 rows, the index source first and then Subset0 to Subset2. The other components below
  // are asked for a static table.
  CIndexSetCollection collection("Collection", 3);
  const std::string set = "class CIndexSetContext";
  ExpectRows(collection.GetBindingTable(),
             {{"IndexSource", true, ORVCS_RESOLVED,
               "class CIndexSourceContext (optional)"},
              {"Subset0", false, ORVCS_COMPILATION_STARTED, set},
              {"Subset1", false, ORVCS_COMPILATION_STARTED, set},
              {"Subset2", false, ORVCS_COMPILATION_STARTED, set}});
  // A collection and its index sets bind each other, and both sides ask for no more than
  // ORVCS_COMPILATION_STARTED. If each demanded that the other be compiled first, neither could
  // finish. Neither side passes changes on to the other, while a change of the index source does
  // reach the collection.
  EXPECT_EQ(Follows(collection.GetBindingTable()),
            (std::vector<bool>{true, false, false, false}));
  ExpectRows(CIndexSet::GetStaticBindingTable(),
             {{"Parent", false, ORVCS_COMPILATION_STARTED,
               "class CIndexSetCollectionContext"}});
  EXPECT_EQ(Follows(CIndexSet::GetStaticBindingTable()),
            std::vector<bool>{false});
  // The index source need only be resolved, since its indices are wanted just while the buffer
  // data is made; the device has to be compiled.
  ExpectRows(
      CIndexBuffer::GetStaticBindingTable(),
      {{"IndexSource", false, ORVCS_RESOLVED, "class CIndexSourceContext"},
       {"Device", false, ORVCS_COMPILED, "class CDeviceContext"}});
  EXPECT_EQ(Follows(CIndexBuffer::GetStaticBindingTable()),
            (std::vector<bool>{true, false}));
  ExpectRows(
      CMesh::GetStaticBindingTable(),
      {{"VertexSource", false, ORVCS_COMPILED, "class CVertexSourceContext"},
       {"IndexSource", false, ORVCS_COMPILED, "class CIndexSourceContext"},
       {"IndexSetCollection", false, ORVCS_COMPILED,
        "class CIndexSetCollectionContext"}});
  EXPECT_EQ(Follows(CMesh::GetStaticBindingTable()),
            (std::vector<bool>{false, false, false}));
  EXPECT_EQ(FormatSubsetName(12), "Subset12");
  // The first argument is the subset number, from which the name is formed; 1 and 2 are the begin
  // and end of the index range.
  EXPECT_EQ(CIndexSet(7, 1, 2).GetName(), "Subset7");
}

TEST(IndexSet, SubsetNamesParseOnlyInTheirOneForm) {
  struct SCase {
    std::string Name;
    bool Parsed;
    std::uint32_t Index;
  };
  // 4294967295 is the greatest 32-bit number and still parses; 4294967296 must fail rather than
  // wrap to 0. Leading zeros are refused, so that "Subset3" and "Subset03" cannot both stand for
  // subset 3.
  const std::vector<SCase> cases = {{"Subset0", true, 0},
                                    {"Subset17", true, 17},
                                    {"Subset4294967295", true, 0xFFFFFFFF},
                                    {"Subset4294967296", false, 5},
                                    {"Subset99999999999", false, 5},
                                    {"Subset03", false, 5},
                                    {"Subset00", false, 5},
                                    {"subset1", false, 5},
                                    {"Part0", false, 5},
                                    {"Subset", false, 5},
                                    {"Subset1x", false, 5},
                                    {"XSubset1", false, 5},
                                    {"Subset-1", false, 5}};
  for (const SCase &each : cases) {
    // No row that parses expects 5, so a 5 left here shows that a failed parse did not write to
    // its output.
    std::uint32_t index = 5;
    EXPECT_EQ(ParseSubsetIndex(each.Name, index), each.Parsed) << each.Name;
    EXPECT_EQ(index, each.Index) << each.Name;
  }
}

// Collections "/Sets/C<k>" of three subsets over the 16-bit indices
// 4, 5, 6, 0, 1, 2, 7, 8, 9 of "/Resource/Indices", or without source.
class IndexSets : public GeometryTreeTest {
protected:
  void SetUp() override {
    // The base class has to run first, as the root and resource components used below must exist.
    GeometryTreeTest::SetUp();
    CUpdateScope scope;
    sets = AddChildTo(*root, std::make_unique<CPlainParentComponent>("Sets"));
    indices = AddChildTo(
        *resource,
        std::make_unique<CFakeIndexSource>(
            "Indices", std::vector<std::uint32_t>{4, 5, 6, 0, 1, 2, 7, 8, 9}));
  }

  // The collection with Subset0 to Subset2 over [0, 3) and the index set
  // (replacing the subset of its name).
  CIndexSetCollection *AddCollection(const std::string &name, bool withSource,
                                     std::unique_ptr<CIndexSet> set) {
    CUpdateScope scope;
    auto collection = std::make_unique<CIndexSetCollection>(name, 3);
    if (withSource)
      collection->AddReferenceString("IndexSource", "/Resource/Indices");
    // The default subsets go in before the given set. In the other order this loop would replace
    // the set under test with [0, 3).
    for (std::uint32_t i = 0; i < 3; ++i)
      collection->AddChild(std::make_unique<CIndexSet>(i, 0, 3));
    // A name outside Subset0 to Subset2, such as "Part0", replaces nothing and becomes a fourth
    // child that the collection does not bind.
    collection->AddChild(std::move(set));
    return AddChildTo(*sets, std::move(collection));
  }

  // Not owned here: the component itself is handed to the tree in SetUp().
  CPlainParentComponent *sets = nullptr;
  CFakeIndexSource *indices = nullptr;
};

TEST_F(IndexSets, CompilesCheckRangesAndGiveVertexRanges) {
  struct SCase {
    std::string Name;
    std::uint32_t Begin;
    std::uint32_t End;
    bool WithSource;
    std::uint32_t FirstVertex;
    std::uint32_t VertexEnd;
    std::string Reason;
  };
  const std::string unused =
      "The index set is not used by an index set collection.";
  // With a source, the vertex range runs from the smallest index to one past the greatest: [6, 9)
  // holds 7, 8, 9 and gives 7 and 10. Without one, the index range itself is the vertex range and
  // has no upper bound to break. An empty range gives 0 and 0 with a source, but must still lie
  // within it: [9, 9) passes and [10, 10) fails.
  const std::vector<SCase> cases = {
      {"Subset2", 3, 6, true, 0, 3, ""},
      {"Subset2", 6, 9, true, 7, 10, ""},
      {"Subset1", 6, 3, true, 0, 0, ""},
      {"Subset1", 6, 3, false, 6, 6, ""},
      {"Subset0", 0, 9, true, 0, 10, ""},
      {"Subset0", 9, 9, true, 0, 0, ""},
      {"Subset0", 0, 12, false, 0, 12, ""},
      {"Subset0", 0, 12, true, 0, 0,
       "The defined index range [0,12) is not a subset of the available "
       "indices [0,9)."},
      {"Subset1", 10, 10, true, 0, 0,
       "The defined index range [10,10) is not a subset of the available "
       "indices [0,9)."},
      {"Subset2", 3, 10, true, 0, 0,
       "The defined index range [3,10) is not a subset of the available "
       "indices [0,9)."},
      {"Subset3", 0, 3, true, 0, 0, unused},
      {"Subset03", 0, 3, true, 0, 0, unused},
      {"subset1", 0, 3, true, 0, 0, unused},
      {"Part0", 0, 3, true, 0, 0, unused},
      {"Subset99999999999", 0, 3, false, 0, 0, unused},
  };
  // A collection of its own for each case keeps states compiled in earlier cases out of the later
  // ones.
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const SCase &each = cases[k];
    const std::string collection = "C" + std::to_string(k);
    SCOPED_TRACE(collection + " " + each.Name);
    // The constructor can only form names from a number, so the name is set afterwards. The number
    // 0 stays the same in all cases, which shows that the name decides which subset the set fills.
    auto set = std::make_unique<CIndexSet>(0, each.Begin, each.End);
    set->SetName(each.Name);
    AddCollection(collection, each.WithSource, std::move(set));
    const std::string path = "/Sets/" + collection + "/" + each.Name;
    auto *context = ContextAs<CIndexSetContext>(path);
    ASSERT_TRUE(context);
    const std::string causes = CompileFailure(context);
    if (each.Reason.empty()) {
      EXPECT_EQ(causes, "");
      EXPECT_EQ(context->GetFirstVertex(), each.FirstVertex);
      EXPECT_EQ(context->GetVertexEnd(), each.VertexEnd);
      // An end below the begin is raised to it: 6 and 3 become the empty range [6, 6).
      EXPECT_EQ(context->GetEndIndex(), std::max(each.Begin, each.End));
    } else {
      EXPECT_NE(causes.find("Failed to compile the index set context at " +
                            path + ".\nReason: " + each.Reason),
                std::string::npos)
          << causes;
      EXPECT_LT(context->GetState(), ORVCS_COMPILED);
    }
    // Whether the compile succeeded or failed, the source shared by the collections must be
    // unlocked again and back in the resolved state.
    auto *source = ContextAs<CIndexSourceContext>("/Resource/Indices");
    EXPECT_EQ(source->GetLockCount(), 0u);
    EXPECT_EQ(source->GetState(), ORVCS_RESOLVED);
  }
}

// Compiling the collection checks every subset.
TEST_F(IndexSets, CollectionCompilesItsSubsets) {
  AddCollection("Good", true, std::make_unique<CIndexSet>(2, 6, 9));
  EXPECT_EQ(CompileFailure(ContextAt("/Sets/Good")), "");
  // Nothing has compiled this context directly, so its state can only come from the compile of the
  // collection.
  auto *subset = ContextAs<CIndexSetContext>("/Sets/Good/Subset2");
  EXPECT_EQ(subset->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(subset->GetFirstVertex(), 7u);

  // Nine indices are available, so the end 10 is one too many. The other two subsets are valid; a
  // single bad one is enough to fail the collection, whose causes then include the reason of the
  // subset.
  AddCollection("Bad", true, std::make_unique<CIndexSet>(1, 0, 10));
  EXPECT_NE(CompileFailure(ContextAt("/Sets/Bad"))
                .find("The defined index range [0,10) is not a subset"),
            std::string::npos);
}

} // namespace
