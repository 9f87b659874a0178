// GlMultisampleTest.cpp: multisampled targets on the OpenGL executor: a
// resolved slanted edge, per-sample loads, 2 and 8 samples backed by 4,
// and a one-sample texture in a multisample slot.
#include "tests/platform/GlTestSupport.h"
#include "tests/platform/support/ReferenceRasterizer.h"

#include <cmath>

using namespace gltest;
using d3dtest::TextureDesc;

namespace {

// Draws into multisampled textures and checks the values that come out, either after a resolve or
// through a shader that loads single samples. The fixture keeps one pass-through vertex shader and
// its input layout, and Draw clears a target and fills it from clip-space positions with the pixel
// shader it is given. ResolvedEdge builds on Draw for the two edge tests. The other two call Draw
// directly, binding the texture to be read at slot 0 first, because Draw leaves the shader
// resources alone.
constexpr UINT kMultisampleSize = 16;

class GlMultisample : public GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    CreateGlDevice(kMultisampleSize, kMultisampleSize);
    // The compiled code is kept because the input layout below is checked against the shader's
    // input signature; the shader has to come first.
    m_vs = VertexShader("float4 Main(float4 p:POSITION):SV_Position{return p;}",
                        &m_vsCode);
    m_layout = Layout({{"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                        D3D11_INPUT_PER_VERTEX_DATA, 0}},
                      m_vsCode);
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that failed, when there may be no context yet. Clearing the
    // state makes the context let go of the shader, layout and buffer of the last draw.
    if (m_context)
      m_context->ClearState();
    m_layout.Reset();
    m_vs.Reset();
    GlTest::TearDown();
  }

  // Draws `positions` with `ps` into `target` (cleared to black first).
  void Draw(ID3D11RenderTargetView *target, const std::vector<float> &positions,
            ID3D11PixelShader *ps) {
    const FLOAT black[4] = {0, 0, 0, 1};
    m_context->ClearRenderTargetView(target, black);
    // Passes no depth view, so a depth texture that a test reads is not bound for output at the
    // same time.
    m_context->OMSetRenderTargets(1, &target, nullptr);
    Viewport(kMultisampleSize, kMultisampleSize);
    Ref<ID3D11Buffer> vb = Vertices(positions);
    // One vertex is four floats, 16 bytes. The draw call below counts vertices the same way: the
    // 24 floats of kEdge make 6 vertices, two triangles.
    const UINT stride = 16, offset = 0;
    ID3D11Buffer *buffer = vb.Get();
    m_context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    m_context->IASetInputLayout(m_layout.Get());
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(m_vs.Get(), nullptr, 0);
    m_context->PSSetShader(ps, nullptr, 0);
    m_context->Draw(static_cast<UINT>(positions.size() / 4), 0);
  }

  // A white triangle whose right edge slants across the target, resolved.
  std::vector<float> ResolvedEdge(UINT samples) {
    Ref<ID3D11Texture2D> target = Texture2D(TextureDesc(
        kMultisampleSize, kMultisampleSize, DXGI_FORMAT_R8G8B8A8_UNORM,
        D3D11_BIND_RENDER_TARGET, 1, samples));
    Ref<ID3D11RenderTargetView> view = TargetView(target.Get());
    Ref<ID3D11PixelShader> white =
        PixelShader("float4 Main(float4 p:SV_Position):SV_Target{return 1;}");
    Draw(view.Get(), kEdge, white.Get());
    // The resolve needs a one-sample destination of the same size and format; it writes the mean
    // of each pixel's samples there.
    Ref<ID3D11Texture2D> single = Texture2D(
        TextureDesc(kMultisampleSize, kMultisampleSize,
                    DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE));
    m_context->ResolveSubresource(single.Get(), 0, target.Get(), 0,
                                  DXGI_FORMAT_R8G8B8A8_UNORM);
    return ReadFloats(single.Get());
  }

  // Clip space: from the top left corner to (0.3, 1) and (-0.2, -1).
  const std::vector<float> kEdge = {-1,   1,  0.5f, 1, 0.3f,  1,  0.5f, 1,
                                    -1,   -1, 0.5f, 1, -1,    -1, 0.5f, 1,
                                    0.3f, 1,  0.5f, 1, -0.2f, -1, 0.5f, 1};
  std::vector<std::uint8_t> m_vsCode;
  Ref<ID3D11VertexShader> m_vs;
  Ref<ID3D11InputLayout> m_layout;
};

TEST_F(GlMultisample, ResolvedEdgeBlendsQuartersAndKeepsTheInterior) {
  const std::vector<float> resolved = ResolvedEdge(4);
  int blended = 0;
  // Where the edge crosses a row: x = the edge's window x at the row's centre.
  for (UINT y = 0; y < kMultisampleSize; ++y) {
    // Follows the right side of kEdge from x = 0.3 at the top to -0.2 at the bottom and maps clip
    // space to pixels. The first row gives (0.3-0.015625+1)/2*16 = 10.275, and each row moves the
    // edge 0.25 pixels to the left, down to 6.525 in the last.
    const float edge =
        (0.3f + (-0.2f - 0.3f) * ((y + 0.5f) / kMultisampleSize) + 1) / 2 *
        kMultisampleSize;
    for (UINT x = 0; x < kMultisampleSize; ++x) {
      const float value = resolved[(y * kMultisampleSize + x) * 4];
      // Within one row the edge strays only 0.125 pixels from its value at the centre, so a margin
      // of half a pixel is enough to demand exact white or black. In the first row columns 0 to 8
      // must be white and 11 to 15 black, while 9 and 10 may be blended.
      if (x + 1.0f < edge - 0.5f)
        ASSERT_EQ(value, 1.0f) << "inside at " << x << ", " << y;
      else if (x > edge + 0.5f)
        ASSERT_EQ(value, 0.0f) << "outside at " << x << ", " << y;
      else {
        // Four samples that are each 0 or 1 have a mean in quarters, but the 8-bit target rounds
        // it: 0.25 is stored as 64/255, which times 4 is 1.0039. The tolerance allows two 8-bit
        // steps.
        const float quarters = value * 4;
        EXPECT_NEAR(quarters, std::round(quarters), 4 * 2.0f / 255)
            << x << ", " << y;
        blended += value > 0.0f && value < 1.0f;
      }
    }
  }
  EXPECT_GT(blended, 4) << "the edge should cover parts of pixels";
}

TEST_F(GlMultisample, TwoAndEightSamplesResolveToTheFourSampleMean) {
  // The comparison is exact, which holds only if a request for 2 or 8 samples covers the same
  // sample positions as one for 4.
  const std::vector<float> four = ResolvedEdge(4);
  EXPECT_EQ(ResolvedEdge(2), four);
  EXPECT_EQ(ResolvedEdge(8), four);
}

TEST_F(GlMultisample, LoadReadsEachSampleAndEightWrapsToFour) {
  // Reading SV_SampleIndex makes the shader run once for each sample, so the samples of one pixel
  // get different values. Eighths are exact in binary, which allows the plain equality below.
  Ref<ID3D11PixelShader> bySample = PixelShader(
      "float4 Main(float4 p:SV_Position,uint i:SV_SampleIndex):SV_Target{"
      "return float4(i/8.0,0,0,1);}\n");
  Ref<ID3D11PixelShader> load =
      PixelShader("Texture2DMS<float4,4> Samples:register(t0);\n"
                  "float4 Main(float4 p:SV_Position):SV_Target{\n"
                  "  int2 at=int2(p.xy);return "
                  "float4(Samples.Load(at,0).r,Samples.Load(at,1).r,"
                  "Samples.Load(at,2).r,Samples.Load(at,3).r);}\n");
  // Reads samples 4 to 7, one to a channel, as the shader above does with 0 to 3.
  Ref<ID3D11PixelShader> loadHigh =
      PixelShader("Texture2DMS<float4,8> Samples:register(t0);\n"
                  "float4 Main(float4 p:SV_Position):SV_Target{\n"
                  "  int2 at=int2(p.xy);return "
                  "float4(Samples.Load(at,4).r,Samples.Load(at,5).r,"
                  "Samples.Load(at,6).r,Samples.Load(at,7).r);}\n");
  const std::vector<float> full = {-1,   1, 0.5f, 1,  3,    1,
                                   0.5f, 1, -1,   -3, 0.5f, 1};
  for (UINT samples : {4u, 8u}) {
    Ref<ID3D11Texture2D> target = Texture2D(TextureDesc(
        kMultisampleSize, kMultisampleSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
        D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 1, samples));
    Ref<ID3D11RenderTargetView> view = TargetView(target.Get());
    Draw(view.Get(), full, bySample.Get());
    Ref<ID3D11ShaderResourceView> srv = ResourceView(target.Get());
    Ref<ID3D11Texture2D> out = Texture2D(
        TextureDesc(kMultisampleSize, kMultisampleSize,
                    DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET));
    Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
    ID3D11ShaderResourceView *resource = srv.Get();
    for (ID3D11PixelShader *reader : {load.Get(), loadHigh.Get()}) {
      // A texture of four samples has no samples 4 to 7 to read.
      if (samples == 4 && reader == loadHigh.Get())
        continue;
      // The texture was just drawn into. D3D11 does not let a resource be bound as an input while
      // it is still an output, so the target is unbound first.
      m_context->OMSetRenderTargets(0, nullptr, nullptr);
      m_context->PSSetShaderResources(0, 1, &resource);
      Draw(outView.Get(), full, reader);
      ID3D11ShaderResourceView *none = nullptr;
      m_context->PSSetShaderResources(0, 1, &none);
      // The triangle covers the whole target, so one pixel is enough: (5,5) starts at float
      // (5*16+5)*4 = 340. Both readers must give 0, 0.125, 0.25 and 0.375 in its four channels.
      const std::vector<float> values = ReadFloats(out.Get());
      // Sample i holds i / 8; an 8-sample resource has 4 GL samples, and
      // sample i reads sample i mod 4.
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(values[(5 * kMultisampleSize + 5) * 4 + k], k / 8.0f)
            << samples << " samples, reading "
            << (reader == load.Get() ? k : k + 4);
    }
  }
}

TEST_F(GlMultisample, OneSampleDepthInAMultisampleSlot) {
  // The typeless format lets one texture be seen as D32_FLOAT for the clear and as R32_FLOAT for
  // the shader.
  Ref<ID3D11Texture2D> depth = Texture2D(
      TextureDesc(kMultisampleSize, kMultisampleSize, DXGI_FORMAT_R32_TYPELESS,
                  D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE));
  D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
  dsvDesc.Format = DXGI_FORMAT_D32_FLOAT;
  dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  Ref<ID3D11DepthStencilView> dsv;
  ASSERT_EQ(m_device->CreateDepthStencilView(depth.Get(), &dsvDesc, dsv.Out()),
            S_OK);
  // The clear is the only write to the depth texture. 0.625 is exact in binary, so the final check
  // needs no tolerance.
  m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 0.625f, 0);
  D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
  srvDesc.Format = DXGI_FORMAT_R32_FLOAT;
  // The view is a plain 2D one, while the shader below declares Texture2DMS with one sample; the
  // load of sample 0 must still return the cleared depth.
  srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  srvDesc.Texture2D = {0, 1};
  Ref<ID3D11ShaderResourceView> srv = ResourceView(depth.Get(), &srvDesc);
  Ref<ID3D11PixelShader> ps =
      PixelShader("Texture2DMS<float,1> Depth:register(t0);\n"
                  "float4 Main(float4 p:SV_Position):SV_Target{return "
                  "Depth.Load(int2(p.xy),0);}\n");
  Ref<ID3D11Texture2D> out = Texture2D(
      TextureDesc(kMultisampleSize, kMultisampleSize,
                  DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  ID3D11ShaderResourceView *resource = srv.Get();
  m_context->PSSetShaderResources(0, 1, &resource);
  Draw(outView.Get(), {-1, 1, 0.5f, 1, 3, 1, 0.5f, 1, -1, -3, 0.5f, 1},
       ps.Get());
  EXPECT_EQ(ReadFloats(out.Get())[(3 * kMultisampleSize + 9) * 4], 0.625f);
}

} // namespace
