// platform/testing.h: hooks that let tests observe and steer the stand-in
// platform layer.
#ifndef GV_PLATFORM_TESTING_H
#define GV_PLATFORM_TESTING_H

#include <d3d11.h>
#include <d3d9.h>
#include <wincodec.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

// One recorded MessageBoxA call.
struct MessageBoxRecord {
  std::string caption;
  std::string text;
};

// The message boxes shown since the last clear, oldest first.
std::vector<MessageBoxRecord> RecordedMessageBoxes();
void ClearMessageBoxes();

// Switches QueryPerformanceCounter to a manual clock that starts at 0 with a
// frequency of 1,000,000,000 until changed.
void UseManualClock();
// Goes back to CLOCK_MONOTONIC.
void UseRealClock();
void SetManualCounter(std::int64_t value);
void AdvanceManualCounter(std::int64_t ticks);
void SetManualFrequency(std::int64_t frequency);

// Failure injection. Makes the next call of kind `kind` fail with `code`,
// after `afterSuccesses` calls of that kind have succeeded. A kind is the
// function's name ("CreateWindowExA", "D3DCompile") or, for a COM method,
// "Interface::Method" ("ID3D11Device::CreateTexture2D"). One failure is
// queued per kind; a second request replaces the first.
void FailNextCall(const std::string &kind, HRESULT code,
                  unsigned afterSuccesses = 0);
void ClearInjectedFailures();
bool HasPendingFailure(const std::string &kind);

// ---- WIC imaging (platform/src/wic) ----
//
// Failure-injection kinds: "CoCreateInstance" (any class) and
// "CoCreateInstance(CLSID_WICImagingFactory1)", "...(CLSID_WICImagingFactory2)"
// for one class; "IWICImagingFactory::CreateBitmapFromMemory",
// "::CreateComponentInfo", "::CreateBitmapScaler", "::CreateFormatConverter",
// "::CreateBitmapFromSource"; "IWICBitmapSource::CopyPixels" (every
// source); "IWICBitmapScaler::Initialize"; "IWICFormatConverter::Initialize";
// "IWICBitmap::Lock"; "IWICFormatConverter::CanConvert", which then answers
// FALSE and returns the given code (S_OK gives a plain "cannot convert").

enum ORV_WIC_OBJECT {
  WO_FACTORY,
  WO_BITMAP,
  WO_BITMAP_LOCK,
  WO_BITMAP_SCALER,
  WO_FORMAT_CONVERTER,
  WO_COMPONENT_INFO,
  WO_COUNT
};

// WIC objects alive now, of one kind or of all kinds.
unsigned LiveWicObjects(ORV_WIC_OBJECT kind);
unsigned LiveWicObjects();

// One successful IWICBitmapScaler::Initialize.
struct SWicScaleRecord {
  UINT sourceWidth;
  UINT sourceHeight;
  UINT width;
  UINT height;
  GUID format;
  WICBitmapInterpolationMode mode;
};

// The scaler initialisations since the last clear, oldest first.
std::vector<SWicScaleRecord> RecordedWicScales();
void ClearWicScales();

// ---- end of WIC imaging ----

// ---------------------------------------------------------------------------
// Windows, messages and input.
//
// Everything runs on the thread that pumps messages. Queued events take
// effect at the next PeekMessageA, IDirectInputDevice8A::Acquire or
// IDirectInputDevice8A::GetDeviceState, as events of the window system do.

enum class WindowSystem {
  Automatic, // X11 when DISPLAY names a reachable display, else headless
  Headless,
  X11,
};

// Resets the window system (see ResetWindowSystem) and switches to
// `system`, closing or opening the X display as needed. Returns false, and
// runs headless, when X11 was asked for and no display could be opened.
bool SelectWindowSystem(WindowSystem system);
// Headless or X11; makes the automatic choice if none was made yet.
WindowSystem ActiveWindowSystem();
// Destroys every window without sending messages, unregisters every class,
// drops posted messages, queued events and the key and button state,
// unacquires every input device and drops the DPI and headless screen
// settings. Returns the number of windows destroyed.
std::size_t ResetWindowSystem();

