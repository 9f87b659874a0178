// VertexStructureTest.cpp: member layout, refusals, ordering, renaming, the
// model layout, the built-in structures and the archive layout of vertex
// structures.
#include "foundation/VertexStructure.h"

#include "foundation/VertexArchiveException.h"
#include "tests/geometry/VertexTestSupport.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace geometrytest;

namespace {

// Checks how a vertex structure lays out, orders, renames and archives its members, with expected
// offsets and strides worked out by hand. Most tests build structures from short lists of format
// words, whose high byte is the entry count and whose low byte is the element type, and compare
// them through SameStructure, Offsets and GetStride. The tables of cases run in loops that trace
// the case's name, so a failure tells which row it came from. The archive tests write a structure
// to text and read it back, whole or with one number altered, into a structure that already has
// members.
struct SAddCase {
  const char *Name;
  std::vector<SMemberDef> Members; // added in order
  std::vector<bool> Added;         // AddMember's result for each
  std::vector<std::uint32_t> Offsets;
  std::uint32_t Stride;
};

// Each accepted member starts at the stride reached so far. In the second case three 8-byte
// entries fill bytes 0 to 23, the flag takes byte 24, Rgb starts at 25 with no padding, and the
// stride ends at 28.
TEST(VertexStructure, AddMemberLaysOutMembersWithoutGaps) {
  const SAddCase cases[] = {
      {"colored, then a repeated name",
       {{0x020F, "Position"}, {0x0403, "Color"}, {0x020F, "Position"}},
       {true, true, false},
       {0, 8},
       12},
      {"bytes after doubles stay unaligned",
       {{0x0310, "Position"}, {0x0103, "Flag"}, {0x0303, "Rgb"}},
       {true, true, true},
       {0, 24, 25},
       28},
      {"entry counts 0 and 5 are refused",
       {{0x000F, "None"}, {0x050F, "Five"}, {0x0102, "Byte"}},
       {false, false, true},
       {0},
       1},
      {"an element type above 16 takes no bytes",
       {{0x0211, "Unknown"}, {0x010F, "X"}},
       {true, true},
       {0, 0},
       4},
  };
  for (const SAddCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CVertexStructure structure;
    // Added has one result for each attempt, while Offsets lists accepted members alone, so it is
    // shorter when a case has refusals: three attempts and two offsets in the first case.
    for (std::size_t i = 0; i < c.Members.size(); ++i)
      EXPECT_EQ(structure.AddMember(SVectorType::FromWord(c.Members[i].first),
                                    c.Members[i].second),
                c.Added[i])
          << c.Members[i].second;
    EXPECT_EQ(Offsets(structure), c.Offsets);
    EXPECT_EQ(structure.GetStride(), c.Stride);
    // A refused member must leave no entry in the name map either.
    EXPECT_EQ(structure.GetNameMap().size(), c.Offsets.size());
    // Looking a member up by its name has to lead back to its own index, which ties the name map
    // to the member list.
    for (std::size_t i = 0; i < structure.GetMemberCount(); ++i) {
      const auto found = structure.FindMember(structure.GetMembers()[i].Name);
      EXPECT_EQ(found - structure.GetMembers().begin(),
                static_cast<std::ptrdiff_t>(i));
    }
    EXPECT_EQ(structure.FindMember("Normal"), structure.GetMembers().end());
  }
}

TEST(VertexStructure, ModelAndBuiltInLayouts) {
  // Starts with a member of its own to show that building a model layout replaces the old members
  // instead of appending to them.
  CVertexStructure skinned = MakeStructure({{0x010F, "Old"}});
  skinned.BuildModelLayout(4, true, {2, 2, 0, 0, 0, 0, 0, 0});
  const CVertexStructure expected =
      MakeStructure({{0x030F, "MeshSpacePosition"},
                     {0x030F, "MeshSpaceNormal"},
                     {0x040F, "SkinWeights"},
                     {0x0402, "SkinIndices"},
                     {0x020F, "TexCoord0"},
                     {0x020F, "TexCoord1"}});
  EXPECT_TRUE(SameStructure(skinned, expected));
  // Three floats take 12 bytes, the four weights 16, the four one-byte indices 4 and each texture
  // coordinate pair 8, which gives 0, 12, 24, 40, 44, 52 and a stride of 60.
  EXPECT_EQ(Offsets(skinned),
            (std::vector<std::uint32_t>{0, 12, 24, 40, 44, 52}));
  EXPECT_EQ(skinned.GetStride(), 60u);
  EXPECT_EQ(skinned.FindMember("Old"), skinned.GetMembers().end());

  CVertexStructure bare;
  // With all counts zero only position and normal remain, 12 bytes each.
  bare.BuildModelLayout(0, false, {});
  EXPECT_EQ(bare.GetMemberCount(), 2u);
  EXPECT_EQ(bare.GetStride(), 24u);

  // A slot after empty ones keeps its own number.
  CVertexStructure sparse;
  // Three floats in the last slot add 12 bytes to the 24 of position and normal. The seven empty
  // slots add neither members nor bytes.
  sparse.BuildModelLayout(0, false, {0, 0, 0, 0, 0, 0, 0, 3});
  EXPECT_NE(sparse.FindMember("TexCoord7"), sparse.GetMembers().end());
  EXPECT_EQ(sparse.GetStride(), 36u);

  const CVertexStructure model = MakeDefaultModelVertexStructure();
  EXPECT_TRUE(SameStructure(model, MakeStructure({{0x030F, "MeshSpacePosition"},
                                                  {0x030F, "MeshSpaceNormal"},
                                                  {0x020F, "TexCoord0"}})));
  EXPECT_EQ(model.GetStride(), 32u);

  EXPECT_TRUE(
      SameStructure(GetColoredVertexStructure(),
                    MakeStructure({{0x020F, "Position"}, {0x0403, "Color"}})));
  EXPECT_TRUE(SameStructure(
      GetGraphVertexStructure(),
      MakeStructure({{0x010F, "XCoordinate"}, {0x010F, "YOffset"}})));
  EXPECT_TRUE(SameStructure(
      GetTextVertexStructure(),
      MakeStructure({{0x020F, "Position"}, {0x020F, "TexCoord0"}})));
  EXPECT_EQ(GetColoredVertexStructure().GetStride(), 12u);
  EXPECT_EQ(GetGraphVertexStructure().GetStride(), 8u);
  EXPECT_EQ(GetTextVertexStructure().GetStride(), 16u);
  // Compares addresses: repeated calls must return a reference to one and the same structure.
  EXPECT_EQ(&GetTextVertexStructure(), &GetTextVertexStructure());
}

// Counts above 4 would build members that AddMember refuses; the structure
// keeps what it had.
TEST(VertexStructure, ModelLayoutRefusesCountsAboveFour) {
  CVertexStructure structure = MakeDefaultModelVertexStructure();
  // The first argument is out of range here; in the next call it is the count in the last slot.
  EXPECT_THROW(structure.BuildModelLayout(5, false, {2}),
               std::invalid_argument);
  EXPECT_THROW(structure.BuildModelLayout(0, false, {2, 0, 0, 0, 0, 0, 0, 9}),
               std::invalid_argument);
  EXPECT_TRUE(SameStructure(structure, MakeDefaultModelVertexStructure()));
}

// A pair whose order is known. Both directions are checked, so a row needs to be written only
// once.
struct SCompareCase {
  const char *Name;
  CVertexStructure First;
  CVertexStructure Second; // orders after First
};

// The criteria apply in turn, each deciding only when those before it tie. The rows set later
// criteria against the expected result where they can: the first has strides 13 and 16, so First
// wins although it has more members and a later name, and in the third type 8 precedes type 15
// although 4 entries exceed 2.
TEST(VertexStructure, CompareOrdersByStrideCountTypeEntriesAndName) {
  const SCompareCase cases[] = {
      {"smaller stride", MakeStructure({{0x030F, "Z"}, {0x0102, "Z2"}}),
       MakeStructure({{0x040F, "A"}})},
      {"fewer members", MakeStructure({{0x020F, "B"}}),
       MakeStructure({{0x010F, "A"}, {0x010F, "B"}})},
      {"element type before entry count", MakeStructure({{0x0408, "A"}}),
       MakeStructure({{0x020F, "A"}})},
      {"entry count", MakeStructure({{0x0203, "A"}, {0x0303, "B"}}),
       MakeStructure({{0x0303, "A"}, {0x0203, "B"}})},
      {"name", MakeStructure({{0x020F, "Alpha"}}),
       MakeStructure({{0x020F, "Beta"}})},
      {"a prefix first", MakeStructure({{0x020F, "Pos"}}),
       MakeStructure({{0x020F, "Position"}})},
      {"bytes, upper case first", MakeStructure({{0x020F, "Z"}}),
       MakeStructure({{0x020F, "a"}})},
      {"later member decides", MakeStructure({{0x020F, "P"}, {0x0403, "A"}}),
       MakeStructure({{0x020F, "P"}, {0x0403, "B"}})},
  };
  for (const SCompareCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts at the opposite of the expected answer, so a Compare that never wrote to it would
    // fail; the reverse call below does the same with true.
    bool less = false;
    EXPECT_FALSE(c.First.Compare(c.Second, less));
    EXPECT_TRUE(less);
    less = true;
    EXPECT_FALSE(c.Second.Compare(c.First, less));
    EXPECT_FALSE(less);
  }

  // Equal structures built apart: less keeps whatever it held.
  const CVertexStructure a = MakeStructure({{0x020F, "P"}, {0x0403, "C"}});
  // Tries both starting values, since a single one could not tell an untouched flag from one set
  // to that value.
  for (bool before : {false, true}) {
    bool less = before;
    EXPECT_TRUE(a.Compare(MakeStructure({{0x020F, "P"}, {0x0403, "C"}}), less));
    EXPECT_EQ(less, before);
  }
}

TEST(VertexStructure, RenameMemberChangesOnlyTheName) {
  CVertexStructure structure = MakeDefaultModelVertexStructure();
  // A copy to compare with after the two refusals: an old name that does not exist, and a new name
  // that another member already has.
  const CVertexStructure before = structure;

  EXPECT_FALSE(structure.RenameMember("Missing", "Other"));
  EXPECT_FALSE(structure.RenameMember("TexCoord0", "MeshSpaceNormal"));
  EXPECT_TRUE(SameStructure(structure, before));
  // SameStructure looks at the members, so the name map is compared separately.
  EXPECT_EQ(structure.GetNameMap(), before.GetNameMap());

  EXPECT_TRUE(structure.RenameMember("TexCoord0", "MeshSpaceTangent"));
  EXPECT_EQ(structure.FindMember("TexCoord0"), structure.GetMembers().end());
  const auto renamed = structure.FindMember("MeshSpaceTangent");
  ASSERT_NE(renamed, structure.GetMembers().end());
  // The renamed member is still the third, at offset 24 after two members of 12 bytes.
  EXPECT_EQ(renamed - structure.GetMembers().begin(), 2);
  EXPECT_EQ(renamed->Offset, 24u);
  EXPECT_EQ(structure.GetStride(), 32u);
  // Three entries, not four: the old key went when the new one came.
  EXPECT_EQ(structure.GetNameMap().size(), 3u);
  // The old name is free again.
  EXPECT_TRUE(structure.AddMember(SVectorType(ORVST_FLOAT, 1), "TexCoord0"));
}

// Returns the archive as text that a test can alter before it is read.
std::string WriteText(const CVertexStructure &structure) {
  std::stringstream stream;
  {
    // The inner block destroys the archive before the stream's text is taken, because a Boost
    // archive may still write when it is destroyed.
    boost::archive::polymorphic_text_oarchive output(stream);
    // Writing through the polymorphic base makes the structure's serialization run against that
    // interface and not the concrete text archive.
    boost::archive::polymorphic_oarchive &archive = output;
    archive << boost::serialization::make_nvp("Structure", structure);
  }
  return stream.str();
}

// Exceptions from reading pass through to the caller, which the tests of damaged text rely on.
void ReadText(const std::string &text, CVertexStructure &structure) {
  std::stringstream stream(text);
  boost::archive::polymorphic_text_iarchive input(stream);
  boost::archive::polymorphic_iarchive &archive = input;
  archive >> boost::serialization::make_nvp("Structure", structure);
}

TEST(VertexStructureArchive, RoundTripsThroughPolymorphicArchives) {
  CVertexStructure written;
  // The empty second slot leaves a gap in the texture coordinate numbers, which has to survive the
  // round trip.
  written.BuildModelLayout(2, true, {2, 0, 4});
  const std::string text = WriteText(written);

  CVertexStructure read = MakeStructure({{0x010F, "Stale"}});
  ReadText(text, read);
  EXPECT_TRUE(SameStructure(read, written));
  EXPECT_EQ(Offsets(read), Offsets(written));
  EXPECT_EQ(read.GetStride(), written.GetStride());
  EXPECT_EQ(read.GetNameMap(), written.GetNameMap());

  // Reading an empty structure must also clear the members, stride and names that were there
  // before.
  CVertexStructure empty = MakeStructure({{0x010F, "Stale"}});
  ReadText(WriteText(CVertexStructure()), empty);
  EXPECT_EQ(empty.GetMemberCount(), 0u);
  EXPECT_EQ(empty.GetStride(), 0u);
  EXPECT_TRUE(empty.GetNameMap().empty());
}

// Text archives write "ScalarType" and "EntrySet" as the numbers before the
// name's length; a stored entry count of 5 or a member count beyond the
// stream is refused, and the structure read into keeps its members.
TEST(VertexStructureArchive, ReadingRefusesDamagedMemberLists) {
  // One member of type 15 with 2 entries, so that the pair of numbers can be searched for in the
  // text.
  const CVertexStructure written = MakeStructure({{0x020F, "Position"}});
  const std::string text = WriteText(written);
  const std::size_t at = text.find(" 15 2 ");
  // Stops here if the pattern is absent, since replacing at npos would throw std::out_of_range and
  // hide the real cause.
  ASSERT_NE(at, std::string::npos) << text;

  const CVertexStructure stale = MakeStructure({{0x0403, "Stale"}});
  CVertexStructure read = stale;
  std::string fiveEntries = text;
  // Only the entry count changes, from 2 to 5; the rest of the text stays readable, so the refusal
  // comes from the count itself.
  fiveEntries.replace(at, 6, " 15 5 ");
  EXPECT_THROW(ReadText(fiveEntries, read), CVertexArchiveException);
  EXPECT_TRUE(SameStructure(read, stale));

  // The member count is the first number after the two class headers; a
  // huge count runs into the end of the text.
  const std::size_t count = text.find(" 1 0 ", text.find("archive"));
  ASSERT_NE(count, std::string::npos) << text;
  std::string manyMembers = text;
  // Turns the member count of 1 into 1000000000000 while the text still holds a single member.
  manyMembers.replace(count, 5, " 1000000000000 0 ");
  EXPECT_THROW(ReadText(manyMembers, read), boost::archive::archive_exception);
  EXPECT_TRUE(SameStructure(read, stale));
}

} // namespace
