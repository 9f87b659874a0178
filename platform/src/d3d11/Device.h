// Device.h: the Direct3D 11 device: validates every creation, names and
// counts its children, caches state objects by description, and owns the
// executor and the immediate context.
//
// The device and its immediate context refer to each other without
// counting: each has its own reference count, and the pair is destroyed
// when both counts are 0. Every child holds a counted reference on the
// device.
#ifndef GV_PLATFORM_SRC_D3D11_DEVICE_H
#define GV_PLATFORM_SRC_D3D11_DEVICE_H

#include "platform/src/d3d11/D3D11Testing.h"
#include "platform/src/d3d11/Executor.h"

#include <d3d11.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform::d3d11 {

class CD3D11DeviceContext;
class CTexture2D;
class CSamplerState;
class CRasterizerState;
class CDepthStencilState;
class CBlendState;

class CD3D11Device final : public ID3D11Device {
public:
  // A device with one reference and an immediate context with none.
  CD3D11Device(D3D_FEATURE_LEVEL level, UINT flags,
               std::unique_ptr<IDeviceExecutor> executor);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
                                           void **ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE
  CreateBuffer(const D3D11_BUFFER_DESC *pDesc,
               const D3D11_SUBRESOURCE_DATA *pInitialData,
               ID3D11Buffer **ppBuffer) override;
  HRESULT STDMETHODCALLTYPE
  CreateTexture2D(const D3D11_TEXTURE2D_DESC *pDesc,
                  const D3D11_SUBRESOURCE_DATA *pInitialData,
                  ID3D11Texture2D **ppTexture2D) override;
  HRESULT STDMETHODCALLTYPE
  CreateTexture3D(const D3D11_TEXTURE3D_DESC *pDesc,
                  const D3D11_SUBRESOURCE_DATA *pInitialData,
                  ID3D11Texture3D **ppTexture3D) override;
  HRESULT STDMETHODCALLTYPE CreateShaderResourceView(
      ID3D11Resource *pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC *pDesc,
      ID3D11ShaderResourceView **ppSRView) override;
  HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(
      ID3D11Resource *pResource, const D3D11_UNORDERED_ACCESS_VIEW_DESC *pDesc,
      ID3D11UnorderedAccessView **ppUAView) override;
  HRESULT STDMETHODCALLTYPE CreateRenderTargetView(
      ID3D11Resource *pResource, const D3D11_RENDER_TARGET_VIEW_DESC *pDesc,
      ID3D11RenderTargetView **ppRTView) override;
  HRESULT STDMETHODCALLTYPE CreateDepthStencilView(
      ID3D11Resource *pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC *pDesc,
      ID3D11DepthStencilView **ppDepthStencilView) override;
  HRESULT STDMETHODCALLTYPE CreateInputLayout(
      const D3D11_INPUT_ELEMENT_DESC *pInputElementDescs, UINT NumElements,
      const void *pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
      ID3D11InputLayout **ppInputLayout) override;
  HRESULT STDMETHODCALLTYPE
  CreateVertexShader(const void *pShaderBytecode, SIZE_T BytecodeLength,
                     ID3D11ClassLinkage *pClassLinkage,
                     ID3D11VertexShader **ppVertexShader) override;
  HRESULT STDMETHODCALLTYPE
  CreateGeometryShader(const void *pShaderBytecode, SIZE_T BytecodeLength,
                       ID3D11ClassLinkage *pClassLinkage,
                       ID3D11GeometryShader **ppGeometryShader) override;
  HRESULT STDMETHODCALLTYPE
  CreatePixelShader(const void *pShaderBytecode, SIZE_T BytecodeLength,
                    ID3D11ClassLinkage *pClassLinkage,
                    ID3D11PixelShader **ppPixelShader) override;
  HRESULT STDMETHODCALLTYPE
  CreateComputeShader(const void *pShaderBytecode, SIZE_T BytecodeLength,
                      ID3D11ClassLinkage *pClassLinkage,
                      ID3D11ComputeShader **ppComputeShader) override;
  HRESULT STDMETHODCALLTYPE
  CreateBlendState(const D3D11_BLEND_DESC *pBlendStateDesc,
                   ID3D11BlendState **ppBlendState) override;
  HRESULT STDMETHODCALLTYPE CreateDepthStencilState(
      const D3D11_DEPTH_STENCIL_DESC *pDepthStencilDesc,
      ID3D11DepthStencilState **ppDepthStencilState) override;
  HRESULT STDMETHODCALLTYPE
  CreateRasterizerState(const D3D11_RASTERIZER_DESC *pRasterizerDesc,
                        ID3D11RasterizerState **ppRasterizerState) override;
  HRESULT STDMETHODCALLTYPE
  CreateSamplerState(const D3D11_SAMPLER_DESC *pSamplerDesc,
                     ID3D11SamplerState **ppSamplerState) override;
  HRESULT STDMETHODCALLTYPE CheckFormatSupport(DXGI_FORMAT Format,
                                               UINT *pFormatSupport) override;
  HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(
      DXGI_FORMAT Format, UINT SampleCount, UINT *pNumQualityLevels) override;
  HRESULT STDMETHODCALLTYPE
  CheckFeatureSupport(D3D11_FEATURE Feature, void *pFeatureSupportData,
                      UINT FeatureSupportDataSize) override;
  D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override;
  UINT STDMETHODCALLTYPE GetCreationFlags() override;
  HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override;
  void STDMETHODCALLTYPE
  GetImmediateContext(ID3D11DeviceContext **ppImmediateContext) override;

