// RendererTest.cpp: the renderer context's compile reasons, its frame
// (binding, clearing and drawing) and the targets the render-target manager
// lends to its collection.
#include "render/Renderer.h"

#include "image/DepthStencilTexture.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "render/ConstantManager.h"
#include "render/RenderTargetManager.h"

#include "framework/BindingLookup.h"
#include "framework/Constant.h"
#include "framework/FunctionEvaluation.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/render/FakeEngineTree.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeDeviceContext.h"
#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/LaterClassDoubles.h"
#include "tests/render/fakes/TestCamera.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// ReasonAfter looks for the cause that follows this text, so it must agree with the renderer's
// message, including the path "/Engine/Renderer".
const std::string kRendererFailure =
    "Failed to compile the renderer context at /Engine/Renderer.";

typedef CVectorValue<4, 4> CColor;
typedef CArrayValue<CVectorValue<4, 4>> CColors;

using testsupport::ContextOf;

CColor Color(float r, float g, float b, float a) {
  CColor color;
  color[0] = r;
  color[1] = g;
  color[2] = b;
  color[3] = a;
  return color;
}

// The reason given right after the renderer's own failure text.
std::string RendererReasonOf(const CCausalException &exception) {
  return ReasonAfter(exception, kRendererFailure);
}

// Under "/Engine": a fake device (800 x 600, one sample), the manager with
// "Workload0" = "/Engine/Renderer", a batch set on the device, a shader
// output binding and the renderer drawing the batch set.
class CRendererTree : public CFakeEngineTree {
public:
  // The name given to the base becomes the manager's workload, so it has to match the name passed
  // to AddRenderer below; otherwise raising the manager would not reach this renderer.
  CRendererTree() : CFakeEngineTree({"Renderer"}) {
    CUpdateScope scope;
    m_pSets = AddRendererInputs();
    m_pRenderer = AddRenderer("Renderer");
  }

  // "/Engine/Background" holding the value, bound as "BackgroundColor".
  template <class V> void SetBackground(const V &value) {
    CUpdateScope scope;
    m_pEngine->AddChild(std::make_unique<CConstant<V>>("Background", value));
    m_pRenderer->AddReferenceString("BackgroundColor", "/Engine/Background");
  }

  // Smart targets "/Engine/Target<i>" (800 x 600, 4 x float, one sample)
  // in the renderer's child "RenderTargetCollection", which the renderer
  // finds by its name.
  void AddTargets(std::uint32_t count, bool rendering = true) {
    // The last two arguments are opposites, so a target made with rendering set to false gets the
    // other flag instead. Targets are appended in creation order, which later tests rely on when
    // they compare textures and colours by position. A count of 0 still creates the collection,
    // with no entries.
    for (CSmart2DRenderTarget *target :
         CFakeEngineTree::AddTargets(m_pRenderer, count, rendering, !rendering))
      m_vTargets.push_back(target);
  }

  CRendererContext *Renderer() {
    return dynamic_cast<CRendererContext *>(ContextOf(m_pRenderer));
  }
  CFakeRendererFactoryContext *RendererFactory() {
    return dynamic_cast<CFakeRendererFactoryContext *>(
        ContextOf(FindChild(m_pDevice, "RendererFactory")));
  }
  // Looks the data up again on each call, as a failed compile leaves none. The result is null
  // then, but the renderer's context itself must exist, because it is dereferenced unchecked.
  CFakeRendererData *Data() {
    return dynamic_cast<CFakeRendererData *>(Renderer()->GetRendererData());
  }

