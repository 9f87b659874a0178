// GlMendedShaderTest.cpp: valid HLSL of which glslang writes invalid
// SPIR-V, mended by the compiler, draws on the OpenGL executor what the
// same shader written another way draws: methods of structures that are
// not local variables, gathers without an offset, sample offsets made of
// the counters of loops without [unroll].
#include "tests/platform/GlTestSupport.h"
#include "tests/platform/support/ImageCompare.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace gltest;
using d3dtest::TextureDesc;

namespace {

// Compiles pairs of pixel shader texts and compares the float images they draw. A test builds one
// text in the form under test and a plainer one with the same arithmetic, makes the resources both
// read, and hands them to ExpectSamePixels, which compiles both and calls Draw for each. Draw
// binds everything at slot 0, covers a fresh target with one triangle, reads it back and clears
// the context, so no bound state passes from one draw to the next. Several texts spell this size
// as the literal 16.0, so they have to change with it.
constexpr UINT kSize = 16;

// Needs no vertex buffer or input layout: ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), hence the
// clip positions (-1,1), (3,1) and (-1,-3). The triangle covers the whole target and the excess is
// clipped away.
const char kMendedTriangle[] = "float4 Main(uint id:SV_VertexID):SV_Position{\n"
                               "  float2 uv=float2((id<<1)&2,id&2);return "
                               "float4(uv*float2(2,-2)+float2(-1,1),0,1);}\n";

class GlMendedShader : public GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    CreateGlDevice(kSize, kSize);
  }
  void TearDown() override {
    // The shader is dropped before the base tears down, so the fixture itself no longer holds it
    // by then.
    m_fullScreen = {};
    GlTest::TearDown();
  }

  // A kSize x kSize texture of `format` (R32_FLOAT or R32G32B32A32_FLOAT)
  // whose values vary from texel to texel.
  Ref<ID3D11ShaderResourceView> Texture(DXGI_FORMAT format) {
    // Every format but R32_FLOAT is taken to have four float channels; one with another texel size
    // would not fit the row pitch below.
    const UINT channels = format == DXGI_FORMAT_R32_FLOAT ? 1 : 4;
    std::vector<float> texels(kSize * kSize * channels);
    // 7 and 11 share no factor, so the values walk through all eleven tenths: 0, 0.7, 0.3, 1.0,
    // 0.6 and so on. Eleven does not divide the length of a row either, so neighbouring rows
    // differ: with one channel the second row starts at (16*7)%11 = 2, which is 0.2.
    for (UINT i = 0; i < texels.size(); ++i)
      texels[i] = float((i * 7) % 11) / 10.0f;
    // The row pitch is in bytes, 4 for each float: 64 with one channel, 256 with four.
    const D3D11_SUBRESOURCE_DATA data{texels.data(), kSize * 4 * channels, 0};
    Ref<ID3D11Texture2D> texture = Texture2D(
        TextureDesc(kSize, kSize, format, D3D11_BIND_SHADER_RESOURCE), &data);
    return ResourceView(texture.Get());
  }

  Ref<ID3D11SamplerState> PointClampSampler() {
    // Point filtering returns one texel unblended, and clamping makes an offset past the border
    // read the edge texel. At uv=p.xy/16.0 the coordinate is a texel centre, so the offset (-1,0)
    // reads exactly the left neighbour, or texel 0 again in column 0.
    D3D11_SAMPLER_DESC desc = d3dtest::LinearWrapSamplerDesc();
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    desc.AddressU = desc.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
    return Sampler(desc);
  }

  // What `pixel` draws full-screen with `view`, `sampler` and `constants`
  // bound at slot 0.
  std::vector<float> Draw(ID3D11PixelShader *pixel,
                          ID3D11ShaderResourceView *view,
                          ID3D11SamplerState *sampler,
                          ID3D11Buffer *constants) {
    // Compiled at the first draw and kept, so the later draws of a test reuse it.
    if (!m_fullScreen)
      m_fullScreen = VertexShader(kMendedTriangle);
    // A float target keeps values above 1 and does not round to 8 bits; NamesInsideNamespaces, for
    // one, draws a blue of 3.0 at its first pixel.
    Ref<ID3D11Texture2D> out =
        Texture2D(TextureDesc(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
                              D3D11_BIND_RENDER_TARGET));
    Ref<ID3D11RenderTargetView> target = TargetView(out.Get());
    ID3D11RenderTargetView *rtv = target.Get();
    m_context->OMSetRenderTargets(1, &rtv, nullptr);
    Viewport(kSize, kSize);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(m_fullScreen.Get(), nullptr, 0);
    m_context->PSSetShader(pixel, nullptr, 0);
    // A null view, sampler or buffer leaves its slot empty, which suits the shaders that declare
    // no such resource.
    m_context->PSSetShaderResources(0, 1, &view);
    m_context->PSSetSamplers(0, 1, &sampler);
    m_context->PSSetConstantBuffers(0, 1, &constants);
    m_context->Draw(3, 0);
    std::vector<float> pixels = ReadFloats(out.Get());
    // Runs after the readback and unbinds the target, the shaders and the inputs, so the next draw
    // starts from the default state.
    m_context->ClearState();
    return pixels;
  }

  // Both texts compile and draw the same pixels, which are not all alike.
  void ExpectSamePixels(const std::string &mended, const std::string &written,
                        ID3D11ShaderResourceView *view,
                        ID3D11SamplerState *sampler,
                        ID3D11Buffer *constants = nullptr) {
    Ref<ID3D11PixelShader> a = PixelShader(mended);
    Ref<ID3D11PixelShader> b = PixelShader(written);
    // A failed assertion returns from this helper only; a test that loops over cases still goes on
    // to the next one.
    ASSERT_TRUE(a) << mended;
    ASSERT_TRUE(b) << written;
    const std::vector<float> expected = Draw(b.Get(), view, sampler, constants);
    const std::vector<float> actual = Draw(a.Get(), view, sampler, constants);
    ASSERT_EQ(expected.size(), kSize * kSize * 4);
    // Each channel is compared with the same channel of the first pixel, for example expected[9],
    // the green of the third pixel, with expected[1]. Without this check two blank images would
    // agree and the test would pass.
    bool varies = false;
    for (std::size_t i = 4; i < expected.size(); ++i)
      varies = varies || expected[i] != expected[i % 4];
    EXPECT_TRUE(varies) << "a flat image shows nothing";
    reftest::SCompareOptions exact;
    // Leaves room for rounding where the two texts add or multiply in another order. One tap that
    // is wrong by a single step of 0.1 still moves a sum divided by 9 by about 0.011, far above
    // this.
    exact.tolerance = 1e-6f;
    EXPECT_EQ(
        reftest::CompareImages(kSize, kSize, expected, actual, nullptr, exact),
        "");
  }

  Ref<ID3D11VertexShader> m_fullScreen;
};

