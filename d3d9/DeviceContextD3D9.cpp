// DeviceContextD3D9.cpp: device creation on the window, render-target
// binding, the frame phases and the wait for a lost device.
#include "d3d9/DeviceContextD3D9.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"
#include "d3d9/BufferContextDataD3D9.h"
#include "d3d9/DeviceD3D9.h"
#include "d3d9/TextureContextDataD3D9.h"

#include "render/BackEndHelpers.h"
#include "render/ComReference.h"
#include "render/FactoryContext.h"

#include "application/Window.h"
#include "application/WindowManager.h"

#include "framework/BoundContext.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TypeNames.h"

#include <windows.h>

#include <algorithm>
#include <cassert>

namespace {

// The length of one pause while the device is lost, and the value offered to the reset callback,
// which may change it for the round.
constexpr DWORD kWaitMilliseconds = 16;
// Selects the kinds of window messages that end a pause in WaitForLostDevice early.
constexpr DWORD kWakeMask = 0x4BF;
// The number of texture stages, counted from 0, that SetRenderTargets clears on each bind.
constexpr DWORD kTextureStages = 16;
// Vertex and pixel shader model 2.0.
constexpr DWORD kVertexShader20 = 0xFFFE0200;
// The high word marks the shader kind and the low word holds the version, so a plain comparison
// ranks versions of one kind: pixel shader 1.4 is 0xFFFF0104 and lies below this value.
constexpr DWORD kPixelShader20 = 0xFFFF0200;

// The device a texture or surface was made on is `device`.
template <class T> bool MadeOn(T *object, IDirect3DDevice9 *device) {
  // GetDevice adds a reference to the device, which is given back at once because only the address
  // is compared. A null object counts as made elsewhere.
  IDirect3DDevice9 *owner = nullptr;
  if (!object || FAILED(object->GetDevice(&owner)) || !owner)
    return false;
  owner->Release();
  return owner == device;
}

bool SameTexelType(const CTexelType &a, const CTexelType &b) {
  // Two types without entries are equal even if their scalar types differ. Beyond this case the
  // categories must agree, and then either the depth-stencil types or both vector fields decide.
  if (a.Category == 0 && b.Category == 0 && a.VectorType.EntrySet == 0 &&
      b.VectorType.EntrySet == 0)
    return true;
  if (a.Category != b.Category)
    return false;
  if (a.Category != 0)
    return a.DepthStencilType == b.DepthStencilType;
  return a.VectorType.ScalarType == b.VectorType.ScalarType &&
         a.VectorType.EntrySet == b.VectorType.EntrySet;
}

} // namespace

// Holds what DoCompile has created so far. Members are destroyed in reverse order, so when a later
// step throws, the state block goes before the device and the device before the Direct3D object.
struct CDeviceContextD3D9::SDeviceObjects {
  CComReference<IDirect3D9> Direct3D;
  CComReference<IDirect3DDevice9> Device;
  CComReference<IDirect3DStateBlock9> DefaultStateBlock;
};

CDeviceContextD3D9::CDeviceContextD3D9() { FramePhase = ORVFP_IDLE; }

CDeviceContextD3D9::~CDeviceContextD3D9() = default;

// ---- Compile and decompile.

