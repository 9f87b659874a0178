/*
 * Holds a vertex and pixel shader pair together with the programs they were made from, so the pair
 * can be made again on another device. The constructor takes over the references, the destructor
 * gives them back, and MakeShaderObjectsFor swaps in a new pair only when both halves exist.
 */
#include "d3d9/GPUShaderD3D9.h"

#include <utility>

CGPUShaderD3D9::CGPUShaderD3D9(IDirect3DDevice9 *device,
                               IDirect3DVertexShader9 *vertexShader,
                               IDirect3DPixelShader9 *pixelShader,
                               std::vector<std::uint8_t> vertexProgram,
                               std::vector<std::uint8_t> pixelProgram,
                               const SConstantTableD3D9 &table)
    : m_pVertexShader(vertexShader), m_pPixelShader(pixelShader),
      m_pDevice(device), m_vVertexProgram(std::move(vertexProgram)),
      m_vPixelProgram(std::move(pixelProgram)), m_Table(table) {}

CGPUShaderD3D9::~CGPUShaderD3D9() {
  if (m_pVertexShader)
    m_pVertexShader->Release();
  if (m_pPixelShader)
    m_pPixelShader->Release();
}

bool CGPUShaderD3D9::MakeShaderObjectsFor(IDirect3DDevice9 *device) {
  if (!device)
    return false;
  // The held shader objects keep their device alive, so a new device cannot reuse its address and
  // comparing pointers is enough.
  if (device == m_pDevice)
    return true;
  IDirect3DVertexShader9 *vertexShader = nullptr;
  IDirect3DPixelShader9 *pixelShader = nullptr;
  if (FAILED(device->CreateVertexShader(
          reinterpret_cast<const DWORD *>(m_vVertexProgram.data()),
          &vertexShader)))
    return false;
  if (FAILED(device->CreatePixelShader(
          reinterpret_cast<const DWORD *>(m_vPixelProgram.data()),
          &pixelShader))) {
    // The members are still untouched here, so only the new vertex shader has to go.
    vertexShader->Release();
    return false;
  }
  if (m_pVertexShader)
    m_pVertexShader->Release();
  if (m_pPixelShader)
    m_pPixelShader->Release();
  m_pVertexShader = vertexShader;
  m_pPixelShader = pixelShader;
  m_pDevice = device;
  return true;
}
