// ArrayTypeTest.cpp: array suffixes, element counts, registers, accessors and
// element-wise register pairing.
#include "foundation/ArrayType.h"

#include "foundation/HLSLTypeName.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/foundation/TypeLibraryDouble.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using testsupport::LogCaptureTest;
using typetest::CTypeLibraryDouble;
using typetest::Warnings;

// Checks what an array type makes of an element type and a bracketed text: its suffix, register
// count, validity, and the accessor and size of single registers. MakeArray is the usual way in;
// it parses the element name without a type library and hands the array text over as it stands, so
// that CArrayType itself has to interpret it. The later tests pair the registers of a source array
// with those of a shader array. They run on a fixture that captures the log, because a pairing of
// unequal elements still succeeds and shows only as a warning.
std::unique_ptr<CArrayType> MakeArray(const std::string &entry,
                                      const std::string &arrayText) {
  return std::make_unique<CArrayType>(ParseHLSLTypeName(entry, "", nullptr),
                                      arrayText);
}

} // namespace

// The register count is the element count times the registers of one element. A float4x4 takes 4,
// so "[2]" gives 8 and "[536870911]" gives 2147483644, while "[536870912]" would give 2147483648,
// one more than INT32_MAX, and so counts as unknown.
TEST(ArrayType, SuffixesCountsAndValidity) {
  struct SCase {
    const char *Entry;
    const char *Array;
    const char *Suffix;
    // -1 means that the count is unknown, which is not the same as invalid: "[MAX_LIGHTS]" is
    // valid with -1. 0 is a known count, as for "[0]".
    std::int32_t Registers;
    bool Valid;
  };
  const SCase cases[] = {
      {"float4", "[ 8 ]", "[8]", 8, true},
      {"float4x4", "[2]", "[2]", 8, true},
      {"float3", "[MAX_LIGHTS]", "[MAX_LIGHTS]", -1, true},
      {"float", "[]", "", -1, false},
      // The capture takes at least one character, here a blank.
      {"float", "[  ]", "[ ]", -1, true},
      {"float", "8", "", -1, false},
      {"float", " [8]", "", -1, false},
      {"float2", "[2][3]", "[2][3]", 2, true},
      {"float4", "[0]", "[0]", 0, true},
      // Only digits alone make an element count; expressions count as a
      // define does.
      {"float4", "[2*N]", "[2*N]", -1, true},
      {"float4", "[4+1]", "[4+1]", -1, true},
      {"float4", "[-1]", "[-1]", -1, true},
      {"float4", "[3 ]", "[3]", 3, true},
      {"float4", "[2 ][3]", "[2 ][3]", -1, true},
      // Beyond 32 bits, or more than INT32_MAX registers.
      {"float", "[4294967295]", "[4294967295]", -1, true},
      {"float", "[99999999999999999999]", "[99999999999999999999]", -1, true},
      {"float", "[2147483647]", "[2147483647]", INT32_MAX, true},
      {"float4x4", "[536870912]", "[536870912]", -1, true},
      {"float4x4", "[536870911]", "[536870911]", 2147483644, true},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::string(c.Entry) + c.Array);
    const auto array = MakeArray(c.Entry, c.Array);
    // Blanks go only at the two ends of the text between the first and the last bracket. "[ 8 ]"
    // becomes "[8]", but "[2 ][3]" keeps its blank, which lies inside that text.
    EXPECT_EQ(array->GetNameSuffix(), c.Suffix);
    EXPECT_EQ(array->GetName(), c.Entry);
    EXPECT_EQ(array->GetRegisterCount(), c.Registers);
    EXPECT_EQ(array->IsValid(), c.Valid);
    // Holds for the invalid rows too; copyability does not depend on the array text.
    EXPECT_TRUE(array->IsCopyable());
  }
}

TEST(ArrayType, CountConstructor) {
  CArrayType array(std::make_unique<CVectorType>(4, ORVSST_FLOAT), 3u);
  // A count given as a number produces the same suffix as the text "[3]" would.
  EXPECT_EQ(array.GetNameSuffix(), "[3]");
  EXPECT_EQ(array.GetRegisterCount(), 3);
  EXPECT_TRUE(array.IsValid());
  EXPECT_EQ(array.GetElementCount(), 3);
}

