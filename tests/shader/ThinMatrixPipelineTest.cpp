// ThinMatrixPipelineTest.cpp: pipelines whose interpolators pass each data
// source in a parameter of its own carry matrices with one row or one
// column from the vertex to the fragment stage, and the stages generated
// for them compile.
#include "shader/OutputDeclaratorHLSL.h"
#include "shader/Pipeline.h"
#include "shader/PipelineOutput.h"

#include "framework/UpdateManager.h"

#include "tests/shader/ShaderCreationFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shaderfixture::CPipelineBuilder;
using shaderfixture::ShaderCreationFixture;

class ThinMatrixPipelineTest
    : public ShaderCreationFixture,
      public ::testing::WithParamInterface<const char *> {
public:
  // Vertex and fragment stages joined by a per-source interpolator; the
  // vertex stage writes the position, the fragment stage a colour.
  std::string AddPerSourcePipeline() {
    std::unique_ptr<CPipeline> pipeline =
        CPipelineBuilder("PerSource")
            .Stage("Vertex")
            .VertexInput("Vertex")
            .Stage("Fragment")
            .Interpolator("Vertex", "Fragment", false, ORVIM_PER_SOURCE)
            .Output("Fragment", "Color")
            .Build();
    auto position = std::make_unique<CPipelineVectorOutput>(
        "ProjectionSpacePosition", 1, ORVSST_FLOAT, 4, 4);
    position->AddNamedChild(
        std::make_unique<COutputDeclaratorHLSL>("HLSL", "SV_POSITION"));
    auto *vertex =
        dynamic_cast<CPipelineStage *>(FindChild(pipeline.get(), "Vertex"));
    EXPECT_TRUE(vertex);
    if (vertex)
      vertex->AddNamedChild(std::move(position));
    return AddPipeline(std::move(pipeline));
  }
};

TEST_P(ThinMatrixPipelineTest, StagesCompile) {
  const std::string type = GetParam();
  const std::string count =
      std::to_string((type[5] - '0') * (type[7] - '0'));
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    const std::string pipeline = AddPerSourcePipeline();
    AddDefinition("Place", "void", "out float4 Position, float3 P",
                  "Position=float4(P,1);");
    AddDefinition("Make", "void", "out " + type + " M, float3 P",
                  "float4 v=float4(P,1);M=(" + type + ")v." +
                      std::string("xyzw").substr(0, std::stoul(count)) + ";");
    AddDefinition("Show", "void", "out float4 Color, " + type + " M",
                  "Color=float4(M._m00,M[0][0],0,1);");
    AddFunction("V", "Place", {{"P", "Position"}});
    AddFunction("M", "Make", {{"P", "Position"}});
    AddFunction("S", "Show", {{"M", "M/M"}}, "Fragment");
    output = AddOutput("Out", pipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "V/Position");
    Connect(output, "Fragment/Color", "S/Color");
  }
  ASSERT_EQ("", CreationFailure(output));
  const auto &programs = Factory()->Programs;
  ASSERT_EQ(2u, programs.size());
  // The matrix crosses the interpolator as it is declared.
  EXPECT_NE(std::string::npos, programs.at("Vertex").find("out " + type))
      << programs.at("Vertex");
  EXPECT_NE(std::string::npos, programs.at("Fragment").find(type + " "))
      << programs.at("Fragment");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ThinMatrixPipelineTest,
                         ::testing::Values("float1x1", "float2x1", "float3x1",
                                           "float4x1", "float1x2", "float1x3",
                                           "float1x4"));

} // namespace
