// DeviceEndToEndTest.cpp: a fake device under a root registers after its
// factories compiled, stays below compiled without a required factory, and
// a factory away from a device does not compile.
#include "render/Device.h"
#include "render/DeviceContext.h"

#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeDeviceContext.h"
#include "tests/render/fakes/LaterClassDoubles.h"

#include "framework/ContextLookup.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace {

// Builds a small engine tree around a fake device and checks how far the device's context gets.
// Build adds a window, a pipeline and a device lacking the named factories, then the tests read
// the context's state and a shared log of compile calls. A complete device must compile after its
// factories and register; one without a required factory must stay below compiled. The remaining
// tests cover a factory with no device above it and a context standing alone.
class DeviceEndToEnd : public testsupport::LogCaptureTest {
protected:
  // Builds /Engine with a window, a pipeline and a device without the
  // factories named, in one scope.
  CFakeDevice *Build(const std::set<std::string> &omitted) {
    // The log outlives a single tree, so it is emptied before building; otherwise entries from an
    // earlier pass would be counted.
    FakeCompileLog().clear();
    CUpdateScope scope;
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    engine->AddChild(std::make_unique<CTestWindow>("Window"));
    engine->AddChild(std::make_unique<CPipeline>("Pipeline"));
    auto device = std::make_unique<CFakeDevice>("Device", omitted);
    device->AddReferenceString("Window", "/Engine/Window");
    device->AddReferenceString("DefaultShaderPipeline", "/Engine/Pipeline");
    // The pointer is taken before ownership moves into the tree, and is valid only until the
    // root's children are deleted.
    CFakeDevice *result = device.get();
    engine->AddChild(std::move(device));
    root.AddChild(std::move(engine));
    return result;
  }

  CRoot root{"Root"};
};

TEST_F(DeviceEndToEnd, RegistersAfterItsFactoriesCompiled) {
  CFakeDevice *device = Build({"ComputeTaskFactory"});
  ASSERT_EQ(device->GetContexts().size(), 1u);
  auto *context =
      dynamic_cast<CFakeDeviceContext *>(device->GetContexts().front());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->GetState(), ORVCS_REGISTERED);

  const std::vector<std::string> &log = FakeCompileLog();
  // Seven factories and the device itself make eight entries.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log.back(), "compile /Engine/Device");
  // Only the device's last place is fixed, so the factories are compared as a set. The size check
  // above ensures that no duplicate is hidden by it.
  const std::set<std::string> factories(log.begin(), log.end() - 1);
  EXPECT_EQ(factories, (std::set<std::string>{
                           "compile /Engine/Device/BatchSetupFactory",
                           "compile /Engine/Device/GeometryFactory",
                           "compile /Engine/Device/RendererFactory",
                           "compile /Engine/Device/ShaderFactory",
                           "compile /Engine/Device/VertexFormatFactory",
                           "compile /Engine/Device/_2DTextureFactory",
                           "compile /Engine/Device/_3DTextureFactory"}));

  // Every factory binding holds its factory's context; the optional one
  // stays empty.
  const CBindingTable &table = device->GetBindingTable();
  ASSERT_EQ(table.GetBindingCount(), 10u);
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  ASSERT_EQ(bound.size(), 10u);
  // Indexes 2 to 8 are the seven factories present, and 9 is the omitted optional one. The first
  // two bindings are not factories.
  for (std::uint32_t i = 2; i < 9; ++i) {
    ASSERT_NE(bound[i], nullptr) << table.GetBinding(i)->GetName();
    EXPECT_EQ(bound[i]->GetComponentName(), table.GetBinding(i)->GetName());
    EXPECT_GE(bound[i]->GetState(), ORVCS_COMPILED);
  }
  EXPECT_EQ(bound[9], nullptr);
  EXPECT_EQ(context->BackBufferWidth, 800u);
  EXPECT_EQ(context->BackBufferHeight, 600u);
  // A new context starts with zero samples, so 1 shows that bringing the device up filled it in.
  EXPECT_EQ(context->BackBufferSampleCount, 1u);
  EXPECT_TRUE(context->BackBufferBound);
  EXPECT_EQ(context->BindCount, 1u);
}

TEST_F(DeviceEndToEnd, EveryOtherFactoryIsRequired) {
  for (const char *missing : {"RendererFactory", "_2DTextureFactory",
                              "ShaderFactory", "BatchSetupFactory"}) {
    // The previous pass left its tree under the same root. Deleting it frees the /Engine path and
    // ends the life of that pass's device.
    root.DeleteAllChildren();
    // The optional factory is absent in each pass, and the first test shows that this alone does
    // no harm, so a failure to compile comes from the second name.
    CFakeDevice *device = Build({"ComputeTaskFactory", missing});
    ASSERT_EQ(device->GetContexts().size(), 1u) << missing;
    EXPECT_LT(device->GetContexts().front()->GetState(), ORVCS_COMPILED)
        << missing;
    EXPECT_EQ(std::count(FakeCompileLog().begin(), FakeCompileLog().end(),
                         "compile /Engine/Device"),
              0)
        << missing;
  }
}

TEST_F(DeviceEndToEnd, AFactoryUnderAPlainParentDoesNotCompile) {
  {
    CUpdateScope scope;
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    engine->AddChild(
        std::make_unique<CFactoryTemplate<CFake2DTextureFactoryContext>>(
            "_2DTextureFactory"));
    root.AddChild(std::move(engine));
  }
  CContext *engine =
      FindChildContext(root.GetRootContext(), "Engine", true, nullptr);
  ASSERT_NE(engine, nullptr);
  CContext *factory =
      FindChildContext(engine, "_2DTextureFactory", true, nullptr);
  ASSERT_NE(factory, nullptr);
  // The context can be found, so the lookup is not what fails: raising it to compiled throws, and
  // the state must not have advanced despite the exception.
  EXPECT_THROW(factory->RaiseState(ORVCS_COMPILED), CCausalException);
  EXPECT_LT(factory->GetState(), ORVCS_COMPILED);
}

// A context made without a component or tree shows the starting values that the registered
// device's context must have replaced.
TEST(DeviceContext, StartsIdleWithoutSamples) {
  CFakeDeviceContext context;
  EXPECT_EQ(context.FramePhase, 2);
  EXPECT_EQ(context.BackBufferSampleCount, 0u);
  EXPECT_EQ(context.BackBufferWidth, 0u);
  EXPECT_EQ(context.BackBufferHeight, 0u);
}

} // namespace
