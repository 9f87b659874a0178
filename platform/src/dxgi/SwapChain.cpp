// SwapChain.cpp: checks of the swap-chain description, the back buffer,
// scripted Present results and present pacing.
#include "platform/src/dxgi/SwapChain.h"

#include "platform/src/common/FailureInjection.h"
#include "platform/src/d3d11/Device.h"
#include "platform/src/d3d11/DeviceContext.h"
#include "platform/src/d3d11/Resources.h"
#include "platform/src/dxgi/FormatTable.h"
#include "platform/src/win32/WindowAccess.h"

#include <algorithm>
#include <thread>

namespace platform::dxgi {
namespace {

// Tells the scripted results that mean a lost device from those that concern a single Present.
bool RemovesDevice(HRESULT result) {
  return result == DXGI_ERROR_DEVICE_REMOVED ||
         result == DXGI_ERROR_DEVICE_RESET || result == DXGI_ERROR_DEVICE_HUNG;
}

// The flip effects need at least two buffers and no multisampling; the older blit effects have no
// such limits here. Values outside the enumeration fall through to false.
bool ValidSwapEffect(const DXGI_SWAP_CHAIN_DESC &desc) {
  switch (desc.SwapEffect) {
  case DXGI_SWAP_EFFECT_DISCARD:
  case DXGI_SWAP_EFFECT_SEQUENTIAL:
    return true;
  case DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL:
  case DXGI_SWAP_EFFECT_FLIP_DISCARD:
    return desc.BufferCount >= 2 && desc.SampleDesc.Count == 1;
  }
  return false;
}

} // namespace

HRESULT CSwapChain::Create(d3d11::CD3D11Device *device,
                           const DXGI_SWAP_CHAIN_DESC &desc,
                           CSwapChain **swapChain) {
  *swapChain = nullptr;
  const DXGI_FORMAT format = desc.BufferDesc.Format;
  // The tests run left to right and stop at the first failure, so QualityLevels is asked just for
  // display formats with a sample count of at least 1. A quality must be below the number of
  // levels, so if that number is 0, even quality 0 is refused.
  if (!win32::IsLiveWindow(desc.OutputWindow) || desc.BufferCount < 1 ||
      desc.BufferCount > DXGI_MAX_SWAP_CHAIN_BUFFERS ||
      !IsDisplayFormat(format) || desc.SampleDesc.Count < 1 ||
      desc.SampleDesc.Quality >=
          device->QualityLevels(format, desc.SampleDesc.Count) ||
      !ValidSwapEffect(desc))
    return DXGI_ERROR_INVALID_CALL;
  // Works on a copy so that the sizes filled in below end up in the stored description, which
  // GetDesc returns.
  DXGI_SWAP_CHAIN_DESC chain = desc;
  // Each zero dimension is taken from the window separately: 800 x 0 in a client area of 1024 x
  // 600 becomes 800 x 600. The minimum of 1 keeps the texture valid when the client area is empty.
  if (chain.BufferDesc.Width == 0 || chain.BufferDesc.Height == 0) {
    int width = 0, height = 0;
    win32::GetClientSize(desc.OutputWindow, &width, &height);
    if (chain.BufferDesc.Width == 0)
      chain.BufferDesc.Width = static_cast<UINT>(std::max(width, 1));
    if (chain.BufferDesc.Height == 0)
      chain.BufferDesc.Height = static_cast<UINT>(std::max(height, 1));
  }
  UINT binds = 0;
  if (desc.BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT)
    binds |= D3D11_BIND_RENDER_TARGET;
  if (desc.BufferUsage & DXGI_USAGE_SHADER_INPUT)
    binds |= D3D11_BIND_SHADER_RESOURCE;
  if (desc.BufferUsage & DXGI_USAGE_UNORDERED_ACCESS)
    binds |= D3D11_BIND_UNORDERED_ACCESS;
  // A usage that names none of the three still yields a buffer that can be drawn to.
  if (binds == 0)
    binds = D3D11_BIND_RENDER_TARGET;
  D3D11_TEXTURE2D_DESC texture{};
  texture.Width = chain.BufferDesc.Width;
  texture.Height = chain.BufferDesc.Height;
  texture.MipLevels = 1;
  texture.ArraySize = 1;
  texture.Format = format;
  texture.SampleDesc = desc.SampleDesc;
  texture.Usage = D3D11_USAGE_DEFAULT;
  texture.BindFlags = binds;
  d3d11::CTexture2D *backBuffer = nullptr;
  const HRESULT hr = device->CreateTexture2DInternal(texture, &backBuffer);
  // Running out of memory is reported as such; other failures are folded into the one code used
  // for a bad description.
  if (hr == E_OUTOFMEMORY)
    return hr;
  if (FAILED(hr))
    return DXGI_ERROR_INVALID_CALL;
  *swapChain = new CSwapChain(device, chain, backBuffer);
  return S_OK;
}

// Takes over the caller's reference to the back buffer without adding one, but adds its own to the
// device. The destructor gives both back.
CSwapChain::CSwapChain(d3d11::CD3D11Device *device,
                       const DXGI_SWAP_CHAIN_DESC &desc,
                       d3d11::CTexture2D *backBuffer)
    : ComObject(
          {IID_IDXGIObject, IID_IDXGIDeviceSubObject, IID_IDXGISwapChain}),
      m_device(device), m_desc(desc), m_backBuffer(backBuffer) {
  m_device->AddRef();
}

// A chain released in full-screen mode is accepted as it is.
CSwapChain::~CSwapChain() {
  // The buffer goes first, while the chain's own reference still keeps the device alive.
  m_backBuffer->Release();
  m_device->Release();
}

// Sleeps until `syncInterval` sixtieths of a second after the previous present: an interval of 2
// waits for about 33.3 ms. The first present has nothing to measure from and does not wait.
void CSwapChain::Pace(UINT syncInterval) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  if (m_presented && syncInterval > 0 && d3d11::TestingConfig().pacing) {
    const auto due = m_lastPresent + duration_cast<steady_clock::duration>(
                                         duration<double>(syncInterval / 60.0));
    if (now < due)
      std::this_thread::sleep_until(due);
  }
  m_presented = true;
  // Reads the clock again after the sleep, so a late frame moves the next due time instead of
  // causing a burst to catch up. It is also recorded for interval 0.
  m_lastPresent = steady_clock::now();
}

