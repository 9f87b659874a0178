// GlyphImageTest.cpp: glyph images over real fonts: the default
// characters, the atlas and meta data of DejaVu Sans, other fonts and
// sizes, a bitmap font written by the test, and the failures of the
// compile with the state they leave.
#include "text/GlyphImage.h"
#include "text/GlyphImageContext.h"
#include "text/Utf8.h"

#include "application/Stream.h"

#include "framework/ContextBinding.h"

#include "tests/support/ContextTree.h"
#include "tests/support/SourceTree.h"
#include "tests/text/FontTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// Compiles glyph images from real fonts and from small fonts written on the spot, and compares the
// records and the atlas with FreeType's own output or with numbers worked out by hand. Apart from
// the first test, which only builds nodes, the tests add an image to the fixture's tree and then
// lock its context, which runs the compile. Meta data and atlas are read while the lock is held,
// since giving it up empties the context. The failure tests compare the text of the causes and
// then check that no lock, meta data or image is left behind, or, for a recompile by hand, that
// the old ones stay.
const char kNotCompiled[] =
    "The glyph image context at /Resource/Glyphs could not be compiled.";
// Ends at the colon because the list of sizes follows it: the tests append " None" for a scalable
// face and " 11.953125" for the bitmap font.
const char kSizeReason[] =
    "Setting the size of the font face failed. Please ensure, that you "
    "defined a size, which is supported by the font face. Sizes, which are "
    "available as prerendered bitmap fonts are:";

// A bitmap font of 16-pixel glyphs at 12 pt and 96 x 96 dots per inch with
// 'A' and U+FFFD.
const char kBitmapFont[] = R"(STARTFONT 2.1
FONT -Gloamview-Fixture-Medium-R-Normal--16-120-96-96-C-80-ISO10646-1
SIZE 12 96 96
FONTBOUNDINGBOX 8 16 0 -4
STARTPROPERTIES 8
PIXEL_SIZE 16
POINT_SIZE 120
RESOLUTION_X 96
RESOLUTION_Y 96
FONT_ASCENT 12
FONT_DESCENT 4
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 2
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 8 0
BBX 6 4 1 0
BITMAP
30
48
FC
84
ENDCHAR
STARTCHAR uniFFFD
ENCODING 65533
SWIDTH 500 0
DWIDTH 8 0
BBX 8 2 0 -2
BITMAP
FF
81
ENDCHAR
ENDFONT
)";

// The code points of the default set, in order.
std::u32string DefaultCodePoints() {
  // The order matters, since the result is compared with the decoded default set as a whole
  // string. It has 26 + 26 + 10 + 34 = 96 code points.
  std::u32string codePoints;
  for (char32_t c = 'a'; c <= 'z'; ++c)
    codePoints += c;
  for (char32_t c = 'A'; c <= 'Z'; ++c)
    codePoints += c;
  for (char32_t c = '0'; c <= '9'; ++c)
    codePoints += c;
  // 0x2F stands in this list twice, so the 96 code points are only 95 different characters. Counts
  // of glyph records have to start from 95, not from 96.
  for (const char32_t c :
       {0x5F, 0x2E, 0x3A, 0x2C, 0x3B, 0x21, 0x24, 0x25, 0x26, 0x3F, 0x23, 0x40,
        0x2B, 0x2D, 0x2A, 0x2F, 0x7E, 0x60, 0x5E, 0x3D, 0x3C, 0x3E, 0x28, 0x29,
        0x7B, 0x7D, 0x5B, 0x5D, 0x2F, 0x7C, 0x5C, 0x22, 0x27, 0x20})
    codePoints += c;
  return codePoints;
}

