// ComposedLibraries.h: a folder of function libraries for the standard
// shader checks: the files of data/Shaders and data/ShaderIncludes,
// completed by the library tests' stand-ins where a library file or a
// function is missing (the shadow library, the rest of the medium library).
#ifndef GV_TESTS_DATA_SUPPORT_COMPOSEDLIBRARIES_H
#define GV_TESTS_DATA_SUPPORT_COMPOSEDLIBRARIES_H

#include <filesystem>

namespace datatest {

// Writes <root>/Shaders and <root>/ShaderIncludes; returns <root>/Shaders.
std::filesystem::path ComposeLibraries(const std::filesystem::path &root);

} // namespace datatest

#endif