// A method called on a constant-buffer member and on a static global, and
// one that copies a whole member structure of a constant-buffer member,
// each read through the members themselves in the written text.
TEST_F(GlMendedShader, MethodsOfConstantBufferMembersAndStaticGlobals) {
  // Both texts share everything up to the return statement, so a difference in the image can only
  // come from how the members are reached. The normal n changes with the pixel position, which
  // keeps the image from being flat.
  const std::string head =
      "struct Light{float3 dir;float3 colour;\n"
      "  float3 Shade(float3 n){return colour*saturate(dot(n,dir));}};\n"
      "struct Rig{Light key;float4 tint;\n"
      "  float3 Lit(float3 n){Light k=key;return k.Shade(n)*tint.rgb;}};\n"
      "cbuffer Lights:register(b0){Light sun;Rig rig;};\n"
      "static Light moon={float3(0,0.6,0.8),float3(0.25,0.5,0.75)};\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  float3 n=normalize(float3(p.xy/16.0-0.5,1));\n";
  const std::string mended =
      head + "  return float4(sun.Shade(n)+moon.Shade(n)+rig.Lit(n),1);}\n";
  const std::string written =
      head + "  return float4(sun.colour*saturate(dot(n,sun.dir))+"
             "moon.colour*saturate(dot(n,moon.dir))+"
             "rig.key.colour*saturate(dot(n,rig.key.dir))*rig.tint.rgb,1);}\n";
  // sun: dir at 0, colour at 16; rig: key.dir at 32, key.colour at 48,
  // tint at 64.
  const float values[20] = {0.6f, 0.0f, 0.8f, 0.0f, 1.0f,  0.5f, 0.25f,
                            0.0f, 0.0f, 0.8f, 0.6f, 0.0f,  0.2f, 0.4f,
                            0.6f, 0.0f, 0.5f, 1.0f, 0.25f, 1.0f};
  // A float3 may not straddle a 16-byte register, so the fourth float of each of the first four
  // rows is padding: sun.colour starts at index 4 and not at 3. The 80 bytes make five whole
  // registers, as a constant buffer's size must.
  Ref<ID3D11Buffer> constants = Constants(values, sizeof values);
  ExpectSamePixels(mended, written, nullptr, nullptr, constants.Get());
}

