// BindingLookup.cpp: lookup of bindings and bound contexts by name.

#include "framework/BindingLookup.h"
#include "framework/BindingTable.h"
#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/ContextBinding.h"

// Turns a binding name into a binding by a linear scan of the table, and into a bound context by
// using that binding's index as the position in the context's bound list.
CContextBinding *FindBindingByName(const CBindingTable &table,
                                   const std::string &name) {
  const std::uint32_t count = table.GetBindingCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    CContextBinding *binding = table.GetBinding(i);
    if (binding && binding->GetName() == name)
      return binding;
  }
  return nullptr;
}

CContext *GetBoundContextByName(const CContext *context,
                                const std::string &name) {
  if (!context || context->GetState() == ORVCS_CREATED ||
      !context->GetComponent())
    return nullptr;
  const CContextBinding *binding =
      FindBindingByName(context->GetComponent()->GetBindingTable(), name);
  if (!binding)
    return nullptr;
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  // The bound list can be shorter than the table, so the index is checked first; an empty slot
  // yields null too.
  return binding->GetIndex() < bound.size() ? bound[binding->GetIndex()]
                                            : nullptr;
}
