// StandardShadersOnDataTest.cpp: the standard shaders of the default engine
// tree compile and draw from the function libraries of data/Shaders on the
// Direct3D 11 back end with the GL executor. The shadow library and the
// rest of the medium library come from the library tests' stand-ins until
// their own files exist: a folder holds data/Shaders, the stand-in
// Shadow.fx and the stand-in medium functions that data/Shaders lacks.
#include "tests/data/support/LibraryHarness.h"

#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"

#include "function/FXFile.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace datatest;

std::string ReadText(const std::filesystem::path &path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// <root>/Shaders and <root>/ShaderIncludes: the data libraries, completed by
// the stand-ins where a library file or function is missing.
std::filesystem::path ComposeLibraries(const std::filesystem::path &root) {
  const std::filesystem::path shaders = root / "Shaders";
  std::filesystem::create_directories(shaders);
  std::filesystem::create_directories(root / "ShaderIncludes");
  for (const auto &entry :
       std::filesystem::directory_iterator(DataIncludeDirectory()))
    std::filesystem::copy_file(entry.path(),
                               root / "ShaderIncludes" / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  for (const auto &entry :
       std::filesystem::directory_iterator(DataShaderDirectory()))
    if (entry.path().extension() == ".fx")
      std::filesystem::copy_file(entry.path(),
                                 shaders / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  for (const auto &entry :
       std::filesystem::directory_iterator(FixtureShaderDirectory())) {
    const std::filesystem::path target = shaders / entry.path().filename();
    if (!std::filesystem::exists(target)) {
      std::filesystem::copy_file(entry.path(), target);
      continue;
    }
    // Stand-in functions (one a line) the data file does not define.
    const auto file = LoadLibraryFile(target);
    const auto names = FunctionNames(*file);
    const std::set<std::string> defined(names.begin(), names.end());
    std::istringstream fixture(ReadText(entry.path()));
    std::string appended;
    for (std::string line; std::getline(fixture, line);) {
      if (line.rfind("void ", 0) != 0)
        continue;
      const std::size_t open = line.find('(');
      if (open != std::string::npos && !defined.count(line.substr(5, open - 5)))
        appended += line + "\n";
    }
    if (!appended.empty())
      std::ofstream(target, std::ios::app)
          << "\n// Stand-ins of the library tests.\n"
          << appended;
  }
  return shaders;
}

// The recording executor: every draw recorded and validated.
class StandardShadersOnDataRecorded : public librarytest::DefaultTreeTest {};

TEST_F(StandardShadersOnDataRecorded, CompileAndDrawFromTheDataLibraries) {
  const std::filesystem::path libraries =
      ComposeLibraries(std::filesystem::current_path() / "Composed");
  CApplicationData data;
  librarytest::CheckStandardShaders(data, libraries, Log());
  librarytest::DeleteTree(data);
}

// The GL executor: the programs translated, linked and drawn.
class StandardShadersOnData : public librarytest::DefaultTreeTest {
protected:
  void SetUp() override {
    DefaultTreeTest::SetUp();
    platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  }
  void TearDown() override {
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
    DefaultTreeTest::TearDown();
  }
};

TEST_F(StandardShadersOnData, CompileAndDrawFromTheDataLibraries) {
  const std::filesystem::path libraries =
      ComposeLibraries(std::filesystem::current_path() / "Composed");
  CApplicationData data;
  librarytest::CheckStandardShaders(data, libraries, Log());
  librarytest::DeleteTree(data);
}

} // namespace
