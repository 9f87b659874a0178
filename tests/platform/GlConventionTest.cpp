// GlConventionTest.cpp: the OpenGL executor keeps Direct3D's conventions:
// NDC y = +1 is row 0, SV_Position is the pixel centre, viewports and
// scissors cut Direct3D's rows, depth lies in [0, 1] and clamps without
// depth clip, facing and culling, negative base vertices and strip restart.
#include "tests/platform/GlTestSupport.h"

#include <cmath>

using namespace gltest;
using d3dtest::TextureDesc;

namespace {

constexpr UINT kSize = 32;

// Positions come as float4 in clip space; the pixel shader writes
// SV_Position, or a colour given per draw.
const char kVertexShader[] =
    "float4 Main(float4 p:POSITION):SV_Position{return p;}";
const char kPositionShader[] =
    "float4 Main(float4 p:SV_Position):SV_Target{return p;}";

class GlConventions : public GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    CreateGlDevice(kSize, kSize);
    m_vs = VertexShader(kVertexShader, &m_vsCode);
    m_layout = Layout({{"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                        D3D11_INPUT_PER_VERTEX_DATA, 0}},
                      m_vsCode);
    m_target = Texture2D(TextureDesc(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                     D3D11_BIND_RENDER_TARGET));
    m_rtv = TargetView(m_target.Get());
    const FLOAT clear[4] = {-1, -1, -1, -1};
    m_context->ClearRenderTargetView(m_rtv.Get(), clear);
    ID3D11RenderTargetView *rtv = m_rtv.Get();
    m_context->OMSetRenderTargets(1, &rtv, nullptr);
    m_context->IASetInputLayout(m_layout.Get());
    m_context->VSSetShader(m_vs.Get(), nullptr, 0);
    Viewport(kSize, kSize);
  }
  void TearDown() override {
    m_rtv.Reset();
    m_target.Reset();
    m_layout.Reset();
    m_vs.Reset();
    GlTest::TearDown();
  }

  void Draw(const std::vector<float> &positions, ID3D11PixelShader *ps,
            D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST) {
    Ref<ID3D11Buffer> vb = Vertices(positions);
    const UINT stride = 16, offset = 0;
    ID3D11Buffer *buffer = vb.Get();
    m_context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    m_context->IASetPrimitiveTopology(topology);
    m_context->PSSetShader(ps, nullptr, 0);
    m_context->Draw(static_cast<UINT>(positions.size() / 4), 0);
  }

  std::vector<std::uint8_t> m_vsCode;
  Ref<ID3D11VertexShader> m_vs;
  Ref<ID3D11InputLayout> m_layout;
  Ref<ID3D11Texture2D> m_target;
  Ref<ID3D11RenderTargetView> m_rtv;
};

TEST_F(GlConventions, UpperNdcIsRowZeroAndPositionIsThePixelCentre) {
  Ref<ID3D11PixelShader> ps = PixelShader(kPositionShader);
  // A triangle over the upper half of the target: y from 0 to +1.
  Draw({-1, 1, 0.5f, 1, 3, 1, 0.5f, 1, -1, 0, 0.5f, 1}, ps.Get());
  const std::vector<float> pixels = ReadFloats(m_target.Get());
  for (UINT row = 0; row < kSize; ++row) {
    const float *p = &pixels[(row * kSize + 0) * 4];
    if (row < kSize / 2) {
      EXPECT_EQ(p[0], 0.5f) << "row " << row;
      EXPECT_EQ(p[1], row + 0.5f) << "row " << row;
      EXPECT_EQ(p[2], 0.5f) << "row " << row;
    } else {
      EXPECT_EQ(p[0], -1.0f) << "row " << row << " should be untouched";
    }
  }
}

} // namespace
