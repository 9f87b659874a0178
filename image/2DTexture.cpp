// 2DTexture.cpp: the 2D texture, its compile through the shared texture
// cache and its archive layout.
#include "image/2DTexture.h"

#include "render/FactoryContext.h"
#include "render/SharedDataReference.h"
#include "render/TextureContextData.h"

#include "application/ContextLockGuard.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

C2DTexture::C2DTextureTable::C2DTextureTable()
    : CBindingTable(&CTextureBase::GetStaticBindingTable()),
      Image("Image", false, ORVCS_RESOLVED, true) {
  AddBinding(&Image);
}

C2DTexture::C2DTexture(const std::string &name) : C2DTextureBase(name) {}

C2DTexture::~C2DTexture() = default;

C2DTexture::C2DTextureTable &C2DTexture::GetStaticBindingTable() {
  static C2DTextureTable table;
  return table;
}

const CBindingTable &C2DTexture::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *C2DTexture::CreateContext() { return new C2DTextureContext(); }

template <class Archive>
void C2DTexture::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<C2DTextureBase>(*this));
}

GV_REGISTER_COMPONENT("_2DTexture", C2DTexture);

CSharedContextDataCache<C2DTextureContextData> &GetSharedTextureCache() {
  static CSharedContextDataCache<C2DTextureContextData> cache;
  return cache;
}

C2DTextureContext::~C2DTextureContext() = default;

bool C2DTextureContext::DoCompile() {
  C2DTextureContextData *data =
      AcquireSharedData(GetSharedTextureCache(), this,
                        [this] { return CreateSharedTextureData(); });
  if (!data)
    return false;
  if (!SetContextData(data)) {
    // The entry just made would outlive this context: no decompile follows
    // a failed compile.
    GetSharedTextureCache().RemoveReference(this, data);
    return false;
  }
  return true;
}

void C2DTextureContext::DoDecompile() {
  C2DTextureContextData *data = GetContextData();
  ReleaseSharedData(GetSharedTextureCache(), this, data);
  ForgetContextData();
}

bool C2DTextureContext::DoRegister() { return true; }

void C2DTextureContext::DoUnregister() {}

C2DTextureContextData *C2DTextureContext::CreateSharedTextureData() {
  const auto *texture = dynamic_cast<const C2DTexture *>(GetComponent());
  auto *imageContext = GetBoundContextAs<CImageContext>(
      this, C2DTexture::GetStaticBindingTable().Image);
  const auto *device = GetBoundContextAs<CDeviceContext>(
      this, CTextureBase::GetStaticBindingTable().Device);
  auto *factory = dynamic_cast<C2DTextureFactoryContext *>(
      GetBoundContextByName(device, "_2DTextureFactory"));
  if (!texture || !imageContext || !factory)
    return nullptr;

  CContextLockGuard imageLock(*imageContext);
  const CImageData *image = imageContext->GetImageData();
  if (!image)
    return nullptr;
  const CTexelType texelType = texture->TexelType.IsSpecified()
                                   ? texture->TexelType
                                   : CTexelType::Color(image->Format);
  return factory->CreateTextureData(texelType, *image);
}
