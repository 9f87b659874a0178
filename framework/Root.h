// Root.h: the top of a component tree and the start of absolute paths.
#ifndef GV_FRAMEWORK_ROOT_H
#define GV_FRAMEWORK_ROOT_H

#include "framework/ParentComponent.h"

// A CRoot never gets a parent. Its root context, made by the constructor and
// raised to ORVCS_DEPENDENCIES_COMPILED, is the one context without a parent
// context; every other context of the tree is found from it. Archives hold
// its CParentComponent part as "BaseType"; reading it holds one update
// scope, so that the additions of the whole read are processed together
// when it closes. Registered without an export key.
class CRoot : public CParentComponent {
public:
  explicit CRoot(const std::string &name);
  // Deletes the children first, then releases the root context.
  ~CRoot() override;

  // As for every parent component, except that the root context stays:
  // only its child contexts are released. (A class derived from CRoot may
  // be placed under a parent and then has other contexts as well.)
  void DestroyContexts() override;

  CContext *GetRootContext() const { return m_pRootContext; }

private:
  GV_DECLARE_SERIALIZE();

  CContext *m_pRootContext = nullptr;
};

#endif
