// LitSceneDraw.cpp: the scene's device objects.
#include "tests/platform/support/LitSceneDraw.h"

namespace reftest {

// Builds the scene on the CPU, then the device objects from it. Must succeed before Draw is
// called. The size fixes the camera's aspect ratio, the viewport and the depth buffer, so a target
// of another size needs another Create.
bool CLitSceneDraw::Create(ID3D11Device *device, ID3D11DeviceContext *context,
                           UINT width, UINT height) {
  m_context = context;
  m_width = width;
  m_height = height;
  m_scene = MakeLitScene(int(width), int(height));
  const std::vector<std::uint8_t> vsCode =
      d3dtest::CompileShader(kLitSceneVertexShader, "vs_5_0");
  const std::vector<std::uint8_t> psCode =
      d3dtest::CompileShader(kLitScenePixelShader, "ps_5_0");
  // The byte offsets 0, 12 and 24 follow the 8-float vertex that AddFace writes; the stride of 32
  // in Draw belongs to the same layout.
  const D3D11_INPUT_ELEMENT_DESC elements[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0,
       D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12,
       D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24,
       D3D11_INPUT_PER_VERTEX_DATA, 0}};
  const std::vector<float> constants = LitSceneConstants(m_scene);
  // Sizes are in bytes: 52 vertices of 8 floats give 1664 here, and 78 16-bit indices give 156
  // below. Immutable buffers must receive their data at creation and cannot be updated later.
  const D3D11_BUFFER_DESC vb{UINT(m_scene.mesh.vertices.size() * 4),
                             D3D11_USAGE_IMMUTABLE,
                             D3D11_BIND_VERTEX_BUFFER,
                             0,
                             0,
                             0};
  const D3D11_BUFFER_DESC ib{UINT(m_scene.mesh.indices.size() * 2),
                             D3D11_USAGE_IMMUTABLE,
                             D3D11_BIND_INDEX_BUFFER,
                             0,
                             0,
                             0};
  // The 20 floats make 80 bytes; Direct3D 11 requires constant buffer sizes to be a multiple of
  // 16.
  const D3D11_BUFFER_DESC cb{UINT(constants.size() * 4),
                             D3D11_USAGE_DEFAULT,
                             D3D11_BIND_CONSTANT_BUFFER,
                             0,
                             0,
                             0};
  const D3D11_SUBRESOURCE_DATA vbData{m_scene.mesh.vertices.data(), 0, 0};
  const D3D11_SUBRESOURCE_DATA ibData{m_scene.mesh.indices.data(), 0, 0};
  const D3D11_SUBRESOURCE_DATA cbData{constants.data(), 0, 0};
  // GenerateMips needs the misc flag and both bind flags, even though the scene never draws into
  // this texture.
  const D3D11_TEXTURE2D_DESC checker = d3dtest::TextureDesc(
      64, 64, DXGI_FORMAT_R8G8B8A8_UNORM,
      D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, 0, 1,
      D3D11_RESOURCE_MISC_GENERATE_MIPS);
  const D3D11_TEXTURE2D_DESC depth = d3dtest::TextureDesc(
      width, height, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
  D3D11_SAMPLER_DESC sampler = d3dtest::LinearWrapSamplerDesc();
  // Filters between mip levels as well. The scene keeps its surfaces magnified, so level 0 still
  // decides the colour and the result is comparable with the reference's bilinear sampling.
  sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  // Zeroed first, so StencilEnable stays FALSE. The stencil fields are filled in all the same,
  // because zero is not a valid operation or comparison.
  D3D11_DEPTH_STENCIL_DESC depthState{};
  depthState.DepthEnable = TRUE;
  depthState.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
  // The nearer surface wins, and at equal depth the one drawn first stays. This relies on Draw
  // clearing depth to 1.
  depthState.DepthFunc = D3D11_COMPARISON_LESS;
  depthState.StencilReadMask = depthState.StencilWriteMask = 0xFF;
  depthState.FrontFace =
      depthState.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                             D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  const D3D11_RASTERIZER_DESC rasterizer =
      d3dtest::SolidBackCullRasterizerDesc();
  // The chain stops at the first failure and leaves the later objects unmade. Each view has to
  // come after its texture, and the input layout is checked against the vertex shader's bytecode.
  const bool made =
      SUCCEEDED(device->CreateVertexShader(vsCode.data(), vsCode.size(),
                                           nullptr, m_vs.Out())) &&
      SUCCEEDED(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr,
                                          m_ps.Out())) &&
      SUCCEEDED(device->CreateInputLayout(elements, 3, vsCode.data(),
                                          vsCode.size(), m_layout.Out())) &&
      SUCCEEDED(device->CreateBuffer(&vb, &vbData, m_vertices.Out())) &&
      SUCCEEDED(device->CreateBuffer(&ib, &ibData, m_indices.Out())) &&
      SUCCEEDED(device->CreateBuffer(&cb, &cbData, m_constants.Out())) &&
      SUCCEEDED(device->CreateTexture2D(&checker, nullptr, m_checker.Out())) &&
      SUCCEEDED(device->CreateShaderResourceView(m_checker.Get(), nullptr,
                                                 m_checkerView.Out())) &&
      SUCCEEDED(device->CreateSamplerState(&sampler, m_sampler.Out())) &&
      SUCCEEDED(
          device->CreateDepthStencilState(&depthState, m_depthState.Out())) &&
      SUCCEEDED(
          device->CreateRasterizerState(&rasterizer, m_rasterizer.Out())) &&
      SUCCEEDED(device->CreateTexture2D(&depth, nullptr, m_depth.Out())) &&
      SUCCEEDED(
          device->CreateDepthStencilView(m_depth.Get(), nullptr, m_dsv.Out()));
  if (!made) {
    ADD_FAILURE() << "the scene's objects could not be made";
    return false;
  }
  // Fills level 0 only, with a row pitch of 64 * 4 = 256 bytes. GenerateMips must come afterwards,
  // as it derives the smaller levels from this one.
  context->UpdateSubresource(m_checker.Get(), 0, nullptr,
                             m_scene.checker.data(), 64 * 4, 0);
  context->GenerateMips(m_checkerView.Get());
  return true;
}

