// GlyphAtlas.cpp: shelf packing of glyph bitmaps and the grey-value writers
// of the atlas, one instance per element type.
#include "text/GlyphAtlas.h"

#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Stores write(row, column) in the first channel of each texel of the
// region, cut to the image; row and column count from the region as
// requested, so that a cut region skips the values it lost. write returns
// an 8-bit normalized value, converted into the image's element type.
template <class TWrite>
bool ForEachFirstChannel(CImageData &image, SImageRegion region,
                         TWrite &&write) {
  const std::uint32_t texelSize = image.Format.GetSize();
  if (texelSize == 0)
    return false;
  const SImageRegion requested = region;
  ClampRectToImage(image, region);
  if (region.Width <= 0 || region.Height <= 0 || !image.Pixels)
    return IsValidScalarType(image.Format.ScalarType);
  // Both differences are at least 0: cutting only raises Left and Top.
  const auto skippedColumns =
      static_cast<std::uint32_t>(std::int64_t{region.Left} - requested.Left);
  const auto skippedRows =
      static_cast<std::uint32_t>(std::int64_t{region.Top} - requested.Top);
  return DispatchScalarType(image.Format.ScalarType, [&](auto tag) {
    constexpr ORV_SCALAR_TYPE D = decltype(tag)::value;
    for (std::int32_t y = 0; y < region.Height; ++y) {
      std::uint8_t *texel =
          image.Pixels.get() +
          (static_cast<std::size_t>(region.Top + y) * image.Size.Width +
           static_cast<std::size_t>(region.Left)) *
              texelSize;
      for (std::int32_t x = 0; x < region.Width; ++x, texel += texelSize) {
        const auto value = ConvertChannel<ORVST_UNSIGNED_CHAR_NORMALIZED, D>(
            write(skippedRows + static_cast<std::uint32_t>(y),
                  skippedColumns + static_cast<std::uint32_t>(x)));
        std::memcpy(texel, &value, sizeof(value));
      }
    }
  });
}

} // namespace

std::optional<SSize> PackGlyphAtlas(std::vector<SGlyph> &glyphs) {
  std::uint64_t widest = 0;
  std::uint64_t area = 0;
  for (const SGlyph &glyph : glyphs) {
    widest = std::max<std::uint64_t>(widest, glyph.Width);
    area += static_cast<std::uint64_t>(glyph.Width) * glyph.Height;
  }
  std::uint64_t side = 1;
  while ((side * side < area || side < widest) && side <= kMaxGlyphAtlasSide)
    side *= 2;
  if (side > kMaxGlyphAtlasSide)
    return std::nullopt;

  std::vector<std::size_t> order(glyphs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&glyphs](std::size_t a, std::size_t b) {
              return glyphs[a].Height > glyphs[b].Height;
            });

  std::uint64_t x = 0, y = 0, shelf = 0;
  for (const std::size_t index : order) {
    SGlyph &glyph = glyphs[index];
    if (x + glyph.Width > side) {
      y += shelf;
      x = 0;
      shelf = 0;
    }
    if (y > kMaxGlyphAtlasSide)
      return std::nullopt;
    glyph.X = static_cast<std::uint32_t>(x);
    glyph.Y = static_cast<std::uint32_t>(y);
    x += glyph.Width;
    shelf = std::max<std::uint64_t>(shelf, glyph.Height);
  }
  if (y + shelf > kMaxGlyphAtlasSide)
    return std::nullopt;
  return SSize{static_cast<std::uint32_t>(side),
               static_cast<std::uint32_t>(y + shelf)};
}

bool FillGreyRegion(CImageData &image, SImageRegion region, std::uint8_t grey) {
  return ForEachFirstChannel(
      image, region, [grey](std::uint32_t, std::uint32_t) { return grey; });
}

bool WriteGlyphBitmap(CImageData &atlas, const SGlyph &glyph,
                      const std::uint8_t *buffer, std::int32_t pitch,
                      std::uint32_t greyLevels) {
  const std::uint32_t factor = greyLevels > 1 ? 255u / (greyLevels - 1) : 0u;
  // FreeType keeps the rows bottom-up behind a negative pitch.
  const std::ptrdiff_t step = pitch;
  const std::uint8_t *top =
      pitch >= 0 || glyph.Height == 0
          ? buffer
          : buffer - step * static_cast<std::ptrdiff_t>(glyph.Height - 1);
  const SImageRegion rectangle{
      static_cast<std::int32_t>(std::min<std::uint32_t>(glyph.X, INT32_MAX)),
      static_cast<std::int32_t>(std::min<std::uint32_t>(glyph.Y, INT32_MAX)),
      static_cast<std::int32_t>(
          std::min<std::uint32_t>(glyph.Width, INT32_MAX)),
      static_cast<std::int32_t>(
          std::min<std::uint32_t>(glyph.Height, INT32_MAX))};
  return ForEachFirstChannel(
      atlas, rectangle, [&](std::uint32_t row, std::uint32_t column) {
        const std::uint8_t value = top[step * static_cast<std::ptrdiff_t>(row) +
                                       static_cast<std::ptrdiff_t>(column)];
        return static_cast<std::uint8_t>(factor * value);
      });
}
