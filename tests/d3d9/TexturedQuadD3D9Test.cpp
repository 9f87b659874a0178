// TexturedQuadD3D9Test.cpp: real pixels of the Direct3D 9 renderer on the
// OpenGL executor: a textured quad drawn through a shader setup (its
// sampler's point filtering recorded in the setup's block) with an
// identity matrix covers the 64 x 64 back buffer, and each pixel read back
// holds the texel that its integer centre samples.
#include "tests/d3d9/D3D9DeviceFixture.h"
#include "tests/d3d9/ShaderSetupD3D9Fixture.h"

#include "d3d9/RendererContextDataD3D9.h"
#include "d3d9/ShaderSetupD3D9.h"

#include "foundation/ImageData.h"
#include "image/SamplerSetting.h"
#include "render/SamplerValue.h"

#include "shader/SetupValueTable.h"

#include "foundation/MatrixValue.h"

#include "framework/UpdateManager.h"

#include "tests/platform/support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace pt = platform::testing;

// The literals 8, 16, 32 and 64.0f in the test below are worked out from this side: the 8 x 4 ramp
// gives each texel 8 pixels across and 16 down. A change here must be carried into them.
constexpr std::uint32_t kQuadSide = 64;

const char kQuadVertexShader[] =
    "uniform float4x4 M;\n"
    "struct SOut { float4 P : POSITION0; float2 T : TEXCOORD0; };\n"
    "SOut Main(float4 p : POSITION0, float2 t : TEXCOORD0) {\n"
    "  SOut o; o.P = mul(p, M); o.T = t; return o;\n}\n";
const char kPixelShader[] =
    "SamplerState DiffuseSampler; Texture2D<float4> DiffuseTexture;\n"
    "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
    "  return DiffuseTexture.Sample(DiffuseSampler, t);\n}\n";

// Four position floats take bytes 0 to 15 and the coordinates start at byte 16. The declaration
// elements and the stream stride in the test rely on this layout.
struct SQuadVertex {
  float X, Y, Z, W;
  float U, V;
};

class TexturedQuadD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  // The executor is selected before the device is added, and the last assertion checks that the
  // device really runs on it. The previous selection is stored ahead of these assertions, so
  // TearDown can restore it even when one of them fails.
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    m_previous = pt::SelectedD3DExecutor();
    pt::SelectD3DExecutor(pt::D3DExecutor::Gl);
    {
      CUpdateScope scope;
      m_window->SetClientAreaSize(SSize{kQuadSide, kQuadSide});
    }
    AddDevice();
    ASSERT_NE(Device(), nullptr);
    ASSERT_EQ(pt::D3D9ExecutorInfo(Device()).kind, pt::D3DExecutor::Gl);
  }
  // The base class tears down first, while the GL executor is still selected; only then does the
  // earlier selection come back for later tests in the process.
  void TearDown() override {
    D3D9DeviceTest::TearDown();
    pt::SelectD3DExecutor(m_previous);
  }

  pt::D3DExecutor m_previous = pt::D3DExecutor::Recording;
};

