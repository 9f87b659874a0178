// ComponentDoubles.h: component classes for the tests of the tree and of its
// archives, and the helpers that write and read components through archives.
#ifndef GV_TESTS_FRAMEWORK_COMPONENTDOUBLES_H
#define GV_TESTS_FRAMEWORK_COMPONENTDOUBLES_H

#include "framework/PlainParentComponent.h"

#include "tests/support/ComponentArchives.h"

#include <memory>
#include <string>
#include <vector>

namespace testdoubles {

// Records its name when it is destroyed.
class CRecordingComponent : public CPlainParentComponent {
public:
  explicit CRecordingComponent(const std::string &name,
                               std::vector<std::string> *destroyed = nullptr)
      : CPlainParentComponent(name), m_pDestroyed(destroyed) {}
  ~CRecordingComponent() override {
    if (m_pDestroyed)
      m_pDestroyed->push_back(GetName());
  }

private:
  std::vector<std::string> *m_pDestroyed;
};

// Registered; makes a child "Default" in its constructor and records the
// names it was constructed with.
class CDefaultChildComponent : public CPlainParentComponent {
public:
  explicit CDefaultChildComponent(const std::string &name);
  static std::vector<std::string> &ConstructedNames();

private:
  GV_DECLARE_SERIALIZE();
};

// Registered; writing it throws CCausalException("Cannot save.", "Test.").
class CThrowingComponent : public CPlainParentComponent {
public:
  explicit CThrowingComponent(const std::string &name)
      : CPlainParentComponent(name) {}

private:
  GV_DECLARE_SERIALIZE();
};

// Neither registered nor exported.
class CUnregisteredComponent : public CPlainParentComponent {
public:
  explicit CUnregisteredComponent(const std::string &name)
      : CPlainParentComponent(name) {}
};

// Archive round trips of components, every class registered.
using testsupport::ReadBinary;
using testsupport::ReadText;
using testsupport::WriteBinary;
using testsupport::WriteText;

} // namespace testdoubles

#endif
