// LibraryCompileTest.cpp: every function of the libraries in data/Shaders
// compiles in the harness, without a message, for every stage it can run
// in, and the GL executor translates and links each program.
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace datatest;

class LibraryCompile : public GlDeviceTest,
                       public ::testing::WithParamInterface<const char *> {};

TEST_P(LibraryCompile, EveryFunctionCompilesInItsStages) {
  const auto file = LoadLibraryFile(DataShaderDirectory() /
                                    (std::string(GetParam()) + ".fx"));
  std::size_t programs = 0;
  for (const std::string &name : FunctionNames(*file)) {
    for (EStage stage : StagesOf(*file, name)) {
      EXPECT_EQ(CheckFunctionProgram(m_device.Get(), *file, name, stage,
                                     DataIncludeDirectory()),
                "")
          << name << " " << ProfileOf(stage);
      ++programs;
    }
  }
  EXPECT_EQ(programs == 0, std::string(GetParam()) == "TexCoord");
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryCompile,
                         ::testing::Values("_2DDrawing", "Colors", "Constants",
                                           "Lighting", "LightSources",
                                           "Parallax", "Sampling", "Skinning",
                                           "TexCoord", "Transformation",
                                           "ParticipatingMedia"));

} // namespace
