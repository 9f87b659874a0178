// DeviceContextD3D11.cpp: creation and release of the Direct3D 11 device and
// swap chain, render-target binding and the frame phases.
#include "d3d11/DeviceContextD3D11.h"

#include "d3d11/DeviceD3D11.h"
#include "d3d11/TextureContextDataD3D11.h"

#include "render/ComReference.h"
#include "render/FactoryContext.h"

#include "application/Window.h"

#include "framework/BoundContext.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"
#include "foundation/TypeNames.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace {

const char kCreateDeviceReason[] =
    "D3D11CreateDeviceAndSwapChain() has failed. You may be able to fix this "
    "by using a different resolution or color depth or by installing newer "
    "graphics device drivers. Disabling debug mode or installing the Windows "
    "SDK may also help.";

// What the device refused, with the settings it was asked for: the
// result code and the back buffer's size, samples and mode.
std::string DescribeCreateDeviceFailure(HRESULT result,
                                        const DXGI_SWAP_CHAIN_DESC &desc) {
  const char *meaning =
      result == E_INVALIDARG ? " (E_INVALIDARG: a setting the device does "
                               "not take)"
      : result == DXGI_ERROR_UNSUPPORTED
          ? " (DXGI_ERROR_UNSUPPORTED: no device that draws can be made)"
      : result == E_OUTOFMEMORY ? " (E_OUTOFMEMORY)"
                                : "";
  // CreateDeviceAndSwapChain leaves width and height at 0, which asks DXGI for the size of the
  // output window, so the words stand in for a useless "0 x 0".
  const std::string size =
      desc.BufferDesc.Width && desc.BufferDesc.Height
          ? FormatString(true, "a %u x %u back buffer", desc.BufferDesc.Width,
                         desc.BufferDesc.Height)
          : std::string("a back buffer of the window's size");
  // For example, E_INVALIDARG with four samples in a window reads "It returned 0x80070057
  // (E_INVALIDARG: a setting the device does not take) for a back buffer of the window's size with
  // 4 samples (multisample_count), windowed."
  return FormatString(true,
                      "It returned 0x%08X%s for "
                      "%s with %u sample%s (multisample_count), %s.",
                      static_cast<unsigned>(result), meaning, size.c_str(),
                      desc.SampleDesc.Count,
                      desc.SampleDesc.Count == 1 ? "" : "s",
                      desc.Windowed ? "windowed" : "full screen");
}

// Colour targets bound together agree in category, and then in their
// depth-stencil type or their element format; two colour types without
// channels agree.
bool SameTexelType(const CTexelType &a, const CTexelType &b) {
  if (a.Category != b.Category)
    return false;
  if (a.Category == ORVTC_DEPTH_STENCIL)
    return a.DepthStencilType == b.DepthStencilType;
  // The vector types are compared only when at least one side has channels; with an empty entry
  // set on both sides, other differences in the vector type do not count.
  if (a.VectorType.EntrySet == 0 && b.VectorType.EntrySet == 0)
    return true;
  return a.VectorType == b.VectorType;
}

} // namespace

// The objects of a compile in progress, released unless the compile moves
// them into the context.
struct CDeviceContextD3D11::SDeviceObjects {
  CComReference<IDXGISwapChain> SwapChain;
  CComReference<ID3D11Device> Device;
  CComReference<ID3D11DeviceContext> ImmediateContext;
  CComReference<ID3D11RenderTargetView> BackBufferView;
  // Overwritten by the creation call with the level the device was really given.
  D3D_FEATURE_LEVEL FeatureLevel = D3D_FEATURE_LEVEL_9_1;
  bool DoublePrecision = false;
  // 0 stands for "no swap chain yet"; DoCompile asserts that creation has replaced it.
  UINT SampleCount = 0;

  // Releases the view first and the device last.
  ~SDeviceObjects() {
    // Without these explicit resets the members would go in reverse order of declaration, which
    // puts the swap chain after the device.
    BackBufferView.Reset();
    SwapChain.Reset();
    ImmediateContext.Reset();
    Device.Reset();
  }
};

CDeviceContextD3D11::CDeviceContextD3D11() = default;

