// GlyphTextureTree.h: the texture test tree on the fake device with the
// installed fonts under /Resource/Fonts, and glyph textures over them.
#ifndef GV_TESTS_TEXT_GLYPHTEXTURETREE_H
#define GV_TESTS_TEXT_GLYPHTEXTURETREE_H

#include "image/GlyphTexture.h"

#include "tests/image/TextureTestSupport.h"
#include "tests/text/FontTestSupport.h"

#include <memory>
#include <string>

namespace texttest {

class GlyphTextureTreeTest : public imagetest::TextureTreeTest {
protected:
  void SetUp() override {
    TextureTreeTest::SetUp();
    AddFontDirectory(*resource);
  }

  // "/Engine/<name>": DejaVu Sans (or another installed font) at the size,
  // 96 x 96 dots per inch, the default characters, on /Engine/Device.
  CGlyphTextureContext *AddGlyphTexture(const std::string &name,
                                        float fontSize = 12.0f,
                                        const std::string &font = kDejaVuSans) {
    imagetest::AddChildTo(
        *engine, std::make_unique<CGlyphTexture>(name, fontSize, SSize{96, 96},
                                                 font, "/Resource/Fonts", "",
                                                 "/Engine/Device"));
    return ContextAs<CGlyphTextureContext>("/Engine/" + name);
  }
};

} // namespace texttest

#endif
