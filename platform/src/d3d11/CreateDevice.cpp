// CreateDevice.cpp: D3D11CreateDeviceAndSwapChain.
#include <d3d11.h>

#include "platform/src/common/FailureInjection.h"
#include "platform/src/d3d11/D3D11Testing.h"
#include "platform/src/d3d11/Device.h"
#include "platform/src/d3d11/DeviceContext.h"
#include "platform/src/dxgi/SwapChain.h"
#include "platform/src/hlsl/HlslCompiler.h"

namespace platform::d3d11 {
namespace {

// Creates a device with its executor, and on request a swap chain and the immediate context,
// behind the public Direct3D 11 entry point. The exported function notes its arguments, lets
// CreateDeviceAndSwapChain do the work, and stores the note with the result in the testing
// configuration. The inner function clears the outputs, checks the arguments, chooses a feature
// level, and then builds the executor, the device and the swap chain in that order. The same
// configuration supplies the highest feature level on offer.
constexpr UINT kKnownFlags =
    D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_DEBUG |
    D3D11_CREATE_DEVICE_SWITCH_TO_REF |
    D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS |
    D3D11_CREATE_DEVICE_BGRA_SUPPORT;

// A software module must be given exactly when the type is SOFTWARE. Values outside the
// enumeration fall through to the last return and are refused.
bool KnownDriver(D3D_DRIVER_TYPE type, HMODULE software) {
  switch (type) {
  case D3D_DRIVER_TYPE_HARDWARE:
  case D3D_DRIVER_TYPE_REFERENCE:
  case D3D_DRIVER_TYPE_NULL:
  case D3D_DRIVER_TYPE_WARP:
    return software == nullptr;
  case D3D_DRIVER_TYPE_SOFTWARE:
    return software != nullptr;
  case D3D_DRIVER_TYPE_UNKNOWN:
    return false; // needs an adapter
  }
  return false;
}

// The level the "hardware" gives: without a list the configured one,
// else the first listed level it reaches.
HRESULT ChooseLevel(const D3D_FEATURE_LEVEL *levels, UINT count,
                    D3D_FEATURE_LEVEL *chosen) {
  const D3D_FEATURE_LEVEL hardware = TestingConfig().featureLevel;
  // Tested before the pointer, so a null list with count 0 is valid while a null list with any
  // other count is an invalid argument.
  if (count == 0) {
    *chosen = hardware;
    return S_OK;
  }
  if (!levels)
    return E_INVALIDARG;
  // The caller's order decides, not the highest level: with hardware 11_0, the list 11_1, 10_0,
  // 11_0 skips 11_1 as too high and gives 10_0.
  for (UINT i = 0; i < count; ++i)
    if (levels[i] >= D3D_FEATURE_LEVEL_9_1 && levels[i] <= hardware) {
      *chosen = levels[i];
      return S_OK;
    }
  return DXGI_ERROR_UNSUPPORTED;
}

HRESULT CreateDeviceAndSwapChain(
    IDXGIAdapter *pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software,
    UINT Flags, const D3D_FEATURE_LEVEL *pFeatureLevels, UINT FeatureLevels,
    UINT SDKVersion, const DXGI_SWAP_CHAIN_DESC *pSwapChainDesc,
    IDXGISwapChain **ppSwapChain, ID3D11Device **ppDevice,
    D3D_FEATURE_LEVEL *pFeatureLevel,
    ID3D11DeviceContext **ppImmediateContext) {
  // The outputs are cleared before anything can fail, so that each error return leaves null
  // pointers and a level of 0.
  if (ppSwapChain)
    *ppSwapChain = nullptr;
  if (ppDevice)
    *ppDevice = nullptr;
  if (ppImmediateContext)
    *ppImmediateContext = nullptr;
  if (pFeatureLevel)
    *pFeatureLevel = static_cast<D3D_FEATURE_LEVEL>(0);

  HRESULT hr = S_OK;
  // An injected failure comes ahead of the argument checks, so it is returned even for arguments
  // that would be refused.
  if (platform::detail::ConsumeInjectedFailure("D3D11CreateDeviceAndSwapChain",
                                               &hr))
    return hr;
  // A swap chain pointer needs a description, but a description without a pointer is accepted. One
  // unknown flag bit is enough to refuse the call.
  if (SDKVersion != D3D11_SDK_VERSION || pAdapter ||
      !KnownDriver(DriverType, Software) || (Flags & ~kKnownFlags) ||
      (ppSwapChain && !pSwapChainDesc))
    return E_INVALIDARG;
  D3D_FEATURE_LEVEL level;
  hr = ChooseLevel(pFeatureLevels, FeatureLevels, &level);
  if (FAILED(hr))
    return hr;

  // The compile server is spawned before an executor may start threads of
  // its own; a failure shows at the first compilation.
  platform::hlsl::StartCompileServer();
  std::unique_ptr<IDeviceExecutor> executor = CreateDeviceExecutor();
  // Only a demanded executor can be missing: GL without a context.
  if (!executor)
    return DXGI_ERROR_UNSUPPORTED;
  auto *device = new CD3D11Device(level, Flags, std::move(executor));
  platform::dxgi::CSwapChain *swapChain = nullptr;
  // The description alone triggers creation, so a bad one fails the call even when the caller
  // takes no swap chain.
  if (pSwapChainDesc) {
    hr =
        platform::dxgi::CSwapChain::Create(device, *pSwapChainDesc, &swapChain);
    if (FAILED(hr)) {
      // Gives up the creation reference, since no output has been handed out yet.
      device->Release();
      return hr;
    }
  }
  // The reference from Create passes to the caller, or is dropped here if there is nowhere to put
  // it.
  if (ppSwapChain)
    *ppSwapChain = swapChain;
  else if (swapChain)
    swapChain->Release();
  if (ppImmediateContext)
    device->GetImmediateContext(ppImmediateContext);
  if (pFeatureLevel)
    *pFeatureLevel = level;
  // The creation reference passes to the caller, so there is no Release on this path.
  if (ppDevice) {
    *ppDevice = device;
    return S_OK;
  }
  device->Release();
  // S_FALSE tells a caller who asked for no object that creation would have worked; it still
  // passes SUCCEEDED.
  return ppImmediateContext || ppSwapChain ? S_OK : S_FALSE;
}

} // namespace
} // namespace platform::d3d11