// GatherCmp and GatherCmpRed without an offset draw what they draw with
// the offset (0, 0).
TEST_F(GlMendedShader, ComparisonGathersWithoutAnOffset) {
  Ref<ID3D11ShaderResourceView> view = Texture(DXGI_FORMAT_R32_FLOAT);
  D3D11_SAMPLER_DESC desc = d3dtest::LinearWrapSamplerDesc();
  desc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT;
  // A gathered texel gives 1 where the reference is at most the texel. The references 0.45 and
  // 0.65 lie between the tenths stored in the texture, so no comparison hangs on rounding. With
  // the weights 0.5 and 0.25 a texel of 0.8 gives 0.75, one of 0.5 gives 0.5 and one of 0.3 gives
  // 0, so the two calls can be told apart.
  desc.ComparisonFunc = D3D11_COMPARISON_LESS_EQUAL;
  Ref<ID3D11SamplerState> sampler = Sampler(desc);
  // The added 0.25 moves the coordinate off the texel centre. At a centre the edge of the gathered
  // 2x2 block falls exactly between two choices, and rounding could pick either; here pixel x
  // gathers columns x and x+1.
  const std::string head = "Texture2D<float> T:register(t0);\n"
                           "SamplerComparisonState C:register(s0);\n"
                           "float4 Main(float4 p:SV_Position):SV_Target{\n"
                           "  float2 uv=(p.xy+0.25)/16.0;\n";
  ExpectSamePixels(
      head + "  return "
             "T.GatherCmp(C,uv,0.45)*0.5+T.GatherCmpRed(C,uv,0.65)*0.25;}\n",
      head + "  return T.GatherCmp(C,uv,0.45,int2(0,0))*0.5+"
             "T.GatherCmpRed(C,uv,0.65,int2(0,0))*0.25;}\n",
      view.Get(), sampler.Get());
}

// Offsets made of the counters of two nested loops without [unroll] draw
// what the nine samples written out draw.
TEST_F(GlMendedShader, SampleOffsetsOfLoopsWithoutUnroll) {
  Ref<ID3D11ShaderResourceView> view = Texture(DXGI_FORMAT_R32G32B32A32_FLOAT);
  Ref<ID3D11SamplerState> sampler = PointClampSampler();
  const std::string head = "Texture2D<float4> T:register(t0);\n"
                           "SamplerState S:register(s0);\n"
                           "float4 Main(float4 p:SV_Position):SV_Target{\n"
                           "  float2 uv=p.xy/16.0;float4 sum=0;\n";
  std::string written = head;
  // y is the outer loop, as in the shader text, so the nine additions run in the same order and
  // round alike.
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      written += "  sum+=T.Sample(S,uv,int2(" + std::to_string(x) + "," +
                 std::to_string(y) + "));\n";
  // Sample takes its offset as a constant from -8 to 7, so x and y have to become constants for
  // each iteration although the loops do not ask to be unrolled.
  ExpectSamePixels(head + "  for(int y=-1;y<=1;++y)\n"
                          "    for(int x=-1;x<=1;++x)\n"
                          "      sum+=T.Sample(S,uv,int2(x,y));\n"
                          "  return sum/9;}\n",
                   written + "  return sum/9;}\n", view.Get(), sampler.Get());
}

