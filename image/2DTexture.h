// 2DTexture.h: the 2D texture whose texels come from the image bound as
// "Image", and its context, which shares the back end's texture data with
// equivalent contexts.
#ifndef GV_IMAGE_2DTEXTURE_H
#define GV_IMAGE_2DTEXTURE_H

#include "image/Image.h"
#include "image/TextureBase.h"

#include "render/SharedContextDataCache.h"

#include <string>

extern template class CTypedBinding<CImageContext, CComponent>;

// Whoever builds the tree adds the image as the child "Image" and the
// reference "Device"; a texel type set before compilation forces that
// format, otherwise the image's own is used. Archives hold the
// C2DTextureBase part as "BaseType"; loading constructs it named
// "_2DTexture" with an unspecified texel type.
class C2DTexture : public C2DTextureBase {
public:
  // The bindings of CTextureBase, then "Image".
  class C2DTextureTable : public CBindingTable {
  public:
    C2DTextureTable();
    CTypedBinding<CImageContext, CComponent> Image;
  };

  explicit C2DTexture(const std::string &name = "_2DTexture");
  ~C2DTexture() override;

  static C2DTextureTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new C2DTextureContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(C2DTexture)

// Holds a reference to texture data of the shared texture cache while
// compiled.
class C2DTextureContext : public C2DTextureBaseContext {
public:
  ~C2DTextureContext() override;

  // Takes an equivalent context's data or makes new data; false when none
  // comes, the context holds data already or the data are not valid. A
  // failure after the cache gave data gives that reference back.
  bool DoCompile() override;
  // Gives the reference back; one the cache does not know is logged. The
  // data pointer is cleared either way.
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;

protected:
  // The creation step: locks "Image" while the device's 2D texture factory
  // makes data from its image in the chosen texel type. New data owned by
  // the caller, or null when a context, the image data or the factory's
  // data is missing. Exceptions pass through with the lock released.
  C2DTextureContextData *CreateSharedTextureData();
};

// The cache of 2D texture data; it owns the data.
CSharedContextDataCache<C2DTextureContextData> &GetSharedTextureCache();

#endif
