// TextureSize.h: the size of a 2D texture as a float4 data source for
// shaders: width, height and the size of one texel.
#ifndef GV_IMAGE_TEXTURESIZE_H
#define GV_IMAGE_TEXTURESIZE_H

#include "image/TextureBase.h"

#include "framework/CustomParentData.h"

#include "foundation/VectorValue.h"

#include <string>

typedef CCustomParentData<CVectorValue<4, 4>, C2DTextureBaseContext, CComponent,
                          ORVCS_COMPILED, 0>
    C2DTextureSizeBase;

extern template class CCustomParentData<
    CVectorValue<4, 4>, C2DTextureBaseContext, CComponent, ORVCS_COMPILED, 0>;

// A child of the texture it measures, whose compiled context is bound as
// "Parent". Each compile of its context computes (width, height,
// 1 / width, 1 / height) of the texture data that context holds. Archives
// hold the base part as "BaseType"; loading constructs it named
// "TextureSize".
class C2DTextureSize : public C2DTextureSizeBase {
public:
  explicit C2DTextureSize(const std::string &name = "TextureSize");
  ~C2DTextureSize() override;

  // False when the parent context holds no texture data.
  bool ComputeValueFromContexts(CVectorValue<4, 4> &value,
                                C2DTextureBaseContext *parentContext,
                                CComponent *parentComponent) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(C2DTextureSize)

#endif
