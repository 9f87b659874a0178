// ContextLookup.cpp: child contexts, base contexts, dereferencing, binding
// and the equivalence of contexts.
#include "framework/ContextLookup.h"

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ContextBinding.h"
#include "framework/Instantiator.h"
#include "framework/ParentComponent.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <functional>

namespace {

// Turns names into contexts and compares the results. FindChildContext searches one place and can
// make the missing child context; FindContextThroughBases repeats that search over the bases,
// which it reaches through DereferenceContext. ResolveBaseContexts and BindContexts use these
// steps with the context itself as listener, so each lookup also leaves the connections that
// report when its result may have changed. AreContextsEquivalent then works on the arrays that
// BindContexts fills.
CContext *FindEntered(const CContextChildArray &children,
                      const std::string &name) {
  auto position =
      std::lower_bound(children.begin(), children.end(), name,
                       [](const SContextChildEntry &entry,
                          const std::string &key) { return entry.Name < key; });
  // Several entries may share a name and an entry may have no child, so the run of equal names is
  // scanned for the first usable one.
  for (; position != children.end() && position->Name == name; ++position)
    if (position->Child)
      return position->Child;
  return nullptr;
}

// Makes the context of the child component and defines it in the place.
CContext *CreateChildContext(CContext *place, CComponent *child) {
  CContext *created = child->CreateContext();
  if (!created)
    return nullptr;
  // A context that comes back already past ORVCS_CREATED is not given the component; it must hold
  // this very child, or the next test releases it.
  if (created->GetState() == ORVCS_CREATED)
    created->SetComponent(child);
  if (created->GetComponent() != child || !created->Define(place)) {
    created->Release();
    return nullptr;
  }
  return created;
}

} // namespace

CContext *FindChildContext(CContext *context, const std::string &name,
                           bool create, CContext *listener) {
  if (!context)
    return nullptr;
  // The name is reserved: it is answered before the children are searched, and no listener is
  // connected on this path.
  if (name == "Parent")
    return context->GetState() < ORVCS_DEFINED ? nullptr
                                               : context->GetPlaceParent();
  CContext *place = context->GetPlaceContext();
  CContext *found = FindEntered(place->GetChildren(), name);
  if (!found && create) {
    CComponent *component = place->GetComponent();
    for (std::size_t depth = 0; component && !found; ++depth) {
      const CParentComponent *parent =
          dynamic_cast<const CParentComponent *>(component);
      if (!parent)
        break;
      if (CComponent *child = FindChild(parent, name)) {
        // The context is defined in the place even when the child belongs to an instantiated
        // component, so each place gets its own context for a shared child. The first child of the
        // name ends the search, even if its context cannot be made.
        found = CreateChildContext(place, child);
        break;
      }
      const CInstantiator *instantiator =
          dynamic_cast<const CInstantiator *>(component);
      // A cycle of instantiators is refused when it forms; the bound only
      // keeps a damaged tree from looping.
      if (!instantiator || depth > 4096)
        break;
      component = instantiator->GetInstantiatedComponent();
    }
  }
  // Both masks lie within kContextEventsResolvingAgain (0x895): 0x005 after a hit, 0x080 after a
  // miss. Losing the context found, or gaining a child where none was, thus makes the listener
  // resolve again.
  if (listener) {
    if (found)
      found->ConnectListener(listener, ORVCE_REMOVED | ORVCE_NAME_CHANGED);
    else
      context->ConnectListener(listener, ORVCE_CHILDREN_CHANGED);
  }
  return found;
}

