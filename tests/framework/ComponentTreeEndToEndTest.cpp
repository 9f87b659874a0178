// ComponentTreeEndToEndTest.cpp: a tree built, edited, searched and copied
// the way the engine builds its own.
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives one tree through a whole working life: build, rename, move, replace, resolve, clone. The
// steps depend on each other, because later lookups and listings expect the names and places that
// the earlier edits left behind. AddExpected hands ownership to the parent and returns a plain
// pointer, which stays usable only while the tree keeps that child.
template <class T>
T *AddExpected(CParentComponent &parent, std::unique_ptr<T> child) {
  T *raw = child.get();
  EXPECT_TRUE(parent.AddChild(std::move(child)));
  return raw;
}

TEST(ComponentTreeEndToEnd, BuildEditResolveAndClone) {
  CRoot root("Root");
  CPlainParentComponent *engine =
      AddExpected(root, std::make_unique<CPlainParentComponent>("Engine"));
  CPlainParentComponent *application = AddExpected(
      *engine, std::make_unique<CPlainParentComponent>("Application"));
  CDefinitionParentComponent *definition = AddExpected(
      root, std::make_unique<CDefinitionParentComponent>("Definition"));
  AddExpected(*definition, std::make_unique<CPlainParentComponent>("Camera"));
  AddExpected(*definition, std::make_unique<CPlainParentComponent>("Model"));
  CPlainParentComponent *world =
      AddExpected(root, std::make_unique<CPlainParentComponent>("World"));
  ASSERT_TRUE(world->AddReferenceString("Camera", "/Definition/Camera"));
  // The path is given as seen from the application: Parent is Engine, the next Parent is the root,
  // then World.
  ASSERT_TRUE(application->AddReferenceString("Scene", "Parent/Parent/World"));
  ASSERT_TRUE(
      application->AddBaseReference(CComponentPath("/Definition/Model"), 0));
  // Application has no child Window, and the add still succeeds: a reference stores a path and
  // does not need its target to exist.
  ASSERT_TRUE(engine->AddReferenceCString("Window", "Application/Window"));

  // Rename, move and replace.
  CComponent *camera = FindChild(definition, "Camera");
  ASSERT_TRUE(camera->SetName("MainCamera"));
  EXPECT_EQ(camera->GetPathString(), "/Definition/MainCamera");
  CComponent *model = FindChild(definition, "Model");
  ASSERT_TRUE(model->SetParent(world));
  EXPECT_EQ(model->GetPathString(), "/World/Model");
  // World already holds a reference named Camera. The new folder takes its place, which the
  // failing cast on the next line confirms.
  AddExpected(*world, std::make_unique<CPlainParentComponent>("Camera"));
  EXPECT_EQ(dynamic_cast<CReference *>(FindChild(world, "Camera")), nullptr);
  ASSERT_TRUE(world->AddChildWithUniqueName(
      std::make_unique<CPlainParentComponent>("Model")));
  // Model was moved under World above, so the second Model gets the first free number, 000.
  EXPECT_NE(FindChild(world, "Model_000"), nullptr);
  // Zero means that every update opened by the edits above was also closed.
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);

  // Resolve from the application.
  EXPECT_EQ(ResolveComponentPath(application,
                                 CComponentPath("Parent/Parent/Definition")),
            definition);
  EXPECT_EQ(ResolveComponentPath(application, CComponentPath("/World/Model")),
            model);
  std::string failed;
  EXPECT_EQ(ResolveComponentPath(application,
                                 CComponentPath("/Definition/Camera"), nullptr,
                                 &failed),
            nullptr);
  // Definition is found, but its child is now MainCamera, so the step reported as failed is the
  // old name.
  EXPECT_EQ(failed, "Camera");

  // Clone the engine.
  std::unique_ptr<CComponent> copy(CloneComponent(engine));
  ASSERT_NE(copy, nullptr);
  std::string original;
  std::string cloned;
  engine->ListTree(original, nullptr, "", "");
  copy->ListTree(cloned, nullptr, "", "");
  EXPECT_EQ(cloned, original);
  // Children are numbered in name order, not in the order they were added: Base0 comes before
  // Scene although Scene was added first.
  EXPECT_EQ(original, " Engine (class CPlainParentComponent)\n"
                      " 1. Application (class CPlainParentComponent)\n"
                      "  1.1. Base0 (class CReference)\n"
                      "  1.2. Scene (class CReference)\n"
                      " 2. Window (class CReference)\n");
  auto *scene = dynamic_cast<CReference *>(
      ResolveComponentPath(copy.get(), CComponentPath("Application/Scene")));
  ASSERT_NE(scene, nullptr);
  // Stored paths start at the reference itself, hence one Parent more than the text passed in.
  EXPECT_EQ(scene->GetPath().ToString(), "Parent/Parent/Parent/World");
  auto *base = dynamic_cast<CReference *>(
      ResolveComponentPath(copy.get(), CComponentPath("Application/Base0")));
  ASSERT_NE(base, nullptr);
  // Moving the model to World did not rewrite this path; references keep their text.
  EXPECT_EQ(base->GetPath().ToString(), "/Definition/Model");

  // The whole tree, listed before and after a copy of the root.
  std::unique_ptr<CComponent> rootCopy(CloneComponent(&root));
  std::string rootListing;
  std::string rootCopyListing;
  root.ListTree(rootListing, nullptr, "", "");
  rootCopy->ListTree(rootCopyListing, nullptr, "", "");
  EXPECT_EQ(rootCopyListing, rootListing);
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

} // namespace