CDeviceContextD3D11::~CDeviceContextD3D11() = default;

// ---- Compile and decompile.

bool CDeviceContextD3D11::DoCompile() {
  // The component and the window are looked up first, as both lookups can throw and nothing has
  // been created yet. Each later step uses what the previous ones put in `objects`; if one throws,
  // the destructor of `objects` releases what exists so far.
  CDeviceD3D11 &component = RequireDeviceComponent();
  const HWND window = RequireWindowHandle();
  SDeviceObjects objects;
  CreateDeviceAndSwapChain(component, window, objects);
  CreateBackBufferView(objects);
  ReadBackBufferSize(objects);
  assert(objects.Device && objects.ImmediateContext && objects.SwapChain &&
         objects.BackBufferView &&
         "each creation step throws or gives its object");
  assert(objects.SampleCount >= 1 && "a swap chain has one sample at least");

  m_pSwapChain = objects.SwapChain.Detach();
  m_pDevice = objects.Device.Detach();
  m_pImmediateContext = objects.ImmediateContext.Detach();
  m_pBackBufferView = objects.BackBufferView.Detach();
  m_featureLevel = objects.FeatureLevel;
  m_bDoublePrecision = objects.DoublePrecision;
  BackBufferSampleCount = objects.SampleCount;
  // A new immediate context has nothing bound. A record left from an earlier device could make
  // IsBound answer true and skip the binding below. That binding also needs the view, the context
  // and the back buffer size, so it comes last.
  ForgetBoundTargets();
  SetRenderTargets(nullptr, nullptr);
  return true;
}

CDeviceD3D11 &CDeviceContextD3D11::RequireDeviceComponent() const {
  auto *component = dynamic_cast<CDeviceD3D11 *>(GetComponent());
  if (!component)
    throw CCausalException("The associated component of the device context "
                           "at " +
                               GetPathString() +
                               " is not of type CDeviceD3D11.",
                           "");
  return *component;
}

HWND CDeviceContextD3D11::RequireWindowHandle() const {
  auto *window = GetBoundContextAs<CWindowBaseContextWindows>(
      this, CDevice::GetStaticBindingTable().Window);
  if (!window)
    throw CCausalException("The bound window of the device context at " +
                               GetPathString() +
                               " does not inherit CWindowBaseContextWindows.",
                           "");
  return window->GetNativeHandle();
}

void CDeviceContextD3D11::CreateDeviceAndSwapChain(
    const CDeviceD3D11 &component, HWND window, SDeviceObjects &objects) {
  DXGI_SWAP_CHAIN_DESC desc{};
  // The buffer's width and height stay 0 in this description, so DXGI takes them from the window;
  // ReadBackBufferSize fetches the result later.
  desc.BufferDesc.RefreshRate = {60, 1};
  desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  // A stored count of 0 means no multisampling, which DXGI asks for as one
  // sample of quality 0.
  desc.SampleDesc.Count = component.GetMultiSampleCount();
  desc.SampleDesc.Quality = component.MultiSampleType.Count == 0
                                ? 0
                                : component.MultiSampleType.Quality;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  // A full-screen chain counts its front buffer among the buffers, hence 2. A windowed one is
  // copied to the desktop and needs only its back buffer.
  desc.BufferCount = component.FullScreenMode ? 2 : 1;
  desc.OutputWindow = window;
  desc.Windowed = component.FullScreenMode ? FALSE : TRUE;
  // With the discard effect the back buffer's content is undefined after Present, so a frame
  // cannot build on the previous one. This effect also permits multisampled back buffers, which
  // the flip effects do not.
  desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  desc.Flags = 0;

  const D3D_DRIVER_TYPE driver = component.ReferenceDevice
                                     ? D3D_DRIVER_TYPE_REFERENCE
                                     : D3D_DRIVER_TYPE_HARDWARE;
  const std::string failure =
      "Failed to compile the context at " + GetPathString() + ".";
  // The null adapter selects the default one, and the null list of feature levels lets the runtime
  // try its own list from the highest down. The single-threaded flag removes the runtime's
  // locking, so calls to this device must not come from several threads at once.
  const HRESULT created = D3D11CreateDeviceAndSwapChain(
      nullptr, driver, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED, nullptr, 0,
      D3D11_SDK_VERSION, &desc, objects.SwapChain.Out(), objects.Device.Out(),
      &objects.FeatureLevel, objects.ImmediateContext.Out());
  if (FAILED(created))
    throw CCausalException(
        "Failed to create a Direct3D device for the context at " +
            GetPathString() + ".",
        std::string(kCreateDeviceReason) + " " +
            DescribeCreateDeviceFailure(created, desc));

  D3D11_FEATURE_DATA_DOUBLES doubles{};
  if (FAILED(objects.Device->CheckFeatureSupport(D3D11_FEATURE_DOUBLES,
                                                 &doubles, sizeof(doubles))))
    throw CCausalException(failure, "Checking for support for double "
                                    "precision arithmetic in shaders has "
                                    "failed.");
  objects.DoublePrecision = doubles.DoublePrecisionFloatShaderOps == 1;
  // The requested count can be recorded as it is, because creation fails when the device cannot
  // give that many samples.
  objects.SampleCount = desc.SampleDesc.Count;
}