// Input as a person gives it. `dik` is a DirectInput key code; `button` a
// DIMOUSESTATE2 button index (0 to 7); one wheel notch is 120 units.
void QueueKey(unsigned dik, bool down);
void QueuePointerMotion(int dx, int dy);
void QueueButton(unsigned button, bool down);
void QueueWheel(int notches);
// Puts the pointer of the headless window system at a screen position, at
// once; GetCursorPos reports it from then on. (Under X11 GetCursorPos asks
// the X server.)
void SetPointerPosition(int x, int y);
// `window` (a top-level window) becomes the foreground window; null gives
// the focus to another application.
void QueueFocus(HWND window);
// The close box: posts WM_CLOSE.
void QueueClose(HWND window);
// The frame dragged to a new client size: WM_SIZE, sent during the drain.
void QueueResize(HWND window, int clientWidth, int clientHeight);
// Posts a message; a null window posts a thread message. False for a dead
// window.
bool PostWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WindowClassInfo {
  std::string name;
  HINSTANCE instance = nullptr;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  unsigned liveWindows = 0;
};
std::vector<WindowClassInfo> WindowClasses();

struct WindowInfo {
  HWND handle = nullptr;
  std::string className;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT windowRect{}; // screen coordinates
  RECT clientRect{}; // screen coordinates
  HWND parent = nullptr;
  bool visible = false;
  bool foreground = false;
  unsigned long xWindow = 0; // the client area's X window, 0 when headless
};
// Live windows in creation order.
std::vector<WindowInfo> Windows();
// False for a dead or unknown handle.
bool FindWindowInfo(HWND window, WindowInfo *info);
HWND ForegroundWindow();

struct PostedMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
// Posted messages not yet removed, oldest first.
std::vector<PostedMessage> PendingMessages();

struct InputDeviceInfo {
  bool keyboard = false; // else the mouse
  HWND cooperativeWindow = nullptr;
  DWORD cooperativeFlags = 0;
  DWORD dataSize = 0; // 0 until a data format is set
  bool acquired = false;
  bool inputLost = false;
  ULONG references = 0;
};
// Live input devices in creation order.
std::vector<InputDeviceInfo> InputDevices();

// Overrides the DPI that GetDeviceCaps reports; 0 returns to the window
// system's value (96, or Xft.dpi of the X server).
void SetDotsPerInch(int dpi);
// The screen of the headless window system (1920 x 1080 until set).
void SetHeadlessScreenSize(int width, int height);
// X protocol errors recorded since the display was opened.
unsigned long XErrorCount();

// Shader compiler. Compilations run in compile servers, up to one a
// processor (at least four) at once.
//
// Makes the process that runs the next compilation crash before it
// compiles, as a crash inside glslang would.
void CrashNextShaderCompilation();
// Makes that process stop answering, so that the compilation's deadline
// passes.
void HangNextShaderCompilation();
// The time one compilation may take, 30000 ms until changed; the server is
// killed and the compilation fails when it passes.
void SetShaderCompileDeadline(unsigned milliseconds);
// Compile servers started so far by this process.
unsigned ShaderCompileServerStarts();
// true: every compilation forks this process and runs glslang in the
// child, as the layer once did (a benchmark's baseline; unsafe once other
// threads run). false (the default): the compile server.
void UseForkedShaderCompiler(bool forked);
// Failure-injection kinds of the compiler: "D3DCompile", "D3DReflect",
// "ID3D11ShaderReflection::GetDesc" and
// "ID3D11ShaderReflection::GetInputParameterDesc"; of D3DX 9:
// "D3DXCompileShader" and "D3DXCompileShaderFromFileA".

// ---- Direct3D 11 and DXGI (platform/src/d3d11, platform/src/dxgi) ----
//
// Failure-injection kinds: "D3D11CreateDeviceAndSwapChain"; every
// "ID3D11Device::Create..." method, "ID3D11Device::CheckFormatSupport" and
// "ID3D11Device::CheckFeatureSupport"; "ID3D11DeviceContext::Map";
// "IDXGISwapChain::GetBuffer" and "IDXGISwapChain::GetDesc". The call then
// answers the code and gives no object.
//
// The settings below describe the "hardware" of devices created after
// them, except where noted; ResetD3D11Testing restores the defaults.