// A register index splits into an element and a register within it. For float4x4 "[2]", index 5 is
// element 5 / 4 = 1 and column 5 % 4 = 1, hence "[1]._m01_m11_m21_m31". An element of one register
// needs no column part.
TEST(ArrayType, RegistersAndAccessors) {
  struct SRegister {
    std::uint32_t Index;
    const char *Accessor;
    // Components used in the register: 2 for a column of float2x3, 3 for a float3.
    std::uint32_t Size;
  };
  struct SCase {
    const char *Entry;
    const char *Array;
    std::vector<SRegister> Checked;
  };
  const SCase cases[] = {
      {"float4", "[8]", {{3, "[3]", 4}, {7, "[7]", 4}}},
      {"float4x4", "[2]", {{5, "[1]._m01_m11_m21_m31", 4}}},
      {"float2x3", "[2]", {{4, "[1]._m01_m11", 2}}},
      {"float3", "[2]", {{1, "[1]", 3}}},
      {"SSamplerTexturePair2D",
       "[4]",
       {{0, "[0]", 4}, {1, "[1]", 4}, {2, "[2]", 4}, {3, "[3]", 4}}},
      // Without an element register count the size defaults to 4.
      {"float3", "[N]", {{0, "[0]", 3}}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::string(c.Entry) + c.Array);
    const auto array = MakeArray(c.Entry, c.Array);
    for (const SRegister &r : c.Checked) {
      // This works for "[N]" as well: the split needs the register count of the element, not that
      // of the whole array.
      EXPECT_EQ(array->GetRegisterAccessor(r.Index), r.Accessor);
      EXPECT_EQ(array->GetRegisterSize(r.Index), r.Size);
    }
  }
  // An element without registers gives no accessor and size 4.
  const auto empty = std::make_unique<CArrayType>(
      std::make_unique<CStructure>("S", 0u), "[3]");
  // The count is a known 0 (3 elements of 0 registers), not -1. The accessor and size below must
  // handle this before dividing the index by the element's register count.
  EXPECT_EQ(empty->GetRegisterCount(), 0);
  EXPECT_EQ(empty->GetRegisterAccessor(1), "");
  EXPECT_EQ(empty->GetRegisterSize(1), 4u);
}

TEST(ArrayType, ForwardsToTheElementAndClones) {
  const CTypeLibraryDouble library;
  const auto lights = ParseHLSLTypeName("SLight", "[2]", &library);
  ASSERT_TRUE(lights);
  EXPECT_TRUE(lights->IsUserDefined());
  // The declaration is that of the element type alone; the array suffix does not enter it.
  EXPECT_EQ(lights->GetDeclaration(),
            library.CloneType("SLight")->GetDeclaration());
  EXPECT_EQ(lights->GetScalarType(), ORVSST_FLOAT);

  const auto clone = lights->Clone();
  // Clone returns the base type, so the cast proves that the copy is still an array and not just
  // its element.
  const auto *array = dynamic_cast<const CArrayType *>(clone.get());
  ASSERT_TRUE(array);
  // The clone must hold an element object of its own, so that neither array depends on the other's
  // lifetime.
  EXPECT_NE(array->GetEntryType(),
            dynamic_cast<const CArrayType &>(*lights).GetEntryType());
  EXPECT_EQ(array->GetNameSuffix(), "[2]");
  // Two elements of 5 registers each.
  EXPECT_EQ(array->GetRegisterCount(), 10);
}

// Adds nothing to its base; it gives the pairing tests a suite name of their own along with the
// captured log.
class ArrayMapRegisters : public LogCaptureTest {};

