// RenderFrameEndToEndTest.cpp: three renderers in a chain, each drawing into
// its own smart render target, lent their textures by the render-target
// manager; one frame over the manager's ordered list, and a recompile.
#include "render/Renderer.h"

#include "image/DepthStencilTexture.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "render/RenderTargetManager.h"
#include "render/TextureContextData.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/render/FakeEngineTree.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeDeviceContext.h"
#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/FakeTextureData.h"
#include "tests/render/fakes/FakeWorkload.h"
#include "tests/render/fakes/LaterClassDoubles.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ContextOf;

// Under "/Engine": a fake device (800 x 600, one sample), the manager with
// "Workload0" = C, and renderers C -> B -> A (C depends on B, B on A), each
// drawing "/Engine/Sets" into its smart target "/Engine/Target<name>".
class CChainTree : public CFakeEngineTree {
public:
  // The manager lists just C; B and A reach its ordered list through the dependency collections.
  // One update scope spans the additions because a renderer names its target's path before that
  // target exists.
  CChainTree() : CFakeEngineTree({"C"}) {
    CUpdateScope scope;
    AddRendererInputs();
    AddRenderer("A", "");
    AddRenderer("B", "A");
    AddRenderer("C", "B");
  }

  // A renderer depending on the workload named (none when empty), whose
  // collection lists the target paths (no collection when null).
  CRenderer *AddBareRenderer(const std::string &name,
                             const std::string &dependency,
                             const std::vector<std::string> *targets) {
    CUpdateScope scope;
    CRenderer *renderer = CFakeEngineTree::AddRenderer(name);
    if (!dependency.empty()) {
      // Size 1 gives the single slot Workload0. A renderer without a dependency gets no such
      // child, so a test can still add one to it later.
      auto dependencies =
          std::make_unique<CWorkloadCollection>("Dependency", 1);
      dependencies->AddReferenceString("Workload0", "/Engine/" + dependency);
      renderer->AddChild(std::move(dependencies));
    }
    if (targets)
      AddTargetCollection(renderer, *targets);
    m_renderers[name] = renderer;
    return renderer;
  }

  // Renderer <name> drawing into its own target "Target<name>".
  void AddRenderer(const std::string &name, const std::string &dependency) {
    // The collection records this path before the target is created. The name passed to AddTarget
    // below has to match it, or the renderer's reference leads nowhere.
    const std::vector<std::string> targets{"/Engine/Target" + name};
    AddBareRenderer(name, dependency, &targets);
    m_targets[name] = AddTarget("Target" + name, name);
  }

  // Looks the context up on every call. The name has to be one already added, since operator[]
  // inserts a null component for an unknown one.
  CRendererContext *Renderer(const std::string &name) {
    return dynamic_cast<CRendererContext *>(ContextOf(m_renderers[name]));
  }
  // Covers the targets made by AddRenderer. Those a test makes with AddTarget directly are not in
  // the map and are looked up under the engine.
  C2DTextureBaseContext *Target(const std::string &name) {
    return dynamic_cast<C2DTextureBaseContext *>(ContextOf(m_targets[name]));
  }