enum ORV_D3D11_OBJECT {
  DXO_DEVICE,
  DXO_CONTEXT,
  DXO_SWAP_CHAIN,
  DXO_BUFFER,
  DXO_TEXTURE2D,
  DXO_TEXTURE3D,
  DXO_SHADER_RESOURCE_VIEW,
  DXO_RENDER_TARGET_VIEW,
  DXO_DEPTH_STENCIL_VIEW,
  DXO_UNORDERED_ACCESS_VIEW,
  DXO_VERTEX_SHADER,
  DXO_GEOMETRY_SHADER,
  DXO_PIXEL_SHADER,
  DXO_COMPUTE_SHADER,
  DXO_INPUT_LAYOUT,
  DXO_SAMPLER_STATE,
  DXO_RASTERIZER_STATE,
  DXO_DEPTH_STENCIL_STATE,
  DXO_BLEND_STATE,
  DXO_COUNT
};

// Direct3D 11 and DXGI objects alive now, of one kind or of all kinds. A
// device counts until both it and its immediate context are released.
unsigned LiveD3D11Objects(ORV_D3D11_OBJECT kind);
unsigned LiveD3D11Objects();

// Defaults everywhere: level 11_0, doubles supported, quality levels 1 for
// sample counts 1, 2, 4 and 8 (others unsupported), no format denied, no
// queued Present result, pacing on, bounded records.
void ResetD3D11Testing();
// The level devices are created at; any value, known or not.
void SetD3D11FeatureLevel(D3D_FEATURE_LEVEL level);
// Removes `support` bits (D3D11_FORMAT_SUPPORT, all by default) from what
// CheckFormatSupport reports for `format`; creations needing them fail.
void DenyD3D11Format(DXGI_FORMAT format, UINT support = 0xFFFFFFFFu);
void SetD3D11DoublesSupported(bool supported);
// Quality levels for `sampleCount`, for every format that supports
// multisampling; 0 makes the count unsupported.
void SetD3D11QualityLevels(UINT sampleCount, UINT levels);
// The next IDXGISwapChain::Present calls (of any swap chain) answer these
// codes in order. DXGI_ERROR_DEVICE_REMOVED, _RESET and _HUNG remove the
// device for good; other failures fail that one call.
void QueuePresentResult(HRESULT result);
// Present waits n/60 s after the previous present for a sync interval n;
// off, it never waits. Takes effect at once.
void SetPresentPacing(bool on);
// false: presents into X windows use XPutImage, never MIT-SHM shared
// memory (which they use where the X server offers it). Takes effect at
// each window's next present.
void SetPresentSharedMemory(bool allowed);
// Keep every frame of the record instead of the current and the previous
// one (frames end at Present). Takes effect at once.
void KeepWholeD3D11Record(bool keep);

// One D3D11CreateDeviceAndSwapChain call, as its arguments were given
// (failed calls included). Pointers are recorded as given or not; the
// feature-level list holds the listed levels (none for a count above 64).
struct SD3D11CreateDeviceCall {
  bool adapterGiven = false;
  D3D_DRIVER_TYPE driverType = D3D_DRIVER_TYPE_UNKNOWN;
  bool softwareGiven = false;
  UINT flags = 0;
  bool featureLevelListGiven = false;
  UINT featureLevelCount = 0;
  std::vector<D3D_FEATURE_LEVEL> featureLevels;
  UINT sdkVersion = 0;
  bool swapChainDescGiven = false;
  DXGI_SWAP_CHAIN_DESC swapChainDesc{};
  HRESULT result = S_OK;
};
// The last call since ResetD3D11Testing; false, leaving `call` alone,
// when there was none.
bool LastD3D11CreateDeviceCall(SD3D11CreateDeviceCall *call);

// A number that tells a device from every other device made in this
// process (1 for the first); 0 for null. Unlike an address, it is never
// taken again by a later device.
std::uint64_t D3D11DeviceSerial(ID3D11Device *device);

// The trace name of an object a device made, "Texture2D#4"; "" for null
// and for devices, contexts and swap chains.
std::string D3D11ObjectName(IUnknown *object);

