// ParameterDeclaration.h: CParameterDeclaration, the abstract root of the
// declarations of shader parameters in one shading language, and
// CParameterCodeDeclaration, a declaration that writes program code.
#ifndef GV_SHADER_PARAMETERDECLARATION_H
#define GV_SHADER_PARAMETERDECLARATION_H

#include "shader/CodeSection.h"

#include <memory>
#include <string>

struct SIdentifier;

class CParameterDeclaration {
public:
  virtual ~CParameterDeclaration();
  virtual std::string GetLanguageName() const = 0;
  virtual std::unique_ptr<CParameterDeclaration> Clone() const = 0;
  // Negative, zero or positive as this orders before, with or after other,
  // which is of the same class.
  virtual int Compare(const CParameterDeclaration &other) const = 0;
};

class CParameterCodeDeclaration : public CParameterDeclaration {
public:
  ~CParameterCodeDeclaration() override;
  // Inserts the code that declares the identifier into its sections.
  virtual void InsertIntoCode(CodeSectionMap &map,
                              const SIdentifier &identifier) const = 0;
};

#endif
