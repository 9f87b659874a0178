// GeneratedStageCompileTest.cpp: the programs generated for the stages of
// real shader outputs compile with the platform's HLSL compiler, and the
// shader code manager compiles the same programs into the output's shader.
#include "shader/StageCodeGenerator.h"

#include "shader/OutputDeclaratorHLSL.h"
#include "shader/PipelineStageParameter.h"
#include "shader/ShaderStageDescription.h"

#include "render/ShaderSetup.h"

#include "geometry/EmptyGeometryStreamData.h"

#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"
#include "function/GeometryImplementation.h"

#include "framework/UpdateManager.h"

#include "foundation/GeometryStreamType.h"
#include "foundation/MatrixValue.h"
#include "foundation/Structure.h"
#include "foundation/TypeLibrary.h"
#include "foundation/VectorType.h"
#include "foundation/VectorValue.h"

#include "tests/support/ContextTree.h"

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
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    AddSource(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
        "WorldViewProjection"));
    AddVertexData("TexCoord", "TEXCOORD0");
    AddDefinition("Transform", "void",
                  "out float4 ProjectedPosition, float4x4 M, float3 P",
                  "ProjectedPosition=mul(float4(P,1.0f),M);");
    AddDefinition("Shine", "void", "out float4 OutColor, float3 UV, float Gain",
                  "OutColor=float4(UV*Gain,1.0f);");
    AddFunction("T", "Transform",
                {{"M", "WorldViewProjection"}, {"P", "Position"}});
    AddFunction("F", "Shine", {{"UV", "TexCoord"}, {"Gain", "D"}}, "Fragment");
    output = AddOutput("Out", kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "T/ProjectedPosition");
    Connect(output, "Fragment/Color", "F/OutColor");
  }
  EXPECT_EQ((Names{"Vertex", "Fragment"}), CompileStages(output));
  EXPECT_NE(std::string::npos, programs["Fragment"].find("#define D "))
      << programs["Fragment"];
}

// A float3x3 and four floats of the vertex stage cross to the fragment
// stage in packed registers of 4, 4, 4 and 1 components.
TEST_F(GeneratedStageCompileTest, PackedMatrixAndScalars) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    AddDefinition("MakeBasis", "void", "out float3x3 Basis, float3 P",
                  "Basis=float3x3(P,P.yzx,P.zxy);");
    AddDefinition("Split", "void",
                  "out float A, out float B, out float C, out float E, "
                  "float3 P",
                  "A=P.x;B=P.y;C=P.z;E=P.x+P.y;");
    AddDefinition("Use", "void",
                  "out float4 Used, float3x3 Basis, float A, float B, "
                  "float C, float E",
                  "Used=float4(mul(float3(A,B,C),Basis),E);");
    AddFunction("M", "MakeBasis", {{"P", "Position"}});
    AddFunction("S", "Split", {{"P", "Position"}});
    AddFunction("U", "Use",
                {{"Basis", "M/Basis"},
                 {"A", "S/A"},
                 {"B", "S/B"},
                 {"C", "S/C"},
                 {"E", "S/E"}},
                "Fragment");
    AddFunction("V", "Scale", {{"Factor", "K"}});
    output = AddOutput("Out", kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "V/Result");
    Connect(output, "Fragment/Color", "U/Used");
  }
  EXPECT_EQ((Names{"Vertex", "Fragment"}), CompileStages(output));
  const std::string &fragment = programs["Fragment"];
  EXPECT_NE(std::string::npos, fragment.find("._m")) << fragment;
  EXPECT_NE(std::string::npos, fragment.find("float1 ")) << fragment;
}

// The structures a library file would declare, by name.
class CStructureLibrary : public CTypeLibrary {
public:
  void Add(const CStructure &structure) {
    m_Structures.emplace(structure.GetName(), structure);
  }
  std::unique_ptr<CType> CloneType(const std::string &name) const override {
    const auto found = m_Structures.find(name);
    return found == m_Structures.end() ? nullptr : found->second.Clone();
  }

private:
  std::map<std::string, CStructure> m_Structures;
};

