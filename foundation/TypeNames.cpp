// TypeNames.cpp: demangled class names and the order of runtime types.
#include "foundation/TypeNames.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// Turns runtime type information into names for messages and an order for maps. The demangler
// allocates its result with malloc, hence the std::free deleter; when it fails, the mangled name
// stands in.
std::string GetRuntimeClassName(const std::type_info &type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return std::string("class ") +
         (status == 0 && demangled ? demangled.get() : type.name());
}

std::string GetReadableClassName(const std::type_info &type) {
  std::string name = GetRuntimeClassName(type);
  std::size_t blank = name.find(' ');
  return blank == std::string::npos ? name : name.substr(blank + 1);
}

bool CompareTypeInfos(bool &less, const std::type_info &a,
                      const std::type_info &b) {
  if (a == b) {
    less = false;
    return true;
  }
  const std::size_t hashA = a.hash_code();
  const std::size_t hashB = b.hash_code();
  // Different types may share a hash code; without the name comparison a map would treat them as
  // one key.
  if (hashA != hashB)
    less = hashA < hashB;
  else
    less = std::strcmp(a.name(), b.name()) < 0;
  return false;
}
