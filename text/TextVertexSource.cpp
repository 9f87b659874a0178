// TextVertexSource.cpp: textured glyph quads from positioned glyphs, and
// the text vertex source with its archive layout.
#include "text/TextVertexSource.h"

#include "image/GlyphTexture.h"

#include "render/TextureContextData.h"

#include "application/ContextLockGuard.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

// Turns the positioned glyphs of a layout into textured triangles. DoCompile locks the bound
// layout, takes its records, the glyph texture's meta data and the atlas size, and hands them to
// BuildTextVertices, which has WriteGlyphQuad write 96 bytes per record. Cutting happens in the
// upright frame of the glyph, so the clip rectangle is turned back first and the cut corners are
// turned forward last. The finished array is published only when every record was valid.
template class CTypedBinding<CGlyphLayoutContext, CGlyphLayout>;

namespace {

struct SVertexPoint {
  float X;
  float Y;
};

// The local offset (dx, dy) turned by k quarter turns: (dy, -dx) for 1,
// (-dx, -dy) for 2, (-dy, dx) for 3; itself for any other k.
[[gnu::always_inline]] inline SVertexPoint Turn(std::uint32_t k,
                                                SVertexPoint d) {
  switch (k) {
  case 1:
    // With y growing downwards, a point 10 to the right of the origin moves to 10 above it, a
    // counter-clockwise turn on screen.
    return {d.Y, -d.X};
  case 2:
    return {-d.X, -d.Y};
  case 3:
    return {-d.Y, d.X};
  default:
    return d;
  }
}

// The point turned by k quarter turns about the origin.
[[gnu::always_inline]] inline SVertexPoint
TurnAbout(SVertexPoint origin, std::uint32_t k, SVertexPoint point) {
  const SVertexPoint turned = Turn(k, {point.X - origin.X, point.Y - origin.Y});
  return {origin.X + turned.X, origin.Y + turned.Y};
}

// The quarter turns that undo the orientation.
std::uint32_t InverseTurn(std::uint32_t orientation) {
  // One and three quarter turns undo each other and two undo themselves: (3, 5) turned by 1 is (5,
  // -3), and turned by 3 is (3, 5) again. Values from 4 on count as upright, matching the default
  // case of Turn.
  constexpr std::uint32_t kInverse[] = {0, 3, 2, 1};
  return orientation < 4 ? kInverse[orientation] : 0;
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, so rounding does not change
// direction where coordinates become negative.
float Snap(float x) { return std::floor(x + 0.5f); }

// range x cut / span, the texture part a cut removes; 0 for an empty span,
// which collapses to a point anyway, so that no 0 / 0 reaches the texture
// coordinates.
float CutPart(float range, float cut, float span) {
  return span != 0.0f ? range * cut / span : 0.0f;
}

// The far edge of a clip rectangle: the 32-bit sum modulo 2^32, as float.
float FarEdgeOf(std::int32_t start, std::int32_t extent) {
  // Added as unsigned because signed overflow is undefined; 2147483647 + 1 becomes -2147483648.
  return static_cast<float>(static_cast<std::int32_t>(
      static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(extent)));
}

void WriteVertex(std::uint8_t *at, SVertexPoint position, float u, float v) {
  const float vertex[4] = {position.X, position.Y, u, v};
  std::memcpy(at, vertex, sizeof vertex);
}

// The six vertices of one glyph.
void WriteGlyphQuad(const SPositionedGlyph &record, const SGlyph &glyph,
                    SSize textureSize, std::uint8_t *out) {
  const float textureWidth = static_cast<float>(textureSize.Width);
  const float textureHeight = static_cast<float>(textureSize.Height);
  // A glyph at column 64, 16 wide, in an atlas 256 wide spans u from 0.25 to 0.3125.
  float uMin = static_cast<float>(glyph.X) / textureWidth;
  float vMin = static_cast<float>(glyph.Y) / textureHeight;
  float uMax = uMin + static_cast<float>(glyph.Width) / textureWidth;
  float vMax = vMin + static_cast<float>(glyph.Height) / textureHeight;

  const SVertexPoint origin{record.X, record.Y};
  // Only the top left corner is rounded; right and bottom follow from the bitmap size, so an uncut
  // quad keeps one texel per pixel. X 10.3 with OriginX -1.5 gives 11.8 and thus left 12.
  float left = std::floor(record.X - glyph.OriginX + 0.5f);
  float top = std::floor(record.Y - glyph.OriginY + 0.5f);
  float right = left + static_cast<float>(glyph.Width);
  float bottom = top + static_cast<float>(glyph.Height);

  // The clip rectangle in the glyph's upright frame.
  const std::uint32_t back = InverseTurn(record.Orientation);
  const SVertexPoint c0 = TurnAbout(origin, back,
                                    {static_cast<float>(record.ClipLeft),
                                     static_cast<float>(record.ClipTop)});
  const SVertexPoint c1 =
      TurnAbout(origin, back,
                {FarEdgeOf(record.ClipLeft, record.ClipWidth),
                 FarEdgeOf(record.ClipTop, record.ClipHeight)});
  // Turning can swap which corner is the smaller one. With orientation 1 about (0, 0), a clip
  // rectangle of 100 x 50 at (0, 0) becomes x from -50 to 0 and y from 0 to 100.
  const float cx0 = std::min(c0.X, c1.X), cx1 = std::max(c0.X, c1.X);
  const float cy0 = std::min(c0.Y, c1.Y), cy1 = std::max(c0.Y, c1.Y);

  // Each cut moves an edge and its texture coordinate together, and the later cuts work on what
  // the earlier ones left. A glyph from 0 to 8 with u from 0 to 0.25, clipped to 2 to 6, first
  // gets left 2 and uMin 0.0625.
  if (cx0 > left) {
    uMin = uMin + CutPart(uMax - uMin, cx0 - left, right - left);
    left = cx0;
  }
  if (cy0 > top) {
    vMin = vMin + CutPart(vMax - vMin, cy0 - top, bottom - top);
    top = cy0;
  }
  if (right > cx1) {
    // Here the helper yields the part that is kept, measured from the new left edge: in the same
    // example 0.0625 + 0.1875 x 4 / 6 = 0.1875.
    uMax = uMin + CutPart(uMax - uMin, cx1 - left, right - left);
    right = cx1;
  }
  if (bottom > cy1) {
    vMax = vMin + CutPart(vMax - vMin, cy1 - top, bottom - top);
    bottom = cy1;
  }
  // A clip rectangle beside the glyph leaves the edges crossed, which would draw a mirrored quad.
  // Collapsing to a point keeps six vertices per record, and the negated tests catch NaN too.
  if (!(left < right) || !(top < bottom)) {
    right = left;
    bottom = top;
    uMax = uMin;
    vMax = vMin;
  }

  SVertexPoint tl{left, top}, tr{right, top}, bl{left, bottom},
      br{right, bottom};
  // Turning about a fractional origin can leave whole pixels again: corner (12, 15) about (10.5,
  // 20) with orientation 1 lands on (5.5, 18.5) and snaps to (6, 19).
  if (record.Orientation >= 1 && record.Orientation <= 3) {
    for (SVertexPoint *corner : {&tl, &tr, &bl, &br}) {
      const SVertexPoint turned =
          TurnAbout(origin, record.Orientation, *corner);
      *corner = {Snap(turned.X), Snap(turned.Y)};
    }
  }
  // Texture coordinates stay with their corner, so the image turns with the quad. BL and TR are
  // written twice because the triangles share them without an index list.
  WriteVertex(out + 0, tl, uMin, vMin);
  WriteVertex(out + 16, tr, uMax, vMin);
  WriteVertex(out + 32, bl, uMin, vMax);
  WriteVertex(out + 48, bl, uMin, vMax);
  WriteVertex(out + 64, tr, uMax, vMin);
  WriteVertex(out + 80, br, uMax, vMax);
}

} // namespace

std::optional<std::uint32_t>
BuildTextVertices(const std::vector<SPositionedGlyph> &glyphs,
                  const CGlyphImageMetaData &meta, SSize textureSize,
                  CVertexArray &array) {
  const CVertexStructure &structure = GetTextVertexStructure();
  assert(structure.GetStride() == 16 && "text vertices are four floats");
  const std::size_t vertices = glyphs.size() * 6;
  // Dividing back detects a product that wrapped in size_t; the second test keeps the count within
  // the 32 bits Reset is given, at most 715827882 glyphs.
  if (vertices / 6 != glyphs.size() ||
      vertices > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("too many glyphs for one vertex array");
  array.Reset(structure, static_cast<std::uint32_t>(vertices));
  std::uint8_t *out = array.GetVertexData();
  for (const SPositionedGlyph &record : glyphs) {
    // Tested before the record is used as an index, as layout records and meta data come from
    // separate objects.
    if (record.Glyph >= meta.Glyphs.size())
      return record.Glyph;
    WriteGlyphQuad(record, meta.Glyphs[record.Glyph], textureSize, out);
    out += 6 * 16;
  }
  return std::nullopt;
}

CTextVertexSource::CTextVertexSourceTable::CTextVertexSourceTable()
    : GlyphLayout("GlyphLayout", false, ORVCS_RESOLVED, true) {
  AddBinding(&GlyphLayout);
}

CTextVertexSource::CTextVertexSource(const std::string &name)
    : CVertexSource(name) {}

CTextVertexSource::~CTextVertexSource() = default;

CTextVertexSource::CTextVertexSourceTable &
CTextVertexSource::GetStaticBindingTable() {
  static CTextVertexSourceTable table;
  return table;
}

const CBindingTable &CTextVertexSource::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CTextVertexSource::CreateContext() {
  return new CTextVertexSourceContext();
}

template <class Archive>
void CTextVertexSource::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CVertexSource>(*this));
}

