// TypeNames.h: class names of runtime types for messages, and an order of
// runtime types for maps keyed by type.
#ifndef GV_FOUNDATION_TYPENAMES_H
#define GV_FOUNDATION_TYPENAMES_H

#include <string>
#include <typeinfo>

// The runtime's readable name of a type: "class " followed by its demangled
// name ("class CBatchSet", "class std::vector<int, std::allocator<int> >").
std::string GetRuntimeClassName(const std::type_info &type);

// The readable name without its first word: "CBatchSet". Template arguments
// stay whole; a name without a blank is returned unchanged.
std::string GetReadableClassName(const std::type_info &type);

// True, with less false, when a and b are the same type; otherwise false,
// with less telling whether a orders before b (by hash code, then by the
// mangled name byte by byte).
bool CompareTypeInfos(bool &less, const std::type_info &a,
                      const std::type_info &b);

// `other` as a T, or null: a plain cast when it is of the same class as
// `self` (which order functions usually checked before), else a
// dynamic_cast.
template <class T, class Base>
const T *CastToClassOf(const T &self, const Base &other) {
  if (typeid(self) == typeid(other))
    return static_cast<const T *>(&other);
  return dynamic_cast<const T *>(&other);
}

#endif
