// ConstantManagerTest.cpp: the constant manager's children, initial values,
// binding table, input references, context and archive copy.
#include "render/ConstantManager.h"

#include "function/CPUFunctionsConstants.h"
#include "function/FXFile.h"
#include "function/Function.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/PersistentContextPath.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/function/CPUFunctionTestSupport.h"
#include "tests/function/FunctionTestSupport.h"
#include "tests/support/SourceTree.h"

#include <boost/filesystem/path.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises the constant manager on its own and in a tree: the children its named constructor
// builds, the binding table over its constants, and the references that feed its matrix functions.
// The helpers find a child by name, read the value a component holds and follow a reference's
// path, so a test can compare what a path reaches with the child found directly. Components are
// built inside a CUpdateScope, and the two tests that need contexts or evaluated values close that
// scope first. The last test adds a function library, so reading a value runs the matrix inverse.
CComponent *Child(const CParentComponent &parent, const std::string &name) {
  return FindChild(&parent, name);
}

// Null comes back for a null component as well as for one that is not a data source, because
// dynamic_cast passes null through. A missing child therefore fails the caller's assertion instead
// of crashing here.
const CValue *ValueOf(const CComponent *component) {
  const auto *source = dynamic_cast<const CDataSource *>(component);
  return source ? source->GetValue() : nullptr;
}

// The component the reference's path reaches, read from the reference.
CComponent *Target(CComponent *reference) {
  const auto *typed = dynamic_cast<const CReference *>(reference);
  if (!typed)
    return nullptr;
  CComponentPath path;
  // Resolution starts at the reference itself, so a leading "Parent" is read from where the
  // reference sits in the tree, not from the manager.
  path.GetElements() = typed->GetPath().GetElements();
  return ResolveComponentPath(reference, path);
}

TEST(ConstantManager, ChildrenAndInitialValues) {
  CUpdateScope scope;
  CConstantManager manager("Constants");
  EXPECT_EQ(manager.GetName(), "Constants");
  // The total is the sum of the kinds checked below: 10 constants, 6 functions, 1 camera library
  // and 15 references make 32. A new child changes this number and the one for its kind.
  EXPECT_EQ(manager.GetChildren().size(), 32u);

  CVectorValue<2, 4> size;
  size[0] = 800.0f;
  size[1] = 600.0f;
  // Expected values are compared as text, which lets one table hold matrix, vector and scalar
  // constants side by side.
  const std::string zeroMatrix = CMatrixValue<4, 4, 4>().ToString();
  struct SCase {
    const char *Name;
    std::string Value;
  } cases[] = {
      {"MeshToWorldSpace", zeroMatrix},
      {"ViewToWorldSpace", zeroMatrix},
      {"ViewToProjectionSpace", zeroMatrix},
      {"TimeData", CVectorValue<4, 4>().ToString()},
      {"TweeningFactor", CScalarValue<4>(0.0f).ToString()},
      {"ParallaxQuality", CScalarValue<4>(1.0f).ToString()},
      {"ParallaxDecreaseStartDistance", CScalarValue<4>(100.0f).ToString()},
      {"ParallaxDecreaseEndDistance", CScalarValue<4>(150.0f).ToString()},
      {"ViewportLeftTop", CVectorValue<2, 4>().ToString()},
      {"ViewportSize", size.ToString()},
  };
  const CBindingTable &table = manager.GetBindingTable();
  // The addresses must match, not just the contents: every manager shares one static table, and
  // the context test relies on that when it queries the static table for a particular manager.
  EXPECT_EQ(&table, &CConstantManager::GetStaticBindingTable());
  EXPECT_EQ(table.GetBaseBindingCount(), 0u);
  // This stops the test before the loop, which indexes both the bindings and the ten cases up to
  // 9.
  ASSERT_EQ(table.GetBindingCount(), 10u);
  for (std::uint32_t i = 0; i < 10; ++i) {
    // The cases stand in binding order, so moving a constant within the table fails here even when
    // names and values are unchanged.
    const SCase &c = cases[i];
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(table.GetBinding(i)->GetName(), c.Name);
    EXPECT_FALSE(table.GetBinding(i)->IsOptional());
    EXPECT_EQ(table.GetBinding(i)->GetRequiredState(), ORVCS_DEFINED);
    const CValue *value = ValueOf(Child(manager, c.Name));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->ToString(), c.Value);
  }
  typedef CConstant<CVectorValue<2, 4>> CFloat2Constant;
  typedef CConstant<CMatrixValue<4, 4, 4>> CMatrixConstant;
  // The text comparison says nothing about the concrete class. These casts pin it, since the
  // archive and CPU tests cast to the same kinds of constant before they call SetValue.
  EXPECT_NE(dynamic_cast<CFloat2Constant *>(Child(manager, "ViewportSize")),
            nullptr);
  EXPECT_NE(
      dynamic_cast<CMatrixConstant *>(Child(manager, "ViewToProjectionSpace")),
      nullptr);

  for (const char *name :
       {"ComputeWorldToMeshSpace", "ComputeMeshToViewSpace",
        "ComputeViewToMeshSpace", "ComputeMeshToProjectionSpace",
        "ComputeMeshToWorldSpaceScaling", "ComputeMeshSpaceCameraPosition"})
    EXPECT_NE(dynamic_cast<CFunction *>(Child(manager, name)), nullptr) << name;
  EXPECT_NE(dynamic_cast<CPathInstantiator *>(Child(manager, "CameraLibrary")),
            nullptr);
  int references = 0;
  // Each comparison adds 1 for a reference and 0 for any other child.
  for (const SChildEntry &entry : manager.GetChildren())
    references += dynamic_cast<CReference *>(entry.Child) != nullptr;
  EXPECT_EQ(references, 15);
}

