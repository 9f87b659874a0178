// DeviceChildImpl.h: the members of TDeviceChild that need the device's
// definition.
#ifndef GV_PLATFORM_SRC_D3D11_DEVICECHILDIMPL_H
#define GV_PLATFORM_SRC_D3D11_DEVICECHILDIMPL_H

#include "platform/src/d3d11/Device.h"
#include "platform/src/d3d11/DeviceChild.h"

namespace platform::d3d11 {

template <class Interface>
void STDMETHODCALLTYPE
TDeviceChild<Interface>::GetDevice(ID3D11Device **ppDevice) {
  if (!ppDevice)
    return;
  m_device.Get().AddRef();
  *ppDevice = &m_device.Get();
}

} // namespace platform::d3d11

#endif
