// FunctionParameter.h: the parameter record of a shader function
// implementation.
#ifndef GV_FOUNDATION_FUNCTIONPARAMETER_H
#define GV_FOUNDATION_FUNCTIONPARAMETER_H

#include "foundation/Type.h"

#include <cstdint>
#include <memory>
#include <string>

struct SFunctionParameter {
  std::int32_t InputModifier; // 1 input, 2 output, 3 input-output
  std::int32_t DefaultValueAvailable;
  std::unique_ptr<CType> pType;
  std::string Name;

  // The record that an archive reads into: an input without default, type
  // or name.
  SFunctionParameter();
  // Stores a clone of `type`.
  SFunctionParameter(std::int32_t inputModifier,
                     std::int32_t defaultValueAvailable, const CType &type,
                     const std::string &name);
  SFunctionParameter(const SFunctionParameter &other);
  SFunctionParameter &operator=(const SFunctionParameter &other);
  SFunctionParameter(SFunctionParameter &&) = default;
  SFunctionParameter &operator=(SFunctionParameter &&) = default;
};

// "_in_": put before the name of an input-output parameter, it names the
// input side of that parameter.
const std::string &GetInputNamePrefix();

#endif
