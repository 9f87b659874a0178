// HlslLimitsTest.cpp: texts that the compiler accepted and that then
// crashed or stalled the compile server or the program, refused on their
// line, soon, or compiled into what the program takes: array sizes glslang cannot read, signatures and arrays
// beyond Direct3D's limits, functions deeper than the GL translator
// takes, macros nested deeper than the count follows or hidden from it,
// and texts the rewriters read once per fragment.
#include "tests/platform/D3DX9TestSupport.h"
#include "tests/platform/GlTestSupport.h"
#include "tests/platform/HlslTestSupport.h"

#include "platform/src/hlsl/TranslationLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A macro of `depth` levels: `#define A<i> A<i-1>`, each on its line.
std::string Chain(int depth) {
  std::string text = "#define A0 1\n";
  for (int i = 1; i <= depth; ++i)
    text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) +
            "\n";
  return text;
}

// `name(` `depth` times, `1`, then the brackets closed.
std::string Nested(const std::string &name, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += name + "(";
  text += "1";
  return text + std::string(static_cast<std::size_t>(depth), ')');
}

// Macros that double 39 times, the lines ended by `end`.
std::string Doubling(const std::string &prefix, const std::string &end) {
  std::string text = "#define " + prefix + "0 1" + end;
  for (int i = 1; i <= 39; ++i)
    text += "#define " + prefix + std::to_string(i) + " " + prefix +
            std::to_string(i - 1) + "+" + prefix + std::to_string(i - 1) + end;
  return text;
}

std::string Repeated(const std::string &fragment, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += fragment;
  return text;
}

// A pixel shader that samples `n` times at offsets of its loop's counter.
std::string OffsetLoop(int n) {
  return "Texture2D Tex; SamplerState Smp;\n"
         "float4 Main(float2 uv : TEXCOORD0) : SV_Target {\n"
         "  float4 acc = 0;\n  [unroll] for (int i = 0; i < " +
         std::to_string(n) +
         "; i++)\n"
         "    acc += Tex.Sample(Smp, uv, int2(i % 16 - 8, 0));\n"
         "  return acc;\n}\n";
}

// A pixel shader of `count` ifs in a row (count + 1 levels of the GL
// translator's recursion); at p.x = c + 0.5 those with i - 400 < c + 0.5
// add one.
std::string Ifs(int count) {
  std::string text = "float4 Main(float4 p : SV_Position) : SV_Target0 {\n"
                     "  float x = 0;\n";
  for (int i = 0; i < count; ++i)
    text += "  if (p.x > " + std::to_string(i) + " - 400) x += 1;\n";
  return text + "  return x;\n}\n";
}

const char kPixelMain[] = "float4 Main():SV_Target0{return 0;}\n";

struct SRefusal {
  const char *name;
  const char *profile;
  std::string text;
  std::string include;
  // The line named: a declaration's, or the first that uses an array
  // (glslang keeps no line of a declaration without an initializer).
  int line;
  const char *message; // a part of the message on that line
};

void ExpectRefused(const SRefusal &c, const hlsltest::Compiled &compiled) {
  EXPECT_EQ(compiled.hr, E_FAIL);
  EXPECT_TRUE(compiled.code.empty());
  const std::string at = "memory(" + std::to_string(c.line) + ",";
  EXPECT_NE(compiled.messages.find(at), std::string::npos)
      << compiled.messages;
  EXPECT_NE(compiled.messages.find(c.message), std::string::npos)
      << compiled.messages;
}

} // namespace

