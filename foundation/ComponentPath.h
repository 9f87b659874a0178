// ComponentPath.h: paths through the component tree, such as
// "/Engine/Application" or "Parent/Parent/ShaderOutput".
#ifndef GV_FOUNDATION_COMPONENTPATH_H
#define GV_FOUNDATION_COMPONENTPATH_H

#include "foundation/Path.h"

#include "persistence/LoadedObjects.h"

#include <string>

// A path whose elements are component names; what the elements mean
// (the root, "Parent" stepping up) is decided when a path is resolved.
// Archives hold it as its CPath part "BaseType"; it is registered but has no
// export key.
class CComponentPath : public CPath {
public:
  // A damaged archive may construct a path for a pointer to another class;
  // archives note the paths they construct (persistence/LoadedObjects.h).
  using TLoadedObjectBase = CComponentPath;

  CComponentPath() = default;
  CComponentPath(const CComponentPath &) = default;
  CComponentPath(CComponentPath &&) = default;
  CComponentPath &operator=(const CComponentPath &) = default;
  CComponentPath &operator=(CComponentPath &&) = default;
  ~CComponentPath() { ForgetLoadedObject(this); }
  // Parses the text; a text that is not a path gives the empty relative
  // path without a message.
  CComponentPath(const char *text);
  CComponentPath(const std::string &text);

  // A copy of p with q appended (AppendPath); p and q are not changed.
  static CComponentPath Append(const CComponentPath &p,
                               const CComponentPath &q);

  // Removes, in place, every element "Parent" that directly follows an
  // element other than "Parent", together with that element, until none
  // is left: A/B/Parent/Parent becomes empty, A/B/Parent/C becomes A/C and
  // Parent/A stays. The absolute flag is kept.
  static void CollapseParentSteps(CPath &path);

private:
  GV_DECLARE_SERIALIZE();
};

#endif
