// TextAndPlotDefinitions.h: the templates of the heads-up display's screen
// text, plots and graphs, all drawn through instances of the 2D sprite
// shader in batches of the HUD batch set.
#ifndef GV_LIBRARY_TEXTANDPLOTDEFINITIONS_H
#define GV_LIBRARY_TEXTANDPLOTDEFINITIONS_H

#include "framework/PlainParentComponent.h"

#include <memory>

// A new "GlyphText": a block of text drawn as quads textured from a glyph
// atlas. The glyph layout, text vertex source and buffer, the batch in
// "/View/BatchSet/HUD", the shader (vertices of
// "/Resource/VertexFormat/TexturedPlanarShape", one texture stage sampling
// the one-channel atlas, the sample times "TextColor"), "SpriteSize" from
// the layout and the white "TextColor". A CTextBlock supplies
// "TextBlockLayout", "GlyphTexture" and "TextPosition" and may replace
// "TextColor". Unless `direct3D11` the texture coordinate is not moved by
// half a texel: Direct3D 9's half-pixel correction is the 2D library's, on
// the positions. Components only; the caller owns the result.
std::unique_ptr<CPlainParentComponent> BuildGlyphText(bool direct3D11);

// A new "Plot": the axes (vertex source, buffer, batch and a shader that
// never discards), the axis labels (an instance of
// "/Definition/Text/GlyphText" laid out over "/Resource/AxisGlyphTexture")
// and the vertex source and buffer of the plotted curve, line width 1.5
// pixels, one sample per pixel. The curve is drawn as triangles unless
// `direct3D11`, which draws line segments widened by a geometry stage. A
// CPlot supplies "Domain" (with "Size" and "Transform") and "Origin".
// Components only; the caller owns the result.
std::unique_ptr<CPlainParentComponent> BuildPlot(bool direct3D11);

// A new "Graph": the batch and shader that draw one curve of the plot
// instance that holds the graph instance ("Plot"), in opaque green, never
// discarding. With `direct3D11` the shader runs the device's geometry
// pipeline, which widens the line segments of the plot's curve buffer into
// quads (the 2D library's sprite-to-viewport matrix is then computed in the
// geometry stage, and its unused sprite-space position is the constant
// (0, 0)); otherwise it positions the triangles of the buffer itself. A
// CGraph supplies "YCoordinate". Components only; the caller owns the
// result.
std::unique_ptr<CPlainParentComponent> BuildGraph(bool direct3D11);

#endif
