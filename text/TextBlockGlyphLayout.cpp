// TextBlockGlyphLayout.cpp: breaking a text block into lines, aligning and
// placing them, and the layout component with its archive layout.
#include "text/TextBlockGlyphLayout.h"

#include "text/TextLine.h"
#include "text/Utf8.h"

#include "image/GlyphTexture.h"

#include "application/ContextLockGuard.h"
#include "application/Stream.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/StreamContents.h"

#include <algorithm>
#include <istream>
#include <limits>

// Turns UTF-8 text into positioned glyphs within a target rectangle. The context's compile reads
// the stream reached through the bound text block layout, decodes it and calls LayOutTextBlock
// with the glyph texture's meta data. There the code points are filtered, broken into lines,
// aligned and finally written as records where a pixel can show. Lines refer to glyphs by pointers
// into the meta data, which must therefore stay alive and unmoved throughout.
template class CTypedBinding<CContext, CTextBlockLayout>;

namespace {

// A code point that is laid out, with its glyph (null only for a newline
// without one).
struct SLaidOutCodePoint {
  std::uint32_t CodePoint;
  const SGlyph *Glyph;
};

// The code points that are laid out: those whose glyph fits the width
// (newlines too are measured by their glyph); a code point without any
// glyph is dropped, a newline without one kept.
std::vector<SLaidOutCodePoint> FilterCodePoints(const std::u32string &text,
                                                const CGlyphImageMetaData &meta,
                                                std::uint32_t width) {
  std::vector<SLaidOutCodePoint> codePoints;
  // BreakIntoLines indexes with signed 32-bit integers, so text beyond that range is cut off here.
  const std::size_t count = std::min<std::size_t>(
      text.size(), std::numeric_limits<std::int32_t>::max());
  codePoints.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t c = text[i];
    const SGlyph *glyph = meta.FindGlyph(c);
    // With a glyph only its width decides; without one only a newline stays.
    if (glyph ? glyph->Width > width : c != U'\n')
      continue;
    codePoints.push_back(SLaidOutCodePoint{c, glyph});
  }
  return codePoints;
}

std::vector<STextLine>
BreakIntoLines(const std::vector<SLaidOutCodePoint> &codePoints,
               std::uint32_t width) {
  // Starting with one line keeps lines.size() - 1 from wrapping when the text is empty.
  std::vector<STextLine> lines(1);
  const auto count = static_cast<std::int32_t>(codePoints.size());
  std::int32_t restart = 0;
  for (std::int32_t j = 0; j < count;) {
    const SLaidOutCodePoint &c = codePoints[static_cast<std::size_t>(j)];
    // Only a newline may have a null glyph, so it has to be tested before the glyph is
    // dereferenced below.
    if (c.CodePoint == U'\n') {
      restart = j;
    } else if (lines.back().AppendGlyph(restart, c.CodePoint, *c.Glyph, j,
                                        width)) {
      ++j;
      continue;
    } else {
      // The next line begins just after restart: with restart at 5, layout resumes at code point
      // 6.
      j = restart;
    }
    ++j;
    // A line is opened only if code points remain, so "a" with one trailing newline gives one line
    // and with two gives two.
    if (j < count) {
      // Lines of a block tend to be alike: room for as many glyphs as the
      // line before, so that a line seldom grows its entries.
      const std::size_t previous = lines.back().Entries.size();
      lines.emplace_back();
      lines.back().Entries.reserve(previous + 8);
    }
  }
  return lines;
}

} // namespace

