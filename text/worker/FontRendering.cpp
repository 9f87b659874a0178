// FontRendering.cpp: the face, the glyphs, the kerning and the line
// metrics from FreeType.
#include "text/worker/FontRendering.h"

#include "text/GlyphAtlas.h"
#include "text/GlyphImageMetaData.h"
#include "text/PixelRounding.h"

#include "foundation/TextFormat.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace {

struct SLibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct SFaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, SLibraryCloser>;
using FacePtr = std::unique_ptr<FT_FaceRec_, SFaceCloser>;

// The target of FT_Bitmap_Convert, released on every path.
class CConvertedBitmap {
public:
  explicit CConvertedBitmap(FT_Library library) : m_library(library) {
    FT_Bitmap_Init(&Bitmap);
  }
  ~CConvertedBitmap() { FT_Bitmap_Done(m_library, &Bitmap); }
  CConvertedBitmap(const CConvertedBitmap &) = delete;
  CConvertedBitmap &operator=(const CConvertedBitmap &) = delete;

  FT_Bitmap Bitmap;

private:
  FT_Library m_library;
};

constexpr float kOneSixtyFourth = 1.0f / 64.0f;

// The face's prerendered sizes in points, " %f" each, or " None".
std::string ListFixedSizes(FT_Face face) {
  if (face->num_fixed_sizes <= 0 || !face->available_sizes)
    return " None";
  std::string sizes;
  for (FT_Int i = 0; i < face->num_fixed_sizes; ++i)
    sizes += FormatString(
        true, " %f", static_cast<double>(face->available_sizes[i].size) / 64.0);
  return sizes;
}

// The character size in 26.6 points, floor(size x 64 + 0.5); nothing for a
// size that is not finite or not above 0, or whose value leaves int32_t.
// FreeType would quietly raise such sizes to 1 pt, or the conversion would
// be undefined.
std::optional<FT_F26Dot6> CharacterSizeOf(float fontSize) {
  if (!std::isfinite(fontSize) || !(fontSize > 0.0f))
    return std::nullopt;
  const float scaled = std::floor(fontSize * 64.0f + 0.5f);
  if (!(scaled < 2147483648.0f))
    return std::nullopt;
  return RoundToInt32(fontSize * 64.0f);
}

// The whole pixels that cover a 26.6 length: (length + 63) / 64, with 0
// for lengths at or below 0; nothing above the widest atlas.
std::optional<std::uint32_t> WholePixels(FT_Pos length) {
  if (length <= 0)
    return 0u;
  if (length > static_cast<FT_Pos>(kMaxGlyphAtlasSide) * 64)
    return std::nullopt;
  return static_cast<std::uint32_t>((length + 63) / 64);
}

// Renders the glyph in the face's slot into `glyph`; the refusal, or
// ORVFR_NONE.
EFontRefusal RenderLoadedGlyph(FT_Library library, FT_Face face,
                               SRenderedGlyph &glyph) {
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return ORVFR_RENDER;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap *bitmap = &slot->bitmap;
  // A damaged bitmap font gives a glyph its box without its rows:
  // FreeType then hands out a bitmap of that size without pixels.
  if (!bitmap->buffer && bitmap->width != 0 && bitmap->rows != 0)
    return ORVFR_RENDER;
  CConvertedBitmap converted(library);
  if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
    if (FT_Bitmap_Convert(library, bitmap, &converted.Bitmap, 4) != 0)
      return ORVFR_CONVERT;
    bitmap = &converted.Bitmap;
  }
  if (bitmap->width != glyph.Width || bitmap->rows != glyph.Rows ||
      bitmap->pixel_mode != FT_PIXEL_MODE_GRAY || bitmap->num_grays < 2)
    return ORVFR_FORMAT;
  glyph.GreyLevels = static_cast<std::uint32_t>(bitmap->num_grays);
  const FT_Glyph_Metrics &metrics = slot->metrics;
  glyph.Advance = static_cast<float>(metrics.horiAdvance) * kOneSixtyFourth;
  glyph.OriginX = static_cast<float>(metrics.horiBearingX) * -kOneSixtyFourth;
  glyph.OriginY = static_cast<float>(metrics.horiBearingY) * kOneSixtyFourth;
  if (glyph.Width == 0 || glyph.Rows == 0)
    return ORVFR_NONE;
  // FreeType keeps the rows bottom-up behind a negative pitch.
  const std::ptrdiff_t pitch = bitmap->pitch;
  const std::uint8_t *top =
      pitch >= 0 ? bitmap->buffer
                 : bitmap->buffer -
                       pitch * static_cast<std::ptrdiff_t>(glyph.Rows - 1);
  glyph.Pixels.resize(static_cast<std::size_t>(glyph.Width) * glyph.Rows);
  for (unsigned row = 0; row < glyph.Rows; ++row)
    std::memcpy(glyph.Pixels.data() +
                    static_cast<std::size_t>(row) * glyph.Width,
                top + pitch * static_cast<std::ptrdiff_t>(row), glyph.Width);
  return ORVFR_NONE;
}