// FreeType's own rendering of one character: rows top first.
struct SReference {
  std::uint32_t GlyphIndex = 0;
  std::uint32_t Width = 0, Rows = 0;
  std::vector<std::uint8_t> Pixels;
};
// Returns whatever was reached before a failure: an empty reference if the library or the face
// does not open, and the glyph index without pixels if sizing, loading or rendering fails. The
// resolution is fixed at 96 x 96 dots per inch, so the result is comparable only with an image
// compiled at that resolution.
SReference RenderWithFreeType(const std::string &path, float points,
                              char32_t character) {
  SReference reference;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0)
    return reference;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    reference.GlyphIndex = FT_Get_Char_Index(face, character);
    // FreeType takes the size in 1/64 points: 12 points become 768, which at 96 dots per inch is
    // 12 * 96 / 72 = 16 pixels to the em.
    if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(points * 64),
                         static_cast<FT_F26Dot6>(points * 64), 96, 96) == 0 &&
        FT_Load_Glyph(face, reference.GlyphIndex, 0) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap &bitmap = face->glyph->bitmap;
      reference.Width = bitmap.width;
      reference.Rows = bitmap.rows;
      // Rows are copied one at a time because the pitch, the distance between row starts, may be
      // larger than the width. Copying the buffer in one piece would take the padding along.
      for (unsigned r = 0; r < bitmap.rows; ++r)
        reference.Pixels.insert(
            reference.Pixels.end(), bitmap.buffer + r * bitmap.pitch,
            bitmap.buffer + r * bitmap.pitch + bitmap.width);
    }
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return reference;
}

// Reads one byte per texel from rows that follow each other without padding. There is no range
// check: the caller has to know that x and y lie inside the atlas. The cast makes the product of
// row and width a std::size_t before it can overflow 32 bits.
std::uint8_t AtlasAt(const CImageData &atlas, std::uint32_t x,
                     std::uint32_t y) {
  return atlas.Pixels[static_cast<std::size_t>(y) * atlas.Size.Width + x];
}

// The rows of the record's rectangle in the atlas, top first.
std::vector<std::uint8_t> RecordPixels(const CImageData &atlas,
                                       const SGlyph &glyph) {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t y = 0; y < glyph.Height; ++y)
    for (std::uint32_t x = 0; x < glyph.Width; ++x)
      pixels.push_back(AtlasAt(atlas, glyph.X + x, glyph.Y + y));
  return pixels;
}

// Every invariant of compiled meta data over its atlas.
void ExpectConsistent(const CGlyphImageMetaData &meta,
                      const CImageData &atlas) {
  // The map leads from a code point to an index into Glyphs, not to the font's own glyph index.
  // Several code points may share one record.
  for (const auto &[codePoint, record] : meta.CodePointGlyphs)
    EXPECT_LT(record, meta.Glyphs.size()) << "code point " << codePoint;
  // Equal sizes, together with each record's glyph index leading back to its own position, make
  // the mapping one to one: no glyph of the font has two records. The assertion ends only this
  // helper, and the calling test goes on.
  ASSERT_EQ(meta.FontGlyphs.size(), meta.Glyphs.size());
  for (std::size_t i = 0; i < meta.Glyphs.size(); ++i)
    EXPECT_EQ(meta.FontGlyphs.at(meta.Glyphs[i].GlyphIndex), i);
  EXPECT_TRUE(meta.CodePointGlyphs.count(meta.DefaultCharacter));

  // Each texel belongs to at most one record; those of none are 0.
  std::vector<int> owner(
      static_cast<std::size_t>(atlas.Size.Width) * atlas.Size.Height, -1);
  // Each texel is marked with the number of the record that covers it, -1 meaning none, so an
  // overlap shows up as a cell that is already taken. The two range assertions have to come before
  // the loops, as these index the owner table without a check.
  for (std::size_t i = 0; i < meta.Glyphs.size(); ++i) {
    const SGlyph &glyph = meta.Glyphs[i];
    ASSERT_LE(glyph.X + glyph.Width, atlas.Size.Width);
    ASSERT_LE(glyph.Y + glyph.Height, atlas.Size.Height);
    for (std::uint32_t y = glyph.Y; y < glyph.Y + glyph.Height; ++y)
      for (std::uint32_t x = glyph.X; x < glyph.X + glyph.Width; ++x) {
        int &cell = owner[static_cast<std::size_t>(y) * atlas.Size.Width + x];
        EXPECT_EQ(cell, -1) << "records " << cell << " and " << i;
        cell = static_cast<int>(i);
      }
  }
  for (std::size_t t = 0; t < owner.size(); ++t) {
    // A texel no record claims has to be 0, so ink written outside its rectangle is noticed even
    // where it overlaps nothing.
    if (owner[t] == -1) {
      ASSERT_EQ(atlas.Pixels[t], 0) << "texel " << t;
    }
  }
}

