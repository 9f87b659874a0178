// Device.cpp: creation of every device child, format and feature queries,
// and the shared lifetime of the device and its immediate context.
#include "platform/src/d3d11/Device.h"

#include "platform/src/common/FailureInjection.h"
#include "platform/src/d3d11/DeviceContext.h"
#include "platform/src/d3d11/Resources.h"
#include "platform/src/d3d11/Shaders.h"
#include "platform/src/d3d11/States.h"
#include "platform/src/d3d11/Views.h"
#include "platform/src/dxgi/FormatTable.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace platform::d3d11 {
namespace {

// The first steps of every creation: the out-pointer is nulled, an
// injected failure or a removed device answers at once.
template <class T>
bool Begin(const char *kind, HRESULT removed, T **out, HRESULT *hr) {
  // The out-pointer is cleared before anything can fail, so a caller that ignores the result still
  // sees null. A null out is allowed here; the creation functions read it later as a request to
  // validate only.
  if (out)
    *out = nullptr;
  // An injected failure is tested before removal, so a test gets the code it asked for even on a
  // removed device.
  if (detail::ConsumeInjectedFailure(kind, hr))
    return false;
  if (FAILED(removed)) {
    *hr = removed;
    // The caller returns *hr unchanged, so a removed device answers with its removal code and not
    // with a general error.
    return false;
  }
  return true;
}

// The four ExecutorCreate overloads let the CreateState template reach the matching executor call
// from the type of the description alone. A new kind of state needs an overload here and one of
// StateIid.
HState ExecutorCreate(IDeviceExecutor &e, SObjectName n,
                      const D3D11_SAMPLER_DESC &d) {
  return e.CreateSamplerState(n, d);
}
HState ExecutorCreate(IDeviceExecutor &e, SObjectName n,
                      const D3D11_RASTERIZER_DESC &d) {
  return e.CreateRasterizerState(n, d);
}
HState ExecutorCreate(IDeviceExecutor &e, SObjectName n,
                      const D3D11_DEPTH_STENCIL_DESC &d) {
  return e.CreateDepthStencilState(n, d);
}
HState ExecutorCreate(IDeviceExecutor &e, SObjectName n,
                      const D3D11_BLEND_DESC &d) {
  return e.CreateBlendState(n, d);
}

// The pointer argument serves only to choose the overload and is not read, so CreateState can pass
// a typed null pointer.
const IID &StateIid(const CSamplerState *) { return IID_ID3D11SamplerState; }
const IID &StateIid(const CRasterizerState *) {
  return IID_ID3D11RasterizerState;
}
const IID &StateIid(const CDepthStencilState *) {
  return IID_ID3D11DepthStencilState;
}
const IID &StateIid(const CBlendState *) { return IID_ID3D11BlendState; }

// Common path of the four shader creations. The bytecode is checked before the null test on out,
// so a call without an out-pointer still gives a real verdict: E_INVALIDARG for bad bytecode,
// S_FALSE for bytecode that would have been accepted.
template <class TShaderClass, class Interface>
HRESULT CreateShaderObject(CD3D11Device *device, const char *kind,
                           hlsl::ShaderStage stage,
                           testing::ORV_D3D11_OBJECT objectKind, const IID &iid,
                           const void *bytecode, SIZE_T length,
                           ID3D11ClassLinkage *linkage, Interface **out) {
  HRESULT hr = S_OK;
  if (!Begin(kind, device->RemovedReason(), out, &hr))
    return hr;
  hlsl::ShaderBytecode code;
  // Dynamic linkage is not provided.
  if (linkage || FAILED(ReadShader(bytecode, length, stage,
                                   device->GetFeatureLevel(), &code)))
    return E_INVALIDARG;
  // Compute shaders depend on the executor as well as on the feature level given to ReadShader, so
  // valid bytecode can still be refused here.
  if (stage == hlsl::ShaderStage::Compute &&
      !device->Executor().Caps().computeShaders)
    return E_INVALIDARG;
  if (!out)
    return S_FALSE;
  // The id is used up even if the executor then fails, so the ids of living objects can have gaps.
  // Calls that only validate return earlier and use none.
  const SObjectName name = device->NextName(objectKind);
  // The parsed code is a local and the raw bytecode belongs to the caller, so the executor must
  // take what it needs from both during this call.
  const HShader handle =
      device->Executor().CreateShader({name, &code, bytecode, length});
  // The executor could not make a program of it (the reason is in its
  // diagnostics).
  if (!handle)
    return E_FAIL;
  *out = new TShaderClass(device, name, handle, iid);
  return S_OK;
}

// The last steps of creating a resource from its checked description:
// name, executor memory with the initial data, and the object.
template <class TResourceClass, class ApiDesc, class Out>
HRESULT
CreateResourceObject(CD3D11Device *device, testing::ORV_D3D11_OBJECT objectKind,
                     const ApiDesc &desc, const D3D11_SUBRESOURCE_DATA *initial,
                     SResourceDesc r, Out **out) {
  // The description came in by value, so the name is set on this copy, and the executor and the
  // new object both receive the same named description.
  r.name = device->NextName(objectKind);
  const std::vector<SSubresourceData> data = InitialData(r, initial);
  // A null handle is reported as E_OUTOFMEMORY whatever the cause, and no object is made. The
  // out-pointer then keeps the null its caller put there.
  const HResource handle = device->Executor().CreateResource(r, data);
  if (!handle)
    return E_OUTOFMEMORY;
  *out = new TResourceClass(device, desc, r, handle);
  return S_OK;
}

// Common path of the four view creations. DescribeView turns the API description into two results:
// the one for the executor and the full one that the view object receives.
template <class TViewClass, class Interface, class Desc>
HRESULT CreateViewObject(CD3D11Device *device, const char *kind,
                         testing::ORV_D3D11_OBJECT objectKind, const IID &iid,
                         ID3D11Resource *resource, const Desc *desc,
                         Interface **out) {
  HRESULT hr = S_OK;
  if (!Begin(kind, device->RemovedReason(), out, &hr))
    return hr;
  // A null result ends the call here, before DescribeView dereferences the resource.
  CResource *r = ResourceOf(resource);
  if (!r)
    return E_INVALIDARG;
  SViewDesc view;
  Desc full{};
  // The description pointer is handed on without a null test, so what a null one means is decided
  // in DescribeView.
  if (FAILED(DescribeView(*device, *r, desc, &view, &full)))
    return E_INVALIDARG;
  if (!out)
    return S_FALSE;
  // Name and resource handle are filled in only after validation, because the executor needs both
  // and a call that only validates needs neither.
  view.name = device->NextName(objectKind);
  view.resource = r->Handle();
  const HView handle = device->Executor().CreateView(view);
  if (!handle)
    return E_OUTOFMEMORY;
  *out = new TViewClass(device, view, handle, r, full, iid);
  return S_OK;
}

// The counter is raised before it is read, so the first device gets 1 and 0 is not given out until
// the counter wraps. Being atomic, it gives different values to devices created at the same time
// on several threads.
std::uint64_t NextDeviceSerial() {
  static std::atomic<std::uint64_t> serials{0};
  return ++serials;
}

} // namespace

