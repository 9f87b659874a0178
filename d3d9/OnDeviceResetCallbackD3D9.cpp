// OnDeviceResetCallbackD3D9.cpp: the device-reset callback instance, the
// quit-aware callback and their archive layouts.
#include "d3d9/OnDeviceResetCallbackD3D9.h"

#include "application/CallbackArchive.h"
#include "framework/BoundContext.h"

// Provides a reset callback that answers from the application's quit flag. The constructor gives
// the static ContinueUnlessQuitting to the base class; having no object, that function reaches the
// application through the callback context and the shared static binding table. These
// instantiations match the extern template declarations in the header.
template class CCallback<DeviceResetFunction>;
template class CCallbackContext<DeviceResetFunction>;

GV_INSTANTIATE_ARCHIVES(CCallback<DeviceResetFunction>);

COnDeviceResetCallbackD3D9::COnDeviceResetTableD3D9::COnDeviceResetTableD3D9()
    : Application("Application", false, ORVCS_DEFINED, false) {
  // The table takes the member's address, so the binding must live as long as the table.
  AddBinding(&Application);
}

COnDeviceResetCallbackD3D9::COnDeviceResetCallbackD3D9(const std::string &name)
    : CCallback<DeviceResetFunction>(name, &ContinueUnlessQuitting) {}

COnDeviceResetCallbackD3D9::~COnDeviceResetCallbackD3D9() = default;

COnDeviceResetCallbackD3D9::COnDeviceResetTableD3D9 &
COnDeviceResetCallbackD3D9::GetStaticBindingTable() {
  // Built on the first call, so it is ready even when first used during static initialisation.
  static COnDeviceResetTableD3D9 table;
  return table;
}

const CBindingTable &COnDeviceResetCallbackD3D9::GetBindingTable() const {
  return GetStaticBindingTable();
}

bool COnDeviceResetCallbackD3D9::ContinueUnlessQuitting(
    DWORD & /*waitMilliseconds*/, const CContext &callbackContext,
    bool /*deviceLost*/, bool /*deviceReset*/) {
  const auto *application = GetBoundContextAs<CApplicationContext>(
      &callbackContext, GetStaticBindingTable().Application);
  return !application || !application->IsQuitRequested();
}

template <class Archive>
void COnDeviceResetCallbackD3D9::serialize(Archive &archive,
                                           const unsigned int /*version*/) {
  // Only the base part is archived.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCallback<DeviceResetFunction>>(*this));
}

GV_REGISTER_COMPONENT("OnDeviceReset", COnDeviceResetCallbackD3D9);