class GlyphImages : public texttest::FontTreeTest {
protected:
  CStreamContext<1> *FontStream(const std::string &name = "Glyphs") {
    return ContextAs<CStreamContext<1>>("/Resource/" + name + "/FontFile");
  }
  void WriteFile(const std::string &name, const std::string &contents) {
    // Binary mode keeps the bytes exactly as given, which the file sizes quoted in the expected
    // messages depend on. The temporary stream closes at the end of the statement, so the file is
    // complete when a context opens it.
    std::ofstream(Dir().File(name), std::ios::binary) << contents;
  }
};

TEST_F(GlyphImages, DefaultCharactersConstructionAndTable) {
  const std::string set = GetDefaultGlyphCharacterSet();
  EXPECT_EQ(set.size(), 96u);
  EXPECT_EQ(DecodeUtf8(set), DefaultCodePoints());
  EXPECT_EQ(set.back(), ' ');

  // Given no characters, the image takes the default set.
  CGlyphImage image("Glyphs", 14.5f, SSize{72, 120}, L"Font.ttf",
                    CComponentPath("/Resource/Fonts"), "");
  // The constructor stores the default set in the field itself. GetGlyphCharacters then appends
  // the default character in UTF-8, here the three bytes EF BF BD of U+FFFD.
  EXPECT_EQ(image.CharacterSet, set);
  EXPECT_EQ(image.GetGlyphCharacters(), set + "\xEF\xBF\xBD");
  EXPECT_EQ(image.FontSize, 14.5f);
  EXPECT_EQ(image.FontFaceIndex, 0u);
  EXPECT_EQ(image.DefaultCharacter, 0xFFFDu);
  EXPECT_EQ(image.DotsPerInch, (SSize{72, 120}));
  EXPECT_EQ(imagetest::ChildNames(image), std::vector<std::string>{"FontFile"});
  const auto *stream =
      dynamic_cast<const CFileStream<1> *>(FindChild(&image, "FontFile"));
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetFilePath(), boost::filesystem::path("Font.ttf"));
  EXPECT_EQ(imagetest::ReferencePath(*stream, "Directory"), "/Resource/Fonts");

  // With neither a file name nor a directory, no FontFile child is created. The given characters
  // are kept as they are.
  CGlyphImage own("Own", 12.0f, SSize{96, 96}, L"", CComponentPath(), "xy");
  EXPECT_EQ(own.CharacterSet, "xy");
  EXPECT_TRUE(own.GetChildren().empty());
  own.DefaultCharacter = 0x1F600;
  EXPECT_EQ(own.GetGlyphCharacters(), "xy\xF0\x9F\x98\x80");
  // 0xD800 is a surrogate and 0x110000 is one past the last code point. Neither can be written as
  // UTF-8, so asking for the characters throws, while setting the field does not.
  for (const std::uint32_t bad : {0xD800u, 0x110000u}) {
    own.DefaultCharacter = bad;
    EXPECT_THROW(own.GetGlyphCharacters(), std::range_error);
  }

  // The constructor without arguments leaves the character set empty, unlike the other one, which
  // replaces an empty argument by the default set.
  const CGlyphImage loaded;
  EXPECT_EQ(loaded.GetName(), "GlyphImage");
  EXPECT_EQ(loaded.CharacterSet, "");
  EXPECT_EQ(loaded.FontSize, 12.0f);
  EXPECT_EQ(loaded.DotsPerInch, (SSize{96, 96}));
  EXPECT_TRUE(loaded.GetChildren().empty());

  // The font file is the only binding. It is mandatory and has to be resolved, not compiled, and
  // its changes reach the image's context, which the test of the new font file at the end relies
  // on.
  const CBindingTable &table = loaded.GetBindingTable();
  ASSERT_EQ(table.GetBindingCount(), 1u);
  const CContextBinding *fontFile = table.GetBinding(0);
  EXPECT_EQ(fontFile->GetName(), "FontFile");
  EXPECT_FALSE(fontFile->IsOptional());
  EXPECT_EQ(fontFile->GetRequiredState(), ORVCS_RESOLVED);
  EXPECT_TRUE(fontFile->PropagatesChanges());
  EXPECT_EQ(table.GetBaseTable(), nullptr);
}

