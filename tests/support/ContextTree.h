// ContextTree.h: building a component tree and reaching and raising its
// contexts in tests.
#ifndef GV_TESTS_SUPPORT_CONTEXTTREE_H
#define GV_TESTS_SUPPORT_CONTEXTTREE_H

#include "framework/LockableContext.h"
#include "framework/ParentComponent.h"
#include "framework/Root.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Adds the child and returns it.
template <class T>
T *AddChildTo(CParentComponent &parent, std::unique_ptr<T> child) {
  T *raw = child.get();
  parent.AddChild(std::move(child));
  return raw;
}

// The component's context, made on demand along its path; null when the
// path leads nowhere.
CContext *ContextOf(CComponent *component);

// The names of the children, in their (sorted) order.
std::vector<std::string> ChildNames(const CParentComponent &parent);

// The component at the relative path ("A/B") below the component, found
// child by child; null when a step finds nothing.
CComponent *ChildAt(const CComponent &from, const std::string &path);

// The same, as T; null when it is none.
template <class T> T *ChildAs(const CComponent &from, const std::string &path) {
  return dynamic_cast<T *>(ChildAt(from, path));
}

// The context at the absolute path below the root's context, made on
// demand; null when a step finds nothing.
CContext *FindContextAt(CRoot &root, const std::string &path);

// Owns a context made outside a tree and releases it as the framework
// wants (CContext::Release) when it goes.
struct SContextRelease {
  void operator()(CContext *context) const { context->Release(); }
};
template <class T = CContext>
using ReleasedContext = std::unique_ptr<T, SContextRelease>;

// The causes of a failed raise to ORVCS_COMPILED; empty when it succeeds.
std::string CompileFailure(CContext *context);
// The causes of a failed lock; empty when it succeeds (it is released).
std::string LockFailure(CLockableContext *context);

} // namespace testsupport

#endif