bool CDeviceContextD3D9::DoCompile() {
  const std::string path = GetPathString();
  // The component is asked for only once the state says that one is set. A context without a
  // component and one with a component of another class end in the same exception.
  const auto *component = GetState() >= ORVCS_COMPONENT_SET
                              ? dynamic_cast<CDeviceD3D9 *>(GetComponent())
                              : nullptr;
  if (!component)
    throw CCausalException("The associated component of the device context "
                           "at " +
                               path + " is not of type CDeviceD3D9.",
                           "");
  const std::string failedDevice =
      "Failed to create a Direct3D device for the context at " + path + ".";

  // Everything is created in locals and moved into the members after the last throw, so a failed
  // compile leaves the members as they were.
  SDeviceObjects objects;
  *objects.Direct3D.Out() = Direct3DCreate9(D3D_SDK_VERSION);
  if (!objects.Direct3D.Get())
    throw CCausalException(
        "Failed to create a Direct3D object for the context at " + path +
            ". Please make sure that you have DirectX 9.0 or higher installed "
            "and that your graphics device supports Direct3D 9.0.",
        "");

  D3DPRESENT_PARAMETERS parameters;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  FillPresentParameters(parameters, deviceType, objects.Direct3D.Get());

  // Asked of the adapter before a device exists, so that unsuitable hardware is reported with its
  // own reason and not as a failed CreateDevice.
  D3DCAPS9 caps{};
  if (FAILED(objects.Direct3D->GetDeviceCaps(0, deviceType, &caps)))
    throw CCausalException("Failed to obtain the capabilities of the device "
                           "to be created for the context at " +
                               path + ".",
                           "");
  if (caps.VertexShaderVersion < kVertexShader20 ||
      caps.PixelShaderVersion < kPixelShader20)
    throw CCausalException(
        failedDevice,
        "The available graphics hardware does not support shader model 2.0. "
        "Make sure, that the driver of the graphics device is up to date. If "
        "that does not help, newer hardware is needed to run this "
        "application.");

  // A pure device does not serve state queries such as GetRenderState, so bindings that are needed
  // later have to be remembered in members. Without D3DCREATE_FPU_PRESERVE, Direct3D 9 switches
  // the calling thread's floating-point unit to single precision, which would degrade double
  // arithmetic in the application.
  DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
  if (component->DoublePrecisionAllowed)
    flags |= D3DCREATE_FPU_PRESERVE;
  if (FAILED(objects.Direct3D->CreateDevice(
          0, deviceType, parameters.hDeviceWindow, flags, &parameters,
          objects.Device.Out())) ||
      !objects.Device.Get())
    throw CCausalException(
        failedDevice,
        "IDirect3D::CreateDevice() has failed. You may be able to fix this by "
        "using a different resolution or color depth or by installing newer "
        "graphics device drivers.");
  objects.Device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);

  auto *batchSetup = GetBoundContextAs<CBatchSetupFactoryContextD3D9>(
      this, CDevice::GetStaticBindingTable().BatchSetupFactory);
  // Without a bound factory of this class the reference stays empty, and the test below reports
  // that case together with a factory that returned no block.
  if (batchSetup)
    *objects.DefaultStateBlock.Out() =
        batchSetup->CreateDefaultStateBlock(objects.Device.Get());
  if (!objects.DefaultStateBlock.Get())
    throw CCausalException("Failed to compile the device context at " + path +
                               ".",
                           "The batch setup factory was unable to provide a "
                           "state block for restoring the default state.");
  // Replaces the adapter's answer with that of the device just created; SetRenderTargets later
  // takes its limit on simultaneous targets from it.
  objects.Device->GetDeviceCaps(&caps);

  CComReference<IDirect3DSurface9> backBuffer;
  objects.Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO,
                                backBuffer.Out());

  // Nothing below throws.
  m_Caps = caps;
  m_pDirect3D = objects.Direct3D.Detach();
  m_pDevice = objects.Device.Detach();
  m_pDefaultStateBlock = objects.DefaultStateBlock.Detach();
  BackBufferWidth = parameters.BackBufferWidth;
  BackBufferHeight = parameters.BackBufferHeight;
  // For 2 samples and more the enumeration value is the sample count, so D3DMULTISAMPLE_4_SAMPLES
  // gives 4. D3DMULTISAMPLE_NONE, which is 0, and the non-maskable type, which is 1, are both
  // recorded as 1.
  const auto samples = static_cast<std::uint32_t>(parameters.MultiSampleType);
  BackBufferSampleCount = samples <= 1 ? 1 : samples;
  m_vBoundColorTargets.clear();
  m_vBoundColorSurfaces.clear();
  // The local reference ends with this function, but the surface lives on because the device owns
  // its back buffer.
  if (backBuffer.Get())
    m_vBoundColorSurfaces.push_back(backBuffer.Get());
  m_bBackBufferBound = true;
  m_pBoundDepthTarget = nullptr;
  m_pBoundDepthOnlySurface = nullptr;
  m_pLastIndexBuffer = nullptr;
  return true;
}

