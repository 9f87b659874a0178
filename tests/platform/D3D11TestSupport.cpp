// D3D11TestSupport.cpp: the Direct3D 11 fixture.
#include "tests/platform/D3D11TestSupport.h"

#include "platform/src/dxgi/FormatTable.h"

namespace d3dtest {

// Compiles HLSL for the Direct3D 11 tests and gives them a window, a device and small resource
// helpers. SetUp resets the platform's testing state and opens m_window but stops short of a
// device, so CreateDevice has to succeed before Texture2D, Buffer or ReadBack can be used. What
// the helpers make comes back in owning references, and a failed creation is recorded as a test
// failure. TearDown releases the fixture's own objects before it counts the live ones, then
// restores the testing state.
std::vector<std::uint8_t> CompileShader(const std::string &text,
                                        const char *profile) {
  ID3DBlob *code = nullptr;
  ID3DBlob *messages = nullptr;
  const HRESULT hr =
      D3DCompile(text.data(), text.size(), nullptr, nullptr, nullptr, "Main",
                 profile, 0, 0, &code, &messages);
  std::vector<std::uint8_t> bytes;
  if (code) {
    const auto *p = static_cast<const std::uint8_t *>(code->GetBufferPointer());
    bytes.assign(p, p + code->GetBufferSize());
    code->Release();
  }
  // A successful compile can still yield messages, so the blob is released apart from this branch,
  // and only after its text has been streamed.
  if (FAILED(hr))
    ADD_FAILURE() << "compiling for " << profile << " failed: "
                  << (messages ? static_cast<const char *>(
                                     messages->GetBufferPointer())
                               : "");
  if (messages)
    messages->Release();
  return bytes;
}

void D3D11Test::SetUp() {
  platform::testing::ResetD3D11Testing();
  platform::testing::SetPresentPacing(false);
  platform::testing::ClearInjectedFailures();
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "D3D11Test";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  m_window = MakeWindow();
  ASSERT_NE(m_window, nullptr);
}

void D3D11Test::TearDown() {
  // The fixture's own device, context and swap chain would be counted as leaks if they were still
  // alive at the check below.
  ReleaseDevice();
  EXPECT_EQ(platform::testing::LiveD3D11Objects(), 0u)
      << "Direct3D objects leaked";
  platform::testing::ClearInjectedFailures();
  platform::testing::ResetWindowSystem();
  platform::testing::ResetD3D11Testing();
}

HWND D3D11Test::MakeWindow(int width, int height) {
  return CreateWindowExA(0, "D3D11Test", "", WS_POPUP | WS_VISIBLE, 0, 0, width,
                         height, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

bool D3D11Test::CreateDevice(UINT samples) {
  const DXGI_SWAP_CHAIN_DESC desc = EngineChainDesc(m_window, samples);
  return SUCCEEDED(CreateEngineDevice(desc, m_swapChain.Out(), m_device.Out(),
                                      &m_level, m_context.Out()));
}

void D3D11Test::ReleaseDevice() {
  // Clearing the state drops the references that bindings hold, so a view or buffer left bound
  // does not outlive the test through the context.
  if (m_context)
    m_context->ClearState();
  m_swapChain.Reset();
  m_context.Reset();
  m_device.Reset();
}

Ref<ID3D11Texture2D> D3D11Test::Texture2D(const D3D11_TEXTURE2D_DESC &desc,
                                          const D3D11_SUBRESOURCE_DATA *data) {
  Ref<ID3D11Texture2D> texture;
  EXPECT_EQ(m_device->CreateTexture2D(&desc, data, texture.Out()), S_OK);
  return texture;
}

Ref<ID3D11Buffer> D3D11Test::Buffer(UINT bytes, UINT binds, D3D11_USAGE usage,
                                    UINT cpu, const void *data) {
  D3D11_BUFFER_DESC desc{bytes, usage, binds, cpu, 0, 0};
  // Passed on only when there is data, since Direct3D rejects initial data whose pointer is null.
  D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
  Ref<ID3D11Buffer> buffer;
  EXPECT_EQ(
      m_device->CreateBuffer(&desc, data ? &initial : nullptr, buffer.Out()),
      S_OK);
  return buffer;
}

std::vector<BYTE> D3D11Test::ReadBack(ID3D11Texture2D *texture, UINT mip) {
  D3D11_TEXTURE2D_DESC desc;
  texture->GetDesc(&desc);
  // A staging texture can be read by the CPU but not bound, so the bind and misc flags copied from
  // the source must go. Size, format and level count stay, as CopyResource needs matching
  // textures.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  Ref<ID3D11Texture2D> staging;
  EXPECT_EQ(m_device->CreateTexture2D(&desc, nullptr, staging.Out()), S_OK);
  if (!staging)
    return {};
  m_context->CopyResource(staging.Get(), texture);
  D3D11_MAPPED_SUBRESOURCE mapped;
  EXPECT_EQ(m_context->Map(staging.Get(), mip, D3D11_MAP_READ, 0, &mapped),
            S_OK);
  // Each level halves the sides, and a side never falls below 1: an 8 x 2 texture at mip 2 gives 2
  // x 1, although 2 >> 2 is 0.
  const UINT width = std::max(1u, desc.Width >> mip);
  const UINT height = std::max(1u, desc.Height >> mip);
  const UINT texel =
      platform::dxgi::BlockBytes(platform::dxgi::FormatInfo(desc.Format));
  std::vector<BYTE> rows(std::size_t(width) * height * texel);
  // Mapped rows lie RowPitch bytes apart, which may exceed the width in bytes, so they are copied
  // one at a time to leave the padding out.
  for (UINT y = 0; y < height; ++y)
    std::memcpy(rows.data() + std::size_t(y) * width * texel,
                static_cast<const BYTE *>(mapped.pData) +
                    std::size_t(y) * mapped.RowPitch,
                std::size_t(width) * texel);
  m_context->Unmap(staging.Get(), mip);
  return rows;
}

} // namespace d3dtest
