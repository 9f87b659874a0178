// GlConventionTest.cpp: the OpenGL executor keeps Direct3D's conventions:
// NDC y = +1 is row 0, SV_Position is the pixel centre, viewports and
// scissors cut Direct3D's rows, depth lies in [0, 1] and clamps without
// depth clip, facing and culling, negative base vertices and strip restart.
#include "tests/platform/GlTestSupport.h"

#include <cmath>
#include <cstring>

using namespace gltest;
using d3dtest::TextureDesc;

namespace {

// Draws small shapes through the Direct3D 11 interface into a 32 x 32 float target and tells from
// the pixels read back whether positions, clipping, culling and indexing follow Direct3D's rules.
// The fixture clears the target to -1 and binds it with a vertex shader, layout and full viewport;
// a test then sets the state it is about, draws, and takes a pixel still at -1 as untouched. State
// and pixels carry over from one draw to the next, so tests that draw repeatedly into the same
// area clear in between.
constexpr UINT kConventionSize = 32;

// Positions come as float4 in clip space; the pixel shader writes
// SV_Position, or a colour given per draw.
const char kPositionShader[] =
    "float4 Main(float4 p:SV_Position):SV_Target{return p;}";

class GlConventions : public GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    CreateGlDevice(kConventionSize, kConventionSize);
    // The shader has to be compiled before the layout is made: this call fills m_vsCode, and
    // Direct3D matches an input layout against the vertex shader's signature.
    m_vs = VertexShader(kPassVertexShader, &m_vsCode);
    m_layout = Layout({{"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                        D3D11_INPUT_PER_VERTEX_DATA, 0}},
                      m_vsCode);
    // A float format is needed both for the -1 that marks untouched pixels, which a UNORM target
    // would clamp to 0, and for pixel positions above 1.
    m_target = Texture2D(TextureDesc(kConventionSize, kConventionSize,
                                     DXGI_FORMAT_R32G32B32A32_FLOAT,
                                     D3D11_BIND_RENDER_TARGET));
    m_rtv = TargetView(m_target.Get());
    const FLOAT clear[4] = {-1, -1, -1, -1};
    m_context->ClearRenderTargetView(m_rtv.Get(), clear);
    ID3D11RenderTargetView *rtv = m_rtv.Get();
    m_context->OMSetRenderTargets(1, &rtv, nullptr);
    m_context->IASetInputLayout(m_layout.Get());
    m_context->VSSetShader(m_vs.Get(), nullptr, 0);
    Viewport(kConventionSize, kConventionSize);
  }
  // The fixture lets go of its objects before the base class tears down; left to the member
  // destructors, they would be released only afterwards.
  void TearDown() override {
    m_rtv.Reset();
    m_target.Reset();
    m_layout.Reset();
    m_vs.Reset();
    GlTest::TearDown();
  }

  // Each vertex is four floats, hence the stride of 16 and the count of size / 4: the 24 floats of
  // the full quad make 6 vertices. Only the vertex buffer, topology and pixel shader are set, so
  // rasterizer, depth, viewport and target state stay as the caller left them.
  void Draw(const std::vector<float> &positions, ID3D11PixelShader *ps,
            D3D11_PRIMITIVE_TOPOLOGY topology =
                D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST) {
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

// The triangle is clockwise on screen, so it survives the default back-face culling without a
// rasterizer state.
TEST_F(GlConventions, UpperNdcIsRowZeroAndPositionIsThePixelCentre) {
  Ref<ID3D11PixelShader> ps = PixelShader(kPositionShader);
  // A triangle over the upper half of the target: y from 0 to +1.
  Draw({-1, 1, 0.5f, 1, 3, 1, 0.5f, 1, -1, 0, 0.5f, 1}, ps.Get());
  const std::vector<float> pixels = ReadFloats(m_target.Get());
  for (UINT row = 0; row < kConventionSize; ++row) {
    // Column 0 is the one to look at, since the lower edge climbs to the right, from y = 0 at the
    // left border to about 0.5 at the right. There row 15, centred at y = 1/32, is the last one
    // covered, and row 16 at -1/32 is outside.
    const float *p = &pixels[(row * kConventionSize + 0) * 4];
    if (row < kConventionSize / 2) {
      EXPECT_EQ(p[0], 0.5f) << "row " << row;
      EXPECT_EQ(p[1], row + 0.5f) << "row " << row;
      EXPECT_EQ(p[2], 0.5f) << "row " << row;
    } else {
      EXPECT_EQ(p[0], -1.0f) << "row " << row << " should be untouched";
    }
  }
}

// A quad over the whole NDC square at depth 0.5.
const std::vector<float> kFullQuad = {-1, 1,  0.5f, 1, 1,  1,  0.5f, 1,
                                      1,  -1, 0.5f, 1, -1, 1,  0.5f, 1,
                                      1,  -1, 0.5f, 1, -1, -1, 0.5f, 1};

TEST_F(GlConventions, ViewportAndScissorCutDirect3DRows) {
  Ref<ID3D11PixelShader> ps = PixelShader(kWhitePixelShader);
  // A viewport of rows 16 to 23, columns 4 to 27.
  Viewport(24, 8, 4, 16);
  Draw(kFullQuad, ps.Get());
  std::vector<bool> written = WrittenPixels(ReadFloats(m_target.Get()));
  for (UINT y = 0; y < kConventionSize; ++y)
    for (UINT x = 0; x < kConventionSize; ++x)
      ASSERT_EQ(written[y * kConventionSize + x],
                y >= 16 && y < 24 && x >= 4 && x < 28)
          << "viewport, pixel " << x << ", " << y;

  // The scissor rectangle (3, 5)-(20, 9) over the whole viewport.
  const FLOAT clear[4] = {-1, -1, -1, -1};
  // Without this clear, the pixels lit by the viewport half would count as written outside the
  // scissor rectangle.
  m_context->ClearRenderTargetView(m_rtv.Get(), clear);
  Viewport(kConventionSize, kConventionSize);
  D3D11_RASTERIZER_DESC desc = d3dtest::SolidBackCullRasterizerDesc();
  // Direct3D ignores scissor rectangles unless the rasterizer state enables them.
  desc.ScissorEnable = TRUE;
  desc.CullMode = D3D11_CULL_NONE;
  Ref<ID3D11RasterizerState> scissor = Rasterizer(desc);
  m_context->RSSetState(scissor.Get());
  // Left, top, right, bottom, with the last two exclusive: columns 3 to 19 and rows 5 to 8.
  const D3D11_RECT rect{3, 5, 20, 9};
  m_context->RSSetScissorRects(1, &rect);
  Draw(kFullQuad, ps.Get());
  written = WrittenPixels(ReadFloats(m_target.Get()));
  for (UINT y = 0; y < kConventionSize; ++y)
    for (UINT x = 0; x < kConventionSize; ++x)
      ASSERT_EQ(written[y * kConventionSize + x],
                y >= 5 && y < 9 && x >= 3 && x < 20)
          << "scissor, pixel " << x << ", " << y;
  m_context->RSSetState(nullptr);
}

// A point list lights the one pixel whose centre each point lies on.
TEST_F(GlConventions, EveryPointOfAPointListLightsItsPixel) {
  Ref<ID3D11PixelShader> ps = PixelShader(kWhitePixelShader);
  const UINT pixels[][2] = {{0, 0}, {5, 3}, {17, 30}, {31, 31}, {31, 0}};
  std::vector<float> points;
  // Turns a pixel centre into NDC, with y flipped. Pixel (5, 3) gives x = 5.5 / 32 * 2 - 1 =
  // -0.65625 and y = 1 - 3.5 / 32 * 2 = 0.78125. Dividing by 32 is exact in binary floating point,
  // so the points lie right on the centres.
  for (const auto &pixel : pixels)
    points.insert(points.end(),
                  {(pixel[0] + 0.5f) / kConventionSize * 2 - 1,
                   1 - (pixel[1] + 0.5f) / kConventionSize * 2, 0.5f, 1});
  Draw(points, ps.Get(), D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
  const std::vector<bool> written = WrittenPixels(ReadFloats(m_target.Get()));
  for (UINT y = 0; y < kConventionSize; ++y)
    for (UINT x = 0; x < kConventionSize; ++x) {
      bool point = false;
      for (const auto &pixel : pixels)
        point = point || (pixel[0] == x && pixel[1] == y);
      // Unlisted pixels are checked too, so a point that spreads over its neighbours or lands in a
      // mirrored row fails.
      EXPECT_EQ(written[y * kConventionSize + x], point)
          << "pixel " << x << ", " << y;
    }
}

TEST_F(GlConventions, DepthLiesInZeroToOneAndClampsWithoutClip) {
  Ref<ID3D11PixelShader> ps = PixelShader(kWhitePixelShader);
  // The texture is typeless and gets its depth format from the view, which therefore needs an
  // explicit description.
  Ref<ID3D11Texture2D> depth = Texture2D(
      TextureDesc(kConventionSize, kConventionSize, DXGI_FORMAT_R32_TYPELESS,
                  D3D11_BIND_DEPTH_STENCIL));
  D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
  dsvDesc.Format = DXGI_FORMAT_D32_FLOAT;
  dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  Ref<ID3D11DepthStencilView> dsv;
  ASSERT_EQ(m_device->CreateDepthStencilView(depth.Get(), &dsvDesc, dsv.Out()),
            S_OK);
  ID3D11RenderTargetView *rtv = m_rtv.Get();
  m_context->OMSetRenderTargets(1, &rtv, dsv.Get());
  // With a comparison that passes for whatever depth is stored, only depth clipping can keep the
  // quad from being drawn.
  Ref<ID3D11DepthStencilState> always =
      DepthState(DepthDesc(D3D11_COMPARISON_ALWAYS));
  m_context->OMSetDepthStencilState(always.Get(), 0);
  // The bounds 0 and 1 themselves are inside the clip range. At -0.5 the quad vanishes with
  // clipping on and stores 0 with it off; under OpenGL's default range of -1 to 1 it would be
  // drawn and store 0.25.
  const struct {
    float z;
    bool clip;
    float stored; // -1: nothing drawn
  } cases[] = {{0.25f, true, 0.25f}, {0.0f, true, 0.0f},  {1.0f, true, 1.0f},
               {-0.5f, true, -1.0f}, {1.5f, true, -1.0f}, {-0.5f, false, 0.0f},
               {1.5f, false, 1.0f}};
  for (const auto &c : cases) {
    // 0.75 is none of the depths the table expects from a draw, so finding it afterwards means
    // that depth was left alone.
    m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 0.75f, 0);
    const FLOAT clear[4] = {-1, -1, -1, -1};
    m_context->ClearRenderTargetView(m_rtv.Get(), clear);
    D3D11_RASTERIZER_DESC desc = d3dtest::SolidBackCullRasterizerDesc();
    desc.CullMode = D3D11_CULL_NONE;
    desc.DepthClipEnable = c.clip;
    Ref<ID3D11RasterizerState> rasterizer = Rasterizer(desc);
    m_context->RSSetState(rasterizer.Get());
    std::vector<float> quad = kFullQuad;
    // Replaces the z of each vertex, the third of its four floats, in a copy of the shared quad.
    // As w is 1, this z is also the NDC depth.
    for (std::size_t i = 2; i < quad.size(); i += 4)
      quad[i] = c.z;
    Draw(quad, ps.Get());
    const std::vector<BYTE> bytes = ReadBack(depth.Get());
    float stored = 0;
    // Samples pixel (10, 10), well inside the quad. The rows are read as tightly packed, so its
    // depth starts at byte (10 * 32 + 10) * 4 = 1320.
    std::memcpy(&stored, bytes.data() + (10 * kConventionSize + 10) * 4, 4);
    const bool drawn =
        ReadFloats(m_target.Get())[(10 * kConventionSize + 10) * 4] != -1.0f;
    EXPECT_EQ(drawn, c.stored >= 0) << "z " << c.z << " clip " << c.clip;
    EXPECT_EQ(stored, c.stored >= 0 ? c.stored : 0.75f)
        << "z " << c.z << " clip " << c.clip;
  }
  m_context->RSSetState(nullptr);
  m_context->OMSetDepthStencilState(nullptr, 0);
}

TEST_F(GlConventions, ClockwiseIsFrontUnlessCounterClockwiseIsAskedFor) {
  Ref<ID3D11PixelShader> ps = PixelShader(kWhitePixelShader);
  // Clockwise on screen: top left, top right, bottom left.
  const std::vector<float> clockwise = {-1,   1, 0.5f, 1,  1,    1,
                                        0.5f, 1, -1,   -1, 0.5f, 1};
  // The same three corners with the last two swapped, so both triangles cover the same pixels and
  // differ only in winding.
  const std::vector<float> counter = {-1,   1, 0.5f, 1, -1,   -1,
                                      0.5f, 1, 1,    1, 0.5f, 1};
  // FrontCounterClockwise swaps which winding counts as front, so it reverses both results for a
  // given cull mode. Flipping y for OpenGL mirrors the winding as well; if that went uncorrected,
  // the first four rows would come out inverted.
  const struct {
    D3D11_CULL_MODE cull;
    BOOL frontCounterClockwise;
    bool clockwiseDrawn;
    bool counterDrawn;
  } cases[] = {{D3D11_CULL_BACK, FALSE, true, false},
               {D3D11_CULL_FRONT, FALSE, false, true},
               {D3D11_CULL_BACK, TRUE, false, true},
               {D3D11_CULL_FRONT, TRUE, true, false},
               {D3D11_CULL_NONE, FALSE, true, true}};
  for (const auto &c : cases) {
    D3D11_RASTERIZER_DESC desc = d3dtest::SolidBackCullRasterizerDesc();
    desc.CullMode = c.cull;
    desc.FrontCounterClockwise = c.frontCounterClockwise;
    Ref<ID3D11RasterizerState> rasterizer = Rasterizer(desc);
    m_context->RSSetState(rasterizer.Get());
    // The pairs hold pointers, which spares copying the vectors and lets the failure message tell
    // by address which triangle was drawn.
    for (const auto &[triangle, expected] :
         {std::pair{&clockwise, c.clockwiseDrawn},
          std::pair{&counter, c.counterDrawn}}) {
      const FLOAT clear[4] = {-1, -1, -1, -1};
      m_context->ClearRenderTargetView(m_rtv.Get(), clear);
      Draw(*triangle, ps.Get());
      // Pixel (2, 2) lies near the top left corner that both triangles share, far from their
      // diagonal edge.
      EXPECT_EQ(ReadFloats(m_target.Get())[(2 * kConventionSize + 2) * 4] !=
                    -1.0f,
                expected)
          << "cull " << c.cull << ", counter-clockwise front "
          << c.frontCounterClockwise
          << (triangle == &clockwise ? ", clockwise triangle"
                                     : ", counter-clockwise triangle");
    }
  }
  m_context->RSSetState(nullptr);
}

TEST_F(GlConventions, NegativeBaseVertexAndStripRestart) {
  Ref<ID3D11PixelShader> ps = PixelShader(kWhitePixelShader);
  // Two thin strips, far apart: a restart between them draws nothing
  // between rows 8 and 24.
  const std::vector<float> vertices = {-1, 1,     0.5f, 1, 1, 1,     0.5f, 1,
                                       -1, 0.6f,  0.5f, 1, 1, 0.6f,  0.5f, 1,
                                       -1, -0.6f, 0.5f, 1, 1, -0.6f, 0.5f, 1,
                                       -1, -1,    0.5f, 1, 1, -1,    0.5f, 1};
  Ref<ID3D11Buffer> vb = Vertices(vertices);
  // Indices 100 and up, with a base vertex of -100.
  Ref<ID3D11Buffer> ib =
      Indices16({100, 101, 102, 103, 0xFFFF, 104, 105, 106, 107});
  const UINT stride = 16, offset = 0;
  ID3D11Buffer *buffer = vb.Get();
  // Draw issues no indexed calls, so the buffers, topology and shader are bound here by hand;
  // layout, vertex shader and target are still those of SetUp.
  m_context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  m_context->IASetIndexBuffer(ib.Get(), DXGI_FORMAT_R16_UINT, 0);
  m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  D3D11_RASTERIZER_DESC desc = d3dtest::SolidBackCullRasterizerDesc();
  // With culling off, the result depends only on the indices and not on the winding of the strips'
  // triangles.
  desc.CullMode = D3D11_CULL_NONE;
  Ref<ID3D11RasterizerState> rasterizer = Rasterizer(desc);
  m_context->RSSetState(rasterizer.Get());
  m_context->PSSetShader(ps.Get(), nullptr, 0);
  // Nine indices: four for each strip and the cut between them.
  m_context->DrawIndexed(9, 0, -100);
  const std::vector<bool> written = WrittenPixels(ReadFloats(m_target.Get()));
  for (UINT y = 0; y < kConventionSize; ++y) {
    // Row centres are at y = 1 - (row + 0.5) / 16. Row 5 gives 0.656, inside the upper strip, and
    // row 6 gives 0.594, just below it; rows 25 and 26 mirror this at the lower strip. Strips
    // joined by a missed restart would fill the rows between.
    const bool expected = y < 6 || y >= 26; // rows of NDC 1..0.6 and -0.6..-1
    EXPECT_EQ(written[y * kConventionSize + 16], expected) << "row " << y;
  }
  m_context->RSSetState(nullptr);
}

} // namespace
