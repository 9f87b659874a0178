// Device9.cpp: Direct3DCreate9, the Direct3D 9 object, and the device's
// creation, resources, state, state blocks, present and loss. Draws are in
// Draw9.cpp.
#include "platform/src/d3d9/Device9.h"

#include "platform/src/common/FailureInjection.h"
#include "platform/src/d3d11/D3D11Testing.h"
#include "platform/src/dxgi/FormatTable.h"
#include "platform/src/win32/WindowAccess.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>

namespace platform::d3d9 {
namespace {

using detail::Fails;

// Doubles p until it reaches v: 300 gives 512, 256 stays 256 and 0 gives 1. Stopping at 0x80000000
// keeps the shift from wrapping to 0, which would loop for ever; larger values come back too small
// but are still far above the size limits tested afterwards.
UINT NextPowerOfTwo(UINT v) {
  UINT p = 1;
  while (p < v && p < 0x80000000u)
    p <<= 1;
  return p;
}

// Counts the levels down to 1 x 1 x 1, led by the largest side. For 256 x 64 that is eight
// halvings of 256 plus the top level, so 9. Sizes of 0 or 1 give a single level.
UINT FullChain(UINT width, UINT height, UINT depth) {
  UINT size = std::max({width, height, depth});
  UINT levels = 1;
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

// Both limits are reported by MakeCaps9 and enforced when resources are made, so the caps and the
// checks can't drift apart.
constexpr UINT kMaxTextureSize = 8192;
constexpr UINT kMaxVolumeSize = 2048;

// From two samples up, the enum value is the sample count itself: D3DMULTISAMPLE_4_SAMPLES gives
// 4. NONE and NONMASKABLE both mean one sample here. Callers pass the type through SamplesAllowed
// first.
UINT SampleCount(D3DMULTISAMPLE_TYPE type) {
  return type <= D3DMULTISAMPLE_NONMASKABLE ? 1u : static_cast<UINT>(type);
}

// Accepts one, two, four and eight samples; counts in between, such as three, are refused although
// the enum has them.
bool SamplesAllowed(D3DMULTISAMPLE_TYPE type) {
  return type == D3DMULTISAMPLE_NONE || type == D3DMULTISAMPLE_NONMASKABLE ||
         type == D3DMULTISAMPLE_2_SAMPLES || type == D3DMULTISAMPLE_4_SAMPLES ||
         type == D3DMULTISAMPLE_8_SAMPLES;
}

// A D3DCOLOR holds alpha in the top byte, then red, green and blue, while SColor wants red first.
// 0x80FF0000 becomes (1, 0, 0, 128/255).
d3d11::SColor ColorOf(D3DCOLOR c) {
  d3d11::SColor color;
  color.rgba[0] = ((c >> 16) & 0xFF) / 255.0f;
  color.rgba[1] = ((c >> 8) & 0xFF) / 255.0f;
  color.rgba[2] = (c & 0xFF) / 255.0f;
  color.rgba[3] = ((c >> 24) & 0xFF) / 255.0f;
  return color;
}

// Writes `color` into the texels of `rect` (clipped to the level) through
// the format's encoder.
void FillRect(CDevice9 &device, CImage9 &image, UINT level, RECT rect,
              const d3d11::SColor &color) {
  // The clip is done on signed values, so a rectangle that starts left of or above the level is
  // cut to 0 rather than wrapping when it is later cast to UINT.
  rect.left = std::max<LONG>(rect.left, 0);
  rect.top = std::max<LONG>(rect.top, 0);
  rect.right =
      std::min<LONG>(rect.right, static_cast<LONG>(image.Width(level)));
  rect.bottom =
      std::min<LONG>(rect.bottom, static_cast<LONG>(image.Height(level)));
  // A rectangle wholly outside the level ends up empty or reversed here. Leaving now keeps the
  // unsigned width and height below from turning into huge numbers.
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return;
  const UINT width = static_cast<UINT>(rect.right - rect.left);
  const UINT height = static_cast<UINT>(rect.bottom - rect.top);
  // Without a channel layout there is nothing to encode with, and a compressed block can't be
  // written one texel at a time. Both cases return without a word to the caller.
  const auto &info = dxgi::FormatInfo(image.Format().view);
  if (info.layout.count == 0 || image.Format().block != 1)
    return;
  const UINT rowBytes = width * info.layout.bytes;
  std::vector<detail::SFloat4> pixels(
      width, detail::SFloat4{color.rgba[0], color.rgba[1], color.rgba[2],
                             color.rgba[3]});
  std::vector<BYTE> bytes(std::size_t(rowBytes) * height);
  // The colour is the same in each row, so one row is encoded and then copied to the rest, which
  // is why the loop starts at 1.
  detail::EncodeChannelRow(info.layout, pixels.data(), width, bytes.data());
  for (UINT y = 1; y < height; ++y)
    std::memcpy(bytes.data() + std::size_t(y) * rowBytes, bytes.data(),
                rowBytes);
  // Right, bottom and back are exclusive, so a back of 1 covers the single slice.
  const D3D11_BOX box{
      static_cast<UINT>(rect.left),  static_cast<UINT>(rect.top),    0,
      static_cast<UINT>(rect.right), static_cast<UINT>(rect.bottom), 1};
  device.Context().UpdateSubresource(image.Resource(), level, &box,
                                     bytes.data(), rowBytes, 0);
}

} // namespace

// ---- Caps and formats.

D3DCAPS9 MakeCaps9(D3DDEVTYPE type) {
  // The caps come partly from the testing configuration as it stands at this moment. CreateDevice
  // stores the result in the device, whose own checks use that copy.
  const STesting9 &t = Testing9();
  D3DCAPS9 caps{};
  caps.DeviceType = type;
  caps.Caps2 = 0x40000000; // D3DCAPS2_CANAUTOGENMIPMAP
  caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE |
                               D3DPRESENT_INTERVAL_ONE |
                               D3DPRESENT_INTERVAL_TWO;
  caps.DevCaps = 0x00010000 | 0x00080000; // HWTRANSFORMANDLIGHT, PUREDEVICE
  caps.RasterCaps = 0x01000000 | 0x02000000 | 0x04000000; // scissor, biases
  caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
  caps.SrcBlendCaps = caps.DestBlendCaps = 0x3FFF;
  caps.TextureCaps = t.roundToPowersOfTwo ? 0x00000002 : 0; // POW2
  caps.TextureFilterCaps = caps.VolumeTextureFilterCaps = 0x03030700;
  caps.TextureAddressCaps = caps.VolumeTextureAddressCaps = 0x3F;
  // Uses the same limits as MakeTexture and MakeSurface.
  caps.MaxTextureWidth = caps.MaxTextureHeight = kMaxTextureSize;
  caps.MaxVolumeExtent = kMaxVolumeSize;
  caps.MaxTextureRepeat = 8192;
  caps.MaxTextureAspectRatio = kMaxTextureSize;
  caps.MaxAnisotropy = 16;
  caps.MaxVertexW = 1e10f;
  caps.StencilCaps = 0x1FF;
  caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = 8;
  caps.MaxPointSize = 256.0f;
  caps.MaxPrimitiveCount = 0x00FFFFFF;
  caps.MaxVertexIndex = 0x00FFFFFF;
  caps.MaxStreams = 16;
  // SetStreamSource refuses strides above this value.
  caps.MaxStreamStride = 508;
  caps.VertexShaderVersion = t.vertexShaderVersion;
  // The same count bounds SetVertexShaderConstantF and its getter.
  caps.MaxVertexShaderConst = kVertexFloats9;
  caps.PixelShaderVersion = t.pixelShaderVersion;
  caps.PixelShader1xMaxValue = 65504.0f;
  caps.NumberOfAdaptersInGroup = 1;
  caps.DeclTypes = 0x3FF;
  // SetRenderTarget compares its index with this number and also with its own limit of four, so a
  // larger setting adds no targets.
  caps.NumSimultaneousRTs = t.simultaneousTargets;
  caps.StretchRectFilterCaps = 0x03000300;
  caps.VS20Caps = {1, 24, 32, 4};
  caps.PS20Caps = {0x1F, 24, 32, 4, 512};
  caps.VertexTextureFilterCaps = 0x03000300;
  caps.MaxVShaderInstructionsExecuted = 0xFFFF;
  caps.MaxPShaderInstructionsExecuted = 0xFFFF;
  caps.MaxVertexShader30InstructionSlots = 32768;
  caps.MaxPixelShader30InstructionSlots = 32768;
  return caps;
}

// The one place that decides whether a format can be used in a given way; CheckDeviceFormat and
// resource creation share it, so what is announced and what is accepted agree. A format refused by
// the testing API is turned away before the table is consulted.
bool Supports9(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type) {
  if (Refused9(format, usage))
    return false;
  const SFormat9 *f = FindFormat9(format);
  if (!f)
    return false;
  if (usage & D3DUSAGE_DEPTHSTENCIL) {
    if (!f->depth)
      return false;
    // INTZ is the one depth format a texture can have.
    if (type == D3DRTYPE_TEXTURE)
      return f->sampledDepth;
    // The remaining depth formats exist as plain surfaces alone, so a volume texture is refused
    // here.
    return type == D3DRTYPE_SURFACE;
  }
  // A depth format asked for without depth-stencil usage is refused, INTZ included.
  if (f->depth)
    return false;
  // Volume textures can't be render targets, even in a format that otherwise could.
  if ((usage & D3DUSAGE_RENDERTARGET) &&
      (!f->renderTarget || type == D3DRTYPE_VOLUMETEXTURE))
    return false;
  return true;
}

// ---- The Direct3D object.

CDirect3D9::CDirect3D9() : ComObject({IID_IDirect3D9}) {}

HRESULT CDirect3D9::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE *pMode) {
  HRESULT hr = S_OK;
  // Injected failures come before the argument checks, so a test gets its own error code whatever
  // it passes. The other methods that call Fails after clearing their out pointer leave the caller
  // with null in that case.
  if (Fails("IDirect3D9::GetAdapterDisplayMode", &hr))
    return hr;
  if (Adapter != 0 || !pMode)
    return D3DERR_INVALIDCALL;
  int width = 0, height = 0;
  // The size is the real screen's; the refresh rate and the format are fixed.
  win32::GetScreenSize(&width, &height);
  *pMode = {static_cast<UINT>(width), static_cast<UINT>(height), 60,
            D3DFMT_X8R8G8B8};
  return D3D_OK;
}

// The device type and adapter format don't affect the answer. The result may be D3DOK_NOAUTOGEN,
// which is a success code, so a caller that wants generated mip levels must compare against it
// rather than test SUCCEEDED.
HRESULT CDirect3D9::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE /*DeviceType*/,
                                      D3DFORMAT /*AdapterFormat*/, DWORD Usage,
                                      D3DRESOURCETYPE RType,
                                      D3DFORMAT CheckFormat) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3D9::CheckDeviceFormat", &hr))
    return hr;
  if (Adapter != 0)
    return D3DERR_INVALIDCALL;
  if (!Supports9(CheckFormat, Usage, RType))
    return D3DERR_NOTAVAILABLE;
  if (Usage & D3DUSAGE_AUTOGENMIPMAP) {
    // Needs no null check: Supports9 has already found this format in the table.
    const SFormat9 *f = FindFormat9(CheckFormat);
    // Levels are generated for formats that can be render targets, so the others, and plain
    // surfaces, answer that they can't have them. MakeTexture applies the same format rule and
    // then makes one level.
    if (Testing9().noAutoGen.count(CheckFormat) || !f->renderTarget ||
        RType == D3DRTYPE_SURFACE)
      return D3DOK_NOAUTOGEN;
  }
  return D3D_OK;
}

