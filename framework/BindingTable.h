// BindingTable.h: the ordered bindings of a component class, numbered after
// the bindings of the base class's table.
#ifndef GV_FRAMEWORK_BINDINGTABLE_H
#define GV_FRAMEWORK_BINDINGTABLE_H

#include <cstdint>
#include <vector>

class CContextBinding;

// A table continues the table of its base (null for a root table): its own
// binding at position p has the index GetBaseBindingCount() + p. Indices of
// a table and of every table derived from it are recomputed whenever
// bindings come or go or a base changes. The base chain never has a cycle.
//
// Each component class that declares bindings has a nested class derived
// from this one, named after the class with "Table" appended, whose members
// are the bindings in declaration order; its one object is a function-local
// static of the class's GetStaticBindingTable, built with the base class's
// static table as base. Member bindings leave the table as they are
// destroyed. A per-instance table instead owns bindings made with new.
class CBindingTable {
public:
  explicit CBindingTable(CBindingTable *base = nullptr);
  // Deletes the own bindings that are still listed, leaves the base and
  // turns every derived table into a root table numbered from 0.
  virtual ~CBindingTable();
  CBindingTable(const CBindingTable &) = delete;
  CBindingTable &operator=(const CBindingTable &) = delete;

  // The same base again: true, nothing changes. The table itself, or a base
  // whose own base chain reaches this table: false, nothing changes.
  // Otherwise the table moves to the end of the new base's derived list,
  // is renumbered, and the result is true.
  bool SetBaseTable(CBindingTable *base);

  // Appends the binding with the next index and renumbers the derived
  // tables. Null, or a binding already in a table: false, nothing changes.
  bool AddBinding(CContextBinding *binding);

  // The binding with the index among all bindings of the base chain; null
  // at or beyond GetBindingCount().
  CContextBinding *GetBinding(std::uint32_t index) const;

  // All bindings of the base chain and of this table.
  std::uint32_t GetBindingCount() const;
  // The bindings of the base chain alone.
  std::uint32_t GetBaseBindingCount() const;

  // Detaches the own binding at the position (deleting it when asked) and
  // renumbers the bindings after it and the derived tables. A position
  // outside the own list does nothing.
  void RemoveBinding(std::uint32_t position, bool deleteBinding);

  // Detaches and deletes every own binding.
  void Clear();

  // Numbers the own bindings from GetBaseBindingCount(), then the derived
  // tables.
  void RenumberBindings();
  // Numbers the own bindings of every derived table after this table's
  // bindings, depth first.
  void RenumberDerivedTables();

  CBindingTable *GetBaseTable() const { return m_pBaseTable; }
  const std::vector<CBindingTable *> &GetDerivedTables() const {
    return m_vDerivedTables;
  }
  const std::vector<CContextBinding *> &GetOwnBindings() const {
    return m_vOwnBindings;
  }

private:
  CBindingTable *m_pBaseTable = nullptr;
  std::vector<CBindingTable *> m_vDerivedTables;
  std::vector<CContextBinding *> m_vOwnBindings;
};

#endif