// Sets the pipeline state the scene needs on each call, so other drawing may happen between calls.
// The target and the other bindings stay set afterwards, until they are replaced or Release clears
// them.
void CLitSceneDraw::Draw(ID3D11RenderTargetView *target, const float clear[4]) {
  ID3D11DeviceContext *c = m_context;
  c->ClearRenderTargetView(target, clear);
  c->ClearDepthStencilView(m_dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
  c->OMSetRenderTargets(1, &target, m_dsv.Get());
  c->OMSetDepthStencilState(m_depthState.Get(), 0);
  c->RSSetState(m_rasterizer.Get());
  // The depth range 0 to 1 matches what Perspective produces.
  const D3D11_VIEWPORT viewport{0, 0, float(m_width), float(m_height), 0, 1};
  c->RSSetViewports(1, &viewport);
  c->IASetInputLayout(m_layout.Get());
  const UINT stride = 32, offset = 0;
  ID3D11Buffer *vb = m_vertices.Get();
  c->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
  // The format has to match the std::uint16_t indices of SMesh.
  c->IASetIndexBuffer(m_indices.Get(), DXGI_FORMAT_R16_UINT, 0);
  c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  c->VSSetShader(m_vs.Get(), nullptr, 0);
  c->PSSetShader(m_ps.Get(), nullptr, 0);
  ID3D11Buffer *cb = m_constants.Get();
  // Both shaders declare the same cbuffer at b0: the vertex shader reads the matrix, the pixel
  // shader the light and ambient term.
  c->VSSetConstantBuffers(0, 1, &cb);
  c->PSSetConstantBuffers(0, 1, &cb);
  ID3D11ShaderResourceView *srv = m_checkerView.Get();
  c->PSSetShaderResources(0, 1, &srv);
  ID3D11SamplerState *s = m_sampler.Get();
  c->PSSetSamplers(0, 1, &s);
  // The ranges hold first, then count, while DrawIndexed takes the count first. The base vertex is
  // 0 because the indices already count from the start of the shared vertex buffer.
  for (const auto &[first, count] : m_scene.ranges)
    c->DrawIndexed(count, first, 0);
}

void CLitSceneDraw::Release() {
  // The context is null if Create was never called. ClearState resets the whole context, including
  // state set by other code, so that it no longer holds on to these objects when the assignment
  // below drops them.
  if (m_context)
    m_context->ClearState();
  *this = CLitSceneDraw{};
}

} // namespace reftest
