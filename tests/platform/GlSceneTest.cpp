// GlSceneTest.cpp: whole scenes through the public Direct3D 11 interface on
// the OpenGL executor, against the reference rasteriser: the lit, textured,
// depth-tested scene into a texture and into the back buffer; rendering to
// a texture and sampling its generated mips, mips made again after each
// kind of write; a depth-only shadow-map pass compared through a comparison
// sampler; anisotropic filtering of reads with and without derivatives.
#include "tests/platform/GlTestSupport.h"
#include "tests/platform/support/ImageCompare.h"
#include "tests/platform/support/LitScene.h"
#include "tests/platform/support/LitSceneDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

using namespace gltest;
using d3dtest::TextureDesc;
using reftest::CReferenceRasterizer;

namespace {

// The sides differ, so an exchange of width and height anywhere between drawing and reading back
// would change the picture.
constexpr UINT kWidth = 256;
constexpr UINT kHeight = 192;
// Both the executor's draw and the reference take this colour, and a comparison holds only while
// they share it. In an 8-bit target 0.2 is stored exactly as 51, while 0.1 falls at 25.5, between
// two steps, so the read-back may differ slightly from the float.
const float kClear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
// A full-screen triangle from the vertex id.
const char kFullScreenTriangle[] =
    "float4 Main(uint id:SV_VertexID):SV_Position{\n"
    "  float2 uv=float2((id<<1)&2,id&2);return "
    "float4(uv*float2(2,-2)+float2(-1,1),0,1);}\n";

// Brings a presented 8-bit image to the form ReadFloats gives, four floats a pixel in the same
// order: 255 becomes 1.0 and 51 becomes 0.2. An empty image gives an empty vector.
std::vector<float> ToFloats(const std::vector<BYTE> &rgba) {
  std::vector<float> out(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); ++i)
    out[i] = rgba[i] / 255.0f;
  return out;
}

// Fixture for the scene tests. A test calls CreateGlDevice first, since everything here is made
// from m_device; then it either calls MakeScene and DrawScene for the lit scene, or passes its own
// pixel shader to DrawFullScreen. The result is read back with ReadFloats and compared with values
// computed on the CPU.
class GlScene : public GlTest {
protected:
  // Needs the device. A failed assertion leaves only this helper, not the calling test, and
  // m_scene then stays as it was.
  void MakeScene(UINT width, UINT height) {
    ASSERT_TRUE(m_draw.Create(m_device.Get(), m_context.Get(), width, height));
    // The copy is what the tests hand to the reference rasteriser, so both sides draw from the
    // same scene data.
    m_scene = m_draw.Scene();
  }
  void DrawScene(ID3D11RenderTargetView *target, UINT, UINT) {
    m_draw.Draw(target, kClear);
  }
  // A full-screen triangle into `target`, `width` x `height`, drawn by
  // `pixel` with `views` and `samplers` bound from slot 0.
  void DrawFullScreen(ID3D11RenderTargetView *target, UINT width, UINT height,
                      ID3D11PixelShader *pixel,
                      std::vector<ID3D11ShaderResourceView *> views,
                      std::vector<ID3D11SamplerState *> samplers) {
    // Compiled on first use and kept for later draws of the same test; it belongs to the current
    // device, so the device must not be replaced between two draws.
    if (!m_fullScreen)
      m_fullScreen = VertexShader(kFullScreenTriangle);
    // No depth view is bound, so nothing is rejected by depth. The input layout and the rasteriser
    // and depth-stencil states are not set here: those in force at the call apply. The target,
    // views and samplers stay bound on return.
    m_context->OMSetRenderTargets(1, &target, nullptr);
    Viewport(width, height);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(m_fullScreen.Get(), nullptr, 0);
    m_context->PSSetShader(pixel, nullptr, 0);
    // The vectors hold plain pointers, so the caller keeps the references alive through the call.
    // Slots past the end of the list keep what an earlier draw bound there.
    m_context->PSSetShaderResources(0, static_cast<UINT>(views.size()),
                                    views.data());
    m_context->PSSetSamplers(0, static_cast<UINT>(samplers.size()),
                             samplers.data());
    // Ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), hence the corners (-1,1), (3,1) and (-1,-3).
    // The triangle reaches past the viewport and covers every pixel once, with no diagonal seam.
    // Its clockwise order makes it front-facing under the default rasteriser state.
    m_context->Draw(3, 0);
  }
  // Objects made from the device are let go before the base runs, so a diagnostic raised by their
  // release would still be seen by the check there.
  void TearDown() override {
    m_fullScreen = {};
    m_draw.Release();
    GlTest::TearDown();
  }

