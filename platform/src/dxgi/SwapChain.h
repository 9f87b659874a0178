// SwapChain.h: the DXGI swap chain of a device on a window. It holds the
// device and its back buffer, a texture of the window's client size (or of
// the size asked for), and presents it through the device's executor,
// pacing presents by the sync interval.
#ifndef GV_PLATFORM_SRC_DXGI_SWAPCHAIN_H
#define GV_PLATFORM_SRC_DXGI_SWAPCHAIN_H

#include "platform/src/com/ComObject.h"
#include "platform/src/d3d11/D3D11Testing.h"

#include <d3d11.h>
#include <dxgi.h>

#include <chrono>

namespace platform::d3d11 {
class CD3D11Device;
class CTexture2D;
} // namespace platform::d3d11

namespace platform::dxgi {

class CSwapChain final : public com::ComObject<IDXGISwapChain> {
public:
  // Checks `desc` as DXGI does (DXGI_ERROR_INVALID_CALL when it is not
  // valid) and makes the chain with its back buffer.
  static HRESULT Create(d3d11::CD3D11Device *device,
                        const DXGI_SWAP_CHAIN_DESC &desc,
                        CSwapChain **swapChain);
  ~CSwapChain() override;

  HRESULT STDMETHODCALLTYPE Present(UINT SyncInterval, UINT Flags) override;
  HRESULT STDMETHODCALLTYPE GetBuffer(UINT Buffer, REFIID riid,
                                      void **ppSurface) override;
  HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC *pDesc) override;

private:
  CSwapChain(d3d11::CD3D11Device *device, const DXGI_SWAP_CHAIN_DESC &desc,
             d3d11::CTexture2D *backBuffer);

  void Pace(UINT syncInterval);

  d3d11::CD3D11Device *m_device;
  DXGI_SWAP_CHAIN_DESC m_desc;
  d3d11::CTexture2D *m_backBuffer;
  bool m_presented = false;
  std::chrono::steady_clock::time_point m_lastPresent;
  d3d11::CLiveD3D11Object m_live{testing::DXO_SWAP_CHAIN};
};

} // namespace platform::dxgi

#endif
