// GeneratedStageCompileTest.cpp: the programs generated for the stages of
// real shader outputs compile with the platform's HLSL compiler, and the
// shader code manager compiles the same programs into the output's shader.
#include "shader/StageCodeGenerator.h"

#include "shader/OutputDeclaratorHLSL.h"
#include "shader/PipelineStageParameter.h"
#include "shader/ShaderStageDescription.h"

#include "render/ShaderSetup.h"

#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"

#include "tests/shader/CompileScenarios.h"
#include "tests/shader/ShaderCreationFixture.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using shaderfixture::ShaderCreationFixture;

class GeneratedStageCompileTest : public ShaderCreationFixture {
public:
  // Generates every stage that becomes a shader, the geometry stage with
  // its two neighbours, and compiles each with its profile. Returns the
  // names of the stages compiled; failures are reported with the program.
  // The output's own compile made a shader of the same programs.
  std::vector<std::string> CompileStages(CShaderOutput *output) {
    SSetupValueTable values;
    const auto description = Describe(output, values);
    std::vector<std::string> compiled;
    if (!description)
      return compiled;
    for (const auto &stage : description->vpStage) {
      const char *profile = shaderdoubles::GetStageProfile(stage->Name);
      if (!profile)
        continue;
      const std::string program =
          shaderdoubles::GenerateStageProgram(*description, *stage);
      const std::string failure =
          shaderdoubles::CompileFailure(program, profile);
      EXPECT_EQ("", failure) << stage->Name << ":\n" << program;
      programs[stage->Name] = program;
      compiled.push_back(stage->Name);
    }
    CShaderSetup *setup = SetupOf(output);
    const auto *shader = dynamic_cast<const shaderdoubles::CTestGPUShader *>(
        setup ? setup->GetGPUShader() : nullptr);
    EXPECT_TRUE(shader);
    if (shader) {
      EXPECT_EQ(shader->Programs, programs);
    }
    return compiled;
  }

  std::map<std::string, std::string> programs;
};

using Names = std::vector<std::string>;

TEST_F(GeneratedStageCompileTest, SimplePipeline) {
  CShaderOutput *output = shaderfixture::AddSimpleScenario(*this);
  EXPECT_EQ((Names{"Vertex", "Fragment"}), CompileStages(output));
  EXPECT_NE(std::string::npos, programs["Fragment"].find("#define D "))
      << programs["Fragment"];
}

// A float3x3 and four floats of the vertex stage cross to the fragment
// stage in packed registers of 4, 4, 4 and 1 components.
TEST_F(GeneratedStageCompileTest, PackedMatrixAndScalars) {
  CShaderOutput *output = shaderfixture::AddPackedScenario(*this);
  EXPECT_EQ((Names{"Vertex", "Fragment"}), CompileStages(output));
  const std::string &fragment = programs["Fragment"];
  EXPECT_NE(std::string::npos, fragment.find("._m")) << fragment;
  EXPECT_NE(std::string::npos, fragment.find("float1 ")) << fragment;
}

// Lines of two vertices become a triangle strip of vertices carrying the
// projected position and a texture coordinate, read in the fragment stage.
using GeometryStageCompileTest = GeneratedStageCompileTest;

TEST_F(GeometryStageCompileTest, GeometryPipeline) {
  EXPECT_EQ((Names{"Vertex", "Geometry", "Fragment"}),
            CompileStages(shaderfixture::AddGeometryScenario(*this)));
}

// The fragment stage cannot take what arrives from the post-geometry stage
// through the emitted vertex structure's declarator: the output declarator
// declares function outputs only, so the description fails at once.
TEST_F(GeometryStageCompileTest,
       EmittedStructureDeclaratorCannotServeFragmentInputs) {
  {
    CUpdateScope scope;
    CContext *context = testsupport::FindContextAt(
        root, std::string(kGeometryPipeline) + "/Fragment/InterpolatorInput");
    ASSERT_TRUE(context);
    auto *input =
        dynamic_cast<CPipelineStageParameter *>(context->GetComponent());
    ASSERT_TRUE(input);
    input->AddNamedChild(std::make_unique<CPostGeometryOutputDeclaratorHLSL>(
        "HLSL", "TEXCOORD"));
  }
  const std::string failure = testsupport::CompileFailure(
      testsupport::ContextOf(shaderfixture::AddGeometryScenario(*this)));
  EXPECT_NE(std::string::npos,
            failure.find("Fragment/InterpolatorInput/HLSL but this declarator "
                         "has failed to provide it."))
      << failure;
}

// The thread-group size from a uint3 define. (A function of the compute
// stage needs a read-write texture to write to.)
TEST_F(GeneratedStageCompileTest, ComputePipeline) {
  CShaderOutput *output = shaderfixture::AddComputeScenario(*this);
  ASSERT_EQ("", DescriptionFailure(output));
  EXPECT_EQ((Names{"Compute"}), CompileStages(output));
  const std::string &compute = programs["Compute"];
  EXPECT_NE(std::string::npos, compute.find("[numthreads(8,8,1)]\n"))
      << compute;
}

} // namespace