void CDeviceContextD3D11::CreateBackBufferView(SDeviceObjects &objects) const {
  const std::string failure =
      "Failed to compile the context at " + GetPathString() + ".";
  CComReference<ID3D11Texture2D> backBuffer;
  if (FAILED(objects.SwapChain->GetBuffer(0, IID_ID3D11Texture2D,
                                          backBuffer.OutVoid())))
    throw CCausalException(failure,
                           "Failed to retrieve the backbuffer of the swap "
                           "chain.");
  // A null description makes the view take the texture's own format. The view holds its own
  // reference to the texture, so the local one can go when the method returns.
  if (FAILED(objects.Device->CreateRenderTargetView(
          backBuffer.Get(), nullptr, objects.BackBufferView.Out())))
    throw CCausalException(failure,
                           "Creating a view onto the back buffer has failed.");
}

void CDeviceContextD3D11::ReadBackBufferSize(SDeviceObjects &objects) {
  DXGI_SWAP_CHAIN_DESC desc{};
  if (FAILED(objects.SwapChain->GetDesc(&desc)))
    throw CCausalException("Failed to compile the context at " +
                               GetPathString() + ".",
                           "A description of the new swap chain could not "
                           "be retrieved.");
  // These go straight into the context, not into `objects`. The back buffer's viewport and
  // GetRenderTargetRect read them, so they must be set before the first binding.
  BackBufferWidth = desc.BufferDesc.Width;
  BackBufferHeight = desc.BufferDesc.Height;
}

void CDeviceContextD3D11::DoDecompile() {
  // Bound objects are kept alive by the immediate context. Clearing its state drops those
  // references, so that the counts reported below are not raised by leftover bindings.
  if (m_pImmediateContext)
    m_pImmediateContext->ClearState();
  ForgetBoundTargets();
  m_vUnorderedAccessSlots.clear();
  if (m_pBackBufferView) {
    m_pBackBufferView->Release();
    m_pBackBufferView = nullptr;
  }
  if (m_pSwapChain) {
    m_pSwapChain->Release();
    m_pSwapChain = nullptr;
  }
  // The view and the swap chain are gone by now, and the context goes before the device, so the
  // device's remaining count is not inflated by the objects released here.
  ReleaseReported(m_pImmediateContext, "device context");
  ReleaseReported(m_pDevice, "device");
}

template <class T>
void CDeviceContextD3D11::ReleaseReported(T *&object, const char *what) {
  if (!object)
    return;
  // Release returns the references still left. The pointer is nulled whatever that number is,
  // since this context has given up its own reference either way; a count above 0 is only logged.
  const ULONG remaining = object->Release();
  object = nullptr;
  if (remaining == 0)
    return;
  GetLogger().LogMessage(
      std::string("The Direct3D ") + what + " of the context at " +
      GetPathString() +
      FormatString(true,
                   " has been released, but %u references remain. This may "
                   "mean, that other contexts with a dependency have not "
                   "been decompiled yet, but it may also indicate a memory "
                   "leak.",
                   static_cast<unsigned>(remaining)));
}

