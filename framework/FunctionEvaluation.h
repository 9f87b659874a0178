// FunctionEvaluation.h: the record of one CPU evaluation of a shader
// function, and the invalidation that runs through the records depending on
// it.
#ifndef GV_FRAMEWORK_FUNCTIONEVALUATION_H
#define GV_FRAMEWORK_FUNCTIONEVALUATION_H

#include <boost/container/flat_set.hpp>

#include <vector>

class CFunctionContext;
class CFunctionDefinition;
class CValue;

// Owned by the function context it evaluates. Evaluated is set once the
// function ran on its current inputs; the records in DependentSet consume
// its outputs and are out of date whenever it is.
struct SFunctionEvaluation {
  // The definition whose CPU implementation runs; not owned.
  const CFunctionDefinition *pDefinition = nullptr;
  // One per parameter of the definition, in parameter order: an input's
  // entry is the value of its data source, an output's the value owned by
  // the output context. Not owned.
  std::vector<const CValue *> vpArgument;
  bool Evaluated = false;
  // Sorted by address, without duplicates.
  boost::container::flat_set<SFunctionEvaluation *> DependentSet;
  // The function contexts whose outputs feed this function, evaluated
  // first; sorted by address, without duplicates.
  boost::container::flat_set<CFunctionContext *> UpstreamSet;
};

// Clears the Evaluated flag of the record and of every record depending on
// it. A record whose flag is clear already ends the walk, so that each
// record is visited once per change however the records share dependents.
// Null does nothing.
void ClearMarkRecursive(SFunctionEvaluation *evaluation);

#endif
