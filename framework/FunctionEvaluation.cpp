// FunctionEvaluation.cpp: invalidation of evaluation records.
#include "framework/FunctionEvaluation.h"

void ClearMarkRecursive(SFunctionEvaluation *evaluation) {
  if (!evaluation || !evaluation->Evaluated)
    return;
  // Cleared before the dependents are visited: the walk ends even on a
  // record that depends on itself.
  evaluation->Evaluated = false;
  for (SFunctionEvaluation *dependent : evaluation->DependentSet)
    ClearMarkRecursive(dependent);
}