// What a device's recording executor has recorded, oldest first: one line
// per executor call in the kept frames, objects named as D3D11ObjectName
// names them ("IASetIndexBuffer(Buffer#7, R16_UINT, 60)").
std::vector<std::string> RecordedD3D11Calls(ID3D11Device *device);
void ClearD3D11Record(ID3D11Device *device);

struct SD3D11VertexBinding {
  std::string buffer;
  UINT stride = 0;
  UINT offset = 0;
};

struct SD3D11StageBindings {
  std::string shader;
  // By slot, up to the highest bound slot; "" where nothing is bound.
  std::vector<std::string> shaderResources;
  std::vector<std::string> samplers;
  std::vector<std::string> constantBuffers;
  // The bytes of each bound constant buffer when the draw was made.
  std::vector<std::vector<BYTE>> constantBufferBytes;
};

// The state of one draw or dispatch.
struct SD3D11Draw {
  std::string call;      // "DrawIndexed(60, 0, -100)"
  std::size_t index = 0; // of the call in RecordedD3D11Calls
  std::string inputLayout;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  std::vector<SD3D11VertexBinding> vertexBuffers;
  std::string indexBuffer;
  DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT indexOffset = 0;
  std::vector<std::string> renderTargets;
  std::string depthStencilView;
  std::vector<D3D11_VIEWPORT> viewports;
  SD3D11StageBindings stages[4]; // vertex, geometry, pixel, compute
  std::vector<std::string> unorderedAccessViews;
  std::string rasterizerState;
  std::string blendState;
  FLOAT blendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  UINT sampleMask = 0xFFFFFFFFu;
  std::string depthStencilState;
  UINT stencilRef = 0;
  // Drawn with Direct3D 9's pixel centres (pixel (c, r) at (c, r)); the
  // viewports are the ones given.
  bool integerPixelCentres = false;
  // What is wrong with the draw; empty for a correct one.
  std::vector<std::string> problems;
};
std::vector<SD3D11Draw> RecordedD3D11Draws(ID3D11Device *device);

// The last image a device presented: its back buffer resolved to
// R8G8B8A8_UNORM, rows of width * 4 bytes. False before the first present.
struct SD3D11PresentedImage {
  UINT width = 0;
  UINT height = 0;
  UINT syncInterval = 0;
  bool shownInWindow = false; // put into an X window
  std::vector<BYTE> rgba;
};
bool LastD3D11Present(ID3D11Device *device, SD3D11PresentedImage *image);

// ---- Executors: what carries out a Direct3D 11 device's work ----
//
// Recording keeps resources in memory and records every call; GL renders
// on Mesa's OpenGL (llvmpipe) through surfaceless EGL. A device takes the
// executor selected here; without a selection, the one GV_D3D_EXECUTOR
// ("recording" or "gl") names; without that, GL. Test executables select
// recording at start (tests/support) unless GV_D3D_EXECUTOR is set. A
// device that must run on GL and cannot (no OpenGL 4.5 core context, and
// recording not asked for) fails D3D11CreateDeviceAndSwapChain with
// DXGI_ERROR_UNSUPPORTED. Failure-injection kind "eglInitialize" makes the
// next attempt to make a GL context fail.

enum class D3DExecutor {
  Automatic,
  Recording,
  Gl,
};

// For devices created afterwards.
void SelectD3DExecutor(D3DExecutor kind);
D3DExecutor SelectedD3DExecutor();

struct SD3DExecutorInfo {
  D3DExecutor kind = D3DExecutor::Automatic; // Automatic: not a device
  std::string renderer; // GL_RENDERER of a GL device, else ""
};
SD3DExecutorInfo D3DExecutorInfo(ID3D11Device *device);

// What a GL device has done since it was made; a recording device counts
// only the mip chains it filtered (memoryMipChains), when they were read.
struct SD3DExecutorCounters {
  unsigned translations = 0;    // SPIR-V translated to GLSL
  unsigned programs = 0;        // GL programs linked, variants included
  unsigned variants = 0;        // of them, variants of a translated shader
  unsigned stateChanges = 0;    // state groups sent to GL at draws
  unsigned constantUploads = 0; // constant buffers repacked and uploaded
  unsigned draws = 0;           // draws and dispatches
  // Stalls: GL objects read into main memory outside Present (read-backs to
  // staging resources and mips GL cannot filter), and waits for GL to
  // finish work it had not finished.
  unsigned readBacks = 0;
  unsigned waits = 0;
  unsigned deviceMipChains = 0; // mip chains filtered by GL
  unsigned memoryMipChains = 0; // in main memory (GL: formats it cannot filter)
  unsigned mipLevelDraws = 0;   // draws of the GL filter, one a level and slice
  // Copies of a top level kept for mips asked for and not read yet, whose
  // level a draw or clear then overwrote.
  unsigned mipSourceCopies = 0;
  unsigned depthClears = 0; // depth-stencil clears sent to GL
};
SD3DExecutorCounters D3DExecutorCounters(ID3D11Device *device);

