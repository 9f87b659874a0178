// CPUFunctionMatch.cpp: matching a CPU implementation against a parameter
// list.
#include "function/CPUFunctionMatch.h"

#include "foundation/TextFormat.h"
#include "foundation/Type.h"
#include "function/CPUFunction.h"

#include <algorithm>
#include <memory>

namespace {

// Walks a definition's parameter list and a CPU implementation's registered parameters side by
// side and stops at the first position where direction or type disagree, or where one list has run
// out. The CPU side stores no type object, so a temporary value is created for each position and
// asked for its type. The helpers turn either side into text, which is built only once a mismatch
// is found.
constexpr std::int32_t kInputModifierIn = 1;
constexpr std::int32_t kInputModifierOut = 2;

std::string DescribeType(const CType *type) {
  return type ? type->GetName() + type->GetNameSuffix() : "no type";
}

std::string DescribeParameter(std::uint32_t index,
                              const SFunctionParameter &parameter) {
  const char *modifier = parameter.InputModifier == kInputModifierIn    ? "in"
                         : parameter.InputModifier == kInputModifierOut ? "out"
                         : parameter.InputModifier == 3 ? "inout"
                                                        : "unknown";
  // The string returned by DescribeType is a temporary that lives until the whole call ends, so
  // its c_str() stays valid while the text is formatted.
  return FormatString(true, "the parameter %u \"%s\" (%s %s)", index,
                      parameter.Name.c_str(), modifier,
                      DescribeType(parameter.pType.get()).c_str());
}

std::string DescribeCPUParameter(std::uint32_t index,
                                 const CCPUFunction::CUntypedParameter &p,
                                 const CType *type) {
  return FormatString(true, "the CPU parameter %u (%s %s)", index,
                      p.bInput ? "in" : "out", DescribeType(type).c_str());
}

// CompareTypes names an array by its element type, so the array suffixes
// are compared too: a float[2] parameter is no float.
bool IsSameType(const CType *a, const CType *b) {
  bool less = false;
  // The null tests must come first because both pointers are dereferenced after them; a missing
  // type equals nothing, not even another missing one. The ordering result in `less` is ignored.
  return a && b && CompareTypes(*a, less, *b) &&
         a->GetNameSuffix() == b->GetNameSuffix();
}

} // namespace

bool MatchCPUFunction(const std::vector<SFunctionParameter> &parameters,
                      const CCPUFunction &function,
                      SCPUFunctionMismatch *mismatch) {
  const std::uint32_t definitionCount =
      static_cast<std::uint32_t>(parameters.size());
  const std::uint32_t cpuCount = function.GetParameterCount();
  // Running to the longer count turns a length difference into an ordinary mismatch: with 2
  // definition parameters and 3 CPU ones, positions 0 and 1 are compared and position 2 fails.
  const std::uint32_t count = std::max(definitionCount, cpuCount);
  for (std::uint32_t i = 0; i < count; ++i) {
    const CCPUFunction::CUntypedParameter *cpu = function.GetParameter(i);
    const std::unique_ptr<CValue> value = cpu ? cpu->CreateValue() : nullptr;
    const std::unique_ptr<CType> cpuType = value ? value->GetType() : nullptr;
    std::string description;
    // Tested before parameters[i] is touched, which would be out of range here. `cpu` cannot be
    // null in this branch, since i is below the larger count and so below cpuCount.
    if (i >= definitionCount) {
      description = DescribeCPUParameter(i, *cpu, cpuType.get()) +
                    FormatString(true,
                                 " has no counterpart among the %u "
                                 "parameters of the definition",
                                 definitionCount);
    } else if (!cpu) {
      description = DescribeParameter(i, parameters[i]) +
                    FormatString(true,
                                 " has no counterpart among the %u "
                                 "parameters of the CPU implementation",
                                 cpuCount);
    } else {
      const SFunctionParameter &parameter = parameters[i];
      const std::int32_t wanted =
          cpu->bInput ? kInputModifierIn : kInputModifierOut;
      // An inout parameter has modifier 3, which equals neither wanted value, so it fails whatever
      // its type.
      if (parameter.InputModifier == wanted &&
          IsSameType(parameter.pType.get(), cpuType.get()))
        continue;
      description = DescribeParameter(i, parameter) + " does not match " +
                    DescribeCPUParameter(i, *cpu, cpuType.get());
    }
    if (mismatch) {
      mismatch->ParameterIndex = i;
      mismatch->Description = std::move(description);
    }
    return false;
  }
  // Reached also when both lists are empty; `mismatch` is then left as the caller passed it.
  return true;
}