bool LayOutTextBlock(const std::u32string &codePoints,
                     const CGlyphImageMetaData &meta,
                     const CTextBlockLayout &layout,
                     std::vector<SPositionedGlyph> &glyphs) {
  glyphs.clear();
  const std::uint32_t width = layout.TargetSize.Width;
  const std::uint32_t height = layout.TargetSize.Height;
  // An empty target succeeds without glyphs, before the alignment is looked at.
  if (width == 0 || height == 0)
    return true;

  std::vector<STextLine> lines =
      BreakIntoLines(FilterCodePoints(codePoints, meta, width), width);

  // Three lines with LineHeight 20, Ascender 15 and Descender 5 make a block 60 high.
  const float block = static_cast<float>(lines.size() - 1) * meta.LineHeight +
                      meta.Ascender + meta.Descender;
  // A relative offset scales only the overflow: a block of 60 in a height of 40 with OffsetY 0.5
  // moves up by 10, while a block that fits stays at 0. An absolute offset is used as it is.
  const float offsetY =
      layout.UseAbsoluteOffset
          ? layout.OffsetY
          : layout.OffsetY * std::min(0.0f, static_cast<float>(height) - block);

  // The share of the free width that goes to the left of a line: width 100 and ink width 60 shift
  // it by 20 when centred and by 40 when right-aligned.
  float factor = 0.0f;
  switch (layout.Alignment) {
  case 0:
    break;
  case 1:
    factor = 0.5f;
    break;
  case 2:
    factor = 1.0f;
    break;
  default:
    return false;
  }
  if (layout.Alignment != 0)
    for (STextLine &line : lines)
      line.OffsetX = (static_cast<float>(width) - line.GetInkWidth()) * factor;

  glyphs.reserve(codePoints.size());
  // Since y runs down, the first baseline lies one ascender below the top of the block.
  float baseline = meta.Ascender + offsetY;
  for (const STextLine &line : lines) {
    for (const SLineGlyph &entry : line.Entries) {
      // Whitespace has had its part in the line's layout and needs no record.
      if (IsLayoutWhitespace(entry.CodePoint))
        continue;
      SPositionedGlyph record;
      // The entry's record lies in meta.Glyphs, where FontGlyphs maps its
      // GlyphIndex to this very index.
      record.Glyph =
          static_cast<std::uint32_t>(entry.Glyph - meta.Glyphs.data());
      record.X = line.LeftExtent + line.OffsetX + entry.X;
      record.Y = baseline;
      // ClipLeft and ClipTop stay 0, so the clip rectangle is the target area itself.
      record.ClipWidth = static_cast<std::int32_t>(width);
      record.ClipHeight = static_cast<std::int32_t>(height);
      // The removal of the invisible glyphs, made as the records come.
      if (IsGlyphVisible(record, meta))
        glyphs.push_back(record);
    }
    // Advances for lines without entries too, so blank lines keep their height.
    baseline += meta.LineHeight;
  }
  return true;
}

// Chaining to the base table keeps "GlyphTexture" among this class's bindings.
CTextBlockGlyphLayout::CTextBlockGlyphLayoutTable::CTextBlockGlyphLayoutTable()
    : CBindingTable(&CGlyphLayout::GetStaticBindingTable()),
      TextBlockLayout("TextBlockLayout", false, ORVCS_RESOLVED, true) {
  AddBinding(&TextBlockLayout);
}

CTextBlockGlyphLayout::CTextBlockGlyphLayout(const std::string &name)
    : CGlyphLayout(name) {}

CTextBlockGlyphLayout::~CTextBlockGlyphLayout() = default;

CTextBlockGlyphLayout::CTextBlockGlyphLayoutTable &
CTextBlockGlyphLayout::GetStaticBindingTable() {
  static CTextBlockGlyphLayoutTable table;
  return table;
}

const CBindingTable &CTextBlockGlyphLayout::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CTextBlockGlyphLayout::CreateContext() {
  return new CTextBlockGlyphLayoutContext();
}

template <class Archive>
void CTextBlockGlyphLayout::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CGlyphLayout>(*this));
}

GV_REGISTER_COMPONENT("TextBlockGlyphLayout", CTextBlockGlyphLayout);

CTextBlockGlyphLayoutContext::~CTextBlockGlyphLayoutContext() = default;

bool CTextBlockGlyphLayoutContext::DoCompile() {
  // Cleared first, so that a compile that stops early leaves no old records.
  Glyphs.clear();
  auto *layoutContext = GetBoundContextAs<CContext>(
      this, CTextBlockGlyphLayout::GetStaticBindingTable().TextBlockLayout);
  const auto *layout = dynamic_cast<const CTextBlockLayout *>(
      layoutContext && layoutContext->GetState() >= ORVCS_COMPONENT_SET
          ? layoutContext->GetComponent()
          : nullptr);
  // The text is bound at the layout component, not at this one, hence the lookup from the layout's
  // context with that class's table.
  auto *textContext = GetBoundContextAs<CStreamContext<1>>(
      layoutContext, CTextBlockLayout::GetStaticBindingTable().Text);
  const CGlyphTextureContext *texture = GetGlyphTextureContext();
  if (!layout || !textContext || !texture)
    return false;
  const std::string failure =
      "Failed to compile the glyph layout context at " + GetPathString() + ".";

  std::string text;
  {
    // The lock covers only the copying of the stream; decoding and layout work on the copy. A
    // context without a stream counts as empty text.
    CContextLockGuard textLock(*textContext);
    if (std::istream *stream = textContext->GetStream())
      text = ReadWholeStream<std::string>(*stream);
  }
  std::u32string codePoints;
  if (!TryDecodeUtf8(text, codePoints))
    ThrowBadUtf8Conversion(failure);

  // Holding the shared pointer keeps the glyph records alive while the lines point into them.
  const std::shared_ptr<const CGlyphImageMetaData> meta =
      texture->GetMetaData();
  if (!meta)
    return false;
  // False comes back only for an alignment other than 0, 1 or 2, which is why the message can name
  // the cause.
  if (!LayOutTextBlock(codePoints, *meta, *layout, Glyphs))
    throw CCausalException(
        failure + " The used alignment method is not supported.", "");
  return true;
}
