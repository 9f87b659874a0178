// ConstantContext.h: the context of a constant, which keeps the evaluations
// that read the constant's value and marks them out of date when it changes.
#ifndef GV_FRAMEWORK_CONSTANTCONTEXT_H
#define GV_FRAMEWORK_CONSTANTCONTEXT_H

#include "framework/FunctionEvaluation.h"
#include "framework/VolatileDataContext.h"

#include <boost/container/flat_set.hpp>

// V is the value class of the constant. The dependents are kept sorted by
// address, each once.
template <class V> class CConstantContext : public CVolatileDataContext {
public:
  typedef boost::container::flat_set<SFunctionEvaluation *> CDependentSet;

  // A pointer present already is not added twice; null is ignored.
  void AddDependent(SFunctionEvaluation *dependent) override {
    if (dependent)
      m_dependents.insert(dependent);
  }
  void RemoveDependent(SFunctionEvaluation *dependent) override {
    m_dependents.erase(dependent);
  }

  // The value changed: in address order, each dependent that was up to
  // date has its own dependents marked out of date, then its flag cleared.
  // Allocates nothing.
  void NotifyValueChanged() {
    for (SFunctionEvaluation *dependent : m_dependents) {
      if (dependent->Evaluated)
        for (SFunctionEvaluation *next : dependent->DependentSet)
          ClearMarkRecursive(next);
      dependent->Evaluated = false;
    }
  }

  const CDependentSet &GetDependents() const { return m_dependents; }

private:
  CDependentSet m_dependents;
};

#endif
