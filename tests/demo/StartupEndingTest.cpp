// StartupEndingTest.cpp: the demonstration's own start, in a prepared
// working folder, with the exit key held from the first frame: the
// shaders that remain are not compiled, and the start ends as the user
// asked, with status 0 and its ending, well before a whole start.
#include "demo/Startup.h"

#include "demo/GloamviewData.h"

#include "foundation/Logger.h"

#include "platform/compilecache.h"
#include "platform/testing.h"

#include "tests/demo/support/HeadlessDemo.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dinput.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace pt = platform::testing;

std::string ReadEndingFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

TEST(StartupEnding, EscapeHeldFromTheFirstFrameEndsTheStartAsAsked) {
  testsupport::TempDir folder;
  ASSERT_EQ(demotest::PrepareDemoFolder(folder.Path()), "");
  const std::filesystem::path previous = std::filesystem::current_path();
  const bool cached = pt::ShaderCompileCacheInUse();
  const int threshold = GetLogger().nMessageBoxThreshold;
  // Every shader compiles on the server, as in the program.
  pt::UseShaderCompileCache(false);
  const pt::D3DExecutor executor = pt::SelectedD3DExecutor();
  pt::SelectD3DExecutor(pt::D3DExecutor::Recording);

  // The whole start, for the bound.
  auto start = std::chrono::steady_clock::now();
  double whole = 0.0;
  {
    demotest::CHeadlessDemo demo(folder.Path(), pt::D3DExecutor::Recording);
    ASSERT_EQ(demo.Error(), "");
    whole = SecondsSince(start);
  }
  std::filesystem::current_path(folder.Path());
  std::filesystem::remove("LogFile.txt");
  pt::SelectWindowSystem(pt::WindowSystem::Headless);
  pt::SetPresentPacing(false);
  pt::QueueKey(DIK_ESCAPE, true);
  testing::internal::CaptureStderr();
  start = std::chrono::steady_clock::now();
  const int status = WinMainEntry(std::make_unique<CGloamviewData>());
  const double cut = SecondsSince(start);
  const std::string line = testing::internal::GetCapturedStderr();
  const std::string log = ReadEndingFile("LogFile.txt");
  pt::QueueKey(DIK_ESCAPE, false);
  pt::ResetWindowSystem();
  pt::SetPresentPacing(true);
  pt::SelectD3DExecutor(executor);
  pt::UseShaderCompileCache(cached);
  GetLogger().nMessageBoxThreshold = threshold;
  std::filesystem::current_path(previous);

  EXPECT_EQ(status, 0) << line << log;
  EXPECT_EQ(line, "");
  EXPECT_EQ(log.find("could not start"), std::string::npos) << log;
  // The compilations refused then are counted in one line, not a warning
  // each, before the ending's line.
  EXPECT_EQ(log.find("the shader was not compiled: the program is ending"),
            std::string::npos)
      << log;
  const std::size_t left =
      log.find(" compilations were left: the program is ending.\n");
  ASSERT_NE(left, std::string::npos) << log;
  const std::size_t lineStart = log.rfind('\n', left) + 1;
  EXPECT_GT(std::stoul(log.substr(lineStart, left - lineStart)), 0u) << log;
  EXPECT_LT(left, log.find("The program ends: ")) << log;
  EXPECT_NE(log.find("The program ends: Escape was pressed: DirectInput key "
                     "0x01 (DIK_ESCAPE) was down while the program waited "
                     "before frame 0."),
            std::string::npos)
      << log;
  // The tree is still built and its files read; the compilations, about
  // half of a start here (more in the release program), are left out.
  // Without the refusal the start compiles everything and then ends: longer
  // than a whole start.
  EXPECT_LT(cut, whole * 3 / 4) << "a whole start took " << whole << " s";
  RecordProperty("WholeStartSeconds", std::to_string(whole));
  RecordProperty("CutShortStartSeconds", std::to_string(cut));
}

} // namespace