// ---- Render targets.

void CDeviceContextD3D11::ForgetBoundTargets() {
  // Afterwards the record equals an empty colour list without depth. IsBound therefore answers
  // true for that request, but false for the back buffer.
  m_bBackBufferBound = false;
  m_vBoundColorTargets.clear();
  m_pBoundDepthTarget = nullptr;
  m_boundViews.fill(nullptr);
  m_pBoundDepthView = nullptr;
}

C2DTextureContextDataD3D11 *
CDeviceContextD3D11::AsOwnTextureChecked(C2DTextureContextData *data) const {
  if (!data)
    return nullptr;
  const std::type_info &type = typeid(*data);
  auto *own = dynamic_cast<C2DTextureContextDataD3D11 *>(data);
  // Remembers the dynamic type that passed the cast; a failed cast leaves the earlier one in
  // place. Keeping the address is sound because type_info objects live until the program ends.
  if (own)
    m_pOwnTextureType = &type;
  return own;
}

bool CDeviceContextD3D11::IsBound(
    const std::vector<C2DTextureContextData *> *colorTargets,
    C2DTextureContextData *depthTarget) const {
  // The addresses first, then the views: data made anew at a bound address
  // have other views, since the bound ones stay alive while bound.
  if (depthTarget != m_pBoundDepthTarget)
    return false;
  // A null list means the back buffer, while a pointer to an empty list means no colour target at
  // all. The two must not be mixed up, hence the separate flag.
  if (!colorTargets) {
    if (!m_bBackBufferBound)
      return false;
  } else if (m_bBackBufferBound ||
             colorTargets->size() != m_vBoundColorTargets.size()) {
    return false;
  } else {
    // A loop, not vector comparison: that calls memcmp for these few
    // pointers on every request.
    for (std::size_t i = 0; i < colorTargets->size(); ++i)
      if ((*colorTargets)[i] != m_vBoundColorTargets[i])
        return false;
  }
  if (depthTarget) {
    const C2DTextureContextDataD3D11 *depth = AsOwnTexture(depthTarget);
    if (!depth || depth->GetDepthStencilView() != m_pBoundDepthView)
      return false;
  }
  const std::size_t count = colorTargets ? colorTargets->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const C2DTextureContextDataD3D11 *target = AsOwnTexture((*colorTargets)[i]);
    if (!target || target->GetRenderTargetView() != m_boundViews[i])
      return false;
  }
  return true;
}

bool CDeviceContextD3D11::ClearBackBuffer(const float (&color)[4]) {
  // Clearing works on the view and needs no binding of its own. The call also leaves the back
  // buffer bound without depth, so drawing that follows goes there.
  if (!m_pImmediateContext || !SetRenderTargets(nullptr, nullptr) ||
      !m_pBackBufferView)
    return false;
  m_pImmediateContext->ClearRenderTargetView(m_pBackBufferView, color);
  return true;
}