  reftest::CLitSceneDraw m_draw;
  // Filled by MakeScene; the default value until then.
  reftest::SLitScene m_scene;
  // Empty until the first DrawFullScreen.
  Ref<ID3D11VertexShader> m_fullScreen;
};

// One CPU image judges three results: the scene in a texture, the same scene in the back buffer,
// and the image that the present delivered.
TEST_F(GlScene, LitTexturedSceneMatchesTheReference) {
  CreateGlDevice(kWidth, kHeight);
  MakeScene(kWidth, kHeight);
  // Drawn once and only read afterwards, so all three comparisons use the same reference.
  CReferenceRasterizer reference(kWidth, kHeight);
  reftest::DrawLitScene(reference, m_scene, kClear);

  // Into a texture, read through a staging copy.
  Ref<ID3D11Texture2D> target = Texture2D(TextureDesc(
      kWidth, kHeight, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> targetView = TargetView(target.Get());
  DrawScene(targetView.Get(), kWidth, kHeight);
  EXPECT_EQ(reftest::CompareWithReference(reference, ReadFloats(target.Get())),
            "");

  // Into the back buffer, read through a staging copy and the present.
  Ref<ID3D11Texture2D> back;
  // Taken before the scene is drawn, because the view that DrawScene needs is made from this
  // buffer.
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, back.OutVoid()),
            S_OK);
  Ref<ID3D11RenderTargetView> backView = TargetView(back.Get());
  DrawScene(backView.Get(), kWidth, kHeight);
  // The back buffer is read only after this call, so the test also demands that presenting leaves
  // its contents in place.
  ASSERT_EQ(m_swapChain->Present(0, 0), S_OK);
  EXPECT_EQ(reftest::CompareWithReference(reference, ReadFloats(back.Get())),
            "");
  platform::testing::SD3D11PresentedImage presented;
  ASSERT_TRUE(platform::testing::LastD3D11Present(m_device.Get(), &presented));
  // The sizes are checked first because the comparison takes pixels by position and assumes the
  // reference's dimensions.
  ASSERT_EQ(presented.width, kWidth);
  ASSERT_EQ(presented.height, kHeight);
  EXPECT_EQ(reftest::CompareWithReference(reference, ToFloats(presented.rgba)),
            "");
}

