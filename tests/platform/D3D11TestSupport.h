// D3D11TestSupport.h: a fixture with a headless 640 x 480 window and a
// device, immediate context and swap chain made as the engine makes them,
// plus small helpers for the Direct3D 11 tests. Every test ends with no
// Direct3D object alive.
#ifndef GV_TESTS_PLATFORM_D3D11TESTSUPPORT_H
#define GV_TESTS_PLATFORM_D3D11TESTSUPPORT_H

#include <d3d11.h>
#include <d3dcompiler.h>

#include "platform/testing.h"

#include "render/ComReference.h"

#include "tests/support/RefCount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace d3dtest {

// Owns one COM reference.
template <class T> using Ref = CComReference<T>;
using testsupport::RefCount;

inline std::string Name(IUnknown *object) {
  return platform::testing::D3D11ObjectName(object);
}

// The engine's swap-chain description for a window.
inline DXGI_SWAP_CHAIN_DESC EngineChainDesc(HWND window, UINT samples = 1,
                                            bool fullScreen = false) {
  DXGI_SWAP_CHAIN_DESC desc{};
  desc.BufferDesc.RefreshRate = {60, 1};
  desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {samples, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = fullScreen ? 2 : 1;
  desc.OutputWindow = window;
  desc.Windowed = fullScreen ? FALSE : TRUE;
  desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  return desc;
}

inline HRESULT CreateEngineDevice(const DXGI_SWAP_CHAIN_DESC &desc,
                                  IDXGISwapChain **swapChain,
                                  ID3D11Device **device,
                                  D3D_FEATURE_LEVEL *level,
                                  ID3D11DeviceContext **context) {
  return D3D11CreateDeviceAndSwapChain(
      nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
      D3D11_CREATE_DEVICE_SINGLETHREADED, nullptr, 0, D3D11_SDK_VERSION, &desc,
      swapChain, device, level, context);
}

// Compiled bytecode, or empty with the messages reported as a failure.
std::vector<std::uint8_t> CompileShader(const std::string &text,
                                        const char *profile);

class D3D11Test : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A popup window whose client area is width x height.
  HWND MakeWindow(int width = 640, int height = 480);
  // The device, context and swap chain on m_window; false on failure.
  bool CreateDevice(UINT samples = 1);
  void ReleaseDevice();

  Ref<ID3D11Texture2D> Texture2D(const D3D11_TEXTURE2D_DESC &desc,
                                 const D3D11_SUBRESOURCE_DATA *data = nullptr);
  Ref<ID3D11Buffer> Buffer(UINT bytes, UINT binds,
                           D3D11_USAGE usage = D3D11_USAGE_DEFAULT,
                           UINT cpu = 0, const void *data = nullptr);
  // Level `mip` of `texture` copied through a staging texture, rows packed.
  std::vector<BYTE> ReadBack(ID3D11Texture2D *texture, UINT mip = 0);

  HWND m_window = nullptr;
  Ref<IDXGISwapChain> m_swapChain;
  Ref<ID3D11Device> m_device;
  Ref<ID3D11DeviceContext> m_context;
  D3D_FEATURE_LEVEL m_level = static_cast<D3D_FEATURE_LEVEL>(0);
};

inline D3D11_TEXTURE2D_DESC TextureDesc(UINT width, UINT height,
                                        DXGI_FORMAT format, UINT binds,
                                        UINT mips = 1, UINT samples = 1,
                                        UINT misc = 0) {
  D3D11_TEXTURE2D_DESC d{};
  d.Width = width;
  d.Height = height;
  d.MipLevels = mips;
  d.ArraySize = 1;
  d.Format = format;
  d.SampleDesc = {samples, 0};
  d.Usage = D3D11_USAGE_DEFAULT;
  d.BindFlags = binds;
  d.MiscFlags = misc;
  return d;
}

// Linear minification and magnification, point mip filtering, wrapped
// addresses and every mip level.
inline D3D11_SAMPLER_DESC LinearWrapSamplerDesc() {
  return {D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
          D3D11_TEXTURE_ADDRESS_WRAP,
          D3D11_TEXTURE_ADDRESS_WRAP,
          D3D11_TEXTURE_ADDRESS_WRAP,
          0.0f,
          1,
          D3D11_COMPARISON_NEVER,
          {0, 0, 0, 1},
          0.0f,
          D3D11_FLOAT32_MAX};
}

// Solid fill, back faces culled, depth clipping on.
inline D3D11_RASTERIZER_DESC SolidBackCullRasterizerDesc() {
  return {D3D11_FILL_SOLID,
          D3D11_CULL_BACK,
          FALSE,
          0,
          0,
          0,
          TRUE,
          FALSE,
          FALSE,
          FALSE};
}

// Source-alpha blending of colour on every render target.
inline D3D11_BLEND_DESC AlphaBlendDesc() {
  D3D11_BLEND_DESC blend{};
  for (auto &t : blend.RenderTarget)
    t = {TRUE,
         D3D11_BLEND_SRC_ALPHA,
         D3D11_BLEND_INV_SRC_ALPHA,
         D3D11_BLEND_OP_ADD,
         D3D11_BLEND_SRC_ALPHA,
         D3D11_BLEND_ONE,
         D3D11_BLEND_OP_ADD,
         D3D11_COLOR_WRITE_ENABLE_ALL};
  return blend;
}

} // namespace d3dtest

#endif
