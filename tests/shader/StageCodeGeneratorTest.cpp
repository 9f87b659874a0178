// StageCodeGeneratorTest.cpp: the HLSL programs written from hand-built
// stage descriptions, the order of the entry function's parameters and the
// faults of descriptions.
#include "shader/StageCodeGenerator.h"

#include "tests/function/FunctionTestSupport.h"

#include "shader/ParameterDeclarationHLSL.h"
#include "shader/ShaderStageDescription.h"

#include "function/FunctionCodeHLSL.h"
#include "function/GeometryImplementation.h"

#include "foundation/ArrayType.h"
#include "foundation/CausalException.h"
#include "foundation/MatrixType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Description = SShaderStageDescription;

// Gives a float vector type of n components behind the base class pointer, so it can be moved
// straight into an identifier or a type list.
std::unique_ptr<CType> FloatType(std::uint32_t n) {
  return std::make_unique<CVectorType>(n, ORVSST_FLOAT);
}

// Builds a declaration whose text is prefix, type, name and suffix: "out " and ":TEXCOORD0" around
// a float4 Interpolator0 give "out float4 Interpolator0:TEXCOORD0". The section decides where that
// text lands: ParameterList in the parentheses of Main, ConstantBufferContent in the cbuffer,
// GeometryStructure in a vertex structure of the geometry stage.
std::unique_ptr<CParameterDeclaration> Template(const std::string &prefix,
                                                const std::string &suffix,
                                                const std::string &section) {
  return std::make_unique<CParameterDeclarationHLSL>(prefix, suffix, section);
}

// Builds a declaration from free text in which $(Type), $(Identifier) and $(ArraySuffix) are
// filled in from the identifier. With assignsOutput false the generated Main has no closing
// assignment to the output, as the Shared output of the fragment test shows.
std::unique_ptr<CParameterDeclaration> Fields(const std::string &text,
                                              const std::string &section,
                                              bool assignsOutput) {
  return CParameterDeclarationHLSL::CreateWithFields(text, section,
                                                     assignsOutput);
}

// Appends an identifier and returns its index, the number by which parameters, component maps and
// invocations refer to it. Identifiers must therefore only be appended, never reordered. In these
// tests kind 1 marks a variable that Main declares as a local; an identifier of kind 0 is
// introduced by the parameter that uses it.
int AddIdentifier(Description &d, const std::string &name,
                  std::unique_ptr<CType> type, int kind = 0) {
  d.vIdentifier.emplace_back(name, kind, std::move(type));
  return static_cast<int>(d.vIdentifier.size() - 1);
}

// The text expected for the function that WorkedExample builds from its separate parts, so the two
// must be changed together. It ends in one newline; the blank line that follows a function in the
// program is added by the test.
const char *const kTransform =
    "float4 Transform(float4x4 M,float3 P){return mul(float4(P,1),M);}\n";

// The vertex stage of the worked example: Transform(WorldViewProjection,
// Position) into Temporary, written to ProjectionSpacePosition, and
// Position.xyz packed into Interpolator0.
std::unique_ptr<Description> WorkedExample() {
  auto d = std::make_unique<Description>();
  d->Name = "Vertex";
  const int position = AddIdentifier(*d, "Position", FloatType(3));
  const int matrix =
      AddIdentifier(*d, "WorldViewProjection",
                    std::make_unique<CMatrixType>(4, 4, ORVSST_FLOAT));
  const int temporary = AddIdentifier(*d, "Temporary", FloatType(4), 1);
  const int projected =
      AddIdentifier(*d, "ProjectionSpacePosition", FloatType(4));
  const int interpolator = AddIdentifier(*d, "Interpolator0", FloatType(4));
  d->vpFunctionImplementation.push_back(std::make_unique<CFunctionCodeHLSL>(
      "Transform", "float4", "float4x4 M,float3 P",
      "return mul(float4(P,1),M);", nullptr));
  d->vpParameterDescription.push_back(std::make_unique<CShaderInputDescription>(
      Template("", ":POSITION0", "ParameterList"), position, 0));
  // No prefix or suffix is needed here: the tab and the semicolon around a constant buffer member
  // come from the generator.
  d->vpParameterDescription.push_back(std::make_unique<CShaderInputDescription>(
      Template("", "", "ConstantBufferContent"), matrix, 0));
  // Two identifiers take part: projected is the one declared as the parameter, temporary the one
  // it is assigned from, giving "ProjectionSpacePosition=Temporary;" at the end of Main.
  d->vpParameterDescription.push_back(
      std::make_unique<CShaderOutputDescription>(
          Fields("out $(Type) $(Identifier)$(ArraySuffix):SV_POSITION0",
                 "ParameterList", true),
          projected, 0, temporary));
  // The leading true makes this the writing side, which packs variables into the register; false
  // makes the reading side. Each pair is the component of the variable, then that of the register.
  // Three pairs fill x, y and z, so no line is written for w.
  d->vpParameterDescription.push_back(
      std::make_unique<CInterpolatorDescription>(
          true, Template("out ", ":TEXCOORD0", "ParameterList"), interpolator,
          0,
          std::vector<SInterpolatorComponentMap>{
              {position, {{0, 0}, {1, 1}, {2, 2}}}}));
  SFunctionInvocation call;
  call.ImplementationIndex = 0;
  // Arguments are identifier indices in parameter order. Transform has two parameters and returns
  // a value, so the third index names the variable that receives the result:
  // "Temporary=Transform(WorldViewProjection,Position);".
  call.vArgument = {matrix, position, temporary};
  d->vInvocation.push_back(call);
  return d;
}