CD3D11Device::CD3D11Device(D3D_FEATURE_LEVEL level, UINT flags,
                           std::unique_ptr<IDeviceExecutor> executor)
    : m_level(level), m_flags(flags), m_serial(NextDeviceSerial()),
      m_executor(std::move(executor)) {
  // The context is made in the body, when every other member is already constructed, because it
  // receives a pointer to this device.
  m_context = std::make_unique<CD3D11DeviceContext>(this);
}

// Reached through the delete in Release or ContextReleased. Members are destroyed only after this
// body, so the executor and the state caches still exist while the context is torn down.
CD3D11Device::~CD3D11Device() {
  // The context's bindings hold references on the device, so none are
  // left now; the context goes before the executor it calls.
  m_context.reset();
}

HRESULT CD3D11Device::QueryInterface(REFIID riid, void **ppvObject) {
  if (!ppvObject)
    return E_POINTER;
  *ppvObject = nullptr;
  // Only these two interfaces are answered, and both with the same pointer, which keeps the COM
  // rule that an object has one IUnknown identity.
  if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_ID3D11Device))
    return E_NOINTERFACE;
  AddRef();
  *ppvObject = static_cast<ID3D11Device *>(this);
  return S_OK;
}

ULONG CD3D11Device::AddRef() { return ++m_count; }

