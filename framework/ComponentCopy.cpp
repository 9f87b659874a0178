// ComponentCopy.cpp: deep copies of component subtrees through a binary
// archive in memory.
#include "framework/Component.h"

#include "framework/ComponentArchive.h"

#include <sstream>

CComponent *CopyComponentTree(const CComponent *component) {
  std::stringstream stream;
  // The writer's constructor writes the header that the reader's reads.
  boost::archive::binary_oarchive output(stream);
  boost::archive::binary_iarchive input(stream);
  RegisterAllTypes(output);
  RegisterAllTypes(input);
  output << boost::serialization::make_nvp("Component", component);
  return LoadComponentPointer(input, "Component");
}

CComponent *CloneComponent(const CComponent *component) {
  if (!component)
    return nullptr;
  return CopyComponentTree(component);
}
