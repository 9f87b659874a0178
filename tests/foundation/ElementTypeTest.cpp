// ElementTypeTest.cpp: the element type tables and the format word.
#include "foundation/ElementType.h"
#include "foundation/ElementFormat.h"

#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Checks the properties of the element types and the two-byte format that joins an element type
// with a number of entries. The table holds one row per type, and its row index doubles as the
// type's value, which is what lets the first test walk both together. The second test passes
// values beyond the table, where the property functions and the display name treat the upper bytes
// differently. The last one covers the format's memory layout, its word and the size computed from
// both parts.
struct SElementRow {
  ORV_SCALAR_TYPE Type;
  const char *DisplayName;
  // Bytes for one entry; the 10 bit types count as 2.
  std::uint32_t Size;
  // The largest integer value of a normalised type, such as 127 for char, and 0 for a type that is
  // not normalised.
  double Scale;
  ORV_SCALAR_TYPE_SIGNEDNESS Signedness;
  // Normalised integers arrive in a shader as float, plain ones as int or uint.
  ORV_SHADER_SCALAR_TYPE ShaderType;
};

// One row per element type, in enumerator order.
const SElementRow kRows[] = {
    {ORVST_CHAR, "char", 1, 0.0, ORVSTS_SIGNED, ORVSST_INT},
    {ORVST_CHAR_NORMALIZED, "char (normalized)", 1, 127.0, ORVSTS_SIGNED,
     ORVSST_FLOAT},
    {ORVST_UNSIGNED_CHAR, "unsigned char", 1, 0.0, ORVSTS_UNSIGNED,
     ORVSST_UINT},
    {ORVST_UNSIGNED_CHAR_NORMALIZED, "unsigned char (normalized)", 1, 255.0,
     ORVSTS_UNSIGNED, ORVSST_FLOAT},
    {ORVST_UNSIGNED_INT_10BIT, "unsigned int (10 bit)", 2, 0.0, ORVSTS_UNSIGNED,
     ORVSST_UINT},
    {ORVST_UNSIGNED_INT_10BIT_NORMALIZED, "unsigned int (10 bit, normalized)",
     2, 65535.0, ORVSTS_UNSIGNED, ORVSST_FLOAT},
    {ORVST_SHORT, "short", 2, 0.0, ORVSTS_SIGNED, ORVSST_INT},
    {ORVST_SHORT_NORMALIZED, "short (normalized)", 2, 32767.0, ORVSTS_SIGNED,
     ORVSST_FLOAT},
    {ORVST_UNSIGNED_SHORT, "unsigned short", 2, 0.0, ORVSTS_UNSIGNED,
     ORVSST_UINT},
    {ORVST_UNSIGNED_SHORT_NORMALIZED, "unsigned short (normalized)", 2, 65535.0,
     ORVSTS_UNSIGNED, ORVSST_FLOAT},
    {ORVST_LONG, "long", 4, 0.0, ORVSTS_SIGNED, ORVSST_INT},
    {ORVST_LONG_NORMALIZED, "long (normalized)", 4, 2147483647.0, ORVSTS_SIGNED,
     ORVSST_FLOAT},
    {ORVST_UNSIGNED_LONG, "unsigned long", 4, 0.0, ORVSTS_UNSIGNED,
     ORVSST_UINT},
    {ORVST_UNSIGNED_LONG_NORMALIZED, "unsigned long (normalized)", 4,
     4294967295.0, ORVSTS_UNSIGNED, ORVSST_FLOAT},
    {ORVST_HALF, "half", 2, 0.0, ORVSTS_FLOATING, ORVSST_HALF},
    {ORVST_FLOAT, "float", 4, 0.0, ORVSTS_FLOATING, ORVSST_FLOAT},
    {ORVST_DOUBLE, "double", 8, 0.0, ORVSTS_FLOATING, ORVSST_DOUBLE},
};

} // namespace

