// 2DShaderDefinition.h: the sprite shader that everything drawn in screen
// space goes through.
#ifndef GV_LIBRARY_2DSHADERDEFINITION_H
#define GV_LIBRARY_2DSHADERDEFINITION_H

#include "shader/ShaderPack.h"

#include <memory>

// A new "_2DShader": the sprite-space transformation (1, 1, 0, 0), centre
// (0, 0) and rotation 0 as constants, a C2DLibrary deriving from the shader
// that yields "ProjectionSpacePosition", the alpha of "FragmentColor", the
// discard of transparent pixels as "DiscardPixel" (a fragment-stage
// function), and "ShaderOutputCollection", an instance of
// "/Definition/ShaderOutputCollection/TNLOutput" whose "Default" output
// connects position, colour and discard in this order. Each instance
// supplies "FragmentColor", "VertexFormat", "UntransformedSpriteSpacePosition",
// "ViewportSpaceSpritePosition" and "SpriteSize" (a C2DShader does part of
// it). Components only; the caller owns the result.
std::unique_ptr<CShaderPack> Build2DShader();

#endif
