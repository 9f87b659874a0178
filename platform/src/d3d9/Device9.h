// Device9.h: the Direct3D 9 object and device.
//
// The device keeps the Direct3D 9 state (render and sampler states,
// textures, shaders, declaration, streams, register files, targets,
// viewport), records state blocks, and at each draw validates that state,
// records a snapshot of it and translates it into the executor's terms:
// state descriptions, input layouts, views, and constant buffers assembled
// from the register files through each shader's register map.
#ifndef GV_PLATFORM_SRC_D3D9_DEVICE9_H
#define GV_PLATFORM_SRC_D3D9_DEVICE9_H

#include "platform/src/com/ComObject.h"
#include "platform/src/d3d9/Objects9.h"
#include "platform/src/d3d9/Record9.h"

#include <d3d9.h>

#include <chrono>
#include <unordered_map>

namespace platform::d3d9 {

class CDirect3D9 final : public com::ComObject<IDirect3D9> {
public:
  CDirect3D9();

  UINT STDMETHODCALLTYPE GetAdapterCount() override { return 1; }
  HRESULT STDMETHODCALLTYPE
  GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE *pMode) override;
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(
      UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
      D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
  HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(
      UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
      BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
      DWORD *pQualityLevels) override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType,
                                          D3DCAPS9 *pCaps) override;
  HRESULT STDMETHODCALLTYPE CreateDevice(
      UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
      DWORD BehaviorFlags, D3DPRESENT_PARAMETERS *pPresentationParameters,
      IDirect3DDevice9 **ppReturnedDeviceInterface) override;

private:
  ~CDirect3D9() override = default;
  CLiveD3D9Object m_live{testing::D9O_DIRECT3D};
};

// The caps the testing API describes.
D3DCAPS9 MakeCaps9(D3DDEVTYPE type);
// Whether `format` can be made for `usage` as `type` (testing refusals
// applied).
bool Supports9(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type);

// The device's Direct3D 9 state.
struct SState9 {
  DWORD renderStates[kRenderStates9] = {};
  DWORD samplerStates[kSamplerSlots9][kSamplerStates9] = {};
  TBound<CTextureCommon9> textures[kSamplerSlots9];
  TBound<CVertexShader9> vertexShader;
  TBound<CPixelShader9> pixelShader;
  TBound<CVertexDeclaration9> declaration;
  SStream9 streams[16];
  TBound<CIndexBuffer9> indices;
  float vertexFloats[kVertexFloats9 * 4] = {};
  float pixelFloats[kPixelFloats9 * 4] = {};
  int vertexInts[kIntRegisters9 * 4] = {};
  int pixelInts[kIntRegisters9 * 4] = {};
  BOOL vertexBools[kBoolRegisters9] = {};
  BOOL pixelBools[kBoolRegisters9] = {};
  D3DVIEWPORT9 viewport{};
  RECT scissor{};
  TBound<CSurface9> targets[4];
  TBound<CSurface9> depthStencil;
};

