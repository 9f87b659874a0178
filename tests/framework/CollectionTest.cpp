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
  // These three bindings come before the element bindings in every CTestCollection, so the element
  // at position i has the table index 3 + i.
  class CTestCollectionTable : public CBindingTable {
  public:
    CTestCollectionTable()
        : A("A", true, ORVCS_RESOLVED, false),
          B("B", true, ORVCS_RESOLVED, false),
          C("C", true, ORVCS_RESOLVED, false) {
      // Bindings are numbered in the order of these calls, and the tests below expect A, B and C
      // in front of the elements.
      AddBinding(&A);
      AddBinding(&B);
      AddBinding(&C);
    }
    // The table is handed the addresses of these members, so they must live as long as the table
    // itself.
    CContextBinding A, B, C;
  };
  static CTestCollectionTable &GetStaticBindingTable() {
    // Built on the first call and kept until the program ends. All instances share this one table,
    // so the pointer each constructor passes to SetBaseTable stays valid.
    static CTestCollectionTable table;
    return table;
  }

  CTestCollection(const std::string &name, std::uint32_t count)
      : CCollection(name) {
    // The base table is set before the first element is created, so that Element0 is numbered
    // after C. SetCount must be called from this constructor and not from a base one: a virtual
    // call reaches the CreateElementBinding below only once the bases are built.
    GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
    SetCount(count);
  }
  // The index counts elements only and not the class bindings: index 0 gives "Element0", which
  // sits at table index 3.
  CContextBinding *CreateElementBinding(std::uint32_t index) override {
    return new CContextBinding("Element" + std::to_string(index), true,
                               ORVCS_RESOLVED, false);
  }
};

// A named collection with one class binding; registered for archives.
class CTestNamedCollection : public CNamedCollection<CParentComponent> {
public:
  // One class binding here, so the element at position i has the table index i + 1.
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

  // "ShaderOutput" is the stem of the default names. An element added with an empty name is called
  // by the stem and its position, for example "ShaderOutput4" at position 4.
  explicit CTestNamedCollection(const std::string &name)
      : CNamedCollection(name, "ShaderOutput") {
    GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
  }
  // The name arrives complete, whether it was given to AddElement or made from the stem and the
  // position.
  CContextBinding *CreateNamedElementBinding(const std::string &name) override {
    return new CContextBinding(name, false, ORVCS_RESOLVED, false);
  }

private:
  GV_DECLARE_SERIALIZE();
};

// Copies are written and read through CComponent pointers, so the archive needs a key by which it
// finds this class.
GV_EXPORT_KEY(CTestNamedCollection)

template <class Archive>
void CTestNamedCollection::serialize(Archive &archive, const unsigned int) {
  // The class has no data of its own to store. The Config binding is not archived either: the
  // constructor of the loaded object supplies it through the base table. Going through base_object
  // also tells Boost how the two classes are related, which a plain cast to the base would not do.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CNamedCollection<CParentComponent>>(
          *this));
}

GV_REGISTER_COMPONENT("TestNamedCollection", CTestNamedCollection);

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;

// Walks the table index and not the element position, so the names of the class bindings come
// first in the result.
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
  // Position 0 among the elements is index 3 in the table, after A, B and C.
  EXPECT_EQ(collection->GetEntryBinding(0)->GetIndex(), 3u);
  // A position past the last element gives null, so callers can probe without checking the count
  // first.
  EXPECT_EQ(collection->GetEntryBinding(5), nullptr);
  // Kept to show that shrinking leaves the remaining binding objects in place and does not build
  // them anew.
  CContextBinding *first = collection->GetEntryBinding(0);
  CContextBinding *second = collection->GetEntryBinding(1);

  // The current count changes nothing, not even the contexts.
  CContext *context = ContextOf(collection);
  context->RaiseState(ORVCS_RESOLVED);
  // One entry per binding, 3 of the class and 5 elements, whether or not a component was found for
  // it.
  EXPECT_EQ(context->GetBoundContexts().size(), 8u);
  collection->SetCount(5);
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);

  collection->SetCount(2);
  // A real change of the count throws the resolved state away, so the context has to be raised
  // again before its bound contexts are read.
  EXPECT_EQ(context->GetState(), ORVCS_DEFINED);
  EXPECT_EQ(collection->GetEntryBinding(0), first);
  EXPECT_EQ(collection->GetEntryBinding(1), second);
  EXPECT_EQ(collection->GetEntryBinding(2), nullptr);
  collection->SetCount(4);
  // Growing from 2 to 4 continues at position 2, so Element2 and Element3 appear again without a
  // gap in the numbers.
  EXPECT_EQ(BindingNames(collection->GetBindingTable()),
            (std::vector<std::string>{"A", "B", "C", "Element0", "Element1",
                                      "Element2", "Element3"}));
  EXPECT_EQ(collection->GetEntryBinding(3)->GetIndex(), 6u);
  context->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(context->GetBoundContexts().size(), 7u);
}

