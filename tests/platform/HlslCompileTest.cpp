// HlslCompileTest.cpp: D3DCompile on the programs the engine generates,
// its profiles, messages, macros, include callbacks and crash isolation.
#include "tests/platform/HlslTestSupport.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using hlsltest::Compile;
using hlsltest::Compiled;
using hlsltest::RecordingInclude;

namespace {

// The worked example of the stage generator: a vertex stage calling one
// function, with one constant and one interpolator.
const char kWorkedExample[] =
    "float4 Transform(float4x4 WorldViewProjection,float3 Position){\n"
    "\treturn mul(WorldViewProjection,float4(Position,1.0f));\n"
    "}\n"
    "\n"
    "cbuffer ConstantBuffer:register(b0){\n"
    "\tfloat4x4 WorldViewProjection;\n"
    "};\n"
    "void Main(out float4 Interpolator0:TEXCOORD0,out float4 "
    "ProjectionSpacePosition:SV_POSITION0,float3 Position:POSITION0){\n"
    "\tfloat4 Temporary;\n"
    "\tTemporary=Transform(WorldViewProjection,Position);\n"
    "\tInterpolator0.x=Position.x;\n"
    "\tInterpolator0.y=Position.y;\n"
    "\tInterpolator0.z=Position.z;\n"
    "\tProjectionSpacePosition=Temporary;\n"
    "}";

// The dummy vertex shader that validates input layouts.
const char kDummyVertexShader[] =
    "void Main(float3 Register0:POSITION0,float2 Register1:TEXCOORD0,out "
    "float4 ProjectionSpacePosition:SV_POSITION0){\n"
    "\tProjectionSpacePosition=float4(0.0f,0.0f,0.0f,1.0f);\n"
    "\tProjectionSpacePosition.x=0.0f+Register0.x+Register0.y+Register0.z+"
    "Register1.x+Register1.y;\n"
    "}";

// A pixel shader with the generator's sampler pair.
const char kSamplerPairShader[] =
    "struct SSamplerTexturePair2D{\n"
    "\tSamplerState Sampler;\n"
    "\tSamplerComparisonState SamplerComparison;\n"
    "\tTexture2D<float4> Texture;\n"
    "};\n"
    "SamplerState NSampler{};\n"
    "SamplerComparisonState NSamplerComparison{};\n"
    "Texture2D<float4> NTexture;\n"
    "cbuffer ConstantBuffer:register(b0){\n"
    "};\n"
    "void Main(out float4 Color:SV_Target0,float4 TexCoord:TEXCOORD0,float4 "
    "Position:SV_POSITION0){\n"
    "\tconst SSamplerTexturePair2D N={NSampler,NSamplerComparison,NTexture};\n"
    "\tColor=N.Texture.Sample(N.Sampler,TexCoord.xy);\n"
    "}";

// The group has 8*8*1 = 64 threads and GroupIndex runs from 0 to 63, so each thread writes its own
// slot of Cache[64] and then reads the mirrored one: thread 0 reads slot 63. That slot belongs to
// another thread, so the barrier between the write and the read is part of what has to compile.
const char kComputeShader[] =
    "groupshared float4 Cache[64];\n"
    "RWTexture2D<float4> Output;\n"
    "cbuffer ConstantBuffer:register(b0){\n"
    "};\n"
    "[numthreads(8,8,1)]\n"
    "void Main(uint3 ThreadID:SV_DispatchThreadID,uint "
    "GroupIndex:SV_GroupIndex){\n"
    "\tCache[GroupIndex]=float4(ThreadID,1.0f);\n"
    "\tGroupMemoryBarrierWithGroupSync();\n"
    "\tOutput[ThreadID.xy]=Cache[63-GroupIndex];\n"
    "}";

// A triangle passes through unchanged: three vertices come in, the loop copies each and appends
// it, and maxvertexcount(3) is just enough for them. The input and output structures give the
// SV_POSITION0 member different names, so the copy goes member by member.
const char kGeometryShader[] =
    "struct SGeometryInputVertex{\n"
    "\tfloat4 Interpolator0:TEXCOORD0;\n"
    "\tfloat4 Position:SV_POSITION0;\n"
    "};\n"
    "#define __SVertex__\n"
    "struct SVertex{\n"
    "\tfloat4 Interpolator0:TEXCOORD0;\n"
    "\tfloat4 ProjectionSpacePosition:SV_POSITION0;\n"
    "};\n"
    "cbuffer ConstantBuffer:register(b0){\n"
    "};\n"
    "[maxvertexcount(3)]\n"
    "void Main(triangle SGeometryInputVertex _pInputPrimitiveVertex[3],inout "
    "TriangleStream<SVertex> Stream){\n"
    "\t[unroll] for(int _i=0;_i!=3;++_i){\n"
    "\t\tSVertex Vertex;\n"
    "\t\tVertex.Interpolator0=_pInputPrimitiveVertex[_i].Interpolator0;\n"
    "\t\tVertex.ProjectionSpacePosition=_pInputPrimitiveVertex[_i].Position;\n"
    "\t\tStream.Append(Vertex);\n"
    "\t}\n"
    "}";

// One program and the profiles it has to compile for. The two pointers are not owned; they point
// at string literals and the constant arrays above, which live as long as the test run.
struct ProgramCase {
  // Becomes the last part of the test's name through CaseName, so it may hold only letters, digits
  // and underscores and must differ from the names of the other cases.
  const char *name;
  const char *text;
  // The compile test walks this list inside one test, so a program with five profiles is still a
  // single test in the report.
  std::vector<const char *> profiles;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProgramCase. Without it a failing case would be printed as the raw bytes of the structure.
void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

// Gives names such as Programs/EngineProgram.CompilesForItsProfiles/WorkedExample. Without a name
// generator GoogleTest numbers the cases, and adding one in the middle would rename those after
// it.
std::string CaseName(const ::testing::TestParamInfo<ProgramCase> &info) {
  return info.param.name;
}

class EngineProgram : public ::testing::TestWithParam<ProgramCase> {};

// Uses EXPECT and not ASSERT, so one failing profile does not hide the results of the ones after
// it. The profile is added to each failure because the test's name tells only the program.
TEST_P(EngineProgram, CompilesForItsProfiles) {
  for (const char *profile : GetParam().profiles) {
    const Compiled c = Compile(GetParam().text, profile);
    EXPECT_EQ(c.hr, S_OK) << profile << "\n" << c.messages;
    EXPECT_FALSE(c.code.empty()) << profile;
    // Stricter than success alone: a compilation that succeeds with a warning also delivers a
    // message blob, as WarningsSucceedWithAMessageBlob shows. The engine's programs must compile
    // without a word.
    EXPECT_FALSE(c.hadMessageBlob) << profile << "\n" << c.messages;
  }
}

// From shader model 5 down to feature level 9_1. A text listed with these must stay within what
// the lowest of them accepts, so a new vertex program that uses later features needs a list of its
// own.
const std::vector<const char *> kVertexProfiles = {
    "vs_5_0", "vs_4_1", "vs_4_0", "vs_4_0_level_9_3", "vs_4_0_level_9_1"};
const std::vector<const char *> kPixelProfiles = {
    "ps_5_0", "ps_4_1", "ps_4_0", "ps_4_0_level_9_3", "ps_4_0_level_9_1"};

// The vertex and pixel programs run through five profiles each. The compute and geometry programs
// are tried with shader model 5 only; the level 9 profiles of those stages are expected to fail in
// the next test.
INSTANTIATE_TEST_SUITE_P(
    Programs, EngineProgram,
    ::testing::Values(
        ProgramCase{"WorkedExample", kWorkedExample, kVertexProfiles},
        ProgramCase{"DummyVertexShader", kDummyVertexShader, kVertexProfiles},
        ProgramCase{"SamplerPair", kSamplerPairShader, kPixelProfiles},
        ProgramCase{"Compute", kComputeShader, {"cs_5_0"}},
        ProgramCase{"Geometry", kGeometryShader, {"gs_5_0"}}),
    CaseName);

// The list mixes stages that level 9 does not have, an unknown stage, a shader model beyond 5, a
// valid profile with text after it and a name without a version. The same compute program goes
// with each, so what the cases differ in is the profile alone.
TEST(HlslCompile, ProfilesWithoutSupportFailWithAMessage) {
  for (const char *profile : {"cs_4_0_level_9_1", "gs_4_0_level_9_3", "xs_5_0",
                              "vs_6_0", "vs_5_0_extra", "ps", ""}) {
    const Compiled c = Compile(kComputeShader, profile);
    EXPECT_EQ(c.hr, E_FAIL) << profile;
    // Looks for the name with its quotes, so a short one such as 'ps' is not found by accident
    // inside another word of the message.
    EXPECT_NE(c.messages.find(std::string("'") + profile + "'"),
              std::string::npos)
        << c.messages;
    EXPECT_TRUE(c.code.empty());
  }
}

// An accessor that lists several elements acts as a vector in the listed order, so
// W._m02_m12_m22.y is the element _m12, which W._m12 reads back two lines later. The one-based
// _11_21_31 names the first column, as _m00_m10_m20 would, and the three components of Column plus
// that one element fill the float4.
TEST(HlslCompile, GeneratedConstructsGlslangMishandles) {
  // A float1 output written through .x, and the matrix register accessors
  // read whole, read with .y, written whole and written with .y.
  const char text[] =
      "cbuffer ConstantBuffer:register(b0){\n"
      "\tfloat4x4 M;\n"
      "\tfloat3x3 N;\n"
      "};\n"
      "void Main(float4 Position:POSITION0,out float1 Interpolator3:TEXCOORD3,"
      "out float4 Interpolator4:TEXCOORD4,out float4 P:SV_POSITION0){\n"
      "\tInterpolator3.x=Position.x;\n"
      "\tfloat4x4 W=M;\n"
      "\tW._m01_m11_m21=Position.xyz;\n"
      "\tW._m02_m12_m22.y=N._m01_m11_m21.y;\n"
      "\tfloat3 Column=M._m01_m11_m21+N._11_21_31;\n"
      "\tInterpolator4=float4(Column,W._m12);\n"
      "\tP=mul(W,Position);\n"
      "}";
  // The highest and the lowest vertex profile stand for the range between them.
  for (const char *profile : {"vs_5_0", "vs_4_0_level_9_1"}) {
    const Compiled c = Compile(text, profile);
    EXPECT_EQ(c.hr, S_OK) << profile << "\n" << c.messages;
  }
}

// A compute function writes the global read-write texture handed to it as
// an inout parameter, as the generated stages hand it.
TEST(HlslCompile, ReadWriteTextureAsInoutParameter) {
  // Image is declared after Write, so the function can reach the texture through its parameter and
  // in no other way. Moving the declaration up would leave that less strictly tested.
  const char text[] = "void Write(inout RWTexture2D<float4> Target,uint2 At){\n"
                      "\tTarget[At]=float4(1,2,3,4);\n"
                      "}\n"
                      "RWTexture2D<float4> Image;\n"
                      "[numthreads(8,8,1)]\n"
                      "void Main(uint3 Id:SV_DispatchThreadID){\n"
                      "\tWrite(Image,Id.xy);\n"
                      "}";
  const Compiled c = Compile(text, "cs_5_0");
  EXPECT_EQ(c.hr, S_OK) << c.messages;
}

// The first compilation is made to crash, and the second, of the same text and profile, must
// succeed. Since nothing else differs, the failure can be put down to the crash, and the success
// shows that the compiler is available again.
TEST(HlslCompile, CrashOfTheCompilerEndsOnlyThatCompilation) {
  // Arms one crash, which the next compilation uses up. No other compilation may come between this
  // call and the one meant to fail, or that one would take the crash instead.
  platform::testing::CrashNextShaderCompilation();
  const Compiled crashed = Compile(kDummyVertexShader, "vs_5_0");
  EXPECT_EQ(crashed.hr, E_FAIL);
  EXPECT_TRUE(crashed.code.empty());
  // The crash arrives as an ordinary error line with the default source name "memory" and no line
  // number, because it belongs to no place in the text.
  EXPECT_NE(crashed.messages.find("memory: error: the HLSL compiler crashed"),
            std::string::npos)
      << crashed.messages;

  const Compiled next = Compile(kDummyVertexShader, "vs_5_0");
  EXPECT_EQ(next.hr, S_OK) << next.messages;
}

// Texts on which glslang's front end would crash fail with a
// message on their line, in the main text or an include, and the compile
// server stays up: a global name declared again as another thing (glslang
// reads "int X T" as "int X, T", and "float4 F() T" as "float4 F(), T"),
// an unnamed parameter of the entry point, brackets that do not match or
// an unreadable array size in parameters, and a global in or out
// declaration without a name. A text ends at its first
// NUL byte, on which glslang's scanner crashes.
TEST(HlslCompile, TextsGlslangCrashesOnFailWithAMessage) {
  // Each case is one text that must be refused, with the message it must be refused with. The
  // include cases start their header with a line break or put the parameter on its second line, so
  // that a.hlsl(2,1) proves that lines are counted within the header and not in the main text or
  // from a fixed 1.
  const struct {
    // Shown by SCOPED_TRACE when a check in the loop fails, since the cases share one test.
    const char *name;
    const char *profile;
    std::string text;
    // The text served as a.hlsl. It is registered for every case, but the handler is asked for it
    // only where the main text has the directive.
    std::string include;
    std::string message;
  } cases[] = {
      {"texture declared again", "ps_5_0",
       "Texture2D T;\nint X T;\nfloat4 Main():SV_Target0{return 0;}\n", "",
       "memory(2,1): error: redefinition of T as a variable of type int, "
       "declared before as a variable of type Texture2D\n"},
      {"member declared again by an include", "ps_5_0",
       "struct S{float a;};\ncbuffer C{S T;};\n#include \"a.hlsl\"\n"
       "float4 Main():SV_Target0{return 0;}\n",
       "\nfloat T[2];\n",
       "a.hlsl(2,1): error: redefinition of T as a variable of type "
       "float[2], declared before as a variable of type S\n"},
      {"name after a prototype", "ps_5_0",
       "Texture2D T;\nfloat4 F() T;\nfloat4 Main():SV_Target0{return 0;}\n", "",
       "memory(2,1): error: redefinition of T as a variable of type "
       "float4, declared before as a variable of type Texture2D\n"},
      {"typedef declared again", "ps_5_0",
       "typedef float T;\nfloat4 T;\nfloat4 Main():SV_Target0{return 0;}\n", "",
       "memory(2,1): error: redefinition of T as a variable of type "
       "float4, declared before as a typedef\n"},
      {"unnamed parameter", "vs_5_0",
       "float4 Main(uniform float4x4:POSITION0):SV_Position{return 0;}\n", "",
       "memory(1,1): error: parameter 1 of the entry point Main has no "
       "name\n"},
      {"unnamed parameter in an include", "vs_5_0", "#include \"a.hlsl\"\n",
       "float4 Main(float4 p:POSITION0,\nfloat4):SV_Position{return p;}\n",
       "a.hlsl(2,1): error: parameter 2 of the entry point Main has no "
       "name\n"},
      {"parameter array not closed", "ps_5_0",
       "float4 F(float a[2, float b){return 0;}\n"
       "float4 Main():SV_Target0{return 0;}\n",
       "",
       "memory(1,1): error: the brackets in the parameters of F do not "
       "match\n"},
      {"parameter array size unreadable", "ps_5_0",
       "float4 F(float a[2], float b[3A]){return 0;}\n"
       "float4 Main():SV_Target0{return 0;}\n",
       "",
       "memory(1,1): error: an array size in the parameters of F is not "
       "a constant expression\n"},
      {"in at the end", "ps_5_0",
       "float4 Main():SV_Target0{return 0;}\nin float4", "",
       "memory(2,1): error: a global in, out or inout declaration has no "
       "name\n"},
      {"uniform parameter of the entry point", "vs_5_0",
       "float4 T;\nfloat4 Main(uniform float T):SV_Position{return T;}\n", "",
       "memory(2,1): error: redefinition of T as a variable of type float, "
       "declared before as a variable of type float4\n"},
      {"increment of a literal", "ps_5_0",
       "float4 Main():SV_Target0{int k=0;\nreturn k+3++;}\n", "",
       "memory(2,1): error: the operand of ++ is not a variable\n"},
      {"increment of a constructor", "ps_5_0",
       "float4 Main():SV_Target0{int k=0;\nreturn k+int(1)++;}\n", "",
       "memory(2,1): error: the operand of ++ is not a variable\n"},
      {"decrement of a sum", "ps_5_0",
       "float4 Main():SV_Target0{int k=0;\nreturn k+(k+1)--;}\n", "",
       "memory(2,1): error: the operand of -- is not a variable\n"},
      {"increment of an undeclared name", "gs_5_0",
       "struct V{float4 p:SV_Position;};\n[maxvertexcount(3)]void Main("
       "triangle V i[3],inout TriangleStream<V> s){\n"
       "for(int k=0;k<ve ++k;)s.Append(i[k]);}\n",
       "", "memory(3,1): error: the operand of ++ is not a variable\n"},
      {"increment of a constant", "ps_5_0",
       "static const int N=1;\nfloat4 Main():SV_Target0{int k=0;\n"
       "return k+N++;}\n",
       "", "memory(3,1): error: the operand of ++ is the constant N\n"},
      {"decrement of a constant before it", "ps_5_0",
       "static const int n=2;\nfloat4 Main():SV_Target0{\nreturn --n;}\n", "",
       "memory(3,1): error: the operand of -- is the constant n\n"},
      {"increment of a call's value", "ps_5_0",
       "float4 Main(float4 p:SV_Position):SV_Target0{\n"
       "return max(p,0) ++p;}\n",
       "", "memory(2,1): error: the operand of ++ is not a variable\n"},
      {"include name over two lines", "ps_5_0",
       "#include \"a\n\nb\"\nfloat4 Main():SV_Target0{return 0;}\n", "",
       "memory(1,1): error: the name of an include runs past the end of "
       "its line\n"},
      {"entry point inside a function", "ps_5_0",
       "float4 F(float u:TEXCOORD0):SV_Target0{float4 T;\n"
       "float4 Main(float2:TEXCOORD0):SV_Target0{return T;}\nreturn T;}\n",
       "",
       "memory(2,1): error: the function Main is defined inside the body "
       "of another\n"},
      {"function inside a function, its brackets not closed", "ps_5_0",
       "float4 F():SV_Target0{float4 T;\n"
       "float4 G(float2 u [ T0){return T;}\nreturn T;}\n"
       "float4 Main():SV_Target0{return 0;}\n",
       "",
       "memory(2,1): error: the function G is defined inside the body "
       "of another\n"},
      {"function inside a block of a function", "ps_5_0",
       "struct S{float F(){return 1;}};\nfloat4 G(){if(true){\n"
       "float4 H(){return 0;}}\nreturn 1;}\n"
       "float4 Main():SV_Target0{return G();}\n",
       "",
       "memory(3,1): error: the function H is defined inside the body "
       "of another\n"},
      {"increment of a constant after a local of another name", "ps_5_0",
       "static const int N=1;\nfloat4 Main():SV_Target0{int M=N;\n"
       "return M+N++;}\n",
       "", "memory(3,1): error: the operand of ++ is the constant N\n"},
      {"variable declared again with another type in an include", "ps_5_0",
       "vector<float,4> T;\n#include \"a.hlsl\"\n"
       "float4 Main():SV_Target0{return 0;}\n",
       "\nfloat3 T;\n",
       "a.hlsl(2,1): error: redefinition of T as a variable of type "
       "float3, declared before as a variable of type float4\n"},
      {"uniform parameter of the entry point as uint, global as dword",
       "ps_5_0",
       "dword K;\nfloat4 Main(uniform uint K):SV_Target0{return K;}\n", "",
       "memory(2,1): error: redefinition of K as a variable of type uint, "
       "declared before as a variable of type dword\n"},
      {"input primitive that is not an array", "gs_5_0",
       "struct V{float4 p:SV_Position;};\n[maxvertexcount(3)]void Main("
       "triangle V i,\ninout TriangleStream<V> s){\n"
       "for(int k=0;k<1;++k)s.Append(i[k]);}\n",
       "",
       "memory(2,1): error: the input primitive i of the entry point "
       "Main is not an array of vertices\n"},
      {"product with an element of a float1 array", "vs_5_0",
       "cbuffer C{float1 T[2];};\nfloat4 Main(float4 p:POSITION):SV_Position"
       "{return p*T[1];}\n",
       "",
       "memory: error: glslang makes a vector of non-scalar elements of this "
       "text (an element of a float1 array in arithmetic?)\n"},
  };
  // The same declarations once each compile, and so does a text whose
  // size counts its terminating NUL.
  const char once[] =
      "Texture2D T;\nint X;\nstruct S{float a;};\ncbuffer C{S U;};\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{return p;}\n";
  // The length is passed because the constructor that takes a bare pointer would stop at the
  // terminating NUL and drop it. With sizeof the NUL is the last byte of the text handed over,
  // which is the case to be tried.
  const Compiled compiledOnce =
      Compile(std::string(once, sizeof once), "ps_5_0");
  EXPECT_EQ(compiledOnce.hr, S_OK) << compiledOnce.messages;
  // Increments of variables, and a uniform parameter of a global's type.
  const Compiled variables =
      Compile("float4 T;\nfloat4 Main(uniform float4 T,float4 p:SV_Position)"
              ":SV_Target0{int k=0;float4 v=p;if(k<1)++k;(k)++;v.x++;\n"
              "k=k+(k)--+v[0]++;return v+k+T;}\n",
              "ps_5_0");
  // These are the accepted counterparts of the refused increments: a variable in parentheses, a
  // swizzled component and an indexed one may all be changed. A check that looked only at the
  // token next to ++ or -- would see a closing bracket in (k)++ and v[0]++ and refuse them.
  EXPECT_EQ(variables.hr, S_OK) << variables.messages;
  // A prefix increment after a keyword, in a text with one return, and a
  // variable named like another function's constant.
  const Compiled prefix =
      Compile("int F(){const int k=1;return k;}\n"
              "float4 Main():SV_Target0{int k=0;\nreturn ++k+F();}\n",
              "ps_5_0");
  EXPECT_EQ(prefix.hr, S_OK) << prefix.messages;
  // Read after the compilations above, which have to succeed and so have the compiler running.
  // From here to the end of the test the count must not move, since a new start would mean that
  // one of the texts took the server down.
  const unsigned starts = platform::testing::ShaderCompileServerStarts();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new handler for each case keeps its lists of opened, returned and closed includes from
    // running into those of the case before.
    RecordingInclude include;
    include.files = {{"a.hlsl", c.include}};
    const Compiled compiled = Compile(c.text, c.profile, nullptr, &include);
    EXPECT_EQ(compiled.hr, E_FAIL);
    // rfind with position 0 can match at the very beginning only, so this asks whether the
    // messages start with the expected text, without searching the rest of them.
    EXPECT_EQ(compiled.messages.rfind(c.message, 0), 0u) << compiled.messages;
    // The report of a crash contains "the HLSL compiler crashed". Its absence shows that the text
    // was refused by a check and did not merely fail because the compiler went down on it.
    EXPECT_EQ(compiled.messages.find("the HLSL compiler"), std::string::npos)
        << compiled.messages;
    // Every buffer the handler gave out has to be closed, even though the compilation stopped
    // early, for instance inside the include. A handler that allocates in Open depends on that.
    EXPECT_EQ(include.closed.size(), include.returned.size());
  }
  RecordingInclude include;
  // The length is spelled out because the text has NUL bytes inside: 22 characters of function and
  // line break, then a NUL, "in", a NUL and "af" make 28. Reading past the first NUL would meet an
  // "in" without a name, which the case "in at the end" shows to be an error, so success proves
  // that the text was cut there.
  include.files = {
      {"a.hlsl", std::string("float4 G(){return 1;}\n\0in\0af", 28)}};
  const Compiled cut =
      Compile("#include \"a.hlsl\"\nfloat4 Main():SV_Target0{return G();}\n",
              "ps_5_0", nullptr, &include);
  EXPECT_EQ(cut.hr, S_OK) << cut.messages;
  // Covers the refused texts and the one cut at its NUL together, which is why it comes last.
  EXPECT_EQ(platform::testing::ShaderCompileServerStarts(), starts);
}

// Valid texts the checks in front of glslang must leave to it: each
// compiles.
TEST(HlslCompile, ValidTextsStillCompile) {
  // The directive for the guarded header, 1,025 times in a row. The first brings in the function G
  // and the rest have to come out empty, as a second definition of G would be an error.
  std::string guardedIncludes;
  for (int i = 0; i < 1025; ++i)
    guardedIncludes += "#include \"g.hlsl\"\n";
  std::string levels;
  // Name and text of each header, in the form the include handler takes them.
  std::vector<std::pair<std::string, std::string>> levelFiles;
  // Builds l0.hlsl to l32.hlsl, each including the next inside its own guard. The main text calls
  // F32, which stands in the innermost header, so it compiles only if the whole chain of 33 was
  // followed; that is well below the limit of 64 levels.
  for (int i = 0; i < 33; ++i) {
    // The last header, l32.hlsl, includes nothing; otherwise it would ask for a file that the
    // handler does not have.
    const std::string next =
        i + 1 < 33 ? "#include \"l" + std::to_string(i + 1) + ".hlsl\"\n" : "";
    // For i = 0 this gives #ifndef L0, #define L0, the include of l1.hlsl, the function F0 and
    // #endif. The nested include sits inside the guard, so the outer guard is still open while the
    // inner header is read.
    levelFiles.push_back({"l" + std::to_string(i) + ".hlsl",
                          "#ifndef L" + std::to_string(i) + "\n#define L" +
                              std::to_string(i) + "\n" + next + "float F" +
                              std::to_string(i) + "(){return 1;}\n#endif\n"});
  }
  // A dispatch of 1,000 rungs, with braces and without.
  std::string dispatch =
      "cbuffer C{int Material;};\nfloat4 Main():SV_Target0{float4 c=0;\n";
  // Rung 0 is if(Material==0){c.y=0;} and rung 1 is else if(Material==1)c.x=1; and so on in turn.
  // A thousand rungs are more than the 256 statements that may nest but fewer than the 4096 a
  // ladder may have to be made flat, so this compiles because of the flattening.
  for (int i = 0; i < 1000; ++i)
    dispatch += std::string(i ? "else " : "") +
                "if(Material==" + std::to_string(i) + ")" +
                (i % 2 ? "c.x=" + std::to_string(i) + ";\n"
                       : "{c.y=" + std::to_string(i) + ";}\n");
  dispatch += "return c;}\n";
  // In the case of the integer operators N is 4, so the parameter sizes are (4&6)|1 = 5, 4^1 = 5,
  // ~4+6 = 1, 4>2?2:3 = 2 and 0+1+1 = 2. The arrays Main passes are declared with just these
  // numbers; an operator worked out wrongly would give sizes that do not match.
  const struct {
    const char *name;
    // Several texts use one name for two things on purpose, such as a local, a parameter or a
    // member called like a global constant. The increments in them change the inner name, so a
    // check that looked up names without regard to scope would refuse them as changes of a
    // constant.
    std::string text;
    // Name and text of the headers for this case, empty where the text includes nothing. For the
    // two namespaces with a constant Taps, no header is needed: Kernel::Taps is 3 and Blur::Taps*2
    // is 4, and taking one for the other would break the call.
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"an else-if dispatch of 1000 rungs", dispatch, {}},
      {"member function of a structure",
       "struct S{float v;float Get(){return v;}};\n"
       "float4 Main():SV_Target0{S s;s.v=1;return s.Get();}\n",
       {}},
      {"member function of a class",
       "class C{float v;float Twice(){return 2*v;}};\n"
       "float4 Main():SV_Target0{C c;c.v=1;return c.Twice();}\n",
       {}},
      {"function in a namespace",
       "namespace N{float Half(float x){return x/2;}}\n"
       "float4 Main():SV_Target0{return N::Half(1);}\n",
       {}},
      {"braces opened in both branches of a condition",
       "#if 1\nfloat4 F(){\n#else\nfloat4 F(int unused){\n#endif\n"
       "return 1;}\nfloat4 Main():SV_Target0{return F();}\n",
       {}},
      {"local variable named like a global constant",
       "static const int N=4;\nfloat4 Main():SV_Target0{int N=0;N++;\n"
       "return N;}\n",
       {}},
      {"parameter named like a global constant",
       "static const int N=4;\nint F(int N){N++;return N;}\n"
       "float4 Main():SV_Target0{return F(N);}\n",
       {}},
      {"constant parameter of another function",
       "int G(const int K){return K;}\n"
       "float4 Main():SV_Target0{int K=0;K++;return G(K);}\n",
       {}},
      {"array sizes with every integer operator",
       "static const int N=4;\n"
       "float F(float a[(N&6)|1], float b[N^1], float c[~N+6],\n"
       "float d[N>2?2:3], float e[(N==4)+(N!=4)+(N<=4)]){\n"
       "return a[0]+b[0]+c[0]+d[0]+e[0];}\n"
       "float4 Main():SV_Target0{float a[5],b[5],c[1],d[2],e[2];"
       "a[0]=b[0]=c[0]=d[0]=e[0]=1;\nreturn F(a,b,c,d,e);}\n",
       {}},
      {"a member named like a global constant, changed by its method",
       "static const int count=4;\nstruct Counter{int count;\n"
       "void Add(){count++;++count;count+=1;}};\n"
       "float4 Main():SV_Target0{Counter c;c.count=count;c.Add();\n"
       "return c.count;}\n",
       {}},
      {"array sizes of constants of namespaces",
       "namespace Kernel{static const int Taps=3;}\n"
       "namespace Blur{static const int Taps=2;}\n"
       "float Sum(float w[Kernel::Taps],float v[Blur::Taps*2]){\n"
       "return w[0]+w[2]+v[3];}\n"
       "float4 Main():SV_Target0{float w[Kernel::Taps]={1,2,3};\n"
       "float v[Blur::Taps*2]={1,1,1,1};return Sum(w,v);}\n",
       {}},
      {"inline before a function that returns a structure",
       "struct S{float4 c;};\ninline S Make(){S s;s.c=1;return s;}\n"
       "float4 Main():SV_Target0{return Make().c;}\n",
       {}},
      {"one global spelled two ways",
       "vector<float,4> T;\ntypedef float4 Colour;\nColour U;\n"
       "float4 Main(uniform float4 T,uniform vector<float, 4> U):SV_Target0"
       "{return T+U;}\n",
       {}},
      {"a global declared again spelled another way",
       "float4 G;\nvector<float,4> G;\ncbuffer B{matrix<float,4,4> M;};\n"
       "float4x4 M;\nfloat4 Main():SV_Target0{return G+M[0];}\n",
       {}},
      {"matrix spelled two ways",
       "matrix<float,4,4> K;\n"
       "float4 Main(uniform float4x4 K):SV_Target0{return K[0];}\n",
       {}},
      {"1025 includes of a guarded header",
       guardedIncludes + "float4 Main():SV_Target0{return G();}\n",
       {{"g.hlsl", "// Shared.\n#ifndef G_HLSL\n#define G_HLSL\n"
                   "float4 G(){return 1;}\n#endif // G_HLSL\n"}}},
      {"33 levels of guarded headers",
       "#include \"l0.hlsl\"\nfloat4 Main():SV_Target0{return F32();}\n",
       levelFiles},
      {"a header with #pragma once included twice",
       "#include \"once.hlsl\"\n#include \"once.hlsl\"\n"
       "float4 Main():SV_Target0{return Once();}\n",
       {{"once.hlsl", "#pragma once\nfloat4 Once(){return 1;}\n"}}},
      {"texture read with comparison and other samplers",
       "Texture2D<float> T:register(t1);\nSamplerState S;\n"
       "SamplerComparisonState C;\n"
       "float Shadow(float2 uv){return T.SampleCmpLevelZero(C,uv,0.5);}\n"
       "float4 Main(float4 p:SV_Position):SV_Target0{uint w,h;\n"
       "T.GetDimensions(w,h);return T.Sample(S,p.xy/w)+Shadow(p.xy);}\n",
       {}},
  };
  // Everything here is compiled as a pixel shader, so a new case has to be valid for ps_5_0 and
  // call its entry point Main.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingInclude include;
    include.files = c.files;
    const Compiled compiled = Compile(c.text, "ps_5_0", nullptr, &include);
    EXPECT_EQ(compiled.hr, S_OK) << compiled.messages;
    EXPECT_EQ(include.closed.size(), include.returned.size());
  }
}