// The quality count is set to 0 before anything can fail and to 1 on success. One level means that
// quality 0 alone is valid, which is why the create methods refuse a higher quality.
HRESULT CDirect3D9::CheckDeviceMultiSampleType(
    UINT Adapter, D3DDEVTYPE /*DeviceType*/, D3DFORMAT SurfaceFormat,
    BOOL /*Windowed*/, D3DMULTISAMPLE_TYPE MultiSampleType,
    DWORD *pQualityLevels) {
  if (pQualityLevels)
    *pQualityLevels = 0;
  if (Adapter != 0)
    return D3DERR_INVALIDCALL;
  const SFormat9 *f = FindFormat9(SurfaceFormat);
  if (!f || !SamplesAllowed(MultiSampleType) || (!f->renderTarget && !f->depth))
    return D3DERR_NOTAVAILABLE;
  if (pQualityLevels)
    *pQualityLevels = 1;
  return D3D_OK;
}

// The caps are built afresh per call, so a changed testing setting shows here at once, though not
// in devices that already exist.
HRESULT CDirect3D9::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType,
                                  D3DCAPS9 *pCaps) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3D9::GetDeviceCaps", &hr))
    return hr;
  if (Adapter != 0 || !pCaps)
    return D3DERR_INVALIDCALL;
  *pCaps = MakeCaps9(DeviceType);
  return D3D_OK;
}

// Checks and completes the presentation parameters, makes an executor, then a device around it.
// The out pointer is cleared before anything else can fail, and the caller's parameters are
// written back, with defaults filled in, only once the device is ready.
HRESULT CDirect3D9::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType,
                                 HWND hFocusWindow, DWORD BehaviorFlags,
                                 D3DPRESENT_PARAMETERS *pPresentationParameters,
                                 IDirect3DDevice9 **ppReturnedDeviceInterface) {
  if (!ppReturnedDeviceInterface)
    return D3DERR_INVALIDCALL;
  *ppReturnedDeviceInterface = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3D9::CreateDevice", &hr))
    return hr;
  if (Adapter != 0 || !pPresentationParameters)
    return D3DERR_INVALIDCALL;
  // Work goes on in a copy, so a refused call leaves the caller's structure as it was.
  D3DPRESENT_PARAMETERS p = *pPresentationParameters;
  if (!p.hDeviceWindow)
    p.hDeviceWindow = hFocusWindow;
  if (!win32::IsLiveWindow(p.hDeviceWindow))
    return D3DERR_INVALIDCALL;
  // A windowed device takes missing sizes from the client area: with 800 x 600 and a width of 0,
  // the width becomes 800. An empty client area counts as 1 x 1, since a zero-sized back buffer
  // can't be made. Full screen has no such defaults and must name its size.
  if (p.Windowed) {
    int width = 0, height = 0;
    win32::GetClientSize(p.hDeviceWindow, &width, &height);
    if (p.BackBufferWidth == 0)
      p.BackBufferWidth = static_cast<UINT>(std::max(width, 1));
    if (p.BackBufferHeight == 0)
      p.BackBufferHeight = static_cast<UINT>(std::max(height, 1));
    if (p.BackBufferFormat == D3DFMT_UNKNOWN)
      p.BackBufferFormat = D3DFMT_X8R8G8B8;
  } else if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
    return D3DERR_INVALIDCALL;
  }
  // Full screen gets no default format, so D3DFMT_UNKNOWN fails here unless the device is
  // windowed.
  if (p.BackBufferFormat != D3DFMT_X8R8G8B8 &&
      p.BackBufferFormat != D3DFMT_A8R8G8B8)
    return D3DERR_INVALIDCALL;
  if (p.BackBufferCount == 0)
    p.BackBufferCount = 1;
  // The swap effect must lie between DISCARD and COPY, so a zeroed structure that never set it is
  // refused.
  if (p.BackBufferCount > 3 || p.SwapEffect < D3DSWAPEFFECT_DISCARD ||
      p.SwapEffect > D3DSWAPEFFECT_COPY)
    return D3DERR_INVALIDCALL;
  // Multisampling goes with the discard swap effect alone, and quality 0 is the one level
  // CheckDeviceMultiSampleType reports.
  if (!SamplesAllowed(p.MultiSampleType) ||
      (p.MultiSampleType != D3DMULTISAMPLE_NONE &&
       p.SwapEffect != D3DSWAPEFFECT_DISCARD) ||
      p.MultiSampleQuality > 0)
    return D3DERR_INVALIDCALL;
  // Tested now, so that a bad format gives an invalid call before an executor is created.
  if (p.EnableAutoDepthStencil &&
      !Supports9(p.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL,
                 D3DRTYPE_SURFACE))
    return D3DERR_INVALIDCALL;
  if (p.BackBufferWidth > kMaxTextureSize ||
      p.BackBufferHeight > kMaxTextureSize)
    return D3DERR_INVALIDCALL;
  // Direct3D 9 samples pixels at integer coordinates and allows a depth
  // surface larger than its targets.
  d3d11::SExecutorOptions options;
  // Both options must be chosen before the executor exists, as they are passed to its creation.
  options.integerPixelCentres = true;
  options.depthLargerThanTargets = true;
  std::unique_ptr<d3d11::IDeviceExecutor> executor =
      d3d11::CreateDeviceExecutor(options);
  if (!executor)
    return D3DERR_NOTAVAILABLE;
  // The device takes over the executor and adds a reference to this object, so the application may
  // release its IDirect3D9 first.
  auto *device =
      new CDevice9(this, std::move(executor), DeviceType, hFocusWindow,
                   BehaviorFlags, p, MakeCaps9(DeviceType));
  hr = device->Initialize();
  if (FAILED(hr)) {
    // A device that failed half-way is dropped through Release, whose destructor frees whatever
    // Initialize had already made.
    device->Release();
    return hr;
  }
  // Counted after Initialize, so failed attempts don't show in D3D9DevicesCreated.
  ++Testing9().devicesCreated;
  *pPresentationParameters = p;
  *ppReturnedDeviceInterface = device;
  return D3D_OK;
}

} // namespace platform::d3d9

// A wrong SDK version and an injected failure look the same to the caller: the function returns a
// pointer, so the injected code in hr has nowhere to go.
IDirect3D9 *WINAPI Direct3DCreate9(UINT SDKVersion) {
  HRESULT hr = S_OK;
  if (platform::detail::ConsumeInjectedFailure("Direct3DCreate9", &hr) ||
      SDKVersion != D3D_SDK_VERSION)
    return nullptr;
  return new platform::d3d9::CDirect3D9();
}

