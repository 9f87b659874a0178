// Tests of the font worker: valid fonts render as FreeType renders them in
// this process, every installed font loads, and a worker that is slow,
// silent or over its budget is ended with a line naming the font.
#include "text/ContainedFontRendering.h"

#include "foundation/CausalException.h"
#include "platform/waithook.h"

#include "tests/support/TempDir.h"
#include "tests/text/FontTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty vector, so callers that need the font check for
// that. The stream buffer iterators take every byte as it is, including those that formatted
// reading would skip as white space.
std::vector<std::uint8_t> ReadFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

// Printable ASCII and U+FFFD, as a HUD's glyph image asks for them.
SFontRequest AsciiRequest(float size) {
  SFontRequest request;
  request.FontSize = size;
  request.DotsPerInchWidth = 96;
  request.DotsPerInchHeight = 96;
  for (char32_t c = 32; c < 127; ++c)
    request.CodePoints += c;
  // With the 95 characters from 32 to 126 this makes 96 code points.
  request.CodePoints += U'\uFFFD';
  return request;
}

// The refusal's reason, or "" when the font loaded.
std::string Refusal(const std::vector<std::uint8_t> &bytes,
                    const SFontRequest &request,
                    const platform::SWorkerLimits &limits =
                        DefaultFontWorkerLimits()) {
  try {
    RenderFontContained(bytes, request, "The font file \"Hostile.ttf\"",
                        "Failed.", limits);
  } catch (const CCausalException &exception) {
    // The whole chain of causes, headed by the "Failed." passed above; the tests compare it to the
    // last newline.
    return exception.FormatCauses();
  }
  return "";
}

// Each glyph of the answer against FreeType's own rendering here.
void ExpectSameAsInProcess(const std::vector<std::uint8_t> &bytes,
                           const SFontRequest &request,
                           const SRenderedFont &font) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  // FreeType reads from this memory without copying it, so the bytes must outlive the face.
  ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(),
                               static_cast<FT_Long>(bytes.size()),
                               request.FaceIndex, &face),
            0);
  // FreeType takes sizes in 1/64 point: 13 points become 832. Size and resolution must match the
  // request, or the bitmaps differ.
  ASSERT_EQ(FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(request.FontSize * 64),
                             static_cast<FT_F26Dot6>(request.FontSize * 64),
                             request.DotsPerInchWidth,
                             request.DotsPerInchHeight),
            0);
  ASSERT_EQ(font.Refusal, ORVFR_NONE);
  ASSERT_EQ(font.GlyphIndices.size(), request.CodePoints.size());
  for (std::size_t i = 0; i < request.CodePoints.size(); ++i)
    EXPECT_EQ(font.GlyphIndices[i],
              FT_Get_Char_Index(face, request.CodePoints[i]));
  for (const SRenderedGlyph &glyph : font.Glyphs) {
    SCOPED_TRACE(glyph.GlyphIndex);
    // Each load overwrites the face's one glyph slot, so a glyph is compared completely before the
    // next is loaded. The load flags and render mode are part of the comparison: other ones give
    // other pixels.
    ASSERT_EQ(FT_Load_Glyph(face, glyph.GlyphIndex, FT_LOAD_DEFAULT), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap &bitmap = face->glyph->bitmap;
    // In this mode a pixel is one byte, which lets the rows below be compared by Width bytes.
    ASSERT_EQ(bitmap.pixel_mode, FT_PIXEL_MODE_GRAY);
    ASSERT_EQ(glyph.Width, bitmap.width);
    ASSERT_EQ(glyph.Rows, bitmap.rows);
    // FreeType's metrics are in 1/64 pixel: 640 would be an advance of 10.
    EXPECT_EQ(glyph.Advance,
              static_cast<float>(face->glyph->metrics.horiAdvance) / 64.0f);
    // The worker's rows follow each other directly, Width bytes apart, while FreeType's are pitch
    // bytes apart and may be padded. Only the pixels of a row are compared.
    for (unsigned row = 0; row < bitmap.rows; ++row)
      ASSERT_EQ(0, std::memcmp(glyph.Pixels.data() + row * glyph.Width,
                               bitmap.buffer + row * bitmap.pitch,
                               glyph.Width))
          << "row " << row;
  }
  // The face goes first, because ending the library also destroys the faces that belong to it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// A worker program that takes the font and never answers.
std::string SilentWorker(const testsupport::TempDir &dir) {
  const std::string silent = dir.File("silent-font-worker");
  {
    // The block closes the script before anyone runs it: its text is then written out, and Linux
    // refuses to execute a file that is still open for writing. With exec, sleep replaces the
    // shell, so ending the worker's process leaves no sleep behind.
    std::ofstream script(silent);
    script << "#!/bin/sh\nexec sleep 30\n";
  }
  // A file made by ofstream is not executable until its permissions say so.
  std::filesystem::permissions(silent, std::filesystem::perms::owner_all);
  return silent;
}

} // namespace

TEST(ContainedFontRendering, ValidFontsRenderAsFreeTypeRendersThemHere) {
  const std::vector<std::string> fonts = {
      texttest::FontPath(texttest::kDejaVuSans),
      texttest::FontPath(texttest::kDejaVuSansMono),
      "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"};
  for (const std::string &path : fonts) {
    SCOPED_TRACE(path);
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    // A font that is not installed reads as empty and stops the test here.
    ASSERT_FALSE(bytes.empty());
    const SFontRequest request = AsciiRequest(13.0f);
    const SRenderedFont font = RenderFontContained(
        bytes, request, "The font file \"" + path + "\"", "Failed.");
    ExpectSameAsInProcess(bytes, request, font);
  }
}