// With a device count of 1 and a context count of 1, this call brings the device to 0 but leaves
// it alive; the later ContextReleased deletes it. Until then AddRef can raise the count from 0
// again.
ULONG CD3D11Device::Release() {
  // The result is kept in a local because no member may be read after the delete.
  const ULONG count = --m_count;
  if (count == 0 && m_context->References() == 0)
    delete this;
  return count;
}

// The other half of the shared lifetime: the context's count is already 0 here, so only the
// device's own count decides. If that is above 0, the last Release does the deletion.
void CD3D11Device::ContextReleased() {
  if (m_count == 0)
    delete this;
}

// The first failure code stays: once m_removed holds one, later calls change nothing, so callers
// keep seeing the original reason.
void CD3D11Device::Remove(HRESULT reason) {
  if (SUCCEEDED(m_removed))
    m_removed = reason;
}

UINT CD3D11Device::Support(DXGI_FORMAT format) const {
  UINT support = m_executor->FormatSupport(format);
  // Denied bits are cleared from what the executor reports and can never add support. With
  // executor bits 0111 and denied bits 0010, the result is 0101.
  const auto &denied = TestingConfig().denied;
  auto it = denied.find(format);
  if (it != denied.end())
    support &= ~it->second;
  // Levels below 10_0 have no typed unordered access and no compute.
  if (m_level < D3D_FEATURE_LEVEL_10_0)
    support &= ~UINT(D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW);
  return support;
}

// A typeless resource can be viewed through typed formats, so its support is its own bits joined
// with those of its family. Typed formats go straight to Support.
UINT CD3D11Device::ResourceSupport(DXGI_FORMAT format) const {
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(format);
  if (!info.typeless)
    return Support(format);
  UINT support = Support(format);
  // The loop starts at 1 to leave out DXGI_FORMAT_UNKNOWN. Denials apply to each member
  // separately, so a bit denied for one member still appears if another member of the family has
  // it.
  for (UINT f = 1; f <= DXGI_FORMAT_B4G4R4A4_UNORM; ++f) {
    const auto member = static_cast<DXGI_FORMAT>(f);
    if (member != format && dxgi::FormatInfo(member).family == info.family)
      support |= Support(member);
  }
  return support;
}

// A result of 0 means the combination is unsupported. The configured levels are consulted last, so
// tests can restrict the executor's abilities but not exceed them: with a maximum of 4 samples, a
// count of 8 gives 0 even though the default table lists it.
UINT CD3D11Device::QualityLevels(DXGI_FORMAT format, UINT sampleCount) const {
  const UINT support = ResourceSupport(format);
  if (sampleCount == 0 || !(support & D3D11_FORMAT_SUPPORT_TEXTURE2D) ||
      sampleCount > m_executor->Caps().maxSampleCount)
    return 0;
  // Only real multisampling needs this bit; a count of 1 passes without it.
  if (sampleCount > 1 &&
      !(support & D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET))
    return 0;
  const auto &levels = TestingConfig().qualityLevels;
  auto it = levels.find(sampleCount);
  return it == levels.end() ? 0 : it->second;
}

// Levels 9_1 and 9_2 give 2048, 9_3 gives 4096, 10_0 and 10_1 give 8192, and 11_0 gives 16384. The
// executor can only lower this: level 10_1 with an executor limit of 4096 gives 4096.
UINT CD3D11Device::MaxTextureDimension2D() const {
  UINT limit = 16384;
  if (m_level < D3D_FEATURE_LEVEL_9_3)
    limit = 2048;
  else if (m_level < D3D_FEATURE_LEVEL_10_0)
    limit = 4096;
  else if (m_level < D3D_FEATURE_LEVEL_11_0)
    limit = 8192;
  return std::min(limit, m_executor->Caps().maxTextureDimension2D);
}

UINT CD3D11Device::MaxTextureDimension3D() const {
  const UINT limit = m_level < D3D_FEATURE_LEVEL_10_0 ? 256 : 2048;
  return std::min(limit, m_executor->Caps().maxTextureDimension3D);
}