namespace platform::d3d9 {

// ---- The device.

CDevice9::CDevice9(CDirect3D9 *d3d,
                   std::unique_ptr<d3d11::IDeviceExecutor> executor,
                   D3DDEVTYPE type, HWND focus, DWORD flags,
                   const D3DPRESENT_PARAMETERS &parameters,
                   const D3DCAPS9 &caps)
    : m_d3d(d3d), m_executor(std::move(executor)), m_type(type), m_focus(focus),
      m_flags(flags), m_parameters(parameters), m_caps(caps) {
  // Paired with the Release at the end of the destructor.
  m_d3d->AddRef();
  SetDefaultStates();
}

// Second half of construction, kept apart from the constructor because it can fail. It makes the
// back buffer and, if asked for, the depth surface, binds them as the current targets and brings
// the copies of the translated states in line. It must succeed before the device is handed out.
HRESULT CDevice9::Initialize() {
  CSurface9 *backBuffer = nullptr;
  HRESULT hr = MakeSurface(
      m_parameters.BackBufferWidth, m_parameters.BackBufferHeight,
      m_parameters.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
      SampleCount(m_parameters.MultiSampleType), &backBuffer);
  if (FAILED(hr))
    return hr;
  // The order matters: m_backBuffer takes hold of the surface before the reference from its
  // creation is given up. Released first, the surface could be gone before it is bound below.
  m_backBuffer.Set(backBuffer);
  backBuffer->Release();
  m_state.targets[0].Set(backBuffer);
  ResetViewportTo(*backBuffer);
  if (m_parameters.EnableAutoDepthStencil) {
    CSurface9 *depth = nullptr;
    // The depth surface takes the size and sample count of the back buffer, so that the two can be
    // bound together.
    hr = MakeSurface(
        m_parameters.BackBufferWidth, m_parameters.BackBufferHeight,
        m_parameters.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL,
        D3DPOOL_DEFAULT, SampleCount(m_parameters.MultiSampleType), &depth);
    if (FAILED(hr))
      return hr;
    m_autoDepth.Set(depth);
    depth->Release();
    m_state.depthStencil.Set(depth);
    // SetDefaultStates left depth testing off; a device that comes with its own depth surface
    // starts with it on.
    m_state.renderStates[D3DRS_ZENABLE] = D3DZB_TRUE;
  }
  // Copied last, after the change to ZENABLE, so that the translated copies and the live states
  // start out equal.
  std::memcpy(m_translatedStates, m_state.renderStates,
              sizeof m_translatedStates);
  std::memcpy(m_translatedSamplers, m_state.samplerStates,
              sizeof m_translatedSamplers);
  return D3D_OK;
}

CDevice9::~CDevice9() {
  // The order of teardown matters. The recording, the state and the two surfaces hold references
  // to device objects, so they are let go while the executor still exists.
  m_recording.reset();
  m_state = SState9{};
  m_backBuffer.Set(nullptr);
  m_autoDepth.Set(nullptr);
  // Cached state objects are owned by the executor's side and are destroyed through it, so this
  // must come before m_executor.reset().
  for (auto &cache : m_stateCache)
    for (auto &bucket : cache)
      for (SStateEntry &entry : bucket.second)
        m_executor->DestroyState(entry.state);
  m_executor.reset();
  // Comes last and may destroy the Direct3D object if the application has already let go of it.
  m_d3d->Release();
}

// Writes the starting values of the render and sampler states. It assigns the states named here
// and no others; the rest keep the value that m_state was constructed with.
void CDevice9::SetDefaultStates() {
  DWORD *rs = m_state.renderStates;
  const float one = 1.0f;
  // Render states are DWORDs, and those with a float meaning hold the float's bits. 1.0f is stored
  // as 0x3F800000, not as the integer 1.
  DWORD oneBits;
  std::memcpy(&oneBits, &one, 4);
  // Initialize changes this when the device has an automatic depth surface.
  rs[D3DRS_ZENABLE] = D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = 2;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGDENSITY] = oneBits;
  rs[D3DRS_FOGEND] = oneBits;
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] =
      D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_POINTSIZE] = oneBits;
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  // One mask per render target, four in all, with the four channel bits set so that red, green,
  // blue and alpha are written.
  rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] =
      rs[D3DRS_COLORWRITEENABLE2] = rs[D3DRS_COLORWRITEENABLE3] = 0xF;
  rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] =
      rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  // Applies to each sampler slot, vertex and pixel alike.
  for (auto &sampler : m_state.samplerStates) {
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] =
        sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[D3DSAMP_MAXANISOTROPY] = 1;
  }
}

// Makes viewport and scissor cover the whole surface with depth from 0 to 1. It runs when target 0
// is set, so an application has to set its own viewport after that call, not before.
void CDevice9::ResetViewportTo(const CSurface9 &surface) {
  m_state.viewport = {0, 0, surface.Width(), surface.Height(), 0.0f, 1.0f};
  m_state.scissor = {0, 0, static_cast<LONG>(surface.Width()),
                     static_cast<LONG>(surface.Height())};
}

// Answers for IUnknown and IDirect3DDevice9. The out pointer is null on E_NOINTERFACE, and success
// adds a reference the caller must release.
HRESULT CDevice9::QueryInterface(REFIID riid, void **ppvObject) {
  if (!ppvObject)
    return E_POINTER;
  *ppvObject = nullptr;
  if (!IsEqualGUID(riid, IID_IUnknown) &&
      !IsEqualGUID(riid, IID_IDirect3DDevice9))
    return E_NOINTERFACE;
  AddRef();
  *ppvObject = static_cast<IDirect3DDevice9 *>(this);
  return S_OK;
}

ULONG CDevice9::AddRef() { return ++m_count; }

ULONG CDevice9::Release() {
  // The count is kept in a local because the member is gone once delete has run.
  const ULONG count = --m_count;
  if (count == 0)
    delete this;
  return count;
}

// Reports how far a lost device has come. With a script of lostAnswers = 2 and
// D3DERR_DEVICENOTRESET after it, the first two calls return D3DERR_DEVICELOST and later ones
// D3DERR_DEVICENOTRESET. Without a script a lost device is ready for reset at once.
HRESULT CDevice9::TestCooperativeLevel() {
  if (!m_lost)
    return D3D_OK;
  const STesting9 &t = Testing9();
  if (!t.lossScripted)
    return D3DERR_DEVICENOTRESET;
  if (m_lostAnswers < t.lostAnswers) {
    ++m_lostAnswers;
    return D3DERR_DEVICELOST;
  }
  // A script that ends in D3D_OK brings the device back from here, without a reset; other endings
  // leave it lost.
  if (t.afterLoss == D3D_OK)
    m_lost = false;
  return t.afterLoss;
}

HRESULT CDevice9::GetDirect3D(IDirect3D9 **ppD3D9) {
  if (!ppD3D9)
    return D3DERR_INVALIDCALL;
  *ppD3D9 = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::GetDirect3D", &hr))
    return hr;
  // The caller owns this reference, apart from the one the device holds for itself.
  m_d3d->AddRef();
  *ppD3D9 = m_d3d;
  return D3D_OK;
}

HRESULT CDevice9::GetDeviceCaps(D3DCAPS9 *pCaps) {
  if (!pCaps)
    return D3DERR_INVALIDCALL;
  *pCaps = m_caps;
  return D3D_OK;
}

HRESULT
CDevice9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) {
  if (!pParameters)
    return D3DERR_INVALIDCALL;
  HRESULT hr = S_OK;
  // On an injected failure the structure is zeroed, so the caller doesn't read stale values.
  if (Fails("IDirect3DDevice9::GetCreationParameters", &hr)) {
    *pParameters = {};
    return hr;
  }
  *pParameters = {0, m_type, m_focus, m_flags};
  return D3D_OK;
}

// The device has a single back-buffer surface. An index below BackBufferCount is accepted and
// gives that same surface, so with a count of 3 the indexes 0, 1 and 2 return equal pointers, each
// with a reference of its own.
HRESULT CDevice9::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer,
                                D3DBACKBUFFER_TYPE Type,
                                IDirect3DSurface9 **ppBackBuffer) {
  if (!ppBackBuffer)
    return D3DERR_INVALIDCALL;
  *ppBackBuffer = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::GetBackBuffer", &hr))
    return hr;
  if (iSwapChain != 0 || iBackBuffer >= m_parameters.BackBufferCount ||
      Type != D3DBACKBUFFER_TYPE_MONO)
    return D3DERR_INVALIDCALL;
  m_backBuffer->AddRef();
  *ppBackBuffer = m_backBuffer.Get();
  return D3D_OK;
}

// Shows the back buffer, after playing any queued test result and waiting for the presentation
// interval. The rectangles and the dirty region are ignored, so the whole back buffer is
// presented.
HRESULT CDevice9::Present(const RECT * /*pSourceRect*/,
                          const RECT * /*pDestRect*/, HWND hDestWindowOverride,
                          const void * /*pDirtyRegion*/) {
  if (m_lost)
    return D3DERR_DEVICELOST;
  // One queued result is used per call on a device that isn't lost. D3D_OK falls through to a real
  // present; another code is returned at once, with nothing shown and the frame record not ended.
  auto &results = Testing9().presentResults;
  if (!results.empty()) {
    const HRESULT result = results.front();
    results.pop_front();
    if (result == D3DERR_DEVICELOST) {
      m_lost = true;
      // Starts the loss script from the beginning for this loss, so a second loss gets its full
      // number of lost answers again.
      m_lostAnswers = 0;
    }
    if (result != D3D_OK)
      return result;
  }
  UINT interval = 0;
  // The default branch covers both D3DPRESENT_INTERVAL_DEFAULT and INTERVAL_ONE, and unknown
  // values too: one refresh.
  switch (m_parameters.PresentationInterval) {
  case D3DPRESENT_INTERVAL_IMMEDIATE:
    interval = 0;
    break;
  case D3DPRESENT_INTERVAL_TWO:
    interval = 2;
    break;
  case D3DPRESENT_INTERVAL_THREE:
    interval = 3;
    break;
  case D3DPRESENT_INTERVAL_FOUR:
    interval = 4;
    break;
  default:
    interval = 1;
  }
  using namespace std::chrono;
  const auto now = steady_clock::now();
  // Pacing assumes 60 refreshes per second, so interval 2 means at least 1/30 s since the last
  // present. The first present has no earlier time to measure from and doesn't wait, and the
  // testing configuration can switch the waiting off.
  if (m_presented && interval > 0 && d3d11::TestingConfig().pacing) {
    const auto due = m_lastPresent + duration_cast<steady_clock::duration>(
                                         duration<double>(interval / 60.0));
    if (now < due)
      std::this_thread::sleep_until(due);
  }
  m_presented = true;
  // The clock is read again rather than reusing now, because the sleep has moved time on; the next
  // interval counts from here.
  m_lastPresent = steady_clock::now();
  HWND window =
      hDestWindowOverride ? hDestWindowOverride : m_parameters.hDeviceWindow;
  Context().Present(m_backBuffer->Image().Resource(), window, interval);
  // Ends the frame after the executor has its present; the flag passes on whether tests want the
  // whole record kept.
  m_record.EndFrame(Testing9().keepWholeRecord);
  return D3D_OK;
}

// ---- Resources.

