// FontWorkerChannel.h: the messages between the glyph image compile and the
// font worker, gv_font_worker (text/worker), over a contained worker's
// channel (platform/childprocess.h).
//
// The compile sends one request per worker: the length of its fields, its
// fields (a number of its own, the face index, the size, the resolution,
// the code points) and the font's bytes. The worker loads the face, loads
// and renders each glyph once and answers with one response that starts
// with the request's number: the glyphs (the glyph index of each code
// point; each distinct glyph's grey bitmap, advance and origin in order of
// first appearance; the kerning pairs; the line metrics), a refusal (what
// failed, for which glyph), or that the font needs more than the budget.
// The compile checks every count and size of an answer against its request
// and the atlas budget before it allocates for it.
#ifndef GV_TEXT_FONTWORKERCHANNEL_H
#define GV_TEXT_FONTWORKERCHANNEL_H

#include "image/ImageDecoderChannel.h"

#include <cstdint>
#include <string>
#include <vector>

// The descriptor of the worker's end of its channel.
inline constexpr int kFontWorkerFd = 3;
// The exit status of a worker that ran out of its budget.
inline constexpr int kFontWorkerOverBudgetExit = 86;

// What one font (the face and all its glyphs together) may cost the
// worker: memory beyond its idle size, processor time (a timer the worker
// sets; the hard limit of a second backs it) and wall-clock time.
inline constexpr std::uint64_t kFontWorkerBudgetBytes = std::uint64_t{192}
                                                        << 20;
inline constexpr unsigned kFontWorkerProcessorMilliseconds = 800;
inline constexpr unsigned kFontWorkerMilliseconds = 1000;

enum EFontWorkerMessage : std::uint32_t {
  ORVFWM_REQUEST = 1,     // field length, fields, font bytes
  ORVFWM_GLYPHS = 2,      // number, the rendered font
  ORVFWM_REFUSED = 3,     // number, the refusal
  ORVFWM_OVER_BUDGET = 4, // number
};

// What the worker could not do.
enum EFontRefusal : std::uint32_t {
  ORVFR_NONE = 0,
  ORVFR_LIBRARY = 1,   // start FreeType
  ORVFR_FACE = 2,      // load the face
  ORVFR_SIZE = 3,      // set the size; Detail lists the fixed sizes
  ORVFR_LOAD = 4,      // load the glyph
  ORVFR_TOO_LARGE = 5, // the glyph, with those before, passes the atlas
  ORVFR_RENDER = 6,    // render the glyph
  ORVFR_CONVERT = 7,   // convert its bitmap to grey
  ORVFR_FORMAT = 8,    // its bitmap is not the size its metrics give
};

struct SFontRequest {
  std::uint32_t FaceIndex = 0;
  float FontSize = 0.0f;
  std::uint32_t DotsPerInchWidth = 0;
  std::uint32_t DotsPerInchHeight = 0;
  std::u32string CodePoints;
};

// A glyph's bitmap, rows top first, Width bytes apart, grey values of
// GreyLevels levels; its advance and origin in pixels as SGlyph has them.
struct SRenderedGlyph {
  std::uint32_t GlyphIndex = 0;
  std::uint32_t Width = 0;
  std::uint32_t Rows = 0;
  std::uint32_t GreyLevels = 0;
  float Advance = 0.0f;
  float OriginX = 0.0f;
  float OriginY = 0.0f;
  std::string Pixels;
};

// The kerning from Left to Right in pixels, not 0.
struct SKerningPair {
  std::uint32_t Left = 0;
  std::uint32_t Right = 0;
  float Kerning = 0.0f;
};

struct SRenderedFont {
  EFontRefusal Refusal = ORVFR_NONE;
  std::uint32_t GlyphIndex = 0; // of the refused glyph
  // The refused glyph's 26.6 width and height (ORVFR_TOO_LARGE).
  std::int64_t RefusedWidth = 0;
  std::int64_t RefusedHeight = 0;
  std::string Detail;
  std::vector<std::uint32_t> GlyphIndices; // one per code point
  std::vector<SRenderedGlyph> Glyphs;      // in order of first appearance
  std::vector<SKerningPair> Kerning;
  float LineHeight = 0.0f;
  float Ascender = 0.0f;
  float Descender = 0.0f;
};

CImageDecoderPayload EncodeFontRequest(std::uint32_t number,
                                       const SFontRequest &request);
bool DecodeFontRequest(CImageDecoderPayload payload, std::uint32_t *number,
                       SFontRequest *request);

// The rendered font (ORVFWM_GLYPHS) or its refusal (ORVFWM_REFUSED),
// without the number.
CImageDecoderPayload EncodeRenderedFont(const SRenderedFont &font);
// False when the answer does not fit the request: counts that differ,
// glyphs out of the order their code points give, a bitmap whose bytes are
// not its size, glyphs wider or taller than the widest atlas or covering
// more than its budget together, grey levels outside 2 to 256, numbers
// that are not finite, kerning of glyphs not asked for.
bool DecodeRenderedFont(CImageDecoderPayload payload, bool refused,
                        const SFontRequest &request, SRenderedFont *font);

// The longest answer the compile takes for a request of `codePoints`.
std::uint64_t MaxRenderedFontBytes(std::size_t codePoints);

#endif
