// dxgi.h: the DXGI types, error codes and the swap chain that the Direct3D 11
// back end presents with. Values are the published ones.
#ifndef GV_PLATFORM_DXGI_H
#define GV_PLATFORM_DXGI_H

#include <dxgiformat.h>
#include <objbase.h>
#include <windows.h>

// DXGI results.
#define DXGI_ERROR_INVALID_CALL GV_HRESULT(0x887A0001u)
#define DXGI_ERROR_UNSUPPORTED GV_HRESULT(0x887A0004u)
#define DXGI_ERROR_DEVICE_REMOVED GV_HRESULT(0x887A0005u)
#define DXGI_ERROR_DEVICE_HUNG GV_HRESULT(0x887A0006u)
#define DXGI_ERROR_DEVICE_RESET GV_HRESULT(0x887A0007u)
#define DXGI_ERROR_DRIVER_INTERNAL_ERROR GV_HRESULT(0x887A0020u)
#define DXGI_STATUS_OCCLUDED GV_HRESULT(0x087A0001u)

struct DXGI_RATIONAL {
  UINT Numerator;
  UINT Denominator;
};

struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
};

enum DXGI_MODE_SCANLINE_ORDER {
  DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
  DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
  DXGI_MODE_SCANLINE_ORDER_UPPER_FIELD_FIRST = 2,
  DXGI_MODE_SCANLINE_ORDER_LOWER_FIELD_FIRST = 3,
};

enum DXGI_MODE_SCALING {
  DXGI_MODE_SCALING_UNSPECIFIED = 0,
  DXGI_MODE_SCALING_CENTERED = 1,
  DXGI_MODE_SCALING_STRETCHED = 2,
};

struct DXGI_MODE_DESC {
  UINT Width;
  UINT Height;
  DXGI_RATIONAL RefreshRate;
  DXGI_FORMAT Format;
  DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
  DXGI_MODE_SCALING Scaling;
};

typedef UINT DXGI_USAGE;
#define DXGI_USAGE_SHADER_INPUT 0x00000010u
#define DXGI_USAGE_RENDER_TARGET_OUTPUT 0x00000020u
#define DXGI_USAGE_BACK_BUFFER 0x00000040u
#define DXGI_USAGE_SHARED 0x00000080u
#define DXGI_USAGE_READ_ONLY 0x00000100u
#define DXGI_USAGE_DISCARD_ON_PRESENT 0x00000200u
#define DXGI_USAGE_UNORDERED_ACCESS 0x00000400u

enum DXGI_SWAP_EFFECT {
  DXGI_SWAP_EFFECT_DISCARD = 0,
  DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
  DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
  DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

#define DXGI_MAX_SWAP_CHAIN_BUFFERS 16

// Present flags.
#define DXGI_PRESENT_TEST 0x00000001u
#define DXGI_PRESENT_DO_NOT_SEQUENCE 0x00000002u
#define DXGI_PRESENT_RESTART 0x00000004u

struct DXGI_SWAP_CHAIN_DESC {
  DXGI_MODE_DESC BufferDesc;
  DXGI_SAMPLE_DESC SampleDesc;
  DXGI_USAGE BufferUsage;
  UINT BufferCount;
  HWND OutputWindow;
  BOOL Windowed;
  DXGI_SWAP_EFFECT SwapEffect;
  UINT Flags;
};

static_assert(sizeof(DXGI_MODE_DESC) == 28, "DXGI_MODE_DESC is 28 bytes");
static_assert(sizeof(DXGI_SWAP_CHAIN_DESC) == 72,
              "DXGI_SWAP_CHAIN_DESC is 72 bytes on 64-bit Windows");

// clang-format off
// {aec22fb8-76f3-4639-9be0-28eb43a67a2e}
inline constexpr IID IID_IDXGIObject = {
    0xaec22fb8, 0x76f3, 0x4639, {0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a, 0x2e}};
// {3d3e0379-f9de-4d58-bb6c-18d62992f1a6}
inline constexpr IID IID_IDXGIDeviceSubObject = {
    0x3d3e0379, 0xf9de, 0x4d58, {0xbb, 0x6c, 0x18, 0xd6, 0x29, 0x92, 0xf1, 0xa6}};
// {310d36a0-d2e7-4c0a-aa04-6a9d23b8886a}
inline constexpr IID IID_IDXGISwapChain = {
    0x310d36a0, 0xd2e7, 0x4c0a, {0xaa, 0x04, 0x6a, 0x9d, 0x23, 0xb8, 0x88, 0x6a}};
// clang-format on

class IDXGIObject : public IUnknown {
protected:
  ~IDXGIObject() = default;
};

class IDXGIDeviceSubObject : public IDXGIObject {
protected:
  ~IDXGIDeviceSubObject() = default;
};

// Adapters are never enumerated here; creation takes only the default one
// (a null adapter).
class IDXGIAdapter : public IDXGIObject {
protected:
  ~IDXGIAdapter() = default;
};

// Presents back buffer 0 into its window. Only buffer 0 can be reached.
class IDXGISwapChain : public IDXGIDeviceSubObject {
public:
  // SyncInterval 0 presents at once; n from 1 to 4 paces presents to n
  // sixtieths of a second. After DXGI_ERROR_DEVICE_REMOVED or
  // DXGI_ERROR_DEVICE_RESET the device stays removed.
  virtual HRESULT STDMETHODCALLTYPE Present(UINT SyncInterval, UINT Flags) = 0;
  // The same texture every time, with one more reference.
  virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT Buffer, REFIID riid,
                                              void **ppSurface) = 0;
  // The description with the width and height the chain really has.
  virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC *pDesc) = 0;

protected:
  ~IDXGISwapChain() = default;
};

#endif