void CDeviceContextD3D9::FillPresentParameters(
    D3DPRESENT_PARAMETERS &parameters, D3DDEVTYPE &deviceType,
    IDirect3D9 *direct3D) {
  assert(dynamic_cast<const CDeviceD3D9 *>(GetComponent()) &&
         "DoCompile checked the component's class first");
  // The unchecked cast relies on DoCompile having tested the class, so this method must not be
  // called from anywhere that has not done the same.
  const auto &component = *static_cast<const CDeviceD3D9 *>(GetComponent());
  const std::string path = GetPathString();
  const auto *window = GetBoundContextAs<CWindowBaseContextWindows>(
      this, CDevice::GetStaticBindingTable().Window);
  if (!window)
    throw CCausalException("The bound window of the device context at " + path +
                               " does not inherit CWindowBaseContextWindows.",
                           "");
  const HWND handle = window->GetNativeHandle();

  // The cleared structure matters in windowed mode: that branch does not set the refresh rate, and
  // Direct3D 9 requires it to be 0 there.
  parameters = D3DPRESENT_PARAMETERS{};
  deviceType = component.ReferenceDevice ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
  D3DDISPLAYMODE mode{};
  direct3D->GetAdapterDisplayMode(0, &mode);
  const BOOL windowed = component.FullScreenMode ? FALSE : TRUE;
  if (component.FullScreenMode) {
    // Each value that is 0 is taken from the current display mode on its own: a width of 1280 with
    // a height of 0 on a 1920x1080 desktop gives 1280x1080.
    parameters.BackBufferWidth = component.FullScreenResolution.Width
                                     ? component.FullScreenResolution.Width
                                     : mode.Width;
    parameters.BackBufferHeight = component.FullScreenResolution.Height
                                      ? component.FullScreenResolution.Height
                                      : mode.Height;
    parameters.FullScreen_RefreshRateInHz =
        component.FullScreenRefreshRate ? component.FullScreenRefreshRate
                                        : mode.RefreshRate;
  } else {
    // A minimised window has an empty client area and ends in this exception. Passing a size of 0
    // on would let Direct3D choose the size itself.
    RECT client{};
    if (!GetClientRect(handle, &client) || client.right <= client.left ||
        client.bottom <= client.top)
      throw CCausalException(
          "Failed to create a Direct3D device for the context at " + path + ".",
          "The device is to be created in windowed mode, but either the "
          "window client area size could not be retrieved or this area has "
          "size zero.");
    parameters.BackBufferWidth = static_cast<UINT>(client.right - client.left);
    parameters.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
  }
  parameters.BackBufferFormat = mode.Format;
  parameters.BackBufferCount = 1;
  // An unsupported sample type falls back to no multisampling without a message. DoCompile derives
  // BackBufferSampleCount from the value stored here, so it shows what was really used.
  parameters.MultiSampleType = SUCCEEDED(direct3D->CheckDeviceMultiSampleType(
                                   0, deviceType, mode.Format, windowed,
                                   component.MultiSampleType, nullptr))
                                   ? component.MultiSampleType
                                   : D3DMULTISAMPLE_NONE;
  parameters.MultiSampleQuality = 0;
  // Direct3D 9 allows a multisampled back buffer only with this swap effect. It also leaves the
  // back buffer's contents undefined after Present, so each frame has to be drawn in full.
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = handle;
  parameters.Windowed = windowed;
  parameters.EnableAutoDepthStencil = TRUE;
  const auto depthUsable = [&](D3DFORMAT format) {
    return SUCCEEDED(direct3D->CheckDeviceFormat(0, deviceType, mode.Format,
                                                 D3DUSAGE_DEPTHSTENCIL,
                                                 D3DRTYPE_SURFACE, format));
  };
  // The first usable format wins, from 32-bit depth down. D3DFMT_D16 is the last resort and is
  // taken without a test.
  parameters.AutoDepthStencilFormat =
      depthUsable(D3DFMT_D32)
          ? D3DFMT_D32
          : (depthUsable(D3DFMT_D24S8) ? D3DFMT_D24S8 : D3DFMT_D16);
  parameters.Flags = 0;
  parameters.PresentationInterval = component.VSyncEnabled
                                        ? D3DPRESENT_INTERVAL_ONE
                                        : D3DPRESENT_INTERVAL_IMMEDIATE;
}

