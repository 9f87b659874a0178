// FirstFrameTest.cpp: the first complete frame through the engine's own
// classes on the recording executor: what the record holds for each
// renderer, the resolve and mips of the sampled target, the constants, the
// sampler's clamping, a clean snapshot of every draw; the same after a
// removed device; nothing alive after the tree goes.
#include "tests/d3d11/FirstFrameScene.h"

#include "tests/d3d11/D3D11DeviceFixture.h"

#include "d3d11/RendererContextDataD3D11.h"

#include "geometry/IndexSetCollection.h"

#include "geometry/IndexSet.h"

#include "framework/Define.h"
#include "framework/NamedBinding.h"

#include "shader/DefaultShaderPipelines.h"
#include "shader/ShaderOutputCollection.h"

#include "render/Batch.h"
#include "render/BatchSet.h"
#include "render/FactoryContext.h"
#include "render/Renderer.h"

#include "tests/render/fakes/FakeDevice.h"
#include "tests/support/ContextTree.h"

#include "framework/UpdateManager.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using d3d11test::SFirstFrameScene;
using platform::testing::LiveD3D11Objects;

class FirstFrame : public apptest::HeadlessTest {
protected:
  void SetUp() override {
    apptest::HeadlessTest::SetUp();
    d3d11test::ResetPlatformState();
    platform::testing::KeepWholeD3D11Record(true);
    scene = std::make_unique<SFirstFrameScene>();
  }
  void TearDown() override {
    scene.reset();
    EXPECT_EQ(LiveD3D11Objects(), 0u);
    platform::testing::ResetD3D11Testing();
    apptest::HeadlessTest::TearDown();
  }

  // Compiles the context at the path; "" when it compiles, else the causes.
  std::string Compile(const std::string &path) {
    CContext *context = scene->At(path);
    if (!context)
      return "no context at " + path;
    return testsupport::CompileFailure(context);
  }

  std::unique_ptr<SFirstFrameScene> scene;
};

// The position of the first line from `from` on that starts with the
// prefix; the size of the list when there is none.
std::size_t Find(const std::vector<std::string> &calls,
                 const std::string &prefix, std::size_t from = 0) {
  for (std::size_t i = from; i < calls.size(); ++i)
    if (calls[i].rfind(prefix, 0) == 0)
      return i;
  return calls.size();
}

// The name of the view in a recorded call such as
// "OMSetRenderTargets([RTV#18, null, ...], DSV#20)": the text between the
// opening bracket and the first comma.
std::string FirstListed(const std::string &call) {
  const std::size_t open = call.find('[');
  const std::size_t comma = call.find(',', open);
  return open == std::string::npos ? ""
                                   : call.substr(open + 1, comma - open - 1);
}

