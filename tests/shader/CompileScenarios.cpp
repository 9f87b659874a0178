// CompileScenarios.cpp: the four shader outputs of the compile tests.
#include "tests/shader/CompileScenarios.h"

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

#include <map>
#include <memory>
#include <string>

namespace shaderfixture {

namespace {

// The structures a library file would declare, by name.
class CStructureLibrary : public CTypeLibrary {
public:
  // Stores a copy under the structure's own name, which is the name HLSL text has to use for it.
  // emplace keeps the first entry, so a second structure of the same name is ignored.
  void Add(const CStructure &structure) {
    m_Structures.emplace(structure.GetName(), structure);
  }
  // Hands the caller a copy of its own, so the stored structure stays untouched. A name that was
  // not added gives null rather than an error.
  std::unique_ptr<CType> CloneType(const std::string &name) const override {
    const auto found = m_Structures.find(name);
    return found == m_Structures.end() ? nullptr : found->second.Clone();
  }

private:
  std::map<std::string, CStructure> m_Structures;
};

} // namespace

CShaderOutput *AddSimpleScenario(ShaderAssignmentFixture &f) {
  // Lives until the return, so all the additions and connections below fall inside one scope.
  CUpdateScope scope;
  f.AddSource(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
      "WorldViewProjection"));
  f.AddVertexData("TexCoord", "TEXCOORD0");
  f.AddDefinition("Transform", "void",
                  "out float4 ProjectedPosition, float4x4 M, float3 P",
                  "ProjectedPosition=mul(float4(P,1.0f),M);");
  f.AddDefinition("Shine", "void", "out float4 OutColor, float3 UV, float Gain",
                  "OutColor=float4(UV*Gain,1.0f);");
  // Each pair names a parameter of the definition and the source it reads. Position, like D in the
  // next call, is not added here, so the fixture must have it already.
  f.AddFunction("T", "Transform",
                {{"M", "WorldViewProjection"}, {"P", "Position"}});
  // TexCoord is vertex data but Shine runs in the fragment stage, so the value has to cross
  // between the stages.
  f.AddFunction("F", "Shine", {{"UV", "TexCoord"}, {"Gain", "D"}}, "Fragment");
  CShaderOutput *output =
      f.AddOutput("Out", ShaderAssignmentFixture::kSimplePipeline);
  ShaderAssignmentFixture::Connect(output, "Vertex/ProjectionSpacePosition",
                                   "T/ProjectedPosition");
  ShaderAssignmentFixture::Connect(output, "Fragment/Color", "F/OutColor");
  return output;
}

CShaderOutput *AddPackedScenario(ShaderAssignmentFixture &f) {
  CUpdateScope scope;
  f.AddDefinition("MakeBasis", "void", "out float3x3 Basis, float3 P",
                  "Basis=float3x3(P,P.yzx,P.zxy);");
  // Four separate scalars rather than one vector: with the nine components of the float3x3 they
  // make 13, which is 4 + 4 + 4 + 1. Adding, removing or widening an output changes how the
  // registers fill.
  f.AddDefinition("Split", "void",
                  "out float A, out float B, out float C, out float E, "
                  "float3 P",
                  "A=P.x;B=P.y;C=P.z;E=P.x+P.y;");
  // Reads the matrix and all four scalars, so each of the five values has a use in the fragment
  // stage and must cross to it.
  f.AddDefinition("Use", "void",
                  "out float4 Used, float3x3 Basis, float A, float B, "
                  "float C, float E",
                  "Used=float4(mul(float3(A,B,C),Basis),E);");
  f.AddFunction("M", "MakeBasis", {{"P", "Position"}});
  f.AddFunction("S", "Split", {{"P", "Position"}});
  f.AddFunction("U", "Use",
                {{"Basis", "M/Basis"},
                 {"A", "S/A"},
                 {"B", "S/B"},
                 {"C", "S/C"},
                 {"E", "S/E"}},
                "Fragment");
  // Neither Scale nor K is added here: both must be in the fixture before the call.
  f.AddFunction("V", "Scale", {{"Factor", "K"}});
  CShaderOutput *output =
      f.AddOutput("Out", ShaderAssignmentFixture::kSimplePipeline);
  ShaderAssignmentFixture::Connect(output, "Vertex/ProjectionSpacePosition",
                                   "V/Result");
  ShaderAssignmentFixture::Connect(output, "Fragment/Color", "U/Used");
  return output;
}

