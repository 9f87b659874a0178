// ComponentArchives.cpp: the archive round trips of components in tests.
#include "tests/support/ComponentArchives.h"

#include "framework/ComponentArchive.h"

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <sstream>

namespace testsupport {

namespace {

// Writes the component as "Component" through the polymorphic interface of
// the archive type.
template <class Archive>
std::string WritePolymorphic(const CComponent *component) {
  std::stringstream stream;
  {
    Archive concrete(stream);
    boost::archive::polymorphic_oarchive &archive = concrete;
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp("Component", component);
  }
  return stream.str();
}

template <class Archive>
std::unique_ptr<CComponent> ReadPolymorphic(const std::string &text) {
  std::stringstream stream(text);
  Archive concrete(stream);
  boost::archive::polymorphic_iarchive &archive = concrete;
  RegisterAllTypes(archive);
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

} // namespace

std::string WriteText(const CComponent *component) {
  return WritePolymorphic<boost::archive::polymorphic_text_oarchive>(component);
}

std::unique_ptr<CComponent> ReadText(const std::string &text) {
  return ReadPolymorphic<boost::archive::polymorphic_text_iarchive>(text);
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
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

std::string WriteXml(const CComponent *component) {
  return WritePolymorphic<boost::archive::polymorphic_xml_oarchive>(component);
}

std::unique_ptr<CComponent> ReadXml(const std::string &text) {
  return ReadPolymorphic<boost::archive::polymorphic_xml_iarchive>(text);
}

} // namespace testsupport