// What one frame on the device must have recorded, from the first
// frame begun at or after `from`: renderer A binds its target, clears it
// with its background, sets its states and draws; the compute workload
// binds its target for unordered access and dispatches; renderer B binds
// the back buffer, clears it, unbinds the compute target, sets its states,
// has A's target resolved and the mips of both targets made, and draws;
// then the present. Every draw's and the dispatch's snapshot is clean, and
// both draws have the scene's matrix, stored column by column, in the
// vertex stage's constant buffer.
void ExpectFrame(const SFirstFrameScene &scene, ID3D11Device *device,
                 std::size_t from = 0) {
  ASSERT_NE(device, nullptr);
  const std::vector<std::string> calls =
      platform::testing::RecordedD3D11Calls(device);
  SCOPED_TRACE(testing::PrintToString(calls));

  // The frame begins with the topology the scene's begin sets.
  const std::size_t begin = Find(calls, "IASetPrimitiveTopology(", from);
  const std::size_t bindA = Find(calls, "OMSetRenderTargets(", begin);
  ASSERT_LT(bindA, calls.size());
  const std::string targetA = FirstListed(calls[bindA]);
  const std::size_t clearA = Find(calls, "ClearRenderTargetView(", bindA);
  ASSERT_LT(clearA, calls.size());
  EXPECT_EQ(calls[clearA],
            "ClearRenderTargetView(" + targetA + ", (0, 0, 0, 1))");
  const std::size_t statesA = Find(calls, "RSSetState(", clearA);
  EXPECT_LT(Find(calls, "OMSetBlendState(", statesA),
            Find(calls, "DrawIndexed(", statesA));
  EXPECT_LT(Find(calls, "OMSetDepthStencilState(", statesA),
            Find(calls, "DrawIndexed(", statesA));
  const std::size_t drawA = Find(calls, "DrawIndexed(", statesA);
  ASSERT_LT(drawA, calls.size());
  EXPECT_EQ(calls[drawA], "DrawIndexed(6, 0, 0)");

  // The compute workload: its target for unordered access, its shader,
  // the dispatch of 8 x 8 groups.
  const std::size_t uav = Find(calls, "CSSetUnorderedAccessViews(", drawA);
  const std::size_t dispatch = Find(calls, "Dispatch(", drawA);
  ASSERT_LT(dispatch, calls.size());
  EXPECT_EQ(calls[dispatch], "Dispatch(8, 8, 1)");
  EXPECT_LT(uav, dispatch);
  EXPECT_LT(Find(calls, "CSSetShader(CS#", drawA), dispatch);
  EXPECT_LT(Find(calls, "CSSetSamplers(", drawA), dispatch);

  const std::size_t bindB = Find(calls, "OMSetRenderTargets(", dispatch);
  ASSERT_LT(bindB, calls.size());
  const std::string backBuffer = FirstListed(calls[bindB]);
  EXPECT_NE(backBuffer, targetA);
  const std::size_t clearB = Find(calls, "ClearRenderTargetView(", bindB);
  ASSERT_LT(clearB, calls.size());
  EXPECT_EQ(calls[clearB],
            "ClearRenderTargetView(" + backBuffer + ", (0, 0, 0.25, 1))");
  // Drawing unbinds the compute target from unordered access first.
  const std::size_t unbind = Find(calls, "CSSetUnorderedAccessViews(", clearB);
  ASSERT_LT(unbind, calls.size());
  EXPECT_EQ(calls[unbind], "CSSetUnorderedAccessViews(0, [null], [])");
  const std::size_t statesB = Find(calls, "RSSetState(", unbind);
  const std::size_t resolve = Find(calls, "ResolveSubresource(", statesB);
  // The two targets are prepared in no set order.
  const std::size_t firstMips = Find(calls, "GenerateMips(", statesB);
  const std::size_t secondMips = Find(calls, "GenerateMips(", firstMips + 1);
  const std::size_t drawB = Find(calls, "DrawIndexed(", statesB);
  ASSERT_LT(drawB, calls.size());
  EXPECT_LT(statesB, resolve);
  EXPECT_LT(secondMips, drawB);
  // Renderer A's draw is the only one into its target, B's the only other:
  // each renderer skipped the other's batch, which serves another
  // collection.
  EXPECT_EQ(Find(calls, "DrawIndexed(", drawA + 1), drawB);
  EXPECT_EQ(Find(calls, "DrawIndexed(", drawB + 1), calls.size());
  const std::size_t present = Find(calls, "Present(", drawB);
  EXPECT_LT(present, calls.size());

  // A's target is what B samples: the view whose mips are made.
  const std::vector<platform::testing::SD3D11Draw> draws =
      platform::testing::RecordedD3D11Draws(device);
  std::vector<const platform::testing::SD3D11Draw *> frame;
  for (const auto &draw : draws)
    if (draw.index >= from)
      frame.push_back(&draw);
  ASSERT_EQ(frame.size(), 3u);
  EXPECT_EQ(frame[0]->index, drawA);
  EXPECT_EQ(frame[1]->index, dispatch);
  EXPECT_EQ(frame[2]->index, drawB);
  // Every draw and dispatch is clean.
  for (const auto *draw : frame)
    EXPECT_EQ(draw->problems, std::vector<std::string>{}) << draw->call;
  for (const auto *draw : {frame[0], frame[2]}) {
    ASSERT_FALSE(draw->stages[0].constantBufferBytes.empty());
    EXPECT_EQ(draw->stages[0].constantBufferBytes[0],
              scene.Contents.TransformBytes());
    EXPECT_FALSE(draw->indexBuffer.empty());
  }
  EXPECT_EQ(frame[0]->renderTargets.at(0), targetA);
  ASSERT_EQ(frame[1]->unorderedAccessViews.size(), 1u);
  EXPECT_EQ(calls[uav], "CSSetUnorderedAccessViews(0, [" +
                            frame[1]->unorderedAccessViews[0] + "], [])");
  EXPECT_EQ(frame[2]->renderTargets.at(0), backBuffer);
  // B samples A's resolved target and the compute target, each with its
  // mips made before the draw.
  ASSERT_EQ(frame[2]->stages[2].shaderResources.size(), 2u);
  const std::size_t mips = Find(
      calls, "GenerateMips(" + frame[2]->stages[2].shaderResources[0] + ")",
      statesB);
  const std::size_t computedMips = Find(
      calls, "GenerateMips(" + frame[2]->stages[2].shaderResources[1] + ")",
      statesB);
  EXPECT_TRUE((mips == firstMips && computedMips == secondMips) ||
              (mips == secondMips && computedMips == firstMips))
      << mips << " " << computedMips;
  EXPECT_LT(resolve, mips);
  // The image's sampler clamps: address mode 3 on every axis.
  ASSERT_FALSE(frame[0]->stages[2].samplers.empty());
  const std::string sampler = frame[0]->stages[2].samplers[0];
  const std::size_t created =
      Find(calls, "CreateSamplerState(" + sampler + ", ");
  ASSERT_LT(created, calls.size());
  EXPECT_NE(calls[created].find("address 3 3 3"), std::string::npos)
      << calls[created];
}