  // ---- For the layer's other objects.
  IDeviceExecutor &Executor() { return *m_executor; }
  IContextExecutor &ExecutorContext() { return m_executor->Context(); }
  CD3D11DeviceContext &ImmediateContext() { return *m_context; }
  SObjectName NextName(testing::ORV_D3D11_OBJECT kind) {
    return {kind, ++m_lastId};
  }
  // Called by the immediate context when its count reached 0.
  void ContextReleased();

  // S_OK, or the code with which the device was removed.
  HRESULT RemovedReason() const { return m_removed; }
  void Remove(HRESULT reason);

  // Tells this device from every other one made in the process, unlike its
  // address, which a later device may take.
  std::uint64_t Serial() const { return m_serial; }

  // Support bits of `format` on this device (testing denials applied).
  UINT Support(DXGI_FORMAT format) const;
  // For typeless formats, the support of any member of the family.
  UINT ResourceSupport(DXGI_FORMAT format) const;
  UINT QualityLevels(DXGI_FORMAT format, UINT sampleCount) const;
  UINT MaxTextureDimension2D() const;
  UINT MaxTextureDimension3D() const;
  UINT MaxArraySize() const;

  // A 2D texture without failure injection (the swap chain's back buffer).
  HRESULT CreateTexture2DInternal(const D3D11_TEXTURE2D_DESC &desc,
                                  CTexture2D **texture);

  // State objects leave the cache when they die.
  void ForgetState(testing::ORV_D3D11_OBJECT kind, const std::string &key);

private:
  ~CD3D11Device();

  // A state object of class TState, returned through its interface.
  template <class TState, class TDesc, class Interface>
  HRESULT CreateState(const char *kind, const TDesc *desc, Interface **out);

  HRESULT MakeTexture2D(const D3D11_TEXTURE2D_DESC *pDesc,
                        const D3D11_SUBRESOURCE_DATA *pInitialData,
                        CTexture2D **out, bool validateOnly);

  std::atomic<ULONG> m_count{1};
  D3D_FEATURE_LEVEL m_level;
  UINT m_flags;
  std::uint64_t m_serial;
  HRESULT m_removed = S_OK;
  UINT m_lastId = 0;
  std::unique_ptr<IDeviceExecutor> m_executor;
  std::unique_ptr<CD3D11DeviceContext> m_context;
  std::map<std::string, void *> m_stateCache[testing::DXO_COUNT];
  CLiveD3D11Object m_live{testing::DXO_DEVICE};

  friend class CD3D11DeviceContext;
};

} // namespace platform::d3d11

#endif
