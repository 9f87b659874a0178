// TreeDump.cpp: the text form of a component subtree.
#include "tests/library/support/TreeDump.h"

#include "tests/support/ComponentArchives.h"

#include "framework/DataSource.h"
#include "framework/ParentComponent.h"
#include "framework/PathInstantiatorBase.h"
#include "framework/Reference.h"

#include "foundation/TypeNames.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace librarytest {
namespace {

// Turns a component subtree into lines of text, so that trees can be compared and searched as
// strings. Dump walks the tree depth first and takes the last field of each line from
// StoredPathOrValue, which tries reference, instantiator and data source in that order and gives
// an empty string for anything else. FindLine searches such a dump, while ReferencePath walks the
// live tree. The archive check compares the dump of an original with those of its copies.
std::string StoredPathOrValue(const CComponent &component) {
  if (const auto *reference = dynamic_cast<const CReference *>(&component))
    return reference->GetPath().ToString();
  if (const auto *instantiator =
          dynamic_cast<const CPathInstantiatorBase *>(&component))
    return instantiator->GetPath().ToString();
  if (const auto *source = dynamic_cast<const CDataSource *>(&component))
    if (const CValue *value = source->GetValue())
      return value->ToString();
  return "";
}

// The component given has the empty path, so its children are joined without a leading slash: "A",
// then "A/B".
void Dump(const CComponent &component, const std::string &path,
          std::vector<std::string> &lines) {
  lines.push_back(path + " : " + GetRuntimeClassName(typeid(component)) +
                  " : " + StoredPathOrValue(component));
  const auto *parent = dynamic_cast<const CParentComponent *>(&component);
  if (!parent)
    return;
  for (const SChildEntry &entry : parent->GetChildren())
    Dump(*entry.Child, path.empty() ? entry.Name : path + "/" + entry.Name,
         lines);
}

} // namespace

std::vector<std::string> DumpTree(const CComponent &component) {
  std::vector<std::string> lines;
  Dump(component, "", lines);
  return lines;
}

std::string FindLine(const std::vector<std::string> &dump,
                     const std::string &path) {
  // The separator is part of the comparison, so "A" matches "A : ..." but neither "A/B : ..." nor
  // "AB : ...".
  for (const std::string &line : dump)
    if (line.compare(0, path.size() + 3, path + " : ") == 0)
      return line;
  return "";
}

std::string ReferencePath(const CComponent &component,
                          const std::string &path) {
  const CComponent *current = &component;
  std::size_t start = 0;
  while (current && start <= path.size()) {
    const std::size_t end = path.find('/', start);
    // For "A/B" the first round takes "A" and the second, finding no further slash, takes the
    // rest, "B": substr cuts an overlong length at the end of the string.
    const std::string name = path.substr(start, end - start);
    const auto *parent = dynamic_cast<const CParentComponent *>(current);
    current = parent ? FindChild(parent, name) : nullptr;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  const auto *reference = dynamic_cast<const CReference *>(current);
  return reference ? reference->GetPath().ToString() : "<none>";
}

std::vector<std::unique_ptr<CComponent>>
ArchiveCopies(const CComponent &original) {
  std::vector<std::unique_ptr<CComponent>> copies;
  copies.emplace_back(CloneComponent(&original));
  copies.push_back(testsupport::ReadText(testsupport::WriteText(&original)));
  copies.push_back(
      testsupport::ReadBinary(testsupport::WriteBinary(&original)));
  copies.push_back(testsupport::ReadXml(testsupport::WriteXml(&original)));
  return copies;
}

void ExpectRowsCopyAndRoundTrip(const std::vector<SArchiveRow> &rows) {
  for (const SArchiveRow &row : rows) {
    SCOPED_TRACE(row.Name);
    const std::unique_ptr<CComponent> original = row.Make();
    const std::vector<std::string> dump = DumpTree(*original);
    for (const std::unique_ptr<CComponent> &copy : ArchiveCopies(*original)) {
      // Fatal, since the next line dereferences the copy; it also ends the function, so later rows
      // are not run.
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(typeid(*copy), typeid(*original));
      EXPECT_EQ(DumpTree(*copy), dump);
    }
  }
}

} // namespace librarytest
