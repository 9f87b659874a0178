// DemoDriverTest.cpp: the driver's waits for the program's captures, on a
// folder the test writes as the program does.
#include "tests/demo/screenshot/DemoDriver.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace demoshot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A PNG signature, some bytes and the closing IEND chunk.
void WriteBytes(const fs::path &file, bool complete) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "\x89PNG\r\n\x1a\n" << std::string(100, 'x');
  if (complete) {
    const char end[12] = {0,   0,   0,      0,   'I',    'E',
                          'N', 'D', '\xAE', 'B', '\x60', '\x82'};
    out.write(end, sizeof end);
  }
}

// The program writes a screenshot beside its place and renames it once
// whole. A listing that catches the temporary file must not take it for the
// screenshot: the wait returns the file under its own name, once.
TEST(DemoDriverFiles, ACaptureCountsUnderItsOwnNameNotAsItsTemporary) {
  testsupport::TempDir dir;
  const fs::path shot = dir.Path() / "26-12-15_12-54-43_shot.png";
  const fs::path temporary = shot.string() + ".4242.0.tmp";
  fs::create_directories(dir.Path() / "older");
  const std::set<fs::path> before = CaptureFiles(dir.Path());
  std::thread program([&] {
    WriteBytes(temporary, false);
    std::this_thread::sleep_for(400ms);
    WriteBytes(temporary, true);
    fs::rename(temporary, shot);
  });
  const std::vector<fs::path> added =
      WaitForNewFiles(dir.Path(), before, 10s, [] { return true; });
  program.join();
  EXPECT_EQ(added, std::vector<fs::path>{shot});
  EXPECT_EQ(CaptureFiles(dir.Path()),
            (std::set<fs::path>{dir.Path() / "older", shot}));
}

} // namespace
} // namespace demoshot
