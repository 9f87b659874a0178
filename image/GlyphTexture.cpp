// GlyphTexture.cpp: the glyph texture, the hand-over of the glyph image's
// meta data at its compile, and its archive layout.
#include "image/GlyphTexture.h"

#include "image/TextureSize.h"

#include "text/GlyphImage.h"
#include "text/GlyphImageContext.h"

#include "application/ContextLockGuard.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

template class CTypedBinding<CGlyphImageContext, CComponent>;

CGlyphTexture::CGlyphTextureTable::CGlyphTextureTable()
    : CBindingTable(&C2DTexture::GetStaticBindingTable()),
      Image("Image", false, ORVCS_RESOLVED, true) {
  AddBinding(&Image);
}

CGlyphTexture::CGlyphTexture(const std::string &name) : C2DTexture(name) {}

CGlyphTexture::CGlyphTexture(const std::string &name, float fontSize,
                             SSize dotsPerInch,
                             const boost::filesystem::path &fontFile,
                             const CComponentPath &fontDirectory,
                             const std::string &characters,
                             const CComponentPath &devicePath)
    : C2DTexture(name) {
  AddChild(std::make_unique<C2DTextureSize>("TextureSize"));
  AddChild(std::make_unique<CGlyphImage>("Image", fontSize, dotsPerInch,
                                         fontFile, fontDirectory, characters));
  AddReference("Device", devicePath);
}

CGlyphTexture::~CGlyphTexture() = default;

CGlyphTexture::CGlyphTextureTable &CGlyphTexture::GetStaticBindingTable() {
  // Built on the first call; its constructor asks for the C2DTexture table, so the base table
  // exists first.
  static CGlyphTextureTable table;
  return table;
}

const CBindingTable &CGlyphTexture::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CGlyphTexture::CreateContext() { return new CGlyphTextureContext(); }

template <class Archive>
void CGlyphTexture::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  // The tag is part of the archive layout; renaming it would break reading existing archives.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<C2DTexture>(*this));
}

GV_REGISTER_COMPONENT("GlyphTexture", CGlyphTexture);

CGlyphTextureContext::~CGlyphTextureContext() = default;

bool CGlyphTextureContext::DoCompile() {
  auto *image = GetBoundContextAs<CGlyphImageContext>(
      this, CGlyphTexture::GetStaticBindingTable().Image);
  if (!image)
    return false;
  // The guard must outlive GetMetaData below: the glyph image gives up its own reference once
  // unlocked, so a later read could find none.
  CContextLockGuard imageLock(*image);
  if (!C2DTextureContext::DoCompile())
    return false;
  // Shared ownership keeps the meta data alive after the image lets go of it.
  m_pMetaData = image->GetMetaData();
  return true;
}

void CGlyphTextureContext::DoDecompile() {
  m_pMetaData.reset();
  C2DTextureContext::DoDecompile();
}
