// TextureFactoryContextD3D9.cpp: the 2D and volume texture factory contexts
// and the registration of their factory templates.
#include "d3d9/TextureFactoryContextD3D9.h"

#include "d3d9/TextureContextDataD3D9.h"

#include "render/FactoryTemplateArchive.h"
#include "render/SharedDataReference.h"

#include <new>

C2DTextureContextData *
C2DTextureFactoryContextD3D9::CreateTextureData(CTexelType texelType,
                                                const CImageData &image) {
  // The constructor refuses such a type as well; testing here saves the allocation.
  if (texelType.Category != ORVTC_COLOR)
    return nullptr;
  // The constructor reports failure only through IsValid(), and std::nothrow turns a failed
  // allocation into null, so KeepIfValid can receive either a null pointer or an object without a
  // texture.
  return KeepIfValid(new (std::nothrow) C2DTextureContextDataD3D9(
      GetDeviceContextD3D9().GetDevice(), texelType, image));
}

C2DTextureContextData *C2DTextureFactoryContextD3D9::CreateColorTextureData(
    CTexelType texelType, SSize resolution, std::uint32_t sampleCount,
    std::uint32_t mipLevelCount, bool multisampledView, bool rendering,
    bool readWrite) {
  // Sample counts of 0 and 1 both pass and mean a single sample; 4, for example, is refused before
  // anything is allocated.
  if (sampleCount > 1 || multisampledView || readWrite || !rendering ||
      texelType.Category != ORVTC_COLOR)
    return nullptr;
  return KeepIfValid(new (std::nothrow) C2DTextureContextDataD3D9(
      GetDeviceContextD3D9().GetDevice(), texelType,
      C2DTextureContextDataD3D9::SColorTarget{resolution, mipLevelCount}));
}

C2DTextureContextData *C2DTextureFactoryContextD3D9::CreateDepthTextureData(
    CTexelType texelType, SSize resolution, std::uint32_t sampleCount,
    bool /*multisampledView*/, bool readable) {
  // A readable request with a count of 0 passes, as the constructor records it as one sample.
  if (texelType.Category != ORVTC_DEPTH_STENCIL ||
      (readable && sampleCount > 1))
    return nullptr;
  // The braces fill SDepthStencil by position, so their order must follow its members: size,
  // sample count, readable.
  return KeepIfValid(new (std::nothrow) C2DTextureContextDataD3D9(
      GetDeviceContextD3D9().GetDevice(), texelType,
      C2DTextureContextDataD3D9::SDepthStencil{resolution, sampleCount,
                                               readable}));
}

C3DTextureContextData *C3DTextureFactoryContextD3D9::CreateVolumeTextureData(
    CTexelType texelType, const SVolumeSize &size,
    const std::vector<const CImageData *> &slices) {
  // Only the category is tested here; the number and sizes of the slices are tested in the
  // constructor, whose refusal leaves the object invalid.
  if (texelType.Category != ORVTC_COLOR)
    return nullptr;
  return KeepIfValid(new (std::nothrow) C3DTextureContextDataD3D9(
      GetDeviceContextD3D9().GetDevice(), texelType, size, slices));
}

GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<C2DTextureFactoryContextD3D9>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<C3DTextureFactoryContextD3D9>);