TEST_F(FirstFrame, OneFrameBindsClearsAndDrawsEachRenderer) {
  for (const char *path :
       {"/Engine/Application", "/Engine/RenderTargetManager"})
    ASSERT_EQ(Compile(path), "") << path;
  ASSERT_TRUE(scene->RenderFrame());
  ExpectFrame(*scene, scene->Device());

  // Each renderer's data are this back end's, drawing the first (and only)
  // output of its collection.
  for (const char *path : {"/Engine/A", "/Engine/B"}) {
    auto *renderer = dynamic_cast<CRendererContext *>(scene->At(path));
    ASSERT_NE(renderer, nullptr) << path;
    auto *data =
        dynamic_cast<CRendererContextDataD3D11 *>(renderer->GetRendererData());
    ASSERT_NE(data, nullptr) << path;
    EXPECT_EQ(data->GetOutputIndex(), 0u);
    EXPECT_EQ(&data->GetDeviceContext(), scene->DeviceContext());
  }
}

// A batch whose index set is empty has nothing to draw: the frame is drawn
// as before, and renderer A's data skip it, as they skip a batch of another
// collection, when they are given it.
TEST_F(FirstFrame, ABatchWithNothingToDrawIsSkipped) {
  {
    CUpdateScope scope;
    auto *sceneParent = dynamic_cast<CParentComponent *>(
        FindChild(scene->Tree->Root.get(), "Scene"));
    ASSERT_NE(sceneParent, nullptr);
    auto sets = std::make_unique<CIndexSetCollection>("EmptySets", 1);
    sets->AddReferenceString("IndexSource", "/Scene/Mesh/IndexSource");
    sets->AddChild(std::make_unique<CIndexSet>(0, 3, 3));
    sceneParent->AddChild(std::move(sets));
    sceneParent->AddChild(std::make_unique<CDefine<CScalarValue<1>>>(
        "Subset", CScalarValue<1>()));
    auto batch =
        std::make_unique<CBatch>("BatchEmpty", CComponentPath("/Scene/Shape"));
    batch->AddReferenceString("Shader", "/Scene/PackA");
    batch->AddReferenceString("IndexBuffer", "/Scene/Mesh/IndexBuffer");
    batch->AddReferenceString("IndexSetCollection", "/Scene/EmptySets");
    batch->AddReferenceString("SubsetIndex", "/Scene/Subset");
    batch->AddReferenceString("BatchSetup", "/Scene/Setup");
    batch->AddReferenceString("Superset", "/Scene/Set");
    sceneParent->AddChild(std::move(batch));
  }
  for (const char *path :
       {"/Engine/Application", "/Engine/RenderTargetManager"})
    ASSERT_EQ(Compile(path), "") << path;
  ASSERT_EQ(Compile("/Scene/BatchEmpty"), "");
  auto *empty = dynamic_cast<CBatchContext *>(scene->At("/Scene/BatchEmpty"));
  ASSERT_NE(empty, nullptr);
  ASSERT_TRUE(empty->HasNothingToDraw());
  ASSERT_TRUE(scene->RenderFrame());
  ExpectFrame(*scene, scene->Device());

  // Given to renderer A's data directly, with the batch of pack B (another
  // collection) and its own batch twice, in that order: only its own batch
  // is drawn, twice, with its pack's shader.
  const std::vector<platform::testing::SD3D11Draw> frame =
      platform::testing::RecordedD3D11Draws(scene->Device());
  ASSERT_FALSE(frame.empty());
  const std::string shaderA = frame[0].stages[2].shader;
  auto *renderer = dynamic_cast<CRendererContext *>(scene->At("/Engine/A"));
  ASSERT_NE(renderer, nullptr);
  CRendererContextData *data = renderer->GetRendererData();
  ASSERT_NE(data, nullptr);
  auto *batchA = dynamic_cast<CBatchContext *>(scene->At("/Scene/BatchA"));
  auto *batchB = dynamic_cast<CBatchContext *>(scene->At("/Scene/BatchB"));
  ASSERT_NE(batchA, nullptr);
  ASSERT_NE(batchB, nullptr);
  platform::testing::ClearD3D11Record(scene->Device());
  data->RenderBatches({empty, batchB, batchA, batchA});
  const std::vector<platform::testing::SD3D11Draw> draws =
      platform::testing::RecordedD3D11Draws(scene->Device());
  ASSERT_EQ(draws.size(), 2u);
  for (const auto &draw : draws) {
    EXPECT_EQ(draw.call, "DrawIndexed(6, 0, 0)");
    EXPECT_EQ(draw.stages[2].shader, shaderA);
    EXPECT_EQ(draw.problems, std::vector<std::string>{});
  }
}

