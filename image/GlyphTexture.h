// GlyphTexture.h: the glyph texture, a 2D texture over its own glyph image
// whose context also hands out the glyph image's meta data, so that text
// layouts find the texture and the glyph placement in one place.
#ifndef GV_IMAGE_GLYPHTEXTURE_H
#define GV_IMAGE_GLYPHTEXTURE_H

#include "image/2DTexture.h"

#include "framework/TypedBindingDeclaration.h"

#include "foundation/ComponentPath.h"
#include "foundation/Size.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>

class CGlyphImageContext;
class CGlyphImageMetaData;

extern template class CTypedBinding<CGlyphImageContext, CComponent>;

// The texel type stays unspecified: the texture takes the atlas format.
// Archives hold the C2DTexture part as "BaseType"; loading constructs it
// named "GlyphTexture" without children.
class CGlyphTexture : public C2DTexture {
public:
  // The bindings of C2DTexture, then a second "Image": the glyph image
  // context, not optional, resolved, passing changes on. Both resolve to
  // the child "Image"; read each through its own member, never by name.
  class CGlyphTextureTable : public CBindingTable {
  public:
    CGlyphTextureTable();
    CTypedBinding<CGlyphImageContext, CComponent> Image;
  };

  explicit CGlyphTexture(const std::string &name = "GlyphTexture");
  // Adds the child "TextureSize", the child "Image" (a CGlyphImage of the
  // font size, resolution, font file, font directory and characters) and
  // the reference "Device" to the device path, in this order.
  CGlyphTexture(const std::string &name, float fontSize, SSize dotsPerInch,
                const boost::filesystem::path &fontFile,
                const CComponentPath &fontDirectory,
                const std::string &characters,
                const CComponentPath &devicePath);
  ~CGlyphTexture() override;

  static CGlyphTextureTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CGlyphTextureContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CGlyphTexture)

// Holds the glyph image's meta data exactly while it is compiled; the
// glyph image context itself gives its reference up once it is unlocked
// after the compile.
class CGlyphTextureContext : public C2DTextureContext {
public:
  ~CGlyphTextureContext() override;

  // Locks the glyph image context (which renders the atlas) for the length
  // of the texture compile and, when that succeeds, takes the glyph image's
  // meta data. False when no glyph image context is bound or the texture
  // compile fails; the meta data then stays as it was. The failure of the
  // glyph image passes through the lock as CCausalException. The lock is
  // released on every path.
  bool DoCompile() override;
  // Drops the meta data, then undoes the texture compile.
  void DoDecompile() override;

  // The meta data taken at the compile; null while there is none.
  std::shared_ptr<const CGlyphImageMetaData> GetMetaData() const {
    return m_pMetaData;
  }

private:
  std::shared_ptr<const CGlyphImageMetaData> m_pMetaData;
};

#endif