  // The manager (and with it the renderers) first, the smart targets last.
  void CompileAll() {
    // Targets take their textures from the manager's assignments, so the manager has to be
    // compiled first. The asserts leave by a plain return, which is why this helper returns void;
    // a failure ends the helper, not the calling test.
    ASSERT_EQ(Manager()->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    for (const auto &[name, target] : m_targets)
      ASSERT_EQ(Target(name)->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED)
          << name;
  }

  // Non-owning pointers; the component tree owns what they point to.
  std::map<std::string, CRenderer *> m_renderers;
  std::map<std::string, CSmart2DRenderTarget *> m_targets;
};

// GoogleTest builds a new fixture, and so a new chain, for each test. Protected inheritance still
// gives the test bodies access to the tree helpers, as they are subclasses.
class RenderFrameEndToEndTest : public testing::Test, protected CChainTree {
protected:
  void Compile() { CompileAll(); }
};

// Levels explain the counts: A runs at 0, B at 1, C at 2. A target stays in use until the last
// workload that depends directly on its renderer, so TargetA covers 0 to 1, TargetB 1 to 2 and
// TargetC 2 alone. TargetC can reuse the texture of TargetA, hence two colour textures for three
// targets. Depth is needed just while its own renderer draws, so one depth texture serves all
// three.
TEST_F(RenderFrameEndToEndTest, OneFrameOverTheOrderedList) {
  Compile();
  CRenderTargetManagerContext *manager = Manager();

  // Two colour textures and one depth texture are made.
  std::vector<SFake2DTextureCall> colors, depths;
  // Any operation other than the colour one lands in depths, where the check of the operation name
  // below would expose an unexpected kind.
  for (const SFake2DTextureCall &call : TextureFactory()->TextureCalls)
    (call.Operation == "CreateColorTextureData" ? colors : depths)
        .push_back(call);
  ASSERT_EQ(colors.size(), 2u);
  for (const SFake2DTextureCall &call : colors) {
    EXPECT_EQ(call.TexelType, CTexelType::Color(SVectorType(ORVST_FLOAT, 4)));
    EXPECT_EQ(call.Resolution, (SSize{800, 600}));
    EXPECT_EQ(call.SampleCount, 1u);
    EXPECT_FALSE(call.MultisampledView);
    EXPECT_TRUE(call.Readable);
  }
  // Size and sample count equal those of the colour textures, but both flags are reversed: the
  // depth texture has the multisampled view even at one sample, and is not readable.
  ASSERT_EQ(depths.size(), 1u);
  EXPECT_EQ(depths[0].Operation, "CreateDepthTextureData");
  EXPECT_EQ(depths[0].TexelType,
            CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH));
  EXPECT_EQ(depths[0].Resolution, (SSize{800, 600}));
  EXPECT_EQ(depths[0].SampleCount, 1u);
  EXPECT_TRUE(depths[0].MultisampledView);
  EXPECT_FALSE(depths[0].Readable);

  // A and C hold one texture, B the other; each is the manager's entry.
  for (const char *name : {"A", "B", "C"}) {
    EXPECT_NE(Target(name)->GetContextData(), nullptr) << name;
    EXPECT_EQ(Target(name)->GetContextData(),
              manager->FindRenderTargetEntry(Target(name)))
        << name;
  }
  EXPECT_EQ(Target("A")->GetContextData(), Target("C")->GetContextData());
  EXPECT_NE(Target("A")->GetContextData(), Target("B")->GetContextData());
  C2DTextureContextData *depth = manager->FindRendererDepthEntry(Renderer("A"));
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(manager->FindRendererDepthEntry(Renderer("B")), depth);
  EXPECT_EQ(manager->FindRendererDepthEntry(Renderer("C")), depth);

