// IdentifierTable.cpp: numbers and names of the variables of a stage.
#include "shader/IdentifierTable.h"

#include "framework/DataSourceContext.h"

#include "foundation/Type.h"

// Numbers a stage's variables by their position in its identifier list and maps data source
// contexts to those numbers. AddIdentifier builds on AddTypedIdentifier and then records the
// context. The emplace keeps an earlier entry, so a context added twice gets a second variable
// while lookups still return its first number.
int SIdentifierTable::AddIdentifier(std::vector<SIdentifier> &identifiers,
                                    CDataSourceContext *dataSource, int kind) {
  const int number =
      AddTypedIdentifier(identifiers, dataSource->CreateValueType(), kind,
                         dataSource->GetComponentName());
  mIdentifierByContext.emplace(dataSource, number);
  return number;
}

int SIdentifierTable::AddTypedIdentifier(std::vector<SIdentifier> &identifiers,
                                         std::unique_ptr<CType> type, int kind,
                                         const std::string &wanted) {
  std::string name;
  AllocateUniqueName(
      Names, wanted.empty() ? (kind == 1 ? "Temporary" : "Parameter") : wanted,
      &name);
  identifiers.emplace_back(std::move(name), kind, std::move(type));
  // The counter moves in step with the list: with three identifiers present, the new one lands at
  // position 3 and 3 is returned.
  return nIdentifier++;
}

void SIdentifierTable::ShareIdentifier(const CContext *context,
                                       const CContext *other) {
  const int number = FindIdentifier(other);
  if (number >= 0)
    mIdentifierByContext.emplace(context, number);
}

int SIdentifierTable::FindIdentifier(const CContext *context) const {
  const auto found = mIdentifierByContext.find(context);
  return found == mIdentifierByContext.end() ? -1 : found->second;
}
