// TempDir.cpp: unique temporary directories for tests.
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

// Makes a uniquely named directory for each object and lets a fixture work inside it, going back
// to the previous directory before the fixture's member removes it.
TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "gloamview-test-XXXXXX")
          .string();
  // mkdtemp replaces the X characters in place, so afterwards the string holds the real name.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed for " + pattern);
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, as a destructor must not throw.
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::File(const std::string &name) const {
  return (m_path / name).string();
}

void TempDirTest::SetUp() {
  m_previous = std::filesystem::current_path();
  std::filesystem::current_path(m_dir.Path());
}

void TempDirTest::TearDown() { std::filesystem::current_path(m_previous); }

} // namespace testsupport