// What a GL device noticed: GL debug messages, shaders that could not be
// translated or linked, and uses that Direct3D defines otherwise (typed
// loads of multi-channel UAVs, comparison sampling of a colour format).
// Empty for other devices.
std::vector<std::string> D3DExecutorDiagnostics(ID3D11Device *device);
void ClearD3DExecutorDiagnostics(ID3D11Device *device);

// GL contexts alive in this process (one per GL device).
unsigned LiveGlContexts();

// ---- end of Direct3D 11 and DXGI ----

// ---- Direct3D 9 (platform/src/d3d9) ----
//
// A Direct3D 9 device translates its calls into the executor of the
// Direct3D 11 devices (recording or GL, chosen as above) and keeps its own
// record of draws besides the executor's.
//
// Failure-injection kinds: "Direct3DCreate9"; "IDirect3D9::CreateDevice",
// "IDirect3D9::GetDeviceCaps", "IDirect3D9::CheckDeviceFormat",
// "IDirect3D9::GetAdapterDisplayMode"; every "IDirect3DDevice9::Create..."
// method, "IDirect3DDevice9::GetDirect3D", "::GetCreationParameters",
// "::BeginStateBlock", "::EndStateBlock",
// "::GetBackBuffer", "::UpdateTexture", "::GetRenderTargetData",
// "::StretchRect", "::ColorFill", "::SetVertexDeclaration",
// "::SetStreamSource", "::SetVertexShader", "::SetPixelShader",
// "::BeginScene", "::EndScene"; "IDirect3DTexture9::LockRect",
// "IDirect3DTexture9::GetSurfaceLevel", "IDirect3DSurface9::LockRect",
// "IDirect3DVolumeTexture9::LockBox", "IDirect3DVertexBuffer9::Lock",
// "IDirect3DIndexBuffer9::Lock" and "IDirect3DStateBlock9::Apply". The call
// then answers the code and gives no object.

enum ORV_D3D9_OBJECT {
  D9O_DIRECT3D,
  D9O_DEVICE,
  D9O_TEXTURE,
  D9O_VOLUME_TEXTURE,
  D9O_SURFACE,
  D9O_VERTEX_BUFFER,
  D9O_INDEX_BUFFER,
  D9O_VERTEX_DECLARATION,
  D9O_VERTEX_SHADER,
  D9O_PIXEL_SHADER,
  D9O_STATE_BLOCK,
  D9O_COUNT
};

// Direct3D 9 objects alive now, of one kind or of all kinds.
unsigned LiveD3D9Objects(ORV_D3D9_OBJECT kind);
unsigned LiveD3D9Objects();

