// ComponentCopy.cpp: deep copies of component subtrees through a binary
// archive in memory.
#include "framework/Component.h"

#include "framework/ComponentArchive.h"

#include "persistence/DeepCopy.h"

CComponent *CopyComponentTree(const CComponent *component) {
  return CopyThroughBinaryArchive(
      component, [](boost::archive::binary_iarchive &input) {
        return LoadComponentPointer(input, "Component");
      });
}

CComponent *CloneComponent(const CComponent *component) {
  if (!component)
    return nullptr;
  return CopyComponentTree(component);
}
