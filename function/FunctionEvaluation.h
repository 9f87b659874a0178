// FunctionEvaluation.h: the record of one CPU evaluation of a shader
// function, and the invalidation that runs through the records depending on
// it.
#ifndef GV_FUNCTION_FUNCTIONEVALUATION_H
#define GV_FUNCTION_FUNCTIONEVALUATION_H

#include <boost/container/flat_set.hpp>

// Owned by the function context it evaluates. Evaluated is set once the
// function ran on its current inputs; the records in DependentSet consume
// its outputs and are out of date whenever it is.
struct SFunctionEvaluation {
  bool Evaluated = false;
  // Sorted by address, without duplicates.
  boost::container::flat_set<SFunctionEvaluation *> DependentSet;
};

// Clears the Evaluated flag of the record and of every record depending on
// it. A record whose flag is clear already ends the walk, so that each
// record is visited once per change however the records share dependents.
// Null does nothing.
void ClearMarkRecursive(SFunctionEvaluation *evaluation);

#endif
