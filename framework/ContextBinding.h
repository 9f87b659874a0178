// ContextBinding.h: a named link from the contexts of a component class to the
// contexts of other components, numbered by the binding table it sits in.
#ifndef GV_FRAMEWORK_CONTEXTBINDING_H
#define GV_FRAMEWORK_CONTEXTBINDING_H

#include "framework/ContextState.h"

#include <cstdint>
#include <string>

class CBindingTable;
class CComponent;
class CContext;

// The bound context is looked up under the binding's name; before the binding
// context compiles it is raised to the required state. An optional binding
// may stay unbound. PropagatesChanges passes changes of the bound context on
// to the binding context. A binding sits in at most one table, whose
// numbering gives its index.
class CContextBinding {
public:
  CContextBinding(const std::string &name, bool optional,
                  ORV_CONTEXT_STATE requiredState, bool propagatesChanges);
  // Copies name, optional flag, required state and PropagatesChanges; the
  // copy is in no table.
  CContextBinding(const CContextBinding &other);
  CContextBinding &operator=(const CContextBinding &) = delete;

  // Leaves the table the binding sits in, without deleting anything else.
  virtual ~CContextBinding();

  // Throws CCausalException when the context does not meet the binding's
  // type requirements. The plain binding accepts every context.
  virtual void CheckBoundContext(CContext *context) const;
  // What the binding accepts: "CContext" for the plain binding.
  virtual std::string DescribeType() const;
  // A new binding of the same class, copied as by the copy constructor; the
  // caller owns it.
  virtual CContextBinding *Clone() const;

  // The component of the context bound at this binding's index in the
  // context's bound contexts; null when nothing is bound there or the bound
  // context has no component yet.
  CComponent *GetBoundComponent(const CContext *context) const;

  const std::string &GetName() const { return m_name; }
  bool IsOptional() const { return m_bOptional != 0; }
  ORV_CONTEXT_STATE GetRequiredState() const {
    return static_cast<ORV_CONTEXT_STATE>(m_requiredState);
  }
  bool PropagatesChanges() const { return m_bPropagatesChanges != 0; }
  // The table whose own list holds the binding; null while in none.
  CBindingTable *GetTable() const { return m_pTable; }
  // The position in the full binding list of the table's class (base
  // tables' bindings first) and in the bound-context array of its contexts;
  // 0 while in no table.
  std::uint32_t GetIndex() const { return m_nIndex; }

private:
  friend class CBindingTable;

  std::string m_name;
  std::uint8_t m_bOptional;
  std::uint8_t m_requiredState;
  std::uint8_t m_bPropagatesChanges;
  CBindingTable *m_pTable = nullptr;
  std::uint32_t m_nIndex = 0;
};

#endif
