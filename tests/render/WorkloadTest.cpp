// WorkloadTest.cpp: the bindings of workloads and workload collections, and
// their archive layouts.
#include "render/Workload.h"
#include "render/RenderTargetManager.h"

#include "persistence/RegisteredType.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/render/BindingRows.h"
#include "tests/render/fakes/FakeWorkload.h"
#include "tests/render/fakes/LaterClassDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Workload bindings never pass changes on.
void ExpectNoPropagation(const CBindingTable &table) {
  // The index is streamed into the message so that a failure tells which binding it was.
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i)
    EXPECT_FALSE(table.GetBinding(i)->PropagatesChanges()) << i;
}

// These rows are shared: a plain workload has exactly these, and a workload list has them first
// and its tasks after them. Their order is therefore part of what is checked.
const std::vector<SBindingRow> kWorkloadRows = {
    {"Device", false, ORVCS_COMPILED, "class CDeviceContext"},
    {"RenderTargetCollection", true, ORVCS_RESOLVED,
     "class CContext (optional) (class CRenderTargetCollection)"},
    {"RenderTargetManager", false, ORVCS_RESOLVED,
     "class CRenderTargetManagerContext"},
    {"Dependency", true, ORVCS_COMPILED,
     "class CContext (optional) (class CWorkloadCollection)"},
};

TEST(Workload, BindingTables) {
  CFakeWorkload workload("Workload");
  ExpectRows(workload.GetBindingTable(), kWorkloadRows);
  ExpectNoPropagation(workload.GetBindingTable());

  CWorkloadCollection collection("Pipeline", 2);
  // A collection has only its numbered entries and none of the shared workload rows.
  ExpectRows(collection.GetBindingTable(),
             {{"Workload0", false, ORVCS_COMPILED, "class CWorkloadContext"},
              {"Workload1", false, ORVCS_COMPILED, "class CWorkloadContext"}});
  ExpectNoPropagation(collection.GetBindingTable());

  CFakeWorkloadList list("List", 1);
  // Copied because the shared rows are const; the one task of the list goes after them.
  std::vector<SBindingRow> rows = kWorkloadRows;
  rows.push_back({"Task0", true, ORVCS_RESOLVED, "CContext"});
  ExpectRows(list.GetBindingTable(), rows);
  ExpectNoPropagation(list.GetBindingTable());
}

using archivetest::ReadText;
using archivetest::WriteText;

// The element names of the XML form, in order.
std::vector<std::string> XmlFieldNames(const CComponent *component) {
  std::vector<std::string> names;
  const std::string text = archivetest::WriteXml(component);
  // Looks at each '<' in turn, so nested elements appear in document order and repeated names are
  // kept.
  for (std::size_t at = text.find('<'); at != std::string::npos;
       at = text.find('<', at + 1)) {
    // Closing tags, the XML declaration and the doctype also begin with '<' but open no element.
    if (text[at + 1] == '/' || text[at + 1] == '?' || text[at + 1] == '!')
      continue;
    // The name stops at a space, '>' or '/', which cuts off attributes. For "<Name>" at position
    // 0, end is 5 and the 4 characters from position 1 are taken.
    const std::size_t end = text.find_first_of(" >/", at + 1);
    names.push_back(text.substr(at + 1, end - at - 1));
  }
  return names;
}

// Keeps only the names, so archive copies are compared by which bindings they have and in what
// order.
std::vector<std::string> RowBindingNames(const CComponent &component) {
  std::vector<std::string> names;
  for (const SBindingRow &row : Rows(component.GetBindingTable()))
    names.push_back(row.Name);
  return names;
}

// Each class holds its base as "BaseType" and the collections the count as
// "BindingCount", which restores the entries.
TEST(Workload, ArchivesRestoreTheEntries) {
  CWorkloadCollection collection("Pipeline", 3);
  CRenderTargetManager manager("Manager");
  // The count is set after construction here, so the copy can regain Workload0 and Workload1 only
  // from the archived count.
  manager.SetCount(2);
  CFakeWorkloadList list("List", 2);
  CFakeWorkload workload("Workload");
  struct SCase {
    // Points at the locals above, which outlive the loop.
    const CComponent *Component;
    std::vector<std::string> Bindings;
  } cases[] = {
      {&collection, {"Workload0", "Workload1", "Workload2"}},
      {&manager, {"Device", "Workload0", "Workload1"}},
      {&list,
       {"Device", "RenderTargetCollection", "RenderTargetManager", "Dependency",
        "Task0", "Task1"}},
      {&workload,
       {"Device", "RenderTargetCollection", "RenderTargetManager",
        "Dependency"}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Component->GetName());
    std::unique_ptr<CComponent> read = ReadText(WriteText(c.Component));
    // The assertion ends the test on a failed read, before the pointer is dereferenced below.
    ASSERT_TRUE(read);
    // Both sides are dereferenced so that typeid gives the dynamic class; on the pointers it would
    // compare CComponent with itself.
    EXPECT_EQ(typeid(*read), typeid(*c.Component));
    EXPECT_EQ(read->GetName(), c.Component->GetName());
    EXPECT_EQ(RowBindingNames(*read), c.Bindings);
  }

  // Manager, workload collection and collection parts, each as "BaseType",
  // then the parent component; the count comes last.
  EXPECT_EQ(XmlFieldNames(&manager),
            (std::vector<std::string>{"boost_serialization", "Component",
                                      "BaseType", "BaseType", "BaseType",
                                      "BaseType", "Name", "StandardString",
                                      "ChildCount", "BindingCount"}));
}

} // namespace