// Lines of two vertices become a triangle strip of vertices carrying the
// projected position and a texture coordinate, read in the fragment stage.
class GeometryStageCompileTest : public GeneratedStageCompileTest {
public:
  // Pre-geometry, a geometry function emitting a triangle strip of
  // positions and texture coordinates, post-geometry, and a fragment
  // function reading the texture coordinates.
  CShaderOutput *AddGeometryOutput() {
    CStructure input("SInputVertex", 2);
    input.AddMember(CVectorType(3, ORVSST_FLOAT), "Position");
    input.AddMember(CVectorType(3, ORVSST_FLOAT), "Normal");
    CStructure emitted("SOutputVertex", 2);
    emitted.AddMember(CVectorType(4, ORVSST_FLOAT), "ProjectionSpacePosition");
    emitted.AddMember(CVectorType(2, ORVSST_FLOAT), "TexCoord");
    CStructureLibrary types;
    types.Add(input);
    types.Add(emitted);
    CShaderOutput *output = nullptr;
    {
      CUpdateScope scope;
      AddVertexData("Normal", "NORMAL0");
      testsupport::AddChildTo(
          *library,
          std::make_unique<CFunctionDefinition>(
              std::make_unique<CPreGeometryImplementation>("Pre", input), "Pre",
              ""));
      testsupport::AddChildTo(
          *library,
          std::make_unique<CFunctionDefinition>(
              std::make_unique<CPostGeometryImplementation>("Post", emitted),
              "Post", ""));
      testsupport::AddChildTo(
          *library,
          std::make_unique<CFunctionDefinition>(
              std::make_unique<CFunctionCodeHLSL>(
                  "Expand", "void",
                  "SInputVertex VertexList[2], "
                  "inout TriangleStream<SOutputVertex> Stream",
                  "SOutputVertex v;"
                  "[unroll] for(int i=0;i!=2;++i){"
                  "v.ProjectionSpacePosition=float4(VertexList[i].Position,1);"
                  "v.TexCoord=VertexList[i].Normal.xy;Stream.Append(v);}",
                  &types),
              "Expand", ""));
      AddDefinition("Paint", "void", "out float4 OutColor, float2 UV",
                    "OutColor=float4(UV,0,1);");
      AddSource(std::make_unique<CEmptyGeometryStreamData>(
          "Strip", CGeometryStreamType(emitted.Clone(), 2)));
      AddFunction("P", "Pre", {{"Position", "Position"}, {"Normal", "Normal"}},
                  "PreGeometry");
      AddFunction("G", "Expand",
                  {{"VertexList", "P/OutVertexList"}, {"_in_Stream", "Strip"}});
      AddFunction("Q", "Post", {{"_in_VertexStream", "G/Stream"}},
                  "PostGeometry");
      AddFunction("F", "Paint", {{"UV", "Q/TexCoord"}}, "Fragment");
      output = AddOutput("Out", kGeometryPipeline);
      Connect(output, "PostGeometry/ProjectionSpacePosition",
              "Q/ProjectionSpacePosition");
      Connect(output, "Fragment/Color", "F/OutColor");
    }
    return output;
  }
};

TEST_F(GeometryStageCompileTest, GeometryPipeline) {
  EXPECT_EQ((Names{"Vertex", "Geometry", "Fragment"}),
            CompileStages(AddGeometryOutput()));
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
  const std::string failure =
      testsupport::CompileFailure(testsupport::ContextOf(AddGeometryOutput()));
  EXPECT_NE(std::string::npos,
            failure.find("Fragment/InterpolatorInput/HLSL but this declarator "
                         "has failed to provide it."))
      << failure;
}

// The thread-group size from a uint3 define. (A function of the compute
// stage needs a read-write texture to write to.)
TEST_F(GeneratedStageCompileTest, ComputePipeline) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    AddSource(std::make_unique<CDefine<CVectorValue<3, 2>>>(
        "GroupSize", CVectorValue<3, 2>{8u, 8u, 1u}));
    output =
        AddOutput("Out", "/Engine/Device/ShaderPipeline/ComputeShaderPipeline");
    Connect(output, "Compute/ThreadGroupSize", "GroupSize");
  }
  ASSERT_EQ("", DescriptionFailure(output));
  EXPECT_EQ((Names{"Compute"}), CompileStages(output));
  const std::string &compute = programs["Compute"];
  EXPECT_NE(std::string::npos, compute.find("[numthreads(8,8,1)]\n"))
      << compute;
}

} // namespace
