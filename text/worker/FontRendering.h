// FontRendering.h: in the font worker, FreeType loads the face from the
// font's bytes, loads and renders each glyph of a request once, and reads
// the kerning pairs and line metrics.
#ifndef GV_TEXT_WORKER_FONTRENDERING_H
#define GV_TEXT_WORKER_FONTRENDERING_H

#include "text/FontWorkerChannel.h"

#include <cstddef>
#include <cstdint>

// Fills `font` for the request: the glyph index of each code point and,
// in order of first appearance, each distinct glyph loaded with
// FT_LOAD_DEFAULT, measured from its metrics (a glyph that cannot fit the
// atlas, or that with those before it covers more than
// kMaxGlyphAtlasTexels, is refused before it is rendered), rendered in grey;
// then the unfitted kerning of every pair, and the size's line metrics. On
// a failure `font` holds the refusal and nothing else counts.
void RenderFont(const std::uint8_t *bytes, std::size_t size,
                const SFontRequest &request, SRenderedFont *font);

#endif
