// ShaderStageParameterDescription.cpp: the order of parameter descriptions.
#include "shader/ShaderStageParameterDescription.h"

#include "foundation/TypeNames.h"

#include <algorithm>
#include <typeinfo>

// Orders parameter descriptions in layers: the base compares the fields they share, and an
// override adds its own fields only after the base has found equality. A false result always comes
// with less set. The overrides cast the other description to their own class, so the caller has to
// make sure that both have the same class. The destructor is pure virtual but still needs this
// body, because derived destructors call it.
CShaderStageParameterDescription::~CShaderStageParameterDescription() = default;

bool CShaderStageParameterDescription::Compare(
    const CShaderStageParameterDescription &other, bool &less) const {
  if (Output != other.Output) {
    less = !Output;
    return false;
  }
  if (!CompareUnsigned(Identifier, other.Identifier, less) ||
      !CompareUnsigned(ParameterIndex, other.ParameterIndex, less))
    return false;
  if (!pDeclaration || !other.pDeclaration) {
    // A missing declaration orders last and two missing ones are equal. Past this block both
    // pointers are set.
    less = pDeclaration && !other.pDeclaration;
    return !pDeclaration && !other.pDeclaration;
  }
  const CParameterDeclaration &mine = *pDeclaration;
  const CParameterDeclaration &theirs = *other.pDeclaration;
  // The declarations' own Compare is reached only when both have the same dynamic class.
  if (!CompareTypeInfos(less, typeid(mine), typeid(theirs)))
    return false;
  // Turns a three-way result into the convention used here: a negative value gives less = true and
  // returns false, zero returns true.
  const int order = mine.Compare(theirs);
  less = order < 0;
  return order == 0;
}

bool CShaderOutputDescription::Compare(
    const CShaderStageParameterDescription &other, bool &less) const {
  if (!CShaderStageParameterDescription::Compare(other, less))
    return false;
  return CompareUnsigned(
      SourceIdentifier,
      static_cast<const CShaderOutputDescription &>(other).SourceIdentifier,
      less);
}

namespace {

bool ComparePairLists(const std::vector<std::pair<int, int>> &a,
                      const std::vector<std::pair<int, int>> &b, bool &less) {
  // Only the common prefix is walked. {(0,1)} orders before {(0,1),(1,2)} by length, but {(0,2)}
  // orders after it, since the first pair already decides.
  const std::size_t count = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < count; ++i)
    if (!CompareUnsigned(a[i].first, b[i].first, less) ||
        !CompareUnsigned(a[i].second, b[i].second, less))
      return false;
  // The shorter list orders first when it is a prefix of the other.
  return CompareUnsigned(a.size(), b.size(), less);
}

} // namespace

bool CInterpolatorDescription::Compare(
    const CShaderStageParameterDescription &other, bool &less) const {
  if (!CShaderStageParameterDescription::Compare(other, less))
    return false;
  const auto &map =
      static_cast<const CInterpolatorDescription &>(other).vComponentMap;
  if (!CompareUnsigned(vComponentMap.size(), map.size(), less))
    return false;
  // The sizes are equal by now, so one bound serves both maps.
  for (std::size_t i = 0; i < map.size(); ++i)
    if (!CompareUnsigned(vComponentMap[i].Identifier, map[i].Identifier,
                         less) ||
        !ComparePairLists(vComponentMap[i].vComponent, map[i].vComponent, less))
      return false;
  return true;
}
