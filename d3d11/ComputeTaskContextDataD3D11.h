// ComputeTaskContextDataD3D11.h: the Direct3D 11 data of a compute task:
// the compute shader's setup and its sampler states, made once, and the
// dispatch.
#ifndef GV_D3D11_COMPUTETASKCONTEXTDATAD3D11_H
#define GV_D3D11_COMPUTETASKCONTEXTDATAD3D11_H

#include "render/ComputeTaskContextData.h"

#include <d3d11.h>

#include <cstdint>
#include <vector>

class CContext;
class CDeviceContextD3D11;
class CShaderSetupD3D11;

// Made by the compute-task factory context while the compute task
// compiles. Owns its sampler states; the shader setup belongs to the
// shader output context and the device context to the device.
class CComputeTaskContextDataD3D11 : public CComputeTaskContextData {
public:
  // From the context of the compute task's shader output, whose context
  // data is the shader setup: one sampler state per sampler slot of the
  // compute stage, from the sampler settings of the textures sampled there
  // (the default settings in slots nothing samples). Throws
  // CCausalException "Failed to create context data for the compute task
  // with the compute shader in context <path>." with the reason; no state
  // made stays alive then.
  CComputeTaskContextDataD3D11(CContext *shaderOutputContext,
                               CDeviceContextD3D11 &deviceContext);
  ~CComputeTaskContextDataD3D11() override;
  CComputeTaskContextDataD3D11(const CComputeTaskContextDataD3D11 &) = delete;
  CComputeTaskContextDataD3D11 &
  operator=(const CComputeTaskContextDataD3D11 &) = delete;

  // Nothing when a count is 0 (HasThreadGroups); else binds the setup's
  // read-write textures for unordered access (unbinding the colour
  // targets), the shader setup and the sampler states, and dispatches.
  // Allocates nothing.
  void Dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) override;
  bool IsValid() const override { return m_pShaderSetup != nullptr; }

  CShaderSetupD3D11 *GetShaderSetup() const { return m_pShaderSetup; }
  const std::vector<ID3D11SamplerState *> &GetSamplerStates() const {
    return m_vpSamplerState;
  }

private:
  void ReleaseSamplerStates();

  CDeviceContextD3D11 *m_pDeviceContext;
  CShaderSetupD3D11 *m_pShaderSetup = nullptr;
  std::vector<ID3D11SamplerState *> m_vpSamplerState; // owned
};

#endif