CContext *FindContextThroughBases(CContext *context, const std::string &name,
                                  bool create, CContext *listener,
                                  CVisitedContexts *visited) {
  if (!context)
    return nullptr;
  // The outermost call seeds the set with the starting context, and the recursive calls share it,
  // so bases that lead back to the start are not searched again.
  CVisitedContexts own;
  if (!visited) {
    own.insert(context);
    visited = &own;
  }
  if (!dynamic_cast<CParentComponent *>(context->GetComponent()))
    return nullptr;
  for (unsigned i = 0;; ++i) {
    CContext *reference =
        FindChildContext(context, FormatBaseName(i), create, nullptr);
    // The first gap in the numbering ends the search: with Base0 and Base2 but no Base1, Base2 is
    // not looked at.
    if (!reference)
      return nullptr;
    CContext *base = DereferenceContext(reference, create, nullptr);
    if (!base)
      return nullptr;
    // When Base0 and Base1 both derive from D, D is searched below Base0 and skipped below Base1.
    if (!visited->insert(base).second)
      continue;
    CContext *found = FindChildContext(base, name, create, listener);
    if (!found)
      found = FindContextThroughBases(base, name, create, listener, visited);
    if (found) {
      found->ConnectListener(listener, ORVCE_SUPERSEDED);
      return found;
    }
  }
}

CContext *DereferenceContext(CContext *context, bool resolve,
                             CContext *listener) {
  if (!context)
    return nullptr;
  // Reset before each call, so a Dereference that leaves the kind untouched counts as final.
  int kind = ORVDK_FINAL;
  CContext *asked = context;
  // A context that fails to resolve keeps the listener, so that it hears
  // when its target turns up.
  const auto ask = [&asked, &kind, resolve, listener]() {
    try {
      return asked->Dereference(resolve, &kind, ORVDK_ALL);
    } catch (...) {
      if (listener)
        asked->ConnectListener(listener, ORVCE_REMOVED | ORVCE_TARGET_CHANGED);
      throw;
    }
  };
  CContext *result = ask();
  // The contexts passed; a chain that comes back to one of them ends in
  // nothing instead of going round for ever.
  boost::container::small_vector<const CContext *, 4> passed{context};
  while (result) {
    if (kind == ORVDK_FINAL || kind == ORVDK_NONE)
      return result;
    // Only contexts that lead on get the listener here. The final one does not; callers such as
    // BindContexts connect to it with a bit of their own.
    if (listener)
      asked->ConnectListener(listener, ORVCE_REMOVED | ORVCE_TARGET_CHANGED);
    // For A to B and back to A, B is added on the first round and A is recognised on the second;
    // the chain then ends in the message and null.
    if (std::find(passed.begin(), passed.end(), result) != passed.end())
      break;
    passed.push_back(result);
    asked = result;
    kind = ORVDK_FINAL;
    result = ask();
  }
  CComponent *component = context->GetComponent();
  GetLogger().LogMessage(
      "Failed to resolve the reference or instantiator in context " +
      context->GetPathString() + ". The description of the component is:\n" +
      (component ? component->Describe() : std::string()));
  return nullptr;
}

CContext *CContext::FindContextByName(const std::string &name, bool dereference,
                                      bool create, CContext *listener) {
  CContext *found = FindChildContext(this, name, create, listener);
  // A child of the context itself hides one of the same name in a base.
  if (!found)
    found = FindContextThroughBases(this, name, create, listener, nullptr);
  if (found && dereference)
    found = DereferenceContext(found, create, listener);
  return found;
}

void CContext::ResolveBaseContexts() {
  for (unsigned i = 0;; ++i) {
    CContext *reference = FindChildContext(this, FormatBaseName(i), true, this);
    if (!reference)
      return;
    CContext *base = DereferenceContext(reference, true, this);
    if (!base)
      return;
    base->ConnectListener(this, ORVCE_DERIVING);
    // A base in ORVCS_RESOLUTION_STARTED is already being resolved, so raising it here would enter
    // that resolution again.
    if (base->GetState() != ORVCS_RESOLUTION_STARTED)
      base->RaiseState(ORVCS_RESOLVED);
  }
}

