// ComponentDoubles.cpp: layouts and registration of the test components, and
// the archive helpers.
#include "tests/framework/ComponentDoubles.h"

#include "framework/ComponentArchive.h"

#include "foundation/CausalException.h"

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <sstream>

namespace testdoubles {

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
      "BaseType", boost::serialization::base_object<CPlainParentComponent>(*this));
}

template <class Archive>
void CThrowingComponent::serialize(Archive &archive, const unsigned int) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPlainParentComponent>(*this));
  if constexpr (Archive::is_saving::value)
    throw CCausalException("Cannot save.", "Test.");
}

std::string WriteBinary(const CComponent *component, int nulls) {
  std::stringstream stream;
  {
    boost::archive::binary_oarchive archive(stream);
    RegisterAllTypes(archive);
    archive << component;
    const CComponent *null = nullptr;
    for (int i = 0; i < nulls; ++i)
      archive << null;
  }
  return stream.str();
}

std::unique_ptr<CComponent> ReadBinary(const std::string &bytes) {
  std::stringstream stream(bytes);
  boost::archive::binary_iarchive archive(stream);
  RegisterAllTypes(archive);
  return std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
}

std::string WriteText(const CComponent *component) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_text_oarchive text(stream);
    boost::archive::polymorphic_oarchive &archive = text;
    RegisterAllTypes(archive);
    archive << component;
  }
  return stream.str();
}

std::unique_ptr<CComponent> ReadText(const std::string &text) {
  std::stringstream stream(text);
  boost::archive::polymorphic_text_iarchive textArchive(stream);
  boost::archive::polymorphic_iarchive &archive = textArchive;
  RegisterAllTypes(archive);
  return std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
}

} // namespace testdoubles

using testdoubles::CDefaultChildComponent;
using testdoubles::CThrowingComponent;
GV_REGISTER_COMPONENT("DefaultChildComponent", CDefaultChildComponent);
GV_REGISTER_COMPONENT("ThrowingComponent", CThrowingComponent);
