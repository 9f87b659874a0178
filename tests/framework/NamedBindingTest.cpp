// NamedBindingTest.cpp: named bindings that find an element of a named
// collection by its name, and their archive layout.
#include "framework/NamedBinding.h"
#include "framework/CollectionArchive.h"
#include "framework/NamedBindingArchive.h"
#include "framework/NamedCollection.h"
#include "framework/Reference.h"
#include "framework/Root.h"

#include "foundation/CausalException.h"

#include "tests/framework/ComponentDoubles.h"
#include "tests/framework/ContextDoubles.h"

#include <boost/serialization/extended_type_info_typeid.hpp>
#include <boost/serialization/type_info_implementation.hpp>

#include <gtest/gtest.h>

// A named collection registered for archives, whose key comes from a
// type-name operation of its own.
class CTestOutputCollection : public CNamedCollection<CParentComponent> {
public:
  explicit CTestOutputCollection(const std::string &name)
      : CNamedCollection(name, "Output") {}
  CContextBinding *CreateNamedElementBinding(const std::string &name) override {
    // The binding carries the element's name, which is what a named binding searches for in the
    // collection's binding table when it compiles.
    return new CContextBinding(name, true, ORVCS_RESOLVED, false);
  }
  // The returned string has to stay equal to the class name used in the archive test, since it
  // also appears inside the type name of CNamedBinding for this collection.
  static std::string GetTestOutputCollectionTypeName() {
    return "CTestOutputCollection";
  }

private:
  GV_DECLARE_SERIALIZE();
};

// The export key is the string returned by the named static function. The archive test compares
// the key Boost holds for the binding with the literal text, so a change in either function shows
// up there.
GV_EXPORT_BUILT_KEY(GetTestOutputCollectionTypeName, CTestOutputCollection);
GV_EXPORT_BUILT_KEY(GetCNamedBindingTypeName,
                    CNamedBinding<CTestOutputCollection>);

template <class Archive>
void CTestOutputCollection::serialize(Archive &archive, const unsigned int) {
  // The class adds no data of its own, so only the base part is archived. Going through
  // base_object also registers the relation between derived and base class, which Boost needs to
  // restore an object through a base pointer.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CNamedCollection<CParentComponent>>(
          *this));
}

GV_REGISTER_COMPONENT("TestOutputCollection", CTestOutputCollection);
GV_REGISTER_NAMED_BINDING(CTestOutputCollection);

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;

// The qualified name of this type, with its anonymous namespace, is part of an error text expected
// below, so renaming or moving the class changes that text.
class COutputCollection : public CNamedCollection<CParentComponent> {
public:
  explicit COutputCollection(const std::string &name)
      : CNamedCollection(name, "Output") {}
  CContextBinding *CreateNamedElementBinding(const std::string &name) override {
    return new CContextBinding(name, true, ORVCS_RESOLVED, false);
  }
};

typedef CNamedBinding<COutputCollection> COutputBinding;

