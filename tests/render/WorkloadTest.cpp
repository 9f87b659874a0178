// WorkloadTest.cpp: the bindings of workloads and workload collections, and
// their archive layouts.
#include "render/Workload.h"
#include "render/RenderTargetManager.h"

#include "framework/ComponentArchive.h"

#include "persistence/RegisteredType.h"

#include "tests/render/fakes/FakeWorkload.h"
#include "tests/render/fakes/LaterClassDoubles.h"

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SBindingRow {
  std::string Name;
  bool Optional;
  ORV_CONTEXT_STATE Required;
  std::string Type;
};

std::vector<SBindingRow> Rows(const CBindingTable &table) {
  std::vector<SBindingRow> rows;
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i) {
    const CContextBinding *binding = table.GetBinding(i);
    EXPECT_EQ(binding->GetIndex(), i);
    EXPECT_FALSE(binding->PropagatesChanges());
    rows.push_back({binding->GetName(), binding->IsOptional(),
                    binding->GetRequiredState(), binding->DescribeType()});
  }
  return rows;
}

void ExpectRows(const CBindingTable &table,
                const std::vector<SBindingRow> &expected) {
  const std::vector<SBindingRow> rows = Rows(table);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(rows[i].Name, expected[i].Name);
    EXPECT_EQ(rows[i].Optional, expected[i].Optional);
    EXPECT_EQ(rows[i].Required, expected[i].Required);
    EXPECT_EQ(rows[i].Type, expected[i].Type);
  }
}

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

  CWorkloadCollection collection("Pipeline", 2);
  ExpectRows(collection.GetBindingTable(),
             {{"Workload0", false, ORVCS_COMPILED, "class CWorkloadContext"},
              {"Workload1", false, ORVCS_COMPILED, "class CWorkloadContext"}});

  CFakeWorkloadList list("List", 1);
  std::vector<SBindingRow> rows = kWorkloadRows;
  rows.push_back({"Task0", true, ORVCS_RESOLVED, "CContext"});
  ExpectRows(list.GetBindingTable(), rows);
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
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

// The element names of the XML form, in order.
std::vector<std::string> XmlFieldNames(const CComponent *component) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_xml_oarchive xml(stream);
    boost::archive::polymorphic_oarchive &archive = xml;
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp("Component", component);
  }
  std::vector<std::string> names;
  const std::string text = stream.str();
  for (std::size_t at = text.find('<'); at != std::string::npos;
       at = text.find('<', at + 1)) {
    if (text[at + 1] == '/' || text[at + 1] == '?' || text[at + 1] == '!')
      continue;
    const std::size_t end = text.find_first_of(" >/", at + 1);
    names.push_back(text.substr(at + 1, end - at - 1));
  }
  return names;
}

std::vector<std::string> BindingNames(const CComponent &component) {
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
  manager.SetCount(2);
  CFakeWorkloadList list("List", 2);
  CFakeWorkload workload("Workload");
  struct SCase {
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
    ASSERT_TRUE(read);
    EXPECT_EQ(typeid(*read), typeid(*c.Component));
    EXPECT_EQ(read->GetName(), c.Component->GetName());
    EXPECT_EQ(BindingNames(*read), c.Bindings);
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
