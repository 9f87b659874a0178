// TreeDump.h: a component subtree as text, one line per component, for
// comparing built definitions with their tables.
#ifndef GV_TESTS_LIBRARY_SUPPORT_TREEDUMP_H
#define GV_TESTS_LIBRARY_SUPPORT_TREEDUMP_H

#include "framework/Component.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace librarytest {

// One line "path : class : stored path or value" per component, the
// component first, then its children in name order, depth first. The path
// is relative to the component given ("" for itself); the last field is a
// reference's or instantiator's stored path, a data source's value, or
// empty.
std::vector<std::string> DumpTree(const CComponent &component);

// A row of the archive tests: a component to copy and round-trip through
// the archives, made anew for each use.
struct SArchiveRow {
  const char *Name;
  std::function<std::unique_ptr<CComponent>()> Make;
};

// The copies of `original` that CloneComponent and a round trip through
// the text, binary and XML archives make, in that order (null where one
// failed).
std::vector<std::unique_ptr<CComponent>>
ArchiveCopies(const CComponent &original);

// Each row's component, copied and round-tripped through the archives,
// keeps its class and its tree.
void ExpectRowsCopyAndRoundTrip(const std::vector<SArchiveRow> &rows);

// The line of the child at the relative path ("A/B"), or "" without one.
std::string FindLine(const std::vector<std::string> &dump,
                     const std::string &path);

// The stored path of the reference at the relative path below the
// component; "<none>" when there is no reference there.
std::string ReferencePath(const CComponent &component, const std::string &path);

} // namespace librarytest

#endif
