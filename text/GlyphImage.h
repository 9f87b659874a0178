// GlyphImage.h: the glyph image, an image component whose context renders
// the characters of one font face at one size into a glyph atlas, and the
// default set of characters it renders.
#ifndef GV_TEXT_GLYPHIMAGE_H
#define GV_TEXT_GLYPHIMAGE_H

#include "text/RasterizedImage.h"

#include "application/Stream.h"

#include "framework/BindingTable.h"
#include "framework/TypedBinding.h"

#include "foundation/ComponentPath.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

// The 96 characters a glyph image renders when it is given none, as UTF-8:
// a to z, A to Z, 0 to 9, then _.:,;!$%&?#@+-*/~`^=<>(){}[]/|\"' (the solidus
// twice) and last the space.
std::string GetDefaultGlyphCharacterSet();

// The font comes from the input stream bound as "FontFile". Fields are read
// when the context compiles; whoever changes one after that calls
// MarkChanged. Archives hold "BaseType" (the CRasterizedImage part),
// "FontSize", "FontFaceIndex", "CharacterSet" and "DefaultCharacter";
// loading constructs it named "GlyphImage" with an empty CharacterSet.
class CGlyphImage : public CRasterizedImage {
public:
  // "FontFile": the font's input stream, not optional, resolved, passing
  // changes on (a new font compiles the atlas again).
  class CGlyphImageTable : public CBindingTable {
  public:
    CGlyphImageTable();
    CTypedBinding<CStreamContext<1>, CComponent> FontFile;
  };

  // 96 x 96 dots per inch, 12 pt, face 0, no characters, default character
  // U+FFFD, no children.
  explicit CGlyphImage(const std::string &name = "GlyphImage");
  // The characters, or GetDefaultGlyphCharacterSet() when they are empty;
  // face 0, default character U+FFFD. A font file that is not empty gets
  // the child "FontFile", a CFileStream<1> of that path with the reference
  // "Directory" to the font directory.
  CGlyphImage(const std::string &name, float fontSize, SSize dotsPerInch,
              const boost::filesystem::path &fontFile,
              const CComponentPath &fontDirectory,
              const std::string &characters);
  ~CGlyphImage() override;

  static CGlyphImageTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CGlyphImageContext.
  CContext *CreateContext() override;

  // CharacterSet followed by the UTF-8 form of DefaultCharacter. Throws
  // std::range_error("bad conversion") when DefaultCharacter is a surrogate
  // or above U+10FFFF.
  std::string GetGlyphCharacters() const;

  float FontSize = 12.0f;                  // points, given to FreeType in 26.6
  std::uint32_t FontFaceIndex = 0;         // face of the font file
  std::string CharacterSet;                // UTF-8
  std::uint32_t DefaultCharacter = 0xFFFD; // stands in for missing ones

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CGlyphImage)

#endif
