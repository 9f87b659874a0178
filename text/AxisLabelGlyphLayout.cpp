// AxisLabelGlyphLayout.cpp: laying out tick labels and axis titles, and the
// axis label layout with its archive layout.
#include "text/AxisLabelGlyphLayout.h"

#include "text/PixelRounding.h"
#include "text/Utf8.h"

#include "image/GlyphTexture.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include <algorithm>
#include <limits>

namespace {

// Turns the tick labels and titles of a plot domain into positioned glyph records. DoCompile
// fetches the bound domain and the glyph meta data and hands them to LayOutAxisLabels, which
// decodes each text and lays it out with LayoutAxisLabelRun. Tick labels must come before the
// titles, because the titles are placed from the united rectangles of the tick labels. Records are
// appended to one shared vector throughout, so a failure midway leaves a partial list that
// DoCompile discards.
struct SPoint {
  float X;
  float Y;
};

// The offset turned by the quarter turns of the orientation.
SPoint Turn(std::int32_t orientation, SPoint d) {
  // Y grows downwards here, so orientation 1 takes an offset of (10, 0) to (0, -10) and the text
  // runs upwards.
  switch (orientation) {
  case 1:
    return {d.Y, -d.X};
  case 2:
    return {-d.X, -d.Y};
  case 3:
    return {-d.Y, d.X};
  default:
    return d;
  }
}

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// One laid-out glyph of a label.
struct SLabelGlyph {
  const SGlyph *Glyph;
  float Pen;
};

} // namespace

SLabelRectangle LayoutAxisLabelRun(const std::u32string &codePoints, float x,
                                   float y, float anchorX, float anchorY,
                                   std::int32_t orientation,
                                   const CGlyphImageMetaData &meta,
                                   std::vector<SPositionedGlyph> &glyphs) {
  std::vector<SLabelGlyph> run;
  run.reserve(codePoints.size());
  for (const char32_t c : codePoints) {
    const SGlyph *glyph = meta.FindGlyph(c);
    // A skipped code point leaves no gap: the next glyph is spaced and kerned against the last one
    // that was found.
    if (!glyph)
      continue;
    float pen = 0.0f;
    if (!run.empty()) {
      const SLabelGlyph &previous = run.back();
      const auto kerned =
          previous.Glyph->KernedAdvances.find(glyph->GlyphIndex);
      // A kerned entry replaces the plain advance; it is not added to it.
      const float advance = kerned != previous.Glyph->KernedAdvances.end()
                                ? kerned->second
                                : previous.Glyph->Advance;
      // The comparison is also false for NaN, so a pen never moves left of the one before it.
      pen = previous.Pen + (advance > 0.0f ? advance : 0.0f);
    }
    run.push_back(SLabelGlyph{glyph, pen});
  }
  if (run.empty())
    return {SaturateToInt32(x), SaturateToInt32(y), 0, 0};

  // Box coordinates are relative to the first pen on the baseline, which is why the ascender is
  // negated. Starting both horizontal limits at 0 keeps that pen inside the box.
  float minX = 0.0f, maxX = 0.0f;
  const float minY = -meta.Ascender, maxY = meta.Descender;
  for (const SLabelGlyph &entry : run) {
    const float left = entry.Pen - entry.Glyph->OriginX;
    const float right = left + static_cast<float>(entry.Glyph->Width);
    minX = std::min(minX, left);
    maxX = std::max(maxX, right);
  }
  const float ax = (maxX - minX) * anchorX + minX;
  // With an ascender of 12 and a descender of 4, anchorY 0 gives ay = -12 and puts the baseline 12
  // pixels below y; anchorY 0.5 gives -4 and puts it 4 below.
  const float ay = (maxY - minY) * anchorY + minY;

  for (const SLabelGlyph &entry : run) {
    // The record holds the turned pen position on the baseline, not the corner of the bitmap, so
    // OriginX is not subtracted here.
    const SPoint offset = Turn(orientation, {entry.Pen - ax, -ay});
    SPositionedGlyph record;
    record.Glyph = meta.GetRecordIndex(*entry.Glyph);
    record.X = x + offset.X;
    record.Y = y + offset.Y;
    record.Orientation = static_cast<std::uint32_t>(orientation);
    record.ClipLeft = std::numeric_limits<std::int32_t>::min();
    record.ClipTop = std::numeric_limits<std::int32_t>::min();
    record.ClipWidth = -1;
    record.ClipHeight = -1;
    glyphs.push_back(record);
  }

  // Two opposite corners are enough because quarter turns keep the box aligned to the axes. They
  // can change places, though: orientation 1 takes (-20, -12) and (20, 4) to (-12, 20) and (4,
  // -20), hence the minimum and maximum below.
  const SPoint c0 = Turn(orientation, {minX - ax, minY - ay});
  const SPoint c1 = Turn(orientation, {maxX - ax, maxY - ay});
  const float x0 = x + c0.X, x1 = x + c1.X;
  const float y0 = y + c0.Y, y1 = y + c1.Y;
  return {SaturateToInt32(std::min(x0, x1)), SaturateToInt32(std::min(y0, y1)),
          SaturateToInt32(std::max(x0, x1) - std::min(x0, x1)),
          SaturateToInt32(std::max(y0, y1) - std::min(y0, y1))};
}

