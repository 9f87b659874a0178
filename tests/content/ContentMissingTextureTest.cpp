// ContentMissingTextureTest.cpp: a material whose texture cannot be loaded
// keeps its geometry. The Harbour with its floor's texture removed draws,
// pixel for pixel, the frame it draws with a plain white texture in that
// file's place (the floor there, lit, and not the water and quay sides
// behind it), which differs from the frame with the floor's own texture;
// the log names the file with the system's reason, without the stream
// library's text.
#include "tests/demo/support/HeadlessDemo.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace contenttest {
namespace {

namespace fs = std::filesystem;

struct SHarbourFrame {
  std::vector<std::uint8_t> Rgba;
  unsigned Width = 0, Height = 0;
  std::string Log;
};

// The Harbour's start view with hard shadows, after the frames that
// settle its shadow map, and the log of that start.
SHarbourFrame DrawHarbour(const fs::path &folder) {
  SHarbourFrame frame;
  demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl);
  EXPECT_EQ(demo.Error(), "");
  demotest::SDemoOptions options;
  options.Technique = ORVSMT_HARD;
  if (!demo.Error().empty() || !demo.Select(options))
    return frame;
  for (int i = 0; i < 3; ++i)
    if (!demo.Step())
      return frame;
  EXPECT_TRUE(demo.PresentedImage(frame.Rgba, frame.Width, frame.Height))
      << demo.Error();
  std::ifstream log(folder / "LogFile.txt", std::ios::binary);
  frame.Log.assign(std::istreambuf_iterator<char>(log), {});
  return frame;
}

// The share of the pixels whose colours differ by more than `tolerance`
// in a channel.
double DifferingShare(const SHarbourFrame &a, const SHarbourFrame &b, int tolerance) {
  if (a.Rgba.size() != b.Rgba.size() || a.Rgba.empty())
    return 1.0;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.Rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(int(a.Rgba[i + c]) - int(b.Rgba[i + c])) > tolerance) {
        ++differing;
        break;
      }
  return double(differing) / double(a.Rgba.size() / 4);
}

bool SaveWhitePng(const fs::path &path) {
  FIBITMAP *bitmap = FreeImage_Allocate(1, 1, 32);
  if (!bitmap)
    return false;
  BYTE *texel = FreeImage_GetScanLine(bitmap, 0);
  texel[FI_RGBA_RED] = texel[FI_RGBA_GREEN] = texel[FI_RGBA_BLUE] = 255;
  texel[FI_RGBA_ALPHA] = 255;
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
  FreeImage_Unload(bitmap);
  return saved;
}

TEST(ContentMissingTexture, TheFloorIsDrawnWithAWhiteStandIn) {
  const fs::path folder =
      fs::path(::testing::TempDir()) /
      ("gv-missing-texture-" + std::to_string(::getpid()));
  ASSERT_EQ(demotest::PrepareDemoFolder(folder), "");
  const fs::path stone = folder / "Textures" / "Harbour" / "Stone.png";
  ASSERT_TRUE(fs::exists(stone));

  const SHarbourFrame textured = DrawHarbour(folder);
  ASSERT_TRUE(SaveWhitePng(stone));
  const SHarbourFrame white = DrawHarbour(folder);
  fs::remove(stone);
  const SHarbourFrame missing = DrawHarbour(folder);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  ASSERT_FALSE(textured.Rgba.empty());
  ASSERT_FALSE(white.Rgba.empty());
  ASSERT_FALSE(missing.Rgba.empty());

  // The floor fills a good part of the start view: its texture shows.
  const double floorShare = DifferingShare(textured, white, 8);
  EXPECT_GT(floorShare, 0.05);
  // Without its file the floor is drawn as with the white texture.
  EXPECT_EQ(DifferingShare(white, missing, 1), 0.0)
      << "the floor differs from a white floor in a share of " << floorShare;

  EXPECT_EQ(white.Log.find("stand-in"), std::string::npos) << white.Log;
  EXPECT_NE(missing.Log.find("is drawn with a plain white stand-in."),
            std::string::npos)
      << missing.Log;
  EXPECT_NE(missing.Log.find("\"Textures/Harbour/Stone.png\" for reading."
                             "\nReason: The exception is:\nNo such file or "
                             "directory\n"),
            std::string::npos)
      << missing.Log;
  EXPECT_EQ(missing.Log.find("basic_ios"), std::string::npos) << missing.Log;
}

} // namespace
} // namespace contenttest
