// Identifier.h: SIdentifier, a variable of a stage's main function, for
// which parameter declarations are expanded.
#ifndef GV_SHADER_IDENTIFIER_H
#define GV_SHADER_IDENTIFIER_H

#include "foundation/Type.h"

#include <memory>
#include <string>

// Name unique within the stage; Kind 0 for a parameter declared by a
// parameter declaration, 1 for a temporary declared in the body. Copies
// clone the type.
struct SIdentifier {
  SIdentifier() = default;
  SIdentifier(std::string name, int kind, std::unique_ptr<CType> type)
      : Name(std::move(name)), Kind(kind), pType(std::move(type)) {}
  SIdentifier(const SIdentifier &other)
      : Name(other.Name), Kind(other.Kind),
        pType(other.pType ? other.pType->Clone() : nullptr) {}
  SIdentifier(SIdentifier &&other) noexcept = default;
  SIdentifier &operator=(const SIdentifier &other) {
    if (this != &other)
      *this = SIdentifier(other);
    return *this;
  }
  SIdentifier &operator=(SIdentifier &&other) noexcept = default;

  std::string Name;
  int Kind = 0;
  std::unique_ptr<CType> pType;
};

#endif
