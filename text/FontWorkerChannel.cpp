// FontWorkerChannel.cpp: the font worker's requests and answers, and the
// checks of an answer against its request.
#include "text/FontWorkerChannel.h"

#include "text/GlyphAtlas.h"

#include <bit>
#include <cmath>
#include <set>

namespace {

// Turns font requests and answers into word payloads and back. Each encoder fixes an order of
// fields that its decoder repeats step by step, so the two must be changed together. Decoding a
// request checks little beyond its length, whereas decoding an answer holds every count, size and
// glyph index against the request before relying on it. A decoder that returns false may already
// have filled part of its output, which the caller has to discard.
void PutFloat(CImageDecoderPayload &payload, float value) {
  payload.PutWord(std::bit_cast<std::uint32_t>(value));
}

// Infinities and NaN count as failure, so metrics that pass through here can be used in arithmetic
// without further tests.
bool TakeFloat(CImageDecoderPayload &payload, float *value) {
  std::uint32_t word = 0;
  if (!payload.TakeWord(&word))
    return false;
  *value = std::bit_cast<float>(word);
  return std::isfinite(*value);
}

// Low word first, which TakeLong relies on. Going through unsigned keeps the bit pattern of
// negative values: -1 becomes two words of 0xFFFFFFFF, and 2^32 + 5 becomes 5, then 1.
void PutLong(CImageDecoderPayload &payload, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  payload.PutWord(static_cast<std::uint32_t>(bits));
  payload.PutWord(static_cast<std::uint32_t>(bits >> 32));
}

bool TakeLong(CImageDecoderPayload &payload, std::int64_t *value) {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  if (!payload.TakeWord(&low) || !payload.TakeWord(&high))
    return false;
  *value = static_cast<std::int64_t>(std::uint64_t{high} << 32 | low);
  return true;
}

// The longest list of fixed sizes a refusal may carry.
constexpr std::size_t kMaxDetailBytes = 1u << 16;

} // namespace

CImageDecoderPayload EncodeFontRequest(std::uint32_t number,
                                       const SFontRequest &request) {
  CImageDecoderPayload payload;
  payload.PutWord(number);
  payload.PutWord(request.FaceIndex);
  PutFloat(payload, request.FontSize);
  payload.PutWord(request.DotsPerInchWidth);
  payload.PutWord(request.DotsPerInchHeight);
  payload.PutWord(static_cast<std::uint32_t>(request.CodePoints.size()));
  for (const char32_t codePoint : request.CodePoints)
    payload.PutWord(static_cast<std::uint32_t>(codePoint));
  return payload;
}

bool DecodeFontRequest(CImageDecoderPayload payload, std::uint32_t *number,
                       SFontRequest *request) {
  std::uint32_t count = 0;
  std::uint32_t size = 0; // any float: the worker refuses what is no size
  // Each code point takes four bytes, so a count above a quarter of the payload's size cannot be
  // honest. Testing it here keeps a huge count from reaching the resize below.
  if (!payload.TakeWord(number) || !payload.TakeWord(&request->FaceIndex) ||
      !payload.TakeWord(&size) ||
      !payload.TakeWord(&request->DotsPerInchWidth) ||
      !payload.TakeWord(&request->DotsPerInchHeight) ||
      !payload.TakeWord(&count) || count > payload.Bytes().size() / 4)
    return false;
  request->FontSize = std::bit_cast<float>(size);
  request->CodePoints.resize(count);
  for (char32_t &codePoint : request->CodePoints) {
    std::uint32_t word = 0;
    if (!payload.TakeWord(&word))
      return false;
    codePoint = static_cast<char32_t>(word);
  }
  return true;
}

CImageDecoderPayload EncodeRenderedFont(const SRenderedFont &font) {
  CImageDecoderPayload payload;
  // A refusal has a layout of its own and nothing in the payload marks it. The message kind has to
  // say so, and reaches DecodeRenderedFont as refused.
  if (font.Refusal != ORVFR_NONE) {
    payload.PutWord(font.Refusal);
    payload.PutWord(font.GlyphIndex);
    PutLong(payload, font.RefusedWidth);
    PutLong(payload, font.RefusedHeight);
    // Cut to the length the decoder accepts; a longer text would make it reject the whole refusal.
    payload.PutString(font.Detail.substr(0, kMaxDetailBytes));
    return payload;
  }
  payload.PutWord(static_cast<std::uint32_t>(font.GlyphIndices.size()));
  for (const std::uint32_t index : font.GlyphIndices)
    payload.PutWord(index);
  payload.PutWord(static_cast<std::uint32_t>(font.Glyphs.size()));
  for (const SRenderedGlyph &glyph : font.Glyphs) {
    payload.PutWord(glyph.GlyphIndex);
    payload.PutWord(glyph.Width);
    payload.PutWord(glyph.Rows);
    payload.PutWord(glyph.GreyLevels);
    PutFloat(payload, glyph.Advance);
    PutFloat(payload, glyph.OriginX);
    PutFloat(payload, glyph.OriginY);
    payload.PutString(glyph.Pixels);
  }
  payload.PutWord(static_cast<std::uint32_t>(font.Kerning.size()));
  for (const SKerningPair &pair : font.Kerning) {
    payload.PutWord(pair.Left);
    payload.PutWord(pair.Right);
    PutFloat(payload, pair.Kerning);
  }
  PutFloat(payload, font.LineHeight);
  PutFloat(payload, font.Ascender);
  PutFloat(payload, font.Descender);
  return payload;
}

