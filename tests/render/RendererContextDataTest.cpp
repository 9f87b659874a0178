// RendererContextDataTest.cpp: the collection and output element that
// renderer data keep, and the output context they find for a shader pack.
#include "render/RendererContextData.h"

#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/LaterClassDoubles.h"

#include "framework/ContextLookup.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Binds its elements without a type check, so that plain components stand
// for the shader outputs.
class CPlainOutputCollection : public CShaderOutputCollection {
public:
  explicit CPlainOutputCollection(const std::string &name)
      : CShaderOutputCollection(name) {}
  CContextBinding *CreateNamedElementBinding(const std::string &name) override {
    return new CContextBinding(name, false, ORVCS_COMPILED, false);
  }
};

// A shader pack that binds a shader-output collection.
class CTestShaderPack : public CPlainParentComponent {
public:
  // The binding is a member of the table that lists it, so the pointer passed to AddBinding stays
  // valid as long as the table does.
  class CTable : public CBindingTable {
  public:
    CTable()
        : Collection("ShaderOutputCollection", false, ORVCS_RESOLVED, false) {
      AddBinding(&Collection);
    }
    CContextBinding Collection;
  };

  CTestShaderPack(const std::string &name, const std::string &collection)
      : CPlainParentComponent(name) {
    // The reference bears the same name as the binding in CTable, and that match ties the given
    // path to the binding.
    AddReferenceString("ShaderOutputCollection", collection);
  }
  const CBindingTable &GetBindingTable() const override {
    // One static table serves both packs: it describes the binding only, while the path that tells
    // "Pack" from "OtherPack" lies in each pack's own reference.
    static CTable table;
    return table;
  }
};

class RendererContextData : public ::testing::Test {
protected:
  void SetUp() override {
    CUpdateScope scope;
    outputs = AddCollection("Outputs");
    AddCollection("Other");
    // Selects "Shadow", the second element, so that a wrong fallback to index 0 would show up as
    // "Opaque".
    root.AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
        "Binding", "Shadow", "/Outputs"));
    root.AddChild(std::make_unique<CTestShaderPack>("Pack", "/Outputs"));
    root.AddChild(std::make_unique<CTestShaderPack>("OtherPack", "/Other"));
  }

  // A collection with the outputs "Opaque" and "Shadow", each a child.
  CShaderOutputCollection *AddCollection(const std::string &name) {
    // The raw pointer is taken before the move, which leaves the unique_ptr empty; from then on
    // the root owns the collection. Both collections get the same output names, so only the
    // collection itself can tell them apart.
    auto collection = std::make_unique<CPlainOutputCollection>(name);
    for (const char *output : {"Opaque", "Shadow"}) {
      collection->AddElement(output);
      collection->AddChild(std::make_unique<CPlainParentComponent>(output));
    }
    CShaderOutputCollection *result = collection.get();
    root.AddChild(std::move(collection));
    return result;
  }

  CContext *Compiled(const std::string &name) {
    CContext *context =
        FindChildContext(root.GetRootContext(), name, true, nullptr);
    // A non-void function cannot use ASSERT_NE, so a failed lookup is recorded, the raise is
    // skipped and the caller receives null.
    EXPECT_NE(context, nullptr) << name;
    if (context) {
      EXPECT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED) << name;
    }
    return context;
  }

  const CNamedBindingContext<CShaderOutputCollection> *Binding() {
    return dynamic_cast<const CNamedBindingContext<CShaderOutputCollection> *>(
        Compiled("Binding"));
  }

  CRoot root{"Root"};
  CShaderOutputCollection *outputs = nullptr;
};

TEST_F(RendererContextData, KeepsTheCollectionAndTheSelectedElement) {
  const auto *binding = Binding();
  ASSERT_NE(binding, nullptr);
  ASSERT_EQ(binding->GetElementIndex(), 1u);
  CFakeRendererData data(binding);
  EXPECT_EQ(data.GetShaderOutputCollection(), outputs);
  EXPECT_EQ(data.GetOutputElement(), outputs->GetEntryBinding(1));

  // An index past the element count selects no element.
  CUpdateScope scope;
  // One element leaves 0 as the only valid index, while the binding selected 1. The collection
  // must still be reported; only the element is dropped.
  outputs->SetCount(1);
  CFakeRendererData shortened(binding);
  EXPECT_EQ(shortened.GetShaderOutputCollection(), outputs);
  EXPECT_EQ(shortened.GetOutputElement(), nullptr);
}

TEST_F(RendererContextData, WithoutABindingContextThereIsNothing) {
  CFakeRendererData data(nullptr);
  EXPECT_EQ(data.GetShaderOutputCollection(), nullptr);
  EXPECT_EQ(data.GetOutputElement(), nullptr);
  // The pack does bind a collection, but data made without a binding context have none to match it
  // with.
  EXPECT_EQ(data.GetShaderOutputContext(Compiled("Pack")), nullptr);
}

TEST_F(RendererContextData, FindsTheOutputContextOfPacksOfItsCollection) {
  CFakeRendererData data(Binding());
  CContext *pack = Compiled("Pack");
  CContext *outputsContext =
      FindChildContext(root.GetRootContext(), "Outputs", false, nullptr);
  ASSERT_NE(outputsContext, nullptr);
  CContext *shadow = FindChildContext(outputsContext, "Shadow", false, nullptr);
  ASSERT_NE(shadow, nullptr);
  // The result is the context of the collection's child, matched by pointer. "OtherPack" also has
  // a "Shadow" output, yet gets null because its collection is a different one; a null pack gives
  // null too.
  EXPECT_EQ(data.GetShaderOutputContext(pack), shadow);
  EXPECT_EQ(data.GetShaderOutputContext(Compiled("OtherPack")), nullptr);
  EXPECT_EQ(data.GetShaderOutputContext(nullptr), nullptr);
}

} // namespace