void CDeviceContextD3D9::DoDecompile() {
  // The state block and the cached surfaces hold references to the device. They go first so that a
  // count left over in ReleaseReported points to objects held elsewhere.
  if (m_pDefaultStateBlock) {
    m_pDefaultStateBlock->Release();
    m_pDefaultStateBlock = nullptr;
  }
  for (auto &entry : m_DepthOnlySurfaces)
    ReleaseComObject(&entry.second);
  m_DepthOnlySurfaces.clear();
  ReleaseReported(m_pDevice, "device");
  ReleaseReported(m_pDirect3D, "object");
  // Nothing may name surfaces or data of the released device.
  m_vBoundColorTargets.clear();
  m_vBoundColorSurfaces.clear();
  m_pBoundDepthTarget = nullptr;
  m_pBoundDepthOnlySurface = nullptr;
  m_bBackBufferBound = false;
  m_pLastIndexBuffer = nullptr;
}

template <class T>
void CDeviceContextD3D9::ReleaseReported(T *&object, const char *what) {
  if (!object)
    return;
  // Release returns the references that remain. The member is cleared whatever the count, since
  // this context has given up its own reference, and the other methods take a null m_pDevice as
  // "no device".
  const ULONG remaining = object->Release();
  object = nullptr;
  if (remaining != 0)
    GetLogger().LogMessage(
        std::string("The Direct3D ") + what + " of the context at " +
        GetPathString() +
        " has been released, but references remain. This may mean, that "
        "other contexts with a dependency have not been decompiled yet, but "
        "it may also indicate a memory leak.");
}

// ---- Render targets.

IDirect3DSurface9 *CDeviceContextD3D9::GetDepthOnlySurface(
    std::uint32_t width, std::uint32_t height, D3DMULTISAMPLE_TYPE samples) {
  const auto key = std::make_pair(std::make_pair(width, height),
                                  static_cast<std::uint32_t>(samples));
  const auto found = m_DepthOnlySurfaces.find(key);
  if (found != m_DepthOnlySurfaces.end())
    return found->second;
  D3DDISPLAYMODE mode{};
  m_pDirect3D->GetAdapterDisplayMode(0, &mode);
  IDirect3DSurface9 *surface = nullptr;
  if (FAILED(m_pDevice->CreateRenderTarget(width, height, mode.Format, samples,
                                           0, FALSE, &surface, nullptr)) ||
      !surface)
    return nullptr;
  m_DepthOnlySurfaces.emplace(key, surface);
  return surface;
}

bool CDeviceContextD3D9::ClearBackBuffer(const float (&color)[4]) {
  // Binds the back buffer without a depth target and does not restore the earlier binding; a
  // caller that was drawing elsewhere has to bind its targets again.
  if (!m_pDevice || !SetRenderTargets(nullptr, nullptr))
    return false;
  // Values outside 0 to 1 are clamped and the rest rounded to the nearest step: 0.5 becomes 127.5,
  // then 128 after adding 0.5 and cutting off the fraction.
  const auto byte = [](float value) {
    return static_cast<DWORD>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  // The colour arrives as red, green, blue, alpha, while the macro takes alpha first. Only the
  // target is cleared, so the depth of 1 and the stencil value of 0 have no effect.
  return SUCCEEDED(
      m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET,
                       D3DCOLOR_ARGB(byte(color[3]), byte(color[0]),
                                     byte(color[1]), byte(color[2])),
                       1.0f, 0));
}

