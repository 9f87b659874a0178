// ComponentPathTest.cpp: parsing, printing, appending and collapsing of
// component paths.
#include "foundation/ComponentPath.h"
#include "foundation/Identifier.h"

#include <boost/regex.hpp>

#include <gtest/gtest.h>

namespace {

using Elements = std::vector<std::string>;

// Checks component paths as text and as element lists: parsing, printing, joining, and the removal
// of parent steps. MakePath sets the flag and the elements directly, so expected values do not
// rest on the parser being tested. The tables in the later tests do build their paths from text
// and compare printed results, relying on the round trip that the first test establishes. The last
// test holds the parser against a regular expression built from the identifier pattern.
CComponentPath MakePath(bool absolute, Elements elements) {
  CComponentPath path;
  path.SetAbsolute(absolute);
  path.GetElements() = std::move(elements);
  return path;
}

// Where ok is false, the last two fields are not looked at.
struct ParseCase {
  std::string text;
  bool ok;
  bool absolute;
  Elements elements;
};

// A path is an optional leading slash and identifiers parted by single slashes. The empty text and
// "/" are valid without elements, but a trailing or doubled slash is not. "A/B\n" catches an end
// check that would tolerate a final newline.
TEST(ComponentPath, ParseAndPrint) {
  const ParseCase cases[] = {
      {"", true, false, {}},
      {"/", true, true, {}},
      {"/Engine/Application", true, true, {"Engine", "Application"}},
      {"Parent/Parent/ShaderOutput",
       true,
       false,
       {"Parent", "Parent", "ShaderOutput"}},
      {"_a1/B_2", true, false, {"_a1", "B_2"}},
      {"X", true, false, {"X"}},
      {"Engine/", false, false, {}},
      {"/Engine//Application", false, false, {}},
      {"//", false, false, {}},
      {"/1Engine", false, false, {}},
      {"A/./B", false, false, {}},
      {"A/../B", false, false, {}},
      {"A B", false, false, {}},
      {" /A", false, false, {}},
      {"A/B\n", false, false, {}},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    // A failed parse leaves the previous content.
    CComponentPath path = MakePath(true, {"Old"});
    EXPECT_EQ(ParseComponentPath(path, c.text), c.ok);
    if (c.ok) {
      EXPECT_EQ(path.IsAbsolute(), c.absolute);
      EXPECT_EQ(path.GetElements(), c.elements);
      // Every text that parses prints back unchanged.
      EXPECT_EQ(path.ToString(), c.text);
    } else {
      EXPECT_EQ(path, MakePath(true, {"Old"}));
      // The constructors give the empty relative path instead.
      EXPECT_EQ(CComponentPath(c.text), CComponentPath());
      EXPECT_EQ(CComponentPath(c.text.c_str()), CComponentPath());
    }
  }
}

TEST(ComponentPath, ConstructorsParse) {
  EXPECT_EQ(CComponentPath("/Engine/Application"),
            MakePath(true, {"Engine", "Application"}));
  EXPECT_EQ(CComponentPath(std::string("A/B")), MakePath(false, {"A", "B"}));
  // The cast selects the character pointer constructor, which must take null as the empty relative
  // path.
  EXPECT_EQ(CComponentPath(static_cast<const char *>(nullptr)),
            CComponentPath());
}

// Parsing 160000 characters may be refused, since a matcher can run into limits of its own. What
// counts is that the outcome is complete: either all elements or an untouched path.
TEST(ComponentPath, VeryLongTextParsesOrFailsWithoutCrash) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "/Element";
  CComponentPath path;
  if (ParseComponentPath(path, text)) {
    EXPECT_EQ(path.GetElements().size(), 20000u);
    EXPECT_EQ(path.ToString(), text);
  } else {
    EXPECT_EQ(path, CComponentPath());
  }
}

