// TextureFactoryContextsD3D11.h: the contexts of the Direct3D 11 device's
// "_2DTextureFactory" and "_3DTextureFactory", which make the back end's 2D
// and volume texture data.
#ifndef GV_D3D11_TEXTUREFACTORYCONTEXTSD3D11_H
#define GV_D3D11_TEXTUREFACTORYCONTEXTSD3D11_H

#include "d3d11/FactoryContextD3D11.h"

#include "render/FactoryContext.h"
#include "render/FactoryTemplate.h"

#include <cstdint>
#include <vector>

// Each creation operation constructs texture data on the parent device
// context's device and hands it to the caller, or returns null (deleting
// the data) when it is not valid: refused input and failed Direct3D calls
// surface as null.
class C2DTextureFactoryContextD3D11
    : public CFactoryContextD3D11<C2DTextureFactoryContext> {
public:
  C2DTextureContextData *CreateTextureData(CTexelType texelType,
                                           const CImageData &image) override;
  // The sample quality comes from the device component's
  // "vTextureSampleCountQuality": the entry at index sampleCount, 0 beyond
  // its end.
  C2DTextureContextData *
  CreateColorTextureData(CTexelType texelType, SSize resolution,
                         std::uint32_t sampleCount, std::uint32_t mipLevelCount,
                         bool multisampledView, bool rendering,
                         bool readWrite) override;
  // The sample quality as for colour textures.
  C2DTextureContextData *CreateDepthTextureData(CTexelType texelType,
                                                SSize resolution,
                                                std::uint32_t sampleCount,
                                                bool multisampledView,
                                                bool readable) override;

private:
  std::uint32_t SampleQualityFor(std::uint32_t sampleCount) const;
};

class C3DTextureFactoryContextD3D11
    : public CFactoryContextD3D11<C3DTextureFactoryContext> {
public:
  C3DTextureContextData *CreateVolumeTextureData(
      CTexelType texelType, const SVolumeSize &size,
      const std::vector<const CImageData *> &slices) override;
};

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<C2DTextureFactoryContextD3D11>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<C3DTextureFactoryContextD3D11>);

#endif
