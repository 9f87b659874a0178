// TextLayoutFuzz.cpp: UTF-8 text through the strict decoder and the text
// block layout. The first four bytes set the layout: its width (bytes 0
// and 1, below 4096), height (byte 2, times 2), alignment (byte 3, bits 0
// and 1: 3 is none the layout knows) and vertical offset (bit 2: absolute,
// bits 3 to 7 the amount); the rest is the text. A text the decoder takes
// must encode back to the same bytes; the layout must refuse an unknown
// alignment unless the rectangle is empty, and keep only visible records
// of the meta data, at most one per code point.
#include "text/GlyphLayout.h"
#include "text/TextBlockGlyphLayout.h"
#include "text/TextBlockLayout.h"
#include "text/Utf8.h"

#include "fuzz/FuzzSupport.h"

#include "tests/text/HandMadeMetaData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Fail(const char *what) {
  std::fprintf(stderr, "text_layout: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size < 4)
    return 0;
  fuzzsupport::SilenceLogger();
  static const CGlyphImageMetaData meta = texttest::MakeLetterMetaData();
  CTextBlockLayout layout(
      "Layout",
      SSize{static_cast<std::uint32_t>(data[0] | data[1] << 8) % 4096,
            2u * data[2]},
      data[3] & 3);
  layout.UseAbsoluteOffset = (data[3] & 4) != 0;
  const int amount = data[3] >> 3;
  layout.OffsetY = layout.UseAbsoluteOffset ? static_cast<float>(amount - 16)
                                            : static_cast<float>(amount) / 31;
  const std::string_view text(reinterpret_cast<const char *>(data) + 4,
                              size - 4);

  std::u32string codePoints;
  if (!TryDecodeUtf8(text, codePoints)) {
    fuzzsupport::NoteRefusal(kBadUtf8Conversion);
    return 0;
  }
  std::string encoded;
  for (const char32_t codePoint : codePoints)
    if (!TryAppendUtf8(codePoint, encoded))
      Fail("a decoded code point does not encode");
  if (encoded != text)
    Fail("the decoded text encodes to other bytes");

  std::vector<SPositionedGlyph> glyphs;
  const bool laidOut = LayOutTextBlock(codePoints, meta, layout, glyphs);
  // An empty rectangle is laid out (with nothing in it) before the
  // alignment is looked at.
  const bool empty =
      layout.TargetSize.Width == 0 || layout.TargetSize.Height == 0;
  if (laidOut != (empty || layout.Alignment <= 2))
    Fail("an alignment taken or refused wrongly");
  if (glyphs.size() > codePoints.size())
    Fail("more records than code points");
  for (const SPositionedGlyph &glyph : glyphs)
    if (!IsGlyphVisible(glyph, meta))
      Fail("a record that is not visible");
  return 0;
}
