// CollectionTest.cpp: element bindings of numbered and named collections,
// element names, and collections copied through archives.
#include "framework/Collection.h"
#include "framework/ComponentArchive.h"
#include "framework/NamedCollection.h"
#include "framework/Root.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

// A numbered collection whose class declares three bindings.
class CTestCollection : public CCollection<CParentComponent> {
public:
  class CTestCollectionTable : public CBindingTable {
  public:
    CTestCollectionTable()
        : A("A", true, ORVCS_RESOLVED, false),
          B("B", true, ORVCS_RESOLVED, false),
          C("C", true, ORVCS_RESOLVED, false) {
      AddBinding(&A);
      AddBinding(&B);
      AddBinding(&C);
    }
    CContextBinding A, B, C;
  };
  static CTestCollectionTable &GetStaticBindingTable() {
    static CTestCollectionTable table;
    return table;
  }

  CTestCollection(const std::string &name, std::uint32_t count)
      : CCollection(name) {
    GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
    SetCount(count);
  }
  CContextBinding *CreateElementBinding(std::uint32_t index) override {
    return new CContextBinding("Element" + std::to_string(index), true,
                               ORVCS_RESOLVED, false);
  }
};

// A named collection with one class binding; registered for archives.
class CTestNamedCollection : public CNamedCollection<CParentComponent> {
public:
  class CTestNamedCollectionTable : public CBindingTable {
  public:
    CTestNamedCollectionTable()
        : Config("Config", true, ORVCS_RESOLVED, false) {
      AddBinding(&Config);
    }
    CContextBinding Config;
  };
  static CTestNamedCollectionTable &GetStaticBindingTable() {
    static CTestNamedCollectionTable table;
    return table;
  }

  explicit CTestNamedCollection(const std::string &name)
      : CNamedCollection(name, "ShaderOutput") {
    GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
  }
  CContextBinding *CreateNamedElementBinding(const std::string &name) override {
    return new CContextBinding(name, false, ORVCS_RESOLVED, false);
  }

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTestNamedCollection)

template <class Archive>
void CTestNamedCollection::serialize(Archive &archive, const unsigned int) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CNamedCollection<CParentComponent>>(
          *this));
}

GV_REGISTER_COMPONENT("TestNamedCollection", CTestNamedCollection);

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;

std::vector<std::string> BindingNames(const CBindingTable &table) {
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i)
    names.push_back(table.GetBinding(i)->GetName());
  return names;
}

TEST(Collections, SetCountShrinksAndGrowsAfterTheClassBindings) {
  CRoot root("Root");
  auto *collection =
      Add(root, std::make_unique<CTestCollection>("Collection", 5));
  EXPECT_EQ(collection->GetElementCount(), 5u);
  EXPECT_EQ(collection->GetEntryBinding(0)->GetIndex(), 3u);
  EXPECT_EQ(collection->GetEntryBinding(5), nullptr);
  CContextBinding *first = collection->GetEntryBinding(0);
  CContextBinding *second = collection->GetEntryBinding(1);

  // The current count changes nothing, not even the contexts.
  CContext *context = ContextOf(collection);
  context->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(context->GetBoundContexts().size(), 8u);
  collection->SetCount(5);
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);

  collection->SetCount(2);
  EXPECT_EQ(context->GetState(), ORVCS_DEFINED);
  EXPECT_EQ(collection->GetEntryBinding(0), first);
  EXPECT_EQ(collection->GetEntryBinding(1), second);
  EXPECT_EQ(collection->GetEntryBinding(2), nullptr);
  collection->SetCount(4);
  EXPECT_EQ(BindingNames(collection->GetBindingTable()),
            (std::vector<std::string>{"A", "B", "C", "Element0", "Element1",
                                      "Element2", "Element3"}));
  EXPECT_EQ(collection->GetEntryBinding(3)->GetIndex(), 6u);
  context->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(context->GetBoundContexts().size(), 7u);
}

