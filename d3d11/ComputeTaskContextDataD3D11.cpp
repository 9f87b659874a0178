// ComputeTaskContextDataD3D11.cpp: the compute task's sampler states and
// its dispatch.
#include "d3d11/ComputeTaskContextDataD3D11.h"

#include "d3d11/BatchSetupFactoryContextD3D11.h"
#include "d3d11/BatchStateDescriptionD3D11.h"
#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/ShaderSetupD3D11.h"

#include "framework/BindingLookup.h"
#include "render/FactoryContext.h"
#include "render/ShaderOutput.h"

#include "foundation/CausalException.h"

#include <string>

CComputeTaskContextDataD3D11::CComputeTaskContextDataD3D11(
    CContext *shaderOutputContext, CDeviceContextD3D11 &deviceContext)
    : m_pDeviceContext(&deviceContext) {
  // Built before the checks because each exception thrown below carries it. A null context leaves
  // the path empty.
  const std::string text =
      "Failed to create context data for the compute task with the compute "
      "shader in context " +
      (shaderOutputContext ? shaderOutputContext->GetPathString()
                           : std::string()) +
      ".";
  const auto *output =
      dynamic_cast<CShaderOutputContext *>(shaderOutputContext);
  // A context of another class and a setup of another back end both end as null here, so the one
  // test below covers both.
  m_pShaderSetup =
      output ? dynamic_cast<CShaderSetupD3D11 *>(output->GetShaderSetup())
             : nullptr;
  if (!m_pShaderSetup)
    throw CCausalException(
        text, "The shader setup is not a Direct3D 11 shader setup.");

  const auto *factory = dynamic_cast<const CBatchSetupFactoryContextD3D11 *>(
      GetBoundContextByName(&deviceContext, "BatchSetupFactory"));
  if (!factory)
    throw CCausalException(
        text, "No batch setup factory for Direct3D 11 is available.");

  // Starting from the defaults gives DefaultSampler usable values before the textures' own
  // settings are translated into the slots.
  CFullBatchStateDescriptionD3D11 desc;
  InitFullBatchStateDescriptionD3D11(desc);
  try {
    TranslateSamplerSettingsD3D11(*factory, desc, *m_pShaderSetup);
  } catch (CCausalException &exception) {
    // The exception is caught by reference and rethrown as the same object, so the original reason
    // stays with the added cause.
    exception.AddCause(text, "The sampler states could not be determined.");
    throw;
  }

  const std::vector<SSamplerSettingsD3D11> &settings =
      desc.vSamplers[ORVSS11_COMPUTE];
  // The slot count comes from the shader's tables and may exceed the number of settings. With 3
  // slots and 1 entry in settings, slot 0 takes its own entry and slots 1 and 2 take
  // DefaultSampler.
  const std::uint32_t count = GetSamplerSlotCountD3D11(
      m_pShaderSetup->GetGPUShaderD3D11().GetSetupDataTables(),
      ORVSS11_COMPUTE);
  ID3D11Device *device = deviceContext.GetDevice();
  // With the room reserved, push_back cannot fail on memory, so a state just created is not lost
  // before the vector holds it.
  m_vpSamplerState.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const D3D11_SAMPLER_DESC samplerDesc = MakeSamplerDescD3D11(
        i < settings.size() ? settings[i] : desc.DefaultSampler);
    ID3D11SamplerState *state = nullptr;
    if (!device || FAILED(device->CreateSamplerState(&samplerDesc, &state)) ||
        !state) {
      // The destructor does not run when the constructor throws, so the states made for earlier
      // slots must be released here.
      ReleaseSamplerStates();
      throw CCausalException(text,
                             "ID3D11Device::CreateSamplerState() has failed.");
    }
    m_vpSamplerState.push_back(state);
  }
}

CComputeTaskContextDataD3D11::~CComputeTaskContextDataD3D11() {
  ReleaseSamplerStates();
}

// Shared by the destructor and the failing constructor. The entries need no null test because a
// null state is not stored.
void CComputeTaskContextDataD3D11::ReleaseSamplerStates() {
  for (ID3D11SamplerState *state : m_vpSamplerState)
    state->Release();
  m_vpSamplerState.clear();
}

void CComputeTaskContextDataD3D11::Dispatch(std::uint32_t x, std::uint32_t y,
                                            std::uint32_t z) {
  // Counts whose 32-bit product wraps to 0 still run groups.
  if (!HasThreadGroups(x, y, z))
    return;
  ID3D11DeviceContext *context = m_pDeviceContext->GetImmediateContext();
  if (!context)
    return;
  // The read-write textures go first, before the setup binds its own resources and the shader for
  // this dispatch.
  m_pDeviceContext->BindUnorderedAccessViews(
      m_pShaderSetup->GetReadWriteTextures());
  m_pShaderSetup->BindShaderSetupD3D11(context);
  // The position in the vector is the sampler slot, so one call sets slots 0 to size - 1.
  context->CSSetSamplers(0, static_cast<UINT>(m_vpSamplerState.size()),
                         m_vpSamplerState.data());
  context->Dispatch(x, y, z);
}
