// BindingLookup.h: bindings and bound contexts found by the binding's name
// in the table of the bound component's class.
#ifndef GV_FRAMEWORK_BINDINGLOOKUP_H
#define GV_FRAMEWORK_BINDINGLOOKUP_H

#include <string>

class CBindingTable;
class CContext;
class CContextBinding;

// The first binding of the table (base tables first) with that name, or
// null.
CContextBinding *FindBindingByName(const CBindingTable &table,
                                   const std::string &name);

// The context bound to the binding of that name in the table of the
// context's component; null when the context has no component, the table
// has no such binding, or nothing is bound there.
CContext *GetBoundContextByName(const CContext *context,
                                const std::string &name);

#endif