HRESULT CDevice9::MakeTexture(UINT width, UINT height, UINT depth, UINT levels,
                              DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              D3DRESOURCETYPE type,
                              std::unique_ptr<CImage9> *out) {
  // Shared by CreateTexture and CreateVolumeTexture. It checks the request, settles the size and
  // the number of levels, and fills out on success alone. Pool values above SCRATCH are no pools.
  const SFormat9 *f = FindFormat9(format);
  if (!f || width == 0 || height == 0 || depth == 0 || pool > D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  // Just the target and depth bits are passed on, so other usage bits don't count against the
  // format here.
  if (!Supports9(format,
                 usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), type))
    return D3DERR_INVALIDCALL;
  // Render targets and depth textures live in the default pool alone.
  if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) &&
      pool != D3DPOOL_DEFAULT)
    return D3DERR_INVALIDCALL;
  // A depth texture must ask for depth-stencil usage and may have a single level; 0 is let through
  // here and becomes 1 below.
  if (f->depth && (!(usage & D3DUSAGE_DEPTHSTENCIL) || levels > 1))
    return D3DERR_INVALIDCALL;
  // With generated levels the application can fill level 0 alone, so it may ask for 0 or 1 levels.
  // The system-memory and scratch pools can't have them.
  if (usage & D3DUSAGE_AUTOGENMIPMAP) {
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH || levels > 1)
      return D3DERR_INVALIDCALL;
    // Formats the device cannot generate levels for get one level, as
    // CheckDeviceFormat's D3DOK_NOAUTOGEN announced.
    if (!f->renderTarget || Testing9().noAutoGen.count(format)) {
      // The usage bit is dropped as well as the levels. Otherwise the test below would see it and
      // give the texture a full chain after all.
      usage &= ~static_cast<DWORD>(D3DUSAGE_AUTOGENMIPMAP);
      levels = 1;
    }
  }
  // Rounding comes before the limit test and the level count, since both must see the final size.
  // 300 x 200 becomes 512 x 256 and so has 10 levels instead of 9.
  if (Testing9().roundToPowersOfTwo) {
    width = NextPowerOfTwo(width);
    height = NextPowerOfTwo(height);
    if (type == D3DRTYPE_VOLUMETEXTURE)
      depth = NextPowerOfTwo(depth);
  }
  const UINT limit =
      type == D3DRTYPE_VOLUMETEXTURE ? kMaxVolumeSize : kMaxTextureSize;
  if (width > limit || height > limit || depth > limit)
    return D3DERR_INVALIDCALL;
  // The longest chain this size allows, used both as the default and as the upper bound.
  const UINT chain = FullChain(width, height, depth);
  // The caller asked for 0 or 1 levels but gets the whole chain, which is what generation fills.
  if (usage & D3DUSAGE_AUTOGENMIPMAP)
    levels = chain;
  // Zero levels asks for the full chain, except that depth formats get one level.
  if (levels == 0)
    levels = f->depth ? 1 : chain;
  // 64 x 64 has 7 levels (64, 32, 16, 8, 4, 2, 1), so asking for 8 is refused.
  if (levels > chain)
    return D3DERR_INVALIDCALL;
  auto image = std::make_unique<CImage9>(*this, *f, format, type, width, height,
                                         depth, levels, 1, usage, pool);
  // If this fails, the unique_ptr frees the image and out stays untouched.
  if (!image->Create(NextExecutorName(type == D3DRTYPE_VOLUMETEXTURE
                                          ? testing::DXO_TEXTURE3D
                                          : testing::DXO_TEXTURE2D)))
    return D3DERR_OUTOFVIDEOMEMORY;
  *out = std::move(image);
  return D3D_OK;
}

HRESULT CDevice9::MakeSurface(UINT width, UINT height, D3DFORMAT format,
                              DWORD usage, D3DPOOL pool, UINT samples,
                              CSurface9 **out) {
  *out = nullptr;
  // Shared by the back buffer, the automatic depth surface and the three surface-creating methods.
  // Stand-alone surfaces have no managed pool, and the size limit is that of textures. Since out
  // is cleared first, callers can pass it on after a failure.
  const SFormat9 *f = FindFormat9(format);
  if (!f || width == 0 || height == 0 || width > kMaxTextureSize ||
      height > kMaxTextureSize || pool == D3DPOOL_MANAGED ||
      pool > D3DPOOL_SCRATCH || Refused9(format, usage))
    return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && (!f->renderTarget || f->depth))
    return D3DERR_INVALIDCALL;
  // Depth usage and a depth format must come together: either one without the other is refused.
  if (((usage & D3DUSAGE_DEPTHSTENCIL) != 0) != f->depth)
    return D3DERR_INVALIDCALL;
  // A surface is an image with one slice and one level; the sample count is the one thing textures
  // don't vary.
  auto image =
      std::make_unique<CImage9>(*this, *f, format, D3DRTYPE_SURFACE, width,
                                height, 1, 1, samples, usage, pool);
  if (!image->Create(NextExecutorName(testing::DXO_TEXTURE2D)))
    return D3DERR_OUTOFVIDEOMEMORY;
  *out = new CSurface9(this, std::move(image));
  return D3D_OK;
}

HRESULT CDevice9::CreateTexture(UINT Width, UINT Height, UINT Levels,
                                DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                IDirect3DTexture9 **ppTexture,
                                HANDLE *pSharedHandle) {
  if (!ppTexture)
    return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreateTexture", &hr))
    return hr;
  // Sharing between devices is not offered, so a handle pointer is refused rather than ignored.
  if (pSharedHandle)
    return D3DERR_INVALIDCALL;
  std::unique_ptr<CImage9> image;
  // A depth of 1 makes the volume code serve flat textures. The new texture takes over the image,
  // and the caller gets the reference it was created with.
  hr = MakeTexture(Width, Height, 1, Levels, Usage, Format, Pool,
                   D3DRTYPE_TEXTURE, &image);
  if (FAILED(hr))
    return hr;
  *ppTexture = new CTexture9(this, std::move(image));
  return D3D_OK;
}

