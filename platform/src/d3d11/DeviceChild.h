// DeviceChild.h: the base of every object a device creates: a counted
// reference on the device, a stable name, and the live-object count.
#ifndef GV_PLATFORM_SRC_D3D11_DEVICECHILD_H
#define GV_PLATFORM_SRC_D3D11_DEVICECHILD_H

#include "platform/src/com/ComObject.h"
#include "platform/src/d3d11/D3D11Testing.h"
#include "platform/src/d3d11/Executor.h"

#include <d3d11.h>

#include <initializer_list>

namespace platform::d3d11 {

class CD3D11Device;

// Reached from any of the layer's objects through dynamic_cast.
class CNamedObject {
public:
  explicit CNamedObject(SObjectName name) : m_name(name) {}
  virtual ~CNamedObject();
  const SObjectName &Name() const { return m_name; }

private:
  SObjectName m_name;
};

// Adds a reference to the device and releases it when the child dies.
class CDeviceReference {
public:
  explicit CDeviceReference(CD3D11Device *device);
  ~CDeviceReference();
  CDeviceReference(const CDeviceReference &) = delete;
  CDeviceReference &operator=(const CDeviceReference &) = delete;
  CD3D11Device &Get() const { return *m_device; }

private:
  CD3D11Device *m_device;
};

// `Interface` is one of the ID3D11DeviceChild interfaces. Destructors of
// derived classes give their executor handles back while the device is
// still held.
template <class Interface>
class TDeviceChild : public com::ComObject<Interface>, public CNamedObject {
public:
  TDeviceChild(CD3D11Device *device, SObjectName name,
               std::initializer_list<IID> iids)
      : com::ComObject<Interface>(iids), CNamedObject(name), m_device(device),
        m_live(name.kind) {}

  void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) override;

  CD3D11Device &Device() const { return m_device.Get(); }

private:
  CDeviceReference m_device;
  CLiveD3D11Object m_live;
};

// Helpers for the IID lists of device children.
#define GV_CHILD_IIDS(...)                                                     \
  { IID_ID3D11DeviceChild, __VA_ARGS__ }

} // namespace platform::d3d11

#endif