TEST_F(GlyphImages, DejaVuSansAtTwelvePoints) {
  CGlyphImageContext *context =
      AddGlyphImage("Glyphs", 12.0f, texttest::kDejaVuSans);
  ASSERT_TRUE(context);
  // Adding the image does not compile it: there is no meta data before the first lock.
  EXPECT_EQ(context->GetMetaData(), nullptr);
  ASSERT_EQ(imagetest::LockFailure(context), "");
  // Unlocked again: the context gave everything up.
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(context->GetMetaData(), nullptr);
  EXPECT_EQ(context->GetImageData(), nullptr);

  context->Lock();
  ASSERT_EQ(context->GetState(), ORVCS_COMPILED);
  const std::shared_ptr<const CGlyphImageMetaData> meta =
      context->GetMetaData();
  const CImageData *atlas = context->GetImageData();
  ASSERT_TRUE(meta && atlas);
  // 95 different characters of the set plus U+FFFD make 96 records. The slash that occurs twice in
  // the set does not get a second one.
  EXPECT_EQ(meta->Glyphs.size(), 96u);
  EXPECT_EQ(atlas->Size.Width, 128u);
  EXPECT_EQ(atlas->Format.ToWord(), 0x0103);
  // The descender is a positive distance below the baseline, so ascender and descender add up to
  // the line height here: 15 + 4 = 19.
  EXPECT_EQ(meta->LineHeight, 19.0f);
  EXPECT_EQ(meta->Ascender, 15.0f);
  EXPECT_EQ(meta->Descender, 4.0f);
  EXPECT_EQ(meta->DefaultCharacter, 0xFFFDu);
  ExpectConsistent(*meta, *atlas);
  // Every character of the set has a record of its own glyph.
  for (const char32_t c : DefaultCodePoints())
    EXPECT_NE(meta->FindGlyph(c)->GlyphIndex, 0u)
        << static_cast<std::uint32_t>(c);

  // 'A' as FreeType renders it, with its placement.
  const std::string path = texttest::FontPath(texttest::kDejaVuSans);
  // The reference uses the same file, size and resolution as the context, so the pixels can be
  // compared for equality without a tolerance.
  const SReference a = RenderWithFreeType(path, 12.0f, 'A');
  const SGlyph *glyphA = meta->FindGlyph('A');
  ASSERT_TRUE(glyphA);
  EXPECT_EQ(glyphA->GlyphIndex, a.GlyphIndex);
  ASSERT_EQ(glyphA->Width, a.Width);
  ASSERT_EQ(glyphA->Height, a.Rows);
  EXPECT_EQ(RecordPixels(*atlas, *glyphA), a.Pixels);
  EXPECT_GT(glyphA->Advance, 0.0f);
  EXPECT_GT(glyphA->OriginY, 0.0f);

  // Kerning from 'A' to 'V', keyed by glyph index.
  const SReference v = RenderWithFreeType(path, 12.0f, 'V');
  // A kerned advance is the whole distance to the next pen position and takes the place of
  // Advance; it is not a correction to be added. The key is the font's glyph index of the
  // right-hand neighbour, not its position in Glyphs.
  ASSERT_TRUE(glyphA->KernedAdvances.count(v.GlyphIndex));
  EXPECT_EQ(glyphA->KernedAdvances.at(v.GlyphIndex), 9.96875f);
  EXPECT_NE(glyphA->Advance, 9.96875f);
  // The shared pointer keeps the meta data alive past this line. The atlas is only a plain pointer
  // into the context and is not read after the unlock.
  context->Unlock();
  // The meta data outlives the context's compile for its holders.
  EXPECT_EQ(meta->Glyphs.size(), 96u);
}