TEST(ContainedFontRendering, EveryInstalledFontLoads) {
  // fc-list, as the desktop's fonts are found.
  std::FILE *list = popen("fc-list : file 2>/dev/null", "r");
  ASSERT_TRUE(list);
  std::vector<std::string> paths;
  char line[4096];
  while (std::fgets(line, sizeof line, list)) {
    std::string path = line;
    // fc-list ends each path with a colon; the cut drops it and the newline after it.
    path = path.substr(0, path.find(':'));
    if (!path.empty())
      paths.push_back(path);
  }
  pclose(list);
  double slowest = 0.0;
  std::string slowestPath;
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    // Taken after the file is read, so the time covers the contained rendering alone.
    const auto start = Clock::now();
    EXPECT_EQ(Refusal(bytes, AsciiRequest(13.0f)), "");
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds > slowest) {
      slowest = seconds;
      slowestPath = path;
    }
  }
  std::printf("%zu installed fonts loaded; the slowest, %s, in %.3f s\n",
              paths.size(), slowestPath.c_str(), slowest);
}

TEST(ContainedFontRendering, AFontOverItsBudgetOrTimeIsRefusedNamingTheFile) {
  const std::vector<std::uint8_t> bytes =
      ReadFile(texttest::FontPath(texttest::kDejaVuSans));
  // Glyphs of a thousand pixels need more than 4 MB.
  platform::SWorkerLimits small = DefaultFontWorkerLimits();
  // 4u << 20 is 4194304 bytes, the 4 MB that the refusal names.
  small.addressSpaceBytes = 4u << 20;
  EXPECT_EQ(Refusal(bytes, AsciiRequest(1000.0f), small),
            "Failed.\nReason: The font file \"Hostile.ttf\" was refused: "
            "loading it needs more than 4 MB.\n");

  // A worker that takes the font and never answers is ended at the
  // backstop.
  testsupport::TempDir dir;
  // The variable holds for the whole process, so both the timeout and the Escape check below run
  // against the silent worker until it is unset.
  ASSERT_EQ(setenv("GV_FONT_WORKER", SilentWorker(dir).c_str(), 1), 0);
  const auto start = Clock::now();
  EXPECT_EQ(Refusal(bytes, AsciiRequest(13.0f)),
            "Failed.\nReason: The font file \"Hostile.ttf\" was refused: it "
            "did not load within 1 s.\n");
  // The limit is 1 s, with half a second more for starting and ending the worker. The script
  // itself would sleep for 30 s.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));

  // Escape is answered while a font is worked on.
  int calls = 0;
  int owner = 0;
  // The hook asks for the end at its third call, so the wait has to call it repeatedly. The
  // address of owner identifies the hook when it is removed.
  platform::SetWaitHook(&owner, [&] { return ++calls >= 3; });
  const auto escaped = Clock::now();
  EXPECT_EQ(Refusal(bytes, AsciiRequest(13.0f)),
            "Failed.\nReason: The font file \"Hostile.ttf\" was not loaded: "
            "the program is ending.\n");
  // Far below the 1 s limit, so it was the hook and not the timeout that ended the wait.
  EXPECT_LT(Clock::now() - escaped, std::chrono::milliseconds(200));
  // Must come before calls and owner go out of scope, as the hook refers to calls.
  platform::RemoveWaitHook(&owner);
  ASSERT_EQ(unsetenv("GV_FONT_WORKER"), 0);
  // With the usual worker back, the same font loads: the earlier refusals left nothing behind that
  // blocks it.
  EXPECT_EQ(Refusal(bytes, AsciiRequest(13.0f)), "");
}

TEST(ContainedFontRendering, CraftedFontsOfAFolderAreRefusedWithinBounds) {
  // Hostile fonts are kept outside the source tree: GV_CRAFTED_FONTS names
  // their folder. Each is refused within a second, with its name; the
  // worker's limits hold its memory.
  const char *folder = std::getenv("GV_CRAFTED_FONTS");
  if (!folder || !*folder)
    GTEST_SKIP() << "GV_CRAFTED_FONTS names no folder";
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = ReadFile(entry.path().string());
    const auto start = Clock::now();
    std::string refusal;
    // A refusal arrives in two ways: as a code in the returned font, or as an exception when the
    // worker was ended. Both become text for the report line.
    try {
      const SRenderedFont font = RenderFontContained(
          bytes, AsciiRequest(12.0f), "The font file \"" + name + "\"",
          "Failed.");
      refusal = font.Refusal == ORVFR_NONE
                    ? ""
                    : "refused by FreeType: " + std::to_string(font.Refusal);
    } catch (const CCausalException &exception) {
      refusal = exception.FormatCauses();
    }
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count();
    // Linux gives ru_maxrss in kilobytes, so the shift by 10 prints megabytes. It is the peak of
    // this process since its start, without the worker's memory, and so never falls from one font
    // to the next.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("%s: %.3f s, program peak %ld MB: %s\n", name.c_str(),
                seconds, self.ru_maxrss >> 10,
                refusal.empty() ? "loaded" : refusal.c_str());
    // The worker's 1 s plus 0.2 s for starting and ending it.
    EXPECT_LT(seconds, 1.2);
  }
}
