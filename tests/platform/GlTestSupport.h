// GlTestSupport.h: a fixture that runs the Direct3D 11 layer on the
// OpenGL executor (headless, surfaceless EGL), with helpers to make
// shaders, buffers, targets and states in a line each, and to read
// targets back. Every test ends with an empty diagnostic list and no
// Direct3D object alive.
#ifndef GV_TESTS_PLATFORM_GLTESTSUPPORT_H
#define GV_TESTS_PLATFORM_GLTESTSUPPORT_H

#include "tests/platform/D3D11TestSupport.h"

#include <string>
#include <vector>

namespace gltest {

using d3dtest::Ref;

class GlTest : public d3dtest::D3D11Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The device, context and swap chain on the GL executor; the chain's
  // back buffer is width x height.
  void CreateGlDevice(UINT width = 64, UINT height = 64, UINT samples = 1);

  Ref<ID3D11VertexShader>
  VertexShader(const std::string &text,
               std::vector<std::uint8_t> *code = nullptr);
  Ref<ID3D11PixelShader> PixelShader(const std::string &text);
  Ref<ID3D11ComputeShader> ComputeShader(const std::string &text);
  Ref<ID3D11InputLayout>
  Layout(const std::vector<D3D11_INPUT_ELEMENT_DESC> &elements,
         const std::vector<std::uint8_t> &vertexCode);
  Ref<ID3D11Buffer> Vertices(const std::vector<float> &values);
  Ref<ID3D11Buffer> Indices16(const std::vector<std::uint16_t> &values);
  Ref<ID3D11Buffer> Constants(const void *bytes, UINT size);
  Ref<ID3D11RenderTargetView>
  TargetView(ID3D11Resource *texture,
             const D3D11_RENDER_TARGET_VIEW_DESC *desc = nullptr);
  Ref<ID3D11ShaderResourceView>
  ResourceView(ID3D11Resource *texture,
               const D3D11_SHADER_RESOURCE_VIEW_DESC *desc = nullptr);
  Ref<ID3D11SamplerState> Sampler(const D3D11_SAMPLER_DESC &desc);
  Ref<ID3D11RasterizerState> Rasterizer(const D3D11_RASTERIZER_DESC &desc);
  Ref<ID3D11DepthStencilState> DepthState(const D3D11_DEPTH_STENCIL_DESC &desc);
  void Viewport(float width, float height, float x = 0, float y = 0,
                float minDepth = 0, float maxDepth = 1);

  // The texture's level `mip` as float RGBA, decoded from its format.
  std::vector<float> ReadFloats(ID3D11Texture2D *texture, UINT mip = 0);
  std::vector<std::string> Diagnostics();
};

// Depth test on with `func`, writes on, stencil off.
D3D11_DEPTH_STENCIL_DESC
DepthDesc(D3D11_COMPARISON_FUNC func = D3D11_COMPARISON_LESS,
          bool enable = true);

// A vertex shader that passes the position on, and a pixel shader that
// writes white.
inline constexpr char kPassVertexShader[] =
    "float4 Main(float4 p:POSITION):SV_Position{return p;}";
inline constexpr char kWhitePixelShader[] =
    "float4 Main(float4 p:SV_Position):SV_Target{return 1;}";

// Which pixels of an RGBA float read-back a draw wrote (red not -1), row by
// row.
std::vector<bool> WrittenPixels(const std::vector<float> &pixels);

} // namespace gltest

#endif
