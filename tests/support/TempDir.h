// TempDir.h: a fresh temporary directory per test, removed afterwards.
#ifndef GV_TESTS_SUPPORT_TEMPDIR_H
#define GV_TESTS_SUPPORT_TEMPDIR_H

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// Creates a unique directory under the system temporary directory and
// removes it with its contents on destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::filesystem::path &Path() const { return m_path; }
  // Path of a file inside the directory.
  std::string File(const std::string &name) const;

private:
  std::filesystem::path m_path;
};

// Fixture that gives each test its own temporary directory and makes it the
// current working directory for the test's duration.
class TempDirTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  const TempDir &Dir() const { return m_dir; }

private:
  TempDir m_dir;
  std::filesystem::path m_previous;
};

} // namespace testsupport

#endif
