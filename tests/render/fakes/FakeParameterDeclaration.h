// FakeParameterDeclaration.h: a shading-language declaration of the tests,
// a language name and a text.
#ifndef GV_TESTS_RENDER_FAKES_FAKEPARAMETERDECLARATION_H
#define GV_TESTS_RENDER_FAKES_FAKEPARAMETERDECLARATION_H

#include "shader/ParameterDeclaration.h"

#include <memory>
#include <string>

// Holds a language name and a text, clones itself by copying both, and compares as equal exactly
// when both strings match.
class CFakeParameterDeclaration : public CParameterDeclaration {
public:
  CFakeParameterDeclaration(const std::string &language,
                            const std::string &text)
      : Language(language), Text(text) {}

  std::string GetLanguageName() const override { return Language; }
  std::unique_ptr<CParameterDeclaration> Clone() const override {
    return std::make_unique<CFakeParameterDeclaration>(*this);
  }
  // By language, then text.
  int Compare(const CParameterDeclaration &other) const override {
    // The cast is unchecked, so other must also be a CFakeParameterDeclaration.
    const auto &fake = static_cast<const CFakeParameterDeclaration &>(other);
    // A nonzero result decides at once; the text only orders declarations of the same language.
    if (const int language = Language.compare(fake.Language))
      return language;
    return Text.compare(fake.Text);
  }

  std::string Language;
  std::string Text;
};

#endif
