// MeshPartitionTest.cpp: triangles sorted by material, vertices renumbered
// per subset, widening of the indices, and the refusals that change
// nothing.
#include "geometry/MeshPartition.h"

#include "tests/geometry/VertexTestSupport.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

using namespace geometrytest;

namespace {

typedef std::vector<std::uint32_t> CList;

// n vertices of one 32-bit member whose value is the vertex number.
CVertexArray NumberedVertices(std::uint32_t n) {
  CVertexArray array(MakeStructure({{0x010D, "Number"}}), n);
  // Each vertex carries its own number, so after vertices are copied and reordered their contents
  // still tell where they came from.
  for (std::uint32_t i = 0; i < n; ++i)
    std::memcpy(array.GetVertexData() + 4 * i, &i, 4);
  return array;
}

CList VertexNumbers(const CVertexArray &array) {
  CList numbers(array.GetVertexCount());
  // An empty vector may return a null pointer, which memcpy must not be given even for 0 bytes.
  // The refusal cases without vertices come through here.
  if (!numbers.empty())
    std::memcpy(numbers.data(), array.GetVertexData(), 4 * numbers.size());
  return numbers;
}

TEST(MeshPartition, GroupsTrianglesAndGivesEachSubsetItsVertices) {
  struct SCase {
    std::string Title;
    CList Indices;
    bool Is32Bit;
    std::uint32_t VertexCount;
    CList Materials;
    CList Destination;
    CList Ends;
    CList OldVertices;
  };
  // Subset ends count triangles, not indices, with one entry up to the greatest material; an empty
  // material repeats the end before it, as in 1, 1, 2. New vertex numbers follow first use within
  // a subset. In the first case material 0 owns the triangle 2, 1, 3, which becomes 0, 1, 2;
  // material 1 then gets copies of 0, 1, 2 as 3, 4, 5, so the shared vertices 1 and 2 exist twice.
  const std::vector<SCase> cases = {
      {"two triangles, shared edge",
       {0, 1, 2, 2, 1, 3},
       false,
       4,
       {1, 0},
       {0, 1, 2, 3, 4, 5},
       {1, 2},
       {2, 1, 3, 0, 1, 2}},
      {"empty middle material",
       {0, 1, 2, 2, 1, 3},
       true,
       4,
       {0, 2},
       {0, 1, 2, 3, 4, 5},
       {1, 1, 2},
       {0, 1, 2, 2, 1, 3}},
      {"one material keeps shared vertices",
       {0, 1, 2, 2, 1, 3},
       false,
       4,
       {0, 0},
       {0, 1, 2, 2, 1, 3},
       {2},
       {0, 1, 2, 3}},
      {"stable within a material, unused middle vertex dropped",
       {4, 0, 2, 2, 0, 4, 0, 2, 4},
       false,
       5,
       {1, 0, 1},
       {0, 1, 2, 3, 4, 5, 4, 5, 3},
       {1, 3},
       {2, 0, 4, 4, 0, 2}},
      {"extra indices after the last triangle",
       {0, 1, 2, 0},
       false,
       3,
       {0},
       {0, 1, 2},
       {1},
       {0, 1, 2}},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Title);
    const CIndexArray source = MakeIndexArray(each.Indices, each.Is32Bit);
    CIndexArray destination;
    CVertexArray vertices = NumberedVertices(each.VertexCount);
    // The 99 must be gone afterwards: the ends are replaced, not appended to.
    CList ends = {99};
    ASSERT_TRUE(PartitionMeshByMaterial(source, destination, vertices, ends,
                                        each.Materials));
    EXPECT_EQ(IndexValues(destination), each.Destination);
    EXPECT_EQ(destination.Is32Bit(), each.Is32Bit);
    EXPECT_EQ(ends, each.Ends);
    EXPECT_EQ(VertexNumbers(vertices), each.OldVertices);

    // The same grouping over spans of indices and 16-bit materials gives
    // the vertices' old numbers themselves.
    const std::vector<std::uint16_t> narrow(each.Indices.begin(),
                                            each.Indices.end());
    const std::vector<std::uint16_t> materials(each.Materials.begin(),
                                               each.Materials.end());
    CIndexArray grouped;
    CList sourceVertices = {99};
    CList groupedEnds = {99};
    // The element type of the index span selects the width, and the result has to keep it just as
    // the array version does.
    ASSERT_TRUE(
        each.Is32Bit
            ? PartitionIndicesByMaterial(
                  std::span<const std::uint32_t>(each.Indices), materials,
                  each.VertexCount, grouped, sourceVertices, groupedEnds)
            : PartitionIndicesByMaterial(std::span<const std::uint16_t>(narrow),
                                         materials, each.VertexCount, grouped,
                                         sourceVertices, groupedEnds));
    EXPECT_EQ(IndexValues(grouped), each.Destination);
    EXPECT_EQ(grouped.Is32Bit(), each.Is32Bit);
    EXPECT_EQ(groupedEnds, each.Ends);
    // This version has no vertex array to rearrange. It returns the old number for each new
    // vertex, from which a caller can copy its vertices.
    EXPECT_EQ(sourceVertices, each.OldVertices);
  }
}