// Inputs are read from the function instance: each reaches the manager's
// child, also one added after the instance; exposed outputs are read from
// the manager.
TEST(ConstantManager, InputReferencesReachTheManagersChildren) {
  CUpdateScope scope;
  CConstantManager manager("ConstantManager");
  struct SCase {
    const char *Function;
    std::vector<std::pair<std::string, std::string>> Inputs;
  } cases[] = {
      {"ComputeWorldToMeshSpace", {{"AToB", "MeshToWorldSpace"}}},
      {"ComputeMeshToViewSpace",
       {{"AToBSpace", "MeshToWorldSpace"}, {"BToCSpace", "WorldToViewSpace"}}},
      {"ComputeViewToMeshSpace", {{"AToB", "MeshToViewSpace"}}},
      {"ComputeMeshToProjectionSpace",
       {{"AToBSpace", "MeshToWorldSpace"},
        {"BToCSpace", "WorldToProjectionSpace"}}},
      {"ComputeMeshToWorldSpaceScaling", {{"Matrix", "MeshToWorldSpace"}}},
      {"ComputeMeshSpaceCameraPosition", {}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Function);
    auto *function = dynamic_cast<CFunction *>(Child(manager, c.Function));
    ASSERT_NE(function, nullptr);
    // The count rules out unlisted inputs. For ComputeMeshSpaceCameraPosition the list is empty,
    // so the function must have no children and the inner loop does nothing.
    EXPECT_EQ(function->GetChildren().size(), c.Inputs.size());
    for (const auto &[input, constant] : c.Inputs) {
      CComponent *target = Target(Child(*function, input));
      ASSERT_NE(target, nullptr) << input;
      // Only one step is followed. WorldToViewSpace, for example, is not among the ten constants
      // but is itself one of the manager's references, and the target is that reference, not what
      // it points to.
      EXPECT_EQ(target, Child(manager, constant)) << input;
    }
  }
  // An exposed output reads "Parent/<instance>/<output>" from the
  // reference, so it passes through the instance.
  const auto *exposed =
      dynamic_cast<const CReference *>(Child(manager, "WorldToMeshSpace"));
  ASSERT_NE(exposed, nullptr);
  // The path is compared element by element instead of being resolved: the function instance has
  // one child, AToB, so its output is not a child that Target's result could be compared with.
  EXPECT_EQ(exposed->GetPath().GetElements(),
            (std::vector<std::string>{"Parent", "ComputeWorldToMeshSpace",
                                      "OutBToA"}));
  const auto *plane =
      dynamic_cast<const CReference *>(Child(manager, "FarClippingPlane"));
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->GetPath().GetElements(),
            (std::vector<std::string>{"Parent", "CameraLibrary",
                                      "FarClippingPlane"}));
}

// In a tree, the manager's context binds its own constants, and a user
// reaches a constant's component through that binding.
TEST(ConstantManager, ContextBindsItsOwnConstants) {
  CRoot root("Root");
  CConstantManager *manager = nullptr;
  {
    // The inner block closes the update scope before any context is looked up. The raw manager
    // pointer is taken before the move and stays valid, because moving a unique_ptr does not
    // relocate the object.
    CUpdateScope scope;
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    auto owned = std::make_unique<CConstantManager>("ConstantManager");
    manager = owned.get();
    engine->AddChild(std::move(owned));
    root.AddChild(std::move(engine));
  }
  CContext *context = CPersistentContextPath(manager).FindContext(true);
  ASSERT_NE(dynamic_cast<CConstantManagerContext *>(context), nullptr);
  ASSERT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  const CConstantManager::CConstantManagerTable &table =
      CConstantManager::GetStaticBindingTable();
  // ViewportSize is the last of ten bindings, hence index 9.
  EXPECT_EQ(table.ViewportSize.GetIndex(), 9u);
  // The table is static and holds no particular manager, so the context argument selects whose
  // component is returned.
  EXPECT_EQ(table.ViewportSize.GetBoundComponent(context),
            Child(*manager, "ViewportSize"));
  // The names come from the table itself, so a constant added there is covered without a change to
  // this loop.
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i)
    EXPECT_EQ(table.GetBinding(i)->GetBoundComponent(context),
              Child(*manager, table.GetBinding(i)->GetName()));
}

