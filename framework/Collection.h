// Collection.h: a component whose contexts bind a variable number of other
// contexts, its elements, through bindings of its own.
#ifndef GV_FRAMEWORK_COLLECTION_H
#define GV_FRAMEWORK_COLLECTION_H

#include "framework/BindingTable.h"
#include "framework/ContextBinding.h"
#include "framework/ParentComponent.h"
#include "framework/UpdateManager.h"

#include <cstdint>
#include <string>

// T is CParentComponent or a class derived from it that adds no data. The
// element bindings live in a binding table of the instance, element i at
// position i, numbered after the class bindings when a concrete class links
// the table to its class table (in each of its constructors). Each element
// binding is satisfied by a child of the binding's name, usually a
// reference. Archives hold the T part as "BaseType", then the element count
// as "BindingCount" (32 bits).
template <class T> class CCollection : public T {
public:
  // Deletes the element bindings and unlinks the table.
  ~CCollection() override = default;

  // The table of the instance.
  const CBindingTable &GetBindingTable() const override { return m_table; }

  // A new binding for the element at the index, owned by the caller.
  virtual CContextBinding *CreateElementBinding(std::uint32_t index) = 0;

  // Makes the element count equal to count: bindings beyond it are deleted,
  // missing ones are made by CreateElementBinding, and the contexts of the
  // collection resolve again. The current count changes nothing.
  void SetCount(std::uint32_t count) {
    if (count == GetElementCount())
      return;
    CUpdateScope scope;
    while (GetElementCount() > count)
      m_table.RemoveBinding(GetElementCount() - 1, true);
    for (std::uint32_t j = GetElementCount(); j < count; ++j)
      if (!AddElementBinding(CreateElementBinding(j)))
        break;
    this->MarkUnresolved();
  }

  std::uint32_t GetElementCount() const {
    return static_cast<std::uint32_t>(m_table.GetOwnBindings().size());
  }
  // The element binding at the index; null at or beyond the element count.
  CContextBinding *GetEntryBinding(std::uint32_t index) const {
    return index < GetElementCount() ? m_table.GetOwnBindings()[index]
                                     : nullptr;
  }

protected:
  // T with the name, no elements, a table without base.
  explicit CCollection(const std::string &name) : T(name) {}

  // For the constructors of classes with class bindings: SetBaseTable on it.
  CBindingTable &GetInstanceBindingTable() { return m_table; }

  // Deletes every element binding and makes each again.
  void RecreateElementBindings() {
    const std::uint32_t count = GetElementCount();
    CUpdateScope scope;
    m_table.Clear();
    for (std::uint32_t j = 0; j < count; ++j)
      if (!AddElementBinding(CreateElementBinding(j)))
        break;
    this->MarkUnresolved();
  }

private:
  GV_DECLARE_SERIALIZE();

  // A binding that cannot be added (null, or in a table already) ends the
  // elements there; one that nobody else owns is deleted.
  bool AddElementBinding(CContextBinding *binding) {
    if (m_table.AddBinding(binding))
      return true;
    if (binding && !binding->GetTable())
      delete binding;
    return false;
  }

  CBindingTable m_table;
};

extern template class CCollection<CParentComponent>;

#endif