void CContext::BindContexts() {
  const CBindingTable &table = GetComponent()->GetBindingTable();
  // Slots match binding indices and start null; a skipped or optional binding without a result
  // keeps its null.
  m_vBound.assign(table.GetBindingCount(), nullptr);
  for (std::uint32_t index = 0; index < m_vBound.size(); ++index) {
    const CContextBinding *binding = table.GetBinding(index);
    if (!binding)
      continue;
    const std::string &name = binding->GetName();
    CContext *found = nullptr;
    try {
      found = FindChildContext(this, name, true, this);
      if (!found)
        found = FindContextThroughBases(this, name, true, this, nullptr);
      if (found)
        found = DereferenceContext(found, true, this);
    } catch (CCausalException &exception) {
      // The listeners connected before the failure stay, so an unbound optional binding can still
      // be noticed when its target turns up.
      if (binding->IsOptional())
        continue;
      exception.AddCause("Failed to resolve the binding " + name +
                             " for the context at " + GetPathString() + ".",
                         "Either no context is bound or a reference without "
                         "proper resolution is bound.");
      throw;
    }
    // Nothing found: nothing to check.
    if (found) {
      try {
        binding->CheckBoundContext(found);
      } catch (CCausalException &exception) {
        if (!binding->IsOptional()) {
          exception.AddCause("Validation for a binding of the context at " +
                                 GetPathString() + " has failed.",
                             "");
          throw;
        }
        // An optional binding to the parent asks whether the parent is of
        // its kind: one of another kind (the folder above a root bone)
        // leaves it unbound without a report.
        if (name == "Parent")
          continue;
        GetLogger().LogMessage(
            "The context at path " + GetPathString() +
            " has a context bound to the optional binding " + name +
            ", but it does not match the requirements of this binding:\n" +
            exception.FormatCauses());
        continue;
      }
    }
    if (!found && !binding->IsOptional())
      throw CCausalException("A binding for the context at " + GetPathString() +
                                 " could not be resolved.",
                             "No context is bound at " + name + ".");
    // The array may have been emptied meanwhile by an unresolution.
    if (index < m_vBound.size())
      m_vBound[index] = found;
  }
  // ORVCE_BINDING is connected only after all bindings have passed, so a throw above adds no such
  // link. The copy keeps the loop valid if m_vBound changes meanwhile.
  for (CContext *bound : std::vector<CContext *>(m_vBound))
    if (bound)
      bound->ConnectListener(this, ORVCE_BINDING);
}

bool AreContextsEquivalent(const CContext *a, bool *aOrdersFirst,
                           const CContext *b, CVisitedContextPairs &visited) {
  bool ordersFirst = false;
  if (!aOrdersFirst)
    aOrdersFirst = &ordersFirst;
  const auto pair = std::make_pair(a, b);
  // Bindings can lead back to a pair still being compared, and assuming equality there ends the
  // recursion. An unequal pair is erased again, while an equal one stays and answers later
  // comparisons with the same set.
  if (!visited.insert(pair).second)
    return true;
  const std::less<const void *> less;
  if (a->GetComponent() != b->GetComponent()) {
    *aOrdersFirst = less(a->GetComponent(), b->GetComponent());
    visited.erase(pair);
    return false;
  }
  if (a->GetState() < ORVCS_RESOLVED || b->GetState() < ORVCS_RESOLVED) {
    // Two distinct contexts in one state still take a strict order.
    *aOrdersFirst = a->GetState() != b->GetState()
                        ? a->GetState() < b->GetState()
                        : less(a, b);
    visited.erase(pair);
    return false;
  }
  const std::vector<CContext *> &boundA = a->GetBoundContexts();
  const std::vector<CContext *> &boundB = b->GetBoundContexts();
  const std::size_t count = std::max(boundA.size(), boundB.size());
  for (std::size_t i = 0; i != count; ++i) {
    // The shorter array is padded with null: {x} against {x, y} differs at slot 1, where null
    // meets y.
    const CContext *x = i < boundA.size() ? boundA[i] : nullptr;
    const CContext *y = i < boundB.size() ? boundB[i] : nullptr;
    if (x == y)
      continue;
    if (!x || !y) {
      *aOrdersFirst = less(x, y);
      visited.erase(pair);
      return false;
    }
    // The first unequal slot decides, and the inner call has already written aOrdersFirst.
    if (!AreContextsEquivalent(x, aOrdersFirst, y, visited)) {
      visited.erase(pair);
      return false;
    }
  }
  return true;
}