TEST_F(GlyphImages, OtherFontsSetsAndSizes) {
  // No kerning in a monospaced face.
  CGlyphImageContext *mono =
      AddGlyphImage("Mono", 12.0f, texttest::kDejaVuSansMono);
  mono->Lock();
  ASSERT_TRUE(mono->GetMetaData());
  EXPECT_EQ(mono->GetMetaData()->Glyphs.size(), 96u);
  for (const SGlyph &glyph : mono->GetMetaData()->Glyphs)
    EXPECT_TRUE(glyph.KernedAdvances.empty()) << glyph.GlyphIndex;
  mono->Unlock();

  // An empty set still renders the default character.
  CGlyphImageContext *empty =
      AddGlyphImage("Empty", 12.0f, texttest::kDejaVuSans);
  // The field is cleared after construction, because the constructor would take an empty argument
  // as a request for the default set. It has to happen before the lock, which compiles what the
  // field then holds.
  GlyphImage("Empty")->CharacterSet.clear();
  empty->Lock();
  ASSERT_TRUE(empty->GetMetaData());
  EXPECT_EQ(empty->GetMetaData()->Glyphs.size(), 1u);
  EXPECT_EQ(empty->GetMetaData()->CodePointGlyphs.size(), 1u);
  ExpectConsistent(*empty->GetMetaData(), *empty->GetImageData());
  empty->Unlock();

  // Two characters the face lacks share glyph 0 with each other.
  CGlyphImageContext *cjk =
      AddGlyphImage("Cjk", 12.0f, texttest::kDejaVuSans, "/Resource/Fonts",
                    "\xE4\xB8\xAD\xE6\x96\x87");
  cjk->Lock();
  const std::shared_ptr<const CGlyphImageMetaData> meta = cjk->GetMetaData();
  ASSERT_TRUE(meta);
  // The set holds U+4E2D and U+6587, and the default character U+FFFD is added to it. The first
  // two both map to glyph 0 and the third has a glyph of its own, which gives two records for
  // three code points. FindGlyph returns the same address for the first two.
  EXPECT_EQ(meta->Glyphs.size(), 2u);
  EXPECT_EQ(meta->FindGlyph(0x4E2D), meta->FindGlyph(0x6587));
  EXPECT_EQ(meta->FindGlyph(0x4E2D)->GlyphIndex, 0u);
  EXPECT_NE(meta->FindGlyph(0xFFFD)->GlyphIndex, 0u);
  ExpectConsistent(*meta, *cjk->GetImageData());
  cjk->Unlock();

  // A larger size renders every glyph as measured.
  CGlyphImageContext *large =
      AddGlyphImage("Large", 20.0f, texttest::kDejaVuSans);
  EXPECT_EQ(imagetest::LockFailure(large), "");
  large->Lock();
  ExpectConsistent(*large->GetMetaData(), *large->GetImageData());
  EXPECT_GT(large->GetMetaData()->LineHeight, 19.0f);
  large->Unlock();
  // None of the four compiles may have logged anything.
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

TEST_F(GlyphImages, ABitmapFontConvertsItsMonoBitmaps) {
  // The 12 points asked for are 16 pixels at 96 dots per inch, the one size this font has. A
  // bitmap font cannot be scaled to others.
  WriteFile("Fixture.bdf", kBitmapFont);
  CGlyphImageContext *context = AddGlyphImage("Glyphs", 12.0f, "Fixture.bdf",
                                              "/Resource/WorkingDirectory");
  context->Lock();
  ASSERT_EQ(context->GetState(), ORVCS_COMPILED);
  const std::shared_ptr<const CGlyphImageMetaData> meta =
      context->GetMetaData();
  const CImageData *atlas = context->GetImageData();
  ASSERT_TRUE(meta && atlas);
  ExpectConsistent(*meta, *atlas);
  // A set bit becomes 255 and a clear one 0. Another value would mean that the bitmap had been
  // smoothed or that its bits had not been spread over bytes.
  std::set<std::uint8_t> values(atlas->Pixels.get(),
                                atlas->Pixels.get() + atlas->GetByteSize());
  EXPECT_EQ(values, (std::set<std::uint8_t>{0, 255}));

  const SGlyph *a = meta->FindGlyph('A');
  ASSERT_TRUE(a);
  ASSERT_EQ(a->Width, 6u);
  ASSERT_EQ(a->Height, 4u);
  // Each row is one byte, read from its highest bit. The box is 6 wide, so the two lowest bits are
  // padding: 0x48 is 01001000 and gives 0, 255, 0, 0, 255, 0.
  const std::vector<std::uint8_t> expected = {
      0,   0,   255, 255, 0,   0,    // 30
      0,   255, 0,   0,   255, 0,    // 48
      255, 255, 255, 255, 255, 255,  // FC
      255, 0,   0,   0,   0,   255}; // 84
  EXPECT_EQ(RecordPixels(*atlas, *a), expected);
  // DWIDTH gives the advance of 8. The box "6 4 1 0" starts 1 to the right of the pen and its top
  // lies 4 above the baseline. The origin is the pen position seen from the bitmap's top left
  // corner, hence -1 and 4.
  EXPECT_EQ(a->Advance, 8.0f);
  EXPECT_EQ(a->OriginX, -1.0f);
  EXPECT_EQ(a->OriginY, 4.0f);
  const SGlyph *replacement = meta->FindGlyph(0xFFFD);
  ASSERT_TRUE(replacement);
  EXPECT_EQ(RecordPixels(*atlas, *replacement),
            (std::vector<std::uint8_t>{255, 255, 255, 255, 255, 255, 255, 255,
                                       255, 0, 0, 0, 0, 0, 0, 255}));
  context->Unlock();
}

TEST_F(GlyphImages, ABitmapGlyphWithoutItsRowsIsRefused) {
  // 'A' keeps its box but loses its rows.
  std::string font = kBitmapFont;
  const std::string rows = "BITMAP\n30\n48\nFC\n84\n";
  // The rows of 'A' occur once in the text, so U+FFFD keeps its own. If the fixture changed and
  // they were no longer found, erase would throw std::out_of_range and the test would fail here.
  font.erase(font.find(rows), rows.size());
  WriteFile("Rowless.bdf", font);
  CGlyphImageContext *context = AddGlyphImage("Glyphs", 12.0f, "Rowless.bdf",
                                              "/Resource/WorkingDirectory");
  ASSERT_TRUE(context);
  EXPECT_THAT(imagetest::LockFailure(context),
              HasSubstr("Failed to compile the glyph image context at "
                        "/Resource/Glyphs.\nReason: The glyph with index 0 "
                        "could not be loaded or rendered.\n"));
  // The font did open and its size was accepted, so the compile fails later than in most cases of
  // the next test; the lock still has to be given back.
  EXPECT_EQ(context->GetLockCount(), 0u);
  EXPECT_EQ(context->GetMetaData(), nullptr);
}

TEST_F(GlyphImages, FailuresNameTheContextAndLeaveItUnlocked) {
  // The length matters: 32 characters and the newline are the 33 bytes the expected message names.
  // Likewise "not a font" is 10 bytes.
  WriteFile("NotAFont.ttf", "This is a text file, not a font.\n");
  // A name with a control byte, as a model or a tree read from a file may
  // give: the message shows it escaped.
  WriteFile("\x1b[7mX.ttf", "not a font");
  WriteFile("Fixture.bdf", kBitmapFont);
  {
    // The path is taken from the source tree, so the test does not depend on the directory it is
    // started in.
    std::ifstream tiny(
        testsupport::SourcePath("tests/text/fuzz/font_file/"
                                "font_fuzz_unitsperem31_1403.bin"),
        std::ios::binary);
    // The fuzz input's first byte chose its size and characters.
    tiny.get();
    WriteFile("Tiny.ttf", std::string(std::istreambuf_iterator<char>(tiny),
                                      std::istreambuf_iterator<char>()));
  }
  const float inf = std::numeric_limits<float>::infinity();
  struct SCase {
    const char *Name;
    std::string File, Directory;
    float FontSize;
    std::string Reason; // the expected reason of the first cause
  };
  const std::string none = std::string(kSizeReason) + " None";
  // The infinities, NaN and 1e9 must be refused like 0 and -1, with the message for an unsupported
  // size. The 11.953125 of the bitmap font is 765 / 64, a whole number of FreeType's 1/64 points
  // just under 12; 12 points still select it. In the two atlas cases the named glyph alone is too
  // large: 8007 x 9953 is 79,693,671 texels, more than 67,108,864.
  const SCase cases[] = {
      {"no font", "NotAFont.ttf", "/Resource/WorkingDirectory", 12.0f,
       "Failed to load the font face. Please make sure, that the provided "
       "file contains a font file format, which is supported by FreeType2. "
       "The file is \"NotAFont.ttf\" (33 bytes)."},
      {"no font, named with an escape byte", "\x1b[7mX.ttf",
       "/Resource/WorkingDirectory", 12.0f,
       "Failed to load the font face. Please make sure, that the provided "
       "file contains a font file format, which is supported by FreeType2. "
       "The file is \"\\x1B[7mX.ttf\" (10 bytes)."},
      {"size 0", texttest::kDejaVuSans, "/Resource/Fonts", 0.0f, none},
      {"size -1", texttest::kDejaVuSans, "/Resource/Fonts", -1.0f, none},
      {"size NaN", texttest::kDejaVuSans, "/Resource/Fonts",
       std::numeric_limits<float>::quiet_NaN(), none},
      {"size +inf", texttest::kDejaVuSans, "/Resource/Fonts", inf, none},
      {"size -inf", texttest::kDejaVuSans, "/Resource/Fonts", -inf, none},
      {"size 1e9", texttest::kDejaVuSans, "/Resource/Fonts", 1e9f, none},
      {"bitmap font at 20 pt", "Fixture.bdf", "/Resource/WorkingDirectory",
       20.0f, std::string(kSizeReason) + " 11.953125"},
      // Glyphs of thousands of pixels: measured, never rendered; the first
      // that does not fit with those before it names the font.
      {"atlas beyond 16384", texttest::kDejaVuSans, "/Resource/Fonts", 13000.0f,
       "The font file \"DejaVuSans.ttf\" was refused: its glyph with index "
       "68 measures 8007 x 9953 texels at 13000 points, and the glyphs up to "
       "it cover more than the 67108864 texels of an atlas of 8192 x 8192 "
       "texels."},
      // A face of 31 units to the em whose box is 5763 units wide, found by
      // the font fuzz target: every glyph about 2,200 pixels wide at 12 pt.
      {"31 units per em", "Tiny.ttf", "/Resource/WorkingDirectory", 12.0f,
       "The font file \"Tiny.ttf\" was refused: its glyph with index 8 "
       "measures 6967 x 14285 texels at 12 points, and the glyphs up to it "
       "cover more than the 67108864 texels of an atlas of 8192 x 8192 "
       "texels."},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CGlyphImageContext *context =
        AddGlyphImage("Glyphs", c.FontSize, c.File, c.Directory);
    ASSERT_TRUE(context);
    const std::string failure = imagetest::LockFailure(context);
    // The context's own message has to be followed directly by the expected reason. Further causes
    // may come after it.
    EXPECT_THAT(failure, HasSubstr(std::string(kNotCompiled) +
                                   "\nReason: " + c.Reason + "\n"));
    EXPECT_EQ(context->GetLockCount(), 0u);
    EXPECT_LT(context->GetState(), ORVCS_COMPILED);
    EXPECT_EQ(context->GetMetaData(), nullptr);
    EXPECT_EQ(context->GetImageData(), nullptr);
    // Looked up anew for each case, because each case adds an image of its own. The stream has to
    // be unlocked as well, or the font file would stay open after the failure.
    CStreamContext<1> *stream = FontStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetLockCount(), 0u);
    EXPECT_EQ(stream->GetStream(), nullptr);

    // Mended, the same context compiles.
    {
      // FontSize is a plain field that tells nobody about its change, whereas SetFilePath does, so
      // the size is written first. Both are set in every case, whichever of them was at fault.
      CUpdateScope scope;
      GlyphImage("Glyphs")->FontSize = 12.0f;
      // The fonts directory needs only the file name. The cases in the working directory get the
      // full path, as the font does not lie there.
      dynamic_cast<CFileStream<1> *>(
          FindChild(GlyphImage("Glyphs"), "FontFile"))
          ->SetFilePath(c.Directory == "/Resource/Fonts"
                            ? texttest::kDejaVuSansMono
                            : texttest::FontPath(texttest::kDejaVuSansMono));
    }
    EXPECT_EQ(imagetest::LockFailure(context), "");
  }
  // The failures reach the caller as causes and must not turn up in the log too. An empty log
  // passes as well.
  EXPECT_THAT(Log().Messages(),
              ::testing::Each(::testing::Not(HasSubstr("glyph image"))));
}

