// DeviceD3D11.h: CDeviceD3D11, the component of one Direct3D 11 device, with
// its settings; its context is CDeviceContextD3D11.
#ifndef GV_D3D11_DEVICED3D11_H
#define GV_D3D11_DEVICED3D11_H

#include "render/Device.h"

#include <dxgi.h>

#include <cstdint>
#include <string>
#include <vector>

// Archives hold the CDevice part as "BaseType", then "ReferenceDevice",
// "MultiSampleType.Count", "MultiSampleType.Quality",
// "vTextureSampleCountQuality", "DebugMode" and "MemoryLeakDebugMode".
class CDeviceD3D11 : public CDevice {
public:
  // The tree builder's constructor: the CDevice defaults, the sample count
  // and quality of the back buffer as given (a count of 0 or 1 means no
  // multisampling), the factory children "RendererFactory",
  // "ComputeTaskFactory", "_2DTextureFactory", "_3DTextureFactory",
  // "GeometryFactory", "VertexFormatFactory", "BatchSetupFactory" and
  // "ShaderFactory" in this order, then the default shader pipelines with
  // the reference "DefaultShaderPipeline" (shader/DefaultShaderPipelines.h).
  CDeviceD3D11(const std::string &name, DXGI_SAMPLE_DESC multisampleType);
  // The archive's constructor: multisample type (1, 0), no children.
  explicit CDeviceD3D11(const std::string &name = "DeviceD3D11");
  ~CDeviceD3D11() override;

  // A new CDeviceContextD3D11.
  CContext *CreateContext() override;
  // MultiSampleType.Count when it is above 1, else 1.
  std::uint32_t GetMultiSampleCount() const override;

  // Create the device with the reference rasterizer.
  bool ReferenceDevice = false;
  // Sample count and quality of the swap chain's back buffer, as stored.
  DXGI_SAMPLE_DESC MultiSampleType{1, 0};
  // Entry n: the quality of multisampled targets with n samples; counts
  // beyond the end use quality 0.
  std::vector<std::uint32_t> vTextureSampleCountQuality;
  // Archived only: device creation adds no flag for them.
  bool DebugMode = false;
  bool MemoryLeakDebugMode = false;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CDeviceD3D11)

#endif