TEST(Collections, ElementNamesAndTheirPositions) {
  CTestNamedCollection pack("Pack");
  // Four unnamed elements take the positions 0 to 3, so the next one is at position 4 and, behind
  // Config, at table index 5.
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(pack.AddElement(""));
  ASSERT_TRUE(pack.AddElement(""));
  EXPECT_EQ(pack.GetEntryBinding(4)->GetName(), "ShaderOutput4");
  EXPECT_EQ(pack.GetEntryBinding(4)->GetIndex(), 5u);

  // Refused: numbered names of two or more digits, invalid and used names.
  for (const char *name :
       {"ShaderOutput12", "ShaderOutput10", "1a", "Parent", "a-b"})
    EXPECT_FALSE(pack.AddElement(name)) << name;
  // A numbered name of one digit is accepted as an ordinary name, but like any other only once.
  ASSERT_TRUE(pack.AddElement("ShaderOutput5"));
  EXPECT_FALSE(pack.AddElement("ShaderOutput5"));
  // A start value that is no valid position here, so that the 5 below must have been written by
  // the lookup.
  std::uint32_t position = 99;
  EXPECT_TRUE(pack.FindElementIndex(position, "ShaderOutput5"));
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(pack.GetEntryBinding(5)->GetName(), "ShaderOutput5");
  // Five unnamed elements and "ShaderOutput5"; the refused names left nothing behind.
  EXPECT_EQ(pack.GetElementCount(), 6u);

  // Names beyond the name list are default names.
  EXPECT_EQ(pack.GetChildName(40), "ShaderOutput40");
  // A numbered name is the stem followed by at least two digits without a leading zero. "40"
  // qualifies; "4" is too short, "04" starts with a zero and "Other40" has another stem.
  EXPECT_TRUE(pack.IsNumberedElementName("ShaderOutput40"));
  EXPECT_FALSE(pack.IsNumberedElementName("ShaderOutput4"));
  EXPECT_FALSE(pack.IsNumberedElementName("ShaderOutput04"));
  EXPECT_FALSE(pack.IsNumberedElementName("Other40"));
}

TEST(Collections, DefaultNamesFindOnlyUnnamedElementsOfTwoDigitsAndMore) {
  CTestNamedCollection pack("Pack");
  for (int i = 0; i < 20; ++i)
    pack.AddElement("");
  // The unnamed elements fill the positions 0 to 19, so "Own" gets 20, and 21 is the first
  // position past the end.
  ASSERT_TRUE(pack.AddElement("Own"));
  struct SCase {
    const char *Name;
    bool Found;
    std::uint32_t Position;
  };
  // Numbered names are looked up by reading their digits as a position. "ShaderOutput3" fails
  // because one digit does not make a numbered name, "ShaderOutput012" because of its leading
  // zero, and "ShaderOutput21" because there are only 21 elements.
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
    // A lookup that fails must leave the caller's variable alone, so 77 has to survive.
    EXPECT_EQ(position, c.Found ? c.Position : 77u) << c.Name;
  }
}

TEST(Collections, NamesOfRemovedElementsFindNothing) {
  CTestNamedCollection pack("Pack");
  ASSERT_TRUE(pack.AddElement("A"));
  ASSERT_TRUE(pack.AddElement("B"));
  // Drops the element "B" at position 1; its name must stop being found from here on.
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
  // The children carry the names of the elements, so that the bindings of the copy have something
  // to resolve to.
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
  // The object passes from one owner to another. Without the release, both copy and the pointer
  // given to root would delete it.
  copy.release();
  root.AddChild(std::unique_ptr<CComponent>(read));
  CContext *context = ContextOf(read);
  context->RaiseState(ORVCS_RESOLVED);
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  ASSERT_EQ(bound.size(), 4u);
  // No child is called "Config", so its entry is null. It still takes its place, which is why
  // element i is found at i + 1.
  EXPECT_EQ(bound[0], nullptr);
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(bound[i + 1]);
    EXPECT_EQ(bound[i + 1]->GetComponentName(), read->GetChildName(i));
  }
}

// Names of the element bindings after the class binding "Config".
std::vector<std::string> ElementNames(const CTestNamedCollection &pack) {
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < pack.GetElementCount(); ++i)
    names.push_back(pack.GetEntryBinding(i)->GetName());
  return names;
}

