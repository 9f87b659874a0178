// ShaderStageNameTest.cpp: the stage names by index, their parsing, and
// which stages run programs of their own.
#include "shader/ShaderStageName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The position in this list is the stage's index, and the tests below count on that order.
const std::vector<std::string> kNames = {
    "Vertex", "PreGeometry", "Geometry", "PostGeometry", "Fragment", "Compute"};

TEST(ShaderStageNames, NamesByIndexAndNothingPastTheTable) {
  for (std::uint32_t index = 0; index < kNames.size(); ++index)
    EXPECT_EQ(GetShaderStageName(index), kNames[index]) << index;
  // Index 6 is the first one past the six names, and the largest 32-bit value checks the far end
  // of the range.
  for (std::uint32_t index :
       {6u, 7u, 100u, std::numeric_limits<std::uint32_t>::max()})
    EXPECT_EQ(GetShaderStageName(index), "") << index;
}

TEST(ShaderStageNames, ParsingAcceptsExactlyTheSixNames) {
  for (std::uint32_t index = 0; index < kNames.size(); ++index) {
    // 99 is no stage index, so a parser that reports success without writing its result is caught.
    std::uint32_t parsed = 99;
    EXPECT_TRUE(ParseShaderStageName(kNames[index], parsed)) << kNames[index];
    EXPECT_EQ(parsed, index);
  }
  for (const char *text :
       {"geometry", "", "VERTEX", "Vertex ", "Fragment\n", "Batch"}) {
    // A failed parse has to leave the caller's value alone. The texts differ from real names in
    // case or by one trailing character, so nothing is trimmed or folded.
    std::uint32_t parsed = 42;
    EXPECT_FALSE(ParseShaderStageName(text, parsed)) << text;
    EXPECT_EQ(parsed, 42u) << text;
  }
}

TEST(ShaderStageNames, PreAndPostGeometryRunNoProgramOfTheirOwn) {
  // Eight entries are checked for six stages: positions 1 and 3 are the two stages around
  // Geometry, and 6 and 7 lie past the names, where the answer is false as well.
  const std::vector<bool> expected = {true, false, true,  false,
                                      true, true,  false, false};
  for (std::uint32_t index = 0; index < expected.size(); ++index)
    EXPECT_EQ(IsProgrammableShaderStage(index), expected[index]) << index;
}

} // namespace
