// TextureSize.cpp: the texture size computation and its archive layout.
#include "image/TextureSize.h"

#include "render/TextureContextData.h"

#include "framework/CustomDataArchive.h"

// Turns the resolution held by the parent texture's context into a float4 with reciprocals, so
// that shaders can step by texels without dividing. This instantiation is the one that the
// header's extern declaration refers to.
template class CCustomParentData<CVectorValue<4, 4>, C2DTextureBaseContext,
                                 CComponent, ORVCS_COMPILED, 0>;
GV_INSTANTIATE_ARCHIVES(C2DTextureSizeBase);

C2DTextureSize::C2DTextureSize(const std::string &name)
    : C2DTextureSizeBase(name) {}

C2DTextureSize::~C2DTextureSize() = default;

bool C2DTextureSize::ComputeValueFromContexts(
    CVectorValue<4, 4> &value, C2DTextureBaseContext *parentContext,
    CComponent * /*parentComponent*/) {
  // The pointer stays null until the texture's context is given its data; value is then left
  // untouched.
  const C2DTextureContextData *data = parentContext->GetContextData();
  if (!data)
    return false;
  // Single precision throughout, as shaders compute it.
  const float width = static_cast<float>(data->Resolution.Width);
  const float height = static_cast<float>(data->Resolution.Height);
  value[0] = width;
  value[1] = height;
  // A 256 by 128 texture gives (256, 128, 0.00390625, 0.0078125).
  value[2] = 1.0f / width;
  value[3] = 1.0f / height;
  return true;
}

template <class Archive>
void C2DTextureSize::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<C2DTextureSizeBase>(*this));
}

GV_REGISTER_COMPONENT("TextureSize", C2DTextureSize);
