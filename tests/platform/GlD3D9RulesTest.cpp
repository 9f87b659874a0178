// GlD3D9RulesTest.cpp: what executors made for Direct3D 9 do beside
// Direct3D 11's rules. Integer pixel centres move coverage by half a pixel
// on the OpenGL executor and in the reference rasteriser, and leave
// scissors and viewport rectangles in place; with either centres, edges
// through sample points or a grid step off them follow the top-left rule,
// after a geometry shader too and on targets of any height; view swizzles give
// luminance and missing channels as Direct3D 9 reads them, and a depth
// texture's depth in every channel; typeless textures write and read through
// _SRGB views; a depth view larger than the target draws into the target's
// size. The recording executor records the options and swizzles and sees no
// problem in the same sequences.
#include "tests/platform/GlTestSupport.h"
#include "tests/platform/support/ImageCompare.h"
#include "tests/platform/support/LitSceneDraw.h"
#include "tests/platform/support/ReferenceRasterizer.h"

#include "platform/src/d3d11/Executor.h"
#include "platform/src/d3d11/Views.h"
#include "platform/src/dxgi/FormatTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

using namespace gltest;
using d3dtest::TextureDesc;
using platform::d3d11::SExecutorOptions;
using platform::d3d11::SSwizzle;

namespace {

namespace d3d11 = platform::d3d11;

constexpr UINT kRulesSize = 32;

const char kLoadShader[] = "Texture2D T:register(t0);"
                           "float4 Main(float4 p:SV_Position):SV_Target{"
                           "return T.Load(int3(p.xy,0));}";

// Two triangles over the window rectangle (x0, y0)-(x1, y1) of a kRulesSize
// square viewport at depth z.
std::vector<float> WindowQuad(float x0, float y0, float x1, float y1,
                              float z = 0.5f) {
  const auto nx = [](float x) { return x / kRulesSize * 2 - 1; };
  const auto ny = [](float y) { return 1 - y / kRulesSize * 2; };
  const float l = nx(x0), r = nx(x1), t = ny(y0), b = ny(y1);
  return {l, t, z, 1, r, t, z, 1, r, b, z, 1,
          l, t, z, 1, r, b, z, 1, l, b, z, 1};
}

// The same quad in the reference rasteriser.
std::vector<reftest::SVertex> ReferenceQuad(const std::vector<float> &p) {
  std::vector<reftest::SVertex> vertices;
  for (std::size_t i = 0; i + 3 < p.size(); i += 4)
    vertices.push_back({{p[i], p[i + 1], p[i + 2], p[i + 3]}, {}});
  return vertices;
}

SSwizzle Swizzle(const char *text) {
  SSwizzle s;
  for (int i = 0; i < 4; ++i)
    s.rgba[i] = static_cast<d3d11::ORV_SWIZZLE>(std::strchr("rgba01", text[i]) -
                                                "rgba01");
  return s;
}

class D3D9Rules : public GlTest {
protected:
  void TearDown() override {
    if (m_context)
      m_context->ClearState();
    m_layout.Reset();
    m_vs.Reset();
    GlTest::TearDown();
  }

