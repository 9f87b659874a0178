// ShaderStageDescription.cpp: the types of a stage and the order of stage
// descriptions.
#include "shader/ShaderStageDescription.h"

#include "foundation/TypeNames.h"

#include <algorithm>
#include <typeinfo>

namespace {

// Gives stage descriptions a total order for use in a cache key, and gathers the distinct types of
// a stage. Each comparison returns true for equal operands; otherwise less tells whether the left
// one comes first. Chaining them with && therefore stops at the first difference with less already
// set. CollectTypes has to run before descriptions are compared, because Less also looks at the
// collected types.
bool ComparePairs(const std::pair<int, int> &a, const std::pair<int, int> &b,
                  bool &less) {
  return CompareUnsigned(a.first, b.first, less) &&
         CompareUnsigned(a.second, b.second, less);
}

// A type orders before none.
bool CompareOptionalTypes(const CType *a, const CType *b, bool &less) {
  // With only a set, less becomes true; with only b set, false. Two nulls are equal, and the types
  // are dereferenced only when both exist.
  if (!a || !b) {
    less = a && !b;
    return !a && !b;
  }
  return CompareTypes(*a, less, *b);
}

bool CompareIncludes(const SInclude &a, const SInclude &b, bool &less) {
  const int order = a.Path.compare(b.Path);
  if (order != 0) {
    less = order < 0;
    return false;
  }
  // On equal paths the quoted form comes first: quoted a.h against angled a.h gives less = true
  // and returns false.
  less = !a.System && b.System;
  return a.System == b.System;
}

bool CompareParameterDescriptions(const CShaderStageParameterDescription &a,
                                  const CShaderStageParameterDescription &b,
                                  bool &less) {
  // typeid on these references yields the dynamic classes. They must match before Compare runs,
  // because its overrides cast the other description to their own class without a check.
  return CompareTypeInfos(less, typeid(a), typeid(b)) && a.Compare(b, less);
}

// Compares the lists, which have the same length, element by element.
template <class T, class Compare>
bool CompareElements(const std::vector<T> &a, const std::vector<T> &b,
                     bool &less, Compare compare) {
  // Only the length of a bounds the loop while b is indexed too, so callers must compare the sizes
  // first.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!compare(a[i], b[i], less))
      return false;
  return true;
}

} // namespace

bool SFunctionInvocation::Compare(const SFunctionInvocation &other,
                                  bool &less) const {
  // The sizes are settled before the lists, as CompareElements needs. Being compared unsigned, an
  // index of -1 counts as 4294967295 and orders after every real position.
  return CompareUnsigned(ImplementationIndex, other.ImplementationIndex,
                         less) &&
         CompareUnsigned(vArgument.size(), other.vArgument.size(), less) &&
         CompareUnsigned(vInOutCopy.size(), other.vInOutCopy.size(), less) &&
         CompareElements(
             vArgument, other.vArgument, less,
             [](int a, int b, bool &l) { return CompareUnsigned(a, b, l); }) &&
         CompareElements(vInOutCopy, other.vInOutCopy, less, ComparePairs);
}

void SShaderStageDescription::CollectTypes() {
  // Sorts borrowed pointers rather than the types themselves. Identifiers typed A, B, A and none
  // give three pointers; sorting brings the two A together, unique leaves one of each, and two
  // clones result.
  std::vector<const CType *> types;
  types.reserve(vIdentifier.size());
  for (const SIdentifier &identifier : vIdentifier)
    if (identifier.pType)
      types.push_back(identifier.pType.get());
  // Of types equal in this order, the one of the first identifier stays.
  std::stable_sort(types.begin(), types.end(),
                   [](const CType *a, const CType *b) {
                     // less counts only when CompareTypes reports a difference. Equal types thus
                     // yield false in both directions, which the sort requires of its comparator.
                     bool less = false;
                     return !CompareTypes(*a, less, *b) && less;
                   });
  // unique drops only neighbouring duplicates, so it relies on the sort above having used the same
  // order.
  types.erase(std::unique(types.begin(), types.end(),
                          [](const CType *a, const CType *b) {
                            bool less = false;
                            return CompareTypes(*a, less, *b);
                          }),
              types.end());
  // The pointers lead to types owned by the identifiers, not by vpType, so clearing the old clones
  // leaves them valid.
  vpType.clear();
  vpType.reserve(types.size());
  for (const CType *type : types)
    vpType.push_back(type->Clone());
}

bool SShaderStageDescription::Less(const SShaderStageDescription &other,
                                   bool &less) const {
  const int order = Name.compare(other.Name);
  if (order != 0) {
    less = order < 0;
    return false;
  }
  // All counts come before any element, so a description with two types orders before one with
  // three whatever those types are, and the element loops below get lists of equal length.
  if (!CompareUnsigned(vpType.size(), other.vpType.size(), less) ||
      !CompareUnsigned(vpFunctionImplementation.size(),
                       other.vpFunctionImplementation.size(), less) ||
      !CompareUnsigned(vIdentifier.size(), other.vIdentifier.size(), less) ||
      !CompareUnsigned(vpParameterDescription.size(),
                       other.vpParameterDescription.size(), less) ||
      !CompareUnsigned(vInvocation.size(), other.vInvocation.size(), less) ||
      !CompareUnsigned(vInclude.size(), other.vInclude.size(), less))
    return false;
  return CompareElements(vpType, other.vpType, less,
                         [](const auto &a, const auto &b, bool &l) {
                           return CompareTypes(*a, l, *b);
                         }) &&
         CompareElements(
             vIdentifier, other.vIdentifier, less,
             [](const SIdentifier &a, const SIdentifier &b, bool &l) {
               return CompareUnsigned(a.Kind, b.Kind, l) &&
                      CompareOptionalTypes(a.pType.get(), b.pType.get(), l);
             }) &&
         CompareElements(vpParameterDescription, other.vpParameterDescription,
                         less,
                         [](const auto &a, const auto &b, bool &l) {
                           // The entries are dereferenced without a test, so the list must not
                           // hold null.
                           return CompareParameterDescriptions(*a, *b, l);
                         }) &&
         CompareElements(vInvocation, other.vInvocation, less,
                         [](const SFunctionInvocation &a,
                            const SFunctionInvocation &b,
                            bool &l) { return a.Compare(b, l); }) &&
         CompareElements(vpFunctionImplementation,
                         other.vpFunctionImplementation, less,
                         [](const auto &a, const auto &b, bool &l) {
                           return CompareFunctionImplementation(*a, *b, l);
                         }) &&
         CompareElements(vInclude, other.vInclude, less, CompareIncludes);
}
