// ContextPath.h: the readable path of a context in the context tree, the
// component names along its chain, "Parent" included.
#ifndef GV_FRAMEWORK_CONTEXTPATH_H
#define GV_FRAMEWORK_CONTEXTPATH_H

#include "foundation/ComponentPath.h"
#include "foundation/Path.h"
#include "persistence/LoadedObjects.h"
#include "persistence/Serializable.h"

class CContext;

// A CPath without fields of its own. Archives hold its CPath part as
// "BaseType".
class CContextPath : public CPath {
public:
  // Archives note the paths they construct (persistence/LoadedObjects.h).
  using TLoadedObjectBase = CContextPath;

  CContextPath() = default;
  CContextPath(const CContextPath &) = default;
  CContextPath(CContextPath &&) = default;
  CContextPath &operator=(const CContextPath &) = default;
  CContextPath &operator=(CContextPath &&) = default;
  ~CContextPath() { ForgetLoadedObject(this); }
  // The elements and the absolute flag of the component path.
  explicit CContextPath(const CComponentPath &path);
  // The name path of the context: absolute, with the component names of
  // the places from below the root context down to the context's place,
  // when the top of its chain is a root context; otherwise, and for null,
  // empty and relative. A generated context has its instantiator context's
  // name.
  explicit CContextPath(const CContext *context);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CContextPath)

#endif
