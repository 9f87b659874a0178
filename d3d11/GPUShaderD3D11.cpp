// GPUShaderD3D11.cpp: the compiled shader and its application.
#include "d3d11/GPUShaderD3D11.h"

#include <utility>

// Holds the native shaders of one compiled shader and puts them on a device context. The
// constructor stores the pointers without AddRef, and the destructor gives those references back.
// ApplyGPUShaderD3D11 reads the object through its getters and translates its topology code on the
// way.
CGPUShaderD3D11::CGPUShaderD3D11(
    ID3D11VertexShader *vertexShader, ID3D11GeometryShader *geometryShader,
    ID3D11PixelShader *pixelShader, ID3D11ComputeShader *computeShader,
    const SetupDataTableArray &tables, std::int32_t topology,
    std::vector<SInputSignatureElement> inputSignature)
    : m_pVertexShader(vertexShader), m_pGeometryShader(geometryShader),
      m_pPixelShader(pixelShader), m_pComputeShader(computeShader),
      m_InputTopology(geometryShader ? topology : 2), m_Tables(tables),
      m_vInputSignature(std::move(inputSignature)) {}

// Each Release matches a reference handed to the constructor. A copy would release the same
// references a second time, which is why copying is deleted.
CGPUShaderD3D11::~CGPUShaderD3D11() {
  if (m_pVertexShader)
    m_pVertexShader->Release();
  if (m_pGeometryShader)
    m_pGeometryShader->Release();
  if (m_pPixelShader)
    m_pPixelShader->Release();
  if (m_pComputeShader)
    m_pComputeShader->Release();
}

// The codes are not the Direct3D values, so a cast would not do: code 2 becomes TRIANGLELIST,
// whose value is 4.
D3D11_PRIMITIVE_TOPOLOGY GetPrimitiveTopologyD3D11(std::int32_t topology) {
  switch (topology) {
  case 0:
    return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
  case 1:
    return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
  case 2:
    return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  case 3:
    return D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ;
  case 4:
    return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ;
  default:
    return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  }
}

void ApplyGPUShaderD3D11(const CGPUShaderD3D11 &shader,
                         ID3D11DeviceContext *context) {
  context->IASetPrimitiveTopology(
      GetPrimitiveTopologyD3D11(shader.GetInputTopology()));
  context->VSSetShader(shader.GetVertexShader(), nullptr, 0);
  // Set even when null, because a geometry shader left from an earlier shader would otherwise
  // still run in the next draw.
  context->GSSetShader(shader.GetGeometryShader(), nullptr, 0);
  context->PSSetShader(shader.GetPixelShader(), nullptr, 0);
  context->CSSetShader(shader.GetComputeShader(), nullptr, 0);
}
