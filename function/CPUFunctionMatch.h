// CPUFunctionMatch.h: the check that a CPU implementation fits the parameter
// list of a function definition.
#ifndef GV_FUNCTION_CPUFUNCTIONMATCH_H
#define GV_FUNCTION_CPUFUNCTIONMATCH_H

#include "foundation/FunctionParameter.h"

#include <cstdint>
#include <string>
#include <vector>

class CCPUFunction;

// The first parameter at which a CPU implementation and a parameter list
// differ.
struct SCPUFunctionMismatch {
  // The position in both lists; at or beyond the end of one of them when
  // the counts differ.
  std::uint32_t ParameterIndex = 0;
  // Names the parameter and what differs, for a warning; for example
  // "the parameter 1 \"b\" (inout float) does not match the CPU parameter 1
  // (in float)".
  std::string Description;
};

// True when `function` fits `parameters`: the same count, and at every
// position a CPU output for an "out" parameter (InputModifier 2) or a CPU
// input for an "in" one (InputModifier 1), never an "inout" one, whose
// created value has the parameter's type (CompareTypes, and the same array
// suffix, which CompareTypes does not see). Otherwise false, with the first
// mismatching position written to `mismatch` when it is not null. Creates
// one value per parameter; not for frame paths.
bool MatchCPUFunction(const std::vector<SFunctionParameter> &parameters,
                      const CCPUFunction &function,
                      SCPUFunctionMismatch *mismatch = nullptr);

#endif
