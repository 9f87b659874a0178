// D3D11Setup.cpp: the shared Direct3D 11 set-up of the benchmarks.
#include "bench/harness/D3D11Setup.h"

#include <d3dcompiler.h>

#include <cstring>

namespace gvbench {

// Passing null for the error blob drops the compiler's messages. When compilation fails, code
// stays null and the returned vector is empty, so callers learn of it from the size or from the
// shader creation that rejects it. The bytes are copied out before the blob is released.
std::vector<std::uint8_t> CompileShader(const char *text, const char *profile) {
  ID3DBlob *code = nullptr;
  D3DCompile(text, std::strlen(text), nullptr, nullptr, nullptr, "Main",
             profile, 0, 0, &code, nullptr);
  std::vector<std::uint8_t> bytes;
  if (code) {
    const auto *p = static_cast<const std::uint8_t *>(code->GetBufferPointer());
    bytes.assign(p, p + code->GetBufferSize());
    code->Release();
  }
  return bytes;
}

HWND MakeBenchWindow(const char *windowClass, UINT width, UINT height) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = windowClass;
  // The result is ignored on purpose of reuse: a second call with the same class name fails to
  // register, and CreateWindowExA then finds the class registered earlier.
  RegisterClassExA(&wc);
  return CreateWindowExA(0, windowClass, "", WS_POPUP, 0, 0, int(width),
                         int(height), nullptr, nullptr, wc.hInstance, nullptr);
}

// Fills one description for both the window and its swap chain, then makes device, chain and
// context in a single call. The null adapter and null feature level list leave both to the
// runtime's defaults, and the HRESULT of that call is the result.
HRESULT SWindowedDevice::Create(const char *windowClass, UINT width,
                                UINT height, UINT flags) {
  window = MakeBenchWindow(windowClass, width, height);
  DXGI_SWAP_CHAIN_DESC desc{};
  desc.BufferDesc.Width = width;
  desc.BufferDesc.Height = height;
  desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 1;
  desc.OutputWindow = window;
  desc.Windowed = TRUE;
  return D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE,
                                       nullptr, flags, nullptr, 0,
                                       D3D11_SDK_VERSION, &desc, chain.Out(),
                                       device.Out(), nullptr, context.Out());
}

const char *const SDrawScene::kVertexShader =
    "cbuffer ConstantBuffer:register(b0){float4x4 World;};\n"
    "float4 Main(float3 p:POSITION0):SV_POSITION{return "
    "mul(float4(p,1),World);}\n";
// Tint spans 16 float4 of 16 bytes, the whole 256-byte buffer, while World in the vertex shader
// reads only the first 64 bytes. Both sit in register b0, so one buffer serves the two stages.
const char *const SDrawScene::kPixelShader =
    "cbuffer ConstantBuffer:register(b0){float4 Tint[16];};\n"
    "Texture2D A:register(t0);Texture2D B:register(t1);Texture2D "
    "C:register(t2);\n"
    "SamplerState S:register(s0);\n"
    "float4 Main(float4 p:SV_POSITION):SV_Target{\n"
    "  float2 uv=p.xy;return "
    "(A.Sample(S,uv)+B.Sample(S,uv)+C.Sample(S,uv))*Tint[0];}\n";

std::vector<float> TinyTriangles() {
  std::vector<float> v;
  for (int i = 0; i < 32; ++i) {
    // Clip space is 2 units wide, so on the 8-pixel viewport 0.25 is one pixel. The 0.05 shift
    // moves each corner 0.2 pixel inwards: the first triangle has its corner at (0.2, 0.2) and
    // covers the pixel centre (0.5, 0.5), which would otherwise lie on the slanted edge.
    const float x = -1 + (i % 8) * 0.25f + 0.05f,
                y = 1 - (i / 8) * 0.25f - 0.05f;
    // Top left, top right, bottom left is clockwise on screen, which the default rasterizer state
    // takes as front-facing and does not cull.
    v.insert(v.end(), {x, y, 0.5f, x + 0.25f, y, 0.5f, x, y - 0.25f, 0.5f});
  }
  return v;
}

D3D11_SAMPLER_DESC LinearWrapSampler() {
  // The values follow the member order of D3D11_SAMPLER_DESC. A level range from 0 to
  // D3D11_FLOAT32_MAX leaves the mip level unclamped.
  return {D3D11_FILTER_MIN_MAG_MIP_LINEAR,
          D3D11_TEXTURE_ADDRESS_WRAP,
          D3D11_TEXTURE_ADDRESS_WRAP,
          D3D11_TEXTURE_ADDRESS_WRAP,
          0,
          1,
          D3D11_COMPARISON_NEVER,
          {0, 0, 0, 0},
          0,
          D3D11_FLOAT32_MAX};
}

