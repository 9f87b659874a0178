// ReadBackImage.h: images read back from the device: the screen image of
// the back buffer and the texture image of a 2D texture, and their
// contexts.
#ifndef GV_IMAGE_READBACKIMAGE_H
#define GV_IMAGE_READBACKIMAGE_H

#include "image/Image.h"
#include "image/TextureBase.h"

#include "foundation/ComponentPath.h"

#include <string>

extern template class CTypedBinding<C2DTextureBaseContext, CComponent>;

// The back buffer of the device bound as "Device". Archives hold the CImage
// part as "BaseType"; loading starts from the defaults below.
class CScreenImage : public CImage {
public:
  class CScreenImageTable : public CBindingTable {
  public:
    CScreenImageTable();
    CTypedBinding<CDeviceContext, CComponent> Device;
  };

  // Adds the reference "Device" to the path unless it is empty and
  // relative.
  explicit CScreenImage(
      const std::string &name = "ScreenImage",
      const CComponentPath &devicePath = CComponentPath("/Engine/Device"));
  ~CScreenImage() override;

  static CScreenImageTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CScreenImageContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CScreenImage)

// Level 0 of the 2D texture (texture, render target or depth-stencil
// texture) bound as "Texture". Archives hold the CImage part as
// "BaseType"; loading starts from the defaults below.
class CTextureImage : public CImage {
public:
  class CTextureImageTable : public CBindingTable {
  public:
    CTextureImageTable();
    CTypedBinding<C2DTextureBaseContext, CComponent> Texture;
  };

  // Adds the reference "Texture" to the path unless it is empty and
  // relative.
  explicit CTextureImage(const std::string &name = "TextureImage",
                         const CComponentPath &texturePath = CComponentPath());
  ~CTextureImage() override;

  static CTextureImageTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CTextureImageContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTextureImage)

// Reads the back buffer anew on every compile, as the window shows it: a
// fourth channel reads 1.0 (the window shows no alpha). Owns its image data.
class CScreenImageContext : public CImageContext {
public:
  ~CScreenImageContext() override;

  // False, without image data, when the device cannot read back.
  bool DoCompile() override;
  // Deletes the image data.
  void DoDecompile() override;
};

// Reads the texture anew on every compile through the device bound at the
// texture's own "Device"; owns its image data.
class CTextureImageContext : public CImageContext {
public:
  ~CTextureImageContext() override;

  // False, without image data, when the texture holds no data, has no
  // device, or the device cannot read it back.
  bool DoCompile() override;
  // Deletes the image data.
  void DoDecompile() override;
};

#endif