TEST_F(GlyphImages, AFailedRecompileKeepsTheAtlasAndTheMetaData) {
  CGlyphImageContext *context =
      AddGlyphImage("Glyphs", 12.0f, texttest::kDejaVuSans);
  // Stays locked through all the cases, so there is a compiled result that a failing compile could
  // damage.
  context->Lock();
  const std::shared_ptr<const CGlyphImageMetaData> meta =
      context->GetMetaData();
  const CImageData *atlas = context->GetImageData();
  ASSERT_TRUE(meta && atlas);
  CGlyphImage *image = GlyphImage("Glyphs");
  CStreamContext<1> *stream = FontStream();

  // Each case changes a field behind the context's back and compiles it
  // again by hand.
  struct SCase {
    const char *Name;
    // A plain function pointer suffices because the lambdas capture nothing; the image to change
    // is passed in.
    void (*Break)(CGlyphImage &);
    std::string Reason;
  };
  // "ab\xC3" ends in the middle of a two-byte sequence, and ED A0 80 spells the surrogate U+D800.
  // A face index the file does not have gives the same message as a file that is no font. The file
  // size is read from disk, as it depends on the font installed.
  const SCase cases[] = {
      {"size 0", [](CGlyphImage &i) { i.FontSize = 0.0f; },
       std::string(kSizeReason) + " None"},
      {"invalid UTF-8", [](CGlyphImage &i) { i.CharacterSet = "ab\xC3"; },
       "The following exception occurred:\nbad conversion"},
      {"surrogate in the set",
       [](CGlyphImage &i) { i.CharacterSet = "\xED\xA0\x80"; },
       "The following exception occurred:\nbad conversion"},
      {"default character above U+10FFFF",
       [](CGlyphImage &i) { i.DefaultCharacter = 0x110000; },
       "The following exception occurred:\nbad conversion"},
      {"no such face", [](CGlyphImage &i) { i.FontFaceIndex = 7; },
       "Failed to load the font face. Please make sure, that the provided "
       "file contains a font file format, which is supported by FreeType2. "
       "The file is \"" +
           dynamic_cast<CFileStream<1> *>(FindChild(image, "FontFile"))
               ->GetFilePath()
               .string() +
           "\" (" +
           std::to_string(std::filesystem::file_size(
               texttest::FontPath(texttest::kDejaVuSans))) +
           " bytes)."},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The values are saved before the change, so that each case starts from a working image and
    // fails for its own reason alone. The face index needs no copy, as it is 0 to begin with.
    const float fontSize = image->FontSize;
    const std::string characters = image->CharacterSet;
    const std::uint32_t defaultCharacter = image->DefaultCharacter;
    c.Break(*image);
    try {
      // Called directly, since writing the fields does not make the context compile again.
      // ADD_FAILURE does not leave the test, so the fields are restored even if nothing was
      // thrown.
      context->DoCompile();
      ADD_FAILURE() << "no exception";
    } catch (const CCausalException &exception) {
      EXPECT_EQ(exception.FormatCauses(),
                std::string(kNotCompiled) + "\nReason: " + c.Reason + "\n");
    }
    // Compares addresses: the very same objects have to be in place, not equal ones built anew.
    EXPECT_EQ(context->GetMetaData(), meta);
    EXPECT_EQ(context->GetImageData(), atlas);
    EXPECT_EQ(stream->GetLockCount(), 0u);
    image->FontSize = fontSize;
    image->CharacterSet = characters;
    image->DefaultCharacter = defaultCharacter;
    image->FontFaceIndex = 0;
  }
  context->Unlock();
}