// Offsets made of loop counters in the forms shadow filters take them
// (vector arithmetic, divisions, a table of taps indexed by the counter,
// loops inside a loop over the lights of unknown count, plain or [loop])
// draw what the samples written out draw.
TEST_F(GlMendedShader, SampleOffsetsInTheFormsFiltersWriteThem) {
  Ref<ID3D11ShaderResourceView> view = Texture(DXGI_FORMAT_R32G32B32A32_FLOAT);
  Ref<ID3D11SamplerState> sampler = PointClampSampler();
  // Count is 2; the three zeros only fill the 16 bytes that a constant buffer takes at least.
  const std::int32_t lights[4] = {2, 0, 0, 0};
  Ref<ID3D11Buffer> constants = Constants(lights, sizeof lights);
  const std::string head =
      "Texture2D<float4> T:register(t0);\n"
      "SamplerState S:register(s0);\n"
      "cbuffer Lights:register(b0){int Count;};\n"
      "static const int2 Taps[4]={int2(-1,0),int2(2,1),int2(0,-2),int2(1,1)};\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  float2 uv=p.xy/16.0;float4 sum=0;\n";
  // Returns one statement of shader text; `at` is the name of the coordinate variable in the
  // shader, not a value. The offsets used in this test reach from -6 to 3, inside the allowed -8
  // to 7.
  const auto sample = [](const std::string &at, int x, int y) {
    return "  sum+=T.Sample(S," + at + ",int2(" + std::to_string(x) + "," +
           std::to_string(y) + "));\n";
  };
  // Writes out the inner loop only. The loop over l stays a loop in both texts, because Count
  // comes from the buffer and is not known when the shader is compiled.
  const auto lightLoop = [&](const char *control) {
    // A step of 0.125 in uv is two texels of the 16, so the second light reads other texels than
    // the first.
    std::string written = std::string("  ") + control +
                          " for(int l=0;l<Count;++l){float2 at=uv+l*0.125;\n";
    // The taps are (0,0), (1,-2), (2,-4) and (3,-6), the values of int2(m,-2*m) in the loop text.
    for (int m = 0; m < 4; ++m)
      written += sample("at", m, -2 * m);
    return written + "  }\n";
  };
  // Both strings are statements that add to `sum`; the head before them and the return after them
  // are the same for either text.
  struct SCase {
    const char *name;
    std::string loop;
    std::string written;
  };
  std::vector<SCase> cases;
  {
    std::string written;
    // One counter walks a 3x3 block: i = 0 gives (-1,-1), i = 5 gives (1,0) and i = 8 gives (1,1).
    for (int i = 0; i < 9; ++i)
      written += sample("uv", i % 3 - 1, i / 3 - 1);
    cases.push_back({"a vector minus a scalar",
                     "  for(int i=0;i<9;i++)"
                     "sum+=T.Sample(S,uv,int2(i%3,i/3)-1);\n",
                     written});
  }
  {
    std::string written;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        written += sample("uv", x - 1, y - 1);
    cases.push_back({"a vector minus a vector",
                     "  for(int y=0;y<3;y++)for(int x=0;x<3;x++)"
                     "sum+=T.Sample(S,uv,int2(x,y)-int2(1,1));\n",
                     written});
  }
  {
    std::string written;
    // Integer division drops the fraction towards zero both here and in HLSL, so i from 0 to 8
    // gives -2, -1, -1, 0, 0, 0, 1, 1, 2. Rounding down instead would turn (1-4)/2 into -2.
    for (int i = 0; i < 9; ++i)
      written += sample("uv", (i - 4) / 2, 0);
    cases.push_back({"a division",
                     "  for(int i=0;i<9;i++)"
                     "sum+=T.Sample(S,uv,int2(i-4,0)/2);\n",
                     written});
  }
  // The four offsets repeat the entries of Taps in the head, in order; a change to the table has
  // to be made here too.
  cases.push_back({"a table of taps",
                   "  for(int j=0;j<4;j++)sum+=T.Sample(S,uv,Taps[j]);\n",
                   sample("uv", -1, 0) + sample("uv", 2, 1) +
                       sample("uv", 0, -2) + sample("uv", 1, 1)});
  // The attribute goes into both texts, so a pair differs only in the inner loop.
  for (const char *control : {"", "[loop]"})
    cases.push_back({"inside a loop over the lights",
                     std::string("  ") + control +
                         " for(int l=0;l<Count;++l){float2 at=uv+l*0.125;\n"
                         "    for(int m=0;m<4;m++)"
                         "sum+=T.Sample(S,at,int2(m,-2*m));}\n",
                     lightLoop(control)});
  // The divisor 9 is right for nine taps only, but it is the same in both texts and so does not
  // affect the comparison. The buffer is bound for each case, though only the loops over the
  // lights read Count.
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "\n" + c.loop);
    ExpectSamePixels(head + c.loop + "  return sum/9;}\n",
                     head + c.written + "  return sum/9;}\n", view.Get(),
                     sampler.Get(), constants.Get());
  }
}

