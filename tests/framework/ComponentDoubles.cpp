// ComponentDoubles.cpp: layouts and registration of the test components.
#include "tests/framework/ComponentDoubles.h"

#include "framework/ComponentArchive.h"

#include "foundation/CausalException.h"

namespace testdoubles {

// Defines the two component doubles that go through archives. Their serialize templates pass on
// nothing but the CPlainParentComponent base, under the name "BaseType". The list behind
// ConstructedNames is a function-local static, so it outlives the components and keeps growing
// until a caller clears it.
CDefaultChildComponent::CDefaultChildComponent(const std::string &name)
    : CPlainParentComponent(name) {
  ConstructedNames().push_back(name);
  AddChild(std::make_unique<CPlainParentComponent>("Default"));
}

std::vector<std::string> &CDefaultChildComponent::ConstructedNames() {
  static std::vector<std::string> names;
  return names;
}

template <class Archive>
void CDefaultChildComponent::serialize(Archive &archive, const unsigned int) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPlainParentComponent>(*this));
}

template <class Archive>
void CThrowingComponent::serialize(Archive &archive, const unsigned int) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPlainParentComponent>(*this));
  // The base has already gone to the archive when this throws, so a failed save can leave partial
  // output. Loading leaves the branch out at compile time.
  if constexpr (Archive::is_saving::value)
    throw CCausalException("Cannot save.", "Test.");
}

} // namespace testdoubles

using testdoubles::CDefaultChildComponent;
using testdoubles::CThrowingComponent;
GV_REGISTER_COMPONENT("DefaultChildComponent", CDefaultChildComponent);
GV_REGISTER_COMPONENT("ThrowingComponent", CThrowingComponent);