  // Compiles the manager, and so the renderer before it.
  CRendererContext *Compile() {
    // Raising the manager rather than the renderer matters: it lets the manager hand out depth and
    // colour textures. A test that raises only the renderer gets a compiled renderer whose targets
    // have no data, as ATargetWithoutDataSkipsTheFrame shows.
    EXPECT_EQ(Manager()->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    CRendererContext *renderer = Renderer();
    EXPECT_EQ(renderer->GetState(), ORVCS_COMPILED);
    return renderer;
  }

  CSimpleBatchSet *m_pSets = nullptr;
  CRenderer *m_pRenderer = nullptr;
  std::vector<CSmart2DRenderTarget *> m_vTargets;
};

// Being the tree itself, the fixture gives each test one fresh tree. Tests that run several cases
// build a local CRendererTree per case, so that changes made for one case cannot reach the next.
class RendererTest : public testing::Test, protected CRendererTree {};

TEST_F(RendererTest, CompileReasons) {
  enum ECase { Scalar, OtherDevice, NoRendering, NullData, InvalidData };
  struct SCase {
    const char *Name;
    ECase Kind;
    std::string Reason;
  } cases[] = {
      {"scalar background", Scalar,
       "A data source for the background color is bound, but it does not "
       "provide a value of type CVectorValue<4> or "
       "CArrayValue<CVectorValue<4>>."},
      {"batch set on another device", OtherDevice,
       "The bound batch set must have the same device bound as the "
       "renderer, but it differs."},
      {"target without rendering", NoRendering,
       "One of the bound render targets does not actually admit rendering "
       "to it."},
      {"null renderer data", NullData,
       "The factory of the bound device failed to provide a "
       "backend-specific renderer."},
      {"invalid renderer data", InvalidData,
       "The factory of the bound device failed to provide a "
       "backend-specific renderer."},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The case works on this local tree; the one the fixture inherits stays unused in this test.
    CRendererTree tree;
    switch (c.Kind) {
    case Scalar:
      tree.SetBackground(CScalarValue<4>(1.0f));
      break;
    case OtherDevice: {
      // Only the batch set moves to the second device. The renderer keeps "/Engine/Device", so the
      // two differ.
      CUpdateScope scope;
      tree.AddDevice("Other");
      tree.m_pSets->AddReferenceString("Device", "/Engine/Other");
      break;
    }
    case NoRendering:
      tree.AddTargets(1, false);
      break;
    case NullData:
    case InvalidData:
      // Both kinds share the setup and the expected reason: the renderer must turn down a null
      // pointer and an invalid data object alike.
      tree.RendererFactory()->RaiseState(ORVCS_COMPILED);
      tree.RendererFactory()->Result =
          c.Kind == NullData ? EFakeResult::Null : EFakeResult::Invalid;
      break;
    }
    CRendererContext *renderer = tree.Renderer();
    try {
      renderer->RaiseState(ORVCS_COMPILED);
      // Reached only when RaiseState returns normally. Without it, a case that wrongly compiles
      // would pass unnoticed, since the reason is compared only in the handler.
      ADD_FAILURE() << "no exception";
    } catch (const CCausalException &exception) {
      EXPECT_EQ(RendererReasonOf(exception), c.Reason);
    }
    // A failed compile must leave no trace: the state stays below compiled and no renderer data
    // are kept, not even the invalid object of the last case.
    EXPECT_LT(renderer->GetState(), ORVCS_COMPILED);
    EXPECT_EQ(renderer->GetRendererData(), nullptr);
  }
}

TEST_F(RendererTest, ABackBufferFrameBindsClearsAndDraws) {
  CRendererContext *renderer = Compile();
  CFakeRendererData *data = Data();
  ASSERT_NE(data, nullptr);
  // With neither a collection nor a background, the frame goes to the back buffer, yet the depth
  // buffer still comes from the manager's entry for this renderer.
  ASSERT_TRUE(renderer->Execute());
  CFakeDeviceContext *device = Device();
  EXPECT_TRUE(device->BackBufferBound);
  EXPECT_TRUE(device->BoundColorTargets.empty());
  C2DTextureContextData *depth = Manager()->FindRendererDepthEntry(renderer);
  EXPECT_NE(depth, nullptr);
  EXPECT_EQ(device->BoundDepthTarget, depth);
  // The order counts, as a clear after the batches would wipe them. Without a background only
  // depth and stencil are cleared, although the default colour, opaque black, is still handed
  // over.
  EXPECT_EQ(data->Calls,
            (std::vector<std::string>{"Clear depth stencil", "RenderBatches"}));
  EXPECT_EQ(data->ClearColors,
            (std::vector<CClearColor>{{0.0f, 0.0f, 0.0f, 1.0f}}));
}

// The background on the back buffer, one target.
TEST(RendererClear, BackgroundColors) {
  const CClearColor blue = {0.25f, 0.5f, 0.75f, 1.0f};
  const CClearColor black = {0.0f, 0.0f, 0.0f, 1.0f};
  // The back buffer counts as one target. A single float4 and an array of length 1 both fit it. An
  // array of three does not, and is then ignored as a whole: the result is black, not the array's
  // first colour.
  struct SCase {
    const char *Name;
    std::function<void(CRendererTree &)> Set;
    std::vector<CClearColor> Colors;
  } cases[] = {
      {"float4",
       [](CRendererTree &t) { t.SetBackground(Color(0.25f, 0.5f, 0.75f, 1)); },
       {blue}},
      {"array of one",
       [](CRendererTree &t) {
         t.SetBackground(CColors({Color(0.25f, 0.5f, 0.75f, 1)}));
       },
       {blue}},
      {"array of three for one target",
       [](CRendererTree &t) {
         t.SetBackground(CColors({Color(0.25f, 0.5f, 0.75f, 1),
                                  Color(1, 1, 1, 1), Color(1, 0, 0, 1)}));
       },
       {black}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CRendererTree tree;
    c.Set(tree);
    CRendererContext *renderer = tree.Compile();
    ASSERT_TRUE(renderer->Execute());
    CFakeRendererData *data = tree.Data();
    ASSERT_NE(data, nullptr);
    // The colour clear is expected in all three cases, the mismatched array included: a bound
    // background switches it on, and the length decides only which colours are used.
    EXPECT_EQ(data->Calls, (std::vector<std::string>{
                               "Clear color depth stencil", "RenderBatches"}));
    EXPECT_EQ(data->ClearColors, c.Colors);
  }
}

TEST_F(RendererTest, ATargetWithoutDataSkipsTheFrame) {
  AddTargets(1);
  CRendererContext *renderer = Renderer();
  // Raises the renderer alone, without Compile(), so the manager is not compiled and the target
  // has no texture to bind.
  ASSERT_EQ(renderer->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  // Counted after the compile, so that only binds made by the two calls below can change it. An
  // unchanged count shows that the frame gives up before it touches the device.
  const unsigned binds = Device()->BindCount;
  EXPECT_FALSE(renderer->BindOutputs());
  EXPECT_FALSE(renderer->Execute());
  ASSERT_NE(Data(), nullptr);
  EXPECT_TRUE(Data()->Calls.empty());
  EXPECT_EQ(Device()->BindCount, binds);
}

// Targets the device refuses (Direct3D 9 binds at most four at once) skip
// every frame, with one error that names the renderer, until it compiles
// again.
TEST_F(RendererTest, RefusedTargetsLogOneError) {
  // The directory is declared before the log that uses it, and so outlives it: locals are
  // destroyed in reverse order.
  testsupport::TempDir dir;
  testsupport::LogCapture log(dir);
  AddTargets(2);
  CRendererContext *renderer = Compile();
  // The targets need their textures first. Otherwise the frame would already stop at a target
  // without data, and the device would never be asked.
  for (CSmart2DRenderTarget *target : m_vTargets)
    ASSERT_EQ(ContextOf(target)->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  Device()->Failing.push_back("SetRenderTargets");
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_FALSE(renderer->Execute());
  ASSERT_NE(Data(), nullptr);
  EXPECT_TRUE(Data()->Calls.empty());
  // Reads the messages afresh on each call, so the same lambda gives the running total at both
  // checks below.
  const auto errors = [&] {
    std::size_t count = 0;
    for (const std::string &line : log.Messages())
      count += line.find("The renderer at /Engine/Renderer cannot bind its 2 "
                         "colour targets") != std::string::npos;
    return count;
  };
  EXPECT_EQ(errors(), 1u);
  // Bound again after a compile, and refused again: one more error.
  Device()->Failing.clear();
  // The refusal is not remembered as a verdict: each frame tries to bind again, so drawing resumes
  // without a compile once the device accepts the targets. Only the logging is held back.
  EXPECT_TRUE(renderer->Execute());
  // Lowering the state makes the following Compile() a real one, which is what allows another
  // error to be logged. The targets are raised again below, as the renderer's way down may have
  // taken them along.
  renderer->LowerState(ORVCS_RESOLVED);
  Compile();
  for (CSmart2DRenderTarget *target : m_vTargets)
    ASSERT_EQ(ContextOf(target)->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  Device()->Failing.push_back("SetRenderTargets");
  EXPECT_FALSE(renderer->Execute());
  EXPECT_FALSE(renderer->Execute());
  // A running total: one error for the first three refused frames and one for the two after the
  // second compile.
  EXPECT_EQ(errors(), 2u);
}

// The manager lends each smart target of the renderer's collection its own
// colour texture and the renderer a depth texture; the frame binds them.
TEST_F(RendererTest, SmartTargetsTakeTheManagersTextures) {
  AddTargets(2);
  // Two different colours, one per target, so that swapped or repeated clear colours would be
  // noticed.
  SetBackground(CColors({Color(1, 0, 0, 1), Color(0, 1, 0, 1)}));
  CRendererContext *renderer = Compile();
  CRenderTargetManagerContext *manager = Manager();
  std::vector<C2DTextureContextData *> textures;
  for (CSmart2DRenderTarget *target : m_vTargets) {
    auto *context = dynamic_cast<C2DTextureBaseContext *>(ContextOf(target));
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    EXPECT_NE(context->GetContextData(), nullptr);
    // The target holds the very texture the manager keeps for it, compared by pointer and not by
    // size or format.
    EXPECT_EQ(context->GetContextData(),
              manager->FindRenderTargetEntry(context));
    textures.push_back(context->GetContextData());
  }
  // The targets agree in size, format and sample count, but they are bound together in one frame,
  // so they must not share a texture.
  EXPECT_NE(textures[0], textures[1]);

  CFake2DTextureFactoryContext *factory = TextureFactory();
  ASSERT_NE(factory, nullptr);
  // Two targets need two colour textures, and one depth texture serves them both. Size and sample
  // count are checked on every recorded call, whatever its operation.
  int colors = 0, depths = 0;
  for (const SFake2DTextureCall &call : factory->TextureCalls) {
    EXPECT_EQ(call.Resolution.Width, 800u);
    EXPECT_EQ(call.Resolution.Height, 600u);
    EXPECT_EQ(call.SampleCount, 1u);
    if (call.Operation == "CreateColorTextureData") {
      ++colors;
      EXPECT_EQ(call.TexelType, CTexelType::Color(SVectorType(ORVST_FLOAT, 4)));
      EXPECT_FALSE(call.MultisampledView);
    } else if (call.Operation == "CreateDepthTextureData") {
      ++depths;
    }
  }
  EXPECT_EQ(colors, 2);
  EXPECT_EQ(depths, 1);

  ASSERT_TRUE(renderer->Execute());
  CFakeDeviceContext *device = Device();
  EXPECT_FALSE(device->BackBufferBound);
  // Compares whole vectors, so the order counts as well: the first target of the collection must
  // be bound first.
  EXPECT_EQ(device->BoundColorTargets, textures);
  EXPECT_EQ(device->BoundDepthTarget,
            manager->FindRendererDepthEntry(renderer));
  // The array's length equals the number of targets, so entry i clears target i: red the first,
  // green the second.
  EXPECT_EQ(Data()->ClearColors,
            (std::vector<CClearColor>{{1.0f, 0.0f, 0.0f, 1.0f},
                                      {0.0f, 1.0f, 0.0f, 1.0f}}));
}

// Two smart targets: a float4 goes to both, an array of another length
// leaves the defaults with the colour flag set.
TEST(RendererClear, BackgroundForTwoTargets) {
  const CClearColor blue = {0.25f, 0.5f, 0.75f, 1.0f};
  const CClearColor black = {0.0f, 0.0f, 0.0f, 1.0f};
  // For two targets, the array of three is as much a mismatch as it is for one: neither target
  // takes an entry, and both stay black. The single float4 is repeated, which gives {blue, blue}.
  struct SCase {
    const char *Name;
    std::function<void(CRendererTree &)> Set;
    std::vector<CClearColor> Colors;
  } cases[] = {
      {"float4",
       [](CRendererTree &t) { t.SetBackground(Color(0.25f, 0.5f, 0.75f, 1)); },
       {blue, blue}},
      {"array of three",
       [](CRendererTree &t) {
         t.SetBackground(CColors({Color(0.25f, 0.5f, 0.75f, 1),
                                  Color(1, 1, 1, 1), Color(1, 0, 0, 1)}));
       },
       {black, black}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CRendererTree tree;
    tree.AddTargets(2);
    c.Set(tree);
    CRendererContext *renderer = tree.Compile();
    // Execute() returns false while a target has no data, so the targets are compiled before the
    // frame.
    for (CSmart2DRenderTarget *target : tree.m_vTargets)
      ASSERT_EQ(ContextOf(target)->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    ASSERT_TRUE(renderer->Execute());
    CFakeRendererData *data = tree.Data();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Calls.front(), "Clear color depth stencil");
    EXPECT_EQ(data->ClearColors, c.Colors);
  }
}

// The collection is found by name among the renderer's children or through
// a reference. A reference added under the child's own name replaces the
// child (as every same-named addition does) and then names itself: the
// optional binding stays empty and the frame goes to the back buffer.
TEST(RendererCollection, ChildOrReference) {
  // ReplacedByReference starts out like Child, with the collection placed under the renderer; the
  // reference is added afterwards, as the replacement depends on that order.
  enum EPlace { Child, Elsewhere, ReplacedByReference };
  struct SCase {
    const char *Name;
    EPlace Place;
    bool Bound;
  } cases[] = {
      {"own child", Child, true},
      {"reference to another component", Elsewhere, true},
      {"reference replacing the child", ReplacedByReference, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CRendererTree tree;
    CRenderTargetCollection *collection = nullptr;
    {
      // The block ends the update scope before the compile, so the tree changes are finished by
      // the time contexts are raised.
      CUpdateScope scope;
      auto owned = std::make_unique<CRenderTargetCollection>(
          "RenderTargetCollection", 0);
      // Kept for the identity check below. When the reference replaces the child, this may no
      // longer point to a live object, so it is used only in the cases that expect a bound
      // collection.
      collection = owned.get();
      if (c.Place == Elsewhere) {
        tree.m_pEngine->AddChild(std::move(owned));
        tree.m_pRenderer->AddReferenceString("RenderTargetCollection",
                                             "/Engine/RenderTargetCollection");
      } else {
        tree.m_pRenderer->AddChild(std::move(owned));
      }
      if (c.Place == ReplacedByReference)
        tree.m_pRenderer->AddReferenceString(
            "RenderTargetCollection",
            "/Engine/Renderer/RenderTargetCollection");
    }
    CRendererContext *renderer = tree.Compile();
    CContext *bound = GetBoundContextByName(renderer, "RenderTargetCollection");
    if (c.Bound) {
      ASSERT_NE(bound, nullptr);
      EXPECT_EQ(bound->GetComponent(), collection);
    } else {
      EXPECT_EQ(bound, nullptr);
      // The child found under this name is now the reference, so the cast to a collection gives
      // null.
      EXPECT_EQ(dynamic_cast<CRenderTargetCollection *>(
                    FindChild(tree.m_pRenderer, "RenderTargetCollection")),
                nullptr);
    }
    ASSERT_TRUE(renderer->Execute());
    // The collections here hold no targets at all. Being bound is enough to keep the frame off the
    // back buffer; the number of entries plays no part.
    EXPECT_EQ(tree.Device()->BackBufferBound, !c.Bound);
  }
}

// An empty collection has no last element: the depth buffer takes the back
// buffer's size and sample count.
TEST_F(RendererTest, AnEmptyCollectionTakesTheBackBufferSize) {
  // Creates the "RenderTargetCollection" child without any target, so m_vTargets stays empty.
  AddTargets(0);
  CRendererContext *renderer = Compile();
  auto *factory = dynamic_cast<CFake2DTextureFactoryContext *>(
      ContextOf(FindChild(m_pDevice, "_2DTextureFactory")));
  ASSERT_NE(factory, nullptr);
  // Without targets there is no colour texture to create, so the depth texture must be the only
  // call. Its 800 x 600 and single sample can come only from the device's back buffer.
  ASSERT_EQ(factory->TextureCalls.size(), 1u);
  EXPECT_EQ(factory->TextureCalls[0].Operation, "CreateDepthTextureData");
  EXPECT_EQ(factory->TextureCalls[0].Resolution, (SSize{800, 600}));
  EXPECT_EQ(factory->TextureCalls[0].SampleCount, 1u);
  ASSERT_TRUE(renderer->Execute());
  // The frame binds the depth buffer alone: the empty collection is still bound, so the back
  // buffer is not used in its place.
  EXPECT_FALSE(Device()->BackBufferBound);
  EXPECT_EQ(Device()->BoundDepthTarget,
            Manager()->FindRendererDepthEntry(renderer));
}

// A depth-stencil texture is no render target: the collection's entry
// refuses it and the renderer does not compile.
TEST_F(RendererTest, ADepthTextureIsRefusedAsCollectionEntry) {
  {
    CUpdateScope scope;
    m_pEngine->AddChild(std::make_unique<CSmart2DDepthStencilTexture>(
        "Depth", SSize{800, 600}, 1, "/Engine/Renderer",
        "/Engine/RenderTargetManager", "/Engine/Device"));
    auto collection =
        std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
    // "RenderTarget0" is the name of the entry's binding, as the expected message repeats; the
    // count of 1 passed above creates that entry.
    collection->AddReferenceString("RenderTarget0", "/Engine/Depth");
    m_pRenderer->AddChild(std::move(collection));
  }
  CContext *collection =
      ContextOf(FindChild(m_pRenderer, "RenderTargetCollection"));
  try {
    // Resolving is enough, as the type of a bound context is checked in that step, before anything
    // is compiled.
    collection->RaiseState(ORVCS_RESOLVED);
    ADD_FAILURE() << "no exception";
  } catch (const CCausalException &exception) {
    // Searches the formatted chain of causes, because the type error may lie below the outermost
    // exception.
    EXPECT_NE(exception.FormatCauses().find(
                  "The context bound to the binding RenderTarget0 does not "
                  "match the type requirements"),
              std::string::npos)
        << exception.FormatCauses();
  }
  EXPECT_LT(collection->GetState(), ORVCS_RESOLVED);
  // The renderer depends on its collection, so the collection's failure comes through as an
  // exception here and leaves the renderer uncompiled.
  EXPECT_THROW(Renderer()->RaiseState(ORVCS_COMPILED), CCausalException);
  EXPECT_LT(Renderer()->GetState(), ORVCS_COMPILED);
}

// A copy keeps the name and the children: the references, the collection
// and the dependency list.
TEST_F(RendererTest, ArchiveCopyKeepsChildren) {
  AddTargets(2);
  // The unique_ptr owns the copy, and the renderer pointer below only looks into it.
  std::unique_ptr<CComponent> copy(CloneComponent(m_pRenderer));
  auto *renderer = dynamic_cast<CRenderer *>(copy.get());
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetName(), "Renderer");
  // Names are compared as ordered lists, so the copy must keep the order of the children as well
  // as their presence.
  std::vector<std::string> names, copied;
  for (const SChildEntry &entry : m_pRenderer->GetChildren())
    names.push_back(entry.Name);
  for (const SChildEntry &entry : renderer->GetChildren())
    copied.push_back(entry.Name);
  EXPECT_EQ(copied, names);
  auto *collection = dynamic_cast<CRenderTargetCollection *>(
      FindChild(renderer, "RenderTargetCollection"));
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(collection->GetElementCount(), 2u);
  // Compares addresses: the copy uses the one static table of its class and has none of its own.
  EXPECT_EQ(&renderer->GetBindingTable(), &CRenderer::GetStaticBindingTable());

  // A renderer made for loading is "Renderer" with the manager reference.
  CRenderer fresh;
  EXPECT_EQ(fresh.GetName(), "Renderer");
  EXPECT_NE(
      dynamic_cast<CReference *>(FindChild(&fresh, "RenderTargetManager")),
      nullptr);
}

typedef CMatrixValue<4, 4, 4> CMatrix;
typedef CVectorValue<2, 4> CFloat2;

// Fills row by row with consecutive numbers. Counting(1) starts with the row 1, 2, 3, 4 and has 7
// at (1, 2) but 10 at (2, 1). Counting(20) runs from 20 to 35, so the two matrices share no value
// and cannot be mistaken for each other.
CMatrix Counting(float start) {
  CMatrix matrix;
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      matrix.At(r, c) = start + static_cast<float>(4 * r + c);
  return matrix;
}

CFloat2 Float2(float x, float y) {
  CFloat2 value;
  value[0] = x;
  value[1] = y;
  return value;
}

// The renderer tree with "/Engine/ConstantManager", compiled, and
// evaluations that depend on the viewport constants.
class RendererConstantsTest : public RendererTest {
protected:
  RendererConstantsTest() {
    {
      CUpdateScope scope;
      auto manager = std::make_unique<CConstantManager>("ConstantManager");
      m_pConstants = manager.get();
      m_pEngine->AddChild(std::move(manager));
    }
    m_pConstantsContext = ContextOf(m_pConstants);
    // The manager is compiled before Source() is called, since Source() reads the contexts it has
    // bound.
    EXPECT_EQ(m_pConstantsContext->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    for (const char *name : {"ViewportSize", "ViewportLeftTop"}) {
      // A std::map keeps its elements in place when more are inserted, so the addresses of Reader
      // and Next stored below stay valid. A vector that grows would break them.
      SDependent &dependent = m_dependents[name];
      dependent.Reader.Evaluated = true;
      dependent.Next.Evaluated = true;
      // Builds a chain of two: the constant's source knows Reader, and Reader knows Next. Next can
      // lose its flag only if the marking is passed on beyond the direct dependent.
      dependent.Reader.DependentSet.insert(&dependent.Next);
      Source(name)->AddDependent(&dependent.Reader);
    }
  }

  template <class V> CConstant<V> *Constant(const std::string &name) {
    return dynamic_cast<CConstant<V> *>(FindChild(m_pConstants, name));
  }
  // The context the manager's context binds under the name.
  CDataSourceContext *Source(const std::string &name) {
    // The table and the bound contexts run in parallel: binding i of the table has its context at
    // position i. An unknown name, or a context that is no data source, gives null.
    const CBindingTable &table = m_pConstants->GetBindingTable();
    for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i)
      if (table.GetBinding(i)->GetName() == name)
        return dynamic_cast<CDataSourceContext *>(
            m_pConstantsContext->GetBoundContexts()[i]);
    return nullptr;
  }

  struct SDependent {
    SFunctionEvaluation Reader;
    SFunctionEvaluation Next;
  };

  CConstantManager *m_pConstants = nullptr;
  CContext *m_pConstantsContext = nullptr;
  std::map<std::string, SDependent> m_dependents;
};

// Bound, the manager receives the bound targets' rectangle as floats and
// its readers are marked; unbound, nothing changes.
TEST_F(RendererConstantsTest, ViewportConstantsFollowTheBoundTargets) {
  // Unbound has to come first, because the reference added for the bound pass stays in the tree.
  for (bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "bound" : "unbound");
    if (bound) {
      CUpdateScope scope;
      m_pRenderer->AddReferenceString("ConstantManager",
                                      "/Engine/ConstantManager");
    }
    // Start values that differ from the expected rectangle of (800, 600) at (0, 0), so that a
    // missing write cannot pass for a correct one.
    Constant<CFloat2>("ViewportSize")->SetValue(Float2(1, 2));
    Constant<CFloat2>("ViewportLeftTop")->SetValue(Float2(7, 9));
    // Set back after the SetValue calls, so that any marking those cause is not taken for the work
    // of the frame. The second pass also needs it after the first.
    for (auto &[name, dependent] : m_dependents) {
      dependent.Reader.Evaluated = true;
      dependent.Next.Evaluated = true;
    }
    ASSERT_TRUE(Compile()->Execute());
    EXPECT_EQ(Constant<CFloat2>("ViewportSize")->GetValue()->ToString(),
              (bound ? Float2(800, 600) : Float2(1, 2)).ToString());
    EXPECT_EQ(Constant<CFloat2>("ViewportLeftTop")->GetValue()->ToString(),
              (bound ? Float2(0, 0) : Float2(7, 9)).ToString());
    // Both links of the chain follow the binding: they are marked for evaluation when the frame
    // writes the constants and left alone when it does not.
    for (auto &[name, dependent] : m_dependents) {
      EXPECT_EQ(dependent.Reader.Evaluated, !bound) << name;
      EXPECT_EQ(dependent.Next.Evaluated, !bound) << name;
    }
  }
}

// The camera compiles only with two 4 x 4 float matrices; a frame copies
// both into the manager unchanged. The counting matrices differ from their
// transposes everywhere off the diagonal, so a transpose on the way fails.
TEST_F(RendererConstantsTest, CameraCopiesItsMatricesUnchanged) {
  struct SCase {
    const char *Name;
    bool Square3;
  } cases[] = {{"4 x 4", false}, {"3 x 3 projection", true}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Both cases share the fixture's tree, so the second camera needs a name of its own; under
    // "Camera" it would replace the one the renderer refers to.
    const std::string name = c.Square3 ? "Camera3" : "Camera";
    {
      CUpdateScope scope;
      auto camera = std::make_unique<CTestCamera>(name);
      camera->AddChild(std::make_unique<CConstant<CMatrix>>("ViewToWorldSpace",
                                                            Counting(1)));
      if (c.Square3)
        camera->AddChild(std::make_unique<CConstant<CMatrixValue<3, 3, 4>>>(
            "ViewToProjectionSpace"));
      else
        camera->AddChild(std::make_unique<CConstant<CMatrix>>(
            "ViewToProjectionSpace", Counting(20)));
      m_pEngine->AddChild(std::move(camera));
    }
    CContext *camera = ContextOf(FindChild(m_pEngine, name));
    ASSERT_NE(dynamic_cast<CCameraContext *>(camera), nullptr);
    if (c.Square3) {
      // The 3 x 3 projection must stop the camera's own compile. It is never bound to the
      // renderer, so the case ends here without a frame.
      EXPECT_THROW(camera->RaiseState(ORVCS_COMPILED), CCausalException);
      EXPECT_LT(camera->GetState(), ORVCS_COMPILED);
      continue;
    }
    ASSERT_EQ(camera->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    {
      CUpdateScope scope;
      // Bound only after the camera has compiled on its own, so that a failing camera is not
      // confused with a failing renderer. No "ConstantManager" reference is added to the renderer,
      // unlike in the viewport test.
      m_pRenderer->AddReferenceString("Camera", "/Engine/" + name);
    }
    ASSERT_TRUE(Compile()->Execute());
    // Compared as text with freshly built matrices. A transposed copy would show 5 where 2 belongs
    // in the first row.
    EXPECT_EQ(Constant<CMatrix>("ViewToWorldSpace")->GetValue()->ToString(),
              Counting(1).ToString());
    EXPECT_EQ(
        Constant<CMatrix>("ViewToProjectionSpace")->GetValue()->ToString(),
        Counting(20).ToString());
  }
}

} // namespace