// A relative tail is added to the base, and an absolute one replaces it, even when it is just "/".
// The empty tail is relative and so changes nothing.
TEST(ComponentPath, AppendRelativeAndAbsolute) {
  struct Case {
    const char *base, *tail, *result;
  } cases[] = {
      {"/X", "A/B", "/X/A/B"},
      {"/X/Z", "/Y", "/Y"},
      {"Parent", "A", "Parent/A"},
      {"Parent", "/A", "/A"},
      {"A", "", "A"},
      {"", "", ""},
      {"/X", "/", "/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.tail);
    const CComponentPath base(c.base), tail(c.tail);
    CComponentPath joined = CComponentPath::Append(base, tail);
    EXPECT_EQ(joined.ToString(), c.result);
    // The static form must leave both of its inputs alone.
    EXPECT_EQ(base, CComponentPath(c.base));
    EXPECT_EQ(tail, CComponentPath(c.tail));

    // The member form changes its object in place and has to agree with the static one.
    CComponentPath appended = base;
    appended.AppendPath(tail);
    EXPECT_EQ(appended, joined);
  }
}

TEST(ComponentPath, AppendToItself) {
  CComponentPath path("A/B");
  // Source and destination are the same list here. Growing it while reading from it could
  // invalidate the elements still to be copied.
  path.AppendPath(path);
  EXPECT_EQ(path.ToString(), "A/B/A/B");
}

// Each "Parent" cancels the nearest element before it that is not itself a kept "Parent"; with
// none left, it stays. In "A/B/Parent/Parent/Parent/C" the first removes B, the second A, and the
// third remains, giving "Parent/C".
TEST(ComponentPath, CollapseParentSteps) {
  struct Case {
    const char *path, *collapsed;
  } cases[] = {
      {"A/B/Parent/Parent", ""},
      {"A/Parent/B", "B"},
      {"Parent/Parent/A", "Parent/Parent/A"},
      {"/A/Parent/B", "/B"},
      {"A/B/Parent/C", "A/C"},
      {"Parent/A", "Parent/A"},
      {"A/B/Parent/Parent/C", "C"},
      {"A/Parent/Parent/B", "Parent/B"},
      {"A/B/Parent/Parent/Parent/C", "Parent/C"},
      {"A/Parent/B/Parent", ""},
      {"/", "/"},
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    CComponentPath path(c.path);
    CComponentPath::CollapseParentSteps(path);
    EXPECT_EQ(path.ToString(), c.collapsed);
  }
}

TEST(ComponentPath, IdentifierPattern) {
  // The exact text matters because larger expressions are put together from it, as in the next
  // test.
  EXPECT_EQ(GetIdentifierPattern(), "[a-zA-Z_][a-zA-Z0-9_]*");
}

// IsIdentifier and the parse agree with the pattern as a regular
// expression on a table of texts: every character class at the start, in
// the middle and at the end, and every place of a slash.
TEST(ComponentPath, IdentifierAndParseAgreeWithThePattern) {
  const boost::regex identifier(GetIdentifierPattern());
  // This expression demands at least one element, whereas the parser also accepts "" and "/".
  // Neither text may therefore join the table below.
  const boost::regex path("^(/)?((" + GetIdentifierPattern() + ")/)*(" +
                          GetIdentifierPattern() + ")$");
  const std::vector<std::string> texts = {
      "a",     "Z",        "_",         "0",    "9",
      "a0",    "_9",       "A_b_C",     "0a",   "a-b",
      "a.b",   "a b",      " a",        "a ",   "a\n",
      "\na",   "\xC3\xA9", "a\xC3\xA9", "a\0b", "Parent",
      "Base0", "a/b",      "/a",        "/a/b", "a/",
      "/a/",   "a//b",     "//a",       "/0",   "a/0",
      "a/_",   "/_/_",     "a/b c",     "a\\b", "/A/B/C/D/E/F/G/H"};
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    // regex_match has to cover the whole text, so a valid beginning such as the "a" of "a-b" is
    // not enough.
    EXPECT_EQ(IsIdentifier(text), boost::regex_match(text, identifier));
    CComponentPath parsed = MakePath(false, {"unchanged"});
    const bool matches = boost::regex_match(text, path);
    EXPECT_EQ(ParseComponentPath(parsed, text), matches);
    if (matches)
      EXPECT_EQ(parsed.ToString(), text);
    else
      EXPECT_EQ(parsed, MakePath(false, {"unchanged"}));
  }
  // Tested apart from the table, since the empty text is no identifier but does parse as a path.
  EXPECT_FALSE(IsIdentifier(""));
}

} // namespace
