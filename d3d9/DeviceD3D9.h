// DeviceD3D9.h: CDeviceD3D9, the component of one Direct3D 9 device, with
// its settings and its optional device-reset callback.
#ifndef GV_D3D9_DEVICED3D9_H
#define GV_D3D9_DEVICED3D9_H

#include "d3d9/OnDeviceResetCallbackD3D9.h"

#include "render/Device.h"

#include <d3d9.h>

#include <cstdint>
#include <string>

extern template class CTypedBinding<CCallbackContext<DeviceResetFunction>,
                                    CComponent>;

// Archives hold the CDevice part as "BaseType", then "ReferenceDevice",
// "DoublePrecisionAllowed" and "MultiSampleType" (32 bits).
class CDeviceD3D9 : public CDevice {
public:
  // The CDevice bindings, then "OnDeviceReset" (index 10): the optional
  // device-reset callback, raised to ORVCS_RESOLVED before the device
  // context compiles.
  class CDeviceTableD3D9 : public CBindingTable {
  public:
    CDeviceTableD3D9();
    CTypedBinding<CCallbackContext<DeviceResetFunction>, CComponent>
        OnDeviceReset;
  };

  // The tree builder's constructor: the CDevice defaults, the settings
  // below at their defaults, the factory children "_2DTextureFactory",
  // "_3DTextureFactory", "GeometryFactory", "VertexFormatFactory" and
  // "BatchSetupFactory", then the child
  // "DefaultShaderPipeline" (d3d9/DefaultShaderPipelineD3D9.h).
  explicit CDeviceD3D9(const std::string &name);
  // The archive's constructor: the same settings, no children.
  CDeviceD3D9();
  ~CDeviceD3D9() override;

  static CDeviceTableD3D9 &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CDeviceContextD3D9.
  CContext *CreateContext() override;
  // MultiSampleType when it is above 1, else 1.
  std::uint32_t GetMultiSampleCount() const override;

  // Create the device with the reference rasterizer (D3DDEVTYPE_REF)
  // instead of the hardware one.
  bool ReferenceDevice = false;
  // Keep the calling thread's floating-point precision (adds
  // D3DCREATE_FPU_PRESERVE to the behaviour flags).
  bool DoublePrecisionAllowed = false;
  // Multisampling asked for the back buffer; the device context falls back
  // to D3DMULTISAMPLE_NONE where the adapter refuses it.
  D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CDeviceD3D9)

#endif
