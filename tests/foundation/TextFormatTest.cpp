// TextFormatTest.cpp: substrings, formatting, number extraction and text
// search.
#include "foundation/TextFormat.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(TextFormat, SubstringBetween) {
  struct Case {
    const char *text;
    // The end is exclusive, so 1 to 3 yields two characters, and -1 becomes the largest unsigned
    // value, which reaches to the end of the text. Positions past the text are cut back to it
    // instead of raising an error, and 0x80000000 must not be taken for a negative end.
    std::uint32_t begin, end;
    const char *result;
  } cases[] = {
      {"abcdef", 2, static_cast<std::uint32_t>(-1), "cdef"},
      {"abcdef", 10, static_cast<std::uint32_t>(-1), ""},
      {"abcdef", 1, 3, "bc"},
      {"abcdef", 3, 1, ""},     // end before begin
      {"abcdef", 4, 100, "ef"}, // end past the text
      {"abcdef", 0, 0x80000000u, "abcdef"},
      {"", 0, 5, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.text << " " << c.begin << " " << c.end);
    EXPECT_EQ(SubstringBetween(c.text, c.begin, c.end), c.result);
  }
}

// The first argument switches formatting on. With false the text comes back as written, so even a
// doubled percent sign stays doubled.
TEST(TextFormat, FormatString) {
  EXPECT_EQ(FormatString(true, "Part%u", 7u), "Part7");
  // The double nearest to 1.005 lies slightly below it, which is why two decimals give 1.00 and
  // not 1.01.
  EXPECT_EQ(FormatString(true, "%03d|%04d|%02u|%.2f", 5, 12, 3u, 1.005),
            "005|0012|03|1.00");
  EXPECT_EQ(FormatString(true, "%s and %d%%", "text", 50), "text and 50%");
  EXPECT_EQ(FormatString(true, "%s", ""), "");
  EXPECT_EQ(FormatString(false, "100%%"), "100%%"); // not converted
  // The result is 5002 characters long and must come back whole, so formatting may not depend on a
  // small fixed buffer.
  const std::string longText(5000, 'x');
  EXPECT_EQ(FormatString(true, "<%s>", longText.c_str()), "<" + longText + ">");
  // Formatting stops at an embedded NUL.
  EXPECT_EQ(FormatString(true, "a%cb", 0), "a");
}

// The last argument limits the characters appended, not counting a terminator: 42 fits a length of
// 2 exactly. Text already in the string is kept in front.
TEST(TextFormat, AppendFormattedNumbers) {
  std::string text = "n=";
  AppendFormattedInteger(text, 42, 2);
  EXPECT_EQ(text, "n=42");
  AppendFormattedInteger(text, -7, 2);
  EXPECT_EQ(text, "n=42-7");

  // Unsigned values are printed through "%d".
  std::string wrapped;
  // 3000000000 minus 2^32 is -1294967296, whose sign and ten digits fill the length of 11 exactly.
  AppendFormattedInteger(wrapped, static_cast<int>(3000000000u), 11);
  EXPECT_EQ(wrapped, "-1294967296");

  std::string real;
  AppendFormattedFloat(real, 1.5f, 8);
  EXPECT_EQ(real, "1.500000");

  // A length that is too short truncates instead of overrunning.
  std::string shortBuffer;
  AppendFormattedInteger(shortBuffer, 123456, 3);
  EXPECT_EQ(shortBuffer, "123");
}