// Offsets made of the counters of loops that leave early (break, continue,
// return in the entry point or in a function, discard, a break of an inner
// loop) draw what the samples written out draw.
TEST_F(GlMendedShader, SampleOffsetsOfLoopsThatLeaveEarly) {
  Ref<ID3D11ShaderResourceView> view = Texture(DXGI_FORMAT_R32G32B32A32_FLOAT);
  Ref<ID3D11SamplerState> sampler = PointClampSampler();
  const std::string head = "Texture2D<float4> T:register(t0);\n"
                           "SamplerState S:register(s0);\n";
  // Opens the entry point and leaves its body unfinished; each case adds the rest, with the
  // closing brace. It is kept apart from the head because one case has to put a function before
  // it.
  const std::string main = "float4 Main(float4 p:SV_Position):SV_Target{\n"
                           "  float2 uv=p.xy/16.0;float4 sum=0;\n";
  // Returns an expression without a semicolon, so that a case can store the sample in a variable
  // and test it before adding it.
  const auto at = [](int x, int y) {
    return "T.Sample(S,uv,int2(" + std::to_string(x) + "," + std::to_string(y) +
           "))";
  };
  struct SCase {
    const char *name;
    std::string loop;
    std::string written;
  };
  std::vector<SCase> cases;
  {
    // Each sample's test nests the rest of the samples.
    std::string written = main;
    // A break skips all later samples, so each one sits inside the test of the one before. Each
    // pass opens two braces, the block and the if, and the 16 braces below close those of the
    // eight passes; another loop count needs another number of braces.
    for (int i = 0; i < 8; ++i)
      written += "  {float4 s=" + at(i - 4, 0) + ";if(!(s.x>0.85)){sum+=s;\n";
    cases.push_back({"break",
                     main + "  [unroll] for(int i=0;i<8;i++){\n"
                            "    float4 s=T.Sample(S,uv,int2(i-4,0));\n"
                            "    if(s.x>0.85) break;\n"
                            "    sum+=s;}\n"
                            "  return sum/8;}\n",
                     written + std::string(16, '}') + "\n  return sum/8;}\n"});
  }
  {
    std::string written = main;
    // A continue skips only its own sample, so these blocks stand side by side and are not nested.
    for (int i = 0; i < 9; ++i)
      written += "  {float4 s=" + at(i % 3 - 1, i / 3 - 1) +
                 ";if(!(s.y<0.3))sum+=s;}\n";
    cases.push_back({"continue",
                     main + "  for(int i=0;i<9;i++){\n"
                            "    float4 s=T.Sample(S,uv,int2(i%3,i/3)-1);\n"
                            "    if(s.y<0.3) continue;\n"
                            "    sum+=s;}\n"
                            "  return sum/9;}\n",
                     written + "  return sum/9;}\n"});
  }
  {
    std::string written = main;
    // In straight-line text a return already skips what follows, so it can stand as it is. The
    // value sum+s*2 depends on the samples added so far, so leaving one iteration too early or too
    // late changes the pixel.
    for (int i = 0; i < 6; ++i)
      written += "  {float4 s=" + at(0, i - 3) +
                 ";if(s.z>0.75) return sum+s*2;sum+=s;}\n";
    cases.push_back({"return in the entry point",
                     main + "  for(int i=0;i<6;i++){\n"
                            "    float4 s=T.Sample(S,uv,int2(0,i-3));\n"
                            "    if(s.z>0.75) return sum+s*2;\n"
                            "    sum+=s;}\n"
                            "  return sum;}\n",
                     written + "  return sum;}\n"});
  }
  {
    // Lit returns 0 as soon as one tap is more than 0.5 below `depth`, and otherwise the share of
    // the five taps below it. With a depth of 0.9 a tap of 0.3 ends it at once, while taps of 0.5
    // and 1.0 add 1 and 0.
    std::string written = "float Lit(float2 uv,float depth){float sum=0;\n";
    for (int i = 0; i < 5; ++i)
      written += "  {float d=" + at(i - 2, 1 - i) +
                 ".x;if(d<depth-0.5) return 0;sum+=d<depth;}\n";
    // Both texts use this same entry point. It calls Lit three times with other arguments, so the
    // early return must end only the call it belongs to; uv+0.25 moves the third call four texels
    // on.
    const std::string use = main + "  return float4(Lit(uv,0.6),Lit(uv,0.9),"
                                   "Lit(uv+0.25,0.7),1);}\n";
    cases.push_back({"return in a function",
                     "float Lit(float2 uv,float depth){float sum=0;\n"
                     "  [unroll] for(int i=0;i<5;i++){\n"
                     "    float d=T.Sample(S,uv,int2(i-2,1-i)).x;\n"
                     "    if(d<depth-0.5)\n"
                     "      return 0;\n"
                     "    sum+=d<depth;}\n"
                     "  return sum/5;}\n" +
                         use,
                     written + "  return sum/5;}\n" + use});
  }
  {
    std::string written = main;
    // In this texture w exceeds 0.85 while x is below 0.35 only in texels that hold 0, 0.7, 0.3,
    // 1.0. Texel (0,0) is one, so the first pixel is discarded at its first tap. The 0.125 added
    // at the end keeps each drawn channel above zero.
    for (int i = 0; i < 4; ++i)
      written += "  {float4 s=" + at(i, i) +
                 ";if(s.w>0.85&&s.x<0.35) discard;sum+=s;}\n";
    cases.push_back({"discard",
                     main + "  for(int i=0;i<4;i++){\n"
                            "    float4 s=T.Sample(S,uv,int2(i,i));\n"
                            "    if(s.w>0.85&&s.x<0.35) discard;\n"
                            "    sum+=s;}\n"
                            "  return sum/4+0.125;}\n",
                     written + "  return sum/4+0.125;}\n"});
  }
  {
    // The inner loop leaves a row; the outer goes on with the next one.
    std::string written = main;
    // Within a row the tests nest as for a plain break, and the six braces close the three samples
    // of that row. The next row thus starts outside them and runs whatever the last one did.
    for (int y = 0; y < 3; ++y) {
      written += "  ";
      for (int x = 0; x < 3; ++x)
        written += "{float4 s=" + at(x - 1, y - 1) + ";if(!(s.x>0.7)){sum+=s;";
      written += "}}}}}}\n";
    }
    cases.push_back({"break of an inner loop",
                     main + "  for(int y=0;y<3;y++)\n"
                            "    for(int x=0;x<3;x++){\n"
                            "      float4 s=T.Sample(S,uv,int2(x,y)-1);\n"
                            "      if(s.x>0.7){break;}\n"
                            "      sum+=s;}\n"
                            "  return sum/9;}\n",
                     written + "  return sum/9;}\n"});
  }
  // The trace puts the name and the loop text of the case into a failure message, since all cases
  // fail at the same place.
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "\n" + c.loop);
    ExpectSamePixels(head + c.loop, head + c.written, view.Get(),
                     sampler.Get());
  }
}