// Texts that would cost the compile server without end are refused on
// their line: macros that double at every level, and brackets nested
// deeper than glslang's recursion survives.
TEST(HlslCompile, TextsBeyondTheCompilersBudgetsFailOnTheirLine) {
  std::string macros = "#define A0 1\n";
  for (int i = 1; i <= 39; ++i)
    macros += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) +
              "+A" + std::to_string(i - 1) + "\n";
  // Here each level applies the one below twice, so the exponent itself doubles: D0 makes 2 tokens
  // of one, D1 4, D2 16, and D5 already 2^32. Written out, D39(1) could not be held by any
  // machine, so it has to be refused while it is being expanded or counted beforehand.
  std::string calls = "#define D0(x) x x\n";
  for (int i = 1; i <= 39; ++i)
    calls += "#define D" + std::to_string(i) + "(x) D" + std::to_string(i - 1) +
             "(D" + std::to_string(i - 1) + "(x))\n";
  // CAT(A,39) is A39 to the preprocessor.
  const std::string pasted = macros + "#define CAT(a,b) a##b\n";
  // G39(1) is F39(1): the call doubles at every level.
  std::string indirect = "#define F0(x) x x\n#define G0 F0\n";
  for (int i = 1; i <= 39; ++i)
    indirect += "#define F" + std::to_string(i) + "(x) G" +
                std::to_string(i - 1) + "(x) G" + std::to_string(i - 1) +
                "(x)\n#define G" + std::to_string(i) + " F" +
                std::to_string(i) + "\n";
  // D6(1) is D5(D5(1)): 2^64 tokens.
  std::string passed = "#define D0(x) x x\n";
  // Each level has a C of its own because a macro is not expanded again inside its own expansion:
  // with a single C the nesting would stop at the first level. The name of D is passed without
  // brackets and becomes a call only inside C.
  for (int i = 1; i <= 6; ++i)
    passed += "#define C" + std::to_string(i) + "(f,x) f(f(x))\n#define D" +
              std::to_string(i) + "(x) C" + std::to_string(i) + "(D" +
              std::to_string(i - 1) + ",x)\n";
  // A name of 1,000 characters doubled 19 times: few tokens, 500 MB.
  std::string names = "#define L0 " + std::string(1000, 'L') + "\n";
  // L19 comes to 2^19 = 524,288 names, half of the token limit, but at 1,000 characters each they
  // take over 500 MB. So the limit on bytes has to catch this one, and one more level would blur
  // which limit it was.
  for (int i = 1; i <= 19; ++i)
    names += "#define L" + std::to_string(i) + " L" + std::to_string(i - 1) +
             " L" + std::to_string(i - 1) + "\n";
  const std::string deep = "float4 Main():SV_Target0{\nreturn " +
                           std::string(10000, '(') + "1" +
                           std::string(10000, ')') + ";}\n";
  // A ladder the text does not show: glslang nests its rungs.
  std::string ladder = "#define RUNG if(p.x>1){x+=1;}else\n"
                       "float4 Main(float4 p:SV_Position):SV_Target0{float "
                       "x=0;\n";
  for (int i = 0; i < 20000; ++i)
    ladder += "RUNG ";
  // The last RUNG ends in else and needs a statement after it; x=2; supplies it. Without it the
  // return would become that statement and the text would be a different one.
  ladder += "x=2;\nreturn x;}\n";
  // One rung longer than a ladder made flat, a rung on each line.
  std::string longLadder =
      "float4 Main(float4 p:SV_Position):SV_Target0{float x=0;\n";
  for (int i = 0; i <= 4096; ++i)
    longLadder += std::string(i ? "else " : "") + "if(p.x>" +
                  std::to_string(i) + ")x=" + std::to_string(i) + ";\n";
  longLadder += "return x;}\n";
  // Shared by both ladder cases: a ladder that is not made flat fails for its nesting, and this
  // tells the user under which conditions it would have been.
  const std::string ladderReason =
      " (an else-if ladder is made flat when it has at most 4096 rungs, each "
      "a block or a simple statement, and no directive)\n";
  // The cases cover three limits: 1,048,576 tokens from macros, 16 MB of preprocessed text, and
  // 256 levels of nested brackets or statements. Adding a line to one of the prepared texts moves
  // the line number its message expects.
  const struct {
    const char *name;
    std::string text;
    // Served as a.hlsl. Where it defines the macros, the error is still expected on the line of
    // the main text that uses them, not in the header.
    std::string include;
    std::string message;
  } cases[] = {
      {"object-like macros",
       macros + "float4 Main():SV_Target0{\nreturn A39;}\n", "",
       "memory(42,1): error: the macros expand to more than 1048576 tokens (at "
       "A39)\n"},
      {"function-like macros",
       calls + "float4 Main():SV_Target0{\nreturn D39(1);}\n", "",
       "memory(42,1): error: the macros expand to more than 1048576 tokens (at "
       "D39)\n"},
      {"macros of an include used by the main text",
       "#include \"a.hlsl\"\nfloat4 Main():SV_Target0{\nreturn A39;}\n", macros,
       "memory(3,1): error: the macros expand to more than 1048576 tokens (at "
       "A39)\n"},
      {"a macro named by pasting",
       pasted + "float4 Main():SV_Target0{\nCAT(A,39);return 0;}\n", "",
       "memory(43,1): error: the macros expand to more than 1048576 tokens (at "
       "CAT)\n"},
      {"a macro named by pasting in another macro",
       pasted + "#define OF(n) CAT(A,n)\nfloat4 Main():SV_Target0{\n"
                "OF(39);return 0;}\n",
       "",
       "memory(44,1): error: the macros expand to more than 1048576 tokens (at "
       "OF)\n"},
      {"a macro whose expansion ends in a function-like macro's name",
       indirect + "float4 Main():SV_Target0{\nG39(1);return 0;}\n", "",
       "memory(82,1): error: the macros expand to more than 1048576 tokens (at "
       "G39)\n"},
      {"the same, defined by an include",
       "#include \"a.hlsl\"\nfloat4 Main():SV_Target0{\nG39(1);return 0;}\n",
       indirect,
       "memory(3,1): error: the macros expand to more than 1048576 tokens (at "
       "G39)\n"},
      {"a macro passed as an argument and called",
       passed + "float4 Main():SV_Target0{\nD6(1);return 0;}\n", "",
       "memory(15,1): error: the macros expand to more than 1048576 tokens (at "
       "D6)\n"},
      {"a long name used 2^19 times",
       names + "float4 Main():SV_Target0{return 0;}\n\nL19\n", "",
       "memory(23,1): error: the preprocessed text is larger than 16 MB (the "
       "limit; at L19)\n"},
      {"a long name made into a string",
       names + "#define STR(x) #x\n#define XSTR(x) STR(x)\n"
               "float4 Main():SV_Target0{\nreturn XSTR(L19);}\n",
       "",
       "memory(24,1): error: the preprocessed text is larger than 16 MB (the "
       "limit; at XSTR)\n"},
      {"17 MB of blank lines",
       std::string(17 << 20, '\n') + "float4 Main():SV_Target0{return 0;}\n",
       "",
       "memory(16777217,1): error: the preprocessed text is larger than 16 MB "
       "(the limit)\n"},
      {"brackets nested 10000 deep", deep, "",
       "memory(2,1): error: brackets are nested more than 256 deep\n"},
      {"an else-if ladder of 20000 rungs made by a macro", ladder, "",
       "memory(3,1): error: statements are nested more than 256 deep" +
           ladderReason},
      {"an else-if ladder of 4097 rungs", longLadder, "",
       "memory(258,1): error: statements are nested more than 256 deep" +
           ladderReason},
  };
  // Compared again straight after the loop, before the text that compiles. None of these refusals
  // may cost a start of the server, however large the text would have become.
  const unsigned starts = platform::testing::ShaderCompileServerStarts();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingInclude include;
    include.files = {{"a.hlsl", c.include}};
    // Measured around the compilation alone, so building the large texts above does not count
    // towards the time.
    const auto start = std::chrono::steady_clock::now();
    const Compiled compiled = Compile(c.text, "ps_5_0", nullptr, &include);
    // Far below the server's 30 s deadline, which an expansion past the
    // budgets would reach; loose enough for a sanitized build on a loaded
    // machine, where copying the 17 MB text alone took up to 7 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(15));
    EXPECT_EQ(compiled.hr, E_FAIL);
    EXPECT_EQ(compiled.messages.rfind(c.message, 0), 0u) << compiled.messages;
  }
  EXPECT_EQ(platform::testing::ShaderCompileServerStarts(), starts);
  // As deep as the limit compiles.
  const Compiled limit =
      Compile("float4 Main():SV_Target0{return " + std::string(250, '(') + "1" +
                  std::string(250, ')') + ";}\n",
              "ps_5_0");
  // The parentheses go 250 deep inside the brace of the function, a little below the 256 of the
  // message, so a limit set too low would show here.
  EXPECT_EQ(limit.hr, S_OK) << limit.messages;
}

