// StandardShadersOnDataTest.cpp: the standard shaders of the default engine
// tree compile and draw from the function libraries of data/Shaders on the
// Direct3D 11 back end, on the recording and the GL executor. The shadow
// library and the rest of the medium library come from the library tests'
// stand-ins until their own files exist: a folder holds data/Shaders, the
// stand-in Shadow.fx and the stand-in medium functions that data/Shaders
// lacks.
#include "tests/data/support/ComposedLibraries.h"
#include "tests/data/support/ExecutorTreeTest.h"

#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace datatest;

using StandardShadersOnData = ExecutorTreeTest;

TEST_P(StandardShadersOnData, CompileAndDrawFromTheDataLibraries) {
  const std::filesystem::path libraries =
      ComposeLibraries(std::filesystem::current_path() / "Composed");
  CApplicationData data;
  librarytest::CheckStandardShaders(data, libraries, Log());
  librarytest::DeleteTree(data);
}

INSTANTIATE_TEST_SUITE_P(Executors, StandardShadersOnData, ::testing::Bool(),
                         ExecutorName);

} // namespace
