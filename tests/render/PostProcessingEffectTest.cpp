// PostProcessingEffectTest.cpp: the effect instantiators: the render-target
// collection of a post-processing effect, the references they set and their
// archive layouts.
#include "render/PostProcessingEffect.h"

#include "image/RenderTargetCollection.h"

#include "framework/ContextLookup.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ChildNames;

// Tests the effect components, which keep their settings as named children: references that the
// setters write, and for a post-processing effect a render-target collection as well. The tests
// build effects, on their own or in a small tree, and then compare child names, reference paths
// and resolved contexts. EffectReferencePath reads back the path a setter stored, or gives a
// placeholder text when the child is not a reference, so a mismatch shows in the comparison
// instead of crashing.
std::string EffectReferencePath(const CParentComponent &parent,
                                const std::string &name) {
  const auto *reference =
      dynamic_cast<const CReference *>(FindChild(&parent, name));
  return reference ? reference->GetPath().ToString() : "<none>";
}

// Follows the collection's single entry through the contexts, from the effect to the collection,
// to RenderTarget0 and through that reference, and expects to arrive at the effect's own
// RenderTarget child.
TEST(PostProcessingEffect, CollectionTargetsTheEffectsRenderTarget) {
  auto root = std::make_unique<CRoot>("R");
  CPostProcessingEffect *effect = nullptr;
  CComponent *target = nullptr;
  {
    // The scope ends with this block, so the tree is complete and its updates are closed before
    // contexts are looked up below.
    CUpdateScope scope;
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    // This is the component that the effect's default path, "/Definition/PostProcessingEffect",
    // refers to.
    definitions->AddChild(
        std::make_unique<CPlainParentComponent>("PostProcessingEffect"));
    root->AddChild(std::move(definitions));
    auto newEffect = std::make_unique<CPostProcessingEffect>("Blur");
    effect = newEffect.get();
    // The collection comes from the constructor: it is there before the effect has a parent or a
    // render target.
    ASSERT_EQ(ChildNames(*effect),
              std::vector<std::string>{"RenderTargetCollection"});
    auto newTarget = std::make_unique<CPlainParentComponent>("RenderTarget");
    target = newTarget.get();
    effect->AddChild(std::move(newTarget));
    root->AddChild(std::move(newEffect));
  }
  EXPECT_EQ(effect->GetPath().ToString(), "/Definition/PostProcessingEffect");
  const auto *collection = dynamic_cast<const CRenderTargetCollection *>(
      FindChild(effect, "RenderTargetCollection"));
  ASSERT_NE(collection, nullptr);
  ASSERT_EQ(collection->GetElementCount(), 1u);
  EXPECT_EQ(collection->GetEntryBinding(0)->GetName(), "RenderTarget0");
  EXPECT_EQ(ChildNames(*collection), std::vector<std::string>{"RenderTarget0"});

  CContext *effectContext =
      FindChildContext(root->GetRootContext(), "Blur", true, nullptr);
  CContext *collectionContext =
      FindChildContext(effectContext, "RenderTargetCollection", true, nullptr);
  CContext *reference =
      FindChildContext(collectionContext, "RenderTarget0", true, nullptr);
  // The context found so far is that of the reference itself; dereferencing it leads to the
  // component it points at.
  CContext *resolved = DereferenceContext(reference, true, nullptr);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(resolved->GetComponent(), target);
}