// Sample offsets made of the variable of an [unroll] loop are constant once
// the loop is unrolled; in a loop that stays one they are not, and the
// message names the line of the sample.
TEST(HlslCompile, SampleOffsetsOfUnrolledLoopsCompile) {
  // The loop runs for x = -2 to 2, five rounds with two samples each, hence the division by 10.
  // The offset is int2(x,0) in one sample and int2(0,x) in the other, and both Sample and
  // SampleLevel have to get their constants from the unrolling.
  const char unrolled[] =
      "Texture2D<float4> T;\nSamplerState S;\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{float4 sum=0;\n"
      "[unroll] for(int x=-2;x<=2;++x)\n"
      "  "
      "sum+=T.Sample(S,p.xy/16,int2(x,0))+T.SampleLevel(S,p.xy,0,int2(0,x));\n"
      "return sum/10;}\n";
  const Compiled c = Compile(unrolled, "ps_5_0");
  EXPECT_EQ(c.hr, S_OK) << c.messages;
  // The same loop with [loop] in place of [unroll] and one sample in it. The attribute asks for a
  // loop that stays, so x remains a variable in the offset.
  const char looped[] =
      "Texture2D<float4> T;\nSamplerState S;\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{float4 sum=0;\n"
      "[loop] for(int x=-2;x<=2;++x)\n"
      "  sum+=T.Sample(S,p.xy/16,int2(x,0));\n"
      "return sum/5;}\n";
  const Compiled l = Compile(looped, "ps_5_0");
  EXPECT_EQ(l.hr, E_FAIL);
  EXPECT_EQ(l.messages.rfind("memory(5,1): error: glslang made invalid SPIR-V "
                             "of this text: ",
                             0),
            0u)
      << l.messages;
  // Only the word that ties the reason to the sample's offset is required, so the rest of the
  // sentence may change.
  EXPECT_NE(l.messages.find("Offset"), std::string::npos) << l.messages;
}