class CDevice9 final : public IDirect3DDevice9 {
public:
  CDevice9(CDirect3D9 *d3d, std::unique_ptr<d3d11::IDeviceExecutor> executor,
           D3DDEVTYPE type, HWND focus, DWORD flags,
           const D3DPRESENT_PARAMETERS &parameters, const D3DCAPS9 &caps);
  // Makes the back buffer and the automatic depth surface.
  HRESULT Initialize();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
                                           void **ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9 **ppD3D9) override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9 *pCaps) override;
  HRESULT STDMETHODCALLTYPE
  GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) override;
  HRESULT STDMETHODCALLTYPE
  GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                IDirect3DSurface9 **ppBackBuffer) override;
  HRESULT STDMETHODCALLTYPE Present(const RECT *pSourceRect,
                                    const RECT *pDestRect,
                                    HWND hDestWindowOverride,
                                    const void *pDirtyRegion) override;
  HRESULT STDMETHODCALLTYPE CreateTexture(UINT Width, UINT Height, UINT Levels,
                                          DWORD Usage, D3DFORMAT Format,
                                          D3DPOOL Pool,
                                          IDirect3DTexture9 **ppTexture,
                                          HANDLE *pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateVolumeTexture(
      UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
      D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9 **ppVolumeTexture,
      HANDLE *pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(
      UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
      IDirect3DVertexBuffer9 **ppVertexBuffer, HANDLE *pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateIndexBuffer(
      UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
      IDirect3DIndexBuffer9 **ppIndexBuffer, HANDLE *pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateRenderTarget(
      UINT Width, UINT Height, D3DFORMAT Format,
      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Lockable,
      IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(
      UINT Width, UINT Height, D3DFORMAT Format,
      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Discard,
      IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(
      UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
      IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE
  UpdateTexture(IDirect3DBaseTexture9 *pSourceTexture,
                IDirect3DBaseTexture9 *pDestinationTexture) override;
  HRESULT STDMETHODCALLTYPE
  GetRenderTargetData(IDirect3DSurface9 *pRenderTarget,
                      IDirect3DSurface9 *pDestSurface) override;
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9 *pSourceSurface,
                                        const RECT *pSourceRect,
                                        IDirect3DSurface9 *pDestSurface,
                                        const RECT *pDestRect,
                                        D3DTEXTUREFILTERTYPE Filter) override;
  HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9 *pSurface,
                                      const RECT *pRect,
                                      D3DCOLOR color) override;
  HRESULT STDMETHODCALLTYPE SetRenderTarget(
      DWORD RenderTargetIndex, IDirect3DSurface9 *pRenderTarget) override;
  HRESULT STDMETHODCALLTYPE GetRenderTarget(
      DWORD RenderTargetIndex, IDirect3DSurface9 **ppRenderTarget) override;
  HRESULT STDMETHODCALLTYPE
  SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil) override;
  HRESULT STDMETHODCALLTYPE
  GetDepthStencilSurface(IDirect3DSurface9 **ppZStencilSurface) override;
  HRESULT STDMETHODCALLTYPE BeginScene() override;
  HRESULT STDMETHODCALLTYPE EndScene() override;
  HRESULT STDMETHODCALLTYPE Clear(DWORD Count, const D3DRECT *pRects,
                                  DWORD Flags, D3DCOLOR Color, float Z,
                                  DWORD Stencil) override;
  HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9 *pViewport) override;
  HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9 *pViewport) override;
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State,
                                           DWORD Value) override;
  HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State,
                                           DWORD *pValue) override;
  HRESULT STDMETHODCALLTYPE BeginStateBlock() override;
  HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9 **ppSB) override;
  HRESULT STDMETHODCALLTYPE
  GetTexture(DWORD Stage, IDirect3DBaseTexture9 **ppTexture) override;
  HRESULT STDMETHODCALLTYPE
  SetTexture(DWORD Stage, IDirect3DBaseTexture9 *pTexture) override;
  HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler,
                                            D3DSAMPLERSTATETYPE Type,
                                            DWORD *pValue) override;
  HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler,
                                            D3DSAMPLERSTATETYPE Type,
                                            DWORD Value) override;
  HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT *pRect) override;
  HRESULT STDMETHODCALLTYPE GetScissorRect(RECT *pRect) override;
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType,
                                          UINT StartVertex,
                                          UINT PrimitiveCount) override;
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(
      D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
      UINT NumVertices, UINT startIndex, UINT primCount) override;
  HRESULT STDMETHODCALLTYPE
  CreateVertexDeclaration(const D3DVERTEXELEMENT9 *pVertexElements,
                          IDirect3DVertexDeclaration9 **ppDecl) override;
  HRESULT STDMETHODCALLTYPE
  SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl) override;
  HRESULT STDMETHODCALLTYPE
  GetVertexDeclaration(IDirect3DVertexDeclaration9 **ppDecl) override;
  HRESULT STDMETHODCALLTYPE CreateVertexShader(
      const DWORD *pFunction, IDirect3DVertexShader9 **ppShader) override;
  HRESULT STDMETHODCALLTYPE
  SetVertexShader(IDirect3DVertexShader9 *pShader) override;
  HRESULT STDMETHODCALLTYPE
  GetVertexShader(IDirect3DVertexShader9 **ppShader) override;
  HRESULT STDMETHODCALLTYPE
  SetVertexShaderConstantF(UINT StartRegister, const float *pConstantData,
                           UINT Vector4fCount) override;
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(
      UINT StartRegister, float *pConstantData, UINT Vector4fCount) override;
  HRESULT STDMETHODCALLTYPE
  SetVertexShaderConstantI(UINT StartRegister, const int *pConstantData,
                           UINT Vector4iCount) override;
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT StartRegister,
                                                     const BOOL *pConstantData,
                                                     UINT BoolCount) override;
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber,
                                            IDirect3DVertexBuffer9 *pStreamData,
                                            UINT OffsetInBytes,
                                            UINT Stride) override;
  HRESULT STDMETHODCALLTYPE
  SetIndices(IDirect3DIndexBuffer9 *pIndexData) override;
  HRESULT STDMETHODCALLTYPE CreatePixelShader(
      const DWORD *pFunction, IDirect3DPixelShader9 **ppShader) override;
  HRESULT STDMETHODCALLTYPE
  SetPixelShader(IDirect3DPixelShader9 *pShader) override;
  HRESULT STDMETHODCALLTYPE
  GetPixelShader(IDirect3DPixelShader9 **ppShader) override;
  HRESULT STDMETHODCALLTYPE
  SetPixelShaderConstantF(UINT StartRegister, const float *pConstantData,
                          UINT Vector4fCount) override;
  HRESULT STDMETHODCALLTYPE
  SetPixelShaderConstantI(UINT StartRegister, const int *pConstantData,
                          UINT Vector4iCount) override;
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT StartRegister,
                                                    const BOOL *pConstantData,
                                                    UINT BoolCount) override;
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT StartRegister,
                                                    BOOL *pConstantData,
                                                    UINT BoolCount) override;

  // ---- For the children and the testing API.
  d3d11::IDeviceExecutor &Executor() { return *m_executor; }
  d3d11::IContextExecutor &Context() { return m_executor->Context(); }
  d3d11::SObjectName NextExecutorName(testing::ORV_D3D11_OBJECT kind) {
    return {kind, ++m_lastExecutorId};
  }
  UINT NextId() { return ++m_lastId; }
  CRecord9 &Record() { return m_record; }
  bool Lost() const { return m_lost; }
  // The presentation parameters the device was made with, defaults filled.
  const D3DPRESENT_PARAMETERS &PresentParameters() const {
    return m_parameters;
  }
  // Forgets what was sent to the executor: an object of the executor is
  // about to be destroyed.
  void ForgetSent();
  // ForgetSent, and unbinds every shader resource of both stages from the
  // executor's context: a draw sends only the slots its shaders read, so a
  // view that an earlier shader read stays bound in a slot above them and
  // must not outlive its image there.
  void UnbindShaderViews();

  // State-block application (no recording check).
  void ApplyRecorded(const SRecorded9 &recorded);

