// D3D11Setup.h: the Direct3D 11 set-up the benchmarks share: compiling a
// shader, a device with a swap chain on a headless window, and the scene
// of the 1,000-draw benchmarks.
#ifndef GV_BENCH_HARNESS_D3D11SETUP_H
#define GV_BENCH_HARNESS_D3D11SETUP_H

#include "render/ComReference.h"

#include <d3d11.h>

#include <cstdint>
#include <vector>

namespace gvbench {

// The bytecode of `text`'s function "Main" for `profile`, empty when it does
// not compile.
std::vector<std::uint8_t> CompileShader(const char *text, const char *profile);

// A new window of `width` x `height` of class `windowClass`, registered
// here; null when it cannot be made.
HWND MakeBenchWindow(const char *windowClass, UINT width, UINT height);

// A device and a swap chain of one RGBA8 buffer of `width` x `height` on a
// new headless window of class `windowClass`, through whichever executor
// the caller selected. The window system must be selected first.
struct SWindowedDevice {
  HWND window = nullptr;
  CComReference<IDXGISwapChain> chain;
  CComReference<ID3D11Device> device;
  CComReference<ID3D11DeviceContext> context;

  HRESULT Create(const char *windowClass, UINT width, UINT height, UINT flags);
};

// What each of the 1,000 draws binds: shaders reading a constant buffer and
// three textures through a sampler, 32 one-pixel triangles on an 8 x 8 back
// buffer. Frame issues the draws, each setting the shaders, the views and
// the sampler and filling the 256-byte constant buffer through
// Map(WRITE_DISCARD), then presents.
struct SDrawScene {
  static constexpr int kDraws = 1000;
  static const char *const kVertexShader;
  static const char *const kPixelShader;

  SWindowedDevice d3d;
  CComReference<ID3D11VertexShader> vs;
  CComReference<ID3D11PixelShader> ps;
  CComReference<ID3D11InputLayout> layout;
  CComReference<ID3D11Buffer> vertices, indices, constants;
  CComReference<ID3D11Texture2D> textures[3];
  CComReference<ID3D11ShaderResourceView> views[3];
  CComReference<ID3D11SamplerState> sampler;
  CComReference<ID3D11RenderTargetView> target;

  // False when any part could not be made.
  bool Create(const char *windowClass, UINT flags);
  void Frame(const BYTE (&values)[256]);
  // Unbinds everything and releases what the scene holds.
  void Release();
};

// The vertices of SDrawScene's 32 triangles, three floats each.
std::vector<float> TinyTriangles();

// A trilinear, wrapping sampler.
D3D11_SAMPLER_DESC LinearWrapSampler();

} // namespace gvbench

#endif