TEST(StageCodeGenerator, WorkedExampleCharacterForCharacter) {
  // The order differs from that of the description. Position is described first but comes last in
  // Main, because out parameters are sorted ahead of plain inputs, and the interpolator is packed
  // before the position is assigned although it was described after it.
  const std::string expected =
      std::string(kTransform) +
      "\n"
      "cbuffer ConstantBuffer:register(b0){\n"
      "\tfloat4x4 WorldViewProjection;\n"
      "};\n"
      "void Main(out float4 Interpolator0:TEXCOORD0,"
      "out float4 ProjectionSpacePosition:SV_POSITION0,"
      "float3 Position:POSITION0){\n"
      "\tfloat4 Temporary;\n"
      "\tTemporary=Transform(WorldViewProjection,Position);\n"
      "\tInterpolator0.x=Position.x;\n"
      "\tInterpolator0.y=Position.y;\n"
      "\tInterpolator0.z=Position.z;\n"
      "\tProjectionSpacePosition=Temporary;\n"
      "}";
  // The second argument lists the neighbouring stages. A vertex stage is generated without them,
  // so it is empty.
  EXPECT_EQ(expected, GenerateStageCode(*WorkedExample(), {}));
}

// Includes, types with declarations, copies of in-out parameters, default
// arguments, an unpacking interpolator, a discard output and an output
// whose declaration assigns nothing, in one fragment stage.
TEST(StageCodeGenerator, SectionsOfAFragmentStage) {
  Description d;
  d.Name = "Fragment";
  const int color = AddIdentifier(d, "Color", FloatType(4), 1);
  const int in = AddIdentifier(d, "_in_Color", FloatType(4), 1);
  const int reg = AddIdentifier(d, "Interpolator0", FloatType(4));
  const int uv = AddIdentifier(d, "TexCoord", FloatType(2), 1);
  const int target = AddIdentifier(d, "Target", FloatType(4));
  // Declared with kind 0, yet the expected Main has a local "bool Discard;": the discard
  // declaration below turns it into a local instead of a parameter.
  const int discard = AddIdentifier(
      d, "Discard", std::make_unique<CScalarType>(ORVSST_BOOL), 0);
  const int shared = AddIdentifier(d, "Shared", FloatType(4));
  const int empty = AddIdentifier(d, "Interpolator1", FloatType(4));
  d.vpType.push_back(
      std::make_unique<CStructure>("SPair", "float2 A;", nullptr));
  // A vector type is built into HLSL and must add no text. The last check of this test relies on
  // that.
  d.vpType.push_back(FloatType(4));
  // The flag selects the form of the include: false gives quotes, true gives angle brackets.
  d.vInclude.push_back({"Local.hlsl", false});
  d.vInclude.push_back({"Common.hlsl", true});
  d.vpFunctionImplementation.push_back(std::make_unique<CFunctionCodeHLSL>(
      "Tint", "void", "inout float4 Color,float2 UV,float Amount=0.5", "",
      nullptr));
  // The reading side, with the pairs again as variable component, then register component: {0, 2}
  // and {1, 3} become "TexCoord.x=Interpolator0.z;" and "TexCoord.y=Interpolator0.w;". These lines
  // must stand before the call that uses TexCoord.
  d.vpParameterDescription.push_back(std::make_unique<CInterpolatorDescription>(
      false, Template("in ", ":TEXCOORD0", "ParameterList"), reg, 0,
      std::vector<SInterpolatorComponentMap>{{uv, {{0, 2}, {1, 3}}}}));
  // An interpolator with an empty component map is still declared as a parameter of Main, but no
  // unpacking lines are written for it.
  d.vpParameterDescription.push_back(std::make_unique<CInterpolatorDescription>(
      false, Template("in ", ":TEXCOORD1", "ParameterList"), empty, 1,
      std::vector<SInterpolatorComponentMap>{}));
  d.vpParameterDescription.push_back(std::make_unique<CShaderOutputDescription>(
      Fields("out $(Type) $(Identifier):SV_Target0", "ParameterList", true),
      target, 0, color));
  // The source is first assigned to Discard, then tested by clip, which drops the pixel for a
  // negative argument: true gives -1 and discards, false gives 0 and keeps it.
  d.vpParameterDescription.push_back(std::make_unique<CShaderOutputDescription>(
      std::make_unique<CDiscardOutputDeclarationHLSL>(), discard, 1, color));
  // The source color is given, but the declaration assigns nothing, so "Shared=Color;" must not
  // appear in the expected text.
  d.vpParameterDescription.push_back(std::make_unique<CShaderOutputDescription>(
      Fields("groupshared $(Type) Shared;", "GlobalDeclarationList", false),
      shared, 2, color));
  SFunctionInvocation call;
  call.ImplementationIndex = 0;
  // The in-out Color is copied from its input side first; the amount takes
  // its default.
  call.vArgument = {color, uv, -1};
  // In each pair the first index is written and the second is read, which gives "Color=_in_Color;"
  // ahead of the call.
  call.vInOutCopy = {{color, in}};
  d.vInvocation.push_back(call);

  const std::string expected =
      "#ifndef __SPair__\n#define __SPair__\nstruct SPair{\n\tfloat2 A;\n};\n"
      "#endif\n\n"
      "#include \"Local.hlsl\"\n"
      "#include <Common.hlsl>\n"
      "void Tint(inout float4 Color,float2 UV,float Amount=0.5){}\n\n"
      "groupshared float4 Shared;\n"
      "cbuffer ConstantBuffer:register(b0){\n"
      "};\n"
      "void Main(out float4 Target:SV_Target0,in float4 "
      "Interpolator0:TEXCOORD0,in float4 Interpolator1:TEXCOORD1){\n"
      "\tfloat4 Color;\n"
      "\tfloat4 _in_Color;\n"
      "\tfloat2 TexCoord;\n"
      "\tbool Discard;\n"
      "\tTexCoord.x=Interpolator0.z;\n"
      "\tTexCoord.y=Interpolator0.w;\n"
      "\tColor=_in_Color;\n"
      "\tTint(Color,TexCoord,0.5);\n"
      "\tTarget=Color;\n"
      "\tDiscard=Color;\n"
      "\tclip(((bool)Discard)?(-1.0f):0.0f);\n"
      "}";
  // The program is checked in two halves, split at the first #include: the rest against the
  // literal text, the beginning against what the structure declares itself plus one newline.
  const std::string program = GenerateStageCode(d, {});
  // The structure's guarded declaration is the type's own text.
  EXPECT_EQ(expected.substr(expected.find("#include")),
            program.substr(program.find("#include")));
  EXPECT_EQ(d.vpType[0]->GetDeclaration() + "\n",
            program.substr(0, program.find("#include")));
}