HRESULT CDevice9::CreateVolumeTexture(UINT Width, UINT Height, UINT Depth,
                                      UINT Levels, DWORD Usage,
                                      D3DFORMAT Format, D3DPOOL Pool,
                                      IDirect3DVolumeTexture9 **ppVolumeTexture,
                                      HANDLE *pSharedHandle) {
  if (!ppVolumeTexture)
    return D3DERR_INVALIDCALL;
  *ppVolumeTexture = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreateVolumeTexture", &hr))
    return hr;
  // Refused here before MakeTexture, so a volume can't be asked for as a target or depth buffer
  // whatever its format.
  if (pSharedHandle ||
      (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    return D3DERR_INVALIDCALL;
  std::unique_ptr<CImage9> image;
  hr = MakeTexture(Width, Height, Depth, Levels, Usage, Format, Pool,
                   D3DRTYPE_VOLUMETEXTURE, &image);
  if (FAILED(hr))
    return hr;
  *ppVolumeTexture = new CVolumeTexture9(this, std::move(image));
  return D3D_OK;
}

// The vertex format code is ignored: a buffer is plain bytes, and the layout comes from the vertex
// declaration.
HRESULT CDevice9::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD /*FVF*/,
                                     D3DPOOL Pool,
                                     IDirect3DVertexBuffer9 **ppVertexBuffer,
                                     HANDLE *pSharedHandle) {
  if (!ppVertexBuffer)
    return D3DERR_INVALIDCALL;
  *ppVertexBuffer = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreateVertexBuffer", &hr))
    return hr;
  if (Length == 0 || pSharedHandle || Pool > D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  auto *buffer = new CVertexBuffer9(this, Length, Usage, Pool);
  // Creation is in two steps, and when the second fails the object is dropped through its own
  // reference count. The out pointer has been null since the start, so the caller never sees the
  // failed buffer.
  if (!buffer->Create()) {
    buffer->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *ppVertexBuffer = buffer;
  return D3D_OK;
}

HRESULT CDevice9::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format,
                                    D3DPOOL Pool,
                                    IDirect3DIndexBuffer9 **ppIndexBuffer,
                                    HANDLE *pSharedHandle) {
  if (!ppIndexBuffer)
    return D3DERR_INVALIDCALL;
  *ppIndexBuffer = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreateIndexBuffer", &hr))
    return hr;
  // Indices are 16 or 32 bits wide; another format is an invalid call.
  if (Length == 0 || pSharedHandle || Pool > D3DPOOL_SCRATCH ||
      (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  auto *buffer = new CIndexBuffer9(this, Length, Usage, Format, Pool);
  if (!buffer->Create()) {
    buffer->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *ppIndexBuffer = buffer;
  return D3D_OK;
}

HRESULT CDevice9::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                     D3DMULTISAMPLE_TYPE MultiSample,
                                     DWORD MultisampleQuality,
                                     BOOL /*Lockable*/,
                                     IDirect3DSurface9 **ppSurface,
                                     HANDLE *pSharedHandle) {
  if (!ppSurface)
    return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreateRenderTarget", &hr))
    return hr;
  if (pSharedHandle || !SamplesAllowed(MultiSample) || MultisampleQuality > 0)
    return D3DERR_INVALIDCALL;
  // MakeSurface sets this to null before its checks, so copying it to the caller is right on
  // failure as well as on success.
  CSurface9 *surface = nullptr;
  hr = MakeSurface(Width, Height, Format, D3DUSAGE_RENDERTARGET,
                   D3DPOOL_DEFAULT, SampleCount(MultiSample), &surface);
  *ppSurface = surface;
  return hr;
}

HRESULT CDevice9::CreateDepthStencilSurface(
    UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
    DWORD MultisampleQuality, BOOL /*Discard*/, IDirect3DSurface9 **ppSurface,
    HANDLE *pSharedHandle) {
  if (!ppSurface)
    return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreateDepthStencilSurface", &hr))
    return hr;
  // The sample type is checked before SampleCount turns it into a number, as that function would
  // pass odd counts through.
  if (pSharedHandle || !SamplesAllowed(MultiSample) || MultisampleQuality > 0)
    return D3DERR_INVALIDCALL;
  CSurface9 *surface = nullptr;
  hr = MakeSurface(Width, Height, Format, D3DUSAGE_DEPTHSTENCIL,
                   D3DPOOL_DEFAULT, SampleCount(MultiSample), &surface);
  *ppSurface = surface;
  return hr;
}

HRESULT CDevice9::CreateOffscreenPlainSurface(UINT Width, UINT Height,
                                              D3DFORMAT Format, D3DPOOL Pool,
                                              IDirect3DSurface9 **ppSurface,
                                              HANDLE *pSharedHandle) {
  if (!ppSurface)
    return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreateOffscreenPlainSurface", &hr))
    return hr;
  // Plain surfaces are colour surfaces. Usage 0 is passed on, so MakeSurface doesn't ask for
  // render-target support, and it still refuses the managed pool.
  const SFormat9 *f = FindFormat9(Format);
  if (pSharedHandle || !f || f->depth)
    return D3DERR_INVALIDCALL;
  CSurface9 *surface = nullptr;
  hr = MakeSurface(Width, Height, Format, 0, Pool, 1, &surface);
  *ppSurface = surface;
  return hr;
}

// Uploads a system-memory texture into a default-pool texture of the same type, format and size,
// level by level. Both must belong to this device.
HRESULT CDevice9::UpdateTexture(IDirect3DBaseTexture9 *pSourceTexture,
                                IDirect3DBaseTexture9 *pDestinationTexture) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::UpdateTexture", &hr))
    return hr;
  CTextureCommon9 *source = TextureOf(pSourceTexture);
  CTextureCommon9 *destination = TextureOf(pDestinationTexture);
  if (!source || !destination || source->Child().Device() != this ||
      destination->Child().Device() != this)
    return D3DERR_INVALIDCALL;
  CImage9 &from = source->Image();
  CImage9 &to = destination->Image();
  if (from.Pool() != D3DPOOL_SYSTEMMEM || to.Pool() != D3DPOOL_DEFAULT ||
      from.Type() != to.Type() || from.D3DFormat() != to.D3DFormat() ||
      from.Width() != to.Width() || from.Height() != to.Height() ||
      from.Depth() != to.Depth())
    return D3DERR_INVALIDCALL;
  const bool generate = (to.Usage() & D3DUSAGE_AUTOGENMIPMAP) != 0;
  // If the destination generates its own levels, level 0 is copied and the rest are made from it
  // below.
  const UINT levels = generate ? 1 : to.Levels();
  // The source may have more levels than are needed, and the extra ones are ignored; with fewer
  // the copy could not fill the destination.
  if (from.Levels() < levels)
    return D3DERR_INVALIDCALL;
  for (UINT level = 0; level < levels; ++level)
    Context().CopySubresourceRegion(to.Resource(), level, 0, 0, 0,
                                    from.Resource(), level, nullptr);
  // Runs after the copy, because the smaller levels are computed from the new level 0.
  if (generate)
    static_cast<IDirect3DBaseTexture9 *>(pDestinationTexture)
        ->GenerateMipSubLevels();
  return D3D_OK;
}

// Reads a render target back into system memory as a straight copy, with no scaling or conversion,
// so format and size must match. A multisampled source is refused; it has to be resolved with
// StretchRect first.
HRESULT CDevice9::GetRenderTargetData(IDirect3DSurface9 *pRenderTarget,
                                      IDirect3DSurface9 *pDestSurface) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::GetRenderTargetData", &hr))
    return hr;
  auto *source = static_cast<CSurface9 *>(pRenderTarget);
  auto *destination = static_cast<CSurface9 *>(pDestSurface);
  if (!source || !destination || Foreign(source) || Foreign(destination))
    return D3DERR_INVALIDCALL;
  CImage9 &from = source->Image();
  CImage9 &to = destination->Image();
  if (from.Pool() != D3DPOOL_DEFAULT || from.Samples() != 1 ||
      from.Format().depth || to.Pool() != D3DPOOL_SYSTEMMEM ||
      from.D3DFormat() != to.D3DFormat() ||
      source->Width() != destination->Width() ||
      source->Height() != destination->Height())
    return D3DERR_INVALIDCALL;
  Context().CopySubresourceRegion(to.Resource(), destination->Level(), 0, 0, 0,
                                  from.Resource(), source->Level(), nullptr);
  return D3D_OK;
}

// Copies between default-pool surfaces, or resolves a multisampled one. The format test compares
// resource formats, so D24S8 and INTZ, which share R24G8_TYPELESS, count as equal.
HRESULT CDevice9::StretchRect(IDirect3DSurface9 *pSourceSurface,
                              const RECT *pSourceRect,
                              IDirect3DSurface9 *pDestSurface,
                              const RECT *pDestRect,
                              D3DTEXTUREFILTERTYPE /*Filter*/) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::StretchRect", &hr))
    return hr;
  auto *source = static_cast<CSurface9 *>(pSourceSurface);
  auto *destination = static_cast<CSurface9 *>(pDestSurface);
  // A copy of a surface onto itself is refused, even between rectangles that don't meet.
  if (!source || !destination || Foreign(source) || Foreign(destination) ||
      source == destination)
    return D3DERR_INVALIDCALL;
  CImage9 &from = source->Image();
  CImage9 &to = destination->Image();
  if (from.Pool() != D3DPOOL_DEFAULT || to.Pool() != D3DPOOL_DEFAULT ||
      to.Samples() != 1 || from.Format().depth != to.Format().depth)
    return D3DERR_INVALIDCALL;
  const RECT fullSource{0, 0, static_cast<LONG>(source->Width()),
                        static_cast<LONG>(source->Height())};
  const RECT fullDestination{0, 0, static_cast<LONG>(destination->Width()),
                             static_cast<LONG>(destination->Height())};
  const RECT s = pSourceRect ? *pSourceRect : fullSource;
  const RECT d = pDestRect ? *pDestRect : fullDestination;
  // Also turns away empty and reversed rectangles, so the unsigned casts for the box below can't
  // go negative.
  auto inside = [](const RECT &r, const RECT &full) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= full.right && r.bottom <= full.bottom;
  };
  if (!inside(s, fullSource) || !inside(d, fullDestination))
    return D3DERR_INVALIDCALL;
  // Copies and resolves of equal size and format; the layer does not
  // scale.
  if (s.right - s.left != d.right - d.left ||
      s.bottom - s.top != d.bottom - d.top ||
      from.Format().resource != to.Format().resource)
    return D3DERR_INVALIDCALL;
  // A resolve works on a whole subresource, so both rectangles must cover their surfaces entirely
  // and the sizes must match. Depth can't be resolved. RECT is four LONGs without padding, which
  // makes memcmp a fair test of equality.
  if (from.Samples() > 1) {
    if (std::memcmp(&s, &fullSource, sizeof s) != 0 ||
        std::memcmp(&d, &fullDestination, sizeof d) != 0 ||
        source->Width() != destination->Width() ||
        source->Height() != destination->Height() || from.Format().depth)
      return D3DERR_INVALIDCALL;
    // The resource may be typeless, so the resolve is told the typed view format to average in.
    Context().ResolveSubresource(to.Resource(), destination->Level(),
                                 from.Resource(), source->Level(),
                                 from.Format().view);
    return D3D_OK;
  }
  const D3D11_BOX box{
      static_cast<UINT>(s.left),  static_cast<UINT>(s.top),    0,
      static_cast<UINT>(s.right), static_cast<UINT>(s.bottom), 1};
  // The box gives the source area; the destination needs its top-left corner alone, since the
  // sizes are equal.
  Context().CopySubresourceRegion(
      to.Resource(), destination->Level(), static_cast<UINT>(d.left),
      static_cast<UINT>(d.top), 0, from.Resource(), source->Level(), &box);
  return D3D_OK;
}

// Fills a default-pool colour surface. A fill of the whole surface goes through a render-target
// clear when the image has a target view; otherwise the texels are written by FillRect.
HRESULT CDevice9::ColorFill(IDirect3DSurface9 *pSurface, const RECT *pRect,
                            D3DCOLOR color) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::ColorFill", &hr))
    return hr;
  auto *surface = static_cast<CSurface9 *>(pSurface);
  if (!surface || Foreign(surface))
    return D3DERR_INVALIDCALL;
  CImage9 &image = surface->Image();
  if (image.Pool() != D3DPOOL_DEFAULT || image.Format().depth)
    return D3DERR_INVALIDCALL;
  const RECT full{0, 0, static_cast<LONG>(surface->Width()),
                  static_cast<LONG>(surface->Height())};
  const d3d11::SColor value = ColorOf(color);
  if (!pRect || std::memcmp(pRect, &full, sizeof full) == 0) {
    // No view means the surface can't be a target, which is no error: the code falls through to
    // FillRect.
    if (HView view = image.TargetView(surface->Level(), false)) {
      Context().ClearRenderTargetView(view, value);
      return D3D_OK;
    }
  }
  // Writing texels directly doesn't work on a multisampled surface, so a partial fill of one is
  // refused.
  if (image.Samples() > 1)
    return D3DERR_INVALIDCALL;
  FillRect(*this, image, surface->Level(), pRect ? *pRect : full, value);
  return D3D_OK;
}

// ---- Targets, scenes and clears.

HRESULT CDevice9::SetRenderTarget(DWORD RenderTargetIndex,
                                  IDirect3DSurface9 *pRenderTarget) {
  auto *surface = static_cast<CSurface9 *>(pRenderTarget);
  // The index must pass both the caps this device was created with and the four slots of the
  // state. Target 0 can't be unbound; the others accept null.
  if (RenderTargetIndex >= m_caps.NumSimultaneousRTs ||
      RenderTargetIndex >= 4 || (RenderTargetIndex == 0 && !surface) ||
      Foreign(surface))
    return D3DERR_INVALIDCALL;
  // Besides format and pool, the surface must have been made for rendering: it needs the
  // render-target bit or the bit for generated mip levels.
  if (surface && (surface->Image().Format().depth ||
                  surface->Image().Pool() != D3DPOOL_DEFAULT ||
                  !surface->Image().Format().renderTarget ||
                  !(surface->Image().Usage() &
                    (D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP))))
    return D3DERR_INVALIDCALL;
  m_state.targets[RenderTargetIndex].Set(surface);
  // Other targets leave the viewport alone.
  if (RenderTargetIndex == 0)
    ResetViewportTo(*surface);
  return D3D_OK;
}

HRESULT CDevice9::GetRenderTarget(DWORD RenderTargetIndex,
                                  IDirect3DSurface9 **ppRenderTarget) {
  if (!ppRenderTarget)
    return D3DERR_INVALIDCALL;
  *ppRenderTarget = nullptr;
  // An index past the slots is an invalid call, while an empty slot gives D3DERR_NOTFOUND; the out
  // pointer is null in both cases.
  if (RenderTargetIndex >= 4)
    return D3DERR_INVALIDCALL;
  CSurface9 *surface = m_state.targets[RenderTargetIndex].Get();
  if (!surface)
    return D3DERR_NOTFOUND;
  surface->AddRef();
  *ppRenderTarget = surface;
  return D3D_OK;
}

HRESULT CDevice9::SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil) {
  auto *surface = static_cast<CSurface9 *>(pNewZStencil);
  // Null is allowed and unbinds the depth surface. The size isn't compared with the targets here.
  if (Foreign(surface) || (surface && !surface->Image().Format().depth))
    return D3DERR_INVALIDCALL;
  m_state.depthStencil.Set(surface);
  return D3D_OK;
}

