// NumberedNameTest.cpp: splitting, formatting and allocating numbered
// unique names.
#include "framework/NumberedName.h"

#include <gtest/gtest.h>

namespace {

// The table fixes the rules. The number is the run of digits after the last underscore, and -1
// means there is none, in which case the base is the whole name, as with "Part_7a". "Part_" is the
// exception, since it loses its underscore. "_5" stays whole because nothing would be left as a
// base. 2147483647 is the largest value of std::int32_t, so a number one higher counts as plain
// text.
TEST(NumberedName, Split) {
  struct Case {
    const char *name;
    std::int32_t number;
    const char *base;
  } cases[] = {
      {"Part_007", 7, "Part"},
      {"Part_7a", -1, "Part_7a"},
      {"Part", -1, "Part"},
      {"Part_", -1, "Part"},
      {"_Texture", -1, "_Texture"},
      {"_5", -1, "_5"},
      {"A_B_12", 12, "A_B"},
      {"A__3", 3, "A_"},
      {"X_2147483647", 2147483647, "X"},
      {"X_2147483648", -1, "X_2147483648"},
      {"X_99999999999999999999", -1, "X_99999999999999999999"},
      {"X_+5", -1, "X_+5"},
      {"", -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The preset text makes a call that leaves base untouched fail, even where the expected base
    // is empty.
    std::string base = "unchanged";
    EXPECT_EQ(SplitNumberedName(c.name, &base), c.number);
    EXPECT_EQ(base, c.base);
    // The base is optional, and leaving it out must not change the number.
    EXPECT_EQ(SplitNumberedName(c.name), c.number);
  }
}

// Numbers are padded to three digits but not cut, so 5 gives "_005" and 1234 keeps four digits. A
// negative number means no suffix, which matches the -1 of SplitNumberedName.
TEST(NumberedName, Format) {
  EXPECT_EQ(FormatNumberedName("Part", 5), "Part_005");
  EXPECT_EQ(FormatNumberedName("Part", 0), "Part_000");
  EXPECT_EQ(FormatNumberedName("Part", 1234), "Part_1234");
  EXPECT_EQ(FormatNumberedName("Part", -1), "Part");
  EXPECT_EQ(FormatNumberedName("Part", -7), "Part");
}

// Requests names in order from one table; "" as expected means false.
void ExpectAllocations(
    CUniqueNameTable &table,
    const std::vector<std::pair<std::string, std::string>> &requests) {
  // The table carries over from one request to the next, so the order of the pairs is part of the
  // test.
  for (const auto &[wanted, expected] : requests) {
    SCOPED_TRACE("wanted \"" + wanted + "\"");
    std::string out = "unchanged";
    EXPECT_TRUE(AllocateUniqueName(table, wanted, &out));
    EXPECT_EQ(out, expected);
  }
}

TEST(NumberedName, AllocateSequences) {
  // A taken name is replaced by its plain base if that is free, otherwise by the base with the
  // lowest free number. In the second sequence the repeated Temp_005 therefore gets 000, and later
  // requests count up to 004 and then skip the recorded 005 to reach 006.
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {{"Temp", "Temp"}, {"Temp", "Temp_000"}, {"Temp", "Temp_001"}},
      // A free numbered name is handed out and recorded.
      {{"Temp", "Temp"},
       {"Temp_005", "Temp_005"},
       {"Temp_005", "Temp_000"},
       {"Temp", "Temp_001"},
       {"Temp", "Temp_002"},
       {"Temp", "Temp_003"},
       {"Temp", "Temp_004"},
       {"Temp", "Temp_006"}},
      {{"", "Untitled"}, {"", "Untitled_000"}, {"Untitled", "Untitled_001"}},
      {{"_Texture", "_Texture"}, {"_Texture", "_Texture_000"}},
      {{"Part_003", "Part_003"}, {"Part_003", "Part"}, {"Part", "Part_000"}},
      // Part_ and Part_3 stand for the same names as Part and Part_003.
      {{"Part_", "Part_"},
       {"Part", "Part_000"},
       {"Part_3", "Part_3"},
       {"Part_003", "Part_001"}},
  };
  for (const auto &sequence : cases) {
    CUniqueNameTable table;
    ExpectAllocations(table, sequence);
  }
}

TEST(NumberedName, AllocateIntoTheWantedName) {
  CUniqueNameTable table;
  std::string name = "Light";
  // The wanted name and the output are the same string here, so the wanted text must not be lost
  // before the search is done with it. The third call asks for "Light_000", finds it taken and
  // moves on to 001.
  EXPECT_TRUE(AllocateUniqueName(table, name, &name));
  EXPECT_EQ(name, "Light");
  EXPECT_TRUE(AllocateUniqueName(table, name, &name));
  EXPECT_EQ(name, "Light_000");
  EXPECT_TRUE(AllocateUniqueName(table, name, &name));
  EXPECT_EQ(name, "Light_001");
}

TEST(NumberedName, AllocateWithoutOutText) {
  CUniqueNameTable table;
  EXPECT_TRUE(AllocateUniqueName(table, "Temp", nullptr));
  // With no output there is no way to report a substitute, so a taken name yields false instead of
  // another name.
  EXPECT_FALSE(AllocateUniqueName(table, "Temp", nullptr));
  EXPECT_TRUE(AllocateUniqueName(table, "Temp_000", nullptr));
  EXPECT_FALSE(AllocateUniqueName(table, "Temp_000", nullptr));
  // The two refused calls recorded nothing, otherwise the next free number would be higher than
  // 001.
  ExpectAllocations(table, {{"Temp", "Temp_001"}});
}

TEST(NumberedName, NoNameIsHandedOutTwice) {
  CUniqueNameTable table;
  std::set<std::string> seen;
  const char *wanted[] = {"A",   "A_002", "A",           "A_000", "A",
                          "A_2", "A",     "A_001",       "A",     "B",
                          "A_",  "",      "Untitled_000"};
  // After the first round the wanted names are taken, so the later rounds exercise the search for
  // substitutes.
  for (int round = 0; round < 3; ++round)
    for (const char *w : wanted) {
      std::string out;
      ASSERT_TRUE(AllocateUniqueName(table, w, &out));
      EXPECT_TRUE(seen.insert(out).second) << out << " twice";
    }
}

TEST(NumberedName, LargeNumbersStaySparse) {
  CUniqueNameTable table;
  ExpectAllocations(table, {{"X_2000000000", "X_2000000000"},
                            {"X_2147483647", "X_2147483647"},
                            {"X", "X"},
                            {"X_2147483647", "X_000"},
                            {"X_2000000000", "X_001"}});
  // Five allocations leave five entries although the numbers reach 2147483647. Storage that ran up
  // to the highest number would fail here.
  EXPECT_EQ(table.at("X").Bits.size(), 5u);
}

} // namespace