// Each text crashed the compile server (signal 11), compiled into a shader
// the program could not create, or ran to the deadline.
TEST(HlslLimits, HostileTextsAreRefusedOnTheirLine) {
  std::vector<SRefusal> cases;
  for (const char *size :
       {"%3", "*3", "/", ")", "3)", "<", "3:", "?", "%", "1 2", "(1"})
    cases.push_back({"array size", "ps_5_0",
                     std::string("struct V{};\nfloat4 F(V v[") + size +
                         "]){return 0;}\n" + kPixelMain,
                     "", 2, "in the parameters of F"});
  const std::string parameter =
      "float4 Main(float a[SIZE] : A) : SV_Position { return a[0]; }\n";
  const auto entry = [&](const std::string &size) {
    std::string text = "\n" + parameter;
    return text.replace(text.find("SIZE"), 4, size);
  };
  cases.push_back({"entry array of -1", "vs_5_0", entry("-1"), "", 2,
                   "is not positive (-1)"});
  cases.push_back({"entry array of 0", "vs_5_0", entry("2-2"), "", 2,
                   "is not positive (0)"});
  cases.push_back({"entry array of 10000000", "vs_5_0", entry("10000000"), "",
                   2, "has 10000000 elements; a signature holds at most 32"});
  cases.push_back({"entry array of 33", "vs_5_0", entry("33"), "", 2,
                   "has 33 elements; a signature holds at most 32"});
  cases.push_back({"static array of 2^28", "ps_5_0",
                   "static float Big[268435455];\nfloat4 Main(uint i : I) : "
                   "SV_Target0 { Big[i] = 1; return Big[i / 2]; }\n",
                   "", 2, "the array Big needs 268435455 temporary registers"});
  cases.push_back({"local array of 2^24", "ps_5_0",
                   "float4 Main(uint i : I) : SV_Target0 {\n"
                   "  float a[16777216];\n  a[i] = 1; return a[i / 2]; }\n",
                   "", 3, "the array a needs 16777216 temporary registers"});
  cases.push_back({"group-shared 400 MB", "cs_5_0",
                   "RWBuffer<float> O;\ngroupshared float g[100000000];\n"
                   "[numthreads(1,1,1)] void Main(uint i : SV_GroupIndex) "
                   "{ g[i] = 1; O[i] = g[i / 2]; }\n",
                   "", 3, "the group-shared variables need 400000000 bytes"});
  cases.push_back({"group-shared a float beyond 32 KB", "cs_5_0",
                   "RWBuffer<float> O;\ngroupshared float4 h[2048];\n"
                   "groupshared float g;\n"
                   "[numthreads(1,1,1)] void Main(uint i : SV_GroupIndex) "
                   "{ h[i] = 1; g = 2; O[i] = h[i / 2].x + g; }\n",
                   "", 4, "need 32772 bytes (with g); a thread group shares "
                   "at most 32768"});
  cases.push_back({"2000 ifs in a row", "ps_5_0", Ifs(2000), "", 1,
                   "the control flow of the function Main is 2001 blocks deep"});
  const std::string use = "float4 Main():SV_Target0{\nreturn ";
  cases.push_back({"chain of 12000 macros", "ps_5_0",
                   Chain(12000) + use + "A12000;}\n", "", 12003,
                   "the macros nest more than 256 deep (at A12000)"});
  cases.push_back({"F(F(...)) 12000 deep", "ps_5_0",
                   "#define F(x) x\n" + use + Nested("F", 12000) + ";}\n", "",
                   3, "the macros nest more than 256 deep (at F)"});
  cases.push_back({"M(M(...)) 4000 deep", "ps_5_0",
                   "#define M(x) x\n" + use + Nested("M", 4000) + ";}\n", "",
                   3, "the macros nest more than 256 deep (at M)"});
  cases.push_back({"doubling macros with lone CR line ends", "ps_5_0",
                   Doubling("A", "\r") + use + "A39;}\n", "", 42,
                   "the macros expand to more than"});
  cases.push_back({"a macro's name after a number", "ps_5_0",
                   Doubling("B", "\n") + use + "0B39;}\n", "", 42,
                   "the macros expand to more than"});
  cases.push_back({"a macro of an include nested 34 deep", "ps_5_0",
                   "#include \"a.hlsl\"\n" + use + Nested("D", 34) + ";}\n",
                   "#define D(x) x x\n", 3, "the macros expand to more than"});
  for (const char *size : {"X-0", "X+1", "(X)", "ps_-0"})
    cases.push_back({"a name declared nowhere in an array size", "vs_5_0",
                     std::string("\nfloat4 Main(float a[") + size +
                         "] : A) : SV_Position { return 0; }\n",
                     "", 2, "which is declared nowhere"});
  for (const char *argument : {"int ++k", "uint--", "float1 --k"})
    cases.push_back({"an increment after a scalar type's keyword", "ps_5_0",
                     std::string("float F(float a,float b){return a+b;}\n"
                                 "float4 Main():SV_Target0{int k=0;\n"
                                 "  return F(1, ") +
                         argument + ");}\n",
                     "", 3, "is not a variable"});
  for (const SRefusal &c : cases) {
    SCOPED_TRACE(c.name);
    hlsltest::RecordingInclude include;
    include.files = {{"a.hlsl", c.include}};
    ExpectRefused(c, hlsltest::Compile(c.text, c.profile, nullptr, &include));
  }
  // The array sizes also through D3DX 9.
  for (const char *size : {"%3", "*3", "/", "3)", "?"}) {
    SCOPED_TRACE(size);
    const d3dx9test::Compiled compiled = d3dx9test::Compile(
        std::string("struct V{};\nfloat4 F(V v[") + size + "]){return 0;}\n" +
            kPixelMain,
        "ps_3_0");
    EXPECT_EQ(compiled.hr, E_FAIL);
    EXPECT_NE(compiled.messages.find("(2,1): error: an array size in the "
                                     "parameters of F is not a constant "
                                     "expression"),
              std::string::npos)
        << compiled.messages;
  }
}

