// Root.h: the top of a component tree and the start of absolute paths.
#ifndef GV_FRAMEWORK_ROOT_H
#define GV_FRAMEWORK_ROOT_H

#include "framework/ParentComponent.h"

// A CRoot never gets a parent. Archives hold its CParentComponent part as
// "BaseType"; reading it holds one update scope, so that the additions of
// the whole read are processed together when it closes. Registered without
// an export key.
class CRoot : public CParentComponent {
public:
  explicit CRoot(const std::string &name);
  // Deletes the children first.
  ~CRoot() override;

private:
  GV_DECLARE_SERIALIZE();
};

#endif
