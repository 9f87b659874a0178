// ParameterDeclaration.h: CParameterDeclaration, the abstract root of the
// declarations of shader parameters in one shading language.
#ifndef GV_SHADER_PARAMETERDECLARATION_H
#define GV_SHADER_PARAMETERDECLARATION_H

#include <memory>
#include <string>

class CParameterDeclaration {
public:
  virtual ~CParameterDeclaration();
  virtual std::string GetLanguageName() const = 0;
  virtual std::unique_ptr<CParameterDeclaration> Clone() const = 0;
  // Negative, zero or positive as this orders before, with or after other,
  // which is of the same class.
  virtual int Compare(const CParameterDeclaration &other) const = 0;
};

#endif
