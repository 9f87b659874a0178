// BindingTable.cpp: numbering of bindings across a chain of tables.
#include "framework/BindingTable.h"

#include "framework/ContextBinding.h"

#include <algorithm>

// Keeps bindings numbered without gaps through a tree of tables: each table counts on from its
// base, and lookups by index climb the same links. Changes to a table's bindings or base pass down
// m_vDerivedTables, so the numbers below it follow. A binding's table pointer and index are
// written here together with the list that holds it, so the three stay in step.
CBindingTable::CBindingTable(CBindingTable *base) { SetBaseTable(base); }

CBindingTable::~CBindingTable() {
  Clear();
  SetBaseTable(nullptr);
  // Each call erases the last entry from this very list, which is what ends the loop.
  while (!m_vDerivedTables.empty())
    m_vDerivedTables.back()->SetBaseTable(nullptr);
}

bool CBindingTable::SetBaseTable(CBindingTable *base) {
  if (base == m_pBaseTable)
    return true;
  // Starting at the base itself catches both a table set as its own base and a longer loop, before
  // any link changes.
  for (const CBindingTable *table = base; table; table = table->m_pBaseTable)
    if (table == this)
      return false;
  if (m_pBaseTable) {
    std::vector<CBindingTable *> &siblings = m_pBaseTable->m_vDerivedTables;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  }
  m_pBaseTable = base;
  if (base)
    base->m_vDerivedTables.push_back(this);
  RenumberBindings();
  return true;
}

bool CBindingTable::AddBinding(CContextBinding *binding) {
  if (!binding || binding->m_pTable)
    return false;
  binding->m_pTable = this;
  // Read before the push, the count is exactly the new binding's index.
  binding->m_nIndex = GetBindingCount();
  m_vOwnBindings.push_back(binding);
  RenumberDerivedTables();
  return true;
}

CContextBinding *CBindingTable::GetBinding(std::uint32_t index) const {
  const CBindingTable *table = this;
  // Climb while the index belongs to a base: with two root bindings and three own ones, index 1
  // climbs, index 4 stays and gives position 2.
  while (table->m_pBaseTable && index < table->m_pBaseTable->GetBindingCount())
    table = table->m_pBaseTable;
  // The loop leaves the index at or above the base count, so the subtraction cannot wrap.
  const std::uint32_t position = index - table->GetBaseBindingCount();
  if (position >= table->m_vOwnBindings.size())
    return nullptr;
  return table->m_vOwnBindings[position];
}

std::uint32_t CBindingTable::GetBindingCount() const {
  return GetBaseBindingCount() +
         static_cast<std::uint32_t>(m_vOwnBindings.size());
}

std::uint32_t CBindingTable::GetBaseBindingCount() const {
  std::uint32_t count = 0;
  for (const CBindingTable *table = m_pBaseTable; table;
       table = table->m_pBaseTable)
    count += static_cast<std::uint32_t>(table->m_vOwnBindings.size());
  return count;
}

void CBindingTable::RemoveBinding(std::uint32_t position, bool deleteBinding) {
  if (position >= m_vOwnBindings.size())
    return;
  CContextBinding *binding = m_vOwnBindings[position];
  binding->m_pTable = nullptr;
  binding->m_nIndex = 0;
  if (deleteBinding)
    delete binding;
  m_vOwnBindings.erase(m_vOwnBindings.begin() + position);
  const std::uint32_t first = GetBaseBindingCount();
  for (std::size_t p = position; p < m_vOwnBindings.size(); ++p)
    m_vOwnBindings[p]->m_nIndex = first + static_cast<std::uint32_t>(p);
  RenumberDerivedTables();
}

void CBindingTable::Clear() {
  // Detach each binding first, so that its destructor leaves the list alone.
  std::vector<CContextBinding *> bindings;
  bindings.swap(m_vOwnBindings);
  for (CContextBinding *binding : bindings) {
    binding->m_pTable = nullptr;
    binding->m_nIndex = 0;
    delete binding;
  }
  RenumberDerivedTables();
}

void CBindingTable::RenumberBindings() {
  const std::uint32_t first = GetBaseBindingCount();
  for (std::size_t p = 0; p < m_vOwnBindings.size(); ++p)
    m_vOwnBindings[p]->m_nIndex = first + static_cast<std::uint32_t>(p);
  RenumberDerivedTables();
}

void CBindingTable::RenumberDerivedTables() {
  for (CBindingTable *derived : m_vDerivedTables)
    derived->RenumberBindings();
}
