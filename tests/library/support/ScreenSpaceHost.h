// ScreenSpaceHost.h: what the screen-space templates (2D library and
// shader, effects, text, plots, graphs) name in the default engine tree,
// added to the host tree of the library tests with the real classes.
#ifndef GV_TESTS_LIBRARY_SUPPORT_SCREENSPACEHOST_H
#define GV_TESTS_LIBRARY_SUPPORT_SCREENSPACEHOST_H

#include "tests/library/support/LibraryHost.h"

namespace librarytest {

// The font folder of Debian's fonts-dejavu-core, the fonts of the glyph
// textures.
inline constexpr const char *kFontFolder = "/usr/share/fonts/truetype/dejavu";

// Adds, in one update scope, the templates at their standard paths:
//   /Definition/ShaderLibrary/_2DLibrary, /Definition/Shader/_2DShader,
//   /Definition/PostProcessingEffect, /Definition/PostComputeEffect,
//   /Definition/Text/GlyphText, /Definition/Plot/Plot and Graph (the
//   variant of the flag), /Definition/ShaderOutputCollection/_2DOutput
//   (element "Default");
// the resources they name:
//   /Resource/WorkingDirectory, /Resource/FontDirectory (the font folder),
//   /Resource/AxisGlyphTexture (DejaVu Sans, 20 points, the default
//   characters), /Resource/VertexBuffer/Quad (the file
//   "Data/QuadVertexArray.txt" of the working directory, written here),
//   /Resource/VertexFormat/PlanarShape, ColoredPlanarShape,
//   TexturedPlanarShape and Graph;
// and the HUD: /View/Renderer/HUD (into the back buffer) and
// /View/BatchSet/HUD in its batch set. The device's "DefaultShaderPipeline"
// then leads to its "ShaderPipeline/SimpleShaderPipeline", as on the
// Direct3D 11 device, and its "VertexFormatFactory" gives vertex data HLSL
// declarations (the vertex data name as semantic) and its
// "BatchSetupFactory" makes the batch setups of the fake back end of the
// flag's kind.
void AddScreenSpaceDefinitions(CLibraryHost &host, bool direct3D11);

} // namespace librarytest

#endif