HRESULT WINAPI D3D11CreateDeviceAndSwapChain(
    IDXGIAdapter *pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software,
    UINT Flags, const D3D_FEATURE_LEVEL *pFeatureLevels, UINT FeatureLevels,
    UINT SDKVersion, const DXGI_SWAP_CHAIN_DESC *pSwapChainDesc,
    IDXGISwapChain **ppSwapChain, ID3D11Device **ppDevice,
    D3D_FEATURE_LEVEL *pFeatureLevel,
    ID3D11DeviceContext **ppImmediateContext) {
  using namespace platform::d3d11;
  // The arguments as given, for tests; a list pointer is read only up to
  // its count, and only when the count is plausible.
  platform::testing::SD3D11CreateDeviceCall call;
  // Adapter and module are noted as given or not, so the stored record keeps no pointer to objects
  // that may be gone later.
  call.adapterGiven = pAdapter != nullptr;
  call.driverType = DriverType;
  call.softwareGiven = Software != nullptr;
  call.flags = Flags;
  call.featureLevelListGiven = pFeatureLevels != nullptr;
  call.featureLevelCount = FeatureLevels;
  // A count of 65 or more is still recorded as a number, but the list stays empty.
  if (pFeatureLevels && FeatureLevels <= 64)
    call.featureLevels.assign(pFeatureLevels, pFeatureLevels + FeatureLevels);
  call.sdkVersion = SDKVersion;
  call.swapChainDescGiven = pSwapChainDesc != nullptr;
  if (pSwapChainDesc)
    call.swapChainDesc = *pSwapChainDesc;
  call.result = CreateDeviceAndSwapChain(
      pAdapter, DriverType, Software, Flags, pFeatureLevels, FeatureLevels,
      SDKVersion, pSwapChainDesc, ppSwapChain, ppDevice, pFeatureLevel,
      ppImmediateContext);
  // Stored after the call, so failed creations are recorded too, with their result.
  TestingConfig().lastCreateDevice = call;
  return call.result;
}
