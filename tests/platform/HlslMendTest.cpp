// HlslMendTest.cpp: D3DCompile on valid texts of which glslang writes
// invalid SPIR-V (the compiler mends them; the draws are in
// GlMendedShaderTest.cpp), and the messages of what stays refused: the line
// of the offending statement, the reason of a link failure.
#include "tests/platform/HlslTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using hlsltest::Compile;
using hlsltest::Compiled;

namespace {

// Methods of structures that are not local variables: a constant-buffer
// member, a structured-buffer element, a static global, and a method that
// calls another on its own `this`.
TEST(HlslMend, MethodsOfNonLocalStructuresCompile) {
  const char text[] =
      "struct Light{float3 dir;float3 colour;\n"
      "  float3 Shade(float3 n){return colour*saturate(dot(n,dir));}\n"
      "  float3 Twice(float3 n){return Shade(n)*2;}};\n"
      "cbuffer Lights{Light sun;};\n"
      "struct Item{float4 v;float4 Scaled(float s){return v*s;}};\n"
      "StructuredBuffer<Item> Items;\n"
      "static Light moon={float3(0,0,1),float3(0.5,0.5,0.5)};\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{\n"
      "  float3 n=normalize(float3(p.xy,1));\n"
      "  return float4(sun.Shade(n)+sun.Twice(n)+moon.Shade(n),1)"
      "+Items[uint(p.x)].Scaled(2);}\n";
  const Compiled c = Compile(text, "ps_5_0");
  EXPECT_EQ(c.hr, S_OK) << c.messages;
}

// Methods that read nested members, index member arrays, copy a whole
// member structure, write members of a static global and of a read-write
// buffer's element, and are called on elements of a member array.
TEST(HlslMend, MethodsReachingIntoNonLocalStructuresCompile) {
  const char *const texts[] = {
      "struct Inner{float4 a;};\n"
      "struct Outer{Inner i;float4 k[2];\n"
      "  float4 Get(int n){return i.a+k[n];}\n"
      "  Inner Whole(){return i;}};\n"
      "cbuffer B{Outer o;};\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{\n"
      "  return o.Get(int(p.x)&1)+o.Whole().a;}\n",
      "struct Counter{float total;\n"
      "  void Add(float v){total+=v;}};\n"
      "static Counter c;\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{\n"
      "  c.total=0;c.Add(p.x);c.Add(p.y);return c.total;}\n",
      "struct Light{float3 dir;float3 colour;\n"
      "  float3 Shade(float3 n){return colour*saturate(dot(n,dir));}};\n"
      "cbuffer B{Light lights[4];uint count;};\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{float3 sum=0;\n"
      "  for(uint i=0;i<count;++i)sum+=lights[i].Shade(p.xyz);\n"
      "  return float4(sum,1);}\n",
  };
  for (const char *text : texts) {
    const Compiled c = Compile(text, "ps_5_0");
    EXPECT_EQ(c.hr, S_OK) << text << c.messages;
  }
  // A method that writes the members of a read-write buffer's element.
  const Compiled written =
      Compile("struct Item{float4 v;void Scale(float s){v*=s;}};\n"
              "RWStructuredBuffer<Item> Items;\n"
              "[numthreads(4,1,1)]void Main(uint3 id:SV_DispatchThreadID){\n"
              "  Items[id.x].Scale(2);}\n",
              "cs_5_0");
  EXPECT_EQ(written.hr, S_OK) << written.messages;
}

// A method that copies a member structure of 40 million elements out of
// a buffer is not mended into 40 million instructions: the text is refused
// with glslang's fault.
TEST(HlslMend, CopiesOfHugeStructuresAreRefused) {
  const Compiled c = Compile(
      "struct A{float4 v[4000];};struct B{A a[100];};struct C{B b[100];};\n"
      "struct Item{C c;C Get(){return c;}};\n"
      "StructuredBuffer<Item> Items;\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{\n"
      "  C c=Items[0].Get();return c.b[1].a[2].v[3];}\n",
      "ps_5_0");
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_NE(c.messages.find("glslang made invalid SPIR-V of this text"),
            std::string::npos)
      << c.messages;
}

TEST(HlslMend, GathersWithoutOffsetCompile) {
  const char text[] =
      "Texture2D<float> T;\nSamplerComparisonState C;\nSamplerState S;\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{\n"
      "  return T.GatherCmp(C,p.xy,0.5)+T.GatherCmpRed(C,p.xy,0.5)"
      "+T.Gather(S,p.xy)+T.GatherRed(S,p.xy);}\n";
  const Compiled c = Compile(text, "ps_5_0");
  EXPECT_EQ(c.hr, S_OK) << c.messages;
}

// Offsets made of loop counters: the loops are unrolled without [unroll];
// a loop that asks to stay one ([loop]) is refused at the line of its
// sample, which is not the last statement of the loop.
TEST(HlslMend, SampleOffsetsOfLoopCountersCompileUnlessLoopIsAsked) {
  const char nested[] =
      "Texture2D<float4> T;\nSamplerState S;\n"
      "float4 Main(float4 p:SV_Position):SV_Target0{float4 sum=0;\n"
      "  for(int y=-1;y<=1;++y)\n"
      "    for(int x=-1;x<=1;++x)\n"
      "      sum+=T.SampleLevel(S,p.xy/16,0,int2(x,y));\n"
      "  return sum/9;}\n";
  const Compiled c = Compile(nested, "ps_5_0");
  EXPECT_EQ(c.hr, S_OK) << c.messages;

  const char looped[] = "Texture2D<float4> T;\nSamplerState S;\n"
                        "float4 Main(float4 p:SV_Position):SV_Target0{\n"
                        "  float4 sum=0;\n"
                        "  [loop] for(int x=-2;x<=2;++x){\n"
                        "    float4 c=T.Sample(S,p.xy/16,int2(x,0));\n"
                        "    sum+=c*0.5;\n"
                        "  }\n"
                        "  return sum;}\n";
  const Compiled l = Compile(looped, "ps_5_0");
  EXPECT_EQ(l.hr, E_FAIL);
  EXPECT_EQ(l.messages.rfind("memory(6,1): error: glslang made invalid SPIR-V "
                             "of this text: ",
                             0),
            0u)
      << l.messages;
}

// Loops that leave early whose exits cannot be made flags (no condition
// of their own, a `continue` inside a `switch`) stay refused on the line of
// their sample.
TEST(HlslMend, EarlyExitsThatCannotBeUnrolledAreRefusedOnTheirLine) {
  const char *loops[] = {
      "  for(int i=0;;i++){if(i>4)break;\n"
      "    s+=T.Sample(S,p.xy,int2(i,0));}\n",
      "  for(int i=0;i<4;i++){switch(i){case 1:continue;default:break;}\n"
      "    s+=T.Sample(S,p.xy,int2(i,0));}\n"};
  for (const char *loop : loops) {
    const std::string text = std::string("Texture2D<float4> T;\n"
                                         "SamplerState S;\n"
                                         "float4 Main(float4 p:SV_Position):"
                                         "SV_Target0{float4 s=0;\n") +
                             loop + "  return s;}\n";
    const Compiled c = Compile(text, "ps_5_0");
    EXPECT_EQ(c.hr, E_FAIL) << text;
    EXPECT_EQ(c.messages.rfind("memory(5,1): error: glslang made invalid "
                               "SPIR-V of this text: ",
                               0),
              0u)
        << c.messages;
  }
}

// Comparison gathers of another channel than red are refused on their line
// with one message that names what to write instead.
TEST(HlslMend, ComparisonGathersOfOtherChannelsAreRefusedOnTheirLine) {
  for (const char *channel : {"Green", "Blue", "Alpha"}) {
    const std::string text =
        std::string("Texture2D<float4> T;\nSamplerComparisonState C;\n"
                    "float4 Main(float4 p:SV_Position):SV_Target0{\n"
                    "  float4 a=T.GatherCmp(C,p.xy,0.5);\n"
                    "  return a+T.GatherCmp") +
        channel + "(C,p.xy,0.5,int2(1,0));}\n";
    const Compiled c = Compile(text, "ps_5_0");
    EXPECT_EQ(c.hr, E_FAIL);
    EXPECT_EQ(c.messages,
              std::string("memory(5,1): error: GatherCmp") + channel +
                  " is not supported: comparison gathers compare "
                  "the red channel only here (GatherCmp, "
                  "GatherCmpRed); gather the channel (Gather" +
                  channel + ") and compare its four values in the shader\n");
  }
}

// Loops are unrolled up to 1024 iterations in all, as Direct3D's compiler
// unrolls them; a longer one is refused at once, saying why.
TEST(HlslMend, LoopsAreUnrolledUpToTheLimit) {
  auto text = [](int outer, int inner) {
    return "Texture2D<float4> T;\nSamplerState S;\n"
           "float4 Main(float4 p:SV_Position):SV_Target0{float4 s=0;\n"
           "  for(int y=0;y<" +
           std::to_string(outer) + ";++y)for(int x=" + std::to_string(inner) +
           ";x>0;x-=2)\n"
           "    s+=T.SampleLevel(S,p.xy,0,int2(x&7,y&7));\n"
           "  return s;}\n";
  };
  const Compiled within = Compile(text(32, 64), "ps_5_0");
  EXPECT_EQ(within.hr, S_OK) << within.messages;
  const auto start = std::chrono::steady_clock::now();
  const Compiled beyond = Compile(text(1000, 1000), "ps_5_0");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(beyond.hr, E_FAIL);
  EXPECT_NE(beyond.messages.find("memory(5,1): error: glslang made invalid "
                                 "SPIR-V of this text: "),
            std::string::npos)
      << beyond.messages;
  EXPECT_NE(beyond.messages.find("unrolled up to 1024 iterations"),
            std::string::npos)
      << beyond.messages;
  // Nor are loops marked [unroll] beyond the limit.
  std::string marked = text(100, 1000);
  marked.replace(marked.find("for(int x"), 3, "[unroll] for");
  marked.replace(marked.find("for(int y"), 3, "[unroll] for");
  const auto again = std::chrono::steady_clock::now();
  const Compiled unrolled = Compile(marked, "ps_5_0");
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(1));
  EXPECT_EQ(unrolled.hr, E_FAIL) << marked;
}

// An entry point that shares its name with a helper of other parameters:
// the refusal says so and where both are.
TEST(HlslMend, OverloadedEntryPointIsExplained) {
  const char text[] = "float4 Main(float2 uv){return uv.xyxy;}\n"
                      "\n"
                      "float4 Main(float4 p:SV_Position):SV_Target0{\n"
                      "  return Main(p.xy);\n"
                      "}\n";
  const Compiled c = Compile(text, "ps_5_0");
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_NE(c.messages.find("overloaded"), std::string::npos) << c.messages;
  EXPECT_NE(c.messages.find("memory(1,"), std::string::npos) << c.messages;
  EXPECT_NE(c.messages.find("memory(3,"), std::string::npos) << c.messages;
}

} // namespace
