// ComposedPathsOnDataTest.cpp: the library tests' frame and compile checks
// of the transformation and light libraries and their end-to-end checks of
// the screen-space templates (every composed path resolves, the shader
// outputs compile, nothing is logged) run again on the function libraries
// of data/Shaders. Their sources are built into this executable as well
// (see CMakeLists.txt); before any test runs, this environment composes the
// library folder of the standard shader checks and makes it the folder the
// library tests' host tree loads its files from.
#include "tests/data/support/ComposedLibraries.h"

#include "tests/library/support/LibraryHost.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class ComposedLibraryEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    m_folder.emplace();
    librarytest::SetHostLibraryDirectory(
        datatest::ComposeLibraries(m_folder->Path() / "Composed"));
  }
  void TearDown() override {
    librarytest::SetHostLibraryDirectory({});
    m_folder.reset();
  }

private:
  std::optional<testsupport::TempDir> m_folder;
};

[[maybe_unused]] ::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ComposedLibraryEnvironment);

} // namespace
