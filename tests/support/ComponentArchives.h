// ComponentArchives.h: writing a component through a CComponent pointer
// into text, binary and XML archives, every registered class known, and
// reading it back.
#ifndef GV_TESTS_SUPPORT_COMPONENTARCHIVES_H
#define GV_TESTS_SUPPORT_COMPONENTARCHIVES_H

#include "framework/Component.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The text through the polymorphic interface of text archives.
std::string WriteText(const CComponent *component);
std::unique_ptr<CComponent> ReadText(const std::string &text);

// The bytes of a binary archive holding the component, followed by nulls
// null pointers; the read takes the first pointer.
std::string WriteBinary(const CComponent *component, int nulls = 0);
std::unique_ptr<CComponent> ReadBinary(const std::string &bytes);

// The XML form, which shows the field names in archive order.
std::string WriteXml(const CComponent *component);
std::unique_ptr<CComponent> ReadXml(const std::string &text);

// The component written through a binary, a text and a polymorphic binary
// archive, the stored length of `text` (a string of the component, found by
// its length and characters; unique in the archive) raised to 2^62, and
// read back through the engine's bounded input archive of the kind: the
// error of each read, "" for one that passed, "other: <what>" for an error
// of another class than CArchiveBoundException.
std::vector<std::string> ReadWithHugeStringLength(const CComponent *component,
                                                  const std::string &text);

// The component written through a binary, a text and a polymorphic binary
// archive; each place that holds `count` (a binary word, a number between
// spaces in text) raised to 2^30 in turn and read back through the
// engine's bounded input archive of the kind. For each kind, the errors of
// those reads, each once: "" for a read that passed, "other: <what>" for an
// error of another class than CArchiveBoundException.
std::vector<std::set<std::string>>
ReadWithHugeCounts(const CComponent *component, std::uint64_t count);

} // namespace testsupport

#endif
