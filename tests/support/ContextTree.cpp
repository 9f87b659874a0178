// ContextTree.cpp: reaching and raising contexts in tests.
#include "tests/support/ContextTree.h"

#include "framework/ContextLookup.h"
#include "framework/PersistentContextPath.h"

#include "foundation/CausalException.h"
#include "foundation/ComponentPath.h"

namespace testsupport {

CContext *ContextOf(CComponent *component) {
  return CPersistentContextPath(component).FindContext(true);
}

std::vector<std::string> ChildNames(const CParentComponent &parent) {
  std::vector<std::string> names;
  for (const SChildEntry &entry : parent.GetChildren())
    names.push_back(entry.Name);
  return names;
}

CComponent *ChildAt(const CComponent &from, const std::string &path) {
  // The cast lets one variable walk from the const start down to the child that is returned as
  // mutable.
  CComponent *current = const_cast<CComponent *>(&from);
  std::size_t start = 0;
  while (current) {
    const std::size_t end = path.find('/', start);
    const auto *parent = dynamic_cast<const CParentComponent *>(current);
    // A component that is no parent ends the walk with null. For "A/B" the first step takes "A" up
    // to the slash at 1, the second starts at 2 and finds no slash; substr then cuts the oversized
    // length to the rest, "B".
    current =
        parent ? FindChild(parent, path.substr(start, end - start)) : nullptr;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return current;
}

CContext *FindContextAt(CRoot &root, const std::string &path) {
  CContext *context = root.GetRootContext();
  const CComponentPath components(path);
  for (const std::string &element : components.GetElements()) {
    // Tests the result of the step before, or the root's context on the first pass. A path without
    // elements returns the root's context itself.
    if (!context)
      return nullptr;
    context = FindChildContext(context, element, true, nullptr);
  }
  return context;
}

std::string CompileFailure(CContext *context) {
  try {
    // On success the context stays in the raised state. Exceptions other than CCausalException
    // reach the test.
    context->RaiseState(ORVCS_COMPILED);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "";
}

std::string LockFailure(CLockableContext *context) {
  try {
    context->Lock();
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  // Reached only when Lock returned, so a failed lock is not unlocked.
  context->Unlock();
  return "";
}

} // namespace testsupport
