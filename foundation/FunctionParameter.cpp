// FunctionParameter.cpp: the parameter record of shader functions.
#include "foundation/FunctionParameter.h"

// Builds and copies parameter records that each own their type: constructors clone the type given
// to them, and a record without a type is copied as one without.
SFunctionParameter::SFunctionParameter()
    : InputModifier(1), DefaultValueAvailable(0) {}

SFunctionParameter::SFunctionParameter(std::int32_t inputModifier,
                                       std::int32_t defaultValueAvailable,
                                       const CType &type,
                                       const std::string &name)
    : InputModifier(inputModifier),
      DefaultValueAvailable(defaultValueAvailable), pType(type.Clone()),
      Name(name) {}

SFunctionParameter::SFunctionParameter(const SFunctionParameter &other)
    : InputModifier(other.InputModifier),
      DefaultValueAvailable(other.DefaultValueAvailable),
      pType(other.pType ? other.pType->Clone() : nullptr), Name(other.Name) {}

SFunctionParameter &
SFunctionParameter::operator=(const SFunctionParameter &other) {
  // The temporary selects the defaulted move assignment; without that one this line would call
  // itself endlessly. The copy is complete before anything is replaced, so a throwing clone leaves
  // the record unchanged.
  if (this != &other)
    *this = SFunctionParameter(other);
  return *this;
}

const std::string &GetInputNamePrefix() {
  static const std::string prefix = "_in_";
  return prefix;
}