TEST(ScalarType, TableOfAllElementTypes) {
  // Stops the test on a mismatch, because the loop below indexes the rows up to kScalarTypeCount
  // and would run past a shorter table.
  ASSERT_EQ(std::size(kRows), kScalarTypeCount);
  for (std::uint32_t i = 0; i < kScalarTypeCount; ++i) {
    const SElementRow &row = kRows[i];
    SCOPED_TRACE(row.DisplayName);
    EXPECT_EQ(static_cast<std::uint32_t>(row.Type), i);
    EXPECT_TRUE(IsValidScalarType(row.Type));
    EXPECT_EQ(ScalarTypeDisplayName(row.Type), row.DisplayName);
    EXPECT_EQ(GetScalarTypeSize(row.Type), row.Size);
    EXPECT_EQ(GetScalarTypeScale(row.Type), row.Scale);
    // A scale of 0 and not being normalised must go together, so either can stand for the other.
    EXPECT_EQ(IsNormalizedScalarType(row.Type), row.Scale != 0.0);
    // The odd member of each plain/normalised pair is the normalised one.
    EXPECT_EQ(IsNormalizedScalarType(row.Type), i < 14 && i % 2 == 1);
    EXPECT_EQ(IsSignedScalarType(row.Type), row.Signedness == ORVSTS_SIGNED);
    EXPECT_EQ(IsUnsignedScalarType(row.Type),
              row.Signedness == ORVSTS_UNSIGNED);
    EXPECT_EQ(IsFloatingScalarType(row.Type),
              row.Signedness == ORVSTS_FLOATING);
    EXPECT_EQ(GetShaderScalarTypeOfScalarType(row.Type), row.ShaderType);
  }
}

// 17 is the first value past the table. 256 + 3 has the low byte of a valid type and still must be
// refused, so these functions have to check the value before narrowing it to a byte.
TEST(ScalarType, ValuesAboveTheLastTypeAreChecked) {
  for (std::uint32_t type : {17u, 255u, 256u + 3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(IsValidScalarType(type));
    EXPECT_EQ(GetScalarTypeSize(type), 0u);
    EXPECT_EQ(GetScalarTypeScale(type), 0.0);
    EXPECT_FALSE(IsNormalizedScalarType(type));
    EXPECT_FALSE(IsSignedScalarType(type));
    EXPECT_FALSE(IsUnsignedScalarType(type));
    EXPECT_FALSE(IsFloatingScalarType(type));
    EXPECT_EQ(GetShaderScalarTypeOfScalarType(type), ORVSST_VOID);
  }
  // The display name reads the low byte only.
  EXPECT_EQ(ScalarTypeDisplayName(17), "<unknown>");
  EXPECT_EQ(ScalarTypeDisplayName(255), "<unknown>");
  // 268 has the low byte 12, the index of unsigned long.
  EXPECT_EQ(ScalarTypeDisplayName(256 + 12), "unsigned long");
  EXPECT_EQ(ScalarTypeDisplayName(13), "unsigned long (normalized)");
}

TEST(VectorType, LayoutWordAndSize) {
  // The size and both offsets are fixed because the format is also copied as two raw bytes, as
  // below.
  static_assert(sizeof(SVectorType) == 2);
  static_assert(offsetof(SVectorType, ScalarType) == 0);
  static_assert(offsetof(SVectorType, EntrySet) == 1);

  // The low byte 3 is the element type, the high byte 4 the number of entries.
  const SVectorType rgba = SVectorType::FromWord(0x0403);
  EXPECT_EQ(rgba.ScalarType, ORVST_UNSIGNED_CHAR_NORMALIZED);
  EXPECT_EQ(rgba.EntrySet, 4);
  // A default-constructed format is four normalised unsigned chars, not an empty one.
  EXPECT_EQ(rgba, SVectorType());
  EXPECT_EQ(rgba, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  EXPECT_NE(rgba, SVectorType(ORVST_UNSIGNED_CHAR, 4));
  // Float is type 15 (0x0F), and 3 entries go into the high byte.
  EXPECT_EQ(SVectorType(ORVST_FLOAT, 3).ToWord(), 0x030F);

  // The element type is the first byte in memory.
  std::uint8_t bytes[2];
  std::memcpy(bytes, &rgba, 2);
  EXPECT_EQ(bytes[0], 0x03);
  EXPECT_EQ(bytes[1], 0x04);

  struct SSizeCase {
    std::uint16_t Word;
    std::uint32_t Size;
  };
  const SSizeCase cases[] = {
      {0x0403, 4}, {0x0409, 8}, {0x030F, 12}, {0x0210, 16},
      {0x0404, 8}, {0x0408, 8}, {0x0110, 8},  {0x0310, 24},
      {0x0101, 1}, {0x0011, 0}, // element type 17 has no size
      {0x0400, 4}, {0x000F, 0},
  };
  for (const SSizeCase &c : cases) {
    SCOPED_TRACE(c.Word);
    // The size is the entries times the size of the type: 0x0310 is 3 doubles, 3 * 8 = 24. 0x0404
    // is four 10 bit entries at 2 bytes each, so 8 and not a packed 4. No entries, as in 0x000F,
    // give 0.
    EXPECT_EQ(SVectorType::FromWord(c.Word).GetSize(), c.Size);
  }
}