// Below 10_0 the limit of 1 rules out texture arrays. Levels 10_0 and 10_1 allow 512 slices and
// 11_0 allows 2048, again capped by the executor.
UINT CD3D11Device::MaxArraySize() const {
  UINT limit = 2048;
  if (m_level < D3D_FEATURE_LEVEL_10_0)
    limit = 1;
  else if (m_level < D3D_FEATURE_LEVEL_11_0)
    limit = 512;
  return std::min(limit, m_executor->Caps().maxTextureArraySize);
}

HRESULT CD3D11Device::CreateBuffer(const D3D11_BUFFER_DESC *pDesc,
                                   const D3D11_SUBRESOURCE_DATA *pInitialData,
                                   ID3D11Buffer **ppBuffer) {
  HRESULT hr = S_OK;
  if (!Begin("ID3D11Device::CreateBuffer", m_removed, ppBuffer, &hr))
    return hr;
  SResourceDesc r;
  if (FAILED(DescribeBuffer(*this, pDesc, pInitialData, &r)))
    return E_INVALIDARG;
  // This rule holds for vertex buffers alone; a zero width with other bind flags is left to
  // DescribeBuffer.
  if ((r.bindFlags & D3D11_BIND_VERTEX_BUFFER) && r.width == 0)
    return E_INVALIDARG;
  // S_FALSE reports that the description is valid though nothing was created. It has to come after
  // all checks and before a name or executor memory is taken.
  if (!ppBuffer)
    return S_FALSE;
  // The description is dereferenced here without a test, which relies on DescribeBuffer failing
  // for a null pointer.
  return CreateResourceObject<CBuffer>(this, testing::DXO_BUFFER, *pDesc,
                                       pInitialData, r, ppBuffer);
}

// Shared by the public call and CreateTexture2DInternal. It does not call Begin, so clearing the
// out-pointer, injected failures and the removal check are up to the caller. With validateOnly
// set, out is not touched.
HRESULT CD3D11Device::MakeTexture2D(const D3D11_TEXTURE2D_DESC *pDesc,
                                    const D3D11_SUBRESOURCE_DATA *pInitialData,
                                    CTexture2D **out, bool validateOnly) {
  SResourceDesc r;
  if (FAILED(DescribeTexture2D(*this, pDesc, pInitialData, &r)))
    return E_INVALIDARG;
  if (validateOnly)
    return S_FALSE;
  return CreateResourceObject<CTexture2D>(this, testing::DXO_TEXTURE2D, *pDesc,
                                          pInitialData, r, out);
}

HRESULT
CD3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC *pDesc,
                              const D3D11_SUBRESOURCE_DATA *pInitialData,
                              ID3D11Texture2D **ppTexture2D) {
  HRESULT hr = S_OK;
  if (!Begin("ID3D11Device::CreateTexture2D", m_removed, ppTexture2D, &hr))
    return hr;
  // A local of the concrete class is needed because a CTexture2D pointer converts to the interface
  // pointer but a pointer to it does not.
  CTexture2D *texture = nullptr;
  hr = MakeTexture2D(pDesc, pInitialData, &texture, !ppTexture2D);
  // The local stays null after a failure and in a validating call, so a null ppTexture2D is never
  // written through.
  if (texture)
    *ppTexture2D = texture;
  return hr;
}

HRESULT CD3D11Device::CreateTexture2DInternal(const D3D11_TEXTURE2D_DESC &desc,
                                              CTexture2D **texture) {
  *texture = nullptr;
  // Without Begin, a removed device does not stop this creation either, and no test failure meant
  // for CreateTexture2D is used up by it.
  return MakeTexture2D(&desc, nullptr, texture, false);
}

HRESULT
CD3D11Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC *pDesc,
                              const D3D11_SUBRESOURCE_DATA *pInitialData,
                              ID3D11Texture3D **ppTexture3D) {
  HRESULT hr = S_OK;
  if (!Begin("ID3D11Device::CreateTexture3D", m_removed, ppTexture3D, &hr))
    return hr;
  SResourceDesc r;
  if (FAILED(DescribeTexture3D(*this, pDesc, pInitialData, &r)))
    return E_INVALIDARG;
  if (!ppTexture3D)
    return S_FALSE;
  return CreateResourceObject<CTexture3D>(this, testing::DXO_TEXTURE3D, *pDesc,
                                          pInitialData, r, ppTexture3D);
}