TEST(Collections, NamedChildrenRefuseNumberedNamesAndMoveWhenAddedAgain) {
  CTestNamedCollection pack("Pack");
  EXPECT_FALSE(pack.AddNamedChild(nullptr));
  EXPECT_FALSE(pack.AddNamedChild(
      std::make_unique<CPlainParentComponent>("ShaderOutput12")));
  EXPECT_FALSE(pack.AddNamedChild(std::make_unique<CPlainParentComponent>("")));
  // A refused child must leave neither a child nor an element, so both are checked.
  EXPECT_TRUE(pack.GetChildren().empty());
  EXPECT_EQ(pack.GetElementCount(), 0u);

  ASSERT_TRUE(
      pack.AddNamedChild(std::make_unique<CPlainParentComponent>("Vertex")));
  CComponent *first = FindChild(&pack, "Vertex");
  ASSERT_TRUE(
      pack.AddNamedChild(std::make_unique<CPlainParentComponent>("Fragment")));
  ASSERT_TRUE(
      pack.AddNamedChild(std::make_unique<CPlainParentComponent>("Vertex")));
  // The new "Vertex" is created while the old one is still a child, so their addresses cannot be
  // equal. The old pointer is only compared and not followed.
  EXPECT_NE(FindChild(&pack, "Vertex"), first);
  EXPECT_EQ(pack.GetChildren().size(), 2u);
  // The second "Vertex" replaces the first: its element at position 0 goes, "Fragment" moves from
  // 1 to 0, and "Vertex" is appended at 1.
  EXPECT_EQ(ElementNames(pack),
            (std::vector<std::string>{"Fragment", "Vertex"}));
  std::uint32_t position = 9;
  EXPECT_TRUE(pack.FindElementIndex(position, "Fragment"));
  EXPECT_EQ(position, 0u);
  EXPECT_TRUE(pack.FindElementIndex(position, "Vertex"));
  EXPECT_EQ(position, 1u);

  // The elements bind the children of their names.
  CRoot root("Root");
  auto *held = Add(root, std::make_unique<CTestNamedCollection>("Held"));
  // Added against the name order, so the checks below show that the bound contexts follow the
  // order of the elements and not that of the sorted children.
  for (const char *name : {"Vertex", "Fragment"})
    held->AddNamedChild(std::make_unique<CPlainParentComponent>(name));
  CContext *context = ContextOf(held);
  context->RaiseState(ORVCS_RESOLVED);
  ASSERT_EQ(context->GetBoundContexts().size(), 3u);
  EXPECT_EQ(context->GetBoundContexts()[1]->GetComponentName(), "Vertex");
  EXPECT_EQ(context->GetBoundContexts()[2]->GetComponentName(), "Fragment");
}

TEST(Collections, RemovingAnElementShiftsNamesLookupAndBindings) {
  CTestNamedCollection pack("Pack");
  for (const char *name : {"Define", "", "Constant", "Sampler"})
    ASSERT_TRUE(pack.AddElement(name));
  EXPECT_EQ(pack.GetChildName(1), "ShaderOutput1");
  EXPECT_EQ(pack.GetChildName(0), "Define");

  // With four elements the last position is 3, so 4 is refused and the count stays.
  EXPECT_FALSE(pack.RemoveElement(4));
  EXPECT_EQ(pack.GetElementCount(), 4u);
  ASSERT_TRUE(pack.RemoveElement(0));
  // The default name is made from the current position, so the unnamed element turns from
  // "ShaderOutput1" into "ShaderOutput0", while given names move along unchanged.
  EXPECT_EQ(ElementNames(pack),
            (std::vector<std::string>{"ShaderOutput0", "Constant", "Sampler"}));
  EXPECT_EQ(pack.GetEntryBinding(2)->GetIndex(), 3u);
  struct SCase {
    const char *Name;
    bool Found;
    std::uint32_t Position;
  };
  // The lookup has to follow the shift: "Constant" goes from 2 to 1 and "Sampler" from 3 to 2.
  for (const SCase &c : std::vector<SCase>{
           {"Define", false, 0}, {"Constant", true, 1}, {"Sampler", true, 2}}) {
    std::uint32_t position = 77;
    EXPECT_EQ(pack.FindElementIndex(position, c.Name), c.Found) << c.Name;
    EXPECT_EQ(position, c.Found ? c.Position : 77u) << c.Name;
  }
  // The name of an element that shrinking removed goes without bindings.
  pack.SetCount(2);
  // After shrinking to two elements the name "Sampler" is still listed at position 2. Removing it
  // succeeds but leaves the count at 2, and the second attempt finds nothing more to remove.
  ASSERT_TRUE(pack.RemoveElement(2));
  EXPECT_EQ(pack.GetElementCount(), 2u);
  EXPECT_FALSE(pack.RemoveElement(2));
}

TEST(Collections, NamedChildrenSurviveAnArchive) {
  auto pack = std::make_unique<CTestNamedCollection>("Stage");
  for (const char *name : {"Define", "Constant", "Sampler"})
    ASSERT_TRUE(
        pack->AddNamedChild(std::make_unique<CPlainParentComponent>(name)));
  std::unique_ptr<CComponent> copy(CopyComponentTree(pack.get()));
  auto *read = dynamic_cast<CTestNamedCollection *>(copy.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(ElementNames(*read),
            (std::vector<std::string>{"Define", "Constant", "Sampler"}));
  // AddNamedChild makes a child and an element for each name, and the copy must bring back both.
  EXPECT_EQ(read->GetChildren().size(), 3u);
  std::uint32_t position = 0;
  EXPECT_TRUE(read->FindElementIndex(position, "Sampler"));
  EXPECT_EQ(position, 2u);
  // The lookup works on: re-adding moves the element to the end.
  ASSERT_TRUE(
      read->AddNamedChild(std::make_unique<CPlainParentComponent>("Define")));
  EXPECT_EQ(ElementNames(*read),
            (std::vector<std::string>{"Constant", "Sampler", "Define"}));
}

} // namespace
