// 2DShader.cpp: the pre-wired 2D shader instance and its archive layout.
#include "text/2DShader.h"

#include "image/TexturePipeline.h"

#include "framework/ComponentArchive.h"

#include <memory>

// Creates a sprite shader instance either bare, from a name alone, or wired, from a name and a
// definition path. The wired form adds a texture pipeline between two references, and
// GetTexturePipeline later finds that pipeline by its child name.
C2DShader::C2DShader(const std::string &name)
    : CPathInstantiator(name, CComponentPath()) {}

C2DShader::C2DShader(const std::string &name,
                     const CComponentPath &definitionPath)
    : CPathInstantiator(name, definitionPath) {
  AddReferenceString("UntransformedSpriteSpacePosition", "TexCoord0");
  auto pipeline = std::make_unique<CTexturePipeline>("TexturePipeline");
  pipeline->AddParentBaseReference(0);
  AddChild(std::move(pipeline));
  // This path goes through the child added just above, so it depends on the name "TexturePipeline"
  // given there.
  AddReferenceString("FragmentColor", "TexturePipeline/FinalStageOutput");
}

C2DShader::~C2DShader() = default;

CTexturePipeline *C2DShader::GetTexturePipeline() const {
  return dynamic_cast<CTexturePipeline *>(FindChild(this, "TexturePipeline"));
}

template <class Archive>
void C2DShader::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("_2DShader", C2DShader);
