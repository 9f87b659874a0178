// DeviceContext.h: the immediate context. Validates each call, drops what
// the runtime drops, keeps the bindings (each holding a reference on what
// it binds), resolves input/output hazards as the runtime does, and passes
// the result to the executor.
#ifndef GV_PLATFORM_SRC_D3D11_DEVICECONTEXT_H
#define GV_PLATFORM_SRC_D3D11_DEVICECONTEXT_H

#include "platform/src/d3d11/D3D11Testing.h"
#include "platform/src/d3d11/Executor.h"

#include <d3d11.h>

#include <array>
#include <atomic>

namespace platform::d3d11 {

// Declares the immediate context as a single class whose state is raw pointers to the concrete
// objects bound at each slot, with the plain values that belong to them. Its public methods are
// those of the COM interface plus Present. The per-stage setters are generated from one macro, and
// private helpers of the same kind take the stage as a parameter. The hazard helpers compare a
// view that is about to be bound with these stored pointers, so the stored state and what the
// executor was told must stay in step. Work leaves through a reference to an IContextExecutor that
// is fixed at construction.
class CD3D11Device;
class CBuffer;
class CResource;
class CView;
class CInputLayout;
class CSamplerState;
class CRasterizerState;
class CDepthStencilState;
class CBlendState;
template <class Interface, class Desc> class TView;
using CShaderResourceView =
    TView<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using CRenderTargetView =
    TView<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using CDepthStencilView =
    TView<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;
using CUnorderedAccessView =
    TView<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC>;

// The shader stages with setters of their own, as
//   X(prefix, shader interface, stage):
// VSSetShader, VSSetConstantBuffers, VSSetShaderResources, VSSetSamplers,
// and likewise for GS, PS and CS.
#define GV_SHADER_STAGES(X)                                                    \
  X(VS, ID3D11VertexShader, SS_VERTEX)                                         \
  X(GS, ID3D11GeometryShader, SS_GEOMETRY)                                     \
  X(PS, ID3D11PixelShader, SS_PIXEL)                                           \
  X(CS, ID3D11ComputeShader, SS_COMPUTE)

class CD3D11DeviceContext final : public ID3D11DeviceContext {
public:
  // Has to bind m_executor, which is a reference and cannot be reseated: a context stays with one
  // executor for its whole life.
  explicit CD3D11DeviceContext(CD3D11Device *device);
  ~CD3D11DeviceContext();

  // The count of the context alone; see Device.h for the shared lifetime.
  ULONG References() const { return m_count; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
                                           void **ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) override;

// Pastes the prefix into the method names, so P = VS declares VSSetShader, VSSetConstantBuffers,
// VSSetShaderResources and VSSetSamplers. The stage argument goes unused here; it is present
// because GV_SHADER_STAGES passes three arguments to whatever macro it is given.
#define GV_STAGE_SETTERS(P, Shader, stage)                                     \
  void STDMETHODCALLTYPE P##SetShader(                                         \
      Shader *pShader, ID3D11ClassInstance *const *ppClassInstances,           \
      UINT NumClassInstances) override;                                        \
  void STDMETHODCALLTYPE P##SetConstantBuffers(                                \
      UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppConstantBuffers) \
      override;                                                                \
  void STDMETHODCALLTYPE P##SetShaderResources(                                \
      UINT StartSlot, UINT NumViews,                                           \
      ID3D11ShaderResourceView *const *ppShaderResourceViews) override;        \
  void STDMETHODCALLTYPE P##SetSamplers(UINT StartSlot, UINT NumSamplers,      \
                                        ID3D11SamplerState *const *ppSamplers) \
      override;
  // Declares sixteen overrides, four setters for each of four stages. A stage added to the list
  // gains its declarations here but still needs definitions and a slot in m_stages.
  GV_SHADER_STAGES(GV_STAGE_SETTERS)
