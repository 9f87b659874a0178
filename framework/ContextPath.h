// ContextPath.h: the readable path of a context in the context tree, the
// component names along its chain, "Parent" included.
#ifndef GV_FRAMEWORK_CONTEXTPATH_H
#define GV_FRAMEWORK_CONTEXTPATH_H

#include "foundation/ComponentPath.h"
#include "foundation/Path.h"
#include "persistence/Serializable.h"

// A CPath without fields of its own. Archives hold its CPath part as
// "BaseType".
class CContextPath : public CPath {
public:
  CContextPath() = default;
  // The elements and the absolute flag of the component path.
  explicit CContextPath(const CComponentPath &path);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CContextPath)

#endif