// The name string passed on by each of these view functions is also the key under which tests
// inject a failure, so it must stay equal to the public method name.
HRESULT CD3D11Device::CreateShaderResourceView(
    ID3D11Resource *pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC *pDesc,
    ID3D11ShaderResourceView **ppSRView) {
  return CreateViewObject<CShaderResourceView>(
      this, "ID3D11Device::CreateShaderResourceView",
      testing::DXO_SHADER_RESOURCE_VIEW, IID_ID3D11ShaderResourceView,
      pResource, pDesc, ppSRView);
}

HRESULT CD3D11Device::CreateUnorderedAccessView(
    ID3D11Resource *pResource, const D3D11_UNORDERED_ACCESS_VIEW_DESC *pDesc,
    ID3D11UnorderedAccessView **ppUAView) {
  return CreateViewObject<CUnorderedAccessView>(
      this, "ID3D11Device::CreateUnorderedAccessView",
      testing::DXO_UNORDERED_ACCESS_VIEW, IID_ID3D11UnorderedAccessView,
      pResource, pDesc, ppUAView);
}

HRESULT
CD3D11Device::CreateRenderTargetView(ID3D11Resource *pResource,
                                     const D3D11_RENDER_TARGET_VIEW_DESC *pDesc,
                                     ID3D11RenderTargetView **ppRTView) {
  return CreateViewObject<CRenderTargetView>(
      this, "ID3D11Device::CreateRenderTargetView",
      testing::DXO_RENDER_TARGET_VIEW, IID_ID3D11RenderTargetView, pResource,
      pDesc, ppRTView);
}

HRESULT CD3D11Device::CreateDepthStencilView(
    ID3D11Resource *pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC *pDesc,
    ID3D11DepthStencilView **ppDepthStencilView) {
  return CreateViewObject<CDepthStencilView>(
      this, "ID3D11Device::CreateDepthStencilView",
      testing::DXO_DEPTH_STENCIL_VIEW, IID_ID3D11DepthStencilView, pResource,
      pDesc, ppDepthStencilView);
}

HRESULT CD3D11Device::CreateInputLayout(
    const D3D11_INPUT_ELEMENT_DESC *pInputElementDescs, UINT NumElements,
    const void *pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
    ID3D11InputLayout **ppInputLayout) {
  HRESULT hr = S_OK;
  if (!Begin("ID3D11Device::CreateInputLayout", m_removed, ppInputLayout, &hr))
    return hr;
  hlsl::ShaderBytecode code;
  std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
  // The order matters: null and empty bytecode are refused before parsing, and the elements are
  // resolved only against code that parsed.
  if (!pShaderBytecodeWithInputSignature || BytecodeLength == 0 ||
      !hlsl::ParseShaderBytecode(pShaderBytecodeWithInputSignature,
                                 BytecodeLength, &code, nullptr) ||
      FAILED(ResolveInputLayout(*this, pInputElementDescs, NumElements, code,
                                &elements)))
    return E_INVALIDARG;
  if (!ppInputLayout)
    return S_FALSE;
  const SObjectName name = NextName(testing::DXO_INPUT_LAYOUT);
  // The executor receives the resolved elements, not the caller's array. Both they and the parsed
  // code are locals that end with this function.
  const HLayout handle = m_executor->CreateInputLayout({name, elements, &code});
  if (!handle)
    return E_OUTOFMEMORY;
  *ppInputLayout = new CInputLayout(this, name, handle);
  return S_OK;
}

HRESULT CD3D11Device::CreateVertexShader(const void *pShaderBytecode,
                                         SIZE_T BytecodeLength,
                                         ID3D11ClassLinkage *pClassLinkage,
                                         ID3D11VertexShader **ppVertexShader) {
  return CreateShaderObject<CVertexShader>(
      this, "ID3D11Device::CreateVertexShader", hlsl::ShaderStage::Vertex,
      testing::DXO_VERTEX_SHADER, IID_ID3D11VertexShader, pShaderBytecode,
      BytecodeLength, pClassLinkage, ppVertexShader);
}

