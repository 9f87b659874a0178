// FontTestSupport.h: the installed fonts the text tests read (the TrueType
// fonts of Debian's fonts-dejavu-core), and a tree whose /Resource/Fonts
// directory opens them.
#ifndef GV_TESTS_TEXT_FONTTESTSUPPORT_H
#define GV_TESTS_TEXT_FONTTESTSUPPORT_H

#include "text/GlyphImage.h"
#include "text/GlyphImageContext.h"

#include "application/Directory.h"

#include "tests/image/ImageTestSupport.h"

#include <memory>
#include <string>

namespace texttest {

// fonts-dejavu-core installs its fonts here (dpkg -L fonts-dejavu-core).
inline const std::string kFontFolder = "/usr/share/fonts/truetype/dejavu";
inline const std::string kDejaVuSans = "DejaVuSans.ttf";
inline const std::string kDejaVuSansMono = "DejaVuSansMono.ttf";

// The absolute path of an installed font.
inline std::string FontPath(const std::string &file) {
  return kFontFolder + "/" + file;
}

// Adds "Fonts", a subdirectory over the font folder that opens through
// /Resource/WorkingDirectory, below the parent.
inline void AddFontDirectory(CParentComponent &parent) {
  CUpdateScope scope;
  auto fonts = std::make_unique<CSubdirectory>("Fonts", kFontFolder);
  fonts->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  parent.AddChild(std::move(fonts));
}

// The image tree with /Resource/Fonts.
class FontTreeTest : public imagetest::ImageTreeTest {
protected:
  void SetUp() override {
    ImageTreeTest::SetUp();
    AddFontDirectory(*resource);
  }

  // A glyph image below /Resource over the font file of the directory,
  // and its context.
  CGlyphImageContext *
  AddGlyphImage(const std::string &name, float fontSize,
                const std::string &fontFile,
                const std::string &directory = "/Resource/Fonts",
                const std::string &characters = "") {
    CUpdateScope scope;
    imagetest::AddChildTo(
        *resource,
        std::make_unique<CGlyphImage>(name, fontSize, SSize{96, 96}, fontFile,
                                      CComponentPath(directory), characters));
    return ContextAs<CGlyphImageContext>("/Resource/" + name);
  }
  CGlyphImage *GlyphImage(const std::string &name) {
    return dynamic_cast<CGlyphImage *>(FindChild(resource, name));
  }
};

} // namespace texttest

#endif
