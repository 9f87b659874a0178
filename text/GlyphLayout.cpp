// GlyphLayout.cpp: the glyph layout base, its context and the removal of
// glyphs that lie outside their clip rectangles.
#include "text/GlyphLayout.h"

#include "text/PixelRounding.h"

#include "image/GlyphTexture.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include <algorithm>

template class CTypedBinding<CGlyphTextureContext, CComponent>;

namespace {

// The far edge of a clip rectangle: the 32-bit sum taken modulo 2^32.
std::int32_t FarEdge(std::int32_t start, std::int32_t extent) {
  // Unsigned addition avoids signed overflow. A start of 2147483647 with extent 1 wraps to
  // -2147483648, which leaves the clip rectangle empty.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(start) +
                                   static_cast<std::uint32_t>(extent));
}

} // namespace

bool IsGlyphVisible(const SPositionedGlyph &record,
                    const CGlyphImageMetaData &meta) {
  // A record whose index has no glyph counts as invisible, so filtering removes it.
  if (record.Glyph >= meta.Glyphs.size())
    return false;
  const SGlyph &glyph = meta.Glyphs[record.Glyph];
  // The edges are rounded to whole pixels first and held in 64 bits, so adding Width or Height
  // cannot overflow.
  const std::int64_t left = RoundToInt32(record.X - glyph.OriginX);
  const std::int64_t top = RoundToInt32(record.Y - glyph.OriginY);
  const std::int64_t right = left + glyph.Width;
  const std::int64_t bottom = top + glyph.Height;
  const std::int64_t clipRight = FarEdge(record.ClipLeft, record.ClipWidth);
  const std::int64_t clipBottom = FarEdge(record.ClipTop, record.ClipHeight);
  // Right and bottom edges are exclusive, hence the strict comparison: a glyph over columns 12 to
  // 16 with a clip from 0 to 12 gives 12 > 12 and is invisible. A bitmap of zero width or height,
  // such as a blank, fails as well.
  return std::min(right, clipRight) >
             std::max<std::int64_t>(left, record.ClipLeft) &&
         std::min(bottom, clipBottom) >
             std::max<std::int64_t>(top, record.ClipTop);
}

void RemoveInvisibleGlyphs(std::vector<SPositionedGlyph> &glyphs,
                           const CGlyphImageMetaData &meta) {
  std::erase_if(glyphs, [&meta](const SPositionedGlyph &record) {
    return !IsGlyphVisible(record, meta);
  });
}

CGlyphLayout::CGlyphLayoutTable::CGlyphLayoutTable()
    : GlyphTexture("GlyphTexture", false, ORVCS_COMPILED, false) {
  AddBinding(&GlyphTexture);
}

CGlyphLayout::~CGlyphLayout() = default;

CGlyphLayout::CGlyphLayoutTable &CGlyphLayout::GetStaticBindingTable() {
  static CGlyphLayoutTable table;
  return table;
}

const CBindingTable &CGlyphLayout::GetBindingTable() const {
  return GetStaticBindingTable();
}

template <class Archive>
void CGlyphLayout::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CGlyphLayout);

CGlyphLayoutContext::~CGlyphLayoutContext() = default;

void CGlyphLayoutContext::DoDecompile() { Glyphs.clear(); }

CGlyphTextureContext *CGlyphLayoutContext::GetGlyphTextureContext() const {
  return GetBoundContextAs<CGlyphTextureContext>(
      this, CGlyphLayout::GetStaticBindingTable().GlyphTexture);
}

// Calls the free function of the same name, which this member hides; without the leading :: the
// call would not find it.
void CGlyphLayoutContext::RemoveInvisibleGlyphs() {
  const CGlyphTextureContext *texture = GetGlyphTextureContext();
  // The local shared pointer keeps the meta data alive until filtering ends.
  const std::shared_ptr<const CGlyphImageMetaData> meta =
      texture ? texture->GetMetaData() : nullptr;
  // Without meta data the records' glyph indices refer to nothing, so the whole list is dropped.
  if (!meta) {
    Glyphs.clear();
    return;
  }
  ::RemoveInvisibleGlyphs(Glyphs, *meta);
}
