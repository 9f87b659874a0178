// ComposedLibraries.cpp: the composed library folder of the standard
// shader checks.
#include "tests/data/support/ComposedLibraries.h"

#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace datatest {

namespace {

// Binary mode keeps line endings as they are in the file; a file that cannot be opened reads as
// empty text.
std::string ReadText(const std::filesystem::path &path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

} // namespace

std::filesystem::path ComposeLibraries(const std::filesystem::path &root) {
  const std::filesystem::path shaders = root / "Shaders";
  std::filesystem::create_directories(shaders);
  std::filesystem::create_directories(root / "ShaderIncludes");
  for (const auto &entry :
       std::filesystem::directory_iterator(DataIncludeDirectory()))
    std::filesystem::copy_file(
        entry.path(), root / "ShaderIncludes" / entry.path().filename(),
        std::filesystem::copy_options::overwrite_existing);
  for (const auto &entry :
       std::filesystem::directory_iterator(DataShaderDirectory()))
    if (entry.path().extension() == ".fx")
      std::filesystem::copy_file(
          entry.path(), shaders / entry.path().filename(),
          std::filesystem::copy_options::overwrite_existing);
  for (const auto &entry :
       std::filesystem::directory_iterator(FixtureShaderDirectory())) {
    const std::filesystem::path target = shaders / entry.path().filename();
    // A library with no data file is taken whole from the fixtures.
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
      // The name runs from after "void " to the parenthesis: in "void Fog(" it is at 8, so three
      // characters from position 5 give "Fog". Lines that do not start with "void " are not
      // carried over.
      if (open != std::string::npos && !defined.count(line.substr(5, open - 5)))
        appended += line + "\n";
    }
    // The temporary stream closes at the end of the statement, so the text is written before the
    // next file is handled. A complete library is left unchanged.
    if (!appended.empty())
      std::ofstream(target, std::ios::app)
          << "\n// Stand-ins of the library tests.\n"
          << appended;
  }
  return shaders;
}

} // namespace datatest
