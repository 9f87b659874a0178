// 2DShader.h: an instance of a 2D sprite shader definition, pre-wired with
// a texture pipeline whose final output is the fragment colour.
#ifndef GV_TEXT_2DSHADER_H
#define GV_TEXT_2DSHADER_H

#include "framework/PathInstantiator.h"

#include "foundation/ComponentPath.h"

#include <string>

class CTexturePipeline;

// The children: the reference "UntransformedSpriteSpacePosition" to the
// shader's "TexCoord0", "TexturePipeline" (a CTexturePipeline deriving from
// the shader through its base reference "Base0") and the reference
// "FragmentColor" to "TexturePipeline/FinalStageOutput". Users add
// "VertexFormat", "ViewportSpaceSpritePosition", "SpriteSize" and what
// else they need. Archives hold the CPathInstantiator part as "BaseType";
// loading constructs it named "_2DShader" with an empty path and no
// children.
class C2DShader : public CPathInstantiator {
public:
  explicit C2DShader(const std::string &name = "_2DShader");
  // Usually of "/Definition/Shader/_2DShader".
  C2DShader(const std::string &name, const CComponentPath &definitionPath);
  ~C2DShader() override;

  // The child "TexturePipeline"; null when there is none or it is not a
  // CTexturePipeline.
  CTexturePipeline *GetTexturePipeline() const;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(C2DShader)

#endif
