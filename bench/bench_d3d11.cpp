// bench_d3d11.cpp: the per-frame path of the Direct3D 11 layer: 1,000
// draws, each binding shaders, three shader-resource views and a sampler,
// filling a 256-byte constant buffer through Map(WRITE_DISCARD) and calling
// DrawIndexed, then a present. Once through the recording executor and once
// through the null executor of NullExecutor.h; recording may cost at most 4
// times as much. The "draw" counter reports the time per draw.
#include "bench/NullExecutor.h"
#include "bench/harness/BenchHarness.h"

#include <d3d11.h>
#include <d3dcompiler.h>

#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kDraws = 1000;

constexpr const char *kVertexShader =
    "cbuffer ConstantBuffer : register(b0) { float4x4 World; };\n"
    "float4 Main(float3 p:POSITION0):SV_POSITION {\n"
    "  return mul(float4(p, 1), World);\n"
    "}\n";
constexpr const char *kPixelShader =
    "cbuffer ConstantBuffer : register(b0) { float4 Tint[16]; };\n"
    "Texture2D A : register(t0);\n"
    "Texture2D B : register(t1);\n"
    "Texture2D C : register(t2);\n"
    "SamplerState S : register(s0);\n"
    "float4 Main(float4 p:SV_POSITION):SV_Target {\n"
    "  float2 uv = p.xy;\n"
    "  return (A.Sample(S, uv) + B.Sample(S, uv) + C.Sample(S, uv)) * "
    "Tint[0];\n"
    "}\n";