// The iterations unrolled for sample offsets count for the whole shader:
// a loop that would take it beyond 1024 stays a loop, and its sample fails
// on its line.
TEST(HlslCompile, UnrolledIterationsCountForTheWholeShader) {
  const char text[] =
      "Texture2D<float4> T;\nSamplerState S;\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{float4 sum=0;\n"
      "for(int x=0;x<15;++x)sum+=T.Sample(S,p.xy/16,int2(x%8,0));\n"
      "for(int y=0;y<1010;++y)\n"
      "  sum+=T.Sample(S,p.xy/16,int2(0,y%8));\n"
      "return sum;}\n";
  const Compiled c = Compile(text, "ps_5_0");
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_EQ(c.messages.rfind("memory(6,1): error: glslang made invalid SPIR-V "
                             "of this text: ",
                             0),
            0u)
      << c.messages;
}

// A sampler's state block, which Direct3D's compiler ignores outside
// effects, gives the shader of the text without it.
TEST(HlslCompile, SamplerStateBlocksAreIgnored) {
  // Both texts end in this same body, so the declarations of the samplers are the one thing they
  // differ in.
  const std::string body =
      "float4 Main(float4 p:SV_Position):SV_Target0{\n"
      "  return M.SampleCmpLevelZero(C,p.xy/16,0.5)*M.Sample(S,p.xy/8);}\n";
  const Compiled plain =
      Compile("Texture2D<float> M:register(t0);\nSamplerComparisonState C;\n"
              "SamplerState S:register(s2);\n" +
                  body,
              "ps_5_0", nullptr, nullptr, "shadow.hlsl");
  // ASSERT, because two failed compilations would both have empty code and the comparison at the
  // end would then pass without proving anything.
  ASSERT_EQ(plain.hr, S_OK) << plain.messages;
  // The register stays in front of the block in S:register(s2){...}, so dropping the block must
  // not drop the binding with it. The source name is the same as above, which keeps it from being
  // a cause of different code.
  const Compiled stated = Compile(
      "Texture2D<float> M:register(t0);\nSamplerComparisonState C{Filter="
      "COMPARISON_MIN_MAG_LINEAR_MIP_POINT;ComparisonFunc=LESS_EQUAL;};\n"
      "SamplerState S:register(s2){AddressU=Clamp;};\n" +
          body,
      "ps_5_0", nullptr, nullptr, "shadow.hlsl");
  ASSERT_EQ(stated.hr, S_OK) << stated.messages;
  // Compares byte for byte, which also covers whatever the blob holds besides the instructions.
  EXPECT_EQ(stated.code, plain.code);
}