TEST(StageCodeGenerator, EmptyStageHasTheConstantBufferAndMain) {
  // The constant buffer is written even when nothing is in it, and the program ends at the closing
  // brace without a newline.
  Description d;
  d.Name = "Compute";
  EXPECT_EQ("cbuffer ConstantBuffer:register(b0){\n};\nvoid Main(){\n}",
            GenerateStageCode(d, {}));
}

// A pre-geometry stage gathering triangles of SVertex{float4 Position} from
// one register, a geometry stage whose input is Vertices and a
// post-geometry stage emitting SOutputVertex{float4 Color}.
struct SGeometryStages {
  // Builds three stages that generate without a fault, so that each case of the fault test can
  // break a single thing. The vertex structure is shared: the pre-geometry function gathers it and
  // the geometry stage takes an array of it.
  SGeometryStages() {
    pre.Name = "PreGeometry";
    const int list = AddIdentifier(pre, "OutVertexList", FloatType(4));
    const int position = AddIdentifier(pre, "Position", FloatType(4));
    const int reg = AddIdentifier(pre, "Interpolator0", FloatType(4));
    const CStructure vertex("SVertex", "float4 Position;", nullptr);
    // As constructed, the implementation has topology 1, a line. Editing its written form to 2
    // makes it a triangle, which gives the "triangle" keyword of Main and has to agree with the
    // three elements of Vertices below.
    const CPreGeometryImplementation lines("Gather", vertex);
    pre.vpFunctionImplementation.push_back(functiontest::ReadEdited(
        lines, "<Topology>1</Topology>", "<Topology>2</Topology>"));
    // The GeometryStructure section turns the register into a field of SGeometryInputVertex. Only
    // x and y are mapped, so the loop in the geometry program copies just these two components for
    // each vertex.
    pre.vpParameterDescription.push_back(
        std::make_unique<CInterpolatorDescription>(
            false, Template("", ":TEXCOORD0", "GeometryStructure"), reg, 0,
            std::vector<SInterpolatorComponentMap>{
                {position, {{0, 0}, {1, 1}}}}));
    SFunctionInvocation gather;
    gather.ImplementationIndex = 0;
    gather.vArgument = {list, position};
    pre.vInvocation.push_back(gather);

    geometry.Name = "Geometry";
    // The array type gets a clone, since vertex is a local constant of this constructor. Main
    // declares the result as "SVertex Vertices[3];".
    const int vertices = AddIdentifier(
        geometry, "Vertices", std::make_unique<CArrayType>(vertex.Clone(), 3u));
    const int stream = AddIdentifier(geometry, "Stream", FloatType(4));
    // The text has no placeholders, so it is used as it stands and the float4 type given to Stream
    // never shows in the program.
    geometry.vpParameterDescription.push_back(
        std::make_unique<CShaderInputDescription>(
            Fields("inout TriangleStream<SOutputVertex> Stream",
                   "ParameterList", false),
            stream, 0));
    // Marks Vertices as the identifier that the interpolator fills. Its own text is empty and its
    // section is not printed. It must stay the last parameter, because the "no interpolator input"
    // case removes it with pop_back.
    geometry.vpParameterDescription.push_back(
        std::make_unique<CInterpolatorDescription>(
            false, Fields("", "Dummy", false), vertices, 0,
            std::vector<SInterpolatorComponentMap>{}));

    post.Name = "PostGeometry";
    const int color = AddIdentifier(post, "Color", FloatType(4));
    // The post-geometry stage has an implementation but no invocation, and the geometry stage is
    // generated all the same.
    post.vpFunctionImplementation.push_back(
        std::make_unique<CPostGeometryImplementation>(
            "Emit", CStructure("SOutputVertex", "float4 Color;", nullptr)));
    post.vpParameterDescription.push_back(
        std::make_unique<CInterpolatorDescription>(
            true, Fields("$(Type) Color:TEXCOORD0", "GeometryStructure", true),
            color, 0, std::vector<SInterpolatorComponentMap>{}));
  }