HRESULT
CDevice9::GetDepthStencilSurface(IDirect3DSurface9 **ppZStencilSurface) {
  if (!ppZStencilSurface)
    return D3DERR_INVALIDCALL;
  *ppZStencilSurface = nullptr;
  CSurface9 *surface = m_state.depthStencil.Get();
  if (!surface)
    return D3DERR_NOTFOUND;
  surface->AddRef();
  *ppZStencilSurface = surface;
  return D3D_OK;
}

HRESULT CDevice9::BeginScene() {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::BeginScene", &hr))
    return hr;
  // Scenes don't nest. An injected failure above returns before the flag changes, so the scene
  // state stays as it was.
  if (m_inScene)
    return D3DERR_INVALIDCALL;
  m_inScene = true;
  return D3D_OK;
}

HRESULT CDevice9::EndScene() {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::EndScene", &hr))
    return hr;
  if (!m_inScene)
    return D3DERR_INVALIDCALL;
  m_inScene = false;
  return D3D_OK;
}

// Clears the bound targets, depth and stencil as the flags ask. All checks come before the first
// clear, so a refused call changes nothing.
HRESULT CDevice9::Clear(DWORD Count, const D3DRECT *pRects, DWORD Flags,
                        D3DCOLOR Color, float Z, DWORD Stencil) {
  if ((Count > 0 && !pRects) ||
      (Flags & ~static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER |
                                   D3DCLEAR_STENCIL)))
    return D3DERR_INVALIDCALL;
  CSurface9 *depth = m_state.depthStencil.Get();
  // Asking to clear depth or stencil without a depth surface is an error, and this test also
  // guards the use of depth further down.
  if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth)
    return D3DERR_INVALIDCALL;
  if ((Flags & D3DCLEAR_STENCIL) &&
      depth->Image().Format().depthView == DXGI_FORMAT_D16_UNORM)
    return D3DERR_INVALIDCALL;
  if ((Flags & D3DCLEAR_ZBUFFER) && (Z < 0.0f || Z > 1.0f))
    return D3DERR_INVALIDCALL;
  // On a lost device a valid clear succeeds without doing anything; bad arguments have been
  // reported already.
  if (m_lost)
    return D3D_OK;
  // Colour clears cover the viewport, cut by the rectangles.
  const D3DVIEWPORT9 &v = m_state.viewport;
  const RECT viewport{static_cast<LONG>(v.X), static_cast<LONG>(v.Y),
                      static_cast<LONG>(v.X + v.Width),
                      static_cast<LONG>(v.Y + v.Height)};
  if (Flags & D3DCLEAR_TARGET) {
    const d3d11::SColor value = ColorOf(Color);
    for (TBound<CSurface9> &target : m_state.targets) {
      CSurface9 *surface = target.Get();
      if (!surface)
        continue;
      const RECT full{0, 0, static_cast<LONG>(surface->Width()),
                      static_cast<LONG>(surface->Height())};
      // With no rectangles and a viewport that covers the surface, the cheap view clear gives the
      // same result as filling texels.
      const bool whole = Count == 0 && viewport.left <= 0 &&
                         viewport.top <= 0 && viewport.right >= full.right &&
                         viewport.bottom >= full.bottom;
      if (whole || surface->Image().Samples() > 1) {
        if (HView view = surface->Image().TargetView(surface->Level(), false))
          Context().ClearRenderTargetView(view, value);
        continue;
      }
      // Cuts a rectangle to the viewport; FillRect then cuts it to the level. With a viewport 640
      // wide, a rectangle from x = 600 to 700 fills 600 to 640.
      auto fill = [&](RECT r) {
        r.left = std::max(r.left, viewport.left);
        r.top = std::max(r.top, viewport.top);
        r.right = std::min(r.right, viewport.right);
        r.bottom = std::min(r.bottom, viewport.bottom);
        FillRect(*this, surface->Image(), surface->Level(), r, value);
      };
      // No rectangles means the part of the surface inside the viewport. The loop below then runs
      // zero times.
      if (Count == 0)
        fill(full);
      for (DWORD i = 0; i < Count; ++i)
        fill({pRects[i].x1, pRects[i].y1, pRects[i].x2, pRects[i].y2});
    }
  }
  if (Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
    // The Direct3D 9 flag values are translated by name, as the two interfaces number them
    // differently.
    UINT flags = 0;
    if (Flags & D3DCLEAR_ZBUFFER)
      flags |= D3D11_CLEAR_DEPTH;
    if (Flags & D3DCLEAR_STENCIL)
      flags |= D3D11_CLEAR_STENCIL;
    if (HView view = depth->Image().DepthView(depth->Level()))
      Context().ClearDepthStencilView(view, flags, Z,
                                      static_cast<UINT8>(Stencil & 0xFF));
  }
  return D3D_OK;
}

HRESULT CDevice9::SetViewport(const D3DVIEWPORT9 *pViewport) {
  if (!pViewport || pViewport->Width == 0 || pViewport->Height == 0 ||
      pViewport->MinZ < 0.0f || pViewport->MaxZ > 1.0f)
    return D3DERR_INVALIDCALL;
  // While a state block is being recorded, setters like this write into the recording and leave
  // the live state alone. The getters read the live state, so they don't show what has just been
  // recorded.
  if (m_recording) {
    m_recording->viewportSet = true;
    m_recording->viewport = *pViewport;
    return D3D_OK;
  }
  m_state.viewport = *pViewport;
  return D3D_OK;
}

HRESULT CDevice9::GetViewport(D3DVIEWPORT9 *pViewport) {
  if (!pViewport)
    return D3DERR_INVALIDCALL;
  *pViewport = m_state.viewport;
  return D3D_OK;
}

HRESULT CDevice9::SetScissorRect(const RECT *pRect) {
  if (!pRect)
    return D3DERR_INVALIDCALL;
  // Recorded together with a flag, so that ApplyRecorded can tell a recorded rectangle from an
  // untouched one.
  if (m_recording) {
    m_recording->scissorSet = true;
    m_recording->scissor = *pRect;
    return D3D_OK;
  }
  m_state.scissor = *pRect;
  return D3D_OK;
}

HRESULT CDevice9::GetScissorRect(RECT *pRect) {
  if (!pRect)
    return D3DERR_INVALIDCALL;
  *pRect = m_state.scissor;
  return D3D_OK;
}

// ---- States.

HRESULT CDevice9::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
  // The value isn't checked, just the index, which keeps the array access in range.
  if (State >= kRenderStates9)
    return D3DERR_INVALIDCALL;
  if (m_recording)
    m_recording->renderStates.emplace_back(State, Value);
  else
    DoSetRenderState(State, Value);
  return D3D_OK;
}

HRESULT CDevice9::GetRenderState(D3DRENDERSTATETYPE State, DWORD *pValue) {
  if (State >= kRenderStates9 || !pValue)
    return D3DERR_INVALIDCALL;
  *pValue = m_state.renderStates[State];
  return D3D_OK;
}

HRESULT CDevice9::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type,
                                  DWORD Value) {
  // SamplerSlot maps the sampler number to an index that vertex and pixel samplers share; the
  // range test works on that index, not on the caller's number.
  const UINT slot = SamplerSlot(Sampler);
  // Sampler state types start at 1, so 0 is refused.
  if (slot >= kSamplerSlots9 || Type == 0 || Type >= kSamplerStates9)
    return D3DERR_INVALIDCALL;
  if (m_recording)
    m_recording->samplerStates.push_back({slot, Type, Value});
  else
    DoSetSamplerState(slot, Type, Value);
  return D3D_OK;
}

HRESULT CDevice9::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type,
                                  DWORD *pValue) {
  const UINT slot = SamplerSlot(Sampler);
  if (slot >= kSamplerSlots9 || Type == 0 || Type >= kSamplerStates9 || !pValue)
    return D3DERR_INVALIDCALL;
  *pValue = m_state.samplerStates[slot][Type];
  return D3D_OK;
}

HRESULT CDevice9::SetTexture(DWORD Stage, IDirect3DBaseTexture9 *pTexture) {
  const UINT slot = SamplerSlot(Stage);
  CTextureCommon9 *texture = TextureOf(pTexture);
  // A pointer that TextureOf doesn't recognise is refused rather than taken for an unbind; a real
  // null passes and clears the slot.
  if (slot >= kSamplerSlots9 || (pTexture && !texture) ||
      (texture && texture->Child().Device() != this))
    return D3DERR_INVALIDCALL;
  if (m_recording) {
    // The entry is added empty and then set in place, so the recording itself holds the texture.
    m_recording->textures.emplace_back(slot, TBound<CTextureCommon9>());
    m_recording->textures.back().second.Set(texture);
  } else {
    m_state.textures[slot].Set(texture);
  }
  return D3D_OK;
}

HRESULT CDevice9::GetTexture(DWORD Stage, IDirect3DBaseTexture9 **ppTexture) {
  const UINT slot = SamplerSlot(Stage);
  if (!ppTexture || slot >= kSamplerSlots9)
    return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  CTextureCommon9 *texture = m_state.textures[slot].Get();
  // An empty slot is a success with a null result here, unlike GetRenderTarget, which returns
  // D3DERR_NOTFOUND.
  if (!texture)
    return D3D_OK;
  // The state stores the common part of a texture, which is no COM interface, so the way back goes
  // through the concrete class: flat first, then volume.
  IDirect3DBaseTexture9 *base = nullptr;
  if (auto *t = dynamic_cast<CTexture9 *>(texture))
    base = t;
  else if (auto *v = dynamic_cast<CVolumeTexture9 *>(texture))
    base = v;
  if (base)
    base->AddRef();
  *ppTexture = base;
  return D3D_OK;
}

HRESULT CDevice9::BeginStateBlock() {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::BeginStateBlock", &hr))
    return hr;
  // Recordings don't nest; a second call leaves the first one running.
  if (m_recording)
    return D3DERR_INVALIDCALL;
  m_recording = std::make_unique<SRecorded9>();
  return D3D_OK;
}