SLabelRectangle UniteLabelRectangles(const SLabelRectangle &a,
                                     const SLabelRectangle &b) {
  const std::int64_t left = std::min(a.Left, b.Left);
  const std::int64_t top = std::min(a.Top, b.Top);
  const std::int64_t right =
      std::max(std::int64_t{a.Left} + a.Width, std::int64_t{b.Left} + b.Width);
  const std::int64_t bottom =
      std::max(std::int64_t{a.Top} + a.Height, std::int64_t{b.Top} + b.Height);
  // Left and top are minima of int32_t values, so their casts lose nothing; only the extents can
  // exceed the range. Uniting {0, 0, 0, 0} with {10, 5, 20, 10} gives {0, 0, 30, 15}.
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          ClampToInt32(right > left ? right - left : 0),
          ClampToInt32(bottom > top ? bottom - top : 0)};
}

bool LayOutAxisLabels(const CDomain &domain, const CGlyphImageMetaData &meta,
                      std::vector<SPositionedGlyph> &glyphs) {
  const SAxis &x = domain.XAxis;
  const SAxis &y = domain.YAxis;
  std::u32string codePoints;
  // Both start as the point (0, 0), which therefore stays in the union, so ry.Left is never above
  // 0 even when the axis has no ticks.
  SLabelRectangle rx, ry;
  for (const STick &tick : x.Ticks) {
    if (!TryDecodeUtf8(tick.Label, codePoints))
      return false;
    rx = UniteLabelRectangles(
        rx, LayoutAxisLabelRun(codePoints, x.ToPixels(tick.Value),
                               y.ToPixels(0.0f) + 8.0f, 0.5f, 0.0f, 0, meta,
                               glyphs));
  }
  for (const STick &tick : y.Ticks) {
    if (!TryDecodeUtf8(tick.Label, codePoints))
      return false;
    ry = UniteLabelRectangles(
        ry, LayoutAxisLabelRun(codePoints, x.ToPixels(0.0f) - 8.0f,
                               y.ToPixels(tick.Value), 1.0f, 0.5f, 0, meta,
                               glyphs));
  }
  if (!TryDecodeUtf8(x.Title, codePoints))
    return false;
  LayoutAxisLabelRun(codePoints, x.ToPixels(0.5f),
                     static_cast<float>(std::int64_t{rx.Top} + rx.Height), 0.5f,
                     0.0f, 0, meta, glyphs);
  if (!TryDecodeUtf8(y.Title, codePoints))
    return false;
  // Anchor (0.5, 1) puts the unturned box above the point, and the quarter turn takes above to
  // left, so the title grows away from the tick labels. With ry.Left at -30 the point lies at x =
  // -35.
  LayoutAxisLabelRun(codePoints, static_cast<float>(ry.Left) - 5.0f,
                     y.ToPixels(0.5f), 0.5f, 1.0f, 1, meta, glyphs);
  return true;
}

CAxisLabelGlyphLayout::CAxisLabelGlyphLayoutTable::CAxisLabelGlyphLayoutTable()
    : CBindingTable(&CGlyphLayout::GetStaticBindingTable()),
      Domain("Domain", false, ORVCS_RESOLVED, true) {
  AddBinding(&Domain);
}

CAxisLabelGlyphLayout::CAxisLabelGlyphLayout(const std::string &name)
    : CGlyphLayout(name) {}

CAxisLabelGlyphLayout::~CAxisLabelGlyphLayout() = default;

CAxisLabelGlyphLayout::CAxisLabelGlyphLayoutTable &
CAxisLabelGlyphLayout::GetStaticBindingTable() {
  // Built on the first call and shared by all instances; DoCompile looks up the domain through the
  // Domain member of this same table.
  static CAxisLabelGlyphLayoutTable table;
  return table;
}

const CBindingTable &CAxisLabelGlyphLayout::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CAxisLabelGlyphLayout::CreateContext() {
  return new CAxisLabelGlyphLayoutContext();
}

template <class Archive>
void CAxisLabelGlyphLayout::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CGlyphLayout>(*this));
}

GV_REGISTER_COMPONENT("AxisLabelGlyphLayout", CAxisLabelGlyphLayout);

CAxisLabelGlyphLayoutContext::~CAxisLabelGlyphLayoutContext() = default;

bool CAxisLabelGlyphLayoutContext::DoCompile() {
  // Cleared first so that a compile that returns false does not keep the records of an earlier
  // one.
  Glyphs.clear();
  const auto *domainContext = GetBoundContextAs<CContext>(
      this, CAxisLabelGlyphLayout::GetStaticBindingTable().Domain);
  // The component is read only once the context has reached ORVCS_COMPONENT_SET; before that the
  // domain counts as missing.
  const auto *domain = dynamic_cast<const CDomain *>(
      domainContext && domainContext->GetState() >= ORVCS_COMPONENT_SET
          ? domainContext->GetComponent()
          : nullptr);
  const CGlyphTextureContext *texture = GetGlyphTextureContext();
  // Holding the shared pointer keeps the meta data alive for the whole layout.
  const std::shared_ptr<const CGlyphImageMetaData> meta =
      texture ? texture->GetMetaData() : nullptr;
  if (!domain || !meta)
    return false;
  if (!LayOutAxisLabels(*domain, *meta, Glyphs)) {
    // Drops the records of the labels laid out before the bad one, which must happen before the
    // throw.
    Glyphs.clear();
    ThrowBadUtf8Conversion("Failed to compile the axis label glyph layout "
                           "context at " +
                           GetPathString() + ".");
  }
  return true;
}