  // The neighbours are passed as pointers to the members, the pre-geometry stage first and the
  // post-geometry stage second.
  std::string Generate() const {
    return GenerateStageCode(geometry, {&pre, &post});
  }

  Description pre, geometry, post;
};

TEST(StageCodeGenerator, GeometryStageTakesInItsNeighbours) {
  const SGeometryStages stages;
  // Both vertex structures are assembled from the neighbours' declarations, with semantics on
  // their fields. The #define has the name pattern of the guard in a structure's own declaration,
  // seen with SPair above, so a later guarded declaration of SOutputVertex would be skipped.
  const std::string expected =
      "struct SGeometryInputVertex{\n"
      "\tfloat4 Interpolator0:TEXCOORD0;\n"
      "};\n\n"
      "#define __SOutputVertex__\n"
      "struct SOutputVertex{\n"
      "\tfloat4 Color:TEXCOORD0;\n"
      "};\n\n"
      "cbuffer ConstantBuffer:register(b0){\n"
      "};\n"
      "[maxvertexcount(4)]\n"
      "void Main(triangle SGeometryInputVertex _pInputPrimitiveVertex[3],"
      "inout TriangleStream<SOutputVertex> Stream){\n"
      "\tSVertex Vertices[3];\n"
      "\t[unroll] for(int _i=0;_i!=3;++_i){\n"
      "\t\tVertices[_i].Position.x=_pInputPrimitiveVertex[_i].Interpolator0.x;"
      "\n"
      "\t\tVertices[_i].Position.y=_pInputPrimitiveVertex[_i].Interpolator0.y;"
      "\n"
      "\t}\n"
      "}";
  EXPECT_EQ(expected, stages.Generate());
}

