// ModelMeshTest.cpp: the mesh collections of a model: element bindings,
// counts, the check of the bound elements, archives and deep copies.
#include "model/ModelMesh.h"

#include "tests/support/ComponentArchives.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include "geometry/Mesh.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using testsupport::AddChildTo;
using testsupport::ChildNames;
using testsupport::CompileFailure;

namespace {

// The names come from the bindings, not from the children, so an element is listed even when no
// component of that name has been added.
std::vector<std::string> ElementNames(const CCollection<CParentComponent> &c) {
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < c.GetElementCount(); ++i)
    names.push_back(c.GetEntryBinding(i)->GetName());
  return names;
}

// One row for each collection class, so that a test can run the same checks on all of them. Make
// takes the element count, an element's name is Prefix followed by its index, and Type is the
// exact text DescribeType must return for its binding.
struct SMeshRow {
  const char *Class;
  std::function<std::unique_ptr<CCollection<CParentComponent>>(std::uint32_t)>
      Make;
  const char *Prefix;
  std::string Type;
};

std::vector<SMeshRow> Rows() {
  return {
      {"CModelMesh",
       [](std::uint32_t n) { return std::make_unique<CModelMesh>("Mesh", n); },
       "Part", "class CContext (class CModelPartMesh)"},
      {"CModelPartMesh",
       [](std::uint32_t n) {
         return std::make_unique<CModelPartMesh>("Part0", n);
       },
       "LOD", "class CContext (class CModelLODMesh)"},
      {"CModelLODMesh",
       [](std::uint32_t n) {
         return std::make_unique<CModelLODMesh>("LOD0", n);
       },
       "Frame", "class CMeshContext"},
  };
}

TEST(ModelMeshes, CountsMakeAndDropNumberedRequiredBindings) {
  // Declared before any collection is made, so the scope outlives all of them and is still open
  // when they are destroyed.
  CUpdateScope scope;
  for (const SMeshRow &row : Rows()) {
    SCOPED_TRACE(row.Class);
    const auto mesh = row.Make(3);
    const std::string p = row.Prefix;
    EXPECT_EQ(ElementNames(*mesh),
              (std::vector<std::string>{p + "0", p + "1", p + "2"}));
    for (std::uint32_t i = 0; i < 3; ++i) {
      const CContextBinding *binding = mesh->GetEntryBinding(i);
      EXPECT_FALSE(binding->IsOptional());
      EXPECT_EQ(binding->GetRequiredState(), ORVCS_DEFINED);
      EXPECT_EQ(binding->DescribeType(), row.Type);
    }
    // Shrinking drops bindings from the end: of Part0, Part1 and Part2 only Part0 stays.
    mesh->SetCount(1);
    EXPECT_EQ(ElementNames(*mesh), std::vector<std::string>{p + "0"});
    // The collection made here is a temporary; it lives to the end of the full expression, so the
    // reference passed to ElementNames stays valid.
    EXPECT_TRUE(ElementNames(*row.Make(0)).empty());
  }
}

class ModelMeshTree : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("Root");
  }
  void TearDown() override {
    {
      // The inner block destroys the tree inside an update scope and closes that scope before the
      // base fixture is torn down, the reverse of the order in SetUp.
      CUpdateScope scope;
      root.reset();
    }
    LogCaptureTest::TearDown();
  }
  std::unique_ptr<CRoot> root;
};

