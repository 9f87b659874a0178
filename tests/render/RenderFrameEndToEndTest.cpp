// RenderFrameEndToEndTest.cpp: three renderers in a chain, each drawing into
// its own smart render target, lent their textures by the render-target
// manager; one frame over the manager's ordered list, and a recompile.
#include "render/Renderer.h"

#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "render/RenderTargetManager.h"
#include "render/TextureContextData.h"

#include "framework/PersistentContextPath.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeDeviceContext.h"
#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/LaterClassDoubles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

CContext *ContextOf(CComponent *component) {
  return CPersistentContextPath(component).FindContext(true);
}

// Under "/Engine": a fake device (800 x 600, one sample), the manager with
// "Workload0" = C, and renderers C -> B -> A (C depends on B, B on A), each
// drawing "/Engine/Sets" into its smart target "/Engine/Target<name>".
class RenderFrameEndToEndTest : public testing::Test {
protected:
  RenderFrameEndToEndTest() : m_root("Root") {
    CUpdateScope scope;
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    m_pEngine = engine.get();
    m_root.AddChild(std::move(engine));
    m_pEngine->AddChild(std::make_unique<CTestWindow>("Window"));
    m_pEngine->AddChild(std::make_unique<CPipeline>("DefaultPipeline"));
    auto device =
        std::make_unique<CFakeDevice>("Device", std::set<std::string>());
    device->AddReferenceString("Window", "/Engine/Window");
    device->AddReferenceString("DefaultShaderPipeline",
                               "/Engine/DefaultPipeline");
    m_pDevice = device.get();
    m_pEngine->AddChild(std::move(device));

    auto manager =
        std::make_unique<CRenderTargetManager>("RenderTargetManager");
    manager->AddReferenceString("Device", "/Engine/Device");
    manager->SetCount(1);
    manager->AddReferenceString("Workload0", "/Engine/C");
    m_pManager = manager.get();
    m_pEngine->AddChild(std::move(manager));

    auto outputs = std::make_unique<CShaderOutputCollection>("Outputs");
    outputs->AddElement("Opaque");
    outputs->AddChild(std::make_unique<CPlainParentComponent>("Opaque"));
    m_pEngine->AddChild(std::move(outputs));
    m_pEngine->AddChild(
        std::make_unique<CNamedBinding<CShaderOutputCollection>>(
            "Binding", "Opaque", "/Engine/Outputs"));
    auto sets = std::make_unique<CSimpleBatchSet>("Sets");
    sets->AddReferenceString("Device", "/Engine/Device");
    m_pEngine->AddChild(std::move(sets));

    AddRenderer("A", "");
    AddRenderer("B", "A");
    AddRenderer("C", "B");
  }

  void AddRenderer(const std::string &name, const std::string &dependency) {
    auto renderer = std::make_unique<CRenderer>(name);
    renderer->AddReferenceString("Device", "/Engine/Device");
    renderer->AddReferenceString("BatchSet", "/Engine/Sets");
    renderer->AddReferenceString("ShaderOutputBinding", "/Engine/Binding");
    if (!dependency.empty()) {
      auto dependencies = std::make_unique<CWorkloadCollection>("Dependency", 1);
      dependencies->AddReferenceString("Workload0", "/Engine/" + dependency);
      renderer->AddChild(std::move(dependencies));
    }
    auto collection =
        std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
    collection->AddReferenceString("RenderTarget0", "/Engine/Target" + name);
    renderer->AddChild(std::move(collection));
    m_renderers[name] = renderer.get();
    m_pEngine->AddChild(std::move(renderer));

    auto target = std::make_unique<CSmart2DRenderTarget>(
        "Target" + name, SSize{800, 600}, SVectorType(ORVST_FLOAT, 4), 1, true,
        false);
    target->AddReferenceString("Workload", "/Engine/" + name);
    m_targets[name] = target.get();
    m_pEngine->AddChild(std::move(target));
  }

  CRenderTargetManagerContext *Manager() {
    return dynamic_cast<CRenderTargetManagerContext *>(ContextOf(m_pManager));
  }
  CRendererContext *Renderer(const std::string &name) {
    return dynamic_cast<CRendererContext *>(ContextOf(m_renderers[name]));
  }
  C2DTextureBaseContext *Target(const std::string &name) {
    return dynamic_cast<C2DTextureBaseContext *>(ContextOf(m_targets[name]));
  }
  CFakeDeviceContext *Device() {
    return dynamic_cast<CFakeDeviceContext *>(ContextOf(m_pDevice));
  }
  CFake2DTextureFactoryContext *TextureFactory() {
    return dynamic_cast<CFake2DTextureFactoryContext *>(
        ContextOf(FindChild(m_pDevice, "_2DTextureFactory")));
  }

  // The manager (and with it the renderers) first, the smart targets last.
  void Compile() {
    ASSERT_EQ(Manager()->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    for (const auto &[name, target] : m_targets)
      ASSERT_EQ(Target(name)->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED)
          << name;
  }

  CRoot m_root;
  CPlainParentComponent *m_pEngine = nullptr;
  CFakeDevice *m_pDevice = nullptr;
  CRenderTargetManager *m_pManager = nullptr;
  std::map<std::string, CRenderer *> m_renderers;
  std::map<std::string, CSmart2DRenderTarget *> m_targets;
};

TEST_F(RenderFrameEndToEndTest, OneFrameOverTheOrderedList) {
  Compile();
  CRenderTargetManagerContext *manager = Manager();

  // Two colour textures and one depth texture are made.
  std::vector<SFake2DTextureCall> colors, depths;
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
    const unsigned binds = Device()->BindCount;
    ASSERT_TRUE(workload->Execute());
    EXPECT_EQ(Device()->BoundColorTargets,
              std::vector<C2DTextureContextData *>{
                  Target(name)->GetContextData()});
    EXPECT_EQ(Device()->BoundDepthTarget, depth);
    // A and C share a texture, but B binds between them.
    EXPECT_EQ(Device()->BindCount, binds + 1);
    auto *data =
        dynamic_cast<CFakeRendererData *>(Renderer(name)->GetRendererData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Calls,
              (std::vector<std::string>{"Clear depth stencil",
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
  EXPECT_EQ(Device()->BoundColorTargets,
            std::vector<C2DTextureContextData *>{
                Target("C")->GetContextData()});
}

} // namespace
