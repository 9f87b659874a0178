// ArchiveRoundTrip.h: writing components into text, binary and XML archives
// and reading them back, for the archive tests of the render and shader
// folders.
#ifndef GV_TESTS_RENDER_ARCHIVEROUNDTRIP_H
#define GV_TESTS_RENDER_ARCHIVEROUNDTRIP_H

#include "tests/support/ComponentArchives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace archivetest {

using testsupport::ReadBinary;
using testsupport::ReadText;
using testsupport::ReadXml;
using testsupport::WriteBinary;
using testsupport::WriteText;
using testsupport::WriteXml;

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
