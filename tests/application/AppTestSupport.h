// AppTestSupport.h: a headless window system with the log captured in a
// temporary directory, and the trees the application tests build.
#ifndef GV_TESTS_APPLICATION_APPTESTSUPPORT_H
#define GV_TESTS_APPLICATION_APPTESTSUPPORT_H

#include "application/Application.h"
#include "application/InputManager.h"
#include "application/Window.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include <filesystem>
#include <memory>
#include <string>

namespace apptest {

// Selects the headless window system and clears injected failures before
// and after each test.
class HeadlessTest : public testsupport::LogCaptureTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Every logged line after the header, each followed by "\n".
  std::string LogText();
};

// A foreground top-level window and an input manager initialised on it,
// released after the test.
class InputTest : public HeadlessTest {
protected:
  void SetUp() override;
  void TearDown() override;

  HWND m_window = nullptr;
  CInputManager m_manager;
};

// Adds the child and returns it.
template <class T> T *Add(CParentComponent &parent, std::unique_ptr<T> child) {
  T *raw = child.get();
  parent.AddChild(std::move(child));
  return raw;
}

// The component's first context, or null.
CContext *ContextOf(const CComponent *component);
template <class T> T *ContextAs(const CComponent *component) {
  return dynamic_cast<T *>(ContextOf(component));
}

// The context at the absolute path as T, made on demand; null when a step
// finds nothing or the context is of another class.
template <class T> T *MakeContextAs(CRoot &root, const std::string &path) {
  return dynamic_cast<T *>(testsupport::FindContextAt(root, path));
}

// Writes the bytes to the file at the path, making its folders first.
void WriteFile(const std::filesystem::path &path, const std::string &bytes);

// The whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path &path);

// /Engine with a window manager: the tree the window tests grow.
struct SEngineTree {
  std::unique_ptr<CRoot> Root;
  CPlainParentComponent *Engine = nullptr;
  CWindowManager *Manager = nullptr;

  SEngineTree();
  // A window under /Engine bound to the manager, 800 x 600 at (10, 20),
  // style 3 unless given, whose "OnWindowClosed" child is the callback.
  CWindow *AddWindow(const std::string &name,
                     std::unique_ptr<CComponent> onWindowClosed,
                     std::int32_t style = 3);
};

} // namespace apptest

#endif
