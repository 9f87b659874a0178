// OnDeviceResetCallbackD3D9.h: the callback that the Direct3D 9 device
// context asks while it waits for a lost device, and the one the system
// provides, which goes on until the application is asked to quit.
#ifndef GV_D3D9_ONDEVICERESETCALLBACKD3D9_H
#define GV_D3D9_ONDEVICERESETCALLBACKD3D9_H

#include "application/Application.h"
#include "application/Callback.h"

#include "framework/BindingTable.h"
#include "framework/TypedBinding.h"

#include <windows.h>

#include <string>

// The device-reset callable, called as (wait, callback context, lost,
// rebuilt): wait holds the milliseconds the device context sleeps before it
// tests the device again (16 while it waits, 0 after the rebuild) and may be
// changed, 0 testing again at once; the context is the callback's own, the
// one bound at the device's "OnDeviceReset"; lost is true only on the call
// made when presenting has just found the device lost, rebuilt only on the
// call made after the device has been made anew. True goes on, false stops.
using DeviceResetFunction = bool (*)(DWORD &, const CContext &, bool, bool);

extern template class CCallback<DeviceResetFunction>;
extern template class CCallbackContext<DeviceResetFunction>;

// Goes on while the application context bound at "Application" has not been
// asked to quit. Archives hold the CCallback part as "BaseType"; a callback
// read from an archive has its callable from the constructor.
class COnDeviceResetCallbackD3D9 : public CCallback<DeviceResetFunction> {
public:
  class COnDeviceResetTableD3D9 : public CBindingTable {
  public:
    COnDeviceResetTableD3D9();
    CTypedBinding<CApplicationContext, CComponent> Application;
  };

  // The callable is ContinueUnlessQuitting.
  explicit COnDeviceResetCallbackD3D9(
      const std::string &name = "OnDeviceReset");
  ~COnDeviceResetCallbackD3D9() override;

  static COnDeviceResetTableD3D9 &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;

  // False once the application bound at the callback context's
  // "Application" has its quit flag set; true before, and true while
  // nothing is bound there (there is no application to quit). Leaves the
  // wait unchanged and ignores the two flags.
  static bool ContinueUnlessQuitting(DWORD &waitMilliseconds,
                                     const CContext &callbackContext,
                                     bool deviceLost, bool deviceReset);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(COnDeviceResetCallbackD3D9)

#endif
