// FactoryContextsD3D11.cpp: the texture and geometry factory contexts and
// the registration of their factory templates.
#include "d3d11/BufferContextDataD3D11.h"
#include "d3d11/DeviceD3D11.h"
#include "d3d11/GeometryFactoryContextD3D11.h"
#include "d3d11/TextureContextDataD3D11.h"
#include "d3d11/TextureFactoryContextsD3D11.h"

#include "render/FactoryTemplateArchive.h"
#include "render/SharedDataReference.h"

#include <new>

// Creates texture, vertex and index data on the Direct3D device of the parent device context.
// Every creation method takes the same path: it looks up the device, constructs the data with a
// non-throwing new and passes the result through KeepIfValid. The device is looked up on each
// call, so no factory holds on to one that has since been replaced. If the object itself cannot be
// allocated, KeepIfValid receives null and no std::bad_alloc is thrown.
C2DTextureContextData *
C2DTextureFactoryContextD3D11::CreateTextureData(CTexelType texelType,
                                                 const CImageData &image) {
  return KeepIfValid(new (std::nothrow) C2DTextureContextDataD3D11(
      GetDeviceContextD3D11().GetDevice(), texelType, image));
}

C2DTextureContextData *C2DTextureFactoryContextD3D11::CreateColorTextureData(
    CTexelType texelType, SSize resolution, std::uint32_t sampleCount,
    std::uint32_t mipLevelCount, bool multisampledView, bool rendering,
    bool readWrite) {
  // The quality is not a parameter of the request: it is derived from the sample count and the
  // device component's settings.
  return KeepIfValid(new (std::nothrow) C2DTextureContextDataD3D11(
      GetDeviceContextD3D11().GetDevice(), texelType, resolution, sampleCount,
      SampleQualityFor(sampleCount), mipLevelCount, multisampledView, rendering,
      readWrite));
}

C2DTextureContextData *C2DTextureFactoryContextD3D11::CreateDepthTextureData(
    CTexelType texelType, SSize resolution, std::uint32_t sampleCount,
    bool multisampledView, bool readable) {
  // This shorter argument list, without a mip level count or a read-write flag, selects the depth
  // constructor of the same class that holds colour textures.
  return KeepIfValid(new (std::nothrow) C2DTextureContextDataD3D11(
      GetDeviceContextD3D11().GetDevice(), texelType, resolution, sampleCount,
      SampleQualityFor(sampleCount), multisampledView, readable));
}

// The table is indexed by the sample count itself. With five entries {0, 0, 0, 0, 3}, a count of 4
// gives quality 3, and a count of 8 lies past the end and gives 0.
std::uint32_t C2DTextureFactoryContextD3D11::SampleQualityFor(
    std::uint32_t sampleCount) const {
  const auto *device = dynamic_cast<const CDeviceD3D11 *>(
      GetDeviceContextD3D11().GetComponent());
  // Entry n exists only when the size is at least n + 1, hence the <=. A component of another
  // class has no such table and also ends here.
  if (!device || device->vTextureSampleCountQuality.size() <= sampleCount)
    return 0;
  return device->vTextureSampleCountQuality[sampleCount];
}

C3DTextureContextData *C3DTextureFactoryContextD3D11::CreateVolumeTextureData(
    CTexelType texelType, const SVolumeSize &size,
    const std::vector<const CImageData *> &slices) {
  return KeepIfValid(new (std::nothrow) C3DTextureContextDataD3D11(
      GetDeviceContextD3D11().GetDevice(), texelType, size, slices));
}

CVertexBufferContextData *CGeometryFactoryContextD3D11::CreateVertexBufferData(
    const CVertexArray &vertices) {
  return KeepIfValid(new (std::nothrow) CVertexBufferContextDataD3D11(
      GetDeviceContextD3D11().GetDevice(), vertices));
}

CIndexBufferContextData *CGeometryFactoryContextD3D11::CreateIndexBufferData(
    const CIndexArray &indices) {
  return KeepIfValid(new (std::nothrow) CIndexBufferContextDataD3D11(
      GetDeviceContextD3D11().GetDevice(), indices));
}

// All three templates register under the one name "Factory" and differ only in their template
// argument.
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<C2DTextureFactoryContextD3D11>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<C3DTextureFactoryContextD3D11>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CGeometryFactoryContextD3D11>);