bool CDeviceContextD3D11::SetRenderTargets(
    const std::vector<C2DTextureContextData *> *colorTargets,
    C2DTextureContextData *depthTarget) {
  if (IsBound(colorTargets, depthTarget)) {
    // Drawing follows a binding, kept or not: a target whose flag a
    // preparation cleared while it stayed bound (a read-back between
    // frames) is marked as written again.
    const std::size_t count = colorTargets ? colorTargets->size() : 0;
    for (std::size_t i = 0; i < count; ++i)
      if (C2DTextureContextDataD3D11 *target = AsOwnTexture((*colorTargets)[i]))
        target->SetNeedsPreparation(target->HasOutputView());
    if (C2DTextureContextDataD3D11 *depth = AsOwnTexture(depthTarget))
      depth->SetNeedsPreparation(depth->HasOutputView());
    return true;
  }
  if (!m_pImmediateContext)
    return false;
  if (colorTargets && colorTargets->size() > kMaxColorTargets)
    return false;

  // Check everything before anything changes.
  // Only the first `count` targets are read; the views beyond them stay
  // null.
  std::array<C2DTextureContextDataD3D11 *, kMaxColorTargets> targets;
  std::array<ID3D11RenderTargetView *, kMaxColorTargets> views{};
  const std::size_t count = colorTargets ? colorTargets->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    C2DTextureContextDataD3D11 *target = AsOwnTexture((*colorTargets)[i]);
    if (!target || !target->GetRenderTargetView())
      return false;
    // Comparing each target with its predecessor is enough: if 0 matches 1 and 1 matches 2, all
    // three agree.
    if (i > 0 && (!(target->Resolution == targets[i - 1]->Resolution) ||
                  !SameTexelType(target->TexelType, targets[i - 1]->TexelType)))
      return false;
    targets[i] = target;
    views[i] = target->GetRenderTargetView();
  }
  C2DTextureContextDataD3D11 *depth = AsOwnTexture(depthTarget);
  // A null depth target is a valid request for no depth. One that is given but has another type or
  // no depth-stencil view refuses the whole request.
  if (depthTarget && (!depth || !depth->GetDepthStencilView()))
    return false;

  // Bind. No stage may still read a texture that becomes an output.
  if (!colorTargets)
    views[0] = m_pBackBufferView;
  for (std::size_t i = 0; i < count; ++i) {
    targets[i]->UnbindAsInput(m_pImmediateContext);
    targets[i]->SetNeedsPreparation(targets[i]->HasOutputView());
  }
  ID3D11DepthStencilView *depthView = nullptr;
  if (depth) {
    depth->UnbindAsInput(m_pImmediateContext);
    depth->SetNeedsPreparation(depth->HasOutputView());
    depthView = depth->GetDepthStencilView();
  }
  // The full array is passed, not just `count` views. The null entries unbind what an earlier,
  // longer list left: going from three targets to one clears slots 1 and 2.
  m_pImmediateContext->OMSetRenderTargets(static_cast<UINT>(kMaxColorTargets),
                                          views.data(), depthView);

  // Binding targets does not change the viewport, so it is set to match. The size comes from the
  // back buffer, else the first colour target, else the depth target; with none of them it stays 0
  // x 0.
  D3D11_VIEWPORT viewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  if (!colorTargets) {
    viewport.Width = static_cast<float>(BackBufferWidth);
    viewport.Height = static_cast<float>(BackBufferHeight);
  } else if (count > 0) {
    viewport.Width = static_cast<float>(targets[0]->Resolution.Width);
    viewport.Height = static_cast<float>(targets[0]->Resolution.Height);
  } else if (depth) {
    viewport.Width = static_cast<float>(depth->Resolution.Width);
    viewport.Height = static_cast<float>(depth->Resolution.Height);
  }
  m_pImmediateContext->RSSetViewports(1, &viewport);

  // The record is written only after the binding calls, so a refused request leaves it describing
  // what is still bound.
  m_bBackBufferBound = colorTargets == nullptr;
  if (colorTargets)
    m_vBoundColorTargets.assign(colorTargets->begin(), colorTargets->end());
  else
    m_vBoundColorTargets.clear();
  m_pBoundDepthTarget = depthTarget;
  m_boundViews = views;
  m_pBoundDepthView = depthView;
  return true;
}

SRenderTargetRect CDeviceContextD3D11::GetRenderTargetRect() const {
  SRenderTargetRect rect;
  bool first = true;
  const auto intersect = [&](std::uint32_t width, std::uint32_t height) {
    // The first size is taken as it is, the later ones only shrink it: an 800 x 600 colour target
    // with a 1024 x 512 depth target gives 800 x 512.
    rect.Width = first ? width : std::min(rect.Width, width);
    rect.Height = first ? height : std::min(rect.Height, height);
    first = false;
  };
  if (m_bBackBufferBound)
    intersect(BackBufferWidth, BackBufferHeight);
  // The recorded pointers do not own their targets and are followed here, so a bound target must
  // still exist when this is called.
  for (const C2DTextureContextData *target : m_vBoundColorTargets)
    intersect(target->Resolution.Width, target->Resolution.Height);
  if (m_pBoundDepthTarget)
    intersect(m_pBoundDepthTarget->Resolution.Width,
              m_pBoundDepthTarget->Resolution.Height);
  return rect;
}