// The scene rendered into a 128 x 128 texture with the mips flag, its mips
// generated, and level 2 sampled by a full-screen pass with SampleLevel.
TEST_F(GlScene, RenderedTextureMipsAreTheBoxFilteredScene) {
  // Each level halves the side: 128, 64, 32. Level 2 is therefore 32 texels wide, and the output
  // is made the same size to hold one texel in each pixel.
  constexpr UINT kSize = 128, kLevel2 = kSize / 4;
  CreateGlDevice(kLevel2, kLevel2);
  MakeScene(kSize, kSize);
  // A mip count of 0 asks for the full chain, down to 1 x 1. Direct3D 11 accepts the generate-mips
  // flag only together with both bind flags.
  Ref<ID3D11Texture2D> scene = Texture2D(
      TextureDesc(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 1,
                  D3D11_RESOURCE_MISC_GENERATE_MIPS));
  Ref<ID3D11RenderTargetView> sceneTarget = TargetView(scene.Get());
  DrawScene(sceneTarget.Get(), kSize, kSize);
  Ref<ID3D11ShaderResourceView> sceneView = ResourceView(scene.Get());
  // The texture has to leave the output slot before it is read: Direct3D 11 binds null in place of
  // a shader resource view whose texture is still bound for output.
  m_context->OMSetRenderTargets(0, nullptr, nullptr);
  m_context->GenerateMips(sceneView.Get());

  Ref<ID3D11Texture2D> out =
      Texture2D(TextureDesc(kLevel2, kLevel2, DXGI_FORMAT_R32G32B32A32_FLOAT,
                            D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  std::vector<std::uint8_t> vsCode;
  Ref<ID3D11VertexShader> vs = VertexShader(kFullScreenTriangle);
  // Pixel centres lie at half positions, so dividing by 32 lands on the centre of the level-2
  // texel with the same index: pixel 5 reads at 5.5/32, which is texel 5. Point filtering then
  // returns that texel unmixed.
  Ref<ID3D11PixelShader> ps = PixelShader(
      "Texture2D Scene:register(t0);SamplerState Point:register(s0);\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  return Scene.SampleLevel(Point,p.xy/32.0,2);}\n");
  D3D11_SAMPLER_DESC point = d3dtest::LinearWrapSamplerDesc();
  point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  Ref<ID3D11SamplerState> sampler = Sampler(point);
  ID3D11RenderTargetView *rtv = outView.Get();
  m_context->OMSetRenderTargets(1, &rtv, nullptr);
  Viewport(kLevel2, kLevel2);
  // The vertices come from their ids alone, so no layout is needed; one left by the scene draw
  // would ask for vertex data.
  m_context->IASetInputLayout(nullptr);
  m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  m_context->VSSetShader(vs.Get(), nullptr, 0);
  m_context->PSSetShader(ps.Get(), nullptr, 0);
  ID3D11ShaderResourceView *srv = sceneView.Get();
  m_context->PSSetShaderResources(0, 1, &srv);
  ID3D11SamplerState *s = sampler.Get();
  m_context->PSSetSamplers(0, 1, &s);
  // Back to the default states, so that nothing set for the scene affects the full-screen pass.
  m_context->RSSetState(nullptr);
  m_context->OMSetDepthStencilState(nullptr, 0);
  m_context->Draw(3, 0);

  // The reference: the scene, box-filtered twice; a level-2 texel is
  // masked when any of its 16 scene pixels is.
  CReferenceRasterizer reference(kSize, kSize);
  reftest::DrawLitScene(reference, m_scene, kClear);
  // Starts at zero because each texel is built up as a sum of sixteen pixels, each weighted by
  // 1/16. Two rounds of 2 x 2 averaging give the same mean.
  std::vector<float> level2(kLevel2 * kLevel2 * 4, 0.0f);
  std::vector<std::uint8_t> mask(kLevel2 * kLevel2, 0);
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      // Every 4 x 4 block of pixels maps to one texel: pixel (6, 9) goes to column 1, row 2, hence
      // index 2 * 32 + 1 = 65.
      const std::size_t i = (y / 4) * kLevel2 + x / 4;
      for (int c = 0; c < 4; ++c)
        level2[i * 4 + c] += reference.Pixel(int(x), int(y))[c] / 16.0f;
      mask[i] = mask[i] || reference.Masked(int(x), int(y));
    }
  // The generated levels are rounded to 8 bits while the reference stays in floating point, so the
  // default options are used here and not an exact match.
  EXPECT_EQ(reftest::CompareImages(kLevel2, kLevel2, level2,
                                   ReadFloats(out.Get()), &mask, {}),
            "");
  // Drops the context's bindings before the local views, shaders and samplers go out of scope.
  m_context->ClearState();
}

// An occluder drawn depth-only into R16_TYPELESS through D16_UNORM; the
// receiver reads it through R16_UNORM with SampleCmpLevelZero and a
// GREATER_EQUAL comparison sampler: shadowed where its depth lies behind
// the stored one.
TEST_F(GlScene, ShadowMapMaskIsTheProjectedOccluder) {
  // The map, the output and the reference share this size, so one pixel of the receiver stands for
  // one texel of the map.
  constexpr UINT kMap = 64;
  CreateGlDevice(kMap, kMap);
  // Typeless storage lets the same 16 bits be viewed as depth for writing and as a normalised
  // colour format for reading; a typed depth format would not allow the second view.
  Ref<ID3D11Texture2D> map = Texture2D(
      TextureDesc(kMap, kMap, DXGI_FORMAT_R16_TYPELESS,
                  D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE));
  D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
  dsvDesc.Format = DXGI_FORMAT_D16_UNORM;
  dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  Ref<ID3D11DepthStencilView> dsv;
  ASSERT_EQ(m_device->CreateDepthStencilView(map.Get(), &dsvDesc, dsv.Out()),
            S_OK);
  D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
  srvDesc.Format = DXGI_FORMAT_R16_UNORM;
  srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  // Starts at mip 0 and covers one level.
  srvDesc.Texture2D = {0, 1};
  Ref<ID3D11ShaderResourceView> srv = ResourceView(map.Get(), &srvDesc);

  // The occluder, in the light's clip space: a slanted quad at depth 0.3.
  const std::vector<float> occluder = {
      -0.7f, 0.8f, 0.3f, 1, 0.6f, 0.5f,  0.3f, 1, 0.4f,  -0.6f, 0.3f, 1,
      -0.7f, 0.8f, 0.3f, 1, 0.4f, -0.6f, 0.3f, 1, -0.5f, -0.3f, 0.3f, 1};
  std::vector<std::uint8_t> vsCode;
  Ref<ID3D11VertexShader> vs = VertexShader(
      "float4 Main(float4 p:POSITION):SV_Position{return p;}", &vsCode);
  Ref<ID3D11InputLayout> layout =
      Layout({{"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
               D3D11_INPUT_PER_VERTEX_DATA, 0}},
             vsCode);
  // Six vertices of four floats form two triangles that share the edge from (-0.7, 0.8) to (0.4,
  // -0.6).
  Ref<ID3D11Buffer> vb = Vertices(occluder);
  Ref<ID3D11DepthStencilState> depthState =
      DepthState(DepthDesc(D3D11_COMPARISON_LESS));
  D3D11_RASTERIZER_DESC noCull = d3dtest::SolidBackCullRasterizerDesc();
  // Without culling the occluder is drawn whichever way its vertices turn. The state stays bound
  // for the receiver pass too.
  noCull.CullMode = D3D11_CULL_NONE;
  Ref<ID3D11RasterizerState> rasterizer = Rasterizer(noCull);
  // Texels that the occluder misses keep 1.0, the farthest depth. The occluder's 0.3 passes the
  // LESS test against it.
  m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
  // No colour target is bound: this pass writes depth only.
  m_context->OMSetRenderTargets(0, nullptr, dsv.Get());
  m_context->OMSetDepthStencilState(depthState.Get(), 0);
  m_context->RSSetState(rasterizer.Get());
  Viewport(kMap, kMap);
  m_context->IASetInputLayout(layout.Get());
  // One position of four floats takes 16 bytes.
  const UINT stride = 16, offset = 0;
  ID3D11Buffer *buffer = vb.Get();
  m_context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  m_context->VSSetShader(vs.Get(), nullptr, 0);
  // With no pixel shader bound, the depth still comes from the interpolated position.
  m_context->PSSetShader(nullptr, nullptr, 0);
  m_context->Draw(6, 0);

  // The receiver: every map texel, at depth 0.8.
  Ref<ID3D11Texture2D> out = Texture2D(TextureDesc(
      kMap, kMap, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  Ref<ID3D11VertexShader> fullScreen = VertexShader(kFullScreenTriangle);
  Ref<ID3D11PixelShader> receiver = PixelShader(
      "Texture2D<float> ShadowMap:register(t0);\n"
      "SamplerComparisonState Compare:register(s0);\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  float lit=ShadowMap.SampleCmpLevelZero(Compare,p.xy/64.0,0.8);\n"
      "  return float4(lit,lit,lit,1);}\n");
  D3D11_SAMPLER_DESC compare = d3dtest::LinearWrapSamplerDesc();
  // Linear filtering blends the results of up to four comparisons. The receiver reads at texel
  // centres, (i + 0.5)/64, where one texel has all the weight, so each result is a plain 0 or 1.
  compare.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
  compare.AddressU = compare.AddressV = compare.AddressW =
      D3D11_TEXTURE_ADDRESS_CLAMP;
  // The shader's 0.8 is the left operand. Over the occluder 0.8 >= 0.3 gives 1, elsewhere 0.8 >=
  // 1.0 gives 0, so the value called lit is 1 exactly where the occluder covers the map.
  compare.ComparisonFunc = D3D11_COMPARISON_GREATER_EQUAL;
  Ref<ID3D11SamplerState> sampler = Sampler(compare);
  ID3D11RenderTargetView *rtv = outView.Get();
  // Passing a null depth view also takes the map out of the output stage. This must precede
  // binding its shader resource view below, or that slot would receive null.
  m_context->OMSetRenderTargets(1, &rtv, nullptr);
  m_context->OMSetDepthStencilState(nullptr, 0);
  m_context->IASetInputLayout(nullptr);
  m_context->VSSetShader(fullScreen.Get(), nullptr, 0);
  m_context->PSSetShader(receiver.Get(), nullptr, 0);
  ID3D11ShaderResourceView *view = srv.Get();
  m_context->PSSetShaderResources(0, 1, &view);
  ID3D11SamplerState *s = sampler.Get();
  m_context->PSSetSamplers(0, 1, &s);
  m_context->Draw(3, 0);

  // The CPU projection: 1 where the occluder covers the texel.
  CReferenceRasterizer reference(kMap, kMap);
  // Alpha is 1 because the receiver writes 1 there for every pixel, covered or not.
  const float black[4] = {0, 0, 0, 1};
  reference.Clear(black);
  reftest::SRasterState state;
  state.viewport[2] = state.viewport[3] = float(kMap);
  // Matches the rasteriser state used for the map, so both sides keep the same triangles.
  state.cull = reftest::ECull::None;
  std::vector<reftest::SVertex> vertices;
  // Steps over four floats at a time, one position each; the second member stays empty because the
  // shading below uses no attributes.
  for (std::size_t i = 0; i < occluder.size(); i += 4)
    vertices.push_back(
        {{occluder[i], occluder[i + 1], occluder[i + 2], occluder[i + 3]}, {}});
  reference.DrawTriangles(vertices, state,
                          [](const float *, const float *, float c[4]) {
                            c[0] = c[1] = c[2] = c[3] = 1.0f;
                            return true;
                          });
  reftest::SCompareOptions exact;
  // Zero tolerance is possible because both images contain only 0 and 1.
  exact.tolerance = 0.0f;
  EXPECT_EQ(
      reftest::CompareWithReference(reference, ReadFloats(out.Get()), exact),
      "");
  m_context->ClearState();
}

// One texture read through a comparison sampler and a plain one, and a
// second texture at the next slot: each read sees its own texture.
TEST_F(GlScene, TextureReadWithAndWithoutComparisonKeepsItsSlot) {
  constexpr UINT kSize = 16;
  CreateGlDevice(kSize, kSize);
  // A depth map cleared to 0.25 at t0, a colour texture of 0.75 at t1.
  Ref<ID3D11Texture2D> map = Texture2D(
      TextureDesc(kSize, kSize, DXGI_FORMAT_R32_TYPELESS,
                  D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE));
  D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
  dsvDesc.Format = DXGI_FORMAT_D32_FLOAT;
  dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  Ref<ID3D11DepthStencilView> dsv;
  ASSERT_EQ(m_device->CreateDepthStencilView(map.Get(), &dsvDesc, dsv.Out()),
            S_OK);
  // The clear alone fills the map. The depth view is never bound for output, so the texture can be
  // read later without unbinding anything. Both 0.25 and 0.75 are exact in binary.
  m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 0.25f, 0);
  D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
  srvDesc.Format = DXGI_FORMAT_R32_FLOAT;
  srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  srvDesc.Texture2D = {0, 1};
  Ref<ID3D11ShaderResourceView> mapView = ResourceView(map.Get(), &srvDesc);
  const std::vector<float> texels(kSize * kSize, 0.75f);
  // The row pitch is in bytes: 16 texels of one 4-byte float make 64.
  const D3D11_SUBRESOURCE_DATA data{texels.data(), kSize * 4, 0};
  Ref<ID3D11Texture2D> colour =
      Texture2D(TextureDesc(kSize, kSize, DXGI_FORMAT_R32_FLOAT,
                            D3D11_BIND_SHADER_RESOURCE),
                &data);
  Ref<ID3D11ShaderResourceView> colourView = ResourceView(colour.Get());

  Ref<ID3D11Texture2D> out = Texture2D(TextureDesc(
      kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  // Red: the map sampled; green: 1 where 0.5 lies beyond the map's depth
  // (0 if the comparison read the colour texture); blue: the colour texture.
  Ref<ID3D11PixelShader> reader = PixelShader(
      "Texture2D<float> Map;\nTexture2D<float> Colour;\n"
      "SamplerState Plain:register(s0);\n"
      "SamplerComparisonState Compare:register(s1);\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  float2 uv=p.xy/16.0;\n"
      "  return float4(Map.Sample(Plain,uv),"
      "Map.SampleCmpLevelZero(Compare,uv,0.5),Colour.Sample(Plain,uv),1);}\n");
  D3D11_SAMPLER_DESC plain = d3dtest::LinearWrapSamplerDesc();
  plain.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  // Copied so that the two samplers differ only in the comparison, not in addressing or level
  // range.
  D3D11_SAMPLER_DESC compare = plain;
  compare.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT;
  // The reference value 0.5 is compared with the texel: 0.5 > 0.25 is true and gives 1. Against
  // the colour texture, 0.5 > 0.75 would give 0, which exposes a mixed-up slot.
  compare.ComparisonFunc = D3D11_COMPARISON_GREATER;
  Ref<ID3D11SamplerState> samplers[2] = {Sampler(plain), Sampler(compare)};
  // List order is slot order: the map goes to t0 and the colour texture to t1, the plain sampler
  // to s0 and the comparison sampler to s1.
  DrawFullScreen(outView.Get(), kSize, kSize, reader.Get(),
                 {mapView.Get(), colourView.Get()},
                 {samplers[0].Get(), samplers[1].Get()});

  const std::vector<float> pixels = ReadFloats(out.Get());
  // Checked before the loop, which indexes the vector without bounds checks.
  ASSERT_EQ(pixels.size(), kSize * kSize * 4);
  for (UINT i = 0; i < kSize * kSize; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(pixels[i * 4 + 0], 0.25f);
    EXPECT_FLOAT_EQ(pixels[i * 4 + 1], 1.0f);
    EXPECT_FLOAT_EQ(pixels[i * 4 + 2], 0.75f);
    // One bad pixel is enough; stopping here avoids up to 256 repeats of the same report.
    if (HasFailure())
      break;
  }
  m_context->ClearState();
}

// An anisotropic sampler stretches only reads with derivatives: a read at
// an explicit level of detail has none and filters as the same sampler
// without anisotropy does, byte for byte; an implicit read of the same
// footprint (32 texels across, 2 down) still spreads along it.
TEST_F(GlScene, AnisotropicSamplerStretchesOnlyReadsWithDerivatives) {
  // One pixel step moves uv by 32/64 horizontally and 2/64 vertically, which on 64 texels is 32
  // and 2 texels. Across 16 pixels u reaches 8, so the wrap addressing is needed.
  constexpr UINT kTexels = 64, kPixels = 16;
  CreateGlDevice(kPixels, kPixels);
  // Texels of no pattern that a filter could leave unchanged.
  std::vector<float> texels(kTexels * kTexels);
  // The fixed seed gives the same texels on each run, so a failure can be repeated.
  std::minstd_rand engine(12345u);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  for (float &t : texels)
    t = uniform(engine);
  const D3D11_SUBRESOURCE_DATA data{texels.data(), kTexels * 4, 0};
  Ref<ID3D11Texture2D> texture =
      Texture2D(TextureDesc(kTexels, kTexels, DXGI_FORMAT_R32_FLOAT,
                            D3D11_BIND_SHADER_RESOURCE),
                &data);
  Ref<ID3D11ShaderResourceView> view = ResourceView(texture.Get());
  Ref<ID3D11Texture2D> out =
      Texture2D(TextureDesc(kPixels, kPixels, DXGI_FORMAT_R32G32B32A32_FLOAT,
                            D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  D3D11_SAMPLER_DESC trilinear = d3dtest::LinearWrapSamplerDesc();
  trilinear.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  D3D11_SAMPLER_DESC anisotropic = trilinear;
  anisotropic.Filter = D3D11_FILTER_ANISOTROPIC;
  // The footprint's ratio is 32 to 2, that is 16, so this limit is just enough to follow its whole
  // length.
  anisotropic.MaxAnisotropy = 16;
  Ref<ID3D11SamplerState> samplers[2] = {Sampler(anisotropic),
                                         Sampler(trilinear)};
  // Red: `read` through the anisotropic sampler, green: through the
  // trilinear one; the pixels.
  auto draw = [&](const std::string &read) {
    // Each text must contain one '$': only the first is replaced, and with none the replace would
    // throw std::out_of_range. For "T.Sample($,uv)" the results are "T.Sample(A,uv)" and
    // "T.Sample(L,uv)".
    std::string through[2] = {read, read};
    for (int i = 0; i < 2; ++i)
      through[i].replace(through[i].find('$'), 1, i ? "L" : "A");
    Ref<ID3D11PixelShader> reader = PixelShader(
        "Texture2D<float> T;\n"
        "SamplerState A:register(s0);\nSamplerState L:register(s1);\n"
        "float4 Main(float4 p:SV_Position):SV_Target{\n"
        "  float2 uv=p.xy*float2(32.0,2.0)/64.0;\n"
        "  return float4(" +
        through[0] + "," + through[1] + ",0,1);}\n");
    DrawFullScreen(outView.Get(), kPixels, kPixels, reader.Get(), {view.Get()},
                   {samplers[0].Get(), samplers[1].Get()});
    // Both calls draw into the same target, so the pixels are copied out here before the next call
    // overwrites them.
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    return ReadFloats(out.Get());
  };
  // The footprint is 32 texels across and 2 down: a read with derivatives
  // spreads along it, one at level 0 has none.
  const std::vector<float> level = draw("T.SampleLevel($,uv,0)");
  const std::vector<float> implicit = draw("T.Sample($,uv)");
  ASSERT_EQ(level.size(), kPixels * kPixels * 4);
  ASSERT_EQ(implicit.size(), level.size());
  float stretched = 0.0f;
  for (UINT i = 0; i < kPixels * kPixels; ++i) {
    SCOPED_TRACE(i);
    // Exact equality, since both channels read the same texels at the same position and should be
    // filtered by the same arithmetic.
    EXPECT_EQ(level[i * 4 + 0], level[i * 4 + 1]);
    if (HasFailure())
      break;
    // Keeps the largest difference over the image. A single pixel may match by chance, so the test
    // asks only that some pixel differs by more than 0.05.
    stretched = std::max(stretched,
                         std::abs(implicit[i * 4 + 0] - implicit[i * 4 + 1]));
  }
  EXPECT_GT(stretched, 0.05f) << "the implicit reads filtered alike";
  m_context->ClearState();
}

// A blur whose sample offsets come from an [unroll] loop's variable draws
// what the same blur written out by hand draws.
TEST_F(GlScene, UnrolledBlurIsTheBlurWrittenOut) {
  constexpr UINT kSize = 16;
  CreateGlDevice(kSize, kSize);
  std::vector<float> texels(kSize * kSize * 4);
  // A repeating pattern of eleven values from 0.0 to 1.0, shifted in each channel. Texel 5 has 35
  // % 11 = 2 in red, hence 0.2.
  for (UINT i = 0; i < kSize * kSize; ++i)
    for (UINT c = 0; c < 4; ++c)
      texels[i * 4 + c] = float((i * 7 + c * 5) % 11) / 10.0f;
  // Four floats a texel make 16 bytes, so a row is 256 bytes.
  const D3D11_SUBRESOURCE_DATA data{texels.data(), kSize * 16, 0};
  Ref<ID3D11Texture2D> source =
      Texture2D(TextureDesc(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
                            D3D11_BIND_SHADER_RESOURCE),
                &data);
  Ref<ID3D11ShaderResourceView> view = ResourceView(source.Get());
  D3D11_SAMPLER_DESC point = d3dtest::LinearWrapSamplerDesc();
  point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  // Near the border the offsets leave the texture; clamping repeats the edge texel there, the same
  // way for both shaders.
  point.AddressU = point.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
  Ref<ID3D11SamplerState> sampler = Sampler(point);
  const std::string head = "Texture2D<float4> T:register(t0);\n"
                           "SamplerState S:register(s0);\n"
                           "float4 Main(float4 p:SV_Position):SV_Target{\n"
                           "  float2 uv=p.xy/16.0;float4 sum=0;\n";
  // Five steps with two reads each give ten terms, hence the division by 10. The centre texel is
  // counted twice, once in each direction.
  Ref<ID3D11PixelShader> unrolled =
      PixelShader(head + "  [unroll] for(int x=-2;x<=2;++x){\n"
                         "    sum+=T.Sample(S,uv,int2(x,0));\n"
                         "    sum+=T.SampleLevel(S,uv,0,int2(0,x));}\n"
                         "  return sum/10;}\n");
  std::string byHand = head;
  // Writes the terms in the order in which the loop adds them, so floating-point rounding has no
  // cause to differ through reordering.
  for (int x = -2; x <= 2; ++x)
    byHand += "  sum+=T.Sample(S,uv,int2(" + std::to_string(x) +
              ",0));\n  sum+=T.SampleLevel(S,uv,0,int2(0," + std::to_string(x) +
              "));\n";
  Ref<ID3D11PixelShader> written = PixelShader(byHand + "  return sum/10;}\n");
  // Creation failures are only recorded by the helper, so the test stops here before drawing with
  // an empty shader.
  ASSERT_TRUE(unrolled);
  ASSERT_TRUE(written);

  std::vector<float> images[2];
  // The written-out shader comes first, so images[0] serves as the expected side of the
  // comparison.
  ID3D11PixelShader *shaders[2] = {written.Get(), unrolled.Get()};
  for (int k = 0; k < 2; ++k) {
    Ref<ID3D11Texture2D> out =
        Texture2D(TextureDesc(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
                              D3D11_BIND_RENDER_TARGET));
    Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
    DrawFullScreen(outView.Get(), kSize, kSize, shaders[k], {view.Get()},
                   {sampler.Get()});
    images[k] = ReadFloats(out.Get());
  }
  // Not a flat image: the offsets matter.
  ASSERT_EQ(images[0].size(), kSize * kSize * 4);
  // Red of pixels 0 and 5. Pixel 0 sums to 1.6, with the clamped edge repeated, and gives 0.16;
  // pixel 5 sums to 4.8 and gives 0.48.
  EXPECT_NE(images[0][0], images[0][4 * 5]);
  reftest::SCompareOptions exact;
  // Leaves room for the last bits of float arithmetic, far below the pattern's step of 0.1.
  exact.tolerance = 1e-6f;
  EXPECT_EQ(reftest::CompareImages(kSize, kSize, images[0], images[1], nullptr,
                                   exact),
            "");
  m_context->ClearState();
}

// Mips generated again follow every write of the top level since the last
// generation: a clear, a draw, an upload and a resolve of a multisample
// target that was drawn again; a generation with nothing written between
// keeps them.
TEST_F(GlScene, MipsFollowEveryWriteOfTheTopLevel) {
  // The full chain has sides 8, 4, 2 and 1, so levels 1 to 3 are the generated ones.
  constexpr UINT kSize = 8;
  CreateGlDevice(kSize, kSize);
  Ref<ID3D11Texture2D> texture = Texture2D(
      TextureDesc(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 1,
                  D3D11_RESOURCE_MISC_GENERATE_MIPS));
  // One level with four samples; its contents reach the mipped texture only through a resolve.
  Ref<ID3D11Texture2D> multisample =
      Texture2D(TextureDesc(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM,
                            D3D11_BIND_RENDER_TARGET, 1, 4));
  Ref<ID3D11RenderTargetView> target = TargetView(texture.Get());
  Ref<ID3D11RenderTargetView> multisampleTarget = TargetView(multisample.Get());
  Ref<ID3D11ShaderResourceView> view = ResourceView(texture.Get());
  Ref<ID3D11VertexShader> vs = VertexShader(kFullScreenTriangle);
  Ref<ID3D11PixelShader> blue =
      PixelShader("float4 Main():SV_Target{return float4(0,0,1,1);}\n");
  // Fills either target with blue, and unbinds it at the end so that the following generation or
  // resolve can read it.
  const auto draw = [&](ID3D11RenderTargetView *into) {
    m_context->OMSetRenderTargets(1, &into, nullptr);
    Viewport(kSize, kSize);
    m_context->IASetInputLayout(nullptr);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(vs.Get(), nullptr, 0);
    m_context->PSSetShader(blue.Get(), nullptr, 0);
    m_context->Draw(3, 0);
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
  };
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  const std::vector<BYTE> white(kSize * kSize * 4, 255);
  struct SWrite {
    const char *what;
    std::function<void()> write;
    std::array<float, 4> expected; // every texel of the smallest level
  };
  // The rows run in order and depend on each other: each starts from the textures as the row
  // before left them. "nothing" expects the red of "clear", and "resolve again" relies on the
  // multisample target still being green.
  const SWrite writes[] = {
      {"clear",
       [&] { m_context->ClearRenderTargetView(target.Get(), red); },
       {1, 0, 0, 1}},
      {"nothing", [] {}, {1, 0, 0, 1}},
      {"draw", [&] { draw(target.Get()); }, {0, 0, 1, 1}},
      {"upload",
       [&] {
         // Writes subresource 0 only, as a whole since no box is given; the lower levels still
         // hold blue until mips are generated.
         m_context->UpdateSubresource(texture.Get(), 0, nullptr, white.data(),
                                      kSize * 4, 0);
       },
       {1, 1, 1, 1}},
      {"resolve",
       [&] {
         // Clearing the multisample target leaves the mipped texture white; only the resolve on
         // the next line turns its top level green.
         m_context->ClearRenderTargetView(multisampleTarget.Get(), green);
         m_context->ResolveSubresource(texture.Get(), 0, multisample.Get(), 0,
                                       DXGI_FORMAT_R8G8B8A8_UNORM);
       },
       {0, 1, 0, 1}},
      {"resolve again",
       [&] {
         m_context->ResolveSubresource(texture.Get(), 0, multisample.Get(), 0,
                                       DXGI_FORMAT_R8G8B8A8_UNORM);
       },
       {0, 1, 0, 1}},
      {"drawn and resolved",
       [&] {
         // Replaces the green samples by blue, so a resolve that reused its earlier result would
         // leave green and fail.
         draw(multisampleTarget.Get());
         m_context->ResolveSubresource(texture.Get(), 0, multisample.Get(), 0,
                                       DXGI_FORMAT_R8G8B8A8_UNORM);
       },
       {0, 0, 1, 1}},
  };
  for (const SWrite &w : writes) {
    w.write();
    m_context->GenerateMips(view.Get());
    for (UINT mip = 1; mip < 4; ++mip) {
      const std::vector<float> level = ReadFloats(texture.Get(), mip);
      // Level 2, for example, is 2 x 2 texels of four channels, 16 values.
      ASSERT_EQ(level.size(), std::size_t((kSize >> mip) * (kSize >> mip) * 4));
      // The colours are flat and made of 0 and 1, so averaging and 8-bit storage lose nothing and
      // equality can be exact. The index modulo 4 picks the channel.
      for (std::size_t i = 0; i < level.size(); ++i)
        ASSERT_EQ(level[i], w.expected[i % 4])
            << w.what << ", level " << mip << ", value " << i;
    }
  }
  EXPECT_EQ(Diagnostics(), std::vector<std::string>{});
}

} // namespace