TEST_F(GlyphImages, ANewFontFileCompilesTheContextAgain) {
  CGlyphImageContext *context =
      AddGlyphImage("Glyphs", 12.0f, texttest::kDejaVuSans);
  context->Lock();
  const std::shared_ptr<const CGlyphImageMetaData> sans =
      context->GetMetaData();
  ASSERT_TRUE(sans);
  EXPECT_FALSE(sans->FindGlyph('A')->KernedAdvances.empty());
  // Changing the file while the context is locked takes it back to resolved at once and drops its
  // results, but the lock is still held. It has to be given up and taken again before the new font
  // is compiled.
  dynamic_cast<CFileStream<1> *>(FindChild(GlyphImage("Glyphs"), "FontFile"))
      ->SetFilePath(texttest::kDejaVuSansMono);
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(context->GetMetaData(), nullptr);
  EXPECT_EQ(context->GetImageData(), nullptr);
  context->Unlock();
  context->Lock();
  const std::shared_ptr<const CGlyphImageMetaData> mono =
      context->GetMetaData();
  ASSERT_TRUE(mono);
  // The old meta data is still held by sans, so its address cannot have been used again and the
  // comparison means something. The missing kerning of 'A' shows that the monospaced font was
  // read.
  EXPECT_NE(mono, sans);
  EXPECT_TRUE(mono->FindGlyph('A')->KernedAdvances.empty());
  context->Unlock();
}

} // namespace
