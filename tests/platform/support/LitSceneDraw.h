// LitSceneDraw.h: the lit test scene (LitScene.h) as Direct3D 11 objects
// on a device, drawn into any target of the scene's size: shaders, input
// layout, buffers, the checker with mips the device generates, sampler,
// states and a D24_UNORM_S8_UINT depth buffer.
#ifndef GV_TESTS_PLATFORM_SUPPORT_LITSCENEDRAW_H
#define GV_TESTS_PLATFORM_SUPPORT_LITSCENEDRAW_H

#include "tests/platform/D3D11TestSupport.h"
#include "tests/platform/support/LitScene.h"

namespace reftest {

class CLitSceneDraw {
public:
  // Adds a failure and returns false when an object cannot be made.
  bool Create(ID3D11Device *device, ID3D11DeviceContext *context, UINT width,
              UINT height);
  // Clears `target` to `clear` and the depth to 1, then draws the ground,
  // the near box and the far box, in that order.
  void Draw(ID3D11RenderTargetView *target, const float clear[4]);
  const SLitScene &Scene() const { return m_scene; }
  // Releases every object (before the device goes).
  void Release();

private:
  template <class T> using Ref = d3dtest::Ref<T>;

  ID3D11DeviceContext *m_context = nullptr;
  UINT m_width = 0, m_height = 0;
  SLitScene m_scene;
  Ref<ID3D11VertexShader> m_vs;
  Ref<ID3D11PixelShader> m_ps;
  Ref<ID3D11InputLayout> m_layout;
  Ref<ID3D11Buffer> m_vertices, m_indices, m_constants;
  Ref<ID3D11Texture2D> m_checker, m_depth;
  Ref<ID3D11ShaderResourceView> m_checkerView;
  Ref<ID3D11SamplerState> m_sampler;
  Ref<ID3D11DepthStencilState> m_depthState;
  Ref<ID3D11RasterizerState> m_rasterizer;
  Ref<ID3D11DepthStencilView> m_dsv;
};

} // namespace reftest

#endif
