// GlyphImage.cpp: the glyph image component, its default characters and
// its archive layout.
#include "text/GlyphImage.h"

#include "text/GlyphImageContext.h"
#include "text/Utf8.h"

#include "framework/ComponentArchive.h"
#include "persistence/ArchiveBounds.h"

#include <boost/serialization/string.hpp>

#include <memory>
#include <stdexcept>

// Holds what a glyph image is made from, a font, a size and a set of characters, and leaves the
// rendering to the context it creates. The font is not a field: it is reached through the
// "FontFile" binding, and the longer constructor adds a child stream of that same name. When the
// context compiles, it reads the fields and calls GetGlyphCharacters for the text to render.
std::string GetDefaultGlyphCharacterSet() {
  return "abcdefghijklmnopqrstuvwxyz"
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
         "0123456789"
         "_.:,;!$%&?#@+-*/~`^=<>(){}[]/|\\\"' ";
}

CGlyphImage::CGlyphImageTable::CGlyphImageTable()
    : FontFile("FontFile", false, ORVCS_RESOLVED, true) {
  AddBinding(&FontFile);
}

CGlyphImage::CGlyphImage(const std::string &name)
    : CRasterizedImage(name, SSize{96, 96}) {}

CGlyphImage::CGlyphImage(const std::string &name, float fontSize,
                         SSize dotsPerInch,
                         const boost::filesystem::path &fontFile,
                         const CComponentPath &fontDirectory,
                         const std::string &characters)
    : CRasterizedImage(name, dotsPerInch), FontSize(fontSize),
      CharacterSet(characters.empty() ? GetDefaultGlyphCharacterSet()
                                      : characters) {
  // An empty path adds no stream child. The binding is not optional, so a stream must then come
  // from elsewhere: DoCompile returns false without one.
  if (fontFile.empty())
    return;
  auto stream = std::make_unique<CFileStream<1>>("FontFile", fontFile);
  stream->AddReference("Directory", fontDirectory);
  AddChild(std::move(stream));
}

CGlyphImage::~CGlyphImage() = default;

CGlyphImage::CGlyphImageTable &CGlyphImage::GetStaticBindingTable() {
  // Built on the first call and shared by all instances; the context passes this table's FontFile
  // member to look up its stream.
  static CGlyphImageTable table;
  return table;
}

const CBindingTable &CGlyphImage::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CGlyphImage::CreateContext() { return new CGlyphImageContext(); }

std::string CGlyphImage::GetGlyphCharacters() const {
  std::string characters = CharacterSet;
  // Appended even if CharacterSet already contains it, so that FindGlyph has a record to fall back
  // on; a repeated character adds no second record. The default U+FFFD adds the three bytes EF BF
  // BD.
  if (!TryAppendUtf8(DefaultCharacter, characters))
    throw std::range_error(kBadUtf8Conversion);
  return characters;
}

template <class Archive>
void CGlyphImage::serialize(Archive &archive, const unsigned int /*version*/) {
  using boost::serialization::make_nvp;
  archive &make_nvp("BaseType",
                    boost::serialization::base_object<CRasterizedImage>(*this));
  archive &make_nvp("FontSize", FontSize);
  archive &make_nvp("FontFaceIndex", FontFaceIndex);
  SerializeStringField(archive, "CharacterSet", CharacterSet);
  archive &make_nvp("DefaultCharacter", DefaultCharacter);
}

GV_REGISTER_COMPONENT("GlyphImage", CGlyphImage);