#undef GV_STAGE_SETTERS
  void STDMETHODCALLTYPE DrawIndexed(UINT IndexCount, UINT StartIndexLocation,
                                     INT BaseVertexLocation) override;
  void STDMETHODCALLTYPE Draw(UINT VertexCount,
                              UINT StartVertexLocation) override;
  // Besides QueryInterface, the one method here that answers with an HRESULT. The binding and work
  // calls are void, so a caller cannot tell from the return that one of them was dropped.
  HRESULT STDMETHODCALLTYPE
  Map(ID3D11Resource *pResource, UINT Subresource, D3D11_MAP MapType,
      UINT MapFlags, D3D11_MAPPED_SUBRESOURCE *pMappedResource) override;
  void STDMETHODCALLTYPE Unmap(ID3D11Resource *pResource,
                               UINT Subresource) override;
  void STDMETHODCALLTYPE
  IASetInputLayout(ID3D11InputLayout *pInputLayout) override;
  // The three arrays run in parallel over the slot range. StartSlot 2 with NumBuffers 3 addresses
  // slots 2, 3 and 4, and entry 0 of each array belongs to slot 2.
  void STDMETHODCALLTYPE IASetVertexBuffers(
      UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppVertexBuffers,
      const UINT *pStrides, const UINT *pOffsets) override;
  void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer *pIndexBuffer,
                                          DXGI_FORMAT Format,
                                          UINT Offset) override;
  void STDMETHODCALLTYPE
  IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) override;
  // Sets the whole output set at once, unlike the setters that take a start slot: targets past
  // NumViews do not keep their earlier binding.
  void STDMETHODCALLTYPE OMSetRenderTargets(
      UINT NumViews, ID3D11RenderTargetView *const *ppRenderTargetViews,
      ID3D11DepthStencilView *pDepthStencilView) override;
  void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState *pBlendState,
                                         const FLOAT BlendFactor[4],
                                         UINT SampleMask) override;
  void STDMETHODCALLTYPE OMSetDepthStencilState(
      ID3D11DepthStencilState *pDepthStencilState, UINT StencilRef) override;
  void STDMETHODCALLTYPE Dispatch(UINT ThreadGroupCountX,
                                  UINT ThreadGroupCountY,
                                  UINT ThreadGroupCountZ) override;
  void STDMETHODCALLTYPE
  RSSetState(ID3D11RasterizerState *pRasterizerState) override;
  void STDMETHODCALLTYPE
  RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT *pViewports) override;
  void STDMETHODCALLTYPE RSSetScissorRects(UINT NumRects,
                                           const D3D11_RECT *pRects) override;
  void STDMETHODCALLTYPE CopySubresourceRegion(
      ID3D11Resource *pDstResource, UINT DstSubresource, UINT DstX, UINT DstY,
      UINT DstZ, ID3D11Resource *pSrcResource, UINT SrcSubresource,
      const D3D11_BOX *pSrcBox) override;
  void STDMETHODCALLTYPE CopyResource(ID3D11Resource *pDstResource,
                                      ID3D11Resource *pSrcResource) override;
  void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource *pDstResource,
                                           UINT DstSubresource,
                                           const D3D11_BOX *pDstBox,
                                           const void *pSrcData,
                                           UINT SrcRowPitch,
                                           UINT SrcDepthPitch) override;
  void STDMETHODCALLTYPE
  ClearRenderTargetView(ID3D11RenderTargetView *pRenderTargetView,
                        const FLOAT ColorRGBA[4]) override;
  void STDMETHODCALLTYPE
  ClearDepthStencilView(ID3D11DepthStencilView *pDepthStencilView,
                        UINT ClearFlags, FLOAT Depth, UINT8 Stencil) override;
  void STDMETHODCALLTYPE
  GenerateMips(ID3D11ShaderResourceView *pShaderResourceView) override;
  void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource *pDstResource,
                                            UINT DstSubresource,
                                            ID3D11Resource *pSrcResource,
                                            UINT SrcSubresource,
                                            DXGI_FORMAT Format) override;
  // The one way to bind unordered-access views through this class. That is why m_uavs is a single
  // array and not part of SStage.
  void STDMETHODCALLTYPE CSSetUnorderedAccessViews(
      UINT StartSlot, UINT NumUAVs,
      ID3D11UnorderedAccessView *const *ppUnorderedAccessViews,
      const UINT *pUAVInitialCounts) override;
  void STDMETHODCALLTYPE ClearState() override;

  // Presents through the executor (called by the swap chain).
  void Present(CResource &backBuffer, HWND window, UINT syncInterval);