// Every refusal leaves destination, vertices and subset ends as they were.
TEST(MeshPartition, RefusesUnusableInputWithoutChanges) {
  struct SCase {
    std::string Title;
    CList Indices;
    std::uint32_t VertexCount;
    CList Materials;
  };
  // The greatest index must be exactly the vertex count less one, so an unused last vertex is
  // refused although an unused middle one is dropped. Seven indices make two triangles, hence
  // three materials are too many. In the last case 0xFFFFFFFF + 1 wraps to 0 in 32 bits and would
  // seem to match a count of 0.
  const std::vector<SCase> cases = {
      {"unused last vertex", {0, 1, 2}, 4, {0}},
      {"index beyond the vertices", {0, 1, 4}, 4, {0}},
      {"no indices", {}, 0, {}},
      {"three materials for two triangles",
       {0, 1, 2, 2, 1, 3, 0},
       4,
       {0, 0, 1}},
      {"one material for two triangles", {0, 1, 2, 2, 1, 3}, 4, {0}},
      {"material 0xFFFFFFFF", {0, 1, 2, 2, 1, 3}, 4, {0, 0xFFFFFFFF}},
      {"material 2^24", {0, 1, 2, 2, 1, 3}, 4, {1u << 24, 0}},
      {"index 0xFFFFFFFF without vertices", {0xFFFFFFFF, 0, 1}, 0, {0}},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Title);
    const CIndexArray source = MakeIndexArray(each.Indices, true);
    // The destination differs from the source in both contents and width, so a change of either
    // would show.
    CIndexArray destination = MakeIndexArray({7, 7}, false);
    CVertexArray vertices = NumberedVertices(each.VertexCount);
    CList ends = {99};
    EXPECT_FALSE(PartitionMeshByMaterial(source, destination, vertices, ends,
                                         each.Materials));
    EXPECT_EQ(IndexValues(destination), (CList{7, 7}));
    EXPECT_FALSE(destination.Is32Bit());
    EXPECT_EQ(VertexNumbers(vertices),
              VertexNumbers(NumberedVertices(each.VertexCount)));
    EXPECT_EQ(ends, CList{99});

    // Over spans, where the materials fit 16 bits.
    if (std::all_of(each.Materials.begin(), each.Materials.end(),
                    [](std::uint32_t m) { return m <= 0xFFFF; })) {
      // Greater materials are left out because narrowing would change them into valid ones: 2^24
      // would become 0, and the call would have no reason to refuse.
      const std::vector<std::uint16_t> materials(each.Materials.begin(),
                                                 each.Materials.end());
      CList sourceVertices = {99};
      EXPECT_FALSE(PartitionIndicesByMaterial(
          std::span<const std::uint32_t>(each.Indices), materials,
          each.VertexCount, destination, sourceVertices, ends));
      EXPECT_EQ(IndexValues(destination), (CList{7, 7}));
      EXPECT_EQ(sourceVertices, CList{99});
      EXPECT_EQ(ends, CList{99});
    }
  }
  // The sort alone refuses the same materials, and a destination that is
  // the source.
  CIndexArray same = MakeIndexArray({0, 1, 2}, false);
  CList ends = {99};
  EXPECT_FALSE(SortTrianglesByMaterial(same, same, ends, {0}));
  CIndexArray destination;
  EXPECT_FALSE(SortTrianglesByMaterial(same, destination, ends, {1u << 24}));
  EXPECT_EQ(ends, CList{99});
  EXPECT_EQ(destination.GetCount(), 0u);
  // 2^24 - 1 is the greatest material accepted. With an entry for each material up to it, this
  // single triangle yields 2^24 ends, or 64 MiB, so the limit also bounds the memory that one
  // stray material can claim.
  EXPECT_TRUE(
      SortTrianglesByMaterial(same, destination, ends, {(1u << 24) - 1}));
  EXPECT_EQ(ends.size(), 1u << 24);
}