HRESULT
CD3D11Device::CreateGeometryShader(const void *pShaderBytecode,
                                   SIZE_T BytecodeLength,
                                   ID3D11ClassLinkage *pClassLinkage,
                                   ID3D11GeometryShader **ppGeometryShader) {
  return CreateShaderObject<CGeometryShader>(
      this, "ID3D11Device::CreateGeometryShader", hlsl::ShaderStage::Geometry,
      testing::DXO_GEOMETRY_SHADER, IID_ID3D11GeometryShader, pShaderBytecode,
      BytecodeLength, pClassLinkage, ppGeometryShader);
}

HRESULT CD3D11Device::CreatePixelShader(const void *pShaderBytecode,
                                        SIZE_T BytecodeLength,
                                        ID3D11ClassLinkage *pClassLinkage,
                                        ID3D11PixelShader **ppPixelShader) {
  return CreateShaderObject<CPixelShader>(
      this, "ID3D11Device::CreatePixelShader", hlsl::ShaderStage::Pixel,
      testing::DXO_PIXEL_SHADER, IID_ID3D11PixelShader, pShaderBytecode,
      BytecodeLength, pClassLinkage, ppPixelShader);
}

// Besides the checks shared with the other stages, this one fails with E_INVALIDARG when the
// executor has no compute support.
HRESULT CD3D11Device::CreateComputeShader(
    const void *pShaderBytecode, SIZE_T BytecodeLength,
    ID3D11ClassLinkage *pClassLinkage, ID3D11ComputeShader **ppComputeShader) {
  return CreateShaderObject<CComputeShader>(
      this, "ID3D11Device::CreateComputeShader", hlsl::ShaderStage::Compute,
      testing::DXO_COMPUTE_SHADER, IID_ID3D11ComputeShader, pShaderBytecode,
      BytecodeLength, pClassLinkage, ppComputeShader);
}

// Equal descriptions share one object: a second request returns the first object with one more
// reference. The cache does not own its entries, so each state has to be removed through
// ForgetState before its memory goes away.
template <class TState, class TDesc, class Interface>
HRESULT CD3D11Device::CreateState(const char *kind, const TDesc *desc,
                                  Interface **out) {
  HRESULT hr = S_OK;
  if (!Begin(kind, m_removed, out, &hr))
    return hr;
  if (!desc || !IsValidDesc(*desc))
    return E_INVALIDARG;
  if (!out)
    return S_FALSE;
  std::string key = StateKey(*desc);
  // Each kind has its own map, so equal keys from two different kinds of description cannot meet
  // and the cast below is always to the right class.
  std::map<std::string, void *> &cache = m_stateCache[TState::kKind];
  auto it = cache.find(key);
  if (it != cache.end()) {
    // The entry was stored from a TState pointer, so this cast restores it exactly. Storing an
    // interface pointer instead could give a wrong address.
    auto *state = static_cast<TState *>(it->second);
    state->AddRef();
    *out = state;
    return S_OK;
  }
  // The limit counts living objects of one kind, not of all kinds together. It is tested after the
  // lookup, so a description already in the cache still succeeds when the map is full.
  if (cache.size() >= D3D11_REQ_SAMPLER_OBJECT_COUNT_PER_DEVICE)
    return E_OUTOFMEMORY;
  const SObjectName name = NextName(TState::kKind);
  const HState handle = ExecutorCreate(*m_executor, name, *desc);
  if (!handle)
    return E_OUTOFMEMORY;
  // The state gets the key before the next statement moves it into the map; in the other order it
  // would receive a moved-from string.
  auto *state = new TState(this, name, handle, *desc, key,
                           StateIid(static_cast<TState *>(nullptr)));
  // No reference is added for the map, so caching a state does not keep it alive.
  cache.emplace(std::move(key), state);
  *out = state;
  return S_OK;
}

// Erasing a key that is not present does nothing. After this, the same description produces a new
// object with a new name.
void CD3D11Device::ForgetState(testing::ORV_D3D11_OBJECT kind,
                               const std::string &key) {
  m_stateCache[kind].erase(key);
}

HRESULT CD3D11Device::CreateBlendState(const D3D11_BLEND_DESC *pBlendStateDesc,
                                       ID3D11BlendState **ppBlendState) {
  return CreateState<CBlendState>("ID3D11Device::CreateBlendState",
                                  pBlendStateDesc, ppBlendState);
}

