// ShaderStageDescription.h: the self-contained, comparable description of
// one pipeline stage of a shader: its variables, parameters, functions and
// their calls, includes and types.
#ifndef GV_SHADER_SHADERSTAGEDESCRIPTION_H
#define GV_SHADER_SHADERSTAGEDESCRIPTION_H

#include "shader/Identifier.h"
#include "shader/ShaderStageParameterDescription.h"

#include "function/FunctionImplementation.h"

#include "foundation/Type.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One call of a function implementation of the stage.
struct SFunctionInvocation {
  // ImplementationIndex, the two counts, the arguments, then the copies
  // (first, then second), all unsigned. Returns true when equal; otherwise
  // writes to less whether this one orders first.
  bool Compare(const SFunctionInvocation &other, bool &less) const;

  // Position in the stage's function implementations.
  int ImplementationIndex = -1;
  // Per parameter of the definition, the identifier passed; -1 for none.
  std::vector<int> vArgument;
  // (output identifier, input identifier) of each in-out parameter whose
  // two sides differ: the input is copied into the output before the call.
  std::vector<std::pair<int, int>> vInOutCopy;
};

// An include directive; System for the angle-bracket form.
struct SInclude {
  boost::filesystem::path Path;
  bool System = false;
};

inline bool operator==(const SInclude &a, const SInclude &b) {
  return a.System == b.System && a.Path == b.Path;
}

// Owns everything it holds. Identifier numbers are positions in
// vIdentifier; later stages of the same shader append outgoing interpolator
// descriptions and their register variables.
struct SShaderStageDescription {
  // Replaces vpType with one clone of each distinct identifier type, sorted
  // by CompareTypes. Runs once all stages of the shader exist.
  void CollectTypes();
  // The order within the shader cache key: Name, the six counts, then
  // types, identifiers (Kind and type; names do not count), parameter
  // descriptions, invocations, implementations and includes element by
  // element. Returns true when equal; otherwise writes to less whether this
  // one orders first.
  bool Less(const SShaderStageDescription &other, bool &less) const;

  // Neither checks its index.
  const CFunctionImplementation *GetFunction(std::size_t index) const {
    return vpFunctionImplementation[index].get();
  }
  const SIdentifier *GetIdentifier(std::size_t index) const {
    return &vIdentifier[index];
  }

  std::string Name;
  std::vector<std::unique_ptr<CType>> vpType;
  std::vector<std::unique_ptr<CFunctionImplementation>>
      vpFunctionImplementation;
  std::vector<SIdentifier> vIdentifier;
  std::vector<std::unique_ptr<CShaderStageParameterDescription>>
      vpParameterDescription;
  std::vector<SFunctionInvocation> vInvocation;
  // Sorted by path, then quoted before angled, without duplicates.
  std::vector<SInclude> vInclude;
};

#endif
