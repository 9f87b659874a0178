// 2DTexture.cpp: the 2D texture, its compile through the shared texture
// cache and its archive layout.
#include "image/2DTexture.h"

#include "image/ContainedImageDecoding.h"
#include "image/SceneImageBudget.h"

#include "render/FactoryContext.h"
#include "render/SharedDataReference.h"
#include "render/TextureContextData.h"

#include "application/ContextLockGuard.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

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

namespace {

// One opaque white texel of four 8-bit channels: neutral where a stage
// multiplies a material's colours by its texture, as a diffuse texture's
// stage does.
const CImageData &StandInImage() {
  static const std::unique_ptr<CImageData> image = [] {
    auto made = std::make_unique<CImageData>();
    made->Resize(SSize{1, 1}, SVectorType::FromWord(0x0403));
    std::fill_n(made->Pixels.get(), made->GetByteSize(), std::uint8_t{255});
    return made;
  }();
  return *image;
}

} // namespace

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

  std::optional<CContextLockGuard> imageLock;
  try {
    imageLock.emplace(*imageContext);
  } catch (const CImageDecodingAbandoned &) {
    throw; // the program is ending: nothing is drawn any more
  } catch (CCausalException &exception) {
    // An image that cannot be loaded (a missing or damaged file) costs its
    // texels, not what is drawn with them: the texture is made from the
    // stand-in, and the log tells which file and why. Past the scene's
    // total, the first file refused tells it, and the next scene's start
    // how many were (BeginSceneImageBudget).
    const bool pastTotal =
        dynamic_cast<const CImageSceneBudgetSpent *>(&exception) != nullptr;
    exception.AddCause("The texture at " + GetPathString() +
                           " is drawn with a plain white stand-in.",
                       pastTotal ? "Its image was not loaded: the scene's "
                                   "remaining textures are drawn so."
                                 : "Its image could not be loaded.");
    if (!pastTotal || SceneImageRefusals() <= 1)
      GetLogger().LogWarning(exception.FormatCauses());
    const CImageData &standIn = StandInImage();
    return factory->CreateTextureData(texture->TexelType.IsSpecified()
                                          ? texture->TexelType
                                          : CTexelType::Color(standIn.Format),
                                      standIn);
  }
  const CImageData *image = imageContext->GetImageData();
  if (!image)
    return nullptr;
  const CTexelType texelType = texture->TexelType.IsSpecified()
                                   ? texture->TexelType
                                   : CTexelType::Color(image->Format);
  return factory->CreateTextureData(texelType, *image);
}
