// TextUtilitiesTest.cpp: the strict UTF-8 decoder and encoder, and the
// saturating rounding of pixel positions.
#include "text/PixelRounding.h"
#include "text/Utf8.h"

#include "foundation/CausalException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Both sides are string objects rather than character pointers, because one row contains a null
// that would end a plain C string.
struct SValidRow {
  const char *Name;
  std::string Bytes;
  std::u32string CodePoints;
};

TEST(Utf8, ValidSequencesRoundTrip) {
  // The rows sit at the edges of each sequence length. For example C2 80 carries the bits 00010
  // and 000000, which join to 0x80, the first value that does not fit in one byte.
  const SValidRow rows[] = {
      {"empty", "", U""},
      {"one byte", "A~", U"A~"},
      {"embedded null", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
      {"largest one byte", "\x7F", U"\x7F"},
      {"smallest two bytes", "\xC2\x80", U"\x80"},
      {"largest two bytes", "\xDF\xBF", U"\x7FF"},
      {"smallest three bytes", "\xE0\xA0\x80", U"\x800"},
      {"below the surrogates", "\xED\x9F\xBF", U"\xD7FF"},
      {"above the surrogates", "\xEE\x80\x80", U"\xE000"},
      {"replacement character", "\xEF\xBF\xBD", U"\xFFFD"},
      {"smallest four bytes", "\xF0\x90\x80\x80", U"\x10000"},
      {"largest code point", "\xF4\x8F\xBF\xBF", U"\x10FFFF"},
      {"mixed", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", U"a\xE9\x4E2D\x1F600"},
  };
  for (const SValidRow &row : rows) {
    SCOPED_TRACE(row.Name);
    // The old content must be replaced, not extended; the empty row shows this best, as its result
    // has to be empty.
    std::u32string decoded = U"old";
    EXPECT_TRUE(TryDecodeUtf8(row.Bytes, decoded));
    EXPECT_EQ(decoded, row.CodePoints);
    EXPECT_EQ(DecodeUtf8(row.Bytes), row.CodePoints);
    EXPECT_EQ(EncodeUtf8(row.CodePoints), row.Bytes);
  }
}

TEST(Utf8, MalformedSequencesAreRefused) {
  // Overlong rows spell a value in more bytes than needed: C0 AF would decode to 0x2F, which fits
  // in one byte. The literals split before "A" are split because a hex escape would otherwise take
  // the A as a further digit.
  const std::pair<const char *, std::string> rows[] = {
      {"truncated two bytes", "a\xC3"},
      {"truncated three bytes", "\xE4\xB8"},
      {"truncated four bytes", "\xF0\x9F\x98"},
      {"continuation missing", "\xC3"
                               "A"},
      {"continuation missing later", "\xE4\xB8"
                                     "A"},
      {"stray continuation", "\x80"},
      {"overlong two bytes", "\xC0\xAF"},
      {"overlong two bytes C1", "\xC1\xBF"},
      {"overlong three bytes", "\xE0\x80\xAF"},
      {"overlong four bytes", "\xF0\x80\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"last surrogate", "\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead byte F5", "\xF5\x80\x80\x80"},
      {"lead byte FF", "\xFF"},
  };
  for (const auto &[name, bytes] : rows) {
    SCOPED_TRACE(name);
    std::u32string decoded;
    EXPECT_FALSE(TryDecodeUtf8(bytes, decoded));
    try {
      DecodeUtf8(bytes);
      // Reached when DecodeUtf8 returns normally; without this line a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const std::range_error &error) {
      EXPECT_STREQ(error.what(), "bad conversion");
    }
  }
}

TEST(Utf8, CodePointsWithoutEncodingAreRefused) {
  // Both ends of the surrogate range, the first value above 0x10FFFF, and the largest 32-bit
  // value.
  for (const char32_t codePoint :
       {U'\xD800', U'\xDFFF', char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(codePoint));
    std::string text = "kept";
    EXPECT_FALSE(TryAppendUtf8(codePoint, text));
    // A refused code point must leave the target as it was, without a partly written sequence.
    EXPECT_EQ(text, "kept");
    EXPECT_THROW(EncodeUtf8(std::u32string(1, codePoint)), std::range_error);
  }
}

TEST(Utf8, CompileFailuresNameTheContextAndTheConversion) {
  try {
    ThrowBadUtf8Conversion("Failed to compile X.");
    ADD_FAILURE() << "no exception";
  } catch (const CCausalException &exception) {
    // The given sentence comes first and the conversion error follows as its reason, the same form
    // in which the glyph layout reports a text it cannot decode.
    EXPECT_EQ(exception.FormatCauses(),
              "Failed to compile X.\nReason: The following exception "
              "occurred:\nbad conversion\n");
  }
}

// Halves go towards positive infinity, as floor(x + 0.5) does: 2.5 gives 3, but -2.5 gives -2 and
// -0.5 gives 0. Values beyond the 32-bit range stop at its ends, and a NaN of either sign becomes
// 0.
TEST(PixelRounding, SaturatesAndRoundsHalfUp) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, std::int32_t> rows[] = {
      {inf, INT32_MAX},
      {-inf, INT32_MIN},
      {nan, 0},
      {-nan, 0},
      {0.0f, 0},
      {0.49f, 0},
      {0.5f, 1},
      {-0.5f, 0},
      {-0.51f, -1},
      {2.5f, 3},
      {-2.5f, -2},
      {149.7f, 150},
      {2147483520.0f, 2147483520}, // the largest float below 2^31
      {2147483648.0f, INT32_MAX},
      {-2147483648.0f, INT32_MIN},
      {-2147483904.0f, INT32_MIN}, // the next float below -2^31
      {1e30f, INT32_MAX},
      {-1e30f, INT32_MIN},
  };
  for (const auto &[x, expected] : rows) {
    SCOPED_TRACE(x);
    EXPECT_EQ(RoundToInt32(x), expected);
  }
  // SaturateToInt32 cuts towards zero instead of rounding: -0.9 gives 0 here, where rounding would
  // give -1.
  EXPECT_EQ(SaturateToInt32(-0.9f), 0);
  EXPECT_EQ(SaturateToInt32(7.9f), 7);
}

} // namespace
