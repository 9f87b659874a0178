// VertexConversionTest.cpp: conversion of vertex arrays into other vertex
// structures: member matching, the element rule on worked values, default
// entries, strides and the refusals.
#include "geometry/VertexConversion.h"

#include "tests/geometry/VertexTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace geometrytest;

namespace {

// Converts vertex arrays and compares the outcome byte for byte. A test lists its structures as
// type words with names, packs values into bytes, builds arrays from both, converts, and reads the
// destination back with BytesOf. ConvertVertexArray is also checked for its result flag, structure
// and vertex count. ConvertVertexMember is judged by what it leaves in the destination, so its
// arrays are prefilled with 0xEE to expose a write in the wrong place. The tests share no state.
struct SArrayCase {
  const char *Name;
  std::vector<SMemberDef> Source;
  std::uint32_t Count;
  CBytes SourceBytes;
  std::vector<SMemberDef> Target;
  CBytes Expected;
};

// Worked values of the element rule, through whole arrays.
TEST(VertexConversion, ConvertsArraysIntoTheTargetStructure) {
  const std::uint8_t ucn = 255, half = 128, zero = 0;
  // The expected values come from scaling, truncating and wrapping. Into a normalised byte, 0.5 *
  // 255 = 127.5 becomes 127, 1.5 gives 382 and keeps 382 - 256 = 126, and -0.5 gives -127, which
  // wraps to 129. A normalised 128 becomes 128 * 257 = 32896 as a normalised short, while 254 /
  // 255 truncates to 0 in a plain byte. Entries the source lacks take 0, except the fourth, which
  // takes 1.
  const SArrayCase cases[] = {
      {"members reordered",
       {{0x020F, "Position"}, {0x0403, "Color"}},
       2,
       Pack(1.0f, 2.0f, 0x04030201u, 3.0f, 4.0f, 0x08070605u),
       {{0x0403, "Color"}, {0x020F, "Position"}},
       Pack(0x04030201u, 1.0f, 2.0f, 0x08070605u, 3.0f, 4.0f)},
      {"equal structures copy",
       {{0x020F, "Position"}, {0x0403, "Color"}},
       1,
       Pack(-7.5f, 1e30f, 0xFFFEFDFCu),
       {{0x020F, "Position"}, {0x0403, "Color"}},
       Pack(-7.5f, 1e30f, 0xFFFEFDFCu)},
      {"float3 into float4 takes 1.0",
       {{0x030F, "Normal"}},
       1,
       Pack(0.5f, -0.25f, 2.0f),
       {{0x040F, "Normal"}},
       Pack(0.5f, -0.25f, 2.0f, 1.0f)},
      {"float2 into 4 x UCN truncates and fills (0, 255)",
       {{0x020F, "Color"}},
       1,
       Pack(0.5f, 1.0f),
       {{0x0403, "Color"}},
       Pack(std::uint8_t{127}, std::uint8_t{255}, std::uint8_t{0},
            std::uint8_t{255})},
      {"float into UCN wraps the low byte",
       {{0x020F, "Color"}},
       1,
       Pack(1.5f, -0.5f),
       {{0x0203, "Color"}},
       Pack(std::uint8_t{126}, std::uint8_t{129})},
      {"four entries into two",
       {{0x040F, "Value"}},
       2,
       Pack(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f),
       {{0x020F, "Value"}},
       Pack(1.0f, 2.0f, 5.0f, 6.0f)},
      {"float 1.0 into 10-bit normalised is 65535",
       {{0x010F, "Value"}},
       1,
       Pack(1.0f),
       {{0x0105, "Value"}},
       Pack(std::uint16_t{65535})},
      {"UCN into unsigned short normalised",
       {{0x0103, "Value"}},
       2,
       Pack(ucn, half),
       {{0x0109, "Value"}},
       Pack(std::uint16_t{65535}, std::uint16_t{32896})},
      {"UCN into float",
       {{0x0103, "Value"}},
       2,
       Pack(ucn, zero),
       {{0x010F, "Value"}},
       Pack(1.0f, 0.0f)},
      {"UCN into unsigned char: only 255 gives 1",
       {{0x0103, "Value"}},
       3,
       Pack(ucn, half, std::uint8_t{254}),
       {{0x0102, "Value"}},
       Pack(std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{0})},
      {"char -1 into unsigned short sign-extends",
       {{0x0100, "Value"}},
       1,
       Pack(std::int8_t{-1}),
       {{0x0108, "Value"}},
       Pack(std::uint16_t{65535})},
      {"unsigned long 300 into unsigned char keeps the low byte",
       {{0x010C, "Value"}},
       1,
       Pack(300u),
       {{0x0102, "Value"}},
       Pack(std::uint8_t{44})},
      {"no vertices",
       {{0x020F, "Position"}},
       0,
       {},
       {{0x020E, "Position"}},
       {}},
  };
  for (const SArrayCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const CVertexArray source =
        MakeArray(MakeStructure(c.Source), c.Count, c.SourceBytes);
    const CVertexStructure target = MakeStructure(c.Target);
    // Starts with a structure of its own and three vertices, so leftovers would show: the case
    // without vertices has to bring the count down to 0.
    CVertexArray destination(GetGraphVertexStructure(), 3);
    ASSERT_TRUE(ConvertVertexArray(destination, source, target));
    EXPECT_TRUE(SameStructure(destination.GetVertexStructure(), target));
    EXPECT_EQ(destination.GetVertexCount(), c.Count);
    EXPECT_EQ(BytesOf(destination), c.Expected);
  }
}

TEST(VertexConversion, RefusalsLeaveTheDestinationAlone) {
  CVertexArray source =
      MakeArray(GetColoredVertexStructure(), 1, Pack(1.0f, 2.0f, 0x04030201u));
  // Holds both members of the source plus Size, which has no counterpart there. otherName below
  // keeps the count at two but asks for Normal, so an equal number of members is not enough.
  const CVertexStructure threeMembers = MakeStructure(
      {{0x020F, "Position"}, {0x0403, "Color"}, {0x010F, "Size"}});
  const CVertexStructure otherName =
      MakeStructure({{0x020F, "Position"}, {0x030F, "Normal"}});

  CVertexArray destination =
      MakeArray(GetGraphVertexStructure(), 2, Pack(9.0f, 8.0f, 7.0f, 6.0f));
  // Kept to show that a refusal does not even reallocate: equal bytes alone would also pass after
  // a copy into a new buffer.
  const std::uint8_t *buffer = destination.GetVertexData();
  EXPECT_FALSE(ConvertVertexArray(destination, source, threeMembers));
  EXPECT_FALSE(ConvertVertexArray(destination, source, otherName));
  EXPECT_TRUE(SameStructure(destination.GetVertexStructure(),
                            GetGraphVertexStructure()));
  EXPECT_EQ(destination.GetVertexCount(), 2u);
  EXPECT_EQ(destination.GetVertexData(), buffer);
  EXPECT_EQ(BytesOf(destination), Pack(9.0f, 8.0f, 7.0f, 6.0f));

  // The array itself as destination.
  const CVertexStructure reordered =
      MakeStructure({{0x0403, "Color"}, {0x020F, "Position"}});
  EXPECT_FALSE(ConvertVertexArray(source, source, reordered));
  // Refused although the two structures are equal and nothing would have to change; what counts is
  // that both arrays are the same object.
  EXPECT_FALSE(ConvertVertexArray(source, source, source.GetVertexStructure()));
  EXPECT_TRUE(
      SameStructure(source.GetVertexStructure(), GetColoredVertexStructure()));
  EXPECT_EQ(BytesOf(source), Pack(1.0f, 2.0f, 0x04030201u));
}

// The target may be the destination's own structure, which the conversion
// replaces on the way.
TEST(VertexConversion, TargetOwnedByTheDestination) {
  const CVertexArray source =
      MakeArray(GetColoredVertexStructure(), 2,
                Pack(1.0f, 2.0f, 0x04030201u, 3.0f, 4.0f, 0x08070605u));
  // Five vertices against two in the source, so the count has to change too. Color coming first in
  // the result shows that the target's order was still known when the members were written.
  CVertexArray destination(
      MakeStructure({{0x0403, "Color"}, {0x020F, "Position"}}), 5);
  ASSERT_TRUE(ConvertVertexArray(destination, source,
                                 destination.GetVertexStructure()));
  EXPECT_EQ(destination.GetVertexCount(), 2u);
  EXPECT_EQ(BytesOf(destination),
            Pack(0x04030201u, 1.0f, 2.0f, 0x08070605u, 3.0f, 4.0f));
}

// A member at offset 12 of stride 32 into offset 0 of stride 8: reads at 12,
// 44, 76, writes at 0, 8, 16, and nothing else of the destination.
TEST(VertexConversion, MemberWalksBothStrides) {
  const CVertexStructure model = MakeDefaultModelVertexStructure();
  CBytes bytes;
  for (int i = 0; i < 3; ++i) {
    // v is 0, 10 and 20, so the normals are (1, 2, 3), (11, 12, 13) and (21, 22, 23). A wrong read
    // offset or stride would bring in the -1 values around them. The narrow member has two
    // entries, so 3, 13 and 23 are dropped.
    const float v = static_cast<float>(10 * i);
    const CBytes vertex =
        Pack(-1.0f, -1.0f, -1.0f, v + 1, v + 2, v + 3, -1.0f, -1.0f);
    bytes.insert(bytes.end(), vertex.begin(), vertex.end());
  }
  const CVertexArray source = MakeArray(model, 3, bytes);
  const CVertexStructure narrow = MakeStructure({{0x020F, "MeshSpaceNormal"}});
  CVertexArray destination = MakeArray(narrow, 3, CBytes(24, 0xEE));

  ConvertVertexMember(destination, source, narrow.GetMembers()[0],
                      *model.FindMember("MeshSpaceNormal"));
  EXPECT_EQ(BytesOf(destination), Pack(1.0f, 2.0f, 11.0f, 12.0f, 21.0f, 22.0f));
}

// Members that must not be written: an element type code above 16 on either
// side, a destination entry count above 4, a member outside its vertex, the
// same array on both sides, and no vertices.
TEST(VertexConversion, MembersThatAreSkipped) {
  const CVertexStructure structure =
      MakeStructure({{0x020F, "A"}, {0x010F, "B"}});
  const CVertexArray source =
      MakeArray(structure, 2, Pack(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f));
  // A fills bytes 0 to 7 and B bytes 8 to 11 of a 12-byte vertex. The members below are copies of
  // A with one field changed, so each skip has a single cause.
  const CVertexStructure::SMember &a = structure.GetMembers()[0];

  CVertexStructure::SMember unknown = a;
  unknown.Type.ScalarType = 17;
  CVertexStructure::SMember fiveEntries = a;
  fiveEntries.Type.EntrySet = 5;
  CVertexStructure::SMember outside = a;
  // Starts inside the vertex but ends at 8 + 8 = 16, past the stride of 12, so the check has to
  // include the member's size and not just its offset.
  outside.Offset = 8;

  struct SSkip {
    const char *Name;
    const CVertexStructure::SMember &Destination;
    const CVertexStructure::SMember &Source;
  };
  const SSkip skips[] = {
      {"destination type 17", unknown, a},
      {"source type 17", a, unknown},
      {"destination with five entries", fiveEntries, a},
      {"destination member outside the vertex", outside, a},
      {"source member outside the vertex", a, outside},
  };
  const CBytes untouched(24, 0xEE);
  for (const SSkip &skip : skips) {
    SCOPED_TRACE(skip.Name);
    CVertexArray destination = MakeArray(structure, 2, untouched);
    ConvertVertexMember(destination, source, skip.Destination, skip.Source);
    EXPECT_EQ(BytesOf(destination), untouched);
  }

  CVertexArray same = MakeArray(structure, 2, untouched);
  // B into A would be a valid float conversion between two arrays; the shared array alone makes it
  // a skip.
  ConvertVertexMember(same, same, a, structure.GetMembers()[1]);
  EXPECT_EQ(BytesOf(same), untouched);

  // No destination vertices; and a source with fewer vertices than the
  // destination fills only those it has.
  CVertexArray none(structure, 0);
  ConvertVertexMember(none, source, a, a);
  EXPECT_EQ(none.GetVertexData(), nullptr);
  CVertexArray longer = MakeArray(structure, 3, CBytes(36, 0xEE));
  ConvertVertexMember(longer, source, a, a);
  // Vertex 0 gets 1 and 2 in bytes 0 to 7, vertex 1 gets 4 and 5 in bytes 12 to 19. The resizes
  // put 0xEE into both B members and the whole third vertex, for which the source has no data.
  CBytes expected = Pack(1.0f, 2.0f);
  expected.resize(12, 0xEE);
  const CBytes second = Pack(4.0f, 5.0f);
  expected.insert(expected.end(), second.begin(), second.end());
  expected.resize(36, 0xEE);
  EXPECT_EQ(BytesOf(longer), expected);
}

// Many vertices, several members of different types, against the rule
// applied one vertex at a time by hand.
TEST(VertexConversion, LargeArraysConvertEveryVertex) {
  // Large enough for the colour byte taken from i to wrap many times and for i >> 8 to reach 19,
  // while i * 3 ends at 14997 and still fits 16 bits.
  const std::uint32_t count = 5000;
  const CVertexStructure sourceStructure = MakeStructure(
      {{0x030F, "Position"}, {0x0403, "Color"}, {0x0108, "Index"}});
  const CVertexStructure target = MakeStructure(
      {{0x0108, "Index"}, {0x040F, "Color"}, {0x0310, "Position"}});
  CBytes bytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    const CBytes vertex =
        Pack(static_cast<float>(i), 0.5f, -static_cast<float>(i),
             std::uint8_t(i), std::uint8_t(255), std::uint8_t(0),
             std::uint8_t(i >> 8), std::uint16_t(i * 3));
    bytes.insert(bytes.end(), vertex.begin(), vertex.end());
  }
  const CVertexArray source = MakeArray(sourceStructure, count, bytes);
  CVertexArray destination;
  ASSERT_TRUE(ConvertVertexArray(destination, source, target));
  ASSERT_EQ(destination.GetByteSize(), count * target.GetStride());

  CBytes expected;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Vertex 1000, for example, has Index 3000 and Color (232 / 255, 1, 0, 3 / 255). The quotient
    // is formed in double and then narrowed, since a byte comparison tolerates no difference in
    // rounding. Negating i = 0 yields -0.0 in the float source and in the double here, so the sign
    // bit must survive the widening.
    const CBytes vertex =
        Pack(std::uint16_t(i * 3), static_cast<float>(std::uint8_t(i) / 255.0),
             1.0f, 0.0f, static_cast<float>(std::uint8_t(i >> 8) / 255.0),
             static_cast<double>(i), 0.5, -static_cast<double>(i));
    expected.insert(expected.end(), vertex.begin(), vertex.end());
  }
  EXPECT_EQ(BytesOf(destination), expected);
}

} // namespace