// Each pair is (source register, shader register), and the shorter array sets the limit: "[4]"
// onto "[3]" stops after three pairs. With more than one register per element all are paired, so
// two float4x2 give 2 * 2 = 4 pairs.
TEST_F(ArrayMapRegisters, PairsElementByElement) {
  struct SCase {
    const char *Source;
    const char *SourceArray;
    const char *Shader;
    const char *ShaderArray;
    RegisterPairList Pairs;
  };
  const SCase cases[] = {
      {"float4", "[4]", "float4", "[3]", {{0, 10}, {1, 11}, {2, 12}}},
      {"float4", "[2]", "float4", "[3]", {{0, 10}, {1, 11}}},
      {"float4x2",
       "[2]",
       "float4x2",
       "[2]",
       {{0, 10}, {1, 11}, {2, 12}, {3, 13}}},
      // A define-sized source sets no limit of its own.
      {"float4", "[N]", "float4", "[2]", {{0, 10}, {1, 11}}},
      // "[2][3]" counts 2 elements on both sides.
      {"float2", "[2][3]", "float2", "[2][3]", {{0, 10}, {1, 11}}},
      // Expression sizes pair nothing on the shader side: no register count.
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::string(c.Source) + c.SourceArray + " onto " + c.Shader +
                 c.ShaderArray);
    RegisterPairList pairs;
    // Starts at a value that no case expects, so a count left unwritten is noticed.
    std::uint32_t count = 99;
    // The last two arguments are the first shader register and the first source register, so
    // source register i lands on shader register 10 + i.
    EXPECT_TRUE(MakeArray(c.Source, c.SourceArray)
                    ->MapRegisters(pairs, count,
                                   *MakeArray(c.Shader, c.ShaderArray), 10, 0));
    EXPECT_EQ(pairs, c.Pairs);
    EXPECT_EQ(count, c.Pairs.size());
  }
  EXPECT_TRUE(Warnings(Log()).empty());
}

TEST_F(ArrayMapRegisters, ElementsOfDifferentSizes) {
  // Each element pairs its first register only, with the warning.
  RegisterPairList pairs;
  std::uint32_t count = 0;
  EXPECT_TRUE(
      MakeArray("float4x4", "[2]")
          ->MapRegisters(pairs, count, *MakeArray("float4", "[3]"), 20, 100));
  // Each side advances by its own element size: the source by 4 registers (100, 104), the shader
  // by 1 (20, 21). The two source elements end the pairing before the third shader element.
  EXPECT_EQ(pairs, (RegisterPairList{{100, 20}, {104, 21}}));
  EXPECT_EQ(count, 2u);
  // One warning covers the whole call, although two elements were cut short.
  EXPECT_EQ(Warnings(Log()).size(), 1u);
}

// An unknown count is refused on the shader side only; an unknown source count is accepted, as the
// test of equal elements shows.
TEST_F(ArrayMapRegisters, RefusesOtherTypesAndUnknownCounts) {
  // The list starts with an entry so that a refusal which clears it or appends to it is seen.
  RegisterPairList pairs = {{1, 1}};
  std::uint32_t count = 7;
  const auto source = MakeArray("float4", "[2]");
  EXPECT_FALSE(source->MapRegisters(
      pairs, count, *ParseHLSLTypeName("float4", "", nullptr), 10, 0));
  EXPECT_FALSE(
      source->MapRegisters(pairs, count, *MakeArray("float4", "[N]"), 10, 0));
  EXPECT_FALSE(
      source->MapRegisters(pairs, count, *MakeArray("float4", "[2*N]"), 10, 0));
  EXPECT_EQ(pairs, (RegisterPairList{{1, 1}}));
  // A refusal is told by the return value alone, without a warning.
  EXPECT_TRUE(Warnings(Log()).empty());
}

TEST(ArrayType, ElementsWithoutRegistersGiveNoElements) {
  const auto source = std::make_unique<CArrayType>(
      std::make_unique<CStructure>("S", 0u), "[3]");
  const auto shader = std::make_unique<CArrayType>(
      std::make_unique<CStructure>("S", 0u), "[3]");
  RegisterPairList pairs;
  std::uint32_t count = 99;
  // Nothing to pair is a success, unlike an unknown count, and the count is still written: 99
  // becomes 0.
  EXPECT_TRUE(source->MapRegisters(pairs, count, *shader, 0, 0));
  EXPECT_TRUE(pairs.empty());
  EXPECT_EQ(count, 0u);
}