TEST(HlslCompile, MacrosSelectCode) {
  const char text[] = "#if D3D_VERSION!=11\n#error wrong version\n#endif\n"
                      "#ifdef SHADER_PROFILE_PS\n"
                      "float4 Main():SV_Target0{return float4(1,0,0,1);}\n"
                      "#else\n"
                      "this does not compile\n"
                      "#endif\n";
  // The list has no count; the pair of null pointers ends it, and leaving it out would make the
  // compiler read past the array.
  const D3D_SHADER_MACRO macros[] = {
      {"D3D_VERSION", "11"}, {"SHADER_PROFILE_PS", ""}, {nullptr, nullptr}};
  const Compiled withMacros = Compile(text, "ps_5_0", macros);
  EXPECT_EQ(withMacros.hr, S_OK) << withMacros.messages;

  // SHADER_PROFILE_PS has a null definition here, which the list must allow. The version is 9, so
  // the text has to stop at the #error whatever becomes of the second macro.
  const D3D_SHADER_MACRO wrongVersion[] = {
      {"D3D_VERSION", "9"}, {"SHADER_PROFILE_PS", nullptr}, {nullptr, nullptr}};
  const Compiled wrong = Compile(text, "ps_5_0", wrongVersion);
  EXPECT_EQ(wrong.hr, E_FAIL);
  EXPECT_NE(wrong.messages.find("memory(2,1): error:"), std::string::npos)
      << wrong.messages;
  // Without macros D3D_VERSION counts as 0 in the #if, which is not 11, so the #error is reached
  // again.
  EXPECT_EQ(Compile(text, "ps_5_0").hr, E_FAIL);
}

