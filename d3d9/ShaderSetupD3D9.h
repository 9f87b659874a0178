// ShaderSetupD3D9.h: CShaderSetupD3D9, one shader output's setup of a
// Direct3D 9 shader: the state block that binds its shaders, textures and
// sampler states, and the per-draw upload of its constant registers.
#ifndef GV_D3D9_SHADERSETUPD3D9_H
#define GV_D3D9_SHADERSETUPD3D9_H

#include "d3d9/ConstantTableD3D9.h"

#include "render/ShaderSetup.h"

#include <d3d9.h>

#include <array>
#include <cstdint>
#include <vector>

class CDeviceContextD3D9;
class CGPUShaderD3D9;
struct SSetupValueTable;

// How a setup's values fill one float4 register group at each draw: the
// values whose storage holds register i as floats 4 i to 4 i + 3 (float4
// vectors, float matrices of four rows) are copied in runs of consecutive
// registers; the mappings of other values are converted register by
// register. The values a setup binds never change class, and these
// classes never move their storage, so the plan is made once with the
// setup and points into the storage.
struct SFloat4CopyD3D9 {
  // Into the value's storage, which these classes never move.
  const float *pSource = nullptr;
  // From the group's first register.
  std::uint32_t iDestinationFloat = 0;
  std::uint32_t nFloats = 0;
};
struct SFloat4PlanD3D9 {
  std::vector<SFloat4CopyD3D9> vCopy;
  // Indices of the group's mappings converted register by register.
  std::vector<std::uint32_t> vConvertedMapping;
  // Whether registers of the range stay unwritten (and are zeroed first).
  bool bUnwrittenRegisters = true;
};

// Made once per shader output; the output's context owns it. Owns one
// reference of its state block; the GPU shader belongs to the shader cache.
class CShaderSetupD3D9 : public CShaderSetup {
public:
  // Takes over the state block's reference.
  CShaderSetupD3D9(CGPUShaderD3D9 *shader,
                   const std::vector<const CValue *> &values,
                   const std::vector<CFunctionContext *> &functionContexts,
                   IDirect3DStateBlock9 *stateBlock);
  // Releases the state block.
  ~CShaderSetupD3D9() override;

  CGPUShaderD3D9 &GetGPUShaderD3D9() const { return *m_pShader; }
  // The shaders, the textures and the sampler states as recorded.
  IDirect3DStateBlock9 *GetStateBlock() const { return m_pStateBlock; }
  // The plan of the vertex (0) or pixel (1) float4 group.
  const SFloat4PlanD3D9 &GetFloat4Plan(std::uint32_t stage) const {
    return m_aFloat4Plan[stage];
  }

private:
  CGPUShaderD3D9 *m_pShader;
  IDirect3DStateBlock9 *m_pStateBlock;
  std::array<SFloat4PlanD3D9, 2> m_aFloat4Plan;
};

// Records, while a state block is being recorded, the texture and the
// sampler settings of every sampler of the table: vertex samplers at
// D3DVERTEXTEXTURESAMPLER0 + register, pixel samplers at their register.
// Mappings without a value are skipped. False for a value without a
// sampler context, a sampler without Direct3D 9 texture data, a sampler
// not yet compiled, or a sampler setting this back end cannot translate.
bool RecordSamplerStatesD3D9(const SConstantTableD3D9 &table,
                             CDeviceContextD3D9 &deviceContext,
                             const std::vector<const CValue *> &values);

// Before each draw: evaluates the CPU functions, then converts the values
// into the process-wide register arrays and sets each non-empty register
// group of the table with one call over its whole range (vertex and pixel
// float4, int4, bool, in that order). Registers of the range that no value
// writes are 0. Values missing or null are skipped. Allocates nothing once
// the arrays have grown to the largest group. Main thread only.
void UploadShaderConstantsD3D9(
    const SConstantTableD3D9 &table, CDeviceContextD3D9 &deviceContext,
    const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts);
// The same on the device itself; nothing is set without one.
void UploadShaderConstantsD3D9(
    const SConstantTableD3D9 &table, IDirect3DDevice9 *device,
    const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts);

// The same for a setup, as the renderer uploads before each draw: its
// float4 groups through the setup's plans, with the same result.
void UploadShaderConstantsD3D9(const CShaderSetupD3D9 &setup,
                               IDirect3DDevice9 *device);

// Register `sourceRegister` of the value into one register: a bool value
// gives all ones or all zeros, int values are converted to float (uint
// values as unsigned), float values are copied or, for int registers,
// truncated toward zero. A bool register takes only bool values; any other
// logs a warning and leaves the register alone. A value of no element
// type writes nothing. The result tells whether the register was written.
bool ConvertRegisterToFloat4(float *destination, const CValue &value,
                             std::uint32_t sourceRegister);
bool ConvertRegisterToInt4(std::int32_t *destination, const CValue &value,
                           std::uint32_t sourceRegister);
bool ConvertRegisterToBool(BOOL *destination, const CValue &value,
                           std::uint32_t sourceRegister);

// The shader setup of a Direct3D 9 GPU shader on the device context's
// device: records the samplers, then the vertex and the pixel shader, in
// one state block. A shader whose objects were made on another device gets
// them anew first. Null for a GPU shader of another back end, without a
// device, or when a step fails; no recording stays open.
CShaderSetup *CreateShaderSetupD3D9(CDeviceContextD3D9 &deviceContext,
                                    CGPUShader *shader,
                                    const SSetupValueTable &values);

#endif
