// ContentDataTest.cpp: the fonts the preparation copies and the shipped
// configuration file.
#include "tests/content/PreparedContent.h"

#include "tests/support/LogCapture.h"

#include "library/ApplicationData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace contenttest {
namespace {

// The characters of the demonstration's glyph texture: the default set,
// the setting texts' symbols and the hotkey labels.
std::vector<char32_t> HudCharacters() {
  std::vector<char32_t> characters;
  for (char32_t c = 'a'; c <= 'z'; ++c)
    characters.push_back(c);
  for (char32_t c = 'A'; c <= 'Z'; ++c)
    characters.push_back(c);
  for (char32_t c = '0'; c <= '9'; ++c)
    characters.push_back(c);
  for (char c : std::string("_.:,;!$%&@?#+-*/~^=<>(){}[]/|\\\"'` \t"))
    characters.push_back(static_cast<unsigned char>(c));
  for (char32_t c : std::u32string(U"\u03C3\u00B7\u25CB\u25C9\u25CD\u2031"
                                   U"\u207B\u2070\u00B9\u00B2\u00B3\u2074"
                                   U"\u2075\u2076\u00B0"))
    characters.push_back(c);
  for (char32_t c = 0x1F170; c <= 0x1F187; ++c)
    characters.push_back(c);
  return characters;
}

// The plot axes' characters: the default set and the Greek letters.
std::vector<char32_t> AxisCharacters() {
  std::vector<char32_t> characters;
  for (char32_t c : HudCharacters()) {
    if (c > 0x7F)
      break;
    if (std::find(characters.begin(), characters.end(), c) == characters.end())
      characters.push_back(c);
  }
  for (char32_t c = 0x391; c <= 0x3A3; ++c) {
    // U+03A2 is unassigned; its small letter is the final sigma.
    if (c != 0x3A2)
      characters.push_back(c);
    characters.push_back(c + 0x20);
  }
  return characters;
}

// The characters without a glyph in the font. Blank and tab only move
// the pen: a font needs no outline for them, so a missing tab is allowed.
std::vector<char32_t> Missing(const std::string &font,
                              const std::vector<char32_t> &characters) {
  FT_Library library;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  std::vector<char32_t> missing;
  if (FT_New_Face(library, font.c_str(), 0, &face) != 0) {
    ADD_FAILURE() << "FreeType cannot open " << font;
    FT_Done_FreeType(library);
    return characters;
  }
  for (char32_t c : characters)
    if (c != U'\t' && FT_Get_Char_Index(face, c) == 0)
      missing.push_back(c);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return missing;
}

TEST(ContentFonts, SymbolaHoldsEveryHudCharacter) {
  const std::vector<char32_t> characters = HudCharacters();
  EXPECT_EQ(characters.size(), 97u + 15u + 24u);
  EXPECT_EQ(
      Missing((PreparedFolder() / "Fonts/Symbola.ttf").string(), characters),
      std::vector<char32_t>{});
}

TEST(ContentFonts, DejaVuSansHoldsEveryAxisCharacter) {
  const std::vector<char32_t> characters = AxisCharacters();
  EXPECT_EQ(characters.size(), 133u);
  EXPECT_EQ(
      Missing((PreparedFolder() / "Fonts/DejaVuSans.ttf").string(), characters),
      std::vector<char32_t>{});
}

class ContentConfiguration : public testsupport::LogCaptureTest {};

TEST_F(ContentConfiguration, ShippedFileGivesTheDefaultsQuietly) {
  CApplicationData data;
  // Other values first, so that each default is seen to come from the
  // file.
  data.OutputSize = {1, 1};
  data.nMultisampleCount = 8;
  data.UIScale = 3.0f;
  data.nFullscreenMode = 2;
  data.bDirect3D11 = false;
  data.bVSync = false;
  EXPECT_TRUE(ReadConfigurationFile(data, GV_SHIPPED_CONFIGURATION));
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
  EXPECT_EQ(data.OutputSize, (SSize{1024, 768}));
  EXPECT_EQ(data.nMultisampleCount, 1u);
  EXPECT_EQ(data.UIScale, 1.0f);
  EXPECT_EQ(data.nFullscreenMode, 0u);
  EXPECT_TRUE(data.bDirect3D11);
  EXPECT_TRUE(data.bVSync);
  // Seven lines of "name = value" and nothing else.
  const std::string text = ReadBytes(GV_SHIPPED_CONFIGURATION);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  EXPECT_EQ(std::count(text.begin(), text.end(), '='), 7);
}

} // namespace
} // namespace contenttest