void Refuse(SRenderedFont *font, EFontRefusal refusal,
            std::uint32_t glyphIndex = 0) {
  *font = SRenderedFont{};
  font->Refusal = refusal;
  font->GlyphIndex = glyphIndex;
}

} // namespace

void RenderFont(const std::uint8_t *bytes, std::size_t size,
                const SFontRequest &request, SRenderedFont *font) {
  *font = SRenderedFont{};
  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0)
    return Refuse(font, ORVFR_LIBRARY);
  const LibraryPtr library(rawLibrary);
  FT_Face rawFace = nullptr;
  if (FT_New_Memory_Face(library.get(), bytes, static_cast<FT_Long>(size),
                         static_cast<FT_Long>(request.FaceIndex),
                         &rawFace) != 0)
    return Refuse(font, ORVFR_FACE);
  const FacePtr face(rawFace);

  const std::optional<FT_F26Dot6> charSize = CharacterSizeOf(request.FontSize);
  if (!charSize ||
      FT_Set_Char_Size(face.get(), *charSize, *charSize,
                       request.DotsPerInchWidth,
                       request.DotsPerInchHeight) != 0) {
    Refuse(font, ORVFR_SIZE);
    font->Detail = ListFixedSizes(face.get());
    return;
  }

  // The distinct glyphs in order of first appearance, as the meta data
  // keeps them.
  CGlyphImageMetaData meta;
  for (const char32_t codePoint : request.CodePoints) {
    const auto index =
        static_cast<std::uint32_t>(FT_Get_Char_Index(face.get(), codePoint));
    font->GlyphIndices.push_back(index);
    meta.AddCodePoint(index, static_cast<std::uint32_t>(codePoint));
  }

  std::uint64_t area = 0;
  for (const SGlyph &record : meta.Glyphs) {
    if (FT_Load_Glyph(face.get(), record.GlyphIndex, FT_LOAD_DEFAULT) != 0)
      return Refuse(font, ORVFR_LOAD, record.GlyphIndex);
    const FT_Glyph_Metrics &metrics = face->glyph->metrics;
    const std::optional<std::uint32_t> width = WholePixels(metrics.width);
    const std::optional<std::uint32_t> height = WholePixels(metrics.height);
    if (width && height)
      area += std::uint64_t{*width} * *height;
    if (!width || !height || area > kMaxGlyphAtlasTexels) {
      const FT_Pos refusedWidth = metrics.width;
      const FT_Pos refusedHeight = metrics.height;
      Refuse(font, ORVFR_TOO_LARGE, record.GlyphIndex);
      font->RefusedWidth = refusedWidth;
      font->RefusedHeight = refusedHeight;
      return;
    }
    SRenderedGlyph glyph;
    glyph.GlyphIndex = record.GlyphIndex;
    glyph.Width = *width;
    glyph.Rows = *height;
    if (const EFontRefusal refusal =
            RenderLoadedGlyph(library.get(), face.get(), glyph);
        refusal != ORVFR_NONE)
      return Refuse(font, refusal, record.GlyphIndex);
    font->Glyphs.push_back(std::move(glyph));
  }

  if (FT_HAS_KERNING(face.get())) {
    for (const SRenderedGlyph &left : font->Glyphs) {
      for (const SRenderedGlyph &right : font->Glyphs) {
        FT_Vector kerning{0, 0};
        if (FT_Get_Kerning(face.get(), left.GlyphIndex, right.GlyphIndex,
                           FT_KERNING_UNFITTED, &kerning) != 0 ||
            kerning.x == 0)
          continue;
        font->Kerning.push_back(
            {left.GlyphIndex, right.GlyphIndex,
             static_cast<float>(kerning.x) * kOneSixtyFourth});
      }
    }
  }

  const FT_Size_Metrics &metrics = face->size->metrics;
  font->LineHeight = static_cast<float>(metrics.height) * kOneSixtyFourth;
  font->Ascender = static_cast<float>(metrics.ascender) * kOneSixtyFourth;
  font->Descender = static_cast<float>(-metrics.descender) * kOneSixtyFourth;
}
