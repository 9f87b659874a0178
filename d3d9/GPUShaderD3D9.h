// GPUShaderD3D9.h: CGPUShaderD3D9, a compiled shader of the Direct3D 9 back
// end: its vertex and pixel shader objects and the constant table of both
// stages. It keeps the compiled programs, so that after a device loss the
// shader objects can be made again on the new device.
#ifndef GV_D3D9_GPUSHADERD3D9_H
#define GV_D3D9_GPUSHADERD3D9_H

#include "d3d9/ConstantTableD3D9.h"

#include "render/GPUShader.h"

#include <d3d9.h>

#include <cstdint>
#include <vector>

// Kept by the shader cache while a shader output uses it. Owns one
// reference to each shader object; the device that made them is only
// named (the shader objects keep it alive).
class CGPUShaderD3D9 : public CGPUShader {
public:
  // Takes over the two shader object references, made on `device` from the
  // two programs, and copies the table.
  CGPUShaderD3D9(IDirect3DDevice9 *device, IDirect3DVertexShader9 *vertexShader,
                 IDirect3DPixelShader9 *pixelShader,
                 std::vector<std::uint8_t> vertexProgram,
                 std::vector<std::uint8_t> pixelProgram,
                 const SConstantTableD3D9 &table);
  // Releases the vertex shader, then the pixel shader.
  ~CGPUShaderD3D9() override;
  CGPUShaderD3D9(const CGPUShaderD3D9 &) = delete;
  CGPUShaderD3D9 &operator=(const CGPUShaderD3D9 &) = delete;

  bool IsValid() const override { return true; }

  // Makes the shader objects anew from the kept programs when `device` is
  // not the one that made the current ones. False, with the old objects
  // kept, when the device refuses.
  bool MakeShaderObjectsFor(IDirect3DDevice9 *device);

  IDirect3DVertexShader9 *GetVertexShader() const { return m_pVertexShader; }
  IDirect3DPixelShader9 *GetPixelShader() const { return m_pPixelShader; }
  IDirect3DDevice9 *GetDevice() const { return m_pDevice; }
  const SConstantTableD3D9 &GetConstantTable() const { return m_Table; }

private:
  IDirect3DVertexShader9 *m_pVertexShader;
  IDirect3DPixelShader9 *m_pPixelShader;
  IDirect3DDevice9 *m_pDevice;
  std::vector<std::uint8_t> m_vVertexProgram;
  std::vector<std::uint8_t> m_vPixelProgram;
  SConstantTableD3D9 m_Table;
};

#endif
