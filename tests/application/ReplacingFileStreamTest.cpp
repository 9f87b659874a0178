// ReplacingFileStreamTest.cpp: a file written whole or not at all: the
// target changes only on a commit that wrote everything; a full or
// read-only disk leaves neither an empty nor a partial file, and the error
// is the system's.
#include "application/ReplacingFileStream.h"

#include "tests/application/AppTestSupport.h"

#include "tests/support/TempDir.h"
#include "tests/support/TinyFilesystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

using apptest::ReadFile;

// The names in the folder, sorted, separated by blanks.
std::string Listing(const fs::path &folder) {
  // Directory iteration has no fixed order; the set sorts the names so that the result can be
  // compared with a literal. An empty folder gives an empty string.
  std::set<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : " ") + name;
  return text;
}

// The tests use relative names and expect target.txt to be alone in the current folder, so each
// must start in an empty one.
class ReplacingFileStream : public testsupport::TempDirTest {};

TEST_F(ReplacingFileStream, OnlyACommitReplacesTheTarget) {
  std::ofstream("target.txt") << "old";
  {
    CReplacingFileStream stream("target.txt");
    // The scope ends without a commit, so destroying the stream must drop this text and leave no
    // extra file behind.
    stream << "abandoned";
    EXPECT_EQ(ReadFile("target.txt"), "old");
  }
  EXPECT_EQ(ReadFile("target.txt"), "old");
  EXPECT_EQ(Listing("."), "target.txt");
  {
    CReplacingFileStream stream("target.txt");
    stream << std::string(200000, 'x');
    // Commit returns an error code, which converts to false when there is no error.
    EXPECT_FALSE(stream.Commit());
    EXPECT_TRUE(stream.good());
  }
  EXPECT_EQ(ReadFile("target.txt"), std::string(200000, 'x'));
  EXPECT_EQ(Listing("."), "target.txt");
}

TEST_F(ReplacingFileStream, AFolderThatIsNotThereIsTheSystemsError) {
  try {
    CReplacingFileStream stream("missing/target.txt");
    // Reached only if the constructor did not throw.
    ADD_FAILURE() << "no error";
  } catch (const std::system_error &error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
}

TEST_F(ReplacingFileStream, AFullDiskLeavesThePreviousFileAndNothingElse) {
  const fs::path folder = fs::absolute("full");
  const std::optional<std::string> result =
      testsupport::RunOnTinyFilesystem(folder, 16, false, [&] {
        // The temporary stream closes at the end of this statement, so the old content is written
        // out before the replacement starts.
        std::ofstream(folder / "target.txt") << "old";
        std::string text;
        {
          CReplacingFileStream stream(folder / "target.txt");
          stream << std::string(100000, 'x');
          const std::error_code error = stream.Commit();
          // The stream state is read while the stream exists, but the folder only after its
          // destruction, so that leftovers would show in the listing.
          text = error.message() + "|" + (stream.bad() ? "bad" : "good");
        }
        return text + "|" + ReadFile(folder / "target.txt") + "|" +
               Listing(folder);
      });
  // An empty result means the callback's checks could not be made, so the test is skipped, not
  // failed.
  if (!result)
    GTEST_SKIP() << "no right to mount a filesystem";
  EXPECT_EQ(*result, "No space left on device|bad|old|target.txt");
}

TEST_F(ReplacingFileStream, AReadOnlyDiskIsTheSystemsError) {
  const fs::path folder = fs::absolute("readonly");
  const std::optional<std::string> result =
      testsupport::RunOnTinyFilesystem(folder, 16, true, [&] {
        try {
          CReplacingFileStream stream(folder / "target.txt");
        } catch (const std::system_error &error) {
          // The error comes from the constructor, before anything is written. The folder is empty,
          // so the expected text ends with the separator.
          return error.code().message() + "|" + Listing(folder);
        }
        return std::string("no error");
      });
  if (!result)
    GTEST_SKIP() << "no right to mount a filesystem";
  EXPECT_EQ(*result, "Read-only file system|");
}

} // namespace