TEST(StageCodeGenerator, MainParametersOrder) {
  // Given out of order on purpose. The primitive comes first, then inout, then out, then the rest.
  // Plain text order is not the rule within a group: "float4 Color" precedes "float3 Position" in
  // the result.
  std::vector<std::string> parameters = {
      "uniform float4x4 M",
      "float3 Position:POSITION0",
      "out float4 ProjectionSpacePosition:SV_POSITION0",
      "inout TriangleStream<SVertex> Stream",
      "triangle SGeometryInputVertex _pInputPrimitiveVertex[3]",
      "out float4 Interpolator0:TEXCOORD0",
      "uint3 ID:SV_DispatchThreadID",
      "float4 Color:COLOR0"};
  CodeSectionMap map;
  for (const std::string &parameter : parameters)
    InsertCode(map, "ParameterList", parameter);
  // A second section shows that sorting one section leaves the others in place.
  InsertCode(map, "Other", "kept");
  SortCodeSection(map, "ParameterList", MainParameterLess);
  EXPECT_EQ("triangle SGeometryInputVertex _pInputPrimitiveVertex[3],"
            "inout TriangleStream<SVertex> Stream,"
            "out float4 Interpolator0:TEXCOORD0,"
            "out float4 ProjectionSpacePosition:SV_POSITION0,"
            "float4 Color:COLOR0,"
            "float3 Position:POSITION0,"
            "uniform float4x4 M,"
            "uint3 ID:SV_DispatchThreadID",
            JoinCodeSection(map, "ParameterList", ",", "", ""));
  EXPECT_EQ("kept", JoinCodeSection(map, "Other", "", "", ""));
  // A sorting predicate must be false for equal elements, otherwise the order it defines is not a
  // valid one.
  EXPECT_FALSE(MainParameterLess("float a:A", "float a:A"));
}

TEST(StageCodeGenerator, PrimitiveTypeNames) {
  const std::vector<std::string> names = {
      "point", "line", "triangle", "lineadj", "triangleadj", "", ""};
  // Topologies 0 to 4 have names; 5 is the first number past them and gives an empty string.
  for (std::uint32_t topology = 0; topology < 6; ++topology)
    EXPECT_EQ(names[topology], GetPrimitiveTypeName(topology)) << topology;
  // The largest 32-bit number must take the same path as any other unknown topology.
  EXPECT_EQ("", GetPrimitiveTypeName(0xFFFFFFFFu));
}

// Returns the formatted chain of causes, or "generated" when nothing was thrown, so that a
// description which should fail but does not shows up as a plain text mismatch. Exceptions of
// other classes pass through to the test framework.
std::string Failure(const std::function<void()> &generate) {
  try {
    generate();
  } catch (const CCausalException &e) {
    return e.FormatCauses();
  }
  return "generated";
}

// Spells out the format of a failure with a single reason: the message, a line starting with
// "Reason: ", and a closing newline.
std::string Cause(const std::string &text, const std::string &reason) {
  return text + "\nReason: " + reason + "\n";
}

