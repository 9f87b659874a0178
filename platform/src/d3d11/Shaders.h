// Shaders.h: vertex, geometry, pixel and compute shaders made from the
// layer's bytecode container, and input layouts checked against a vertex
// shader's input signature.
#ifndef GV_PLATFORM_SRC_D3D11_SHADERS_H
#define GV_PLATFORM_SRC_D3D11_SHADERS_H

#include "platform/src/d3d11/DeviceChild.h"
#include "platform/src/hlsl/ShaderBytecode.h"

#include <vector>

namespace platform::d3d11 {

template <class Interface> class TShader : public TDeviceChild<Interface> {
public:
  TShader(CD3D11Device *device, SObjectName name, HShader handle,
          const IID &iid)
      : TDeviceChild<Interface>(device, name, GV_CHILD_IIDS(iid)),
        m_handle(handle) {}
  ~TShader() override;
  HShader Handle() const { return m_handle; }

private:
  HShader m_handle;
};

using CVertexShader = TShader<ID3D11VertexShader>;
using CGeometryShader = TShader<ID3D11GeometryShader>;
using CPixelShader = TShader<ID3D11PixelShader>;
using CComputeShader = TShader<ID3D11ComputeShader>;

class CInputLayout final : public TDeviceChild<ID3D11InputLayout> {
public:
  CInputLayout(CD3D11Device *device, SObjectName name, HLayout handle);
  ~CInputLayout() override;
  HLayout Handle() const { return m_handle; }

private:
  HLayout m_handle;
};

// Reads a shader of `stage` that a device of `level` can run. E_INVALIDARG
// for bytes that are not the layer's bytecode, another stage, or a shader
// model above the level.
HRESULT ReadShader(const void *bytecode, SIZE_T length, hlsl::ShaderStage stage,
                   D3D_FEATURE_LEVEL level, hlsl::ShaderBytecode *code);

// Checks input elements against the input signature of `code` and gives
// them with resolved offsets. Every input that is not a system value needs
// an element of its semantic (names compare without case) whose format
// feeds its type: UNORM, SNORM and FLOAT formats feed float inputs, UINT
// and SINT formats integer inputs.
HRESULT ResolveInputLayout(const CD3D11Device &device,
                           const D3D11_INPUT_ELEMENT_DESC *elements, UINT count,
                           const hlsl::ShaderBytecode &code,
                           std::vector<D3D11_INPUT_ELEMENT_DESC> *resolved);

} // namespace platform::d3d11

#endif