// Calls each setter twice to show that the second path replaces the first and no second child is
// added.
TEST(PostProcessingEffect, SettersKeepTheLastPath) {
  CPostProcessingEffect effect("Effect");
  CPostComputeEffect compute("Compute", "/Definition/PostComputeEffect");
  struct SCase {
    std::string Name;
    CParentComponent *Owner;
    std::function<bool(const CComponentPath &)> Set;
  };
  // The lambdas hold effect and compute by reference, so both have to outlive this table.
  const std::vector<SCase> cases = {
      {"SourceWorkload", &effect,
       [&](const CComponentPath &path) {
         return effect.SetSourceWorkload(path);
       }},
      {"FragmentColor", &effect,
       [&](const CComponentPath &path) {
         return effect.SetFragmentColor(path);
       }},
      {"OutReadWriteTexture", &compute,
       [&](const CComponentPath &path) {
         return compute.SetOutReadWriteTexture(path);
       }},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Name);
    EXPECT_TRUE(each.Set("/Scene/First"));
    EXPECT_TRUE(each.Set("/Scene/Second"));
    EXPECT_EQ(EffectReferencePath(*each.Owner, each.Name), "/Scene/Second");
  }
  // The names come in alphabetical order, not in the order of the calls: SourceWorkload was set
  // first but is listed last. The collection is the constructor's.
  EXPECT_EQ(ChildNames(effect),
            (std::vector<std::string>{"FragmentColor", "RenderTargetCollection",
                                      "SourceWorkload"}));
  // A compute effect starts without a collection, so its one setter accounts for its only child.
  EXPECT_EQ(ChildNames(compute),
            std::vector<std::string>{"OutReadWriteTexture"});
}

// Deleting removes the collection and leaves the other children alone. A second call finds nothing
// to delete and changes nothing.
TEST(PostProcessingEffect, DeleteRenderTargetCollection) {
  CPostProcessingEffect effect("Effect");
  effect.SetSourceWorkload("/Scene/Renderer");
  effect.DeleteRenderTargetCollection();
  EXPECT_EQ(ChildNames(effect), std::vector<std::string>{"SourceWorkload"});
  effect.DeleteRenderTargetCollection();
  EXPECT_EQ(ChildNames(effect), std::vector<std::string>{"SourceWorkload"});
}

// Checks the defaults of both effect types, then copies one of each and compares name, path and
// children. By default the post-processing effect has a definition path while the compute effect's
// path is empty.
TEST(PostProcessingEffect, ArchiveRoundTrips) {
  const CPostProcessingEffect loadedEffect;
  const CPostComputeEffect loadedCompute;
  EXPECT_EQ(loadedEffect.GetName(), "PostProcessingEffect");
  EXPECT_EQ(loadedEffect.GetPath().ToString(),
            "/Definition/PostProcessingEffect");
  EXPECT_EQ(loadedCompute.GetName(), "PostComputeEffect");
  EXPECT_EQ(loadedCompute.GetPath().ToString(), "");

  CPostProcessingEffect effect("Glow", "/Definition/Glow");
  effect.SetSourceWorkload("/Scene/Renderer");
  // Without its collection the effect differs from a newly constructed one, so a copy that kept
  // the constructor's children would be noticed.
  effect.DeleteRenderTargetCollection();
  std::unique_ptr<CComponent> copy(CopyComponentTree(&effect));
  auto *effectCopy = dynamic_cast<CPostProcessingEffect *>(copy.get());
  ASSERT_NE(effectCopy, nullptr);
  EXPECT_EQ(effectCopy->GetName(), "Glow");
  EXPECT_EQ(effectCopy->GetPath().ToString(), "/Definition/Glow");
  // The loaded children replace those the loading constructor made.
  EXPECT_EQ(ChildNames(*effectCopy),
            std::vector<std::string>{"SourceWorkload"});

  CPostComputeEffect compute("Pass", "/Definition/PostComputeEffect");
  compute.SetOutReadWriteTexture("/Scene/Target");
  // The reset destroys the first copy, so effectCopy must not be used from here on.
  copy.reset(CopyComponentTree(&compute));
  auto *computeCopy = dynamic_cast<CPostComputeEffect *>(copy.get());
  ASSERT_NE(computeCopy, nullptr);
  EXPECT_EQ(computeCopy->GetName(), "Pass");
  EXPECT_EQ(computeCopy->GetPath().ToString(), "/Definition/PostComputeEffect");
  EXPECT_EQ(EffectReferencePath(*computeCopy, "OutReadWriteTexture"),
            "/Scene/Target");
}

} // namespace