// The dummy vertex shader of a signature without used registers.
const char kEmptySignatureDummy[] =
    "void Main(out float4 ProjectionSpacePosition:SV_POSITION0){\n"
    "\tProjectionSpacePosition=float4(0.0f,0.0f,0.0f,1.0f);\n"
    "\tProjectionSpacePosition.x=0.0f+;\n"
    "}";

// The text breaks off after a plus sign on its third line. The test fixes the form of the
// messages, source(line,column): error: text, and leaves the column and the wording after it open.
TEST(HlslCompile, ErrorsComeAsOneLinePerMessage) {
  const Compiled c = Compile(kEmptySignatureDummy, "vs_5_0");
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_TRUE(c.code.empty());
  EXPECT_EQ(c.messages.rfind("memory(3,", 0), 0u) << c.messages;
  EXPECT_NE(c.messages.find("): error: "), std::string::npos) << c.messages;
  // glslang starts its own lines with ERROR: and ends them with a count of compilation errors.
  // Neither may get through, since the messages are to read like those of Direct3D's compiler.
  EXPECT_EQ(c.messages.find("ERROR"), std::string::npos) << c.messages;
  EXPECT_EQ(c.messages.find("compilation errors"), std::string::npos)
      << c.messages;
  EXPECT_EQ(c.messages.back(), '\n');

  // The source name given by the caller takes the place of "memory" in front of the line number.
  const Compiled named = Compile(kEmptySignatureDummy, "vs_5_0", nullptr,
                                 nullptr, "DummyVertexShader");
  EXPECT_EQ(named.messages.rfind("DummyVertexShader(3,", 0), 0u)
      << named.messages;

  // The caller need not ask for messages.
  ID3DBlob *code = nullptr;
  EXPECT_EQ(D3DCompile(kEmptySignatureDummy, sizeof kEmptySignatureDummy - 1,
                       nullptr, nullptr, nullptr, "Main", "vs_5_0", 0, 0, &code,
                       nullptr),
            E_FAIL);
  // On failure the pointer for the code stays null, so the caller has nothing to release.
  EXPECT_EQ(code, nullptr);
}

// These texts are valid HLSL whose resources or thread counts exceed what Direct3D 11 can bind or
// run, so the errors carry no line number but name the resource or the numbers at fault.
TEST(HlslCompile, ShadersBeyondDirect3D11LimitsFailWithAMessage) {
  // T[2] at t127 would need t127 and t128, but slots end at t127. S[16] takes s0 to s15 and leaves
  // nothing for U. In the case of 2^32 registers, 65,536 structures of 65,536 registers each make
  // the 4,294,967,296 of the message, a number that has to be computed in more than 32 bits.
  const struct {
    const char *label;
    const char *profile;
    std::string text;
    const char *message;
  } cases[] = {
      {"129 textures", "ps_5_0",
       "Texture2D T[129]; SamplerState S;\n"
       "float4 Main() : SV_Target { return T[128].Sample(S, 0); }\n",
       "memory: error: 'T' needs 129 shader-resource slots; a shader has "
       "128\n"},
      {"texture at t127 of 2", "ps_5_0",
       "Texture2D T[2] : register(t127); SamplerState S;\n"
       "float4 Main() : SV_Target { return T[1].Sample(S, 0); }\n",
       "memory: error: 'T' is bound beyond the 128 shader-resource slots of a "
       "shader\n"},
      {"17 samplers", "ps_5_0",
       "Texture2D T; SamplerState S[16]; SamplerState U;\n"
       "float4 Main() : SV_Target { return T.Sample(S[15], 0) + "
       "T.Sample(U, 0); }\n",
       "memory: error: no free sampler slot is left for 'U'; a shader has "
       "16\n"},
      {"4097 registers", "vs_5_0",
       "cbuffer C { float4 A[4097]; };\n"
       "float4 Main(uint i : SV_VertexID) : SV_Position { return A[i]; }\n",
       "memory: error: constant buffer 'C' needs 4097 registers; a constant "
       "buffer holds at most 4096\n"},
      // 2^16 structures of 2^16 registers each: 2^36 bytes, which wrapped
      // around to 0 in 32 bits.
      {"2^32 registers", "vs_5_0",
       "struct S { float4 a[65536]; };\n"
       "cbuffer C { S s[65536]; };\n"
       "float4 Main(uint i : SV_VertexID) : SV_Position { return s[i].a[i]; "
       "}\n",
       "memory: error: constant buffer 'C' needs 4294967296 registers; a "
       "constant buffer holds at most 4096\n"},
      {"2048 threads", "cs_5_0",
       "RWTexture2D<float4> O;\n"
       "[numthreads(2048, 1, 1)] void Main(uint3 i : SV_DispatchThreadID) "
       "{ O[i.xy] = 1; }\n",
       "memory: error: numthreads(2048, 1, 1) exceeds a thread group's limits "
       "of 1024 x 1024 x 64 and 1024 threads\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const Compiled compiled = Compile(c.text, c.profile);
    EXPECT_EQ(compiled.hr, E_FAIL);
    EXPECT_TRUE(compiled.code.empty());
    // Compares the whole text, so exactly one message is expected and nothing after it.
    EXPECT_EQ(compiled.messages, c.message);
  }
  // The last slots and a full buffer compile.
  EXPECT_EQ(Compile("Texture2D T[2] : register(t126); SamplerState S;\n"
                    "float4 Main() : SV_Target { return T[1].Sample(S, 0); }\n",
                    "ps_5_0")
                .hr,
            S_OK);
  // 4096 registers of 16 bytes are 65,536 bytes, exactly a full constant buffer. With the 4097
  // above, this pins the limit from both sides.
  EXPECT_EQ(Compile("cbuffer C { float4 A[4096]; };\n"
                    "float4 Main(uint i : SV_VertexID) : SV_Position "
                    "{ return A[i]; }\n",
                    "vs_5_0")
                .hr,
            S_OK);
}

// A link failure says what glslang says, on one line.
TEST(HlslCompile, LinkFailuresGiveGlslangsReason) {
  // F is declared and called but has no body. That is no error while the text is parsed and comes
  // up only when the stage is linked, so there is no line to report.
  const Compiled c =
      Compile("float4 F();\nfloat4 Main():SV_Target0{return F();}\n", "ps_5_0");
  EXPECT_EQ(c.hr, E_FAIL);
  // The name ends in an open bracket because glslang names functions by their signature, and F has
  // no parameters to add. The wording is glslang's, so an update of the library may change this
  // line.
  EXPECT_EQ(c.messages, "memory: error: Linking fragment stage: No function "
                        "definition (body) found: F(\n");
}

TEST(HlslCompile, MissingEntryPointFails) {
  // The last argument asks for Other while the text defines only Main. Without this check a wrong
  // name could be mistaken for an error in the shader itself.
  const Compiled c =
      Compile(kDummyVertexShader, "vs_5_0", nullptr, nullptr, nullptr, "Other");
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_EQ(c.messages, "memory: error: entry point 'Other' not found\n");
}

TEST(HlslCompile, WarningsSucceedWithAMessageBlob) {
  const char text[] =
      "#pragma pack_matrix(sideways)\n"
      "float4 Main(float4 p:POSITION0):SV_POSITION{return p;}\n";
  const Compiled c = Compile(text, "vs_5_0");
  EXPECT_EQ(c.hr, S_OK);
  EXPECT_FALSE(c.code.empty());
  EXPECT_TRUE(c.hadMessageBlob);
  EXPECT_EQ(c.messages.rfind("memory(1,1): warning: ", 0), 0u) << c.messages;
}

// Calls D3DCompile directly, because the blob's own size and the byte after it are what is tested.
// The shader is one that fails, so that there are messages to look at.
TEST(HlslCompile, MessageBlobEndsWithANulItDoesNotCount) {
  ID3DBlob *code = nullptr;
  ID3DBlob *messages = nullptr;
  ASSERT_EQ(D3DCompile(kEmptySignatureDummy, sizeof kEmptySignatureDummy,
                       nullptr, nullptr, nullptr, "Main", "vs_5_0", 0, 0, &code,
                       &messages),
            E_FAIL);
  ASSERT_NE(messages, nullptr);
  const char *text = static_cast<const char *>(messages->GetBufferPointer());
  const SIZE_T size = messages->GetBufferSize();
  ASSERT_GT(size, 0u);
  EXPECT_NE(text[size - 1], '\0');
  // Reads one byte beyond the reported size on purpose. Callers print the buffer as a C string, so
  // the blob has to hold a terminator there while its size stays the length of the text.
  EXPECT_EQ(text[size], '\0');
  // A count of 0 shows that the caller held the only reference. The code pointer needs no release,
  // as nothing was compiled.
  EXPECT_EQ(messages->Release(), 0u);
}

// The count goes 1 after the compilation, 2 after AddRef, 3 after QueryInterface, and then 2, 1
// and 0. Each Release returns the count that is left, and the blob must not be touched after the
// last one.
TEST(HlslCompile, BlobsCountReferences) {
  ID3DBlob *code = nullptr;
  ASSERT_EQ(D3DCompile(kDummyVertexShader, sizeof kDummyVertexShader - 1,
                       nullptr, nullptr, nullptr, "Main", "vs_5_0", 0, 0, &code,
                       nullptr),
            S_OK);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->AddRef(), 2u);
  void *same = nullptr;
  // A successful QueryInterface adds a reference to what it returns, which is why three releases
  // follow and not two.
  ASSERT_EQ(code->QueryInterface(IID_ID3DBlob, &same), S_OK);
  EXPECT_EQ(same, code);
  EXPECT_EQ(code->Release(), 2u);
  EXPECT_EQ(code->Release(), 1u);
  EXPECT_EQ(code->Release(), 0u);
}