bool CDeviceContextD3D9::SetRenderTargets(
    const std::vector<C2DTextureContextData *> *colorTargets,
    C2DTextureContextData *depthTarget) {
  if (!m_pDevice)
    return false;
  // A null list asks for the back buffer and counts as one target; an empty list asks for no
  // colour target at all. The two must not be confused further down.
  const std::size_t n = colorTargets ? colorTargets->size() : 1;
  std::vector<C2DTextureContextDataD3D9 *> targets;
  if (colorTargets) {
    if (n > m_Caps.NumSimultaneousRTs || n > kMaxColorTargets)
      return false;
    targets.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto *target =
          dynamic_cast<C2DTextureContextDataD3D9 *>((*colorTargets)[i]);
      if (!target || !target->RenderTarget || !target->Get2DTexture() ||
          !MadeOn(target->Get2DTexture(), m_pDevice))
        return false;
      // Comparing each target with the one before it is enough, because equal sizes and types
      // carry along the list.
      if (i > 0) {
        const C2DTextureContextDataD3D9 *previous = targets.back();
        if (previous->Resolution.Width != target->Resolution.Width ||
            previous->Resolution.Height != target->Resolution.Height ||
            !SameTexelType(previous->TexelType, target->TexelType))
          return false;
      }
      targets.push_back(target);
    }
  }
  C2DTextureContextDataD3D9 *depth = nullptr;
  D3DSURFACE_DESC depthDesc{};
  if (depthTarget) {
    depth = dynamic_cast<C2DTextureContextDataD3D9 *>(depthTarget);
    if (!depth || !depth->DepthStencilSurface ||
        !MadeOn(depth->DepthStencilSurface, m_pDevice) ||
        FAILED(depth->DepthStencilSurface->GetDesc(&depthDesc)))
      return false;
  }
  // Every accepted request binds again, an unchanged one too: the device
  // may hold state this context did not set (the automatic depth buffer
  // after DoCompile, textures a caller set on the stages), and a bind
  // leaves exactly the requested targets and no texture stage set.

  // Direct3D 9 cannot leave target 0 unbound: a depth-only binding gets a
  // colour surface of the depth target's size, so that the viewport and
  // the size rule of the device follow the depth target.
  IDirect3DSurface9 *depthOnly = nullptr;
  if (colorTargets && n == 0 && depth) {
    depthOnly = GetDepthOnlySurface(depthDesc.Width, depthDesc.Height,
                                    depthDesc.MultiSampleType);
    if (!depthOnly)
      return false;
  }

  // The first change to the device. Everything before it only checks or prepares, so a false
  // result up to here leaves both the old binding and its record standing.
  if (FAILED(m_pDevice->SetDepthStencilSurface(
          depth ? depth->DepthStencilSurface : nullptr)))
    return false;
  // Taken before the list of surfaces is cleared. Going from three targets to one unsets targets 1
  // and 2; target 0 is skipped because Direct3D 9 does not accept null for it.
  const std::size_t previous =
      std::max(m_vBoundColorSurfaces.size(),
               m_pBoundDepthOnlySurface ? std::size_t{1} : std::size_t{0});
  for (std::size_t i = std::max<std::size_t>(n, 1); i < previous; ++i)
    m_pDevice->SetRenderTarget(static_cast<DWORD>(i), nullptr);
  // A texture cannot be sampled while it is being rendered to, so the stages are emptied before
  // the new targets are set.
  for (DWORD stage = 0; stage < kTextureStages; ++stage)
    m_pDevice->SetTexture(stage, nullptr);

  m_vBoundColorSurfaces.clear();
  if (colorTargets) {
    for (std::size_t i = 0; i < n; ++i) {
      // GetSurfaceLevel adds a reference, which ends with each round of the loop. The surface
      // belongs to its texture, so the recorded pointer is good only as long as the texture
      // exists. Setting target 0 also resets the viewport to that whole target, so a caller's own
      // viewport has to be set after this method.
      CComReference<IDirect3DSurface9> surface;
      targets[i]->Get2DTexture()->GetSurfaceLevel(0, surface.Out());
      m_pDevice->SetRenderTarget(static_cast<DWORD>(i), surface.Get());
      m_vBoundColorSurfaces.push_back(surface.Get());
    }
    if (depthOnly)
      m_pDevice->SetRenderTarget(0, depthOnly);
  } else {
    CComReference<IDirect3DSurface9> backBuffer;
    m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out());
    m_pDevice->SetRenderTarget(0, backBuffer.Get());
    m_vBoundColorSurfaces.push_back(backBuffer.Get());
  }
  m_vBoundColorTargets = std::move(targets);
  // Decided by the null list and not by the number of targets, so a depth-only binding does not
  // count as the back buffer.
  m_bBackBufferBound = colorTargets == nullptr;
  m_pBoundDepthTarget = depth;
  m_pBoundDepthOnlySurface = depthOnly;
  return true;
}

