// ShaderContainerFuzz.cpp: bytes handed to D3DReflect and to the shader
// creation of a Direct3D 11 device (recording executor), as a program that
// loads compiled shaders from files does.
#include <d3d11.h>
#include <d3d11shader.h>
#include <d3dcompiler.h>

#include "platform/testing.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

ID3D11Device *g_device = nullptr;

// Walks every description the reflection gives, as a caller that builds
// constant buffers and bindings from it does.
void WalkReflection(ID3D11ShaderReflection *reflection) {
  D3D11_SHADER_DESC desc{};
  if (FAILED(reflection->GetDesc(&desc)))
    return;
  for (UINT b = 0; b < desc.ConstantBuffers; ++b) {
    ID3D11ShaderReflectionConstantBuffer *buffer =
        reflection->GetConstantBufferByIndex(b);
    D3D11_SHADER_BUFFER_DESC bufferDesc{};
    if (FAILED(buffer->GetDesc(&bufferDesc)))
      continue;
    for (UINT v = 0; v < bufferDesc.Variables; ++v) {
      ID3D11ShaderReflectionVariable *variable = buffer->GetVariableByIndex(v);
      D3D11_SHADER_VARIABLE_DESC variableDesc{};
      variable->GetDesc(&variableDesc);
      ID3D11ShaderReflectionType *type = variable->GetType();
      D3D11_SHADER_TYPE_DESC typeDesc{};
      if (SUCCEEDED(type->GetDesc(&typeDesc)))
        for (UINT m = 0; m < typeDesc.Members; ++m)
          type->GetMemberTypeByIndex(m);
    }
  }
  for (UINT r = 0; r < desc.BoundResources; ++r) {
    D3D11_SHADER_INPUT_BIND_DESC bind{};
    reflection->GetResourceBindingDesc(r, &bind);
  }
  for (UINT i = 0; i < desc.InputParameters; ++i) {
    D3D11_SIGNATURE_PARAMETER_DESC parameter{};
    reflection->GetInputParameterDesc(i, &parameter);
  }
  for (UINT o = 0; o < desc.OutputParameters; ++o) {
    D3D11_SIGNATURE_PARAMETER_DESC parameter{};
    reflection->GetOutputParameterDesc(o, &parameter);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  platform::testing::SelectD3DExecutor(
      platform::testing::D3DExecutor::Recording);
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  if (FAILED(D3D11CreateDeviceAndSwapChain(
          nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1,
          D3D11_SDK_VERSION, nullptr, nullptr, &g_device, nullptr, nullptr)))
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  ID3D11ShaderReflection *reflection = nullptr;
  if (SUCCEEDED(D3DReflect(data, size, IID_ID3D11ShaderReflection,
                           reinterpret_cast<void **>(&reflection)))) {
    WalkReflection(reflection);
    reflection->Release();
  }
  // Each creation refuses a container of another stage; the one that
  // matches must refuse damaged content or make a working shader.
  ID3D11VertexShader *vertex = nullptr;
  if (SUCCEEDED(g_device->CreateVertexShader(data, size, nullptr, &vertex)))
    vertex->Release();
  ID3D11PixelShader *pixel = nullptr;
  if (SUCCEEDED(g_device->CreatePixelShader(data, size, nullptr, &pixel)))
    pixel->Release();
  ID3D11ComputeShader *compute = nullptr;
  if (SUCCEEDED(g_device->CreateComputeShader(data, size, nullptr, &compute)))
    compute->Release();
  return 0;
}