// A missing entry point name and a missing text are refused as bad arguments, before any
// compilation, so no message is asked for here. The pointer for the code has to be untouched after
// both.
TEST(HlslCompile, BadArgumentsAndInjectedFailures) {
  ID3DBlob *code = nullptr;
  EXPECT_EQ(D3DCompile(kDummyVertexShader, sizeof kDummyVertexShader, nullptr,
                       nullptr, nullptr, nullptr, "vs_5_0", 0, 0, &code,
                       nullptr),
            E_INVALIDARG);
  EXPECT_EQ(D3DCompile(nullptr, 10, nullptr, nullptr, nullptr, "Main", "vs_5_0",
                       0, 0, &code, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(code, nullptr);

  // The injected result applies to the next call of D3DCompile and is then used up: the same
  // shader fails with E_OUTOFMEMORY once and compiles right after. A call put in between would
  // take the failure.
  platform::testing::FailNextCall("D3DCompile", E_OUTOFMEMORY);
  EXPECT_EQ(Compile(kDummyVertexShader, "vs_5_0").hr, E_OUTOFMEMORY);
  EXPECT_EQ(Compile(kDummyVertexShader, "vs_5_0").hr, S_OK);
}

// The handler sees a.hlsl first and then b.hlsl from inside it. Quotes arrive as a local include
// and angle brackets as a system one, and the parent is the data pointer that Open returned for
// the including text, or null for the main text.
TEST(HlslCompile, IncludesAreOpenedOncePerDirectiveWithTheirParent) {
  RecordingInclude include;
  include.files = {
      {"a.hlsl", "#include <b.hlsl>\nfloat4 FromA(){return FromB();}\n"},
      {"b.hlsl", "float4 FromB(){return float4(1,2,3,4);}\n"}};
  const char text[] = "#include \"a.hlsl\"\n"
                      "float4 Main():SV_Target0{return FromA();}\n";
  const Compiled c = Compile(text, "ps_5_0", nullptr, &include);
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  // ASSERT, since the lines below index the first two entries.
  ASSERT_EQ(include.opens.size(), 2u);
  EXPECT_EQ(include.opens[0].type, D3D_INCLUDE_LOCAL);
  EXPECT_EQ(include.opens[0].name, "a.hlsl");
  EXPECT_EQ(include.opens[0].parent, nullptr);
  EXPECT_EQ(include.opens[1].type, D3D_INCLUDE_SYSTEM);
  EXPECT_EQ(include.opens[1].name, "b.hlsl");
  EXPECT_EQ(include.opens[1].parent, include.returned[0]);
  std::vector<const void *> closed = include.closed,
                            returned = include.returned;
  // The order of the Close calls is left open, so both lists are sorted first. Equal lists then
  // mean that each buffer was closed exactly once and with the pointer that Open had returned.
  std::sort(closed.begin(), closed.end());
  std::sort(returned.begin(), returned.end());
  EXPECT_EQ(closed, returned);
}

// The header has a sampler with empty braces and a matrix accessor of three elements, constructs
// the tests above use in main texts. They have to work in an include too, and without a warning.
TEST(HlslCompile, IncludeTextsGetTheSameRewrites) {
  RecordingInclude include;
  include.files = {{"pair.hlsl",
                    "SamplerState S{};\n"
                    "float3 Column(float3x3 M){return M._m01_m11_m21;}\n"}};
  const char text[] =
      "#include \"pair.hlsl\"\n"
      "Texture2D<float4> T;\n"
      "float4 Main(float4 p:SV_POSITION0):SV_Target0{\n"
      "\treturn T.Sample(S,p.xy)+float4(Column((float3x3)0),1);}\n";
  const Compiled c = Compile(text, "ps_5_0", nullptr, &include);
  EXPECT_EQ(c.hr, S_OK) << c.messages;
  EXPECT_FALSE(c.hadMessageBlob) << c.messages;
}

TEST(HlslCompile, FailingIncludeFailsOnceAndNamesTheFile) {
  // No files are registered, so Open fails for whatever name it is asked.
  RecordingInclude include;
  const char text[] = "#include \"missing.hlsl\"\n"
                      "float4 Main():SV_Target0{return 0;}\n";
  const Compiled c = Compile(text, "ps_5_0", nullptr, &include);
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_NE(c.messages.find("missing.hlsl"), std::string::npos) << c.messages;
  // The handler is asked once and not again after its refusal. As it returned no buffer, there
  // must be no Close either.
  EXPECT_EQ(include.opens.size(), 1u);
  EXPECT_TRUE(include.closed.empty());

  // Without a handler an include cannot be resolved at all, and the message still has to name the
  // file.
  const Compiled withoutHandler = Compile(text, "ps_5_0");
  EXPECT_EQ(withoutHandler.hr, E_FAIL);
  EXPECT_NE(withoutHandler.messages.find("missing.hlsl"), std::string::npos);
}

TEST(HlslCompile, AnIncludeThatIncludesItselfFails) {
  RecordingInclude include;
  include.files = {{"self.hlsl", "#include \"self.hlsl\"\n"}};
  const Compiled c =
      Compile("#include \"self.hlsl\"\nfloat4 Main():SV_Target0{return 0;}\n",
              "ps_5_0", nullptr, &include);
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_EQ(c.messages.rfind("self.hlsl(1,1): error: includes are nested more "
                             "than 64 deep at self.hlsl (the limit is 64 "
                             "levels)\n",
                             0),
            0u)
      << c.messages;
  EXPECT_EQ(include.opens.size(), 64u);
  EXPECT_EQ(include.closed.size(), include.returned.size());
}

// Each text including itself twice would make 2^64 includes: the first
// include that fails ends the reading, nothing more is opened.
TEST(HlslCompile, IncludesThatDoubleAtEveryLevelEndSoon) {
  RecordingInclude include;
  include.files = {
      {"two.hlsl", "#include \"two.hlsl\"\n#include \"two.hlsl\"\n"}};
  const auto start = std::chrono::steady_clock::now();
  const Compiled c =
      Compile("#include \"two.hlsl\"\nfloat4 Main():SV_Target0{return 0;}\n",
              "ps_5_0", nullptr, &include);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_EQ(c.messages.rfind("two.hlsl(1,1): error: includes are nested more "
                             "than 64 deep at two.hlsl (the limit is 64 "
                             "levels)\n",
                             0),
            0u)
      << c.messages;
  // The same 64 as for a header that includes itself once, so the second directives were not
  // followed.
  EXPECT_EQ(include.opens.size(), 64u);
  EXPECT_EQ(include.closed.size(), include.returned.size());
}

// Includes count by number, and by the bytes they bring in: a header of
// 1 MB included 17 times passes the 16 MB of a preprocessed text before
// the preprocessor reads the 17th.
TEST(HlslCompile, IncludesBeyondTheirBudgetsFailOnTheirLine) {
  // Twelve levels of headers that each include the next twice: 8,190
  // includes, none deeper than 13.
  RecordingInclude doubling;
  // l0 is included once, l1 twice and l12 4,096 times, yet the nesting is 13 levels, far from the
  // limit of 64. So the number of includes has to stop this one.
  for (int i = 0; i < 12; ++i) {
    const std::string next =
        "#include \"l" + std::to_string(i + 1) + ".hlsl\"\n";
    doubling.files.push_back({"l" + std::to_string(i) + ".hlsl", next + next});
  }
  doubling.files.push_back({"l12.hlsl", "// The last.\n"});
  const auto start = std::chrono::steady_clock::now();
  const Compiled many =
      Compile("#include \"l0.hlsl\"\nfloat4 Main():SV_Target0{return 0;}\n",
              "ps_5_0", nullptr, &doubling);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(many.hr, E_FAIL);
  EXPECT_NE(many.messages.find(".hlsl(2,1): error: more than 4096 includes in "
                               "one compilation (the limit; an include its "
                               "guard or #pragma once leaves empty does not "
                               "count)\n"),
            std::string::npos)
      << many.messages;
  // The include that exceeds the limit has been opened as well, and the next line requires it to
  // be closed like the others.
  EXPECT_EQ(doubling.opens.size(), 4097u);
  EXPECT_EQ(doubling.closed.size(), doubling.returned.size());

  // Names of 999 characters, 1,048 of them in a header.
  std::string megabyte;
  // A line is 1,000 bytes with its break, so a header has 1,048,000. Sixteen of them are
  // 16,768,000 bytes, just below the 16,777,216 of the limit, and the seventeenth goes over. One
  // line more in the header and the sixteenth would already fail.
  for (int i = 0; i < 1048; ++i)
    megabyte += std::string(999, 'M') + "\n";
  RecordingInclude big;
  big.files = {{"big.hlsl", megabyte}};
  std::string text;
  for (int i = 0; i < 17; ++i)
    text += "#include \"big.hlsl\"\n";
  // The text has no entry point, which does not matter: it has to fail for its size before
  // anything looks for Main.
  const Compiled large = Compile(text, "ps_5_0", nullptr, &big);
  EXPECT_EQ(large.hr, E_FAIL);
  EXPECT_EQ(large.messages.rfind("big.hlsl(", 0), 0u) << large.messages;
  // A name of 999 characters is cut to its first 60 and three dots, so that the message stays
  // readable.
  EXPECT_NE(large.messages.find("): error: the preprocessed text is larger "
                                "than 16 MB (the limit; at " +
                                std::string(60, 'M') + "...)\n"),
            std::string::npos)
      << large.messages.substr(0, 200);
  EXPECT_EQ(big.opens.size(), 17u);
  EXPECT_EQ(big.closed.size(), big.returned.size());
}

// Resolves names against the folder of the text that includes them, as a
// handler of files does.
class FolderInclude : public ID3DInclude {
public:
  // Takes the map by value and moves it in, so the handler has its own copy and the caller's table
  // can serve further handlers.
  explicit FolderInclude(std::map<std::string, std::string> files)
      : m_files(std::move(files)) {}

  // The parent is the data pointer of the including text; its path gives the folder that the name
  // is appended to. Inside lighting/light.hlsli the name defs.hlsli becomes lighting/defs.hlsli.
  // The kind of include is ignored, so quotes and angle brackets resolve alike.
  HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE, LPCSTR name, LPCVOID parent,
                                 LPCVOID *data, UINT *bytes) override {
    // Stays empty for the main text, whose parent is null, so its includes resolve from the root
    // of the map.
    std::string folder;
    // At most one entry matches, because each open has a buffer of its own. For a path without a
    // slash rfind returns npos, npos+1 wraps to 0, and the folder is empty as for the main text.
    for (const auto &[text, path] : m_open)
      if (text->data() == parent)
        folder = path.substr(0, path.rfind('/') + 1);
    const auto file = m_files.find(folder + name);
    if (file == m_files.end())
      return E_FAIL;
    // Every open makes a new copy, so the same file comes back at another address each time and
    // its pointer does not tell that it is the same file. The string is held through a pointer
    // because a short one keeps its characters inside itself, and they would move when the vector
    // grows.
    m_open.emplace_back(std::make_unique<std::string>(file->second),
                        file->first);
    *data = m_open.back().first->data();
    *bytes = static_cast<UINT>(file->second.size());
    // Records the resolved path and not the name asked for, so a test can tell the two defs.hlsli
    // apart.
    opened.push_back(file->first);
    return S_OK;
  }

  // Frees nothing. The texts live as long as the handler, so a parent pointer can still be looked
  // up after its buffer was closed.
  HRESULT STDMETHODCALLTYPE Close(LPCVOID) override { return S_OK; }

  std::vector<std::string> opened;

private:
  // Full path to text; the key is the folder and the name joined.
  std::map<std::string, std::string> m_files;
  // The text handed out by each Open and the path it came from, in the order of opening. Open
  // searches it to turn a parent pointer back into a path.
  std::vector<std::pair<std::unique_ptr<std::string>, std::string>> m_open;
};

// Two headers of the same name in two folders are two files: `#pragma
// once` and include guards keep each out the second time, whatever name
// reaches it, and keep neither out for the other.
TEST(HlslCompile, PragmaOnceAndGuardsKnowTheFileNotItsName) {
  // lighting/defs.hlsli is reached three times, twice as defs.hlsli from light.hlsli and once by
  // its full path from here, and must count once, or LightDefs would be defined again.
  // shadow.hlsli asks for defs.hlsli as well but means the other file, without which ShadowDefs is
  // unknown.
  const std::string main =
      "#include \"lighting/light.hlsli\"\n#include \"shadow/shadow.hlsli\"\n"
      "#include \"lighting/defs.hlsli\"\n"
      "float4 Main():SV_Target0{return Light()*Shadow();}\n";
  // Builds the same four files for both cases and takes only the texts of the two defs.hlsli, so
  // the cases differ just in how those protect themselves.
  const auto files = [](const std::string &lighting,
                        const std::string &shadow) {
    return std::map<std::string, std::string>{
        {"lighting/light.hlsli",
         "#include \"defs.hlsli\"\n#include \"defs.hlsli\"\n"
         "float4 Light(){return LightDefs();}\n"},
        {"shadow/shadow.hlsli",
         "#include \"defs.hlsli\"\nfloat Shadow(){return ShadowDefs();}\n"},
        {"lighting/defs.hlsli", lighting},
        {"shadow/defs.hlsli", shadow}};
  };
  const struct {
    const char *name;
    std::map<std::string, std::string> files;
  } cases[] = {
      {"#pragma once",
       files("#pragma once\nfloat4 LightDefs(){return 1;}\n",
             "#pragma once\nfloat ShadowDefs(){return 0.5;}\n")},
      {"include guards", files("#ifndef LIGHTING_DEFS\n#define LIGHTING_DEFS\n"
                               "float4 LightDefs(){return 1;}\n#endif\n",
                               "#ifndef SHADOW_DEFS\n#define SHADOW_DEFS\n"
                               "float ShadowDefs(){return 0.5;}\n#endif\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FolderInclude include(c.files);
    const Compiled compiled = Compile(main, "ps_5_0", nullptr, &include);
    EXPECT_EQ(compiled.hr, S_OK) << compiled.messages;
    // Shows that the second defs.hlsli was really asked for and not taken for the first because of
    // its name.
    EXPECT_NE(std::find(include.opened.begin(), include.opened.end(),
                        "shadow/defs.hlsli"),
              include.opened.end());
  }
}

// A header included twice is read twice unless the preprocessor would give
// nothing the second time: its guard around all of it without an #else or
// #elif of its own, or #pragma once where the preprocessor reaches it. The
// headers add terms to an array's length, which the reflection tells.
TEST(HlslCompile, IncludeShortcutsOnlyWhereThePreprocessorGivesNothing) {
  // The header is included between the brackets of an array size, so what each inclusion yields is
  // added up: a header that gives +1 both times makes V[0+1+1], an array of 2.
  const char main[] = "cbuffer B{float4 V[0\n#include \"h.hlsl\"\n"
                      "#include \"h.hlsl\"\n];};\n"
                      "float4 Main():SV_Target0{return V[0];}\n";
  const struct {
    const char *header;
    UINT elements;
  } cases[] = {
      {"#ifndef G\n#define G\n+1\n#endif\n", 1},
      {"// A guard.\n#ifndef G\n#define G\n#if 1\n+1\n#else\n+2\n#endif\n"
       "#endif // G\n",
       1},
      {"#pragma once\n+1\n", 1},
      {"#ifndef G\n#define G\n#pragma once\n+1\n#endif\n", 1},
      {"#ifndef G\n#define G\n+1\n#else\n+10\n#endif\n", 11},
      {"#ifndef G\n#define G\n+1\n#elif 1\n+10\n#endif\n", 11},
      {"#if 0\n#pragma once\n#endif\n+1\n", 2},
      {"#ifdef NOT_DEFINED\n#pragma once\n#endif\n+1\n", 2},
      {"+100\n#ifndef G\n#define G\n+1\n#endif\n", 201},
      {"#ifndef G\n#define G\n+1\n#endif\n+5\n", 11},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.header);
    RecordingInclude include;
    include.files = {{"h.hlsl", c.header}};
    const Compiled compiled = Compile(main, "ps_5_0", nullptr, &include);
    // ASSERT, as there is no code to reflect after a failure.
    ASSERT_EQ(compiled.hr, S_OK) << compiled.messages;
    const hlsltest::ReflectionPtr r = hlsltest::Reflect(compiled.code);
    ASSERT_TRUE(r);
    D3D11_SHADER_TYPE_DESC type{};
    ASSERT_EQ(r->GetConstantBufferByName("B")
                  ->GetVariableByName("V")
                  ->GetType()
                  ->GetDesc(&type),
              S_OK);
    // Elements is the length of the array, so it tells how much of the header was used each time
    // without looking at the preprocessed text.
    EXPECT_EQ(type.Elements, c.elements);
  }
}

// The guard of a header is found in time linear in its text: 20,000
// definitions inside one took seconds for every line.
TEST(HlslCompile, GuardAroundManyDefinitionsIsFoundQuickly) {
  // The guard's #endif is the last line, behind all the definitions, so finding out that the guard
  // spans the whole header means going through all of it.
  std::string header = "#ifndef BIG\n#define BIG\n";
  for (int i = 0; i < 20000; ++i)
    header += "#define D" + std::to_string(i) + " " + std::to_string(i) + "\n";
  header += "#endif\n";
  RecordingInclude include;
  include.files = {{"big.hlsl", header}};
  const auto start = std::chrono::steady_clock::now();
  // The header is included twice so that its guard matters, and the shader returns D19999, the
  // last definition, so it compiles only if the whole header was read.
  const Compiled compiled =
      Compile("#include \"big.hlsl\"\n#include \"big.hlsl\"\n"
              "float4 Main():SV_Target0{return D19999;}\n",
              "ps_5_0", nullptr, &include);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(compiled.hr, S_OK) << compiled.messages;
  // A loose bound that a search growing with the square of the number of lines would miss by far,
  // while a slow machine still stays within it.
  EXPECT_LT(seconds, 5.0);
}

TEST(HlslCompile, ErrorsInIncludesNameTheInclude) {
  RecordingInclude include;
  include.files = {{"bad.hlsl", "float4 F(){\n  return undefinedThing;\n}\n"}};
  const char text[] = "#include \"bad.hlsl\"\n"
                      "float4 Main():SV_Target0{return F();}\n";
  const Compiled c = Compile(text, "ps_5_0", nullptr, &include);
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_NE(c.messages.find("bad.hlsl(2,"), std::string::npos) << c.messages;
  // The include was opened once and has to be closed even though the error lies inside it.
  EXPECT_EQ(include.closed.size(), 1u);
}

} // namespace
