// ShaderLibraryBuilding.cpp: adding function instances and removing
// children while building libraries.
#include "library/ShaderLibraryBuilding.h"

#include "framework/Root.h"

#include "foundation/ComponentPath.h"

#include <memory>

// Adds function instances to a parent, which then owns them, and finds or deletes children by
// name.
CFunction &AddFunction(CParentComponent &parent, const std::string &name,
                       const std::string &definitionPath) {
  auto function =
      std::make_unique<CFunction>(CComponentPath(definitionPath), name);
  // Taken before the move empties the pointer.
  CFunction &result = *function;
  parent.AddChild(std::move(function));
  return result;
}

CParentComponent &Branch(CRoot &root, const std::string &name) {
  // Neither the lookup nor the cast is checked: the branch must exist and be a CParentComponent.
  return *static_cast<CParentComponent *>(FindChild(&root, name));
}

void RemoveChild(CParentComponent &parent, const std::string &name) {
  CComponent *child = FindChild(&parent, name);
  if (!child)
    return;
  // Detached first, so the parent does not keep a deleted child.
  child->Detach();
  delete child;
}
