// D3D11DeviceFixture.cpp: the headless tree with window and device.
#include "tests/d3d11/D3D11DeviceFixture.h"

#include "application/Callback.h"

#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"

namespace d3d11test {

// Builds the window and device that the tests run on, resets the platform's testing state around
// each test, and reads back the calls the device recorded. The SEngineTree overloads forward to
// the CParentComponent ones with the tree's engine. AddDevice keeps its result in m_device, and
// DeviceContext, Device and Calls each start from that pointer. The platform is reset before the
// tree is built, and the tree is deleted before the live Direct3D objects are counted.
CWindow *AddTestWindow(apptest::SEngineTree &tree) {
  return AddTestWindow(*tree.Engine);
}

CDeviceD3D11 *
AddTestDevice(apptest::SEngineTree &tree,
              const std::function<void(CDeviceD3D11 &)> &configure) {
  return AddTestDevice(*tree.Engine, configure);
}

CWindow *AddTestWindow(CParentComponent &engine) {
  CUpdateScope scope;
  auto window = std::make_unique<CWindow>("Window", "Gloamview",
                                          SSize{640, 480}, SPoint{0, 0});
  window->SetStyle(3);
  window->AddReferenceString("WindowManager", "/Engine/WindowManager");
  // Closing the window calls nothing.
  window->AddChild(
      std::make_unique<CCallback<void (*)(CContext &)>>("OnWindowClosed"));
  return apptest::Add(engine, std::move(window));
}

CDeviceD3D11 *
AddTestDevice(CParentComponent &engine,
              const std::function<void(CDeviceD3D11 &)> &configure) {
  CUpdateScope scope;
  auto device =
      std::make_unique<CDeviceD3D11>("Device", DXGI_SAMPLE_DESC{1, 0});
  device->AddReferenceString("Window", "/Engine/Window");
  // The default argument is an empty std::function, and calling one throws, hence the test. The
  // settings are made before the device joins the tree.
  if (configure)
    configure(*device);
  return apptest::Add(engine, std::move(device));
}

void ResetPlatformState() {
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::ResetD3D11Testing();
  platform::testing::ClearInjectedFailures();
  platform::testing::SetPresentPacing(false);
}

void D3D11DeviceTest::SetUp() {
  apptest::HeadlessTest::SetUp();
  ResetPlatformState();
  m_tree = std::make_unique<apptest::SEngineTree>();
  m_window = AddTestWindow(*m_tree);
}

void D3D11DeviceTest::TearDown() {
  DeleteTree();
  EXPECT_EQ(platform::testing::LiveD3D11Objects(), 0u);
  platform::testing::ClearInjectedFailures();
  platform::testing::ResetD3D11Testing();
  apptest::HeadlessTest::TearDown();
}

void D3D11DeviceTest::Delete(CComponent *component) {
  if (!component)
    return;
  // The component leaves its parent before it is deleted, so the parent keeps no pointer to it.
  // Both steps share one update scope.
  CUpdateScope scope;
  component->Detach();
  delete component;
}

void D3D11DeviceTest::DeleteDevice() {
  Delete(m_device);
  m_device = nullptr;
}

void D3D11DeviceTest::DeleteTree() {
  // Both pointers only refer to components the tree owns, so they are cleared with it. A second
  // call, as when TearDown follows an early DeleteTree, finds nothing left to delete.
  m_device = nullptr;
  m_window = nullptr;
  m_tree.reset();
}

CDeviceD3D11 *D3D11DeviceTest::AddDevice(
    const std::function<void(CDeviceD3D11 &)> &configure) {
  m_device = AddTestDevice(*m_tree, configure);
  return m_device;
}

CDeviceContextD3D11 *D3D11DeviceTest::DeviceContext() const {
  return apptest::ContextAs<CDeviceContextD3D11>(m_device);
}

ID3D11Device *D3D11DeviceTest::Device() const {
  CDeviceContextD3D11 *context = DeviceContext();
  return context ? context->GetDevice() : nullptr;
}

std::vector<std::string> D3D11DeviceTest::Calls() const {
  return platform::testing::RecordedD3D11Calls(Device());
}

void D3D11DeviceTest::ClearCalls() {
  platform::testing::ClearD3D11Record(Device());
}

int CountCalls(const std::vector<std::string> &calls,
               const std::string &prefix) {
  int count = 0;
  // rfind with position 0 can match only at the start of the line: "Present(" counts "Present(1,
  // 0)" but not a line that has it further on. An empty prefix counts every line.
  for (const std::string &call : calls)
    count += call.rfind(prefix, 0) == 0;
  return count;
}

std::string CompileFailureOf(CContext *context) {
  return testsupport::CompileFailure(context);
}

} // namespace d3d11test