// All areas start at the corner (0, 0), so the result is the smallest width by the smallest
// height: 800x600 and 640x720 give 640x600. An empty list returns the default rectangle.
SRenderTargetRect IntersectRenderTargetSizes(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> &sizes) {
  SRenderTargetRect rect;
  if (sizes.empty())
    return rect;
  std::int64_t left = 0, top = 0;
  std::int64_t right = sizes.front().first, bottom = sizes.front().second;
  for (const auto &[width, height] : sizes) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, width);
    bottom = std::min<std::int64_t>(bottom, height);
  }
  rect.Width = right > left ? static_cast<std::uint32_t>(right - left) : 0;
  rect.Height = bottom > top ? static_cast<std::uint32_t>(bottom - top) : 0;
  return rect;
}

// Collects the sizes of what is bound at the moment. The colour surface that stands in for a
// depth-only binding is not counted, as it is in neither list, and the depth target's own
// description supplies the size.
SRenderTargetRect CDeviceContextD3D9::GetRenderTargetRect() const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  if (m_bBackBufferBound)
    sizes.emplace_back(BackBufferWidth, BackBufferHeight);
  for (const C2DTextureContextDataD3D9 *target : m_vBoundColorTargets)
    sizes.emplace_back(target->Resolution.Width, target->Resolution.Height);
  D3DSURFACE_DESC desc{};
  if (m_pBoundDepthTarget &&
      SUCCEEDED(m_pBoundDepthTarget->DepthStencilSurface->GetDesc(&desc)))
    sizes.emplace_back(desc.Width, desc.Height);
  return IntersectRenderTargetSizes(sizes);
}

bool CDeviceContextD3D9::FillRenderTarget(std::uint32_t index,
                                          std::uint32_t rgba) {
  if (!m_pDevice || index >= m_vBoundColorSurfaces.size())
    return false;
  // Red is in the lowest byte of the argument: 0xFF0000FF is opaque red and becomes the Direct3D
  // colour 0xFFFF0000.
  const D3DCOLOR color = D3DCOLOR_ARGB(rgba >> 24, rgba & 0xFF,
                                       (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF);
  return SUCCEEDED(
      m_pDevice->ColorFill(m_vBoundColorSurfaces[index], nullptr, color));
}

// ---- Frame phases.

bool CDeviceContextD3D9::BeginScene() {
  if (!m_pDevice || FAILED(m_pDevice->BeginScene()))
    return false;
  // Makes the first indexed draw of each scene set its index buffer, whatever was set on the
  // device between scenes.
  m_pLastIndexBuffer = nullptr;
  return true;
}

bool CDeviceContextD3D9::EndScene() {
  return m_pDevice && SUCCEEDED(m_pDevice->EndScene());
}

void CDeviceContextD3D9::DrawTriangleList(
    const CIndexBufferContextDataD3D9 *indexBuffer, std::uint32_t first,
    std::uint32_t triangleCount, std::uint32_t minimumVertexIndex,
    std::uint32_t vertexEnd) {
  if (!m_pDevice)
    return;
  // Without an index buffer `first` counts vertices; with one it counts indices, and the two
  // vertex limits come into use.
  if (!indexBuffer) {
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, first, triangleCount);
    return;
  }
  // The comparison is by context address. Code that calls SetIndices on the device within a scene
  // has to reset this pointer too, or the next draw will skip the call it needs.
  if (indexBuffer != m_pLastIndexBuffer) {
    m_pDevice->SetIndices(indexBuffer->GetIndexBuffer());
    m_pLastIndexBuffer = indexBuffer;
  }
  // The vertex range excludes its end: a minimum of 10 and an end of 50 make 40 vertices.
  m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, minimumVertexIndex,
                                  vertexEnd - minimumVertexIndex, first,
                                  triangleCount);
}