std::vector<std::uint8_t> Compile(const char *text, const char *profile) {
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

template <class T> void Drop(T *&p) {
  if (p)
    p->Release();
  p = nullptr;
}

// A device on a small headless window with what the draws bind.
struct SScene {
  HWND window = nullptr;
  IDXGISwapChain *chain = nullptr;
  ID3D11Device *device = nullptr;
  ID3D11DeviceContext *context = nullptr;
  ID3D11VertexShader *vs = nullptr;
  ID3D11PixelShader *ps = nullptr;
  ID3D11InputLayout *layout = nullptr;
  ID3D11Buffer *vertices = nullptr, *indices = nullptr, *constants = nullptr;
  ID3D11Texture2D *textures[3] = {};
  ID3D11ShaderResourceView *views[3] = {};
  ID3D11SamplerState *sampler = nullptr;
  ID3D11RenderTargetView *target = nullptr;

  bool Create(bool nullExecutor) {
    platform::testing::SelectWindowSystem(
        platform::testing::WindowSystem::Headless);
    platform::testing::SetPresentPacing(false);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BenchD3D11";
    RegisterClassExA(&wc);
    window = CreateWindowExA(0, "BenchD3D11", "", WS_POPUP, 0, 0, 8, 8, nullptr,
                             nullptr, wc.hInstance, nullptr);
    // The recording executor is measured, not the one a program gets.
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
    if (nullExecutor)
      platform::d3d11::SetExecutorFactory(
          [] { return std::make_unique<gvbench::CNullDevice>(); });
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    const HRESULT hr = D3D11CreateDeviceAndSwapChain(
        nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
        D3D11_CREATE_DEVICE_SINGLETHREADED, nullptr, 0, D3D11_SDK_VERSION,
        &desc, &chain, &device, nullptr, &context);
    platform::d3d11::SetExecutorFactory({});
    if (FAILED(hr))
      return false;
    const std::vector<std::uint8_t> vsCode = Compile(kVertexShader, "vs_5_0");
    const std::vector<std::uint8_t> psCode = Compile(kPixelShader, "ps_5_0");
    const D3D11_INPUT_ELEMENT_DESC element{
        "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT,
        0,          0, D3D11_INPUT_PER_VERTEX_DATA,
        0};
    if (FAILED(device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr,
                                          &vs)) ||
        FAILED(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr,
                                         &ps)) ||
        FAILED(device->CreateInputLayout(&element, 1, vsCode.data(),
                                         vsCode.size(), &layout)))
      return false;
    std::vector<BYTE> zeros(64 * 12, 0);
    D3D11_BUFFER_DESC vb{
        64 * 12, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    D3D11_BUFFER_DESC ib{
        96 * 2, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
    D3D11_BUFFER_DESC cb{256,
                         D3D11_USAGE_DYNAMIC,
                         D3D11_BIND_CONSTANT_BUFFER,
                         D3D11_CPU_ACCESS_WRITE,
                         0,
                         0};
    const D3D11_SUBRESOURCE_DATA data{zeros.data(), 0, 0};
    if (FAILED(device->CreateBuffer(&vb, &data, &vertices)) ||
        FAILED(device->CreateBuffer(&ib, &data, &indices)) ||
        FAILED(device->CreateBuffer(&cb, nullptr, &constants)))
      return false;
    D3D11_TEXTURE2D_DESC td{16,
                            16,
                            1,
                            1,
                            DXGI_FORMAT_R8G8B8A8_UNORM,
                            {1, 0},
                            D3D11_USAGE_DEFAULT,
                            D3D11_BIND_SHADER_RESOURCE,
                            0,
                            0};
    for (int i = 0; i < 3; ++i)
      if (FAILED(device->CreateTexture2D(&td, nullptr, &textures[i])) ||
          FAILED(device->CreateShaderResourceView(textures[i], nullptr,
                                                  &views[i])))
        return false;
    D3D11_SAMPLER_DESC sd{D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                          D3D11_TEXTURE_ADDRESS_WRAP,
                          D3D11_TEXTURE_ADDRESS_WRAP,
                          D3D11_TEXTURE_ADDRESS_WRAP,
                          0,
                          1,
                          D3D11_COMPARISON_NEVER,
                          {0, 0, 0, 0},
                          0,
                          D3D11_FLOAT32_MAX};
    if (FAILED(device->CreateSamplerState(&sd, &sampler)))
      return false;
    ID3D11Texture2D *back = nullptr;
    chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void **>(&back));
    const HRESULT rt = device->CreateRenderTargetView(back, nullptr, &target);
    back->Release();
    if (FAILED(rt))
      return false;
    context->OMSetRenderTargets(1, &target, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, 8, 8, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetInputLayout(layout);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const UINT stride = 12, offset = 0;
    context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->IASetIndexBuffer(indices, DXGI_FORMAT_R16_UINT, 0);
    context->VSSetConstantBuffers(0, 1, &constants);
    context->PSSetConstantBuffers(0, 1, &constants);
    return true;
  }

  void Frame(const BYTE (&values)[256]) {
    for (int i = 0; i < kDraws; ++i) {
      context->VSSetShader(vs, nullptr, 0);
      context->PSSetShader(ps, nullptr, 0);
      context->PSSetShaderResources(0, 3, views);
      context->PSSetSamplers(0, 1, &sampler);
      D3D11_MAPPED_SUBRESOURCE mapped;
      context->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
      std::memcpy(mapped.pData, values, sizeof values);
      context->Unmap(constants, 0);
      context->DrawIndexed(96, 0, 0);
    }
    chain->Present(0, 0);
  }

  void Release() {
    if (context)
      context->ClearState();
    for (auto &v : views)
      Drop(v);
    for (auto &t : textures)
      Drop(t);
    Drop(target);
    Drop(sampler);
    Drop(constants);
    Drop(indices);
    Drop(vertices);
    Drop(layout);
    Drop(ps);
    Drop(vs);
    Drop(chain);
    Drop(context);
    Drop(device);
    platform::testing::ResetWindowSystem();
  }
};

void Draws(benchmark::State &state, bool nullExecutor) {
  SScene scene;
  if (!scene.Create(nullExecutor)) {
    scene.Release();
    state.SkipWithError("the scene could not be made");
    return;
  }
  BYTE values[256];
  for (int i = 0; i < 256; ++i)
    values[i] = static_cast<BYTE>(i);
  for (auto _ : state) {
    scene.Frame(values);
    benchmark::ClobberMemory();
  }
  state.counters["draw"] =
      benchmark::Counter(static_cast<double>(kDraws),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
  scene.Release();
}

void BM_ThousandDrawsRecording(benchmark::State &state) { Draws(state, false); }
void BM_ThousandDrawsNull(benchmark::State &state) { Draws(state, true); }
BENCHMARK(BM_ThousandDrawsRecording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThousandDrawsNull)->Unit(benchmark::kMicrosecond);

const bool g_target = gvbench::DeclareTarget("BM_ThousandDrawsRecording",
                                             "BM_ThousandDrawsNull", 4.0);

} // namespace
