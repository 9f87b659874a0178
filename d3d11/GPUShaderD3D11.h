// GPUShaderD3D11.h: CGPUShaderD3D11, a compiled shader of the Direct3D 11
// back end: its native shaders, input topology, per-stage setup data tables
// and the vertex shader's input signature; and how it is applied.
#ifndef GV_D3D11_GPUSHADERD3D11_H
#define GV_D3D11_GPUSHADERD3D11_H

#include "d3d11/InputSignature.h"
#include "d3d11/SetupDataTable.h"

#include "render/GPUShader.h"

#include <d3d11.h>

#include <cstdint>
#include <vector>

// Kept by the shader cache while a shader output uses it; never changes
// after construction. Owns one reference to each native shader it holds.
class CGPUShaderD3D11 : public CGPUShader {
public:
  // Takes over the shader references (any may be null) and copies the
  // tables. The input topology is the engine topology code when a geometry
  // shader is given and 2 (triangle list) otherwise.
  CGPUShaderD3D11(ID3D11VertexShader *vertexShader,
                  ID3D11GeometryShader *geometryShader,
                  ID3D11PixelShader *pixelShader,
                  ID3D11ComputeShader *computeShader,
                  const SetupDataTableArray &tables, std::int32_t topology,
                  std::vector<SInputSignatureElement> inputSignature = {});
  // Releases the four shaders.
  ~CGPUShaderD3D11() override;
  CGPUShaderD3D11(const CGPUShaderD3D11 &) = delete;
  CGPUShaderD3D11 &operator=(const CGPUShaderD3D11 &) = delete;

  bool IsValid() const override { return true; }

  ID3D11VertexShader *GetVertexShader() const { return m_pVertexShader; }
  ID3D11GeometryShader *GetGeometryShader() const { return m_pGeometryShader; }
  ID3D11PixelShader *GetPixelShader() const { return m_pPixelShader; }
  ID3D11ComputeShader *GetComputeShader() const { return m_pComputeShader; }
  std::int32_t GetInputTopology() const { return m_InputTopology; }
  const SetupDataTableArray &GetSetupDataTables() const { return m_Tables; }
  const std::vector<SInputSignatureElement> &GetInputSignature() const {
    return m_vInputSignature;
  }

private:
  ID3D11VertexShader *m_pVertexShader;
  ID3D11GeometryShader *m_pGeometryShader;
  ID3D11PixelShader *m_pPixelShader;
  ID3D11ComputeShader *m_pComputeShader;
  std::int32_t m_InputTopology;
  SetupDataTableArray m_Tables;
  std::vector<SInputSignatureElement> m_vInputSignature;
};

// The Direct3D topology of an engine input topology code: point list, line
// list, triangle list, line list and triangle list with adjacency for 0 to
// 4; UNDEFINED for any other code.
D3D11_PRIMITIVE_TOPOLOGY GetPrimitiveTopologyD3D11(std::int32_t topology);

// Sets the shader's topology, then its vertex, geometry, pixel and compute
// shaders (null ones unbind their stage), each without class instances.
void ApplyGPUShaderD3D11(const CGPUShaderD3D11 &shader,
                         ID3D11DeviceContext *context);

#endif
