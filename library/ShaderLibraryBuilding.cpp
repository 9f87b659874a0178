// ShaderLibraryBuilding.cpp: adding function instances and removing
// children while building libraries.
#include "library/ShaderLibraryBuilding.h"

#include "foundation/ComponentPath.h"

#include <memory>

CFunction &AddFunction(CParentComponent &parent, const std::string &name,
                       const std::string &definitionPath) {
  auto function =
      std::make_unique<CFunction>(CComponentPath(definitionPath), name);
  CFunction &result = *function;
  parent.AddChild(std::move(function));
  return result;
}

void RemoveChild(CParentComponent &parent, const std::string &name) {
  CComponent *child = FindChild(&parent, name);
  if (!child)
    return;
  child->Detach();
  delete child;
}