void CDeviceContextD3D11::BindUnorderedAccessViews(
    const std::vector<C2DTextureContextDataD3D11 *> &targets) {
  static const std::vector<C2DTextureContextData *> kNoTargets;
  // Render targets are unbound first, because a texture cannot be a render target and an unordered
  // access output at once. The list must be empty, not null, which would bind the back buffer.
  SetRenderTargets(&kNoTargets, nullptr);
  if (!m_pImmediateContext)
    return;
  // The array grows but does not shrink here. After three views and then one, slots 1 and 2 stay
  // bound and recorded, so UnbindUnorderedAccessViews can still clear all three.
  if (m_vUnorderedAccessSlots.size() < targets.size())
    m_vUnorderedAccessSlots.resize(targets.size(), nullptr);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    C2DTextureContextDataD3D11 *target = targets[i];
    if (target) {
      target->UnbindAsInput(m_pImmediateContext);
      target->SetNeedsPreparation(target->HasOutputView());
    }
    // A null target yields a null view, which empties that slot and keeps the positions of the
    // others.
    m_vUnorderedAccessSlots[i] =
        target ? target->GetUnorderedAccessView() : nullptr;
  }
  m_pImmediateContext->CSSetUnorderedAccessViews(
      0, static_cast<UINT>(targets.size()), m_vUnorderedAccessSlots.data(),
      nullptr);
}

void CDeviceContextD3D11::UnbindUnorderedAccessViews() {
  if (m_vUnorderedAccessSlots.empty() || !m_pImmediateContext)
    return;
  // Direct3D unbinds a slot when it is given a null view, so the array is filled with nulls and
  // passed at its full length before it is dropped.
  std::fill(m_vUnorderedAccessSlots.begin(), m_vUnorderedAccessSlots.end(),
            nullptr);
  m_pImmediateContext->CSSetUnorderedAccessViews(
      0, static_cast<UINT>(m_vUnorderedAccessSlots.size()),
      m_vUnorderedAccessSlots.data(), nullptr);
  m_vUnorderedAccessSlots.clear();
}

// ---- Frame phases.

bool CDeviceContextD3D11::BeginScene() {
  if (!m_pDevice)
    return false;
  m_pImmediateContext->IASetPrimitiveTopology(
      D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  return true;
}

// No Direct3D call is needed to end a frame; the result only tells whether the context is
// compiled.
bool CDeviceContextD3D11::EndScene() { return m_pDevice != nullptr; }

bool CDeviceContextD3D11::Present() {
  if (!m_pDevice)
    return false;
  const auto *component = dynamic_cast<const CDeviceD3D11 *>(GetComponent());
  // An interval of 1 waits for the next vertical blank, 0 presents at once. Without a component of
  // the expected type the wait stays on.
  const UINT syncInterval = component && !component->VSyncEnabled ? 0 : 1;
  const HRESULT result = m_pSwapChain->Present(syncInterval, 0);
  if (SUCCEEDED(result))
    return true;
  // Only a removed or reset device calls for a rebuild. Other failures are reported as false and
  // leave the device as it is.
  if (result != DXGI_ERROR_DEVICE_REMOVED && result != DXGI_ERROR_DEVICE_RESET)
    return false;
  // The scope this opens closes before the call returns: this context is
  // decompiled and compiled again, with every context that depends on it.
  // Nothing held before this line is valid after it.
  QueueStateUpdate(this, ORVCS_RESOLVED);
  // The member is read again because the update may have replaced or dropped the device. True
  // means that a device exists now, not that this frame was shown.
  return m_pDevice != nullptr;
}

// ---- Factory contexts.

CDeviceContextD3D11 &
RequireParentDeviceContext(const CFactoryContext &context) {
  // The cast also gives null when there is no parent at all, so both cases end in the same
  // exception.
  auto *parent =
      dynamic_cast<CDeviceContextD3D11 *>(context.GetParentDeviceContext());
  if (!parent)
    throw CCausalException(
        "Failed to compile the factory context at " + context.GetPathString() +
            ".",
        "The parent context is not a " +
            GetRuntimeClassName(typeid(CDeviceContextD3D11)) + ".");
  return *parent;
}
