// FailureOrigin.cpp: following a failed raise down the bindings and the
// dependency closure to the context that failed.
#include "framework/FailureOrigin.h"

#include "framework/BindingTable.h"
#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/ContextBinding.h"

#include <set>
#include <vector>

namespace {

// The member of the context's dependency closure at which its dependency
// step stopped: one that is not resolved (the enumeration raises each
// member to ORVCS_RESOLVED), else the first, in the address order in which
// the step compiles them, that automatic compilation left below
// ORVCS_COMPILED; null when there is none.
const CContext *FirstFailedDependency(const CContext *context) {
  std::set<const CContext *> closure{context};
  std::vector<const CContext *> open{context};
  while (!open.empty()) {
    const CContext *member = open.back();
    open.pop_back();
    if (member->GetState() < ORVCS_RESOLVED)
      return member;
    for (const CContext *bound : member->GetBoundContexts())
      if (bound && closure.insert(bound).second)
        open.push_back(bound);
  }
  for (const CContext *member : closure)
    if (member->HasAutomaticCompilation() &&
        member->GetState() < ORVCS_COMPILED)
      return member;
  return nullptr;
}

// The context bound at the first binding whose required state it lacks.
const CContext *FirstUnmetBinding(const CContext *context,
                                  const CBindingTable &table) {
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  for (std::size_t i = 0; i < bound.size(); ++i) {
    const CContextBinding *binding =
        table.GetBinding(static_cast<std::uint32_t>(i));
    if (bound[i] && binding &&
        bound[i]->GetState() < binding->GetRequiredState())
      return bound[i];
  }
  return nullptr;
}

} // namespace

const CContext *FindFailureOrigin(const CContext *context) {
  // A loop, not a recursion: a chain of failed bindings is as long as the
  // tree is deep. A context met twice ends the walk there.
  std::set<const CContext *> visited;
  while (context && visited.insert(context).second) {
    const ORV_CONTEXT_STATE state = context->GetState();
    const CComponent *component = context->GetComponent();
    if (state < ORVCS_RESOLVED || state >= ORVCS_DEPENDENCIES_COMPILED ||
        !component)
      return context;
    const CContext *next =
        state < ORVCS_COMPILED
            ? FirstUnmetBinding(context, component->GetBindingTable())
            : FirstFailedDependency(context);
    if (!next)
      return context;
    context = next;
  }
  return context;
}
