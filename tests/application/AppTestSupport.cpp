// AppTestSupport.cpp: the headless fixture and the tree helpers.
#include "tests/application/AppTestSupport.h"

#include "framework/ContextLookup.h"
#include "framework/UpdateManager.h"

#include "platform/testing.h"

#include <fstream>
#include <iterator>

namespace apptest {

// Gives the application tests a headless window system, a window to send input to, a small engine
// tree and file helpers. The fixtures build on each other: each SetUp runs its base first and each
// TearDown runs its base last, so the log capture spans the whole test. SEngineTree makes the
// engine and its window manager at construction, and windows are added to it afterwards.
void HeadlessTest::SetUp() {
  testsupport::LogCaptureTest::SetUp();
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::ClearInjectedFailures();
}

void HeadlessTest::TearDown() {
  // An injected failure that the test never triggered would otherwise still be pending during the
  // teardown that follows.
  platform::testing::ClearInjectedFailures();
  platform::testing::ResetWindowSystem();
  testsupport::LogCaptureTest::TearDown();
}

std::string HeadlessTest::LogText() {
  std::string text;
  for (const std::string &line : Log().Messages())
    text += line + "\n";
  return text;
}

void InputTest::SetUp() {
  HeadlessTest::SetUp();
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "InputTest";
  ASSERT_NE(RegisterClassExA(&windowClass), 0);
  m_window =
      CreateWindowExA(0, "InputTest", "", 0x10CA0000, 0, 0, 200, 100, nullptr,
                      nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(m_window, nullptr);
  // The input tests start with the focus on this window and take it away themselves with
  // QueueFocus.
  ASSERT_EQ(platform::testing::ForegroundWindow(), m_window);
}

void InputTest::TearDown() {
  // The devices have to go while the window system they were made under is still selected; the
  // base resets it.
  m_manager.Release();
  HeadlessTest::TearDown();
}

CContext *ContextOf(const CComponent *component) {
  // The empty check guards front, which is undefined on an empty container.
  if (!component || component->GetContexts().empty())
    return nullptr;
  return component->GetContexts().front();
}

SEngineTree::SEngineTree() : Root(std::make_unique<CRoot>("Root")) {
  CUpdateScope scope;
  Engine = Add(*Root, std::make_unique<CPlainParentComponent>("Engine"));
  Manager = Add(*Engine, std::make_unique<CWindowManager>("WindowManager"));
}

CWindow *SEngineTree::AddWindow(const std::string &name,
                                std::unique_ptr<CComponent> onWindowClosed,
                                std::int32_t style) {
  CUpdateScope scope;
  auto window = std::make_unique<CWindow>(name, "Gloamview", SSize{800, 600},
                                          SPoint{10, 20});
  window->SetStyle(style);
  window->AddReferenceString("WindowManager", "/Engine/WindowManager");
  if (onWindowClosed)
    window->AddChild(std::move(onWindowClosed));
  // The window joins the tree last, with its style, manager reference and callback already in
  // place.
  return Add(*Engine, std::move(window));
}

void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
  // A bare file name has an empty parent path, so there is no folder to make.
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

} // namespace apptest
