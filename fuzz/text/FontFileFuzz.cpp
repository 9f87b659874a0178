// FontFileFuzz.cpp: font files through FreeType and the glyph atlas, as a
// glyph image compiles them: the first byte chooses the size (1 to 48
// points) and the character set, the rest is the font file, read from an
// input string stream bound as "FontFile". A compile that succeeds must
// give meta data whose records all lie inside the atlas.
#include "text/GlyphImage.h"
#include "text/GlyphImageContext.h"

#include "application/Stream.h"

#include "framework/ContextLookup.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The character sets an input chooses from: the default one, a short
// one, and one beyond the Basic Multilingual Plane with a character the
// fonts lack.
const char *const kCharacterSets[] = {
    "", "Hg", "A\xC3\xA9\xE2\x82\xAC\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBF\xBD"};

void Fail(const char *what) {
  std::fprintf(stderr, "font_file: %s\n", what);
  std::abort();
}

// Every record indexes the atlas and every map entry a record.
void CheckCompiled(const CGlyphImageContext &context) {
  const std::shared_ptr<const CGlyphImageMetaData> meta = context.GetMetaData();
  const CImageData *atlas = context.GetImageData();
  if (!meta || !atlas)
    Fail("a compiled glyph image without meta data or atlas");
  for (const SGlyph &glyph : meta->Glyphs)
    if (std::uint64_t(glyph.X) + glyph.Width > atlas->Size.Width ||
        std::uint64_t(glyph.Y) + glyph.Height > atlas->Size.Height)
      Fail("a glyph record outside the atlas");
  for (const auto &entry : meta->CodePointGlyphs)
    if (entry.second >= meta->Glyphs.size())
      Fail("a code point mapped past the records");
  if (!meta->FindGlyph(meta->DefaultCharacter))
    Fail("no record for the default character");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  fuzzsupport::SilenceLogger();
  const float points = static_cast<float>(1 + data[0] % 48);
  const char *characters = kCharacterSets[(data[0] / 48) % 3];
  CRoot root("Root");
  CGlyphImageContext *context = nullptr;
  {
    CUpdateScope scope;
    auto resource = std::make_unique<CPlainParentComponent>("Resource");
    auto image = std::make_unique<CGlyphImage>(
        "Glyphs", points, SSize{96, 96}, "", CComponentPath(), characters);
    image->AddChild(std::make_unique<CInputStringStream>(
        "FontFile",
        std::string(reinterpret_cast<const char *>(data) + 1, size - 1)));
    resource->AddChild(std::move(image));
    root.AddChild(std::move(resource));
  }
  CContext *place =
      FindChildContext(root.GetRootContext(), "Resource", true, nullptr);
  if (place)
    context = dynamic_cast<CGlyphImageContext *>(
        FindChildContext(place, "Glyphs", true, nullptr));
  if (!context)
    Fail("no glyph image context");
  try {
    context->Lock();
  } catch (const CCausalException &exception) {
    fuzzsupport::NoteRefusal(exception.FormatCauses());
    return 0;
  }
  CheckCompiled(*context);
  context->Unlock();
  return 0;
}