HRESULT CD3D11Device::CreateDepthStencilState(
    const D3D11_DEPTH_STENCIL_DESC *pDepthStencilDesc,
    ID3D11DepthStencilState **ppDepthStencilState) {
  return CreateState<CDepthStencilState>(
      "ID3D11Device::CreateDepthStencilState", pDepthStencilDesc,
      ppDepthStencilState);
}

HRESULT CD3D11Device::CreateRasterizerState(
    const D3D11_RASTERIZER_DESC *pRasterizerDesc,
    ID3D11RasterizerState **ppRasterizerState) {
  return CreateState<CRasterizerState>("ID3D11Device::CreateRasterizerState",
                                       pRasterizerDesc, ppRasterizerState);
}

HRESULT CD3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC *pSamplerDesc,
                                         ID3D11SamplerState **ppSamplerState) {
  return CreateState<CSamplerState>("ID3D11Device::CreateSamplerState",
                                    pSamplerDesc, ppSamplerState);
}

// Begin is not used, so this query still answers on a removed device. The output is zeroed first
// and therefore reads 0 after every failure.
HRESULT CD3D11Device::CheckFormatSupport(DXGI_FORMAT Format,
                                         UINT *pFormatSupport) {
  if (pFormatSupport)
    *pFormatSupport = 0;
  HRESULT hr = S_OK;
  if (detail::ConsumeInjectedFailure("ID3D11Device::CheckFormatSupport", &hr))
    return hr;
  if (!pFormatSupport)
    return E_INVALIDARG;
  // Support is asked, not ResourceSupport, so a typeless format reports only its own bits and not
  // those of its family. No bits at all counts as failure.
  const UINT support = Support(Format);
  if (support == 0)
    return E_FAIL;
  *pFormatSupport = support;
  return S_OK;
}

// An unsupported combination is not an error: the call returns S_OK with 0 levels. Injected
// failures and removal play no part here.
HRESULT CD3D11Device::CheckMultisampleQualityLevels(DXGI_FORMAT Format,
                                                    UINT SampleCount,
                                                    UINT *pNumQualityLevels) {
  if (!pNumQualityLevels)
    return E_INVALIDARG;
  *pNumQualityLevels = QualityLevels(Format, SampleCount);
  return S_OK;
}

HRESULT CD3D11Device::CheckFeatureSupport(D3D11_FEATURE Feature,
                                          void *pFeatureSupportData,
                                          UINT FeatureSupportDataSize) {
  HRESULT hr = S_OK;
  if (detail::ConsumeInjectedFailure("ID3D11Device::CheckFeatureSupport", &hr))
    return hr;
  // Doubles are the only feature answered, and the size must match the structure exactly. On
  // refusal the caller's data is left as it was.
  if (Feature != D3D11_FEATURE_DOUBLES || !pFeatureSupportData ||
      FeatureSupportDataSize != sizeof(D3D11_FEATURE_DATA_DOUBLES))
    return E_INVALIDARG;
  // All three must agree: the test configuration, a level of at least 11_0, and the executor. A
  // test can thus switch doubles off but not on.
  const bool doubles = TestingConfig().doubles &&
                       m_level >= D3D_FEATURE_LEVEL_11_0 &&
                       m_executor->Caps().doublePrecisionShaders;
  static_cast<D3D11_FEATURE_DATA_DOUBLES *>(pFeatureSupportData)
      ->DoublePrecisionFloatShaderOps = doubles ? TRUE : FALSE;
  return S_OK;
}

D3D_FEATURE_LEVEL CD3D11Device::GetFeatureLevel() { return m_level; }

UINT CD3D11Device::GetCreationFlags() { return m_flags; }

// S_OK until Remove stores a failure code.
HRESULT CD3D11Device::GetDeviceRemovedReason() { return m_removed; }

void CD3D11Device::GetImmediateContext(
    ID3D11DeviceContext **ppImmediateContext) {
  if (!ppImmediateContext)
    return;
  // The caller's reference is counted on the context, not the device, and is enough to keep both
  // alive after the device's own count reaches 0.
  m_context->AddRef();
  *ppImmediateContext = m_context.get();
}

} // namespace platform::d3d11