// A batch whose pack binds the renderer's collection but has no output at
// the renderer's element is skipped. Pack A's collection gains the element
// "Shadow" without an output: renderer data drawing with "Shadow" draw
// none of batch A, those drawing with "Out" draw it.
TEST_F(FirstFrame, APackWithoutTheRenderersOutputIsSkipped) {
  CShaderOutputCollection *collection = nullptr;
  {
    CUpdateScope scope;
    auto *sceneParent = dynamic_cast<CParentComponent *>(
        FindChild(scene->Tree->Root.get(), "Scene"));
    ASSERT_NE(sceneParent, nullptr);
    auto *pack =
        dynamic_cast<CParentComponent *>(FindChild(sceneParent, "PackA"));
    ASSERT_NE(pack, nullptr);
    collection = dynamic_cast<CShaderOutputCollection *>(
        FindChild(pack, "ShaderOutputCollection"));
    ASSERT_NE(collection, nullptr);
    ASSERT_TRUE(collection->AddElement("Shadow"));
    for (const char *element : {"Out", "Shadow"})
      sceneParent->AddChild(
          std::make_unique<CNamedBinding<CShaderOutputCollection>>(
              std::string(element) + "Binding", element,
              "/Scene/PackA/ShaderOutputCollection"));
  }
  for (const char *path : {"/Engine/Application", "/Engine/RenderTargetManager",
                           "/Scene/OutBinding", "/Scene/ShadowBinding"})
    ASSERT_EQ(Compile(path), "") << path;
  ASSERT_TRUE(scene->RenderFrame());
  ExpectFrame(*scene, scene->Device());
  auto *batchA = dynamic_cast<CBatchContext *>(scene->At("/Scene/BatchA"));
  ASSERT_NE(batchA, nullptr);

  std::map<std::string, std::size_t> draws;
  for (const char *element : {"Out", "Shadow"}) {
    const auto *binding =
        dynamic_cast<const CNamedBindingContext<CShaderOutputCollection> *>(
            scene->At(std::string("/Scene/") + element + "Binding"));
    ASSERT_NE(binding, nullptr) << element;
    CRendererContextDataD3D11 data(binding, *scene->DeviceContext(),
                                   binding->GetElementIndex());
    ASSERT_EQ(data.GetShaderOutputCollection(), collection) << element;
    platform::testing::ClearD3D11Record(scene->Device());
    data.RenderBatches({batchA});
    draws[element] =
        platform::testing::RecordedD3D11Draws(scene->Device()).size();
  }
  EXPECT_EQ(draws["Out"], 1u);
  EXPECT_EQ(draws["Shadow"], 0u);
}