  // A device of `size` on an executor of `kind` made with `options`, with
  // the position-only vertex shader bound.
  void MakeDevice(d3d11::ORV_EXECUTOR_KIND kind,
                  const SExecutorOptions &options, UINT size = kRulesSize) {
    if (m_context)
      m_context->ClearState();
    m_layout.Reset();
    m_vs.Reset();
    ReleaseDevice();
    DestroyWindow(m_window);
    m_window = MakeWindow(static_cast<int>(size), static_cast<int>(size));
    ASSERT_NE(m_window, nullptr);
    m_executor = nullptr;
    d3d11::SetExecutorFactory([&] {
      std::unique_ptr<d3d11::IDeviceExecutor> executor =
          d3d11::CreateExecutor(kind, options);
      m_executor = executor.get();
      return executor;
    });
    const bool created = CreateDevice();
    d3d11::SetExecutorFactory({});
    ASSERT_TRUE(created);
    ASSERT_NE(m_executor, nullptr);
    std::vector<std::uint8_t> code;
    m_vs = VertexShader(kPassVertexShader, &code);
    m_layout = Layout({{"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                        D3D11_INPUT_PER_VERTEX_DATA, 0}},
                      code);
    m_context->IASetInputLayout(m_layout.Get());
    m_context->VSSetShader(m_vs.Get(), nullptr, 0);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    Viewport(kRulesSize, kRulesSize);
  }

  void Draw(const std::vector<float> &positions, ID3D11PixelShader *ps) {
    Ref<ID3D11Buffer> vb = Vertices(positions);
    const UINT stride = 16, offset = 0;
    ID3D11Buffer *buffer = vb.Get();
    m_context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    m_context->PSSetShader(ps, nullptr, 0);
    m_context->Draw(static_cast<UINT>(positions.size() / 4), 0);
  }

  // A float target of `size`, cleared to -1 and bound alone.
  Ref<ID3D11Texture2D> FloatTarget(UINT size = kRulesSize) {
    Ref<ID3D11Texture2D> target = Texture2D(TextureDesc(
        size, size, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET));
    Ref<ID3D11RenderTargetView> rtv = TargetView(target.Get());
    const FLOAT clear[4] = {-1, -1, -1, -1};
    m_context->ClearRenderTargetView(rtv.Get(), clear);
    ID3D11RenderTargetView *bound = rtv.Get();
    m_context->OMSetRenderTargets(1, &bound, nullptr);
    return target;
  }

  void SetSwizzle(ID3D11ShaderResourceView *view, const SSwizzle &swizzle) {
    m_executor->SetViewSwizzle(d3d11::ViewOf(view)->Handle(), swizzle);
  }

  d3d11::IDeviceExecutor *m_executor = nullptr;
  Ref<ID3D11VertexShader> m_vs;
  Ref<ID3D11InputLayout> m_layout;
};

std::string Pixels(const std::vector<bool> &written) {
  std::string text;
  for (std::size_t i = 0; i < written.size(); ++i)
    if (written[i])
      text += "(" + std::to_string(i % kRulesSize) + ", " +
              std::to_string(i / kRulesSize) + ") ";
  return text.empty() ? "none" : text;
}

// One step of the 8-bit subpixel grid both Direct3D and llvmpipe snap to.
constexpr float kStep = 1.0f / 256.0f;

// A thin band, across or down the target, of window coordinates lo to hi.
struct SBandCase {
  bool columns; // a column band (x from lo to hi), else a row band
  float lo, hi;
  bool integerCentres;
  int covered;        // the first column or row covered; -1: none
  int coveredTo = -1; // the last, when more than one is
  float tilt = 0;     // both edges move by this at the band's start
};

const SBandCase kBandCases[] = {
    {true, 10.25f, 10.75f, false, 10},
    {true, 10.25f, 10.75f, true, -1},
    {true, 9.75f, 10.25f, false, -1},
    {true, 9.75f, 10.25f, true, 10},
    {false, 10.25f, 10.75f, false, 10},
    {false, 10.25f, 10.75f, true, -1},
    {false, 9.75f, 10.25f, false, -1},
    {false, 9.75f, 10.25f, true, 10},
    // Edges through sample points: left and top edges take the pixel,
    // right and bottom edges leave it.
    {true, 10.0f, 11.0f, true, 10},
    {false, 10.0f, 11.0f, true, 10},
    {true, 9.5f, 10.5f, false, 9},
    {false, 9.5f, 10.5f, false, 9},
    // One step of an 8-bit subpixel grid past a sample point or short of
    // it, and bands whose edges both lie on sample points or just past.
    {true, 9.5f + kStep, 10.5f + kStep, false, 10},
    {false, 9.5f + kStep, 10.5f + kStep, false, 10},
    {true, 9.5f - kStep, 10.5f - kStep, false, 9},
    {false, 9.5f - kStep, 10.5f - kStep, false, 9},
    {true, 9.5f + kStep, 10.5f, false, -1},
    {false, 9.5f + kStep, 10.5f, false, -1},
    {true, 9.5f, 10.5f + kStep, false, 9, 10},
    {false, 9.5f, 10.5f + kStep, false, 9, 10},
    {true, 10.0f + kStep, 11.0f + kStep, true, 11},
    {false, 10.0f + kStep, 11.0f + kStep, true, 11},
    {true, 10.0f - kStep, 11.0f - kStep, true, 10},
    {false, 10.0f - kStep, 11.0f - kStep, true, 10},
    {true, 10.0f + kStep, 11.0f, true, -1},
    {false, 10.0f + kStep, 11.0f, true, -1},
    {true, 10.0f, 11.0f + kStep, true, 10, 11},
    {false, 10.0f, 11.0f + kStep, true, 10, 11},
    // Edges one grid step off axis: every sample point of the line lies
    // just past the edge or short of it.
    {true, 9.5f, 10.5f, false, 10, -1, kStep},
    {false, 9.5f, 10.5f, false, 10, -1, kStep},
    {true, 9.5f, 10.5f, false, 9, -1, -kStep},
    {false, 9.5f, 10.5f, false, 9, -1, -kStep},
    {true, 10.0f, 11.0f, true, 11, -1, kStep},
    {false, 10.0f, 11.0f, true, 11, -1, kStep},
    {true, 10.0f, 11.0f, true, 10, -1, -kStep},
    {false, 10.0f, 11.0f, true, 10, -1, -kStep},
};

std::vector<bool> Expected(const SBandCase &c) {
  std::vector<bool> written(kRulesSize * kRulesSize);
  for (int line = c.covered;
       line >= 0 && line <= std::max(c.covered, c.coveredTo); ++line)
    for (UINT i = 0; i < kRulesSize; ++i)
      written[c.columns ? i * kRulesSize + line : line * kRulesSize + i] = true;
  return written;
}

// Two clockwise triangles over the band. A tilt moves both edges at x = 0
// (rows) or y = 0 (columns); at the far end, 32, lies no sample point.
std::vector<float> BandQuad(const SBandCase &c) {
  const auto n = [](float v) { return v / kRulesSize * 2 - 1; };
  const float lo = n(c.lo + c.tilt), hi = n(c.hi + c.tilt), loFar = n(c.lo),
              hiFar = n(c.hi);
  if (c.columns)
    return {lo, 1, 0.5f, 1, hi,    1,  0.5f, 1, hiFar, -1, 0.5f, 1,
            lo, 1, 0.5f, 1, hiFar, -1, 0.5f, 1, loFar, -1, 0.5f, 1};
  return {-1, -lo, 0.5f, 1, 1, -loFar, 0.5f, 1, 1,  -hiFar, 0.5f, 1,
          -1, -lo, 0.5f, 1, 1, -hiFar, 0.5f, 1, -1, -hi,    0.5f, 1};
}

std::string Describe(const SBandCase &c) {
  std::ostringstream text;
  text << (c.columns ? "columns " : "rows ") << c.lo << " to " << c.hi;
  if (c.tilt != 0)
    text << ", tilted by " << c.tilt;
  if (c.integerCentres)
    text << ", integer centres";
  return text.str();
}

TEST(ReferenceD3D9Centres, BandsCoverTheLineTheirCentresHold) {
  for (const SBandCase &c : kBandCases) {
    reftest::CReferenceRasterizer reference(kRulesSize, kRulesSize);
    const float clear[4] = {-1, -1, -1, -1};
    reference.Clear(clear);
    reftest::SRasterState state;
    state.viewport[2] = state.viewport[3] = float(kRulesSize);
    state.cull = reftest::ECull::None;
    state.depthTest = false;
    state.integerPixelCentres = c.integerCentres;
    std::vector<float> seen;
    reference.DrawTriangles(ReferenceQuad(BandQuad(c)), state,
                            [&](const float *, const float p[4], float out[4]) {
                              seen.insert(seen.end(), {p[0], p[1]});
                              std::fill(out, out + 4, 1.0f);
                              return true;
                            });
    EXPECT_EQ(Pixels(WrittenPixels(reference.Colours())), Pixels(Expected(c)))
        << Describe(c);
    // Fragments see the point they were sampled at.
    for (std::size_t i = 0; i < seen.size(); ++i)
      EXPECT_EQ(seen[i] - std::floor(seen[i]), c.integerCentres ? 0.0f : 0.5f);
  }
}

TEST(ReferenceD3D9Centres, EdgeMaskFollowsTheSamplePoints) {
  // A quad's left edge at x = 10: with integer centres the sample points
  // of columns 9 to 11 lie within one pixel of it, with +0.5 centres those
  // of columns 9 and 10 only.
  for (bool integer : {false, true}) {
    reftest::CReferenceRasterizer reference(kRulesSize, kRulesSize);
    reftest::SRasterState state;
    state.viewport[2] = state.viewport[3] = float(kRulesSize);
    state.cull = reftest::ECull::None;
    state.depthTest = false;
    state.integerPixelCentres = integer;
    reference.DrawTriangles(ReferenceQuad(WindowQuad(10, 0, 20, kRulesSize)),
                            state,
                            [](const float *, const float *, float out[4]) {
                              std::fill(out, out + 4, 1.0f);
                              return true;
                            });
    EXPECT_FALSE(reference.Masked(8, 16));
    EXPECT_TRUE(reference.Masked(9, 16));
    EXPECT_TRUE(reference.Masked(10, 16));
    EXPECT_EQ(reference.Masked(11, 16), integer);
    EXPECT_FALSE(reference.Masked(12, 16));
  }
}

TEST_F(D3D9Rules, IntegerCentresMoveCoverageByHalfAPixel) {
  Ref<ID3D11PixelShader> ps;
  for (bool integer : {false, true}) {
    MakeDevice(d3d11::EK_GL, {.integerPixelCentres = integer});
    ps = PixelShader(kWhitePixelShader);
    for (const SBandCase &c : kBandCases) {
      if (c.integerCentres != integer)
        continue;
      Ref<ID3D11Texture2D> target = FloatTarget();
      Draw(BandQuad(c), ps.Get());
      EXPECT_EQ(Pixels(WrittenPixels(ReadFloats(target.Get()))),
                Pixels(Expected(c)))
          << Describe(c);
    }
    ps.Reset();
  }
}

// The same bands through a geometry shader that passes its triangles on,
// bound and unbound in turn: the vertex shader's positions reach it as
// Direct3D has them, and what it emits meets the same rules. The default
// rasteriser state culls back faces, so the band's clockwise triangles show
// the facing too.
TEST_F(D3D9Rules, GeometryShaderOutputMeetsTheSameRules) {
  MakeDevice(d3d11::EK_GL, {});
  Ref<ID3D11PixelShader> ps = PixelShader(kWhitePixelShader);
  const std::vector<std::uint8_t> code = d3dtest::CompileShader(
      "struct V{float4 p:SV_Position;};"
      "[maxvertexcount(3)]void Main(triangle V v[3],"
      "inout TriangleStream<V> s){for(int i=0;i<3;++i)s.Append(v[i]);}",
      "gs_5_0");
  Ref<ID3D11GeometryShader> gs;
  ASSERT_EQ(m_device->CreateGeometryShader(code.data(), code.size(), nullptr,
                                           gs.Out()),
            S_OK);
  for (bool geometry : {true, false, true}) {
    m_context->GSSetShader(geometry ? gs.Get() : nullptr, nullptr, 0);
    for (const SBandCase &c : kBandCases) {
      if (c.integerCentres)
        continue;
      Ref<ID3D11Texture2D> target = FloatTarget();
      Draw(BandQuad(c), ps.Get());
      EXPECT_EQ(Pixels(WrittenPixels(ReadFloats(target.Get()))),
                Pixels(Expected(c)))
          << Describe(c) << (geometry ? ", geometry shader" : "");
    }
  }
  m_context->GSSetShader(nullptr, nullptr, 0);
}

// Targets of several heights under a viewport that starts one row down: a
// band whose top edge lies on the sample points of the viewport's second
// row and whose bottom edge lies on those of its last row covers the rows
// from the second of the viewport to the last but one, on the OpenGL executor
// and in the reference rasteriser.
TEST_F(D3D9Rules, RowTiesHoldOnTargetsOfEveryHeight) {
  const float clear[4] = {-1, -1, -1, -1};
  for (bool integer : {false, true}) {
    MakeDevice(d3d11::EK_GL, {.integerPixelCentres = integer});
    Ref<ID3D11PixelShader> ps = PixelShader(kWhitePixelShader);
    const float centre = integer ? 0.0f : 0.5f;
    for (UINT height : {4u, 17u, 40u}) {
      const float top = 1, bottom = float(height);
      const float lo = top + 1 + centre, hi = bottom - 1 + centre;
      const auto ny = [&](float y) {
        return 1 - (y - top) / (bottom - top) * 2;
      };
      const std::vector<float> band = {
          -1, ny(lo), 0.5f, 1, 1, ny(lo), 0.5f, 1, 1,  ny(hi), 0.5f, 1,
          -1, ny(lo), 0.5f, 1, 1, ny(hi), 0.5f, 1, -1, ny(hi), 0.5f, 1};
      std::vector<bool> expected(kRulesSize * height);
      for (UINT y = 2; y + 1 < height; ++y)
        for (UINT x = 0; x < kRulesSize; ++x)
          expected[y * kRulesSize + x] = true;
      const std::string what = "height " + std::to_string(height) +
                               (integer ? ", integer centres" : "");

      reftest::CReferenceRasterizer reference(kRulesSize, int(height));
      reference.Clear(clear);
      reftest::SRasterState state;
      state.viewport[1] = top;
      state.viewport[2] = float(kRulesSize);
      state.viewport[3] = bottom - top;
      state.cull = reftest::ECull::None;
      state.depthTest = false;
      state.integerPixelCentres = integer;
      reference.DrawTriangles(ReferenceQuad(band), state,
                              [](const float *, const float *, float out[4]) {
                                std::fill(out, out + 4, 1.0f);
                                return true;
                              });
      EXPECT_EQ(WrittenPixels(reference.Colours()), expected)
          << "reference, " << what;

      Ref<ID3D11Texture2D> target = Texture2D(
          TextureDesc(kRulesSize, height, DXGI_FORMAT_R32G32B32A32_FLOAT,
                      D3D11_BIND_RENDER_TARGET));
      Ref<ID3D11RenderTargetView> rtv = TargetView(target.Get());
      m_context->ClearRenderTargetView(rtv.Get(), clear);
      ID3D11RenderTargetView *bound = rtv.Get();
      m_context->OMSetRenderTargets(1, &bound, nullptr);
      Viewport(kRulesSize, bottom - top, 0, top);
      Draw(band, ps.Get());
      EXPECT_EQ(WrittenPixels(ReadFloats(target.Get())), expected) << what;
    }
  }
}

TEST_F(D3D9Rules, ScissorsAndViewportRectanglesStayInPlace) {
  MakeDevice(d3d11::EK_GL, {.integerPixelCentres = true});
  Ref<ID3D11PixelShader> ps = PixelShader(kWhitePixelShader);
  const std::vector<float> full = WindowQuad(0, 0, kRulesSize, kRulesSize);

  // A viewport of rows 16 to 23, columns 4 to 27.
  Ref<ID3D11Texture2D> target = FloatTarget();
  Viewport(24, 8, 4, 16);
  Draw(full, ps.Get());
  std::vector<bool> written = WrittenPixels(ReadFloats(target.Get()));
  for (UINT y = 0; y < kRulesSize; ++y)
    for (UINT x = 0; x < kRulesSize; ++x)
      ASSERT_EQ(written[y * kRulesSize + x],
                y >= 16 && y < 24 && x >= 4 && x < 28)
          << "viewport, pixel " << x << ", " << y;

  // The scissor rectangle (3, 5)-(20, 9) over the whole viewport.
  target = FloatTarget();
  Viewport(kRulesSize, kRulesSize);
  D3D11_RASTERIZER_DESC desc = d3dtest::SolidBackCullRasterizerDesc();
  desc.ScissorEnable = TRUE;
  desc.CullMode = D3D11_CULL_NONE;
  Ref<ID3D11RasterizerState> scissor = Rasterizer(desc);
  m_context->RSSetState(scissor.Get());
  const D3D11_RECT rect{3, 5, 20, 9};
  m_context->RSSetScissorRects(1, &rect);
  Draw(full, ps.Get());
  written = WrittenPixels(ReadFloats(target.Get()));
  for (UINT y = 0; y < kRulesSize; ++y)
    for (UINT x = 0; x < kRulesSize; ++x)
      ASSERT_EQ(written[y * kRulesSize + x],
                y >= 5 && y < 9 && x >= 3 && x < 20)
          << "scissor, pixel " << x << ", " << y;
}

TEST_F(D3D9Rules, LitSceneMatchesTheReferenceWithIntegerCentres) {
  MakeDevice(d3d11::EK_GL, {.integerPixelCentres = true});
  reftest::CLitSceneDraw draw;
  ASSERT_TRUE(draw.Create(m_device.Get(), m_context.Get(), kRulesSize * 4,
                          kRulesSize * 3));
  const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  reftest::CReferenceRasterizer reference(kRulesSize * 4, kRulesSize * 3);
  reftest::DrawLitScene(reference, draw.Scene(), clear, true);
  Ref<ID3D11Texture2D> target = Texture2D(
      TextureDesc(kRulesSize * 4, kRulesSize * 3, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> rtv = TargetView(target.Get());
  draw.Draw(rtv.Get(), clear);
  EXPECT_EQ(reftest::CompareWithReference(reference, ReadFloats(target.Get())),
            "");
  draw.Release();
}

// One texel of a format, the swizzle set on its view (null: none) and what
// a load gives.
struct SSwizzleCase {
  const char *what;
  DXGI_FORMAT format;
  std::vector<BYTE> texel;
  const char *swizzle;
  float expected[4];
};

TEST_F(D3D9Rules, SwizzledViewsReadLuminanceAndMissingChannels) {
  const std::uint16_t half = 0x3800, quarter = 0x3400; // 0.5, 0.25
  const float threeQuarters = 0.75f, eighth = 0.125f;
  auto bytes = [](const auto &...values) {
    std::vector<BYTE> out;
    (out.insert(out.end(), reinterpret_cast<const BYTE *>(&values),
                reinterpret_cast<const BYTE *>(&values) + sizeof values),
     ...);
    return out;
  };
  const float l8 = 0x40 / 255.0f, l16 = 0x8000 / 65535.0f, a8 = 0xC0 / 255.0f;
  const SSwizzleCase cases[] = {
      {"L8 without swizzle",
       DXGI_FORMAT_R8_UNORM,
       {0x40},
       nullptr,
       {l8, 0, 0, 1}},
      {"L8", DXGI_FORMAT_R8_UNORM, {0x40}, "rrr1", {l8, l8, l8, 1}},
      {"L16", DXGI_FORMAT_R16_UNORM, {0x00, 0x80}, "rrr1", {l16, l16, l16, 1}},
      {"A8L8", DXGI_FORMAT_R8G8_UNORM, {0x40, 0xC0}, "rrrg", {l8, l8, l8, a8}},
      {"R16F", DXGI_FORMAT_R16_FLOAT, bytes(half), "r111", {0.5f, 1, 1, 1}},
      {"R32F",
       DXGI_FORMAT_R32_FLOAT,
       bytes(threeQuarters),
       "r111",
       {0.75f, 1, 1, 1}},
      {"G16R16F",
       DXGI_FORMAT_R16G16_FLOAT,
       bytes(half, quarter),
       "rg11",
       {0.5f, 0.25f, 1, 1}},
      {"G32R32F",
       DXGI_FORMAT_R32G32_FLOAT,
       bytes(threeQuarters, eighth),
       "rg11",
       {0.75f, 0.125f, 1, 1}},
      {"G16R16",
       DXGI_FORMAT_R16G16_UNORM,
       {0x00, 0x80, 0xFF, 0xFF},
       "rg11",
       {l16, 1, 1, 1}},
      {"V8U8",
       DXGI_FORMAT_R8G8_SNORM,
       {0x40, 0xC0},
       "rg11",
       {64 / 127.0f, -64 / 127.0f, 1, 1}},
      {"V16U16",
       DXGI_FORMAT_R16G16_SNORM,
       {0x00, 0x40, 0x00, 0xC0},
       "rg11",
       {16384 / 32767.0f, -16384 / 32767.0f, 1, 1}},
      {"A8 as zeros and constants",
       DXGI_FORMAT_A8_UNORM,
       {0xC0},
       "a01a",
       {a8, 0, 1, a8}},
  };
  MakeDevice(d3d11::EK_GL, {});
  Ref<ID3D11PixelShader> ps = PixelShader(kLoadShader);
  for (const SSwizzleCase &c : cases) {
    std::vector<BYTE> texels;
    for (int i = 0; i < 16; ++i)
      texels.insert(texels.end(), c.texel.begin(), c.texel.end());
    const D3D11_SUBRESOURCE_DATA data{texels.data(), UINT(c.texel.size() * 4),
                                      0};
    Ref<ID3D11Texture2D> texture = Texture2D(
        TextureDesc(4, 4, c.format, D3D11_BIND_SHADER_RESOURCE), &data);
    Ref<ID3D11ShaderResourceView> view = ResourceView(texture.Get());
    if (c.swizzle)
      SetSwizzle(view.Get(), Swizzle(c.swizzle));
    Ref<ID3D11Texture2D> target = FloatTarget(4);
    Viewport(4, 4);
    ID3D11ShaderResourceView *bound = view.Get();
    m_context->PSSetShaderResources(0, 1, &bound);
    Draw(WindowQuad(0, 0, kRulesSize, kRulesSize), ps.Get());
    const std::vector<float> read = ReadFloats(target.Get());
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(read[i], c.expected[i], 1e-4f) << c.what << ", channel "
                                                 << "rgba"[i];
    ID3D11ShaderResourceView *none = nullptr;
    m_context->PSSetShaderResources(0, 1, &none);
  }
}

// An R24G8 texture with depth 0.25 everywhere and 0.75 on the left half,
// drawn through its D24S8 view; `view` reads it as R24 colour.
class D3D9ReadableDepth : public D3D9Rules {
protected:
  Ref<ID3D11Texture2D> DrawDepth(Ref<ID3D11ShaderResourceView> *view) {
    Ref<ID3D11Texture2D> depth = Texture2D(
        TextureDesc(kRulesSize, kRulesSize, DXGI_FORMAT_R24G8_TYPELESS,
                    D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE));
    D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
    dsvDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    Ref<ID3D11DepthStencilView> dsv;
    EXPECT_EQ(
        m_device->CreateDepthStencilView(depth.Get(), &dsvDesc, dsv.Out()),
        S_OK);
    // Depth only, as a shadow pass draws, with a colour target bound too.
    Ref<ID3D11Texture2D> colour = FloatTarget();
    Ref<ID3D11RenderTargetView> rtv = TargetView(colour.Get());
    ID3D11RenderTargetView *target = rtv.Get();
    m_context->OMSetRenderTargets(1, &target, dsv.Get());
    m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 0.25f, 0);
    Ref<ID3D11DepthStencilState> always =
        DepthState(DepthDesc(D3D11_COMPARISON_ALWAYS));
    m_context->OMSetDepthStencilState(always.Get(), 0);
    Ref<ID3D11PixelShader> ps = PixelShader(kWhitePixelShader);
    Draw(WindowQuad(0, 0, kRulesSize / 2, kRulesSize, 0.75f), ps.Get());
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    m_context->OMSetDepthStencilState(nullptr, 0);
    D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
    srvDesc.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srvDesc.Texture2D = {0, 1};
    *view = ResourceView(depth.Get(), &srvDesc);
    return depth;
  }
};

TEST_F(D3D9ReadableDepth, DepthViewSamplesAsDepthInEveryChannel) {
  MakeDevice(d3d11::EK_GL, {});
  Ref<ID3D11ShaderResourceView> view;
  Ref<ID3D11Texture2D> depth = DrawDepth(&view);
  Ref<ID3D11PixelShader> load = PixelShader(kLoadShader);
  // Point sampling at the texel centres, as a shadow-map lookup does.
  Ref<ID3D11PixelShader> sample =
      PixelShader("Texture2D T:register(t0);SamplerState S:register(s0);"
                  "float4 Main(float4 p:SV_Position):SV_Target{"
                  "return T.Sample(S,p.xy/32);}");
  D3D11_SAMPLER_DESC point = d3dtest::LinearWrapSamplerDesc();
  point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  point.AddressU = point.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
  Ref<ID3D11SamplerState> sampler = Sampler(point);
  ID3D11SamplerState *boundSampler = sampler.Get();
  m_context->PSSetSamplers(0, 1, &boundSampler);
  const float step = 1.0f / 16777215.0f;
  for (const char *swizzle : {"rgba", "rrrr"}) {
    SetSwizzle(view.Get(), Swizzle(swizzle));
    const bool all = swizzle[1] == 'r';
    for (ID3D11PixelShader *ps : {load.Get(), sample.Get()}) {
      Ref<ID3D11Texture2D> target = FloatTarget();
      ID3D11ShaderResourceView *bound = view.Get();
      m_context->PSSetShaderResources(0, 1, &bound);
      Draw(WindowQuad(0, 0, kRulesSize, kRulesSize), ps);
      ID3D11ShaderResourceView *none = nullptr;
      m_context->PSSetShaderResources(0, 1, &none);
      const std::vector<float> read = ReadFloats(target.Get());
      for (UINT y = 0; y < kRulesSize; y += 7)
        for (UINT x = 0; x < kRulesSize; x += 3) {
          const float d = x < kRulesSize / 2 ? 0.75f : 0.25f;
          const float *p = &read[(y * kRulesSize + x) * 4];
          const float expected[4] = {d, all ? d : 0, all ? d : 0, all ? d : 1};
          for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(p[c], expected[c], 4 * step)
                << swizzle << (ps == load.Get() ? " load" : " sample")
                << ", pixel " << x << ", " << y << ", channel "
                << "rgba"[c];
        }
    }
  }
}

// A typeless texture, written through its _SRGB target view and read
// through its UNORM and _SRGB views.
struct SSrgbCase {
  DXGI_FORMAT typeless, unorm, srgb;
  bool bgra, noAlpha;
};

TEST_F(D3D9Rules, TypelessTexturesWriteAndReadThroughSrgbViews) {
  const SSrgbCase cases[] = {
      {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM,
       DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, false, false},
      {DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM,
       DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, true, false},
      {DXGI_FORMAT_B8G8R8X8_TYPELESS, DXGI_FORMAT_B8G8R8X8_UNORM,
       DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, true, true},
  };
  const auto encode = [](float linear) {
    const float s = linear <= 0.0031308f
                        ? linear * 12.92f
                        : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
    return static_cast<int>(std::lround(s * 255));
  };
  MakeDevice(d3d11::EK_GL, {});
  Ref<ID3D11PixelShader> colour =
      PixelShader("float4 Main(float4 p:SV_Position):SV_Target{return "
                  "float4(0.5,0.2,0.8,0.5);}");
  Ref<ID3D11PixelShader> load = PixelShader(kLoadShader);
  for (const SSrgbCase &c : cases) {
    const std::string what = platform::dxgi::FormatInfo(c.srgb).name;
    Ref<ID3D11Texture2D> texture = Texture2D(
        TextureDesc(4, 4, c.typeless,
                    D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE));
    D3D11_RENDER_TARGET_VIEW_DESC rtvDesc{};
    rtvDesc.Format = c.srgb;
    rtvDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    Ref<ID3D11RenderTargetView> rtv = TargetView(texture.Get(), &rtvDesc);
    ID3D11RenderTargetView *bound = rtv.Get();
    m_context->OMSetRenderTargets(1, &bound, nullptr);
    Viewport(4, 4);
    Draw(WindowQuad(0, 0, kRulesSize, kRulesSize), colour.Get());
    m_context->OMSetRenderTargets(0, nullptr, nullptr);

    const std::vector<BYTE> stored = ReadBack(texture.Get());
    const int red = c.bgra ? 2 : 0, blue = c.bgra ? 0 : 2;
    EXPECT_NEAR(stored[red], encode(0.5f), 1) << what;
    EXPECT_NEAR(stored[1], encode(0.2f), 1) << what;
    EXPECT_NEAR(stored[blue], encode(0.8f), 1) << what;
    if (!c.noAlpha) {
      EXPECT_NEAR(stored[3], 128, 1) << what << ": alpha stays linear";
    }

    for (DXGI_FORMAT viewFormat : {c.unorm, c.srgb}) {
      D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
      srvDesc.Format = viewFormat;
      srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
      srvDesc.Texture2D = {0, 1};
      Ref<ID3D11ShaderResourceView> srv = ResourceView(texture.Get(), &srvDesc);
      Ref<ID3D11Texture2D> out = FloatTarget(4);
      ID3D11ShaderResourceView *view = srv.Get();
      m_context->PSSetShaderResources(0, 1, &view);
      Draw(WindowQuad(0, 0, kRulesSize, kRulesSize), load.Get());
      ID3D11ShaderResourceView *none = nullptr;
      m_context->PSSetShaderResources(0, 1, &none);
      const std::vector<float> read = ReadFloats(out.Get());
      const bool srgb = viewFormat == c.srgb;
      const float expected[4] = {srgb ? 0.5f : stored[red] / 255.0f,
                                 srgb ? 0.2f : stored[1] / 255.0f,
                                 srgb ? 0.8f : stored[blue] / 255.0f,
                                 c.noAlpha ? 1.0f : stored[3] / 255.0f};
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(read[i], expected[i], srgb ? 0.01f : 1e-4f)
            << platform::dxgi::FormatInfo(viewFormat).name << ", channel "
            << "rgba"[i];
    }
  }
}

// A 16 x 16 target with a 32 x 32 depth view: the first quad writes depth
// 0.5 where it meets the target, the second, behind it, is hidden there.
class D3D9LargerDepth : public D3D9Rules {
protected:
  static constexpr UINT kTarget = 16;

  // The depth texture after the two draws; `target` gets the colour.
  std::vector<float> DrawBothQuads(UINT depthSize,
                                   Ref<ID3D11Texture2D> *target) {
    Ref<ID3D11Texture2D> depth =
        Texture2D(TextureDesc(depthSize, depthSize, DXGI_FORMAT_R32_TYPELESS,
                              D3D11_BIND_DEPTH_STENCIL));
    D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
    dsvDesc.Format = DXGI_FORMAT_D32_FLOAT;
    dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    Ref<ID3D11DepthStencilView> dsv;
    EXPECT_EQ(
        m_device->CreateDepthStencilView(depth.Get(), &dsvDesc, dsv.Out()),
        S_OK);
    m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    *target = FloatTarget(kTarget);
    Ref<ID3D11RenderTargetView> rtv = TargetView(target->Get());
    ID3D11RenderTargetView *bound = rtv.Get();
    m_context->OMSetRenderTargets(1, &bound, dsv.Get());
    Ref<ID3D11DepthStencilState> less = DepthState(DepthDesc());
    m_context->OMSetDepthStencilState(less.Get(), 0);
    Viewport(kRulesSize,
             kRulesSize); // larger than the target: only its size is drawn
    Ref<ID3D11PixelShader> near =
        PixelShader("float4 Main(float4 p:SV_Position):SV_Target{"
                    "return float4(1,0,0,1);}");
    Ref<ID3D11PixelShader> far =
        PixelShader("float4 Main(float4 p:SV_Position):SV_Target{"
                    "return float4(0,1,0,1);}");
    Draw(WindowQuad(0, 0, kRulesSize, kRulesSize, 0.5f), near.Get());
    Draw(WindowQuad(0, 0, kRulesSize, kRulesSize, 0.75f), far.Get());
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    const std::vector<BYTE> bytes = ReadBack(depth.Get());
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
  }
};

TEST_F(D3D9LargerDepth, DrawsIntoTheTargetsCornerOfTheDepthView) {
  MakeDevice(d3d11::EK_GL, {.depthLargerThanTargets = true});
  Ref<ID3D11Texture2D> target;
  const std::vector<float> depth = DrawBothQuads(kRulesSize, &target);
  const std::vector<float> colour = ReadFloats(target.Get());
  for (UINT y = 0; y < kTarget; ++y)
    for (UINT x = 0; x < kTarget; ++x) {
      const float *p = &colour[(y * kTarget + x) * 4];
      ASSERT_EQ(p[0], 1.0f) << "the near quad at " << x << ", " << y;
      ASSERT_EQ(p[1], 0.0f) << "the far quad is hidden at " << x << ", " << y;
    }
  for (UINT y = 0; y < kRulesSize; ++y)
    for (UINT x = 0; x < kRulesSize; ++x)
      ASSERT_EQ(depth[y * kRulesSize + x],
                x < kTarget && y < kTarget ? 0.5f : 1.0f)
          << "depth at " << x << ", " << y;
}

// The sequences above on the recording executor: the options are in the
// snapshots, the swizzles in the calls, and no draw has a problem that
// Direct3D 9 allows.
TEST_F(D3D9LargerDepth, RecordingExecutorRecordsOptionsAndNoProblem) {
  const struct {
    SExecutorOptions options;
    UINT depthSize;
    bool problem;
  } cases[] = {
      {{.integerPixelCentres = true, .depthLargerThanTargets = true},
       kRulesSize,
       false},
      {{.integerPixelCentres = false, .depthLargerThanTargets = false},
       kRulesSize,
       true},
      // A smaller depth view stays a problem.
      {{.integerPixelCentres = true, .depthLargerThanTargets = true}, 8, true},
      {{.integerPixelCentres = true, .depthLargerThanTargets = true},
       kTarget,
       false},
  };
  for (const auto &c : cases) {
    MakeDevice(d3d11::EK_RECORDING, c.options);
    Ref<ID3D11Texture2D> target;
    DrawBothQuads(c.depthSize, &target);
    const std::vector<platform::testing::SD3D11Draw> draws =
        platform::testing::RecordedD3D11Draws(m_device.Get());
    ASSERT_EQ(draws.size(), 2u);
    for (const platform::testing::SD3D11Draw &draw : draws) {
      EXPECT_EQ(draw.integerPixelCentres, c.options.integerPixelCentres);
      ASSERT_EQ(draw.viewports.size(), 1u);
      EXPECT_EQ(draw.viewports[0].TopLeftX, 0.0f) << "recorded as given";
      EXPECT_EQ(draw.problems.size(), c.problem ? 1u : 0u)
          << "depth " << c.depthSize << ": "
          << ::testing::PrintToString(draw.problems);
      if (c.problem && !draw.problems.empty()) {
        EXPECT_NE(draw.problems[0].find("targets of unequal size"),
                  std::string::npos)
            << draw.problems[0];
      }
    }
  }
}

TEST_F(D3D9ReadableDepth, RecordingExecutorRecordsSwizzleAndNoProblem) {
  MakeDevice(d3d11::EK_RECORDING,
             {.integerPixelCentres = true, .depthLargerThanTargets = true});
  Ref<ID3D11ShaderResourceView> view;
  Ref<ID3D11Texture2D> depth = DrawDepth(&view);
  SetSwizzle(view.Get(), Swizzle("rrrr"));
  Ref<ID3D11PixelShader> load = PixelShader(kLoadShader);
  Ref<ID3D11Texture2D> target = FloatTarget();
  ID3D11ShaderResourceView *bound = view.Get();
  m_context->PSSetShaderResources(0, 1, &bound);
  Draw(WindowQuad(0, 0, kRulesSize, kRulesSize), load.Get());
  const std::vector<platform::testing::SD3D11Draw> draws =
      platform::testing::RecordedD3D11Draws(m_device.Get());
  ASSERT_EQ(draws.size(), 2u);
  for (const platform::testing::SD3D11Draw &draw : draws)
    EXPECT_EQ(draw.problems, std::vector<std::string>{});
  const std::string expected =
      "SetViewSwizzle(" + d3dtest::Name(view.Get()) + ", rrrr)";
  const std::vector<std::string> calls =
      platform::testing::RecordedD3D11Calls(m_device.Get());
  EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end())
      << expected << " in " << ::testing::PrintToString(calls);
  // The clear through the D24S8 view is in the texture's memory, in bits
  // 0-23 of each texel (this executor draws nothing).
  const std::vector<BYTE> bytes = ReadBack(depth.Get());
  for (UINT x : {0u, kRulesSize - 1}) {
    std::uint32_t texel;
    std::memcpy(&texel, &bytes[x * 4], 4);
    EXPECT_NEAR((texel & 0xFFFFFF) / 16777215.0f, 0.25f, 1e-6f);
  }
}

} // namespace