TEST(Collections, ElementNamesAndTheirPositions) {
  CTestNamedCollection pack("Pack");
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(pack.AddElement(""));
  ASSERT_TRUE(pack.AddElement(""));
  EXPECT_EQ(pack.GetEntryBinding(4)->GetName(), "ShaderOutput4");
  EXPECT_EQ(pack.GetEntryBinding(4)->GetIndex(), 5u);

  // Refused: numbered names of two or more digits, invalid and used names.
  for (const char *name :
       {"ShaderOutput12", "ShaderOutput10", "1a", "Parent", "a-b"})
    EXPECT_FALSE(pack.AddElement(name)) << name;
  ASSERT_TRUE(pack.AddElement("ShaderOutput5"));
  EXPECT_FALSE(pack.AddElement("ShaderOutput5"));
  std::uint32_t position = 99;
  EXPECT_TRUE(pack.FindElementIndex(position, "ShaderOutput5"));
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(pack.GetEntryBinding(5)->GetName(), "ShaderOutput5");
  EXPECT_EQ(pack.GetElementCount(), 6u);

  // Names beyond the name list are default names.
  EXPECT_EQ(pack.GetChildName(40), "ShaderOutput40");
  EXPECT_TRUE(pack.IsNumberedElementName("ShaderOutput40"));
  EXPECT_FALSE(pack.IsNumberedElementName("ShaderOutput4"));
  EXPECT_FALSE(pack.IsNumberedElementName("ShaderOutput04"));
  EXPECT_FALSE(pack.IsNumberedElementName("Other40"));
}

TEST(Collections, DefaultNamesFindOnlyUnnamedElementsOfTwoDigitsAndMore) {
  CTestNamedCollection pack("Pack");
  for (int i = 0; i < 20; ++i)
    pack.AddElement("");
  ASSERT_TRUE(pack.AddElement("Own"));
  struct SCase {
    const char *Name;
    bool Found;
    std::uint32_t Position;
  };
  for (const SCase &c : std::vector<SCase>{
           {"ShaderOutput12", true, 12},
           {"ShaderOutput19", true, 19},
           {"Own", true, 20},
           {"ShaderOutput3", false, 0},
           {"ShaderOutput012", false, 0},
           // Its own name hides the default name.
           {"ShaderOutput20", false, 0},
           {"ShaderOutput21", false, 0},
           // 2^32 + 12 does not fit 32 bits and is not read as 12.
           {"ShaderOutput4294967308", false, 0},
           {"ShaderOutput", false, 0},
           {"Missing", false, 0}}) {
    std::uint32_t position = 77;
    EXPECT_EQ(pack.FindElementIndex(position, c.Name), c.Found) << c.Name;
    EXPECT_EQ(position, c.Found ? c.Position : 77u) << c.Name;
  }
}

TEST(Collections, NamesOfRemovedElementsFindNothing) {
  CTestNamedCollection pack("Pack");
  ASSERT_TRUE(pack.AddElement("A"));
  ASSERT_TRUE(pack.AddElement("B"));
  pack.SetCount(1);
  std::uint32_t position = 9;
  EXPECT_FALSE(pack.FindElementIndex(position, "B"));
  // A new element at the removed one's position does not take its name.
  ASSERT_TRUE(pack.AddElement(""));
  EXPECT_FALSE(pack.FindElementIndex(position, "B"));
  EXPECT_EQ(position, 9u);
  EXPECT_EQ(pack.GetChildName(1), "ShaderOutput1");
}

TEST(Collections, ACopyKeepsCountNamesAndWorkingBindings) {
  auto pack = std::make_unique<CTestNamedCollection>("Pack");
  pack->AddElement("");
  pack->AddElement("Main");
  pack->AddElement("");
  for (const char *name : {"ShaderOutput0", "Main", "ShaderOutput2"})
    pack->AddChild(std::make_unique<CPlainParentComponent>(name));
  std::unique_ptr<CComponent> copy(CopyComponentTree(pack.get()));
  auto *read = dynamic_cast<CTestNamedCollection *>(copy.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetElementCount(), 3u);
  EXPECT_EQ(read->GetElementNames(), pack->GetElementNames());
  EXPECT_EQ(BindingNames(read->GetBindingTable()),
            (std::vector<std::string>{"Config", "ShaderOutput0", "Main",
                                      "ShaderOutput2"}));
  std::uint32_t position = 0;
  EXPECT_TRUE(read->FindElementIndex(position, "Main"));
  EXPECT_EQ(position, 1u);

  CRoot root("Root");
  copy.release();
  root.AddChild(std::unique_ptr<CComponent>(read));
  CContext *context = ContextOf(read);
  context->RaiseState(ORVCS_RESOLVED);
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  ASSERT_EQ(bound.size(), 4u);
  EXPECT_EQ(bound[0], nullptr);
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(bound[i + 1]);
    EXPECT_EQ(bound[i + 1]->GetComponentName(), read->GetChildName(i));
  }
}

} // namespace
