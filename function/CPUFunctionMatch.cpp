// CPUFunctionMatch.cpp: matching a CPU implementation against a parameter
// list.
#include "function/CPUFunctionMatch.h"

#include "function/CPUFunction.h"

bool MatchCPUFunction(const std::vector<SFunctionParameter> &parameters,
                      const CCPUFunction &function,
                      SCPUFunctionMismatch *mismatch) {
  (void)parameters;
  (void)function;
  (void)mismatch;
  return false;
}
