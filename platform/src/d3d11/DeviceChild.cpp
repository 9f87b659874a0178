// DeviceChild.cpp: the device reference of children and their names.
#include "platform/src/d3d11/DeviceChild.h"

#include "platform/src/d3d11/Device.h"

namespace platform::d3d11 {

CNamedObject::~CNamedObject() = default;

CDeviceReference::CDeviceReference(CD3D11Device *device) : m_device(device) {
  m_device->AddRef();
}

CDeviceReference::~CDeviceReference() { m_device->Release(); }

} // namespace platform::d3d11