// Ends the recording and wraps it in a state block object.
HRESULT CDevice9::EndStateBlock(IDirect3DStateBlock9 **ppSB) {
  if (!ppSB)
    return D3DERR_INVALIDCALL;
  *ppSB = nullptr;
  if (!m_recording)
    return D3DERR_INVALIDCALL;
  // Taken out of the device before the injected failure is tested, so the recording ends even if
  // that fails, and setters go back to the live state.
  std::unique_ptr<SRecorded9> recorded = std::move(m_recording);
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::EndStateBlock", &hr))
    return hr;
  // Must run before the block is used: the setters append to the raw lists, while ApplyRecorded
  // goes by renderGroups and samplerSlots.
  recorded->Compact();
  *ppSB = new CStateBlock9(this, std::move(recorded));
  return D3D_OK;
}

// Plays a recording into the live state. Render and sampler states go through the DoSet methods
// and are skipped where nothing has changed since this recording was last applied; the bindings
// are assigned directly. Later entries for the same slot win, as they are applied in order.
void CDevice9::ApplyRecorded(const SRecorded9 &r) {
  for (const SRecorded9::SStateGroup &g : r.renderGroups) {
    // The group's change counter still has the value noted after the last apply, so its states
    // still hold what this recording would write.
    if (g.appliedAt == m_stateChanges[g.group])
      continue;
    for (UINT i = g.begin; i < g.end; ++i)
      DoSetRenderState(r.renderStates[i].first, r.renderStates[i].second);
    // Read after the loop, not before: setting the states can move the counter, and an older value
    // would make the next apply repeat the work.
    g.appliedAt = m_stateChanges[g.group];
  }
  for (const SRecorded9::SSamplerSlot &s : r.samplerSlots) {
    if (s.appliedAt == m_samplerChanges[s.slot])
      continue;
    // Visits the set bits of the mask from the lowest up; types &= types - 1 clears the one just
    // handled. A mask of binary 100110 gives types 1, 2 and 5.
    for (UINT types = s.mask; types != 0; types &= types - 1) {
      const UINT type = static_cast<UINT>(std::countr_zero(types));
      DoSetSamplerState(s.slot, type, s.values[type]);
    }
    s.appliedAt = m_samplerChanges[s.slot];
  }
  for (const auto &texture : r.textures)
    m_state.textures[texture.first].Set(texture.second.Get());
  // The flag, not the pointer, decides: a recorded null shader unbinds the current one, while an
  // unrecorded one leaves it bound.
  if (r.vertexShaderSet)
    m_state.vertexShader.Set(r.vertexShader.Get());
  if (r.pixelShaderSet)
    m_state.pixelShader.Set(r.pixelShader.Get());
  if (r.declarationSet)
    m_state.declaration.Set(r.declaration.Get());
  if (r.indicesSet)
    m_state.indices.Set(r.indices.Get());
  for (const auto &stream : r.streams)
    m_state.streams[stream.first] = stream.second;
  // Values are stored flat, four to a register, so 8 floats are 2 registers. The ranges were
  // checked when they were recorded.
  for (const auto &f : r.floats)
    DoSetFloats(f.stage, f.start, f.values.data(),
                static_cast<UINT>(f.values.size() / 4));
  for (const auto &i : r.ints)
    DoSetInts(i.stage, i.start, i.values.data(),
              static_cast<UINT>(i.values.size() / 4));
  // Boolean registers hold one value each, so the size isn't divided.
  for (const auto &b : r.bools)
    DoSetBools(b.stage, b.start, b.values.data(),
               static_cast<UINT>(b.values.size()));
  if (r.viewportSet)
    m_state.viewport = r.viewport;
  if (r.scissorSet)
    m_state.scissor = r.scissor;
}

// ---- Declarations, shaders, streams and registers.

HRESULT
CDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9 *pVertexElements,
                                  IDirect3DVertexDeclaration9 **ppDecl) {
  if (!ppDecl)
    return D3DERR_INVALIDCALL;
  *ppDecl = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreateVertexDeclaration", &hr))
    return hr;
  if (!pVertexElements)
    return D3DERR_INVALIDCALL;
  std::vector<D3DVERTEXELEMENT9> elements;
  // The list has no length of its own and ends at the element whose Stream is 0xFF, so the caller
  // must supply that marker.
  for (const D3DVERTEXELEMENT9 *e = pVertexElements; e->Stream != 0xFF; ++e) {
    // Stops after MAXD3DDECLLENGTH - 1 elements, which also bounds the walk through a list whose
    // end marker is absent. Offsets must be multiples of 4, and tessellator methods are refused.
    if (elements.size() + 1 >= MAXD3DDECLLENGTH || e->Stream >= 16 ||
        e->Type >= D3DDECLTYPE_UNUSED || e->Usage > D3DDECLUSAGE_SAMPLE ||
        e->Method != D3DDECLMETHOD_DEFAULT || e->Offset % 4 != 0)
      return D3DERR_INVALIDCALL;
    // Two elements with the same usage and usage index would feed one shader input, so the pair
    // must be unique across all streams.
    for (const D3DVERTEXELEMENT9 &other : elements)
      if (other.Usage == e->Usage && other.UsageIndex == e->UsageIndex)
        return D3DERR_INVALIDCALL;
    elements.push_back(*e);
  }
  *ppDecl = new CVertexDeclaration9(this, std::move(elements));
  return D3D_OK;
}

HRESULT CDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::SetVertexDeclaration", &hr))
    return hr;
  auto *declaration = static_cast<CVertexDeclaration9 *>(pDecl);
  // Null is stored too, and unbinds the declaration.
  if (m_recording) {
    m_recording->declarationSet = true;
    m_recording->declaration.Set(declaration);
  } else {
    m_state.declaration.Set(declaration);
  }
  return D3D_OK;
}

HRESULT CDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9 **ppDecl) {
  if (!ppDecl)
    return D3DERR_INVALIDCALL;
  *ppDecl = m_state.declaration.Get();
  // The added reference belongs to the caller; an unbound declaration gives null and still
  // succeeds.
  if (*ppDecl)
    (*ppDecl)->AddRef();
  return D3D_OK;
}

namespace {

// Reads a shader blob of the stage whose version token starts with
// `prefix`; false for anything else.
bool ReadShader(const DWORD *function, std::uint32_t prefix,
                hlsl::ShaderStage stage, d3dx9::ShaderBlob *blob,
                std::vector<BYTE> *bytes) {
  // The upper half of the first token names the stage: 0xFFFE for vertex and 0xFFFF for pixel
  // shaders. This is tested before the length, so other data isn't walked as if it were shader
  // code.
  if (!function || (function[0] & 0xFFFF0000u) != prefix)
    return false;
  const std::size_t length = d3dx9::ShaderBlobLength(function);
  // Blobs are small; a length beyond this is not a blob.
  if (length < 8 || length > (64u << 20))
    return false;
  // The prefix was just a first filter; the parsed profile must name the same stage.
  if (!d3dx9::ParseShaderBlob(function, length, blob, nullptr) ||
      blob->code.profile.stage != stage)
    return false;
  const auto *p = reinterpret_cast<const BYTE *>(function);
  // Takes a copy, so the caller may free its code after the create call returns.
  bytes->assign(p, p + length);
  return true;
}

} // namespace

HRESULT CDevice9::CreateVertexShader(const DWORD *pFunction,
                                     IDirect3DVertexShader9 **ppShader) {
  if (!ppShader)
    return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreateVertexShader", &hr))
    return hr;
  d3dx9::ShaderBlob blob;
  std::vector<BYTE> bytes;
  // Version tokens of one stage compare in order: vs_3_0 is 0xFFFE0300 and vs_2_0 is 0xFFFE0200,
  // so a device whose caps say 2.0 refuses a 3.0 shader. The caps are those from the device's
  // creation.
  if (!ReadShader(pFunction, 0xFFFE0000u, hlsl::ShaderStage::Vertex, &blob,
                  &bytes) ||
      blob.version > m_caps.VertexShaderVersion)
    return D3DERR_INVALIDCALL;
  auto *shader = new CVertexShader9(this, std::move(blob), std::move(bytes));
  // A shader that can't be created counts as an invalid call, not as a shortage of memory as with
  // buffers.
  if (!shader->Create()) {
    shader->Release();
    return D3DERR_INVALIDCALL;
  }
  *ppShader = shader;
  return D3D_OK;
}

HRESULT CDevice9::CreatePixelShader(const DWORD *pFunction,
                                    IDirect3DPixelShader9 **ppShader) {
  if (!ppShader)
    return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::CreatePixelShader", &hr))
    return hr;
  d3dx9::ShaderBlob blob;
  std::vector<BYTE> bytes;
  // The comparison works as for vertex shaders: both tokens start with 0xFFFF, so the lower half
  // decides.
  if (!ReadShader(pFunction, 0xFFFF0000u, hlsl::ShaderStage::Pixel, &blob,
                  &bytes) ||
      blob.version > m_caps.PixelShaderVersion)
    return D3DERR_INVALIDCALL;
  auto *shader = new CPixelShader9(this, std::move(blob), std::move(bytes));
  if (!shader->Create()) {
    shader->Release();
    return D3DERR_INVALIDCALL;
  }
  *ppShader = shader;
  return D3D_OK;
}

HRESULT CDevice9::SetVertexShader(IDirect3DVertexShader9 *pShader) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::SetVertexShader", &hr))
    return hr;
  auto *shader = static_cast<CVertexShader9 *>(pShader);
  // A null shader is recorded with its flag set, so applying the block later unbinds the shader.
  if (m_recording) {
    m_recording->vertexShaderSet = true;
    m_recording->vertexShader.Set(shader);
  } else {
    m_state.vertexShader.Set(shader);
  }
  return D3D_OK;
}

HRESULT CDevice9::GetVertexShader(IDirect3DVertexShader9 **ppShader) {
  if (!ppShader)
    return D3DERR_INVALIDCALL;
  *ppShader = m_state.vertexShader.Get();
  // Reads the live shader, even while a recording holds a different one.
  if (*ppShader)
    (*ppShader)->AddRef();
  return D3D_OK;
}

HRESULT CDevice9::SetPixelShader(IDirect3DPixelShader9 *pShader) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::SetPixelShader", &hr))
    return hr;
  auto *shader = static_cast<CPixelShader9 *>(pShader);
  if (m_recording) {
    m_recording->pixelShaderSet = true;
    m_recording->pixelShader.Set(shader);
  } else {
    m_state.pixelShader.Set(shader);
  }
  return D3D_OK;
}

