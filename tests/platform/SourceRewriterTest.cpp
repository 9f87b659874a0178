// SourceRewriterTest.cpp: the HLSL rewrites made before glslang parses.
#include "platform/src/hlsl/SourceRewriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>

using platform::hlsl::ResourceKind;
using platform::hlsl::RewriteHlslSource;

namespace {

struct RewriteCase {
  const char *input;
  const char *expected;
};

// Keeps the test names free of the texts.
void PrintTo(const RewriteCase &, std::ostream *os) { *os << "text"; }

class SourceRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(SourceRewrite, RewritesTheConstruct) {
  EXPECT_EQ(RewriteHlslSource(GetParam().input, nullptr), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceRewrite,
    ::testing::Values(
        // One-component vectors become scalars, except inside cbuffers.
        RewriteCase{"out float1 I3:TEXCOORD3){I3.x=1;",
                    "out float I3:TEXCOORD3){I3.x=1;"},
        RewriteCase{"cbuffer C{float1 A;};float1 B;",
                    "cbuffer C{float1 A;};float B;"},
        RewriteCase{"int1 a; uint1 b; float1x3 m; myfloat1 c;",
                    "int a; uint b; float1x3 m; myfloat1 c;"},
        // Matrix swizzles: columns read through transpose, rows indexed.
        RewriteCase{"float3 c=M._m01_m11_m21;",
                    "float3 c=transpose(M)[1].xyz;"},
        RewriteCase{"float3 c=M._12_22_32;", "float3 c=transpose(M)[1].xyz;"},
        RewriteCase{"float3 c=M._11_21_31;", "float3 c=transpose(M)[0].xyz;"},
        RewriteCase{"float c=M._m01_m11_m21.y;", "float c=M._m11;"},
        RewriteCase{"M._m01_m11_m21.y=v;", "M._m11=v;"},
        RewriteCase{"M._m01_m11_m21=v;", "M._m01_m11_m21=v;"},
        RewriteCase{"M._12_22_32=v;", "M._m01_m11_m21=v;"},
        RewriteCase{"float2 r=M._m10_m12;", "float2 r=M[1].xz;"},
        RewriteCase{"M._m10_m12=v;", "M[1].xz=v;"},
        RewriteCase{"x=a.b[i].M._m00_m10.yx;", "x=transpose(a.b[i].M)[0].yx;"},
        RewriteCase{"x=mul(A,B)._m00_m10;", "x=transpose(mul(A,B))[0].xy;"},
        RewriteCase{"x=-(A+B)._m02_m12;", "x=-transpose((A+B))[2].xy;"},
        RewriteCase{"return M._m00_m11;", "return float2((M)._m00,(M)._m11);"},
        RewriteCase{"x=V[1]._m01_m11_m21_m31;", "x=transpose(V[1])[1].xyzw;"},
        // A repeated expression is repeated on one line, without comments;
        // one that changes something is left to the compiler as written.
        RewriteCase{"v=A[/*c*/ i ]._m00_m11;",
                    "v=float2((A[/*c*/ i ])._m00,(A[ i ])._m11);"},
        RewriteCase{"v=A[i++]._m00_m11;", "v=A[i++]._m00_m11;"},
        RewriteCase{"v=A[j=i]._m00_m11;", "v=A[j=i]._m00_m11;"},
        RewriteCase{"v=A[i++]._m00_m10;", "v=transpose(A[i++])[0].xy;"},
        // So is one holding a string, whose text may look like code, or a
        // character that belongs to no expression; comparisons are copied.
        RewriteCase{"v=F(\"A[i++]\",M)._m00_m11;",
                    "v=F(\"A[i++]\",M)._m00_m11;"},
        RewriteCase{"v=A[$i]._m00_m11;", "v=A[$i]._m00_m11;"},
        RewriteCase{"v=A[i==j]._m00_m11;",
                    "v=float2((A[i==j])._m00,(A[i==j])._m11);"},
        // A read holding another one that was copied is not copied again;
        // rewrites that start together nest, the later one outside.
        RewriteCase{"x=R[i]._m00_m11[j]._m00_m11;",
                    "x=float2((R[i])._m00,(R[i])._m11)[j]._m00_m11;"},
        RewriteCase{"x=R[i]._m00_m10[j]._m00_m11;",
                    "x=float2((transpose(R[i])[0].xy[j])._m00,(transpose(R[i])"
                    "[0].xy[j])._m11);"},
        RewriteCase{"x=R[i]._m00_m11[j]._m00_m10;",
                    "x=transpose(float2((R[i])._m00,(R[i])._m11)[j])[0].xy;"},
        // Not matrix swizzles, or out of range: left alone.
        RewriteCase{"x=v.xy; y=1.5; s._mine=2;", "x=v.xy; y=1.5; s._mine=2;"},
        RewriteCase{"x=M._m00_m10.z;", "x=M._m00_m10.z;"},
        // Indexed system values lose the index 0 that glslang rejects.
        RewriteCase{"float4 p:SV_POSITION0, float4 q:sv_Position0",
                    "float4 p:SV_POSITION, float4 q:sv_Position"},
        RewriteCase{"out float4 c:SV_Target0, float d:SV_ClipDistance0",
                    "out float4 c:SV_Target0, float d:SV_ClipDistance0"},
        // Read-write resource parameters lose inout; others keep it.
        RewriteCase{"void W(inout RWTexture2D<float4> T,inout float4 c){}",
                    "void W( RWTexture2D<float4> T,inout float4 c){}"},
        RewriteCase{"void W(inout RWStructuredBuffer<S> B){}inout RWx;",
                    "void W( RWStructuredBuffer<S> B){}inout RWx;"},
        // Empty sampler blocks lose their braces; columns stay put.
        RewriteCase{"SamplerState NSampler{};\nSamplerComparisonState C : "
                    "register(s1){};",
                    "SamplerState NSampler  ;\nSamplerComparisonState C : "
                    "register(s1)  ;"},
        // Comments, strings and include names are not code.
        RewriteCase{"// M._m00_m10 float1\n/* float1 */ \"float1\"\n#include "
                    "\"a._m00_m10\"\nfloat1 x;",
                    "// M._m00_m10 float1\n/* float1 */ \"float1\"\n#include "
                    "\"a._m00_m10\"\nfloat x;"}));

TEST(SourceRewriter, KeepsLineBreaks) {
  const std::string text = "float3 c=\nM._m01_m11_m21;\nfloat1 x;\n";
  const std::string out = RewriteHlslSource(text, nullptr);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
}

TEST(SourceRewriter, KeepsLineBreaksInsideRewrittenSwizzles) {
  // Texts that once lost or repeated line breaks, so that compiler
  // messages pointed at the wrong lines.
  const RewriteCase cases[] = {
      {"f.\n_21", "f._m10\n"},
      {"float3 a = M.\n_m00_m10_m20;", "float3 a = transpose(M)[0].xyz\n;"},
      {"float2 v = A[\n1]._m00_m11;",
       "float2 v = float2((A[\n1])._m00,(A[ 1])._m11);"},
      {"x = M.\n_m10_m12;", "x = M[1].xz\n;"},
  };
  for (const RewriteCase &c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(RewriteHlslSource(c.input, nullptr), c.expected);
  }
}

TEST(SourceRewriter, ChainedReadsGrowTheTextLinearly) {
  // Found by fuzzing: each read of a chain copied the copies before it,
  // four times over.
  std::string text = "x=R[i]";
  for (int i = 0; i < 40; ++i)
    text += "._m00_m10_m11_m22[i]";
  text += ";";
  const std::string out = RewriteHlslSource(text, nullptr);
  EXPECT_LT(out.size(), 2 * text.size()) << out;
  EXPECT_EQ(out.rfind("x=float4((R[i])._m00,(R[i])._m10,(R[i])._m11,(R[i])."
                      "_m22)[i]._m00_m10_m11_m22[i]",
                      0),
            0u)
      << out;
}

TEST(SourceRewriter, FindsGlobalBufferDeclarations) {
  std::map<std::string, ResourceKind> kinds;
  RewriteHlslSource("StructuredBuffer<float4> SB;\n"
                    "RWStructuredBuffer<S> RWSB : register(u1);\n"
                    "ByteAddressBuffer BAB;\nRWByteAddressBuffer RWBAB;\n"
                    "AppendStructuredBuffer<uint> A;\n"
                    "void F(StructuredBuffer<float> Param){}\n",
                    &kinds);
  const std::map<std::string, ResourceKind> expected = {
      {"SB", ResourceKind::Structured},
      {"RWSB", ResourceKind::ReadWriteStructured},
      {"BAB", ResourceKind::ByteAddress},
      {"RWBAB", ResourceKind::ReadWriteByteAddress},
      {"A", ResourceKind::AppendStructured}};
  EXPECT_EQ(kinds, expected);
}

TEST(SourceRewriter, SurvivesUnbalancedText) {
  // Bad input gets whatever rewriting applies, never a crash.
  for (const char *text : {"M._m00_m10", ")._m00_m10", "]._m00_m10", "(((",
                           "\"unterminated", "/* open", "._m00_m10_m20_m30_m01",
                           "SamplerState S[", "StructuredBuffer<float4"})
    EXPECT_NO_THROW(RewriteHlslSource(text, nullptr)) << text;
}

} // namespace
