// LibraryCompileTest.cpp: every function of the libraries in data/Shaders
// compiles in the harness, without a message, for every stage it can run
// in, and the GL executor translates and links each program.
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "foundation/FunctionParameter.h"
#include "foundation/GeometryStreamType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace datatest;

// Stages a function can run in: a geometry stream needs the geometry
// stage, a sample with implicit derivatives the pixel stage; the others
// run anywhere.
std::vector<EStage> StagesOf(const CFXFile &file, const std::string &name) {
  const CFunctionDefinition *definition = FunctionOf(file, name);
  for (const SFunctionParameter &parameter : definition->GetParameters())
    if (dynamic_cast<const CGeometryStreamType *>(parameter.pType.get()))
      return {EStage::Geometry};
  if (CodeOf(file, name)->GetDefinition().find(".Sample(") != std::string::npos)
    return {EStage::Pixel};
  return {EStage::Vertex, EStage::Geometry, EStage::Pixel, EStage::Compute};
}

class LibraryCompile : public GlDeviceTest,
                       public ::testing::WithParamInterface<const char *> {};

TEST_P(LibraryCompile, EveryFunctionCompilesInItsStages) {
  const auto file = LoadLibraryFile(DataShaderDirectory() /
                                    (std::string(GetParam()) + ".fx"));
  std::size_t programs = 0;
  for (const std::string &name : FunctionNames(*file)) {
    for (EStage stage : StagesOf(*file, name)) {
      SCOPED_TRACE(name + " " + ProfileOf(stage));
      const std::string text = WrapFunction(*file, name, stage);
      ASSERT_FALSE(text.empty());
      const SCompiled compiled =
          CompileProgram(text, stage, DataIncludeDirectory());
      EXPECT_TRUE(compiled.bCompiled) << compiled.Messages << "\n" << text;
      EXPECT_EQ(compiled.Messages, "") << text;
      if (!compiled.bCompiled)
        continue;
      EXPECT_EQ(CreateShader(m_device.Get(), stage, compiled.Code), S_OK)
          << ::testing::PrintToString(
                 platform::testing::D3DExecutorDiagnostics(m_device.Get()))
          << "\n"
          << text;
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