// What lies within the limits still compiles: sizes of every operator and
// cast, 32 signature elements, 32 KB shared, 4096 registers of an array,
// macros nested 200 deep, numbers with suffixes, a loop of 1,024 samples.
TEST(HlslLimits, TextsWithinTheLimitsCompile) {
  const std::string use = "float4 Main():SV_Target0{\nreturn ";
  const struct {
    const char *name;
    const char *profile;
    std::string text;
  } cases[] = {
      {"sizes of calls, casts, conditions", "ps_5_0",
       "static const int N = 4;\n"
       "float F(float a[(int)2 + -N % 3], float b[N > 2 ? (N - 1) : 1],\n"
       "float c[~-N]) { return a[0] + b[0] + c[0]; }\n"
       "float4 Main() : SV_Target0 { float a[1], b[3], c[3];\n"
       "a[0] = b[0] = c[0] = 1; return F(a, b, c); }\n"},
      {"32 signature elements", "vs_5_0",
       "float4 Main(float a[32] : A) : SV_Position { return a[31]; }\n"},
      {"32 KB shared", "cs_5_0",
       "RWBuffer<float> O;\ngroupshared float4 h[2048];\n"
       "[numthreads(1,1,1)] void Main(uint i : SV_GroupIndex) "
       "{ h[i] = 1; O[i] = h[i / 2].x; }\n"},
      {"an array of 4096 registers", "ps_5_0",
       "float4 Main(uint i : I) : SV_Target0 {\n"
       "  float4 a[4096];\n  a[i] = 1; return a[i / 2]; }\n"},
      {"macros nested 200 deep", "ps_5_0",
       Chain(200) + "#define F(x) x\n" + use + "A200 + " + Nested("F", 200) +
           ";}\n"},
      {"numbers with suffixes and exponents", "ps_5_0",
       "#define f 2\n" + use + "1.0f + 1e3 + 0x1Fu + 2.5e-1f + 1.5h;}\n"},
      {"an offset loop of 1024", "ps_5_0", OffsetLoop(1024)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const hlsltest::Compiled compiled = hlsltest::Compile(c.text, c.profile);
    EXPECT_EQ(compiled.hr, S_OK) << compiled.messages;
  }
}

// Invalid texts of repeated fragments that the rewriters read to their end
// at every fragment (30,000 fragments ran to the deadline), and template
// arguments nested as deep (glslang's parser overflowed its stack): refused
// soon.
TEST(HlslLimits, RepeatedFragmentsAreReadOnce) {
  for (const std::string &fragment :
       {std::string("if(a)b else c "), std::string("SamplerState S["),
        std::string("x]._m00 "), std::string("StructuredBuffer<")}) {
    SCOPED_TRACE(fragment);
    const hlsltest::Compiled compiled =
        hlsltest::Compile(Repeated(fragment, 30000) + kPixelMain, "ps_5_0");
    EXPECT_EQ(compiled.hr, E_FAIL);
    EXPECT_EQ(compiled.messages.find("did not finish"), std::string::npos)
        << compiled.messages.substr(0, 300);
    EXPECT_EQ(compiled.messages.find("crashed"), std::string::npos)
        << compiled.messages.substr(0, 300);
  }
}

namespace {

using gltest::Ref;

class HlslLimitsGl : public gltest::GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    CreateGlDevice(4, 4);
  }
};

} // namespace

// The unrolled loop of 1,024 samples, whose chain of 2,050 blocks crashed
// the program at the shader's creation, is created; a function as deep as
// the compiler lets through is created and draws (2,000 ifs in a row
// crashed the program too; one level more is refused).
TEST_F(HlslLimitsGl, DeepFunctionsAcceptedAreCreatedAndDraw) {
  EXPECT_TRUE(PixelShader(OffsetLoop(1024)));
  const int deepest = int(platform::hlsl::kTranslationDepthLimit) - 1;
  EXPECT_EQ(hlsltest::Compile(Ifs(deepest + 1), "ps_5_0").hr, E_FAIL);
  Ref<ID3D11PixelShader> pixel = PixelShader(Ifs(deepest));
  ASSERT_TRUE(pixel);
  Ref<ID3D11VertexShader> triangle = VertexShader(
      "float4 Main(uint id:SV_VertexID):SV_Position{\n"
      "  float2 uv=float2((id<<1)&2,id&2);return "
      "float4(uv*float2(2,-2)+float2(-1,1),0,1);}\n");
  Ref<ID3D11Texture2D> out = Texture2D(d3dtest::TextureDesc(
      4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> target = TargetView(out.Get());
  ID3D11RenderTargetView *rtv = target.Get();
  m_context->OMSetRenderTargets(1, &rtv, nullptr);
  Viewport(4, 4);
  m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  m_context->VSSetShader(triangle.Get(), nullptr, 0);
  m_context->PSSetShader(pixel.Get(), nullptr, 0);
  m_context->Draw(3, 0);
  const std::vector<float> pixels = ReadFloats(out.Get());
  ASSERT_EQ(pixels.size(), 4u * 4 * 4);
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(pixels[std::size_t(c) * 4], float(std::min(deepest, 401 + c)))
        << "column " << c;
}
