/*
 * Opens a window and a hardware Direct3D 9 device on it, and takes both down again in the reverse
 * order of their making.
 */
#include "bench/harness/D3D9Setup.h"

namespace gvbench {

bool SWindowedDeviceD3D9::Create(const char *windowClass, UINT width,
                                 UINT height, bool depthStencil) {
  window = MakeBenchWindow(windowClass, width, height);
  d3d = CComReference<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
  if (!window || !d3d.Get())
    return false;
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = window;
  p.Windowed = TRUE;
  // The format counts only while the automatic depth-stencil buffer is enabled.
  p.EnableAutoDepthStencil = depthStencil ? TRUE : FALSE;
  p.AutoDepthStencilFormat = depthStencil ? D3DFMT_D24S8 : D3DFMT_UNKNOWN;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return SUCCEEDED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                     device.Out()));
}

// The window goes last because the device presents to it. Clearing the handle lets a repeated
// call, or one after a failed Create, pass without effect.
void SWindowedDeviceD3D9::Release() {
  device.Reset();
  d3d.Reset();
  if (window)
    DestroyWindow(window);
  window = nullptr;
}

} // namespace gvbench