bool CDeviceContextD3D9::Present() {
  if (!m_pDevice)
    return false;
  // Only a lost device leads into the wait, which can block for a long time and whose result
  // becomes this one. After it the device may be a different object, so callers should fetch
  // device pointers again.
  const HRESULT result = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
  if (SUCCEEDED(result))
    return true;
  if (result != D3DERR_DEVICELOST)
    return false;
  return WaitForLostDevice();
}

bool CDeviceContextD3D9::WaitForLostDevice() {
  const auto &table = CDeviceD3D9::GetStaticBindingTable();
  // The binding is looked up for each call, because messages handled during the wait and the
  // recompilation may change it. Its two flags mark the stage of the wait: true and false at the
  // start, both false in each round, false and true after the reset.
  const auto usableCallback = [this, &table]() -> DeviceResetFunction {
    const auto *callback =
        GetBoundContextAs<CCallbackContext<DeviceResetFunction>>(
            this, table.OnDeviceReset);
    return callback ? callback->GetCallable() : nullptr;
  };
  // Dereferences without a test, so it may be called only right after usableCallback has returned
  // a function.
  const auto callbackContext = [this, &table]() -> const CContext & {
    return *GetBoundContextAs<CContext>(this, table.OnDeviceReset);
  };

  DWORD wait = kWaitMilliseconds;
  if (DeviceResetFunction callback = usableCallback())
    if (!callback(wait, callbackContext(), true, false))
      return false;

  {
    // The wait holds its own reference to the lost device.
    m_pDevice->AddRef();
    CComReference<IDirect3DDevice9> device(m_pDevice);
    // D3D_OK goes to the reset at once, as D3DERR_DEVICENOTRESET does in
    // the cycle; an answer other than D3DERR_DEVICELOST in the cycle is an
    // error that no wait mends.
    bool ready = device->TestCooperativeLevel() == D3D_OK;
    while (!ready) {
      const HRESULT level = device->TestCooperativeLevel();
      if (level == D3D_OK || level == D3DERR_DEVICENOTRESET)
        break;
      if (level != D3DERR_DEVICELOST)
        return false;
      // The window and its manager are looked up in each round, because handling messages can
      // remove either. Without them nothing would keep the window responsive, so the wait is given
      // up.
      auto *window = GetBoundContextAs<CContext>(
          this, CDevice::GetStaticBindingTable().Window);
      auto *manager =
          window
              ? GetBoundContextAs<CWindowManagerContext>(
                    window, CWindowBase::GetStaticBindingTable().WindowManager)
              : nullptr;
      if (!manager)
        return false;
      PumpWindowMessages(*manager);
      // Set again in each round because the callback may have altered it in the last one.
      wait = kWaitMilliseconds;
      if (DeviceResetFunction callback = usableCallback()) {
        if (!callback(wait, callbackContext(), false, false))
          return false;
        // A callback that sets the wait to 0 has the device polled again at once, without the
        // pause.
        if (wait == 0)
          continue;
      }
      // No handles are passed, so the pause ends on a window message or when the time is up.
      MsgWaitForMultipleObjects(0, nullptr, TRUE, wait, kWakeMask);
    }
  }

  // This context and every context that depends on it are decompiled and
  // compiled again before the call returns; nothing held before this line
  // is valid after it.
  QueueStateUpdate(this, ORVCS_RESOLVED);
  // A reset that made no device is no success to report.
  if (!m_pDevice)
    return false;
  // The callback has the last word: if it returns false here, Present reports failure although a
  // new device exists. The wait value passed is a dummy that is not read afterwards.
  if (DeviceResetFunction callback = usableCallback()) {
    DWORD none = 0;
    return callback(none, callbackContext(), false, true);
  }
  return true;
}

// ---- Factory contexts.

CDeviceContextD3D9 &
RequireParentDeviceContextD3D9(const CFactoryContext &context) {
  // A missing parent and a parent of another class both give null here and end in the same
  // exception, so callers can use the returned reference without a test.
  auto *parent =
      dynamic_cast<CDeviceContextD3D9 *>(context.GetParentDeviceContext());
  if (!parent)
    throw CCausalException("Failed to compile the factory context at " +
                               context.GetPathString() + ".",
                           "The parent context is not a " +
                               GetRuntimeClassName(typeid(CDeviceContextD3D9)) +
                               ".");
  return *parent;
}