// The quad reaches past the viewport; its texture coordinates put the
// centre of window pixel (c, r), at (c, r) under Direct3D 9's rules, at
// ((c + 0.5) / 64, (r + 0.5) / 64): texel (c / 8, r / 16) of the 8 x 4
// ramp, inside it, never on a texel edge.
TEST_F(TexturedQuadD3D9, AQuadOverTheBackBufferShowsTheTexelsAtPixelCentres) {
  ASSERT_TRUE(d3d9test::AddRampTextureD3D9(*m_tree));
  CSamplerContext *sampler = d3d9test::AddSamplerD3D9(
      *m_tree, "Sampler",
      {new CTextureInterpolationSetting(ORVTF_POINT, ORVTF_POINT),
       new CMipMapSetting(ORVMM_NONE)});
  ASSERT_NE(sampler, nullptr);
  SConstantTableD3D9 table;
  d3d9test::AddMapping(table, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  d3d9test::AddMapping(table, 7, 1, {{0, 0}});
  std::unique_ptr<CGPUShaderD3D9> shader = d3d9test::MakeGPUShaderD3D9(
      Device(), kQuadVertexShader, kPixelShader, table);
  ASSERT_NE(shader, nullptr);
  CMatrixValue<4, 4, ORVSST_FLOAT> identity;
  // Only the diagonal is written, so the test relies on a new matrix value holding zero in its
  // other twelve elements.
  for (std::uint32_t i = 0; i < 4; ++i)
    identity.At(i, i) = 1.0f;
  const CSamplerValue samplerValue(sampler);
  SSetupValueTable values;
  // The table holds the addresses of these two locals, which are declared before the setup and so
  // outlive it.
  values.vpValue = {&identity, &samplerValue};
  std::unique_ptr<CShaderSetup> setup(
      CreateShaderSetupD3D9(*DeviceContext(), shader.get(), values));
  ASSERT_NE(setup, nullptr);

  // Window x = (ndc + 1) * 32, so u = (x + 0.5) / 64 from -1.1 to 1.1.
  const float n = 1.1f;
  // With n = 1.1, lo is (-3.2 + 0.5) / 64 = -0.0422 and hi is (67.2 + 0.5) / 64 = 1.0578. The
  // outer edges thus lie 3.2 pixels outside the target, and at pixel 0 the interpolated u is 0.5 /
  // 64.
  const float lo = ((1.0f - n) * 32.0f + 0.5f) / 64.0f;
  const float hi = ((1.0f + n) * 32.0f + 0.5f) / 64.0f;
  // Window rows run downwards while y runs upwards, so the vertices at y = n take the low v.
  const SQuadVertex quad[6] = {
      {-n, n, 0.5f, 1, lo, lo},  {n, n, 0.5f, 1, hi, lo},
      {-n, -n, 0.5f, 1, lo, hi}, {-n, -n, 0.5f, 1, lo, hi},
      {n, n, 0.5f, 1, hi, lo},   {n, -n, 0.5f, 1, hi, hi}};
  IDirect3DVertexBuffer9 *buffer = nullptr;
  ASSERT_EQ(Device()->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_DEFAULT, &buffer, nullptr),
            D3D_OK);
  void *data = nullptr;
  ASSERT_EQ(buffer->Lock(0, sizeof quad, &data, 0), D3D_OK);
  std::memcpy(data, quad, sizeof quad);
  buffer->Unlock();
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION,
       0},
      {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD,
       0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9 *declaration = nullptr;
  ASSERT_EQ(Device()->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  // What a batch records: its states, declaration and stream.
  IDirect3DStateBlock9 *batchStates = nullptr;
  // Between BeginStateBlock and EndStateBlock, Direct3D 9 records these calls instead of applying
  // them, so they take effect only once the block is applied.
  ASSERT_EQ(Device()->BeginStateBlock(), D3D_OK);
  // Without culling, depth test or blending, the shader's colour reaches the target unchanged.
  Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Device()->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  Device()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  Device()->SetVertexDeclaration(declaration);
  Device()->SetStreamSource(0, buffer, 0, sizeof(SQuadVertex));
  ASSERT_EQ(Device()->EndStateBlock(&batchStates), D3D_OK);

  CDeviceContextD3D9 &context = *DeviceContext();
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));
  CRendererContextDataD3D9 renderer(nullptr, context);
  ASSERT_TRUE(context.BeginScene());
  // A pixel that the quad missed would stay black, which differs from the expected colour of each
  // texel except texel 0.
  renderer.Clear({{0.0f, 0.0f, 0.0f, 1.0f}}, true, false, 0, false);
  SBatchRangeD3D9 range;
  range.End = 6;
  range.VertexEnd = 6;
  DrawBatchRangeD3D9(context, batchStates,
                     static_cast<CShaderSetupD3D9 &>(*setup), range);
  ASSERT_TRUE(context.EndScene());

  CImageData image;
  ASSERT_TRUE(context.ReadBack(image, nullptr));
  ASSERT_EQ(image.Size, (SSize{kQuadSide, kQuadSide}));
  // The channel count is taken from the bits above the low eight and becomes the pixel stride
  // below, so both three and four channel images can be read.
  const std::uint32_t channels = image.Format.ToWord() >> 8;
  ASSERT_GE(channels, 3u);
  const std::size_t texels = std::size_t{kQuadSide} * kQuadSide;
  std::vector<float> actual(texels * 4, 1.0f), expected(texels * 4, 1.0f);
  for (std::size_t i = 0; i < texels; ++i) {
    const std::size_t c = i % kQuadSide, r = i / kQuadSide;
    // For example, i = 1293 is column 13, row 20, so t = 1 * 8 + 1 = 9 and the expected bytes are
    // 9, 18 and 27. The largest t, 31, gives 93 at most, well within a byte.
    const std::size_t t = (r / 16) * 8 + c / 8;
    for (std::size_t k = 0; k < 3; ++k) {
      actual[4 * i + k] = image.Pixels[i * channels + k] / 255.0f;
      expected[4 * i + k] = static_cast<float>((k + 1) * t) / 255.0f;
    }
  }
  reftest::SCompareOptions options;
  options.channels = 3;
  options.prefix = "textured-quad-";
  EXPECT_EQ(reftest::CompareImages(kQuadSide, kQuadSide, expected, actual,
                                   nullptr, options),
            "");
  EXPECT_TRUE(pt::D3D9ExecutorDiagnostics(Device()).empty());

  // The device keeps references to whatever is bound, so the bindings are cleared before the test
  // gives up its own references. The setup was created from the shader's pointer and therefore
  // goes first.
  Device()->SetStreamSource(0, nullptr, 0, 0);
  Device()->SetVertexDeclaration(nullptr);
  Device()->SetVertexShader(nullptr);
  Device()->SetPixelShader(nullptr);
  Device()->SetTexture(0, nullptr);
  batchStates->Release();
  declaration->Release();
  buffer->Release();
  setup.reset();
  shader.reset();
}

} // namespace
