// ArchiveStringBoundsTest.cpp: classes with string fields read them
// bounded in each input archive kind: a stored length far beyond the
// archive fails at once with the bounded reader's error instead of being
// allocated.
#include "shader/OutputDeclaratorHLSL.h"
#include "shader/ShaderManager.h"

#include "text/GlyphImage.h"

#include "image/ImageFileOutput.h"

#include "function/StageSetting.h"

#include "application/Stream.h"
#include "application/Window.h"

#include "foundation/ComponentPath.h"

#include "tests/support/ComponentArchives.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Unique in every archive the rows write.
const std::string kMarker = "Marker text 5c1e";

TEST(ArchiveStringBounds, HugeStringLengthsFailInEveryClass) {
  // The field the binary archive's error names; the other kinds name "a
  // string". CString fields are read as their "StandardString".
  const struct {
    const char *label;
    const char *field;
    std::function<std::unique_ptr<CComponent>()> make;
  } rows[] = {
      {"window title", "Title",
       [] { return std::make_unique<CWindow>("Window", kMarker); }},
      {"input string stream", "String",
       [] { return std::make_unique<CInputStringStream>("Text", kMarker); }},
      {"file stream path", "Path",
       [] { return std::make_unique<CFileStream<1>>("File", kMarker); }},
      {"image file output extension", "FileFormatExtension",
       [] { return std::make_unique<CImageFileOutput>("Output", kMarker); }},
      {"output declarator semantic", "Semantic",
       [] { return std::make_unique<COutputDeclaratorHLSL>("Out", kMarker); }},
      {"shader manager language", "ShadingLanguage",
       [] { return std::make_unique<CShaderCodeManager>("Shaders", kMarker); }},
      {"glyph image characters", "CharacterSet",
       [] {
         return std::make_unique<CGlyphImage>(
             "Glyphs", 14.0f, SSize{96, 96}, "Font.ttf",
             CComponentPath("/Fonts"), kMarker);
       }},
      {"stage setting stage", "StandardString",
       [] { return std::make_unique<CStageSetting>(kMarker, "Setting"); }},
  };
  const std::string claim = ", which claims 4611686018427387904 characters.";
  for (const auto &row : rows) {
    SCOPED_TRACE(row.label);
    const std::unique_ptr<CComponent> component = row.make();
    const std::vector<std::string> expected = {
        "The binary archive ends inside the field " + std::string(row.field) +
            claim,
        "The text archive ends inside a string" + claim,
        "The polymorphic binary archive ends inside a string" + claim};
    EXPECT_EQ(testsupport::ReadWithHugeStringLength(component.get(), kMarker),
              expected);
  }
}

} // namespace
