// D3D9Setup.h: the Direct3D 9 set-up the benchmarks share: a windowed
// device on a headless window.
#ifndef GV_BENCH_HARNESS_D3D9SETUP_H
#define GV_BENCH_HARNESS_D3D9SETUP_H

#include "bench/harness/D3D11Setup.h"

#include <d3d9.h>

namespace gvbench {

// A windowed device with an X8R8G8B8 back buffer of `width` x `height`
// (and a D24S8 depth-stencil buffer when asked), presenting immediately,
// on a new window of class `windowClass`, registered here. The window
// system and the executor must be selected first.
struct SWindowedDeviceD3D9 {
  HWND window = nullptr;
  CComReference<IDirect3D9> d3d;
  CComReference<IDirect3DDevice9> device;

  // False when the window, the Direct3D object or the device is not made.
  bool Create(const char *windowClass, UINT width, UINT height,
              bool depthStencil);
  // Releases the device and the Direct3D object, then destroys the window.
  void Release();
};

} // namespace gvbench

#endif