CShaderOutput *AddGeometryScenario(ShaderAssignmentFixture &f) {
  // The names of the two structures must match the parameter list of Expand below, and their
  // members must match what its body reads and writes.
  CStructure input("SInputVertex", 2);
  input.AddMember(CVectorType(3, ORVSST_FLOAT), "Position");
  input.AddMember(CVectorType(3, ORVSST_FLOAT), "Normal");
  CStructure emitted("SOutputVertex", 2);
  emitted.AddMember(CVectorType(4, ORVSST_FLOAT), "ProjectionSpacePosition");
  emitted.AddMember(CVectorType(2, ORVSST_FLOAT), "TexCoord");
  CStructureLibrary types;
  types.Add(input);
  types.Add(emitted);
  // Declared after types, so at the return the scope ends first, while the library given to Expand
  // still exists.
  CUpdateScope scope;
  f.AddVertexData("Normal", "NORMAL0");
  testsupport::AddChildTo(
      *f.library,
      std::make_unique<CFunctionDefinition>(
          std::make_unique<CPreGeometryImplementation>("Pre", input), "Pre",
          ""));
  testsupport::AddChildTo(
      *f.library,
      std::make_unique<CFunctionDefinition>(
          std::make_unique<CPostGeometryImplementation>("Post", emitted),
          "Post", ""));
  // Turns each of the two input vertices into one emitted vertex: the position gets 1 as its
  // fourth component, and x and y of the normal become the texture coordinate. The type library is
  // passed because the parameter list uses the two structures, which HLSL does not know by itself.
  testsupport::AddChildTo(
      *f.library,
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
  f.AddDefinition("Paint", "void", "out float4 OutColor, float2 UV",
                  "OutColor=float4(UV,0,1);");
  // Source for the incoming side of Expand's inout stream, made from the same structure that
  // Expand appends.
  f.AddSource(std::make_unique<CEmptyGeometryStreamData>(
      "Strip", CGeometryStreamType(emitted.Clone(), 2)));
  f.AddFunction("P", "Pre", {{"Position", "Position"}, {"Normal", "Normal"}},
                "PreGeometry");
  // The inout parameter Stream appears twice: as the input _in_Stream here and as the output
  // G/Stream that Q reads.
  f.AddFunction("G", "Expand",
                {{"VertexList", "P/OutVertexList"}, {"_in_Stream", "Strip"}});
  f.AddFunction("Q", "Post", {{"_in_VertexStream", "G/Stream"}},
                "PostGeometry");
  f.AddFunction("F", "Paint", {{"UV", "Q/TexCoord"}}, "Fragment");
  CShaderOutput *output =
      f.AddOutput("Out", ShaderAssignmentFixture::kGeometryPipeline);
  // The position is connected to PostGeometry here, not to Vertex as in the two scenarios above,
  // because the vertices now come out of the geometry stage.
  ShaderAssignmentFixture::Connect(output,
                                   "PostGeometry/ProjectionSpacePosition",
                                   "Q/ProjectionSpacePosition");
  ShaderAssignmentFixture::Connect(output, "Fragment/Color", "F/OutColor");
  return output;
}

CShaderOutput *AddComputeScenario(ShaderAssignmentFixture &f) {
  CUpdateScope scope;
  // No function is needed in this scenario, as the define itself is the source of the only
  // connection.
  f.AddSource(std::make_unique<CDefine<CVectorValue<3, 2>>>(
      "GroupSize", CVectorValue<3, 2>{8u, 8u, 1u}));
  CShaderOutput *output =
      f.AddOutput("Out", "/Engine/Device/ShaderPipeline/ComputeShaderPipeline");
  ShaderAssignmentFixture::Connect(output, "Compute/ThreadGroupSize",
                                   "GroupSize");
  return output;
}

} // namespace shaderfixture