// A mesh collection of one element whose child of the element's name is
// of the given class: the compile fails with the typed binding's text
// exactly when the class is wrong.
TEST_F(ModelMeshTree, ElementsOfTheWrongClassFailTheTypedBinding) {
  // An empty Failure marks the case that must compile; any other text has to occur somewhere in
  // the reported failure.
  struct SCase {
    const char *Name;
    std::function<std::unique_ptr<CCollection<CParentComponent>>()> Make;
    std::function<std::unique_ptr<CComponent>(const std::string &)> Element;
    std::string Failure;
  };
  const auto plain = [](const std::string &name) {
    return std::make_unique<CPlainParentComponent>(name);
  };
  const std::vector<SCase> cases = {
      {"part of the right class",
       [] { return std::make_unique<CModelMesh>("Mesh", 1); },
       [](const std::string &name) {
         return std::make_unique<CModelPartMesh>(name, 0);
       },
       ""},
      {"part of another class",
       [] { return std::make_unique<CModelMesh>("Mesh", 1); }, plain,
       "The context bound to the binding Part0 does not match the type "
       "requirements: class CContext (class CModelPartMesh)"},
      {"level of another class",
       [] { return std::make_unique<CModelPartMesh>("Mesh", 1); }, plain,
       "The context bound to the binding LOD0 does not match the type "
       "requirements: class CContext (class CModelLODMesh)"},
      {"frame of another class",
       [] { return std::make_unique<CModelLODMesh>("Mesh", 1); }, plain,
       "The context bound to the binding Frame0 does not match the type "
       "requirements: class CMeshContext"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Not an owner: the collection goes into the tree under root, and DeleteAllChildren at the end
    // of the pass removes it.
    CCollection<CParentComponent> *mesh = nullptr;
    {
      // Both tree changes share one scope, which ends before the compile below.
      CUpdateScope scope;
      mesh = AddChildTo(*root, c.Make());
      // Taking the name from the binding makes the child match it in each case, as Part0, LOD0 or
      // Frame0, so the class is the only thing that can be wrong.
      const std::string element = mesh->GetEntryBinding(0)->GetName();
      mesh->AddChild(c.Element(element));
    }
    const std::string failure =
        CompileFailure(testsupport::FindContextAt(*root, "/Mesh"));
    // The empty case needs its own comparison, because find("") returns 0 for any string and would
    // accept every failure text.
    if (c.Failure.empty())
      EXPECT_EQ(failure, "");
    else
      EXPECT_NE(failure.find(c.Failure), std::string::npos) << failure;
    // All cases share the fixture's root and each adds a collection named Mesh, so the tree is
    // emptied before the next case looks up /Mesh.
    CUpdateScope scope;
    root->DeleteAllChildren();
  }
}

TEST(ModelMeshes, ArchivesConstructDefaultNamesWithoutElements) {
  CUpdateScope scope;
  const auto model = std::make_unique<CModelMesh>();
  const auto part = std::make_unique<CModelPartMesh>();
  const auto lod = std::make_unique<CModelLODMesh>();
  EXPECT_EQ(model->GetName(), "Model");
  EXPECT_EQ(part->GetName(), "Part");
  EXPECT_EQ(lod->GetName(), "LOD");
  // The casts give the list one element type; three different pointer types in the braces would
  // not deduce.
  for (const CCollection<CParentComponent> *c :
       {static_cast<CCollection<CParentComponent> *>(model.get()),
        static_cast<CCollection<CParentComponent> *>(part.get()),
        static_cast<CCollection<CParentComponent> *>(lod.get())}) {
    EXPECT_EQ(c->GetElementCount(), 0u);
    EXPECT_TRUE(c->GetChildren().empty());
  }
}

TEST(ModelMeshes, CopiesKeepClassElementsAndChildren) {
  CUpdateScope scope;
  for (const SMeshRow &row : Rows()) {
    SCOPED_TRACE(row.Class);
    auto original = row.Make(2);
    // Element 0 gets a reference and element 1 gets no child, while Extra matches no binding. The
    // copies must therefore keep unfilled elements as well as children that are not elements. Only
    // names are compared, not what the reference leads to.
    original->AddReferenceString(original->GetEntryBinding(0)->GetName(),
                                 "/Somewhere");
    original->AddChild(std::make_unique<CPlainParentComponent>("Extra"));
    const std::unique_ptr<CComponent> copies[] = {
        std::unique_ptr<CComponent>(CloneComponent(original.get())),
        testsupport::ReadText(testsupport::WriteText(original.get())),
        testsupport::ReadBinary(testsupport::WriteBinary(original.get())),
    };
    for (const auto &copy : copies) {
      // Both checks stop the test on failure because later lines depend on them: typeid needs an
      // object to look at, and the static_cast below does not check the type itself.
      ASSERT_NE(copy, nullptr);
      ASSERT_EQ(typeid(*copy), typeid(*original));
      const auto &c = static_cast<const CCollection<CParentComponent> &>(*copy);
      EXPECT_EQ(c.GetName(), original->GetName());
      EXPECT_EQ(ElementNames(c), ElementNames(*original));
      EXPECT_EQ(ChildNames(c), ChildNames(*original));
    }
  }
}

} // namespace