// The renderer factory refuses a renderer context that is resolved only,
// and makes data for it once it compiles.
TEST_F(FirstFrame, RendererDataExistFromTheRenderersCompileOn) {
  ASSERT_EQ(Compile("/Engine/Device/RendererFactory"), "");
  auto *factory = dynamic_cast<CRendererFactoryContext *>(
      scene->At("/Engine/Device/RendererFactory"));
  ASSERT_NE(factory, nullptr);
  CContext *renderer = scene->At("/Engine/A");
  ASSERT_NE(renderer, nullptr);
  ASSERT_EQ(Compile("/Engine/A"), "");
  {
    // Inside the scope the renderer stays lowered.
    CUpdateScope scope;
    renderer->LowerState(ORVCS_RESOLVED);
    ASSERT_EQ(renderer->GetState(), ORVCS_RESOLVED);
    EXPECT_EQ(std::unique_ptr<CRendererContextData>(
                  factory->CreateRendererData(renderer)),
              nullptr);
  }
  std::unique_ptr<CRendererContextData> data(
      factory->CreateRendererData(renderer));
  EXPECT_NE(dynamic_cast<CRendererContextDataD3D11 *>(data.get()), nullptr);
}

// A renderer on a device of another back end compiles with that back end's
// data; the Direct3D 11 factory gives it none.
TEST_F(FirstFrame, RendererFactoryRefusesAnotherBackEndsDevice) {
  {
    CUpdateScope scope;
    auto fake =
        std::make_unique<CFakeDevice>("FakeDevice", std::set<std::string>{});
    fake->AddReferenceString("Window", "/Engine/Window");
    BuildDefaultShaderPipelines(*fake);
    scene->Tree->Engine->AddChild(std::move(fake));
    auto set = std::make_unique<CSimpleBatchSet>("FakeSet");
    set->AddReferenceString("Device", "/Engine/FakeDevice");
    scene->Tree->Engine->AddChild(std::move(set));
    auto renderer = std::make_unique<CRenderer>("OnFake");
    renderer->AddReferenceString("Device", "/Engine/FakeDevice");
    renderer->AddReferenceString("BatchSet", "/Engine/FakeSet");
    renderer->AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
        "ShaderOutputBinding", "Out", "/Scene/PackA/ShaderOutputCollection"));
    scene->Tree->Engine->AddChild(std::move(renderer));
  }
  ASSERT_EQ(Compile("/Engine/OnFake"), "");
  CContext *renderer = scene->At("/Engine/OnFake");
  ASSERT_GT(renderer->GetState(), ORVCS_RESOLVED);
  ASSERT_EQ(Compile("/Engine/Device/RendererFactory"), "");
  auto *factory = dynamic_cast<CRendererFactoryContext *>(
      scene->At("/Engine/Device/RendererFactory"));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(std::unique_ptr<CRendererContextData>(
                factory->CreateRendererData(renderer)),
            nullptr);
}

// The device is removed at the second present and made anew inside it; the
// next frame repeats everything on the new device, and tearing the tree
// down leaves nothing alive.
TEST_F(FirstFrame, TheFrameRepeatsOnANewDeviceAfterARemoval) {
  for (const char *path :
       {"/Engine/Application", "/Engine/RenderTargetManager"})
    ASSERT_EQ(Compile(path), "") << path;
  ASSERT_TRUE(scene->RenderFrame());
  const std::uint64_t old =
      platform::testing::D3D11DeviceSerial(scene->Device());
  platform::testing::QueuePresentResult(DXGI_ERROR_DEVICE_REMOVED);
  ASSERT_TRUE(scene->RenderFrame());
  ID3D11Device *device = scene->Device();
  ASSERT_NE(device, nullptr);
  EXPECT_NE(platform::testing::D3D11DeviceSerial(device), old);
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_DEVICE), 1u);
  const std::size_t before =
      platform::testing::RecordedD3D11Calls(device).size();
  ASSERT_TRUE(scene->RenderFrame());
  ExpectFrame(*scene, device, before);

  // Tearing the tree down releases every object of the new device.
  scene.reset();
  EXPECT_EQ(LiveD3D11Objects(), 0u);
}

} // namespace
