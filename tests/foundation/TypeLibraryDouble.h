// TypeLibraryDouble.h: a type library that declares a few structures for the
// type system tests, and a helper for the warnings they log.
#ifndef GV_TESTS_FOUNDATION_TYPELIBRARYDOUBLE_H
#define GV_TESTS_FOUNDATION_TYPELIBRARYDOUBLE_H

#include "foundation/Structure.h"
#include "foundation/TypeLibrary.h"

#include "tests/support/LogCapture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace typetest {

// Declares SVertex, SInner, Foo and SLight, built from their bodies.
class CTypeLibraryDouble : public CTypeLibrary {
public:
  CTypeLibraryDouble() {
    Declare("SVertex", "float4 Position; float2 UV;");
    Declare("SInner", "float2 A; float B;");
    Declare("Foo", "float4 Value;");
    Declare("SLight", "float4x4 World; float3 Direction;");
  }

  std::unique_ptr<CType> CloneType(const std::string &name) const override {
    const auto found = m_Types.find(name);
    return found == m_Types.end() ? nullptr : found->second->Clone();
  }

private:
  void Declare(const std::string &name, const std::string &body) {
    m_Types[name] = std::make_unique<CStructure>(name, body, nullptr);
  }

  std::map<std::string, std::unique_ptr<CType>> m_Types;
};

// The texts of the warnings in the captured log, oldest first; other lines
// are kept whole so that they show in a failure.
inline std::vector<std::string>
Warnings(const testsupport::LogCapture &capture) {
  static const std::string prefix = "* Warning: ";
  std::vector<std::string> texts;
  for (const std::string &line : capture.Messages())
    texts.push_back(line.compare(0, prefix.size(), prefix) == 0
                        ? line.substr(prefix.size())
                        : line);
  return texts;
}

// Name and suffix, the way a declaration prints the type.
inline std::string FullName(const CType &type) {
  return type.GetName() + type.GetNameSuffix();
}

} // namespace typetest

#endif