  // Each renderer in order binds its target and the depth texture, then
  // clears and draws.
  std::vector<std::string> order;
  for (CWorkloadContext *workload : manager->GetOrderedWorkloads()) {
    const std::string name = workload->GetComponentName();
    order.push_back(name);
    SCOPED_TRACE(name);
    // Read before Execute so that the difference belongs to this workload; the device's counter
    // runs on through the frame.
    const unsigned binds = Device()->BindCount;
    ASSERT_TRUE(workload->Execute());
    EXPECT_EQ(Device()->BoundColorTargets, std::vector<C2DTextureContextData *>{
                                               Target(name)->GetContextData()});
    EXPECT_EQ(Device()->BoundDepthTarget, depth);
    // A and C share a texture, but B binds between them.
    EXPECT_EQ(Device()->BindCount, binds + 1);
    // The fake data records its calls by name. The exact two-entry list proves the order, clear
    // before draw, and also that this renderer has run once.
    auto *data =
        dynamic_cast<CFakeRendererData *>(Renderer(name)->GetRendererData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Calls, (std::vector<std::string>{"Clear depth stencil",
                                                     "RenderBatches"}));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
}

// Decompiling the manager drops the targets' textures; after the manager
// recompiles, each smart target holds the texture of the new assignment.
TEST_F(RenderFrameEndToEndTest, TargetsFollowARecompile) {
  Compile();
  Manager()->LowerState(ORVCS_RESOLVED);
  for (const char *name : {"A", "B", "C"}) {
    EXPECT_LT(Target(name)->GetState(), ORVCS_COMPILED) << name;
    EXPECT_EQ(Target(name)->GetContextData(), nullptr) << name;
  }
  // Cleared so that the count covers the second compile alone: again two colour textures and one
  // depth texture.
  TextureFactory()->TextureCalls.clear();
  Compile();
  EXPECT_EQ(TextureFactory()->TextureCalls.size(), 3u);
  for (const char *name : {"A", "B", "C"}) {
    EXPECT_NE(Target(name)->GetContextData(), nullptr) << name;
    EXPECT_EQ(Target(name)->GetContextData(),
              Manager()->FindRenderTargetEntry(Target(name)))
        << name;
  }
  ASSERT_TRUE(Renderer("C")->Execute());
  EXPECT_EQ(Device()->BoundColorTargets, std::vector<C2DTextureContextData *>{
                                             Target("C")->GetContextData()});
}

// A smart target that decompiles on its own forgets its texture; the
// manager keeps and still owns it, and the next compile takes it again.
TEST_F(RenderFrameEndToEndTest, ADecompiledTargetForgetsWithoutDeleting) {
  Compile();
  C2DTextureContextData *texture = Target("B")->GetContextData();
  ASSERT_NE(texture, nullptr);
  // Taken before the target is lowered. An unchanged count afterwards means that the target gave
  // up its pointer and deleted nothing, so the manager's entry checked next still points to a live
  // texture.
  const int live = CFakeTextureData::LiveCount();
  Target("B")->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(Target("B")->GetContextData(), nullptr);
  EXPECT_EQ(CFakeTextureData::LiveCount(), live);
  EXPECT_EQ(Manager()->FindRenderTargetEntry(Target("B")), texture);
  // The manager was not lowered, so its assignment stands and the target gets the same address
  // back instead of a new texture.
  ASSERT_EQ(Target("B")->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  EXPECT_EQ(Target("B")->GetContextData(), texture);
}

// Targets without a specific texel type meet under one key whatever their
// element byte: two of them at levels far enough apart share one texture.
// Each still fails its own compile.
TEST_F(RenderFrameEndToEndTest, UnspecifiedTargetsShareAKeyAndFail) {
  const std::vector<std::string> d{"/Engine/TD"}, x{"/Engine/TX"},
      e{"/Engine/TE"};
  AddBareRenderer("D", "", &d);
  AddTarget("TD", "D", SVectorType(ORVST_FLOAT, 0));
  AddBareRenderer("X", "D", &x);
  // TX keeps the default type, which is specified, so it falls under another key and is not
  // counted below.
  AddTarget("TX", "X");
  AddBareRenderer("E", "X", &e);
  AddTarget("TE", "E", SVectorType(ORVST_HALF, 0));
  {
    // This link brings D, X and E into the manager's pipeline, since C is the one entry listed and
    // A is the end of its chain.
    CUpdateScope scope;
    auto dependencies = std::make_unique<CWorkloadCollection>("Dependency", 1);
    dependencies->AddReferenceString("Workload0", "/Engine/E");
    m_renderers["A"]->AddChild(std::move(dependencies));
  }
  // The manager itself compiles and assigns a texture to the unspecified targets. The refusal
  // comes later, from the targets.
  ASSERT_EQ(Manager()->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);

  int unspecified = 0;
  // Each call adds 0 or 1. A sum of 2 would mean that the element types float and half had split
  // the key.
  for (const SFake2DTextureCall &call : TextureFactory()->TextureCalls)
    unspecified += call.Operation == "CreateColorTextureData" &&
                   !call.TexelType.IsSpecified();
  EXPECT_EQ(unspecified, 1);
  auto *td = dynamic_cast<C2DTextureBaseContext *>(
      ContextOf(FindChild(m_pEngine, "TD")));
  auto *te = dynamic_cast<C2DTextureBaseContext *>(
      ContextOf(FindChild(m_pEngine, "TE")));
  ASSERT_NE(td, nullptr);
  ASSERT_NE(te, nullptr);
  EXPECT_NE(Manager()->FindRenderTargetEntry(td), nullptr);
  EXPECT_EQ(Manager()->FindRenderTargetEntry(td),
            Manager()->FindRenderTargetEntry(te));
  // Both targets have a manager entry by now, yet neither may hold a texture after its failed
  // compile.
  for (C2DTextureBaseContext *context : {td, te}) {
    try {
      context->RaiseState(ORVCS_COMPILED);
      ADD_FAILURE() << "no exception";
    } catch (const CCausalException &exception) {
      EXPECT_NE(exception.FormatCauses().find(
                    "The render target does not have a specific texel type "
                    "set."),
                std::string::npos);
    }
    EXPECT_EQ(context->GetContextData(), nullptr);
  }
}

// The compile failures of smart targets, depth-stencil textures and
// read-write data, each in a fresh chain tree.
TEST(TextureCompileMessages, Reasons) {
  // Opening lines of the expected messages. They contain the path, so a case has to create its
  // component under exactly that name. The read-write text stops before the path because its two
  // cases compile components at different paths.
  const std::string smart =
      "Failed to compile the smart 2D render target context at /Engine/T.";
  const std::string target =
      "Failed to compile the 2D render target context at /Engine/T.";
  const std::string depth =
      "Failed to compile the depth stencil texture context at path "
      "/Engine/Depth.";
  const std::string readWrite =
      "Failed to compile the read write texture context at path ";
  // Declared ahead of the cases because the lambdas capture them by reference and run later, in
  // the loop.
  const std::vector<std::string> onlyT{"/Engine/T"};
  const std::vector<std::string> threeOthers{
      "/Engine/TargetA", "/Engine/TargetB", "/Engine/TargetC"};
  struct SCase {
    const char *Name;
    // Builds the case and gives the component whose context compiles.
    std::function<CComponent *(CChainTree &)> Build;
    std::string Text;
    std::string Reason;
  } cases[] = {
      {"no collection",
       [](CChainTree &t) {
         // Nothing listed depends on D, so it stays outside the manager's pipeline; what stops T
         // is that D has no collection.
         t.AddBareRenderer("D", "", nullptr);
         return t.AddTarget("T", "D");
       },
       smart,
       "The bound workload context at /Engine/D does not use any "
       "render targets."},
      {"missing from a collection of three",
       [&](CChainTree &t) {
         t.AddBareRenderer("D", "", &threeOthers);
         return t.AddTarget("T", "D");
       },
       smart,
       "The bound workload context at /Engine/D uses 3 render "
       "targets, but none of them is the one being compiled."},
      {"manager on another device",
       [&](CChainTree &t) {
         // OtherManager sits on the device Other while T stays on the first one, which is the
         // mismatch wanted. D gives OtherManager an entry, and is rebound to it because a manager
         // refuses a workload that binds a different manager.
         t.AddDevice("Other");
         CRenderer *other = t.AddBareRenderer("D", "", nullptr);
         t.AddManager("OtherManager", {"D"}, "Other");
         CSmart2DRenderTarget *made = t.AddTarget("T", "A");
         CUpdateScope scope;
         other->AddReferenceString("RenderTargetManager",
                                   "/Engine/OtherManager");
         made->AddReferenceString("RenderTargetManager",
                                  "/Engine/OtherManager");
         // A has to list T beside TargetA, so that neither of the two reasons above, no collection
         // or a collection without T, applies.
         t.m_renderers["A"]->AddChild(std::make_unique<CRenderTargetCollection>(
             "RenderTargetCollection", 2));
         auto *collection = dynamic_cast<CParentComponent *>(
             FindChild(t.m_renderers["A"], "RenderTargetCollection"));
         collection->AddReferenceString("RenderTarget0", "/Engine/TargetA");
         collection->AddReferenceString("RenderTarget1", "/Engine/T");
         return made;
       },
       smart,
       "The bound render target manager does not use the same device "
       "context as the render target."},
      {"no manager entry",
       [&](CChainTree &t) {
         // D lists T, but the manager orders just C and what C depends on. D is neither, so no
         // texture is requested for T.
         t.AddBareRenderer("D", "", &onlyT);
         return t.AddTarget("T", "D");
       },
       smart,
       "The bound render target manager does not reference a "
       "pipeline making use of this render target."},
      {"unspecified texel type",
       [&](CChainTree &t) {
         // Apart from the type this is the setup of the case before, where the manager has no
         // entry for T. The type is therefore judged before that entry is looked for, and the same
         // holds for the read-write cases below.
         t.AddBareRenderer("D", "", &onlyT);
         return t.AddTarget("T", "D", SVectorType(ORVST_FLOAT, 0));
       },
       target,
       "The render target does not have a specific texel type set. "
       "This is mandatory for render targets."},
      {"neither rendering nor read-write",
       [&](CChainTree &t) {
         // A renderer refuses such a target; another workload takes it.
         CUpdateScope scope;
         auto workload = std::make_unique<CFakeWorkload>(
             "D", "/Engine/Device", "/Engine/RenderTargetManager");
         workload->AddChild(std::make_unique<CRenderTargetCollection>(
             "RenderTargetCollection", 1));
         // The collection is reached by name because AddChild took its pointer. This has to happen
         // before the workload is moved into the tree, as workload.get() is null from then on.
         dynamic_cast<CParentComponent *>(
             FindChild(workload.get(), "RenderTargetCollection"))
             ->AddReferenceString("RenderTarget0", "/Engine/T");
         t.m_pEngine->AddChild(std::move(workload));
         return t.AddTarget("T", "D", SVectorType(ORVST_FLOAT, 4), false,
                            false);
       },
       target,
       "Neither rendering nor read write access are enabled for this "
       "render target. Therefore it can never be filled with data. "
       "This is not allowed."},
      {"read-write without data",
       [&](CChainTree &t) {
         t.AddBareRenderer("D", "", &onlyT);
         CSmart2DRenderTarget *made = t.AddTarget("T", "D");
         // Set by hand after creation, so the flag is on while T has no data child. AddTarget
         // supplies that child when asked for read-write access, as the next case relies on.
         made->SupportReadWrite = true;
         return made;
       },
       target,
       "It supports read write access but does not have read write "
       "texture data bound."},
      {"read-write data of another target",
       [&](CChainTree &t) {
         t.AddBareRenderer("D", "", &onlyT);
         // U serves as the owner of a foreign data child and is in no collection. T's reference is
         // pointed at that child, so data is bound but does not belong to T.
         t.AddTarget("U", "D", SVectorType(ORVST_FLOAT, 4), true, true);
         CSmart2DRenderTarget *made =
             t.AddTarget("T", "D", SVectorType(ORVST_FLOAT, 4), true, true);
         CUpdateScope scope;
         made->AddReferenceString("ReadWriteTextureData",
                                  "/Engine/U/ReadWriteTextureData");
         return made;
       },
       target,
       "The bound read write texture data is not in a mutual binding "
       "with this context (i.e. it is not its child)."},
      {"depth texture its renderer does not bind",
       [](CChainTree &t) {
         CUpdateScope scope;
         // The texture names A as its renderer, but A gets no reference back, so the binding runs
         // one way.
         auto made = std::make_unique<CSmart2DDepthStencilTexture>(
             "Depth", SSize{800, 600}, 1, "/Engine/A",
             "/Engine/RenderTargetManager", "/Engine/Device");
         CComponent *raw = made.get();
         t.m_pEngine->AddChild(std::move(made));
         return raw;
       },
       depth,
       "The bound renderer is not in a mutual binding with this depth "
       "stencil texture."},
      {"depth texture of a colour type",
       [](CChainTree &t) {
         CUpdateScope scope;
         auto made = std::make_unique<CSmart2DDepthStencilTexture>(
             "Depth", SSize{800, 600}, 1, "/Engine/A",
             "/Engine/RenderTargetManager", "/Engine/Device");
         // The type is the fault under test. The reference added to A below makes the binding
         // mutual, which rules out the reason of the case before.
         made->TexelType = CTexelType::Color(SVectorType(ORVST_FLOAT, 4));
         CComponent *raw = made.get();
         t.m_pEngine->AddChild(std::move(made));
         t.m_renderers["A"]->AddReferenceString("DepthStencilTexture",
                                                "/Engine/Depth");
         return raw;
       },
       depth,
       "The component does not provide an acceptable depth stencil "
       "texel type."},
      {"read-write data under a rendering-only target",
       [](CChainTree &t) {
         CUpdateScope scope;
         // Without an argument the data takes the name ReadWriteTextureData, as the expected path
         // shows, so its name is right and TargetA's lack of read-write support is what fails.
         auto made = std::make_unique<CReadWriteTextureData>();
         CComponent *raw = made.get();
         t.m_targets["A"]->AddChild(std::move(made));
         return raw;
       },
       readWrite + "/Engine/TargetA/ReadWriteTextureData.",
       "The bound render target does not support read write access."},
      {"second read-write data",
       [](CChainTree &t) {
         CUpdateScope scope;
         CSmart2DRenderTarget *owner = t.m_targets["A"];
         owner->SupportReadWrite = true;
         // The first child has the default name and fills the target's one place for such data.
         // Extra is the component returned, and so the one compiled.
         owner->AddChild(std::make_unique<CReadWriteTextureData>());
         auto made = std::make_unique<CReadWriteTextureData>("Extra");
         CComponent *raw = made.get();
         owner->AddChild(std::move(made));
         return raw;
       },
       readWrite + "/Engine/TargetA/Extra.",
       "The bound render target is not in a mutual binding with this read "
       "write texture data. Each render target with read write support must "
       "have exactly one child of type CReadWriteTextureData named "
       "ReadWriteTextureData."},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The builds change references and children of the chain itself, so a tree cannot serve two
    // cases.
    CChainTree tree;
    CContext *context = ContextOf(c.Build(tree));
    ASSERT_NE(context, nullptr);
    try {
      context->RaiseState(ORVCS_COMPILED);
      ADD_FAILURE() << "no exception";
    } catch (const CCausalException &exception) {
      // Joining text and reason requires both to stand in the same cause. The search allows for
      // other causes before or after them.
      EXPECT_NE(exception.FormatCauses().find(c.Text + "\nReason: " + c.Reason),
                std::string::npos)
          << exception.FormatCauses();
    }
    EXPECT_LT(context->GetState(), ORVCS_COMPILED);
    // The cast lets contexts that are not 2D textures pass; for the rest, a failed compile must
    // leave no texture behind.
    if (auto *texture = dynamic_cast<C2DTextureBaseContext *>(context)) {
      EXPECT_EQ(texture->GetContextData(), nullptr);
    }
  }
}

} // namespace
