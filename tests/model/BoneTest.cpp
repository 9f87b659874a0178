// BoneTest.cpp: bones in a skeleton: the compile check against the parent's
// named elements, adding child bones, and the archive layout.
#include "model/Bone.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/model/AnimationFixture.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using testsupport::AddChildTo;
using testsupport::CompileFailure;

namespace {

// A skeleton with one top bone, "RootBone", is built by the fixture, and the tests hang further
// bones below it. They add children either with the generic AddChildTo or with AddChildBone, then
// look up contexts by path and compile them, where an empty text from CompileFailure means
// success. Additions sit in a CUpdateScope; where contexts are compiled afterwards, that scope has
// already closed. The last two tests need no skeleton and examine a free-standing bone's bindings
// and its archive round trip.
class Bones : public animationtest::SkeletonTest {
protected:
  void Populate() override {
    top = AddChildTo(*skeleton, std::make_unique<CBone>("RootBone"));
  }

  // Non-owning: the unique_ptr was handed over to AddChildTo.
  CBone *top = nullptr;
};

TEST_F(Bones, TopBoneCompiles) {
  EXPECT_EQ(CompileFailure(ContextAt("/Skeleton/RootBone")), "");
}

// The folder above the root bone is no bone: the root bone's "Parent"
// stays unbound without a report, while a bone under a bone binds it.
TEST_F(Bones, OnlyABoneIsBoundAsParent) {
  {
    CUpdateScope scope;
    EXPECT_TRUE(top->AddChildBone(std::make_unique<CBone>("Arm")));
  }
  CContext *rootBone = ContextAt("/Skeleton/RootBone");
  CContext *arm = ContextAt("/Skeleton/RootBone/Arm");
  ASSERT_EQ(CompileFailure(arm), "");
  ASSERT_EQ(CompileFailure(rootBone), "");
  // The table is static, so one index finds the "Parent" slot in both contexts.
  const std::uint32_t parent = CBone::GetStaticBindingTable().Parent.GetIndex();
  ASSERT_LT(parent, rootBone->GetBoundContexts().size());
  // An unbound optional binding keeps its slot as null; the list does not get shorter.
  EXPECT_EQ(rootBone->GetBoundContexts()[parent], nullptr);
  ASSERT_LT(parent, arm->GetBoundContexts().size());
  EXPECT_EQ(arm->GetBoundContexts()[parent], rootBone);
  for (const std::string &line : Log().Messages())
    EXPECT_EQ(line.find("optional binding"), std::string::npos) << line;
}

TEST_F(Bones, ChildMustBeANamedElement) {
  {
    CUpdateScope scope;
    AddChildTo(*top, std::make_unique<CBone>("Arm"));
  }
  // The bone exists in the tree but is not registered as an element of its parent.
  EXPECT_NE(CompileFailure(ContextAt("/Skeleton/RootBone/Arm")), "");
  {
    CUpdateScope scope;
    // Reusing the name "Arm" succeeds and leaves exactly one element, which now compiles.
    EXPECT_TRUE(top->AddChildBone(std::make_unique<CBone>("Arm")));
  }
  EXPECT_EQ(top->GetElementCount(), 1u);
  EXPECT_EQ(top->GetChildName(0), "Arm");
  EXPECT_EQ(CompileFailure(ContextAt("/Skeleton/RootBone/Arm")), "");
}

TEST_F(Bones, RefusedChildBonesLeaveNothingBehind) {
  CUpdateScope scope;
  EXPECT_FALSE(top->AddChildBone(nullptr));
  // Numbered element names cannot be registered under the bone's name.
  for (const char *name : {"Child12", "Child345"}) {
    EXPECT_FALSE(top->AddChildBone(std::make_unique<CBone>(name))) << name;
    // A refusal must undo both halves, the element entry and the child itself.
    EXPECT_EQ(top->GetElementCount(), 0u) << name;
    EXPECT_EQ(FindChild(top, name), nullptr) << name;
  }
}

TEST(Bone, TableAndElementBindings) {
  CUpdateScope scope;
  const CBone::CBoneTable &table = CBone::GetStaticBindingTable();
  ASSERT_EQ(table.GetOwnBindings().size(), 1u);
  const CContextBinding *parent = table.GetOwnBindings()[0];
  EXPECT_EQ(parent->GetName(), "Parent");
  EXPECT_TRUE(parent->IsOptional());
  EXPECT_EQ(parent->GetRequiredState(), ORVCS_COMPILED);
  CBone bone("B");
  // This prefix followed by digits gives the numbered names that AddChildBone refuses, such as
  // "Child12".
  EXPECT_EQ(bone.GetDefaultNamePrefix(), "Child");
  std::unique_ptr<CContextBinding> element(
      bone.CreateNamedElementBinding("Arm"));
  EXPECT_EQ(element->GetName(), "Arm");
  EXPECT_FALSE(element->IsOptional());
  // The child asks for a compiled parent, the parent only for a resolved child, so they do not
  // both demand a compiled partner.
  EXPECT_EQ(element->GetRequiredState(), ORVCS_RESOLVED);
}

TEST(Bone, ArchiveKeepsTheMatrixAndLoadsNamedBone) {
  CUpdateScope scope;
  CMatrix4x4 matrix;
  // Both cells lie off the diagonal, so a transposed load would move them to [0][3] and [1][0] and
  // fail.
  matrix.m[3][0] = 3.0f;
  matrix.m[0][1] = 0.5f;
  std::unique_ptr<CComponent> bone(new CBone("Hand", matrix));
  const std::unique_ptr<CComponent> owner = animationtest::TextRoundTrip(*bone);
  CComponent *loaded = owner.get();
  auto *loadedBone = dynamic_cast<CBone *>(loaded);
  ASSERT_NE(loadedBone, nullptr);
  EXPECT_EQ(loadedBone->GetName(), "Hand");
  EXPECT_EQ(loadedBone->GetRestingBoneToParentSpace().m[3][0], 3.0f);
  EXPECT_EQ(loadedBone->GetRestingBoneToParentSpace().m[0][1], 0.5f);
}

} // namespace