// The number is taken from the first stretch of digits and minus signs, and on success everything
// up to the end of that stretch is removed. In "x12-3y" the stretch is "12-3": the value is 12,
// yet only "y" remains. If the stretch does not start with a number, as in "--5x", or the number
// does not fit 32 signed bits, both text and value stay as they were.
TEST(TextFormat, ExtractInteger) {
  struct Case {
    const char *text;
    const char *rest;
    std::int32_t value; // 99 = left unchanged
  } cases[] = {
      {"Base12", "", 12},
      {"x12-3y", "y", 12},
      {"NoDigits", "NoDigits", 99},
      {"", "", 99},
      {"-5", "", -5},
      {"a-b", "a-b", 99},
      {"--5x", "--5x", 99},
      {"Level 7 of 9", " of 9", 7},
      {"-2147483648", "", INT32_MIN},
      {"2147483647z", "z", INT32_MAX},
      {"2147483648", "2147483648", 99},
      {"Part_99999999999", "Part_99999999999", 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    std::int32_t value = 99;
    // The function returns a reference to the very string it was given, not to a copy.
    EXPECT_EQ(&ExtractInteger(text, value), &text);
    EXPECT_EQ(text, c.rest);
    EXPECT_EQ(value, c.value);
  }
}

// A minus sign negates modulo 2^32, so -5 becomes 4294967296 - 5 = 4294967291. The range check
// applies to the digits before negation: -4294967295 yields 1, while -4294967296 is refused and
// changes nothing.
TEST(TextFormat, ExtractUnsigned) {
  struct Case {
    const char *text;
    const char *rest;
    std::uint32_t value; // 99 = left unchanged
  } cases[] = {
      {"-5", "", 4294967291u},
      {"x12-3y", "y", 12},
      {"texcoord3", "", 3},
      {"4294967295", "", 4294967295u},
      {"-4294967295", "", 1},
      {"4294967296", "4294967296", 99},
      {"-4294967296", "-4294967296", 99},
      {"none", "none", 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    std::uint32_t value = 99;
    ExtractUnsigned(text, value);
    EXPECT_EQ(text, c.rest);
    EXPECT_EQ(value, c.value);
  }
}

// Unlike the extracting functions, this one ignores a minus sign, so "-5" gives 5, and it leaves
// the text alone. It reads the first run of digits only and reports a missing or too large number
// by returning false with the value untouched.
TEST(TextFormat, ParseUnsigned) {
  struct Case {
    const char *text;
    bool ok;
    std::uint32_t value; // 99 = left unchanged
  } cases[] = {
      {"-5", true, 5},
      {"Subset12", true, 12},
      {"a7b8", true, 7},
      {"none", false, 99},
      {"", false, 99},
      {"4294967295", true, 4294967295u},
      {"99999999999", false, 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    std::uint32_t value = 99;
    EXPECT_EQ(ParseUnsigned(text, value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(text, c.text);
  }
}

TEST(TextFormat, FindText) {
  struct Case {
    const char *text, *pattern;
    // The step moves the starting position and also spaces the characters compared with the
    // pattern. With step 2, "ace" is matched against positions 0, 2 and 4 of "abcde". With step -1
    // the pattern is read backwards through the text: "ba" from 4 matches positions 4 and 3, and
    // the result is 4, where its first character lies.
    int start, step, result;
  } cases[] = {
      {"", "_", -1, -1, -1},
      {"Part_007", "_", -1, -1, 4},
      {"a_b_c", "_", -1, -1, 3},
      {"abc", "_", -1, -1, -1},
      {"_abc", "_", -1, -1, 0},
      {"a_b_c", "_", 0, 1, 1},
      {"abc", "c", 10, 1, 2}, // start past the end: the last character
      {"abc", "c", -5, 1, 2}, // negative start: the last character
      {"abcabc", "bc", 0, 1, 1},
      {"abcde", "ace", 0, 2, 0}, // strided pattern
      {"abcd", "ace", 0, 2, -1}, // stride would leave the text
      {"abcabc", "ba", 4, -1, 4},
      {"ab", "ab", 0, -1, -1},  // backwards stride would leave the text
      {"a_b_c", "_", 0, 0, -1}, // step 0 tests only the start
      {"_abc", "_", 0, 0, 0},
      {"abc", "", 1, 1, 1},
      {"ab", "abc", 0, 1, -1}, // pattern longer than the text
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" \"" << c.pattern
                                    << "\" " << c.start << " " << c.step);
    EXPECT_EQ(FindText(c.text, c.pattern, c.start, c.step), c.result);
  }
}

} // namespace

// The limit counts bytes of the source, not of the output, so two control bytes under a limit of 2
// become eight characters plus the dots. The backslash is escaped too, otherwise text that already
// contains "\x00" would look the same as an escaped NUL.
TEST(TextFormat, EscapeFileTextLeavesOnlyPrintableBytes) {
  const struct {
    // A std::string with an explicit length carries the embedded NUL, at which a plain C string
    // would end.
    std::string Text;
    std::size_t Limit;
    std::string Shown;
  } cases[] = {
      {"plain text = 1", 64, "plain text = 1"},
      {std::string("a\0b", 3), 64, "a\\x00b"},
      {"\t\r\n\x1b[0m", 64, "\\x09\\x0D\\x0A\\x1B[0m"},
      {"\x7f\x80\xff", 64, "\\x7F\\x80\\xFF"},
      {"back\\slash", 64, "back\\x5Cslash"},
      {"abcdef", 3, "abc..."},
      {"\x01\x02\x03\x04", 2, "\\x01\\x02..."},
      {"", 64, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(EscapeFileText(c.Text, c.Limit), c.Shown) << c.Shown;
}