TEST(ConstantManager, LoadingAndArchiveCopy) {
  CUpdateScope scope;
  // Without a name argument the constructor builds no children; only the named one fills the
  // manager.
  CConstantManager empty;
  EXPECT_EQ(empty.GetName(), "ConstantManager");
  EXPECT_TRUE(empty.GetChildren().empty());

  CConstantManager manager("Constants");
  typedef CConstant<CVectorValue<2, 4>> CFloat2Constant;
  auto *size = dynamic_cast<CFloat2Constant *>(Child(manager, "ViewportSize"));
  ASSERT_NE(size, nullptr);
  CVectorValue<2, 4> value;
  value[0] = 1024.0f;
  value[1] = 768.0f;
  // 1024 by 768 differs from the initial 800 by 600, so a copy that merely rebuilt the defaults
  // would fail below.
  size->SetValue(value);
  std::unique_ptr<CComponent> copy(CloneComponent(&manager));
  auto *copied = dynamic_cast<CConstantManager *>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetName(), "Constants");
  // A count of 32, not 64, shows that the copy did not add stored children to a set that a
  // constructor had already built.
  ASSERT_EQ(copied->GetChildren().size(), 32u);
  for (std::size_t i = 0; i < 32; ++i)
    EXPECT_EQ(copied->GetChildren()[i].Name, manager.GetChildren()[i].Name);
  const CValue *copiedSize = ValueOf(Child(*copied, "ViewportSize"));
  ASSERT_NE(copiedSize, nullptr);
  EXPECT_EQ(copiedSize->ToString(), value.ToString());
  auto *function =
      dynamic_cast<CFunction *>(Child(*copied, "ComputeMeshToViewSpace"));
  ASSERT_NE(function, nullptr);
  // Both managers have a child of this name, so pointer equality proves that the copied reference
  // resolves inside the copy and not back into the source.
  EXPECT_EQ(Target(Child(*function, "BToCSpace")),
            Child(*copied, "WorldToViewSpace"));
}

// With the Constants library declared, the exposed inverse follows the mesh
// matrix: the identity gives the identity, a translation its opposite.
TEST(ConstantManager, WorldToMeshSpaceEvaluatesOnTheCPU) {
  using Float4x4 = CMatrixValue<4, 4, 4>;
  CRoot root("Root");
  CConstantManager *manager = nullptr;
  functiontest::CReader *exposed = nullptr;
  functiontest::CReader *direct = nullptr;
  {
    CUpdateScope scope;
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto functions = std::make_unique<CPlainParentComponent>("Function");
    functions->AddChild(std::make_unique<CFXFile>(
        testsupport::SourcePath("tests/function/fixtures/cpu/Constants.fx")));
    definitions->AddChild(std::move(functions));
    root.AddChild(std::move(definitions));
    DeclareCPUFunctionsConstants(&root);
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    auto owned = std::make_unique<CConstantManager>("ConstantManager");
    manager = owned.get();
    engine->AddChild(std::move(owned));
    // Both readers are siblings of the manager, so "Parent" is the engine. One goes through the
    // exposed reference and the other names the function's output directly; they must agree.
    auto readExposed = std::make_unique<functiontest::CReader>(
        "Exposed", "Parent/ConstantManager/WorldToMeshSpace");
    exposed = readExposed.get();
    engine->AddChild(std::move(readExposed));
    auto readDirect = std::make_unique<functiontest::CReader>(
        "Direct", "Parent/ConstantManager/ComputeWorldToMeshSpace/OutBToA");
    direct = readDirect.get();
    engine->AddChild(std::move(readDirect));
    root.AddChild(std::move(engine));
  }
  auto *meshToWorld =
      dynamic_cast<CConstant<Float4x4> *>(Child(*manager, "MeshToWorldSpace"));
  ASSERT_NE(meshToWorld, nullptr);
  // The translation sits in the last row. Multiplying that row, (2, 3, 4, 1), by the expected
  // inverse gives (2-2, 3-3, 4-4, 1), the last row of the identity.
  const struct {
    Float4x4 Mesh;
    Float4x4 Expected;
  } cases[] = {
      {cputest::Diagonal(1, 1, 1, 1), cputest::Diagonal(1, 1, 1, 1)},
      {cputest::Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}),
       cputest::Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, -3, -4, 1})},
  };
  for (const auto &c : cases) {
    // The same tree and readers serve both cases, so the second passes only if the changed input
    // reaches the output instead of the first result being kept.
    meshToWorld->SetValue(c.Mesh);
    for (functiontest::CReader *reader : {exposed, direct}) {
      SCOPED_TRACE(reader->GetName());
      const CDataSourceContext *source = reader->GetSource();
      ASSERT_NE(source, nullptr);
      const auto *value = dynamic_cast<const Float4x4 *>(source->GetValue());
      ASSERT_NE(value, nullptr);
      cputest::ExpectExact(*value, c.Expected);
    }
  }
}

} // namespace
