// ContentPreparationTest.cpp: tools/prepare-data.sh into empty folders:
// every file, in time, nothing written by a second run, the same bytes in
// every folder.
#include "tests/content/PreparedContent.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace contenttest {
namespace {

// Every regular file below the folder, by relative path, with its
// modification time.
std::map<std::string, fs::file_time_type> Files(const fs::path &folder) {
  std::map<std::string, fs::file_time_type> files;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] =
          entry.last_write_time();
  return files;
}

// These run the generator itself, not copies of the folder that the test
// environment's GV_CONTENT_CACHE shares among the other test processes.
class ContentPreparation : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ::unsetenv("GV_CONTENT_CACHE"); }
};

TEST_F(ContentPreparation, WritesEveryFileInTime) {
  const fs::path &folder = PreparedFolder();
  EXPECT_LT(PreparationSeconds(), 30.0);
  std::vector<std::string> expected = {
      "models/Probes.txt", "Fonts/DejaVuSans.ttf", "Fonts/Symbola.ttf",
      "ShadowSettings.cfg"};
  for (const std::string &name : ModelNames()) {
    expected.push_back("models/" + name + ".orv");
    EXPECT_TRUE(fs::is_directory(folder / "Textures" / name)) << name;
  }
  for (const std::string &file : expected)
    EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
  // Nothing else than models, textures, fonts and the configuration file;
  // the output folders are the program's own.
  for (const auto &entry : fs::directory_iterator(folder))
    EXPECT_TRUE(entry.path().filename() == "models" ||
                entry.path().filename() == "Textures" ||
                entry.path().filename() == "Fonts" ||
                entry.path().filename() == "ShadowSettings.cfg")
        << entry.path();
  // All generated data stays small.
  std::uintmax_t bytes = 0;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      bytes += entry.file_size();
  EXPECT_LT(bytes, 50u * 1024 * 1024);
  EXPECT_EQ(ReadBytes(folder / "ShadowSettings.cfg"),
            ReadBytes(GV_SHIPPED_CONFIGURATION));
}

TEST_F(ContentPreparation, SecondRunWritesNothing) {
  const fs::path &folder = PreparedFolder();
  const auto before = Files(folder);
  // File times have a fine resolution, but leave no doubt.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  double seconds = 0;
  ASSERT_EQ(RunPrepareData(folder, seconds), 0);
  EXPECT_EQ(Files(folder), before);
}

TEST_F(ContentPreparation, TwoFoldersHoldTheSameBytes) {
  const fs::path &first = PreparedFolder();
  testsupport::TempDir other;
  double seconds = 0;
  ASSERT_EQ(RunPrepareData(other.Path(), seconds), 0);
  const auto files = Files(first);
  EXPECT_EQ(files.size(), Files(other.Path()).size());
  for (const auto &[name, time] : files) {
    (void)time;
    EXPECT_EQ(ReadBytes(first / name), ReadBytes(other.Path() / name)) << name;
  }
}

} // namespace
} // namespace contenttest
