// ContextEndToEndTest.cpp: a device that binds its configuration is built,
// changed, renamed away and back and torn down; a root read from an archive
// registers its contexts when the read completes.
#include "framework/ContextEvent.h"
#include "framework/ContextLookup.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/framework/ComponentDoubles.h"
#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Add;
using testdoubles::LoggedText;

class ContextEndToEnd : public testsupport::LogCaptureTest {};

TEST_F(ContextEndToEnd, DeviceBindingItsConfiguration) {
  // Both counts cover the whole process, so the teardown checks compare with these starting values
  // instead of zero. The compile order is static too and is cleared for the same reason.
  const int liveContexts = CTestContext::LiveCount();
  const std::size_t listenerLists = GetComponentListenerMap().size();
  CTestComponent::CompileOrder().clear();
  auto root = std::make_unique<CRoot>("Root");
  CTestComponent *device = nullptr;
  CTestComponent *config = nullptr;

  // Build: one scope around the whole tree.
  {
    CUpdateScope scope;
    auto engine = std::make_unique<CTestComponent>("Engine");
    auto newDevice = std::make_unique<CTestComponent>("Device", true);
    // The binding goes by name and is added before a child called Config exists, which works
    // because no context is resolved while the scope is open.
    newDevice->Bind("Config", false, ORVCS_COMPILED);
    config = Add(*newDevice, std::make_unique<CTestComponent>("Config"));
    device = Add(*engine, std::move(newDevice));
    Add(*root, std::move(engine));
    // The open scope holds the updates back; closing it, on the next line, creates the context and
    // takes it up to registered.
    EXPECT_TRUE(device->GetContexts().empty());
  }
  ASSERT_EQ(device->GetContexts().size(), 1u);
  CContext *deviceContext = device->GetContexts().front();
  EXPECT_EQ(deviceContext->GetState(), ORVCS_REGISTERED);
  EXPECT_EQ(deviceContext->GetPathString(), "/Engine/Device");
  // Config compiles first because the binding asks for ORVCS_COMPILED, a state the bound context
  // has to reach before the device can compile.
  EXPECT_EQ(CTestComponent::CompileOrder(),
            (std::vector<std::string>{"Config", "Device"}));
  EXPECT_EQ(device->nRegister, 1);
  ASSERT_EQ(config->GetContexts().size(), 1u);
  EXPECT_EQ(deviceContext->GetBoundContexts(),
            (std::vector<CContext *>{config->GetContexts().front()}));

  // Change: both compile again, once each.
  device->nCompile = config->nCompile = 0;
  config->MarkChanged();
  EXPECT_EQ(config->nCompile, 1);
  EXPECT_EQ(device->nCompile, 1);
  // Not reset above, so it continues from 1: the recompile unregistered the device once and
  // registered it a second time.
  EXPECT_EQ(device->nRegister, 2);
  EXPECT_EQ(deviceContext->GetState(), ORVCS_REGISTERED);
  EXPECT_EQ(LoggedText(Log()), "");

  // Rename away: the binding finds nothing under "Config" any more.
  ASSERT_TRUE(config->SetName("Other"));
  EXPECT_EQ(deviceContext->GetState(), ORVCS_DEFINED);
  // One unregistration came from the change above, the second from the rename.
  EXPECT_EQ(device->nUnregister, 2);
  const std::string warning =
      "* Warning: Failed to resolve the context at /Engine/Device.\n"
      "A binding for the context at /Engine/Device could not be resolved.\n"
      "Reason: No context is bound at Config.\n\n";
  EXPECT_EQ(LoggedText(Log()), warning);
  // The configuration's context moved with its component's name.
  CContext *configContext = config->GetContexts().front();
  EXPECT_EQ(configContext->GetPathString(), "/Engine/Device/Other");
  // The third argument is false, so the lookup takes just contexts that exist and creates none.
  EXPECT_EQ(FindChildContext(deviceContext, "Config", false, nullptr), nullptr);
  EXPECT_EQ(FindChildContext(deviceContext, "Other", false, nullptr),
            configContext);

  // Rename back: registered again.
  ASSERT_TRUE(config->SetName("Config"));
  EXPECT_EQ(deviceContext->GetState(), ORVCS_REGISTERED);
  EXPECT_EQ(device->nRegister, 3);
  // The pointer was taken before this rename: the context object survives and its path follows the
  // component's name.
  EXPECT_EQ(configContext->GetPathString(), "/Engine/Device/Config");

  // Teardown: nothing stays behind.
  root.reset();
  // The root owned the tree, so device, config and the context pointers dangle from here on; what
  // is left to check are the process-wide counts and the log.
  EXPECT_EQ(CTestContext::LiveCount(), liveContexts);
  EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 0u);
  EXPECT_EQ(GetUpdateManager().GetPendingTaskCount(), 0u);
  EXPECT_EQ(GetUpdateManager().GetIndexSize(), 0u);
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
  EXPECT_EQ(GetComponentListenerMap().size(), listenerLists);
  EXPECT_EQ(LoggedText(Log()), warning);
}

TEST(ContextRootLoad, ProcessesTheQueuedUpdatesWhenTheReadCompletes) {
  std::string bytes;
  {
    // This tree dies with the block, so the device found below, with its count of one
    // registration, comes from the archive alone.
    CRoot root("Root");
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    engine->AddChild(std::make_unique<CTestDevice>("Device"));
    root.AddChild(std::move(engine));
    bytes = testdoubles::WriteBinary(&root);
  }
  std::unique_ptr<CComponent> read = testdoubles::ReadBinary(bytes);
  ASSERT_TRUE(dynamic_cast<CRoot *>(read.get()));
  // Zero nesting shows that no update scope opened for the read is still open, which would keep
  // the updates queued.
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
  auto *device = dynamic_cast<CTestDevice *>(
      ResolveComponentPath(read.get(), CComponentPath("/Engine/Device")));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->nRegister, 1);
  ASSERT_EQ(device->GetContexts().size(), 1u);
  EXPECT_EQ(device->GetContexts().front()->GetState(), ORVCS_REGISTERED);
}

} // namespace
