// WindowTesting.cpp: the testing API of windows, messages and input.
#include "platform/testing.h"

#include "platform/program.h"

#include "platform/src/win32/Backend.h"
#include "platform/src/win32/WindowSystem.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

// A server's refusal for want of a cookie: "Authorization required, but no
// authorization protocol specified", "No protocol specified", "Invalid
// MIT-MAGIC-COOKIE-1 key" and the like.
bool IsAuthorizationRefusal(const std::string &words) {
  // Any one fragment is enough. The first two drop their leading letter so that either
  // capitalisation matches: "uthoriz" is found in both "Authorization required" and "no
  // authorization protocol".
  for (const char *mark : {"uthoriz", "rotocol specified", "COOKIE", "key"})
    if (words.find(mark) != std::string::npos)
      return true;
  return false;
}

} // namespace

// `reason` may be null, and it stays untouched on success. Otherwise it receives a message naming
// the cause and what the user can do.
bool OpenProgramDisplay(std::string *reason) {
  using testing::WindowSystem;
  // Tested before DISPLAY, so a headless run needs no display name. Only the exact word "headless"
  // counts; any other value goes on to X11.
  const char *system = std::getenv("GV_WINDOW_SYSTEM");
  if (system && std::strcmp(system, "headless") == 0)
    return win32::WindowSystem::Get().Select(WindowSystem::Headless);
  const char *display = std::getenv("DISPLAY");
  // An empty DISPLAY is treated like a missing one.
  if (!display || !*display) {
    if (reason)
      *reason = "No X display is named: DISPLAY is not set. Run the program "
                "on an X display (tools/demo.sh starts Xvfb), or with "
                "GV_WINDOW_SYSTEM=headless without a window.";
    return false;
  }
  if (win32::WindowSystem::Get().Select(WindowSystem::X11))
    return true;
  if (!reason)
    return false;
  // A server that answered and refused says why; its words stay off
  // standard error and are quoted here.
  const std::string refusal = win32::X11Refusal();
  // Ends in a space because each branch continues the sentence: with DISPLAY=:1 it reads: The X
  // display ":1" (DISPLAY) cannot be opened.
  const std::string named = std::string("The X display \"") + display +
                            "\" (DISPLAY) ";
  if (refusal.empty())
    *reason = named + "cannot be opened. Run the program on a reachable X "
                      "display (tools/demo.sh starts Xvfb), or with "
                      "GV_WINDOW_SYSTEM=headless without a window.";
  else if (IsAuthorizationRefusal(refusal))
    *reason = named + "refused the connection: authorization (\"" + refusal +
              "\"). Run the program with the display's cookie (XAUTHORITY), "
              "on another X display (tools/demo.sh starts Xvfb), or with "
              "GV_WINDOW_SYSTEM=headless without a window.";
  else
    *reason = named + "refused the connection: \"" + refusal +
              "\". Run the program on another X display (tools/demo.sh "
              "starts Xvfb), or with GV_WINDOW_SYSTEM=headless without a "
              "window.";
  return false;
}

} // namespace platform

namespace platform::testing {

namespace {

win32::WindowSystem &Ws() { return win32::WindowSystem::Get(); }

} // namespace

bool SelectWindowSystem(WindowSystem system) { return Ws().Select(system); }

WindowSystem ActiveWindowSystem() { return Ws().Active(); }

std::size_t ResetWindowSystem() { return Ws().Reset(); }

void QueueKey(unsigned dik, bool down) {
  // The values are captured by copy because the event runs after this call has returned. It then
  // enters through the same OnKey that the X11 backend calls.
  Ws().Queue([=](win32::WindowSystem &ws) { ws.OnKey(dik, down); });
}

void QueuePointerMotion(int dx, int dy) {
  Ws().Queue([=](win32::WindowSystem &ws) { ws.OnPointerMotion(dx, dy); });
}

// Buttons count from 0 in the layer's order: X buttons 1, 3, 2, 8 and 9 arrive as 0, 1, 2, 3 and
// 4.
void QueueButton(unsigned button, bool down) {
  Ws().Queue([=](win32::WindowSystem &ws) { ws.OnButton(button, down); });
}

void QueueWheel(int notches) {
  Ws().Queue([=](win32::WindowSystem &ws) { ws.OnWheel(notches); });
}

// Takes effect at once, ahead of motion still waiting in the queue.
void SetPointerPosition(int x, int y) { Ws().OnPointerPosition(x, y); }

void QueueFocus(HWND window) {
  Ws().Queue([=](win32::WindowSystem &ws) {
    // Liveness is checked when the event runs, not when it is queued, so a window destroyed in
    // between is ignored. Null clears the foreground.
    if (!window)
      ws.SetForeground(nullptr);
    else if (ws.IsLiveTopLevel(window))
      ws.SetForeground(window);
  });
}

void QueueClose(HWND window) {
  Ws().Queue([=](win32::WindowSystem &ws) { ws.OnCloseRequest(window); });
}

void QueueResize(HWND window, int clientWidth, int clientHeight) {
  Ws().Queue([=](win32::WindowSystem &ws) {
    ws.ResizeClient(window, clientWidth, clientHeight);
  });
}

bool PostWindowMessage(HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam) {
  // Bypasses the event queue, so the message is not ordered after input queued earlier.
  return Ws().PostMessage(window, message, wParam, lParam);
}

std::vector<WindowClassInfo> WindowClasses() { return Ws().ClassInfos(); }

std::vector<WindowInfo> Windows() { return Ws().WindowInfos(); }

bool FindWindowInfo(HWND window, WindowInfo *info) {
  return Ws().FindWindowInfo(window, info);
}

// Reads the current value without draining, so a focus change still queued does not show yet.
HWND ForegroundWindow() { return Ws().Foreground(); }

std::vector<PostedMessage> PendingMessages() { return Ws().Pending(); }

void SetDotsPerInch(int dpi) { Ws().SetDotsPerInch(dpi); }

void SetHeadlessScreenSize(int width, int height) {
  Ws().SetHeadlessScreenSize(width, height);
}

// The count covers the whole process and is never set back, so compare two readings. Xlib delivers
// errors asynchronously: a failed request may count only after a later round trip.
unsigned long XErrorCount() { return win32::X11ErrorCount(); }

} // namespace platform::testing