HRESULT CDevice9::GetPixelShader(IDirect3DPixelShader9 **ppShader) {
  if (!ppShader)
    return D3DERR_INVALIDCALL;
  *ppShader = m_state.pixelShader.Get();
  if (*ppShader)
    (*ppShader)->AddRef();
  return D3D_OK;
}

HRESULT CDevice9::SetStreamSource(UINT StreamNumber,
                                  IDirect3DVertexBuffer9 *pStreamData,
                                  UINT OffsetInBytes, UINT Stride) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DDevice9::SetStreamSource", &hr))
    return hr;
  // The offset must be a multiple of 4, so 8 passes and 6 is refused.
  if (StreamNumber >= 16 || Stride > m_caps.MaxStreamStride ||
      OffsetInBytes % 4 != 0)
    return D3DERR_INVALIDCALL;
  // Buffer, offset and stride are set as one value, so the recorded and the live path store the
  // same thing and a stream is replaced as a whole.
  SStream9 stream;
  stream.buffer.Set(static_cast<CVertexBuffer9 *>(pStreamData));
  stream.offset = OffsetInBytes;
  stream.stride = Stride;
  if (m_recording)
    m_recording->streams.emplace_back(StreamNumber, stream);
  else
    m_state.streams[StreamNumber] = stream;
  return D3D_OK;
}

HRESULT CDevice9::SetIndices(IDirect3DIndexBuffer9 *pIndexData) {
  auto *indices = static_cast<CIndexBuffer9 *>(pIndexData);
  if (m_recording) {
    m_recording->indicesSet = true;
    m_recording->indices.Set(indices);
  } else {
    m_state.indices.Set(indices);
  }
  return D3D_OK;
}

// Writes registers of four floats into the file of stage 0 (vertex) or 1 (pixel). It checks no
// range: start and count must have passed SetRegisters. Register 10 begins at float 40.
void CDevice9::DoSetFloats(UINT stage, UINT start, const float *data,
                           UINT count) {
  float *file = stage == 0 ? m_state.vertexFloats : m_state.pixelFloats;
  // Equal data is skipped, so setting the same constants again doesn't count as a change. The
  // comparison is by bits: 0.0 and -0.0 differ, and a NaN equals itself when its bits match.
  if (std::memcmp(file + start * 4, data, sizeof(float) * 4 * count) == 0)
    return;
  std::memcpy(file + start * 4, data, sizeof(float) * 4 * count);
  // The float, integer and boolean registers of a stage share this counter, so a change to one
  // kind marks the stage's constants as a whole.
  ++m_constantVersion[stage];
}

// Works like DoSetFloats, with four integers to a register.
void CDevice9::DoSetInts(UINT stage, UINT start, const int *data, UINT count) {
  int *file = stage == 0 ? m_state.vertexInts : m_state.pixelInts;
  if (std::memcmp(file + start * 4, data, sizeof(int) * 4 * count) == 0)
    return;
  std::memcpy(file + start * 4, data, sizeof(int) * 4 * count);
  ++m_constantVersion[stage];
}

void CDevice9::DoSetBools(UINT stage, UINT start, const BOOL *data,
                          UINT count) {
  // One BOOL per register, so start is used as it is, without the factor of 4.
  BOOL *file = stage == 0 ? m_state.vertexBools : m_state.pixelBools;
  if (std::memcmp(file + start, data, sizeof(BOOL) * count) == 0)
    return;
  std::memcpy(file + start, data, sizeof(BOOL) * count);
  ++m_constantVersion[stage];
}

namespace {

// The range check and the recording step behind the six constant setters. width is the number of
// values per register: 4 for floats and integers, 1 for booleans. It never writes live registers;
// the caller does that when nothing is being recorded.
template <class T, class List>
HRESULT SetRegisters(std::unique_ptr<SRecorded9> &recording, List &list,
                     UINT stage, UINT start, const T *data, UINT count,
                     UINT limit, UINT width) {
  // The subtraction form can't wrap as start + count could. With a limit of 256, start 250 leaves
  // room for 6 registers, so a count of 10 is refused.
  if (!data || start > limit || count > limit - start)
    return D3DERR_INVALIDCALL;
  // The values are copied, as the caller's array need not outlive the call.
  if (recording)
    list.push_back({stage, start,
                    std::vector<T>(data, data + std::size_t(count) * width)});
  return D3D_OK;
}

} // namespace

HRESULT CDevice9::SetVertexShaderConstantF(UINT StartRegister,
                                           const float *pConstantData,
                                           UINT Vector4fCount) {
  // Stands in for the recording's list when there is none; SetRegisters then leaves it empty.
  std::vector<SRecorded9::SFloats> none;
  const HRESULT hr = SetRegisters(
      m_recording, m_recording ? m_recording->floats : none, 0, StartRegister,
      pConstantData, Vector4fCount, kVertexFloats9, 4);
  // Only after a successful check may DoSetFloats run, as it trusts start and count.
  if (SUCCEEDED(hr) && !m_recording)
    DoSetFloats(0, StartRegister, pConstantData, Vector4fCount);
  return hr;
}

HRESULT CDevice9::GetVertexShaderConstantF(UINT StartRegister,
                                           float *pConstantData,
                                           UINT Vector4fCount) {
  // The same range rule as in SetRegisters, so a start equal to the limit passes with a count of
  // 0.
  if (!pConstantData || StartRegister > kVertexFloats9 ||
      Vector4fCount > kVertexFloats9 - StartRegister)
    return D3DERR_INVALIDCALL;
  std::memcpy(pConstantData, m_state.vertexFloats + StartRegister * 4,
              sizeof(float) * 4 * Vector4fCount);
  return D3D_OK;
}

HRESULT CDevice9::SetVertexShaderConstantI(UINT StartRegister,
                                           const int *pConstantData,
                                           UINT Vector4iCount) {
  std::vector<SRecorded9::SInts> none;
  // Integer registers have one limit for both stages, unlike the float registers.
  const HRESULT hr = SetRegisters(
      m_recording, m_recording ? m_recording->ints : none, 0, StartRegister,
      pConstantData, Vector4iCount, kIntRegisters9, 4);
  if (SUCCEEDED(hr) && !m_recording)
    DoSetInts(0, StartRegister, pConstantData, Vector4iCount);
  return hr;
}

HRESULT CDevice9::SetVertexShaderConstantB(UINT StartRegister,
                                           const BOOL *pConstantData,
                                           UINT BoolCount) {
  std::vector<SRecorded9::SBools> none;
  const HRESULT hr =
      SetRegisters(m_recording, m_recording ? m_recording->bools : none, 0,
                   StartRegister, pConstantData, BoolCount, kBoolRegisters9, 1);
  if (SUCCEEDED(hr) && !m_recording)
    DoSetBools(0, StartRegister, pConstantData, BoolCount);
  return hr;
}

HRESULT CDevice9::SetPixelShaderConstantF(UINT StartRegister,
                                          const float *pConstantData,
                                          UINT Vector4fCount) {
  std::vector<SRecorded9::SFloats> none;
  // Stage 1 selects the pixel registers, which have a float limit of their own.
  const HRESULT hr = SetRegisters(
      m_recording, m_recording ? m_recording->floats : none, 1, StartRegister,
      pConstantData, Vector4fCount, kPixelFloats9, 4);
  if (SUCCEEDED(hr) && !m_recording)
    DoSetFloats(1, StartRegister, pConstantData, Vector4fCount);
  return hr;
}

HRESULT CDevice9::SetPixelShaderConstantI(UINT StartRegister,
                                          const int *pConstantData,
                                          UINT Vector4iCount) {
  std::vector<SRecorded9::SInts> none;
  const HRESULT hr = SetRegisters(
      m_recording, m_recording ? m_recording->ints : none, 1, StartRegister,
      pConstantData, Vector4iCount, kIntRegisters9, 4);
  // Reaches the pixel integers and raises the pixel stage's change counter.
  if (SUCCEEDED(hr) && !m_recording)
    DoSetInts(1, StartRegister, pConstantData, Vector4iCount);
  return hr;
}

HRESULT CDevice9::SetPixelShaderConstantB(UINT StartRegister,
                                          const BOOL *pConstantData,
                                          UINT BoolCount) {
  std::vector<SRecorded9::SBools> none;
  const HRESULT hr =
      SetRegisters(m_recording, m_recording ? m_recording->bools : none, 1,
                   StartRegister, pConstantData, BoolCount, kBoolRegisters9, 1);
  // Skipped while recording; ApplyRecorded makes the same call when the block is applied.
  if (SUCCEEDED(hr) && !m_recording)
    DoSetBools(1, StartRegister, pConstantData, BoolCount);
  return hr;
}

HRESULT CDevice9::GetPixelShaderConstantB(UINT StartRegister,
                                          BOOL *pConstantData, UINT BoolCount) {
  if (!pConstantData || StartRegister > kBoolRegisters9 ||
      BoolCount > kBoolRegisters9 - StartRegister)
    return D3DERR_INVALIDCALL;
  // Copies from the live registers, so values held in an open recording aren't seen.
  std::memcpy(pConstantData, m_state.pixelBools + StartRegister,
              sizeof(BOOL) * BoolCount);
  return D3D_OK;
}

HRESULT CDevice9::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType,
                                UINT StartVertex, UINT PrimitiveCount) {
  // Both draw calls end in Draw. Without indices the base vertex and vertex range are passed as
  // zeros, and StartVertex travels in the parameter that holds the first index in an indexed draw.
  return Draw(PrimitiveType, false, 0, 0, 0, StartVertex, PrimitiveCount);
}

HRESULT CDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType,
                                       INT BaseVertexIndex, UINT MinVertexIndex,
                                       UINT NumVertices, UINT startIndex,
                                       UINT primCount) {
  // The caller's base vertex, which may be negative, and its vertex range are handed on unchecked;
  // nothing is validated at this level.
  return Draw(PrimitiveType, true, BaseVertexIndex, MinVertexIndex, NumVertices,
              startIndex, primCount);
}

} // namespace platform::d3d9