private:
  ~CDevice9();

  template <class T> bool Foreign(T *child) const {
    return child && static_cast<const CChild9 *>(child)->Device() != this;
  }
  void SetDefaultStates();
  void ResetViewportTo(const CSurface9 &surface);
  HRESULT MakeSurface(UINT width, UINT height, D3DFORMAT format, DWORD usage,
                      D3DPOOL pool, UINT samples, CSurface9 **out);
  HRESULT MakeTexture(UINT width, UINT height, UINT depth, UINT levels,
                      DWORD usage, D3DFORMAT format, D3DPOOL pool,
                      D3DRESOURCETYPE type, std::unique_ptr<CImage9> *out);

  // Internal setters, shared by the API and state blocks.
  void DoSetRenderState(DWORD state, DWORD value) {
    DWORD &current = m_state.renderStates[state];
    if (current == value)
      return;
    const DWORD translated = m_translatedStates[state];
    m_statesDiffering += (value != translated) - (current != translated);
    current = value;
    ++m_stateChanges[state / kRenderStateGroup9];
  }
  void DoSetSamplerState(UINT slot, DWORD type, DWORD value) {
    DWORD &current = m_state.samplerStates[slot][type];
    if (current == value)
      return;
    const DWORD translated = m_translatedSamplers[slot][type];
    m_samplersDiffering[slot] +=
        (value != translated) - (current != translated);
    current = value;
    ++m_samplerChanges[slot];
  }
  void DoSetFloats(UINT stage, UINT start, const float *data, UINT count);
  void DoSetInts(UINT stage, UINT start, const int *data, UINT count);
  void DoSetBools(UINT stage, UINT start, const BOOL *data, UINT count);

  // Draws (Draw9.cpp).
  HRESULT Draw(D3DPRIMITIVETYPE type, bool indexed, INT baseVertex,
               UINT minVertex, UINT vertexCount, UINT start, UINT primitives);
  void Validate(bool indexed, INT baseVertex, UINT minVertex, UINT vertexCount,
                UINT start, UINT indexCount, SDrawBuilder9 &draw, bool *fatal);
  void Translate(D3DPRIMITIVETYPE type, bool indexed, INT baseVertex,
                 UINT start, UINT count, SDrawBuilder9 &draw);
  void AssembleConstants(CShaderCore9 &shader, bool vertex,
                         std::vector<BYTE> &bytes);
  HState RasterizerState();
  HState DepthStencilState();
  HState BlendState();
  HState SamplerState(UINT slot);
  // State objects by the hash of their description, each bucket holding
  // the descriptions that share a hash. Looking one up allocates nothing.
  struct SStateEntry {
    std::string desc;
    HState state;
  };
  using StateCache =
      std::unordered_map<std::uint64_t, std::vector<SStateEntry>>;
  template <class Desc>
  HState CachedState(StateCache &cache, const Desc &desc,
                     testing::ORV_D3D11_OBJECT kind);
  void SendTargets();

  std::atomic<ULONG> m_count{1};
  CDirect3D9 *m_d3d;
  std::unique_ptr<d3d11::IDeviceExecutor> m_executor;
  D3DDEVTYPE m_type;
  HWND m_focus;
  DWORD m_flags;
  D3DPRESENT_PARAMETERS m_parameters;
  D3DCAPS9 m_caps;
  UINT m_lastId = 0;
  UINT m_lastExecutorId = 0;
  CLiveD3D9Object m_live{testing::D9O_DEVICE};

  SState9 m_state;
  TBound<CSurface9> m_backBuffer;
  TBound<CSurface9> m_autoDepth;
  std::unique_ptr<SRecorded9> m_recording;
  bool m_inScene = false;
  bool m_lost = false;
  unsigned m_lostAnswers = 0;
  bool m_presented = false;
  std::chrono::steady_clock::time_point m_lastPresent;
  CRecord9 m_record;
  SDrawBuilder9 m_builder; // the draw being recorded

  // Translation caches and what was last sent to the executor.
  // A draw translates render and sampler states again only when they
  // differ from what it translated last (state blocks often set values
  // back): setters count the states that differ from the translated ones.
  // The render states at the last draw are counted by generation; the
  // state objects are made again when the generation changed.
  DWORD m_translatedStates[kRenderStates9] = {};
  DWORD m_translatedSamplers[kSamplerSlots9][kSamplerStates9] = {};
  int m_statesDiffering = 0;
  int m_samplersDiffering[kSamplerSlots9] = {};
  // Count changes of each group of render states and of each sampler
  // slot's states, so that a state block finds the groups and slots it set
  // and nothing changed since without comparing.
  std::uint64_t m_stateChanges[kRenderStates9 / kRenderStateGroup9] = {};
  std::uint64_t m_samplerChanges[kSamplerSlots9] = {};
  std::uint64_t m_stateGeneration = 1;
  std::uint64_t m_objectsGeneration = 0;
  HState m_rasterizer, m_depthStencilState, m_blend;
  HState m_samplers[kSamplerSlots9];
  StateCache m_stateCache[4];
  struct SSent {
    HState rasterizer, depthStencil, blend;
    UINT stencilRef = 0;
    DWORD blendFactor = 0;
    HShader shaders[d3d11::SS_COUNT];
    HLayout layout;
    HResource vertexBuffers[16];
    UINT strides[16] = {}, offsets[16] = {};
    HResource indexBuffer;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    HView targets[4];
    UINT targetCount = 0;
    HView depth;
    D3D11_VIEWPORT viewport{};
    bool viewportSent = false;
    D3D11_RECT scissor{};
    bool scissorSent = false;
    HView views[d3d11::SS_COUNT][16];
    HState samplers[d3d11::SS_COUNT][16];
    HResource constants[d3d11::SS_COUNT];
  } m_sent;
  std::vector<BYTE> m_constantBytes;
  // Counts changes of each stage's register files.
  std::uint64_t m_constantVersion[2] = {1, 1};
  // The shaders and declaration whose linkage the last draw found correct.
  UINT m_linkedIds[3] = {};

  friend class CDirect3D9;
};

} // namespace platform::d3d9

#endif