bool DecodeRenderedFont(CImageDecoderPayload payload, bool refused,
                        const SFontRequest &request, SRenderedFont *font) {
  if (refused) {
    std::uint32_t refusal = 0;
    // The range is tested before the cast to the enum. ORVFR_NONE is outside it, so a decoded
    // refusal always names a reason.
    if (!payload.TakeWord(&refusal) || refusal < ORVFR_LIBRARY ||
        refusal > ORVFR_FORMAT || !payload.TakeWord(&font->GlyphIndex) ||
        !TakeLong(payload, &font->RefusedWidth) ||
        !TakeLong(payload, &font->RefusedHeight) ||
        !payload.TakeString(&font->Detail) ||
        font->Detail.size() > kMaxDetailBytes)
      return false;
    font->Refusal = static_cast<EFontRefusal>(refusal);
    return true;
  }
  std::uint32_t count = 0;
  // There must be one glyph index per code point, which also bounds the resize by the size of the
  // request.
  if (!payload.TakeWord(&count) || count != request.CodePoints.size())
    return false;
  font->GlyphIndices.resize(count);
  // order keeps each distinct glyph index at its first appearance, and seen answers whether an
  // index has occurred. Indices 7, 4, 7 give the order 7, 4, so exactly two glyphs must follow, 7
  // first.
  std::vector<std::uint32_t> order;
  std::set<std::uint32_t> seen;
  for (std::uint32_t &index : font->GlyphIndices) {
    if (!payload.TakeWord(&index))
      return false;
    if (seen.insert(index).second)
      order.push_back(index);
  }
  if (!payload.TakeWord(&count) || count != order.size())
    return false;
  font->Glyphs.resize(count);
  std::uint64_t area = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    SRenderedGlyph &glyph = font->Glyphs[i];
    // The sides are checked before the area, and the area before the pixels are taken. A glyph of
    // 0 by 0 passes with an empty bitmap.
    if (!payload.TakeWord(&glyph.GlyphIndex) || glyph.GlyphIndex != order[i] ||
        !payload.TakeWord(&glyph.Width) || !payload.TakeWord(&glyph.Rows) ||
        !payload.TakeWord(&glyph.GreyLevels) ||
        glyph.Width > kMaxGlyphAtlasSide || glyph.Rows > kMaxGlyphAtlasSide ||
        glyph.GreyLevels < 2 || glyph.GreyLevels > 256)
      return false;
    // Summed over all glyphs in 64 bits, so neither a product nor the total wraps round before it
    // is compared with the atlas budget.
    area += std::uint64_t{glyph.Width} * glyph.Rows;
    if (area > kMaxGlyphAtlasTexels || !TakeFloat(payload, &glyph.Advance) ||
        !TakeFloat(payload, &glyph.OriginX) ||
        !TakeFloat(payload, &glyph.OriginY) ||
        !payload.TakeString(&glyph.Pixels) ||
        glyph.Pixels.size() != std::uint64_t{glyph.Width} * glyph.Rows)
      return false;
  }
  // At most one pair for each ordered choice of two glyphs: two distinct glyphs allow four. The
  // product is taken in 64 bits and limits the resize.
  if (!payload.TakeWord(&count) ||
      std::uint64_t{count} > std::uint64_t{order.size()} * order.size())
    return false;
  font->Kerning.resize(count);
  // Both sides of a pair must be glyph indices listed for the code points, so kerning cannot refer
  // to a glyph without a bitmap.
  for (SKerningPair &pair : font->Kerning)
    if (!payload.TakeWord(&pair.Left) || !payload.TakeWord(&pair.Right) ||
        !TakeFloat(payload, &pair.Kerning) || !seen.count(pair.Left) ||
        !seen.count(pair.Right))
      return false;
  return TakeFloat(payload, &font->LineHeight) &&
         TakeFloat(payload, &font->Ascender) &&
         TakeFloat(payload, &font->Descender);
}

// The bitmaps and the refusal text are allowed for at their limits. Each code point adds 64 bytes
// for its index and glyph fields, one more 64 covers the counts and line metrics, and each
// possible kerning pair takes three words. Two code points thus add 64 * 3 + 12 * 4 = 240 bytes. A
// field added to the answer must still fit in this allowance, or long answers would be cut off by
// the receive limit.
std::uint64_t MaxRenderedFontBytes(std::size_t codePoints) {
  const std::uint64_t glyphs = codePoints;
  return kMaxGlyphAtlasTexels + kMaxDetailBytes + 64 * (glyphs + 1) +
         12 * glyphs * glyphs;
}
