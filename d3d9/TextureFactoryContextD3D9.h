// TextureFactoryContextD3D9.h: the contexts of the Direct3D 9 device's
// "_2DTextureFactory" and "_3DTextureFactory", which make the back end's 2D
// textures, render targets, depth-stencil surfaces and volume textures.
#ifndef GV_D3D9_TEXTUREFACTORYCONTEXTD3D9_H
#define GV_D3D9_TEXTUREFACTORYCONTEXTD3D9_H

#include "d3d9/FactoryContextD3D9.h"

#include "render/FactoryContext.h"
#include "render/FactoryTemplate.h"

// Each creation operation builds C2DTextureContextDataD3D9 on the parent
// device context's device and returns it when it is valid; otherwise null.
class C2DTextureFactoryContextD3D9
    : public CFactoryContextD3D9<C2DTextureFactoryContext> {
public:
  // Always four unsigned normalised 8-bit channels with generated levels;
  // null for a depth-stencil texel type.
  C2DTextureContextData *CreateTextureData(CTexelType texelType,
                                           const CImageData &image) override;
  // Null, without a device call, for more than one sample, a multisampled
  // view, read-write access, no rendering, or a depth-stencil texel type.
  C2DTextureContextData *
  CreateColorTextureData(CTexelType texelType, SSize resolution,
                         std::uint32_t sampleCount, std::uint32_t mipLevelCount,
                         bool multisampledView, bool rendering,
                         bool readWrite) override;
  // A depth-stencil surface, multisampled as asked, or for a readable
  // request of one sample a D3DFMT_INTZ depth texture; null for a colour
  // texel type, a readable request of more samples, or a device without
  // INTZ depth textures. The multisampled view is not used.
  C2DTextureContextData *CreateDepthTextureData(CTexelType texelType,
                                                SSize resolution,
                                                std::uint32_t sampleCount,
                                                bool multisampledView,
                                                bool readable) override;
};

class C3DTextureFactoryContextD3D9
    : public CFactoryContextD3D9<C3DTextureFactoryContext> {
public:
  // Null for a depth-stencil texel type, fewer slices than the depth, or a
  // slice that is null or not of the volume's width and height.
  C3DTextureContextData *CreateVolumeTextureData(
      CTexelType texelType, const SVolumeSize &size,
      const std::vector<const CImageData *> &slices) override;
};

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<C2DTextureFactoryContextD3D9>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<C3DTextureFactoryContextD3D9>);

#endif
