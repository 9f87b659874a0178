// DirectInput.cpp: the DirectInput object and DirectInput8Create.
#include <dinput.h>

#include "platform/src/com/ComObject.h"
#include "platform/src/common/FailureInjection.h"
#include "platform/src/dinput/InputDevice.h"

namespace platform::dinput {

namespace {

constexpr DWORD kVersion = 0x0800;

// Makes the system keyboard and the system mouse; no game controllers.
class DirectInput final : public com::ComObject<IDirectInput8A> {
public:
  DirectInput() : ComObject({IID_IDirectInput8A}) {}

  HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID rguid,
                                         LPDIRECTINPUTDEVICE8A *device,
                                         LPUNKNOWN outer) override {
    if (!device)
      return E_POINTER;
    *device = nullptr;
    HRESULT code = S_OK;
    if (detail::ConsumeInjectedFailure("IDirectInput8A::CreateDevice", &code))
      return code;
    if (outer)
      return DIERR_NOAGGREGATION;
    if (IsEqualGUID(rguid, GUID_SysKeyboard))
      *device = new InputDevice(true);
    else if (IsEqualGUID(rguid, GUID_SysMouse))
      *device = new InputDevice(false);
    else
      return DIERR_DEVICENOTREG;
    return DI_OK;
  }
};

} // namespace

} // namespace platform::dinput

// A version above 0x0800 asks for a newer DirectInput than this one; one
// below it is an unsupported earlier (beta) interface.
HRESULT WINAPI DirectInput8Create(HINSTANCE hinst, DWORD dwVersion,
                                  REFIID riidltf, LPVOID *ppvOut,
                                  LPUNKNOWN punkOuter) {
  if (!ppvOut)
    return E_POINTER;
  *ppvOut = nullptr;
  HRESULT code = S_OK;
  if (platform::detail::ConsumeInjectedFailure("DirectInput8Create", &code))
    return code;
  if (punkOuter)
    return DIERR_NOAGGREGATION;
  if (!hinst)
    return DIERR_INVALIDPARAM;
  if (dwVersion > platform::dinput::kVersion)
    return DIERR_OLDDIRECTINPUTVERSION;
  if (dwVersion < platform::dinput::kVersion)
    return DIERR_BETADIRECTINPUTVERSION;
  auto *object = new platform::dinput::DirectInput;
  HRESULT result = object->QueryInterface(riidltf, ppvOut);
  object->Release();
  return result;
}
