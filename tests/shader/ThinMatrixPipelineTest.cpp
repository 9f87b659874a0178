// ThinMatrixPipelineTest.cpp: pipelines whose interpolators pass each data
// source in a parameter of its own carry matrices with one row or one
// column from the vertex to the fragment stage, and the stages generated
// for them compile.
#include "shader/OutputDeclaratorHLSL.h"
#include "shader/Pipeline.h"
#include "shader/PipelineOutput.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/UpdateManager.h"

#include "foundation/MatrixValue.h"

#include "tests/shader/ShaderCreationFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shaderfixture::CPipelineBuilder;
using shaderfixture::ShaderCreationFixture;

// A shape, and how to add a constant ("C") and a define ("E") of it.
struct SThinShape {
  const char *type;
  void (*addSources)(ShaderCreationFixture &);
};

template <std::uint32_t R, std::uint32_t C>
void AddMatrixSources(ShaderCreationFixture &fixture) {
  using Value = CMatrixValue<R, C, ORVSST_FLOAT>;
  fixture.AddSource(std::make_unique<CConstant<Value>>("C"));
  Value value;
  fixture.AddSource(std::make_unique<CDefine<Value>>("E", value));
}

void PrintTo(const SThinShape &shape, std::ostream *os) { *os << shape.type; }

class ThinMatrixPipelineTest
    : public ShaderCreationFixture,
      public ::testing::WithParamInterface<SThinShape> {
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

// The matrix crosses the interpolator, and comes to the vertex stage from
// a constant (in the stage's constant buffer) and a define.
TEST_P(ThinMatrixPipelineTest, StagesCompile) {
  const std::string type = GetParam().type;
  const std::string count = std::to_string((type[5] - '0') * (type[7] - '0'));
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    GetParam().addSources(*this);
    const std::string pipeline = AddPerSourcePipeline();
    AddDefinition("Place", "void", "out float4 Position, float3 P",
                  "Position=float4(P,1);");
    AddDefinition("Make", "void",
                  "out " + type + " M, float3 P, " + type + " C, " + type +
                      " E",
                  "float4 v=float4(P,1);M=(" + type + ")v." +
                      std::string("xyzw").substr(0, std::stoul(count)) +
                      ";M+=C*E;M._m00+=C[0][0];");
    AddDefinition("Show", "void", "out float4 Color, " + type + " M",
                  "Color=float4(M._m00,M[0][0],0,1);");
    AddFunction("V", "Place", {{"P", "Position"}});
    AddFunction("M", "Make", {{"P", "Position"}, {"C", "C"}, {"E", "E"}});
    AddFunction("S", "Show", {{"M", "M/M"}}, "Fragment");
    output = AddOutput("Out", pipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "V/Position");
    Connect(output, "Fragment/Color", "S/Color");
  }
  ASSERT_EQ("", CreationFailure(output));
  const auto &programs = Factory()->Programs;
  ASSERT_EQ(2u, programs.size());
  // The matrix crosses the interpolator as it is declared.
  const std::string &vertex = programs.at("Vertex");
  EXPECT_NE(std::string::npos, vertex.find("out " + type)) << vertex;
  EXPECT_NE(std::string::npos, vertex.find(type + " C;")) << vertex;
  EXPECT_NE(std::string::npos, vertex.find("#define E " + type)) << vertex;
  EXPECT_NE(std::string::npos, programs.at("Fragment").find(type + " "))
      << programs.at("Fragment");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ThinMatrixPipelineTest,
    ::testing::Values(SThinShape{"float1x1", AddMatrixSources<1, 1>},
                      SThinShape{"float2x1", AddMatrixSources<2, 1>},
                      SThinShape{"float3x1", AddMatrixSources<3, 1>},
                      SThinShape{"float4x1", AddMatrixSources<4, 1>},
                      SThinShape{"float1x2", AddMatrixSources<1, 2>},
                      SThinShape{"float1x3", AddMatrixSources<1, 3>},
                      SThinShape{"float1x4", AddMatrixSources<1, 4>}));

} // namespace