// A structure's static constant named without its structure as the array
// size of a sibling member draws what the size written out draws.
TEST_F(GlMendedShader, StructureConstantAsASiblingsArraySize) {
  // Each element of an array in a constant buffer starts a new 16-byte register, so W[0], W[1] and
  // W[2] are the floats at index 0, 4 and 8.
  const float weights[12] = {0.25f, 0, 0, 0, 0.5f, 0, 0, 0, 1.0f, 0, 0, 0};
  Ref<ID3D11Buffer> constants = Constants(weights, sizeof weights);
  // Only the declaration of the structure differs between the two texts. Pixel (4,2) reads W[4%3]
  // = 0.5 and W[2] = 1.0, so a wrong array size or stride shows as a changed pattern.
  const auto text = [](const std::string &structure) {
    return structure +
           "cbuffer B:register(b0){Kernel K;};\n"
           "float4 Main(float4 p:SV_Position):SV_Target{\n"
           "  return float4(K.W[uint(p.x)%3],K.W[uint(p.y)%3],K.W[2],1);}\n";
  };
  ExpectSamePixels(
      text("struct Kernel{static const int Taps=3;float W[Taps];};\n"),
      text("struct Kernel{float W[3];};\n"), nullptr, nullptr, constants.Get());
}

// Functions called plainly and relatively inside namespaces, and a
// namespace's structure as a constant-buffer member and a local, draw what
// the same text without namespaces draws.
TEST_F(GlMendedShader, NamesInsideNamespaces) {
  // A Tap takes 12 bytes but array elements start on 16, so the fourth float of each row is
  // padding: Taps[0] is o=(0.25,0.5), w=0.75 and Taps[1] is o=(1.0,0.125), w=0.5.
  const float taps[8] = {0.25f, 0.5f, 0.75f, 0, 1.0f, 0.125f, 0.5f, 0};
  Ref<ID3D11Buffer> constants = Constants(taps, sizeof taps);
  // Two namespaces are called Detail. Inside Shadow, Detail::Step must find the inner one, while
  // ::Detail::Twice starts from the global scope. In Half the parameter Thrice hides the function
  // of that name, so it must stay a plain variable.
  const std::string spaced =
      "namespace Detail{float Twice(float x){return x*2;}}\n"
      "namespace Shadow{\n"
      "  namespace Detail{float Step(float x){return x+0.125;}}\n"
      "  struct Tap{float2 o;float w;};\n"
      "  float Thrice(float x){return x*3;}\n"
      "  float Weigh(Tap t){return Thrice(t.w)+Detail::Step(t.o.x);}\n"
      "  float Half(float Thrice){return Thrice*0.5;}\n"
      "}\n"
      "cbuffer B:register(b0){Shadow::Tap Taps[2];};\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  Shadow::Tap t;t.o=p.xy/16.0;t.w=Taps[uint(p.x)%2].w;\n"
      "  return float4(Shadow::Weigh(t),::Detail::Twice(Taps[1].o.y),"
      "Shadow::Weigh(Taps[0])+Shadow::Half(t.w),1);}\n";
  // The same arithmetic under flat names, with the parameter of Half renamed. The first pixel is
  // 0.75*3+0.03125+0.125 = 2.40625 in red, 0.125*2 = 0.25 in green and 2.625+0.375 = 3.0 in blue.
  const std::string flat =
      "float Twice(float x){return x*2;}\n"
      "float Step(float x){return x+0.125;}\n"
      "struct Tap{float2 o;float w;};\n"
      "float Thrice(float x){return x*3;}\n"
      "float Weigh(Tap t){return Thrice(t.w)+Step(t.o.x);}\n"
      "float Half(float x){return x*0.5;}\n"
      "cbuffer B:register(b0){Tap Taps[2];};\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  Tap t;t.o=p.xy/16.0;t.w=Taps[uint(p.x)%2].w;\n"
      "  return "
      "float4(Weigh(t),Twice(Taps[1].o.y),Weigh(Taps[0])+Half(t.w),1);}\n";
  ExpectSamePixels(spaced, flat, nullptr, nullptr, constants.Get());
}

} // namespace