private:
  // What one shader stage has bound. Slots are indexed by register number, and null marks an empty
  // slot.
  struct SStage {
    // Held as IUnknown because the four stages use four unrelated shader interfaces, and counting
    // references needs no more than this.
    IUnknown *shader = nullptr;
    std::array<CBuffer *, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT>
        constants{};
    std::array<CShaderResourceView *,
               D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT>
        resources{};
    std::array<CSamplerState *, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT>
        samplers{};
    // With resources in slots 0 and 5 this is 6, and with none it is 0. A search for overlapping
    // inputs can stop here instead of walking the whole array, so it must be raised whenever a
    // higher slot is filled.
    UINT resourceTop = 0; // above the highest bound shader resource
  };

  // Takes the shader twice: as the COM object, whose reference the binding holds, and as the
  // handle that the executor understands. The stage is a value, so one body can serve the
  // generated setters.
  void SetShader(ORV_SHADER_STAGE stage, IUnknown *shader, HShader handle,
                 UINT classInstances, const char *call);
  void SetConstantBuffers(ORV_SHADER_STAGE stage, UINT start, UINT count,
                          ID3D11Buffer *const *buffers, const char *call);
  // An input that overlaps a bound output is bound as null, so what ends up in the slot can differ
  // from what the caller passed in.
  void SetShaderResources(ORV_SHADER_STAGE stage, UINT start, UINT count,
                          ID3D11ShaderResourceView *const *views,
                          const char *call);
  void SetSamplers(ORV_SHADER_STAGE stage, UINT start, UINT count,
                   ID3D11SamplerState *const *samplers, const char *call);
  // The two texts match the arguments of the executor's IgnoredCall, through which a dropped call
  // can still show up in a trace although no binding changes.
  void Ignore(const char *call, const char *reason);

  // Hazards: outputs unbind overlapping inputs, inputs overlapping an
  // output bind null.
  bool IsBoundAsOutput(const CView &view) const;
  // Belongs to the hazard HZ_OUTPUT_UNBINDS_INPUT. Shader resources sit in four stages, so the
  // search has to cover m_stages as a whole and not just the pixel stage.
  void UnbindInputsOverlapping(const CView &output);
  // Belongs to HZ_TARGET_UNBINDS_UAV: a view becoming a render target or depth-stencil pushes out
  // compute views of the same memory.
  void UnbindUavsOverlapping(const CView &target);
  // The reverse direction, HZ_UAV_UNBINDS_TARGET. Dropping a target changes the output set, which
  // the executor takes as a whole.
  void UnbindTargetsOverlapping(const CView &uav);
  // Has no parameters, so it works from m_targets, m_targetCount and m_depthStencil; these must be
  // up to date before the call. The executor has no call to replace a single target, so losing one
  // means sending the full set again.
  void SendTargets();

  CD3D11Device *m_device;
  // The device executor owns its context, so this reference is valid for as long as that device
  // executor exists.
  IContextExecutor &m_executor;
  // Starts at 0, not 1: a new context has no owner until the first AddRef. Atomic, so that
  // counting from several threads loses nothing, although executor calls belong to the device's
  // thread.
  std::atomic<ULONG> m_count{0};
  CLiveD3D11Object m_live{testing::DXO_CONTEXT};

  // Indexed by ORV_SHADER_STAGE. As with the other pointers below, a non-null entry stands for a
  // held reference, so overwriting or emptying a slot must also release what it held.
  std::array<SStage, SS_COUNT> m_stages{};
  CInputLayout *m_layout = nullptr;
  // Read together with m_strides and m_offsets: the same index in the three arrays describes one
  // vertex buffer binding.
  std::array<CBuffer *, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> m_vertex{};
  std::array<UINT, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> m_strides{};
  std::array<UINT, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> m_offsets{};
  CBuffer *m_index = nullptr;
  DXGI_FORMAT m_indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT m_indexOffset = 0;
  D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  CRasterizerState *m_rasterizer = nullptr;
  // The count alone is stored; the class has no member for the viewport rectangles, nor for the
  // blend factor, sample mask or stencil reference.
  UINT m_viewportCount = 0;
  std::array<CRenderTargetView *, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT>
      m_targets{};
  // Cannot be derived by counting bound targets, since a null may lie between them: {A, null, B}
  // spans three slots with two targets bound.
  UINT m_targetCount = 0;
  CDepthStencilView *m_depthStencil = nullptr;
  CBlendState *m_blend = nullptr;
  CDepthStencilState *m_depthStencilState = nullptr;
  std::array<CUnorderedAccessView *, D3D11_PS_CS_UAV_REGISTER_COUNT> m_uavs{};
};

} // namespace platform::d3d11

#endif