// The order of the steps decides what a call uses up: a bad interval or an already removed device
// returns before a scripted result is taken, while a test present does take one.
HRESULT CSwapChain::Present(UINT SyncInterval, UINT Flags) {
  if (SyncInterval > 4)
    return DXGI_ERROR_INVALID_CALL;
  if (FAILED(m_device->RemovedReason()))
    return m_device->RemovedReason();
  // A reference, so that popping below changes the shared configuration and each scripted result
  // serves one call.
  auto &results = d3d11::TestingConfig().presentResults;
  if (!results.empty()) {
    const HRESULT result = results.front();
    results.pop_front();
    // A removal code is passed to the device as well as returned, so the loss is not confined to
    // this one call.
    if (RemovesDevice(result))
      m_device->Remove(result);
    // Compares with S_OK rather than using FAILED, so scripted success codes also return without
    // showing a frame. A scripted S_OK carries on as a normal present.
    if (result != S_OK)
      return result;
  }
  // A test present reports status alone, so it leaves before the pacing clock is touched.
  if (Flags & DXGI_PRESENT_TEST)
    return S_OK;
  Pace(SyncInterval);
  m_device->ImmediateContext().Present(*m_backBuffer, m_desc.OutputWindow,
                                       SyncInterval);
  return S_OK;
}

HRESULT CSwapChain::GetBuffer(UINT Buffer, REFIID riid, void **ppSurface) {
  // A null pointer is refused before an injected failure is consumed; GetDesc does these two in
  // the opposite order.
  if (!ppSurface)
    return DXGI_ERROR_INVALID_CALL;
  *ppSurface = nullptr;
  HRESULT hr = S_OK;
  if (detail::ConsumeInjectedFailure("IDXGISwapChain::GetBuffer", &hr))
    return hr;
  // Only buffer 0 can be reached, whatever the swap effect.
  if (Buffer != 0)
    return DXGI_ERROR_INVALID_CALL;
  // On success QueryInterface adds a reference, which the caller must release.
  return static_cast<ID3D11Texture2D *>(m_backBuffer)
      ->QueryInterface(riid, ppSurface);
}

HRESULT CSwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC *pDesc) {
  HRESULT hr = S_OK;
  if (detail::ConsumeInjectedFailure("IDXGISwapChain::GetDesc", &hr))
    return hr;
  if (!pDesc)
    return DXGI_ERROR_INVALID_CALL;
  *pDesc = m_desc;
  return S_OK;
}

} // namespace platform::dxgi