// Makes every resource first and binds the lasting state only when all of them exist. After a
// false result some members may already be filled; Release can still clear them.
bool SDrawScene::Create(const char *windowClass, UINT flags) {
  if (FAILED(d3d.Create(windowClass, 8, 8, flags)))
    return false;
  ID3D11Device *device = d3d.device.Get();
  ID3D11DeviceContext *context = d3d.context.Get();
  const std::vector<std::uint8_t> vsCode =
      CompileShader(kVertexShader, "vs_5_0");
  const std::vector<std::uint8_t> psCode =
      CompileShader(kPixelShader, "ps_5_0");
  const D3D11_INPUT_ELEMENT_DESC element{
      "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT,
      0,          0, D3D11_INPUT_PER_VERTEX_DATA,
      0};
  const std::vector<float> triangles = TinyTriangles();
  // 32 triangles of 3 vertices give 96 indices. No vertex is shared, so the indices simply count
  // upwards.
  std::vector<std::uint16_t> order(96);
  for (std::uint16_t i = 0; i < 96; ++i)
    order[i] = i;
  const D3D11_BUFFER_DESC vb{UINT(triangles.size() * 4),
                             D3D11_USAGE_IMMUTABLE,
                             D3D11_BIND_VERTEX_BUFFER,
                             0,
                             0,
                             0};
  const D3D11_BUFFER_DESC ib{
      96 * 2, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
  // Map with WRITE_DISCARD needs a dynamic buffer with CPU write access. The size must stay a
  // multiple of 16 and equal to the array that Frame copies.
  const D3D11_BUFFER_DESC cb{256,
                             D3D11_USAGE_DYNAMIC,
                             D3D11_BIND_CONSTANT_BUFFER,
                             D3D11_CPU_ACCESS_WRITE,
                             0,
                             0};
  const D3D11_SUBRESOURCE_DATA vbData{triangles.data(), 0, 0},
      ibData{order.data(), 0, 0};
  const D3D11_TEXTURE2D_DESC td{16,
                                16,
                                1,
                                1,
                                DXGI_FORMAT_R8G8B8A8_UNORM,
                                {1, 0},
                                D3D11_USAGE_DEFAULT,
                                D3D11_BIND_SHADER_RESOURCE,
                                0,
                                0};
  const D3D11_SAMPLER_DESC sd = LinearWrapSampler();
  CComReference<ID3D11Texture2D> back;
  // The chain of && stops at the first failure, so later calls never run on a missing object. The
  // input layout is checked against the vertex shader's bytecode, hence vsCode is passed again.
  // The render target view keeps the back buffer alive after the local reference goes.
  bool ok =
      SUCCEEDED(device->CreateVertexShader(vsCode.data(), vsCode.size(),
                                           nullptr, vs.Out())) &&
      SUCCEEDED(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr,
                                          ps.Out())) &&
      SUCCEEDED(device->CreateInputLayout(&element, 1, vsCode.data(),
                                          vsCode.size(), layout.Out())) &&
      SUCCEEDED(device->CreateBuffer(&vb, &vbData, vertices.Out())) &&
      SUCCEEDED(device->CreateBuffer(&ib, &ibData, indices.Out())) &&
      SUCCEEDED(device->CreateBuffer(&cb, nullptr, constants.Out())) &&
      SUCCEEDED(device->CreateSamplerState(&sd, sampler.Out())) &&
      SUCCEEDED(d3d.chain->GetBuffer(0, IID_ID3D11Texture2D,
                                     reinterpret_cast<void **>(back.Out()))) &&
      SUCCEEDED(
          device->CreateRenderTargetView(back.Get(), nullptr, target.Out()));
  for (int i = 0; ok && i < 3; ++i)
    ok = SUCCEEDED(device->CreateTexture2D(&td, nullptr, textures[i].Out())) &&
         SUCCEEDED(device->CreateShaderResourceView(textures[i].Get(), nullptr,
                                                    views[i].Out()));
  if (!ok)
    return false;
  // Frame does not set any of the state below again, so it has to stay bound between frames.
  ID3D11RenderTargetView *rtv = target.Get();
  context->OMSetRenderTargets(1, &rtv, nullptr);
  const D3D11_VIEWPORT viewport{0, 0, 8, 8, 0, 1};
  context->RSSetViewports(1, &viewport);
  context->IASetInputLayout(layout.Get());
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  // Three floats of 4 bytes make the 12-byte stride, matching the R32G32B32_FLOAT element.
  const UINT stride = 12, offset = 0;
  ID3D11Buffer *b = vertices.Get();
  context->IASetVertexBuffers(0, 1, &b, &stride, &offset);
  context->IASetIndexBuffer(indices.Get(), DXGI_FORMAT_R16_UINT, 0);
  ID3D11Buffer *c = constants.Get();
  context->VSSetConstantBuffers(0, 1, &c);
  context->PSSetConstantBuffers(0, 1, &c);
  return true;
}

// The parameter is a reference to an array, so sizeof values is 256 and not the size of a pointer.
// Create must have succeeded before the first call.
void SDrawScene::Frame(const BYTE (&values)[256]) {
  ID3D11DeviceContext *context = d3d.context.Get();
  ID3D11ShaderResourceView *srvs[3] = {views[0].Get(), views[1].Get(),
                                       views[2].Get()};
  ID3D11SamplerState *s = sampler.Get();
  // Shaders, views and sampler are set again in each pass although they do not change, because
  // these calls are part of the work the scene issues per draw.
  for (int i = 0; i < kDraws; ++i) {
    context->VSSetShader(vs.Get(), nullptr, 0);
    context->PSSetShader(ps.Get(), nullptr, 0);
    context->PSSetShaderResources(0, 3, srvs);
    context->PSSetSamplers(0, 1, &s);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // A failed Map skips only this draw; the loop goes on and the frame is still presented.
    if (FAILED(context->Map(constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0,
                            &mapped)))
      continue;
    std::memcpy(mapped.pData, values, sizeof values);
    context->Unmap(constants.Get(), 0);
    context->DrawIndexed(96, 0, 0);
  }
  d3d.chain->Present(0, 0);
}

void SDrawScene::Release() {
  // The context holds references to what is bound, so clearing its state first lets the resets
  // below drop the last ones. The test covers a Create that failed before a context existed.
  if (d3d.context.Get())
    d3d.context->ClearState();
  for (auto &v : views)
    v.Reset();
  for (auto &t : textures)
    t.Reset();
  target.Reset();
  sampler.Reset();
  constants.Reset();
  indices.Reset();
  vertices.Reset();
  layout.Reset();
  ps.Reset();
  vs.Reset();
  d3d.chain.Reset();
  d3d.context.Reset();
  d3d.device.Reset();
}

} // namespace gvbench