// Defaults: shader versions 3.0, 4 simultaneous targets, no refused
// format, no D3DOK_NOAUTOGEN answer, sizes kept, no queued Present result,
// no loss script, the devices-created count at 0, bounded records.
void ResetD3D9Testing();
// Caps of devices created afterwards (and of IDirect3D9::GetDeviceCaps).
void SetD3D9ShaderVersions(DWORD vertexShaderVersion, DWORD pixelShaderVersion);
void SetD3D9SimultaneousTargets(DWORD count);
// CheckDeviceFormat refuses `format` for checks whose usage shares a bit
// with `usage` (every check for the default), and creations of it with
// such a usage fail. INTZ depth textures are refused with
// D3DUSAGE_DEPTHSTENCIL.
void RefuseD3D9Format(D3DFORMAT format, DWORD usage = 0xFFFFFFFFu);
// CheckDeviceFormat with D3DUSAGE_AUTOGENMIPMAP answers D3DOK_NOAUTOGEN
// for `format`.
void AnswerD3D9NoAutoGen(D3DFORMAT format);
// On: textures are made with each side rounded up to a power of two, as
// hardware without non-power-of-two textures does.
void SetD3D9RoundToPowersOfTwo(bool on);
// The next IDirect3DDevice9::Present calls answer these codes in order.
// D3DERR_DEVICELOST loses the device.
void QueueD3D9PresentResult(HRESULT result);
// While a device is lost, TestCooperativeLevel answers D3DERR_DEVICELOST
// `lostAnswers` times, then `then` for good. Without a script a lost
// device answers D3DERR_DEVICENOTRESET.
void ScriptD3D9CooperativeLevel(unsigned lostAnswers, HRESULT then);
// Devices created since ResetD3D9Testing.
unsigned D3D9DevicesCreated();
// Keep every frame of the Direct3D 9 record (frames end at Present).
void KeepWholeD3D9Record(bool keep);
// The texels of level `level` of a texture or volume texture of any pool,
// the levels the device generates included: rows of width x texel bytes,
// packed, slice after slice. `levelCount` (when given) receives the levels
// of the whole chain. False for null, a level beyond the chain, a locked
// level or a block-compressed format.
bool ReadD3D9TextureLevel(IDirect3DBaseTexture9 *texture, UINT level,
                          std::vector<BYTE> *texels,
                          UINT *levelCount = nullptr);
// The presentation parameters the device was created with, as CreateDevice
// wrote them back (zero sizes and format filled); false for null.
bool D3D9PresentParameters(IDirect3DDevice9 *device,
                           D3DPRESENT_PARAMETERS *parameters);

// The trace name of a Direct3D 9 object, "Texture#3"; "" for null and
// for the Direct3D object and devices.
std::string D3D9ObjectName(IUnknown *object);

struct SD3D9Stream {
  std::string buffer;
  UINT offset = 0;
  UINT stride = 0;
};

struct SD3D9Sampler {
  DWORD index = 0; // 0 to 15, or D3DVERTEXTEXTURESAMPLER0 to 3
  std::string texture;
  DWORD states[14] = {}; // by D3DSAMPLERSTATETYPE
};

// One draw of a Direct3D 9 device, as the device saw it.
struct SD3D9Draw {
  std::string call;     // "DrawIndexedPrimitive(TRIANGLELIST, 0, 0, 4, 0, 2)"
  bool dropped = false; // made while the device was lost
  bool carriedOut = false; // sent to the executor
  std::string vertexShader;
  std::string pixelShader;
  std::string declaration;
  std::vector<D3DVERTEXELEMENT9> elements; // without the end element
  std::vector<SD3D9Stream> streams;        // 16, "" where unset
  std::string indices;
  DWORD renderStates[256] = {};           // by D3DRENDERSTATETYPE
  std::vector<SD3D9Sampler> samplers;     // those the shaders sample
  std::vector<std::string> renderTargets; // 4, "" where unset
  std::string depthStencil;
  D3DVIEWPORT9 viewport{};
  // The constant-buffer bytes assembled from the register files.
  std::vector<BYTE> vertexConstants;
  std::vector<BYTE> pixelConstants;
  // What is wrong with the draw; empty for a correct one.
  std::vector<std::string> problems;
};
std::vector<SD3D9Draw> RecordedD3D9Draws(IDirect3DDevice9 *device);
void ClearD3D9Record(IDirect3DDevice9 *device);
// What the device's executor recorded, as for Direct3D 11 devices; empty
// on the GL executor.
std::vector<std::string> RecordedD3D9ExecutorCalls(IDirect3DDevice9 *device);
std::vector<SD3D11Draw> RecordedD3D9ExecutorDraws(IDirect3DDevice9 *device);
SD3DExecutorInfo D3D9ExecutorInfo(IDirect3DDevice9 *device);
std::vector<std::string> D3D9ExecutorDiagnostics(IDirect3DDevice9 *device);
// The last image the device presented, as LastD3D11Present.
bool LastD3D9Present(IDirect3DDevice9 *device, SD3D11PresentedImage *image);

// ---- end of Direct3D 9 ----

} // namespace platform::testing

#endif
