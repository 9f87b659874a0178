// GlTestSupport.cpp: the OpenGL executor fixture.
#include "tests/platform/GlTestSupport.h"

#include "platform/src/common/FourFloatCodec.h"
#include "platform/src/dxgi/FormatTable.h"

namespace gltest {

using platform::testing::D3DExecutor;

// The selection comes after the base set-up and before any device is made, because CreateGlDevice
// expects its device to run on this executor. It stays in force until TearDown.
void GlTest::SetUp() {
  D3D11Test::SetUp();
  platform::testing::SelectD3DExecutor(D3DExecutor::Gl);
}

// Every test that made a device must end with no diagnostics, even if it never asks for them
// itself. A test without a device skips the check, because the query needs one.
void GlTest::TearDown() {
  if (m_device) {
    EXPECT_EQ(Diagnostics(), std::vector<std::string>{});
  }
  // Runs after the check above, which still needs m_device.
  D3D11Test::TearDown();
  // Puts the recording executor back, so that the selection does not carry over into tests of
  // other fixtures.
  platform::testing::SelectD3DExecutor(D3DExecutor::Recording);
}

// Replaces the fixture's window by one of the given size, then creates the device. A failed
// assertion returns only from here; a test that must stop has to check for failure itself.
void GlTest::CreateGlDevice(UINT width, UINT height, UINT samples) {
  DestroyWindow(m_window);
  m_window = MakeWindow(static_cast<int>(width), static_cast<int>(height));
  ASSERT_NE(m_window, nullptr);
  ASSERT_TRUE(CreateDevice(samples));
  // Creating a device does not show which executor it uses, so this is asked of the device
  // directly.
  ASSERT_EQ(platform::testing::D3DExecutorInfo(m_device.Get()).kind,
            D3DExecutor::Gl);
}

std::vector<std::string> GlTest::Diagnostics() {
  return platform::testing::D3DExecutorDiagnostics(m_device.Get());
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The Ref is
// returned even after a failure, so callers that need a shader test it. The diagnostics are
// printed with the failure.
Ref<ID3D11VertexShader> GlTest::VertexShader(const std::string &text,
                                             std::vector<std::uint8_t> *code) {
  const std::vector<std::uint8_t> bytes =
      d3dtest::CompileShader(text, "vs_5_0");
  Ref<ID3D11VertexShader> shader;
  EXPECT_EQ(m_device->CreateVertexShader(bytes.data(), bytes.size(), nullptr,
                                         shader.Out()),
            S_OK)
      << ::testing::PrintToString(Diagnostics());
  // Input layouts are checked against the shader's bytecode, so a test with vertex buffers asks
  // for it here and passes it to Layout. It is filled in even if creation failed.
  if (code)
    *code = bytes;
  return shader;
}

Ref<ID3D11PixelShader> GlTest::PixelShader(const std::string &text) {
  const std::vector<std::uint8_t> bytes =
      d3dtest::CompileShader(text, "ps_5_0");
  Ref<ID3D11PixelShader> shader;
  EXPECT_EQ(m_device->CreatePixelShader(bytes.data(), bytes.size(), nullptr,
                                        shader.Out()),
            S_OK)
      << ::testing::PrintToString(Diagnostics());
  return shader;
}

// Follows the same steps as the vertex and pixel helpers, with the compute profile.
Ref<ID3D11ComputeShader> GlTest::ComputeShader(const std::string &text) {
  const std::vector<std::uint8_t> bytes =
      d3dtest::CompileShader(text, "cs_5_0");
  Ref<ID3D11ComputeShader> shader;
  EXPECT_EQ(m_device->CreateComputeShader(bytes.data(), bytes.size(), nullptr,
                                          shader.Out()),
            S_OK)
      << ::testing::PrintToString(Diagnostics());
  return shader;
}

// `vertexCode` must be the bytecode of a vertex shader whose inputs the elements supply, as
// returned through VertexShader's second argument.
Ref<ID3D11InputLayout>
GlTest::Layout(const std::vector<D3D11_INPUT_ELEMENT_DESC> &elements,
               const std::vector<std::uint8_t> &vertexCode) {
  Ref<ID3D11InputLayout> layout;
  EXPECT_EQ(m_device->CreateInputLayout(
                elements.data(), static_cast<UINT>(elements.size()),
                vertexCode.data(), vertexCode.size(), layout.Out()),
            S_OK);
  return layout;
}

// The buffer is immutable, so its contents are fixed here. The size is in bytes: 24 floats make
// 96.
Ref<ID3D11Buffer> GlTest::Vertices(const std::vector<float> &values) {
  return Buffer(static_cast<UINT>(values.size() * sizeof(float)),
                D3D11_BIND_VERTEX_BUFFER, D3D11_USAGE_IMMUTABLE, 0,
                values.data());
}

Ref<ID3D11Buffer> GlTest::Indices16(const std::vector<std::uint16_t> &values) {
  return Buffer(static_cast<UINT>(values.size() * 2), D3D11_BIND_INDEX_BUFFER,
                D3D11_USAGE_IMMUTABLE, 0, values.data());
}

// Direct3D 11 requires the size to be a multiple of 16. Default usage lets a test update the
// contents later.
Ref<ID3D11Buffer> GlTest::Constants(const void *bytes, UINT size) {
  return Buffer(size, D3D11_BIND_CONSTANT_BUFFER, D3D11_USAGE_DEFAULT, 0,
                bytes);
}

// A null description views the resource in its own format, which a typeless texture does not
// permit; such a texture needs an explicit one.
Ref<ID3D11RenderTargetView>
GlTest::TargetView(ID3D11Resource *texture,
                   const D3D11_RENDER_TARGET_VIEW_DESC *desc) {
  Ref<ID3D11RenderTargetView> view;
  EXPECT_EQ(m_device->CreateRenderTargetView(texture, desc, view.Out()), S_OK);
  return view;
}

Ref<ID3D11ShaderResourceView>
GlTest::ResourceView(ID3D11Resource *texture,
                     const D3D11_SHADER_RESOURCE_VIEW_DESC *desc) {
  Ref<ID3D11ShaderResourceView> view;
  EXPECT_EQ(m_device->CreateShaderResourceView(texture, desc, view.Out()),
            S_OK);
  return view;
}

Ref<ID3D11SamplerState> GlTest::Sampler(const D3D11_SAMPLER_DESC &desc) {
  Ref<ID3D11SamplerState> sampler;
  EXPECT_EQ(m_device->CreateSamplerState(&desc, sampler.Out()), S_OK);
  return sampler;
}

Ref<ID3D11RasterizerState>
GlTest::Rasterizer(const D3D11_RASTERIZER_DESC &desc) {
  Ref<ID3D11RasterizerState> state;
  EXPECT_EQ(m_device->CreateRasterizerState(&desc, state.Out()), S_OK);
  return state;
}

Ref<ID3D11DepthStencilState>
GlTest::DepthState(const D3D11_DEPTH_STENCIL_DESC &desc) {
  Ref<ID3D11DepthStencilState> state;
  EXPECT_EQ(m_device->CreateDepthStencilState(&desc, state.Out()), S_OK);
  return state;
}

// Sets a single viewport, which replaces any others. The origin is the top left corner, with y
// running downwards.
void GlTest::Viewport(float width, float height, float x, float y,
                      float minDepth, float maxDepth) {
  const D3D11_VIEWPORT viewport{x, y, width, height, minDepth, maxDepth};
  m_context->RSSetViewports(1, &viewport);
}

// Reads one mip level and decodes it by the texture's own format into four floats a texel, so
// tests compare images without regard to how they are stored.
std::vector<float> GlTest::ReadFloats(ID3D11Texture2D *texture, UINT mip) {
  D3D11_TEXTURE2D_DESC desc;
  texture->GetDesc(&desc);
  const std::vector<BYTE> bytes = ReadBack(texture, mip);
  const platform::dxgi::SFormatInfo &info =
      platform::dxgi::FormatInfo(desc.Format);
  // The texel count comes from the byte count: an 8 x 8 level at 32 bits has 256 bytes, hence 64
  // texels. The lower bound of 1 avoids dividing by zero for formats under 8 bits.
  const std::size_t texels = bytes.size() / std::max(1u, info.bitsPerBlock / 8);
  std::vector<platform::detail::SFloat4> decoded(texels);
  // The whole level is decoded as one long row, which requires that the bytes hold no padding
  // between rows.
  platform::detail::DecodeChannelRow(info.layout, bytes.data(), texels,
                                     decoded.data());
  std::vector<float> out;
  out.reserve(texels * 4);
  for (const auto &p : decoded)
    out.insert(out.end(), {p.r, p.g, p.b, p.a});
  return out;
}

// A pixel counts as written when its red differs from -1, so the target must have been cleared to
// -1 and its format must be able to hold that value. A shader that writes -1 to red goes
// unnoticed.
std::vector<bool> WrittenPixels(const std::vector<float> &pixels) {
  std::vector<bool> written(pixels.size() / 4);
  for (std::size_t i = 0; i < written.size(); ++i)
    written[i] = pixels[i * 4] != -1.0f;
  return written;
}

D3D11_DEPTH_STENCIL_DESC DepthDesc(D3D11_COMPARISON_FUNC func, bool enable) {
  D3D11_DEPTH_STENCIL_DESC d{};
  d.DepthEnable = enable;
  d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
  d.DepthFunc = func;
  d.StencilReadMask = d.StencilWriteMask = 0xFF;
  // Stencil stays disabled by the zero initialisation, but both faces still receive valid
  // operations, which keep the stored value and pass every time.
  d.FrontFace = d.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                              D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  return d;
}

} // namespace gltest
