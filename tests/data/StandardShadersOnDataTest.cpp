// StandardShadersOnDataTest.cpp: the standard shaders of the default engine
// tree compile and draw from the function libraries of data/Shaders on the
// Direct3D 11 back end, on the recording and the GL executor. The shadow
// library and the rest of the medium library come from the library tests'
// stand-ins until their own files exist: a folder holds data/Shaders, the
// stand-in Shadow.fx and the stand-in medium functions that data/Shaders
// lacks.
#include "tests/data/support/ComposedLibraries.h"

#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace datatest;

// On the recording executor every draw is recorded and validated; on the
// GL executor the programs are translated, linked and drawn.
class StandardShadersOnData : public librarytest::DefaultTreeTest,
                              public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    DefaultTreeTest::SetUp();
    if (GetParam())
      platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  }
  void TearDown() override {
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
    DefaultTreeTest::TearDown();
  }
};

TEST_P(StandardShadersOnData, CompileAndDrawFromTheDataLibraries) {
  const std::filesystem::path libraries =
      ComposeLibraries(std::filesystem::current_path() / "Composed");
  CApplicationData data;
  librarytest::CheckStandardShaders(data, libraries, Log());
  librarytest::DeleteTree(data);
}

INSTANTIATE_TEST_SUITE_P(Executors, StandardShadersOnData, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? std::string("Gl")
                                             : std::string("Recording");
                         });

} // namespace