// Returns the whole chain of causes as one text. If compilation succeeds, the fallback text makes
// the caller's comparison fail; exceptions of other types pass through to the test framework.
std::string CompileFailure(CContext *context) {
  try {
    context->RaiseState(ORVCS_COMPILED);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "no exception";
}

class NamedBindings : public ::testing::Test {
protected:
  void SetUp() override {
    root = std::make_unique<CRoot>("Root");
    outputs = Add(*root, std::make_unique<COutputCollection>("Outputs"));
    // These elements take the indexes 0 to 11, so Shadow, added last, gets 12. The lookup of
    // Output11 at index 11 shows the name built from the collection's prefix and the index.
    for (int i = 0; i < 12; ++i)
      outputs->AddElement("");
    outputs->AddElement("Shadow");
  }
  std::unique_ptr<CRoot> root;
  COutputCollection *outputs = nullptr;
};

TEST_F(NamedBindings, TheElementIndexIsFoundAtCompilation) {
  const CBindingTable &table = COutputBinding::GetStaticBindingTable();
  ASSERT_EQ(table.GetBindingCount(), 1u);
  EXPECT_EQ(table.GetBinding(0)->GetName(), "Collection");
  // The collection need only be created, not resolved or compiled, but it is not optional: a named
  // binding without one cannot compile.
  EXPECT_EQ(table.GetBinding(0)->GetRequiredState(), ORVCS_CREATED);
  EXPECT_FALSE(table.GetBinding(0)->IsOptional());

  for (const auto &c : std::vector<std::pair<const char *, std::uint32_t>>{
           {"Shadow", 12u}, {"Output11", 11u}}) {
    auto *binding =
        Add(*root, std::make_unique<COutputBinding>(std::string("B") + c.first,
                                                    c.first, "/Outputs"));
    EXPECT_FALSE(binding->RequiresRegistration());
    auto *context = dynamic_cast<CNamedBindingContext<COutputCollection> *>(
        ContextOf(binding));
    ASSERT_TRUE(context);
    // The index is read only after this step, because the search by name takes place during
    // compilation.
    context->RaiseState(ORVCS_COMPILED);
    EXPECT_EQ(context->GetElementIndex(), c.second) << c.first;
  }
}

TEST_F(NamedBindings, AnUnknownNameOrNoCollectionFails) {
  auto *unknown =
      Add(*root,
          std::make_unique<COutputBinding>("Unknown", "Missing", "/Outputs"));
  // The full text is compared, so the order of the causes counts: first the failed state change of
  // the context, then the failed lookup with the collection's path and the missing name.
  EXPECT_EQ(CompileFailure(ContextOf(unknown)),
            "Failed to compile the context at /Unknown.\nReason: "
            "CNamedBindingContext<(anonymous namespace)::COutputCollection>::"
            "DoCompile() has led to an exception.\n"
            "Failed to compile the named binding context at /Unknown.\n"
            "Reason: The binding table of the collection at /Outputs does not "
            "have a binding named Missing.\n");

  auto *alone =
      Add(*root, std::make_unique<COutputBinding>("Alone", "Shadow", ""));
  // No Collection child exists here, so compilation fails for lack of a collection, even though
  // Outputs does have an element named Shadow.
  EXPECT_TRUE(alone->GetChildren().empty());
  const std::string failure = CompileFailure(ContextOf(alone));
  EXPECT_NE(failure.find("No context is bound at Collection."),
            std::string::npos)
      << failure;
}

TEST(NamedBindingArchive, ACopyKeepsItsNameItsChildrenAndItsElement) {
  typedef CNamedBinding<CTestOutputCollection> CBinding;
  EXPECT_EQ(CBinding::GetCNamedBindingTypeName(),
            "CNamedBinding<CTestOutputCollection>");
  EXPECT_STREQ(boost::serialization::type_info_implementation<
                   CBinding>::type::get_const_instance()
                   .get_key(),
               "CNamedBinding<CTestOutputCollection>");

  CRoot root("Root");
  auto *outputs = Add(root, std::make_unique<CTestOutputCollection>("Outputs"));
  // Color takes index 0 and Depth index 1, so a result of 1 at the end cannot be mistaken for a
  // zero default.
  outputs->AddElement("Color");
  outputs->AddElement("Depth");
  auto *folder = Add(root, std::make_unique<CPlainParentComponent>("Folder"));
  const CBinding depth("Depth", "Depth", "/Outputs");
  // The path to the collection is held in a child reference, so a copy that lost its children
  // could not find its element.
  ASSERT_NE(FindChild(&depth, "Collection"), nullptr);

  // The same checks run on a direct copy of the tree and on one written to a text archive and read
  // back.
  std::unique_ptr<CComponent> copies[] = {
      std::unique_ptr<CComponent>(CopyComponentTree(&depth)),
      testdoubles::ReadText(testdoubles::WriteText(&depth))};
  for (std::unique_ptr<CComponent> &copy : copies) {
    // This plain pointer is taken before ownership moves to the folder and is used afterwards to
    // reach the placed component.
    auto *read = dynamic_cast<CBinding *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Depth");
    EXPECT_EQ(read->GetBindingName(), "Depth");
    const auto *reference =
        dynamic_cast<const CReference *>(FindChild(read, "Collection"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetPath().ToString(), "/Outputs");
    // Placed in the tree, it finds its element.
    read->SetName("Depth" + std::to_string(folder->GetChildren().size()));
    // The child count was 0 and then 1 when the names were set, so the copies enter the folder as
    // Depth0 and Depth1. Only the component name changes; the element searched for is still Depth.
    folder->AddChild(std::move(copy));
    auto *context = dynamic_cast<CNamedBindingContext<CTestOutputCollection> *>(
        ContextOf(read));
    ASSERT_TRUE(context);
    context->RaiseState(ORVCS_COMPILED);
    EXPECT_EQ(context->GetElementIndex(), 1u);
  }
}

} // namespace
