// ArchiveRoundTrip.h: writing components into text, binary and XML archives
// and reading them back, for the archive tests of the render and shader
// folders.
#ifndef GV_TESTS_RENDER_ARCHIVEROUNDTRIP_H
#define GV_TESTS_RENDER_ARCHIVEROUNDTRIP_H

#include "framework/ComponentArchive.h"

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace archivetest {

inline std::string WriteText(const CComponent *component) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_text_oarchive text(stream);
    boost::archive::polymorphic_oarchive &archive = text;
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp("Component", component);
  }
  return stream.str();
}

inline std::unique_ptr<CComponent> ReadText(const std::string &text) {
  std::stringstream stream(text);
  boost::archive::polymorphic_text_iarchive textArchive(stream);
  boost::archive::polymorphic_iarchive &archive = textArchive;
  RegisterAllTypes(archive);
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

inline std::string WriteBinary(const CComponent *component) {
  std::stringstream stream;
  {
    boost::archive::binary_oarchive archive(stream);
    RegisterAllTypes(archive);
    archive << component;
  }
  return stream.str();
}

inline std::unique_ptr<CComponent> ReadBinary(const std::string &bytes) {
  std::stringstream stream(bytes);
  boost::archive::binary_iarchive archive(stream);
  RegisterAllTypes(archive);
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

// The XML form shows the field names in archive order.
inline std::string WriteXml(const CComponent *component) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_xml_oarchive xml(stream);
    boost::archive::polymorphic_oarchive &archive = xml;
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp("Component", component);
  }
  return stream.str();
}

inline std::unique_ptr<CComponent> ReadXml(const std::string &text) {
  std::stringstream stream(text);
  boost::archive::polymorphic_xml_iarchive xml(stream);
  boost::archive::polymorphic_iarchive &archive = xml;
  RegisterAllTypes(archive);
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

// The component read back from an XML archive and from a binary archive.
inline std::vector<std::unique_ptr<CComponent>>
ReadXmlAndBinary(const CComponent &component) {
  std::vector<std::unique_ptr<CComponent>> read;
  read.push_back(ReadXml(WriteXml(&component)));
  read.push_back(ReadBinary(WriteBinary(&component)));
  return read;
}

// Success when the parts occur in the text in the given order.
inline ::testing::AssertionResult
InOrder(const std::string &text, const std::vector<std::string> &parts) {
  std::size_t at = 0;
  for (const std::string &part : parts) {
    const std::size_t found = text.find(part, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure()
             << part << " missing or out of order in\n"
             << text;
    at = found + part.size();
  }
  return ::testing::AssertionSuccess();
}

} // namespace archivetest

#endif