TEST(StageCodeGenerator, FaultsOfTheDescriptions) {
  const std::string geometry =
      "Failed to generate code for the geometry stage.";
  struct SCase {
    const char *Name;
    // Damages freshly built stages in one way. A null function marks the case in which the
    // neighbours are withheld instead.
    std::function<void(SGeometryStages &)> Break;
    std::string Expected;
  };
  const std::vector<SCase> cases = {
      {"no neighbours", nullptr,
       Cause(geometry, "Code generation requires information about the pre "
                       "geometry and post geometry stages but these stages "
                       "have not been provided.")},
      {"fixed function in a shader",
       [](SGeometryStages &s) {
         // The clone is a pre-geometry implementation, which has no HLSL text to print in a shader
         // stage, so generation fails although both neighbours are present.
         s.geometry.vpFunctionImplementation.push_back(
             s.pre.vpFunctionImplementation[0]->Clone());
       },
       Cause("Failed to generate code for stage Geometry.",
             "The function implementation called Gather is not an "
             "implementation in HLSL.")},
      {"no code declaration",
       [](SGeometryStages &s) {
         // The message names PreGeometry although the geometry stage is being generated, because
         // the parameters of the neighbour are declared as part of it.
         s.pre.vpParameterDescription[0]->pDeclaration.reset();
       },
       Cause("Failed to generate code for the stage PreGeometry.",
             "The shader stage parameter named Interpolator0 does not "
             "provide a CParameterCodeDeclaration.")},
      {"pre without implementation",
       [](SGeometryStages &s) { s.pre.vpFunctionImplementation.clear(); },
       Cause(geometry, "The pre geometry stage is supposed to use exactly "
                       "one function implemented by "
                       "CPreGeometryImplementation. This is not the case.")},
      {"no interpolator input",
       [](SGeometryStages &s) { s.geometry.vpParameterDescription.pop_back(); },
       Cause(geometry,
             "The geometry stage does not have an interpolator input.")},
      {"pre without invocation",
       [](SGeometryStages &s) { s.pre.vInvocation.clear(); },
       Cause(geometry, "The pre geometry stage is supposed to invoke exactly "
                       "one function implemented by "
                       "CPreGeometryImplementation. This is not the case.")},
      {"post of another class",
       [](SGeometryStages &s) {
         // The count of implementations stays at one, so only the check of the class can catch
         // this.
         s.post.vpFunctionImplementation[0] =
             s.pre.vpFunctionImplementation[0]->Clone();
       },
       Cause(geometry, "The post geometry stage is supposed to invoke exactly "
                       "one function implemented by "
                       "CPostGeometryImplementation. This is not the case.")},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Built anew in each round, since the damage of one case would otherwise carry over into the
    // next.
    SGeometryStages stages;
    if (!c.Break) {
      EXPECT_EQ(c.Expected,
                Failure([&] { GenerateStageCode(stages.geometry, {}); }));
      // Having only one of the two neighbours is reported just like having none.
      EXPECT_EQ(c.Expected, Failure([&] {
                  GenerateStageCode(stages.geometry, {&stages.pre});
                }));
      continue;
    }
    c.Break(stages);
    EXPECT_EQ(c.Expected, Failure([&] { stages.Generate(); }));
  }
}

TEST(StageCodeGenerator, CallWithoutArgumentForARequiredParameterFails) {
  auto d = WorkedExample();
  // Index 1 is the argument for "float3 P", which has no default. The same -1 is accepted in the
  // fragment test, where Amount=0.5 supplies the value.
  d->vInvocation[0].vArgument[1] = -1;
  EXPECT_EQ(Cause("Failed to generate code for the stage Vertex.",
                  "The function implementation called Transform lacks an "
                  "argument for a parameter without default value."),
            Failure([&] { GenerateStageCode(*d, {}); }));
}

TEST(StageCodeGenerator, IdentifierNumbersOutsideTheStageFail) {
  auto d = WorkedExample();
  // The worked example has five identifiers, numbered 0 to 4, so 17 is out of range and has to be
  // reported rather than used as an index.
  d->vInvocation[0].vArgument[0] = 17;
  EXPECT_EQ(Cause("Failed to generate code for the stage Vertex.",
                  "The identifier number 17 does not name an identifier of "
                  "the stage."),
            Failure([&] { GenerateStageCode(*d, {}); }));
  // Starts from an undamaged description, so that the bad argument above cannot be the fault
  // reported here.
  d = WorkedExample();
  // The stage has a single implementation, number 0, which makes 1 the first missing one.
  d->vInvocation[0].ImplementationIndex = 1;
  EXPECT_EQ(Cause("Failed to generate code for the stage Vertex.",
                  "The function invocation refers to the missing function "
                  "implementation 1."),
            Failure([&] { GenerateStageCode(*d, {}); }));
}

} // namespace