GV_REGISTER_COMPONENT("TextVertexSource", CTextVertexSource);

CTextVertexSourceContext::~CTextVertexSourceContext() = default;

bool CTextVertexSourceContext::DoCompile() {
  // Dropped first, so that each early return or throw below leaves the context without an array
  // instead of with an outdated one.
  SetVertexArray(nullptr);
  auto *layout = GetBoundContextAs<CGlyphLayoutContext>(
      this, CTextVertexSource::GetStaticBindingTable().GlyphLayout);
  if (!layout)
    return false;
  CContextLockGuard layoutLock(*layout);
  // A layout that another user holds locked is not compiled by this lock;
  // after a change it may wait in ORVCS_RESOLVED, without records.
  if (layout->GetState() < ORVCS_COMPILED)
    layout->RaiseState(ORVCS_COMPILED);
  const CGlyphTextureContext *texture = layout->GetGlyphTextureContext();
  // The shared pointer keeps the meta data alive while the quads are built from it.
  const std::shared_ptr<const CGlyphImageMetaData> meta =
      texture ? texture->GetMetaData() : nullptr;
  const C2DTextureContextData *data =
      texture ? texture->GetContextData() : nullptr;
  if (!meta || !data)
    return false;

  // Filled locally and handed over at the end; if a bad glyph throws, the array is freed and the
  // layout unlocked by unwinding.
  auto array = std::make_unique<CVertexArray>();
  const std::optional<std::uint32_t> badGlyph =
      BuildTextVertices(layout->Glyphs, *meta, data->Resolution, *array);
  if (badGlyph)
    throw CCausalException(
        "Failed to compile the text vertex source context at path " +
            GetPathString() + ".",
        FormatString(true,
                     "The bound glyph layout intends to use the glyph with "
                     "index %u, but the meta-data indicates that the glyph "
                     "image does not contain such a glyph.",
                     *badGlyph));
  SetVertexArray(std::move(array));
  return true;
}