TEST(MeshPartition, SortOfNoTrianglesEmptiesTheEnds) {
  // Two indices make no whole triangle, so an empty material list matches and the sort succeeds.
  // With no greatest material there are no ends either, and the old 4 has to go.
  const CIndexArray source = MakeIndexArray({5, 6}, true);
  CIndexArray destination = MakeIndexArray({1, 2, 3}, true);
  CList ends = {4};
  ASSERT_TRUE(SortTrianglesByMaterial(source, destination, ends, {}));
  EXPECT_TRUE(ends.empty());
  EXPECT_EQ(destination.GetCount(), 0u);
  EXPECT_TRUE(destination.Is32Bit());
}

// A 16-bit source whose triangles each use three vertices of their own
// material's copies: n new numbers in all.
TEST(MeshPartition, WidensOnlyBeyondSixtyFiveThousandFiveHundredThirtySix) {
  // The greatest new number is the count less one. 65536 vertices end at 65535, which still fits
  // 16 bits; 65537 vertices need the number 65536 and therefore 32-bit indices.
  for (std::uint32_t newCount : {65535u, 65536u, 65537u, 65538u}) {
    SCOPED_TRACE(newCount);
    // Triangle t uses vertex t, t + 1 and t + 2 of a strip; material 0
    // gets the first triangle and material 1 the rest, so vertices 1 and 2
    // are copied once.
    const std::uint32_t vertexCount = newCount - 2;
    CList indices;
    // Material 0 uses vertices 0 to 2 and material 1 uses vertices 1 to vertexCount - 1, so the
    // new count is 3 + (vertexCount - 1) = vertexCount + 2. For 65537 that means 65535 old
    // vertices and 65533 triangles.
    const std::uint32_t triangles = vertexCount - 2;
    for (std::uint32_t t = 0; t < triangles; ++t)
      indices.insert(indices.end(), {t, t + 1, t + 2});
    CList materials(triangles, 1);
    materials[0] = 0;
    // The source fits 16 bits in all four rounds: even for 65538 there are 65536 old vertices, the
    // last being 65535. Wider indices can thus only come from the copies.
    const CIndexArray source = MakeIndexArray(indices, false);
    CIndexArray destination;
    CVertexArray vertices = NumberedVertices(vertexCount);
    CList ends;
    ASSERT_TRUE(PartitionMeshByMaterial(source, destination, vertices, ends,
                                        materials));
    EXPECT_EQ(vertices.GetVertexCount(), newCount);
    EXPECT_EQ(destination.Is32Bit(), newCount > 65536);
    std::uint32_t smallest = 0;
    std::uint32_t greatest = 0;
    // The limit 0xFFFFFFFF lies far beyond the number of indices and takes in all of them.
    ASSERT_TRUE(destination.GetIndexRange(smallest, greatest, 0, 0xFFFFFFFF));
    EXPECT_EQ(greatest, newCount - 1);
    // The first new numbers and the last triangle, in either width.
    const CList values = IndexValues(destination);
    // The second triangle, old 1, 2, 3, opens material 1 and gets the fresh numbers 3, 4, 5
    // instead of reusing 1 and 2.
    EXPECT_EQ(CList(values.begin(), values.begin() + 6),
              (CList{0, 1, 2, 3, 4, 5}));
    // Within material 1 the new number is the old one plus 2, so the last old vertex, vertexCount
    // - 1, becomes newCount - 1.
    EXPECT_EQ(CList(values.end() - 3, values.end()),
              (CList{newCount - 3, newCount - 2, newCount - 1}));
    EXPECT_EQ(VertexNumbers(vertices).back(), vertexCount - 1);

    // Over spans, the same widening and the same indices.
    const std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
    const std::vector<std::uint16_t> narrowMaterials(materials.begin(),
                                                     materials.end());
    CIndexArray grouped;
    CList sourceVertices;
    CList groupedEnds;
    ASSERT_TRUE(PartitionIndicesByMaterial(
        std::span<const std::uint16_t>(narrow), narrowMaterials, vertexCount,
        grouped, sourceVertices, groupedEnds));
    EXPECT_EQ(grouped.Is32Bit(), newCount > 65536);
    EXPECT_EQ(IndexValues(grouped), values);
    EXPECT_EQ(sourceVertices, VertexNumbers(vertices));
    EXPECT_EQ(groupedEnds, ends);
  }
}

} // namespace
