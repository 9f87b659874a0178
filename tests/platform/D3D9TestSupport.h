// D3D9TestSupport.h: a fixture with a headless 640 x 480 window and a
// Direct3D 9 device made as the engine makes it, shaders compiled with
// D3DX 9, and a textured quad to draw. Every test ends with no Direct3D 9
// object alive.
#ifndef GV_TESTS_PLATFORM_D3D9TESTSUPPORT_H
#define GV_TESTS_PLATFORM_D3D9TESTSUPPORT_H

#include <d3d9.h>
#include <d3dx9.h>

#include "platform/testing.h"

#include "render/ComReference.h"

#include "tests/support/RefCount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d3d9test {

template <class T> using Ref = CComReference<T>;
using testsupport::RefCount;

inline std::string Name(IUnknown *object) {
  return platform::testing::D3D9ObjectName(object);
}

// A compiled shader blob, or empty with the messages reported as a failure.
std::vector<DWORD> CompileShader9(const std::string &text, const char *profile);

// A vertex shader of World and a pixel shader of Tint times a texture,
// reading POSITION and TEXCOORD0.
extern const char kTexturedVertexShader[];
extern const char kTexturedPixelShader[];

struct SQuadVertex {
  float x, y, z;
  float u, v;
};

class D3D9Test : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  HWND MakeWindow(int width = 640, int height = 480);
  // The engine's presentation parameters: windowed, 0 x 0, the display
  // format, an automatic depth surface.
  D3DPRESENT_PARAMETERS EngineParameters(HWND window) const;
  // The Direct3D object and the device on m_window.
  bool CreateDevice(D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE);
  void ReleaseDevice();

  Ref<IDirect3DVertexShader9> VertexShader(const std::string &text);
  Ref<IDirect3DPixelShader9> PixelShader(const std::string &text);
  // Position (FLOAT3) and TEXCOORD0 (FLOAT2) in stream 0.
  Ref<IDirect3DVertexDeclaration9> QuadDeclaration();
  Ref<IDirect3DVertexBuffer9> VertexBuffer(const void *data, UINT bytes);
  Ref<IDirect3DIndexBuffer9> IndexBuffer(const std::vector<WORD> &indices);
  // A 4-vertex quad over clip space from (x0, y0) to (x1, y1).
  Ref<IDirect3DVertexBuffer9> Quad(float x0 = -1, float y0 = -1, float x1 = 1,
                                   float y1 = 1);
  // A texture of `format` filled from `texels` (rows of width * texel bytes)
  // through a system-memory texture and UpdateTexture.
  Ref<IDirect3DTexture9> Texture(UINT width, UINT height, D3DFORMAT format,
                                 const std::vector<BYTE> &texels,
                                 UINT texelBytes, DWORD usage = 0);
  // Level 0 of a render target read back through GetRenderTargetData, rows
  // packed.
  std::vector<BYTE> ReadBack(IDirect3DSurface9 *surface, UINT texelBytes);

  // Shaders, declaration, quad and a white texture bound, identity World
  // and white Tint: a draw of the quad has no problem.
  void BindTexturedQuad();

  HWND m_window = nullptr;
  Ref<IDirect3D9> m_d3d;
  Ref<IDirect3DDevice9> m_device;
  D3DPRESENT_PARAMETERS m_parameters{};
  Ref<IDirect3DVertexShader9> m_vs;
  Ref<IDirect3DPixelShader9> m_ps;
  Ref<IDirect3DVertexDeclaration9> m_declaration;
  Ref<IDirect3DVertexBuffer9> m_quad;
  Ref<IDirect3DIndexBuffer9> m_indices;
  Ref<IDirect3DTexture9> m_texture;
};

} // namespace d3d9test

#endif
