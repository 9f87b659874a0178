// GlyphAtlas.h: the glyph atlas without the font: packing the glyph
// bitmaps into shelves of one power-of-two wide image, and writing grey
// values into the first channel of image texels.
#ifndef GV_TEXT_GLYPHATLAS_H
#define GV_TEXT_GLYPHATLAS_H

#include "text/GlyphImageMetaData.h"

#include "foundation/ImageData.h"

#include <cstdint>
#include <optional>
#include <vector>

// The widest and tallest atlas: the largest 2D texture of the back ends.
inline constexpr std::uint32_t kMaxGlyphAtlasSide = 16384;

// The most texels the glyphs of one atlas may cover together, those of an
// atlas kGlyphAtlasBudgetSide square: a font's file is untrusted input, and
// the atlas and the rendering of its largest glyph must stay within what
// such a file may cost. Real faces at any size the program uses need a
// small part of it.
inline constexpr std::uint32_t kGlyphAtlasBudgetSide = 8192;
inline constexpr std::uint64_t kMaxGlyphAtlasTexels =
    std::uint64_t{kGlyphAtlasBudgetSide} * kGlyphAtlasBudgetSide;

// Places every record by its Width and Height and returns the atlas size.
// The width M is the smallest power of two with M x M at least the sum of
// the bitmap areas and M at least the widest bitmap. Records are taken
// tallest first (records of equal height in no fixed order) and laid from
// left to right into shelves; one that would pass M starts a new shelf below
// the tallest record of the current one. The height is the sum of the shelf
// heights. Only empty bitmaps, or none, give 1 x 0. Nothing when the atlas
// would be wider or taller than kMaxGlyphAtlasSide; the records' X and Y are
// then unspecified. Sizes are computed in 64 bits.
std::optional<SSize> PackGlyphAtlas(std::vector<SGlyph> &glyphs);

// Sets the first channel of each texel of the region, cut to the image, to
// the grey value converted from an 8-bit normalized channel into the
// image's element type; the other channels stay. False, writing nothing,
// for an element type above 16 or an image without channels.
bool FillGreyRegion(CImageData &image, SImageRegion region, std::uint8_t grey);

// Writes a glyph bitmap of 8-bit grey values into the record's rectangle of
// the atlas, each value as (factor x value) modulo 256 into the first
// channel as FillGreyRegion converts it, where factor = 255 / (greyLevels -
// 1). The rows follow FreeType's convention: |pitch| bytes apart; a
// positive pitch stores the top row first, a negative one the bottom row
// first. The caller has checked that the bitmap is Width x Height and that
// greyLevels is at least 2. False as FillGreyRegion.
bool WriteGlyphBitmap(CImageData &atlas, const SGlyph &glyph,
                      const std::uint8_t *buffer, std::int32_t pitch,
                      std::uint32_t greyLevels);

#endif
