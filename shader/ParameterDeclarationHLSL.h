// ParameterDeclarationHLSL.h: the HLSL declarations of shader parameters: a
// template text expanded for an identifier, the texture and samplers of a
// sampler input, and the pixel-discard output.
#ifndef GV_SHADER_PARAMETERDECLARATIONHLSL_H
#define GV_SHADER_PARAMETERDECLARATIONHLSL_H

#include "shader/ParameterDeclaration.h"

#include <memory>
#include <string>

// A declaration text holding the placeholders "$(Identifier)", "$(Type)" and
// "$(ArraySuffix)", the code section it goes into, whether the generator
// writes an output assignment for it and the value that assignment writes:
// a text in which "$(Value)" stands for the assigned identifier (empty: the
// identifier unchanged). Orders by text, then by section, then by value.
class CParameterDeclarationHLSL : public CParameterCodeDeclaration {
public:
  // prefix + "$(Type) $(Identifier)$(ArraySuffix)" + suffix; assigns the
  // output.
  CParameterDeclarationHLSL(const std::string &prefix,
                            const std::string &suffix,
                            const std::string &section);
  // The complete text, which assigns no output.
  CParameterDeclarationHLSL(const std::string &text,
                            const std::string &section);
  CParameterDeclarationHLSL(const CParameterDeclarationHLSL &other);
  ~CParameterDeclarationHLSL() override;

  // All three fields as given.
  static std::unique_ptr<CParameterDeclarationHLSL>
  CreateWithFields(const std::string &text, const std::string &section,
                   bool assignsOutput);

  std::string GetLanguageName() const override;
  std::unique_ptr<CParameterDeclaration> Clone() const override;
  int Compare(const CParameterDeclaration &other) const override;
  // The expanded text into the section.
  void InsertIntoCode(CodeSectionMap &map,
                      const SIdentifier &identifier) const override;
  bool RequiresOutputAssignment() const { return m_bAssignsOutput; }
  // The output assignment writes the value text with "$(Value)" replaced by
  // the assigned identifier.
  void SetAssignedValue(std::string value) {
    m_AssignedValue = std::move(value);
  }
  // The right-hand side of the output assignment from `source`.
  std::string FormatAssignedValue(const std::string &source) const;

  const std::string &GetDeclarationText() const { return m_DeclarationText; }
  const std::string &GetSectionName() const { return m_SectionName; }

private:
  std::string m_DeclarationText;
  std::string m_SectionName;
  bool m_bAssignsOutput;
  std::string m_AssignedValue;
};

// The declaration text with every "$(Identifier)" replaced by the
// identifier's name, then every "$(Type)" by its type name, then every
// "$(ArraySuffix)" by its type's name suffix. Without a type both are "".
std::string
ExpandDeclarationPlaceholders(const CParameterDeclarationHLSL &declaration,
                              const SIdentifier &identifier);

// A texture with its sampler states, and the sampler-texture pair that the
// function code reads, for an identifier of a sampler type; a multisampled
// texture has no sampler states. Nothing for an identifier of another
// type. All sampler declarations are equal.
class CSamplerDeclarationHLSL : public CParameterCodeDeclaration {
public:
  ~CSamplerDeclarationHLSL() override;
  std::string GetLanguageName() const override;
  std::unique_ptr<CParameterDeclaration> Clone() const override;
  int Compare(const CParameterDeclaration &other) const override;
  void InsertIntoCode(CodeSectionMap &map,
                      const SIdentifier &identifier) const override;
};

// The identifier becomes a temporary, and the pixel is clipped when it is
// true. Nothing for an identifier without a type. All discard declarations
// are equal.
class CDiscardOutputDeclarationHLSL : public CParameterCodeDeclaration {
public:
  ~CDiscardOutputDeclarationHLSL() override;
  std::string GetLanguageName() const override;
  std::unique_ptr<CParameterDeclaration> Clone() const override;
  int Compare(const CParameterDeclaration &other) const override;
  void InsertIntoCode(CodeSectionMap &map,
                      const SIdentifier &identifier) const override;
};

#endif
