// WindowSystem.h: window classes, windows, the posted-message queue, the
// foreground window and the key and button state, over an X11 or headless
// backend. One event processor serves both backends and the testing API.
//
// Everything runs on the thread that pumps messages; window procedures may
// call back into the layer (DestroyWindow from WM_CLOSE, for instance).
#ifndef GV_PLATFORM_SRC_WIN32_WINDOWSYSTEM_H
#define GV_PLATFORM_SRC_WIN32_WINDOWSYSTEM_H

#include "platform/src/win32/Backend.h"
#include "platform/src/win32/WindowAccess.h"

#include "platform/testing.h"

#include <windows.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::win32 {

// Told about input that DirectInput devices turn into their state.
class InputObserver {
public:
  // A key that was up went down (a keyboard's repeats of a held key are
  // not told).
  virtual void OnKeyWentDown(unsigned dik) = 0;
  virtual void OnPointerMotion(int dx, int dy) = 0;
  // `delta` in wheel units (120 per notch).
  virtual void OnWheel(int delta) = 0;
  virtual void OnForegroundChanged(HWND foreground) = 0;
  // The window system was reset: the device lets go of everything.
  virtual void OnReset() = 0;

protected:
  ~InputObserver() = default;
};

struct ClassRecord {
  std::string name;
  std::string key; // lower-case name
  HINSTANCE instance = nullptr;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  unsigned liveWindows = 0;
};

struct WindowRecord {
  HWND handle = nullptr;
  std::shared_ptr<ClassRecord> windowClass;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{}; // outer rectangle in the parent's client area (or screen)
  HWND parent = nullptr;
  std::vector<HWND> children;
  HDC dc = nullptr;
  unsigned long native = 0;
  bool visible = false;
  bool destroying = false;
  // Its native window was destroyed from outside the layer (another
  // client, a lost display); the window follows once the events are read.
  bool nativeGone = false;
};

class WindowSystem final : public EventSink {
public:
  static WindowSystem &Get();

  ATOM RegisterClass(const WNDCLASSEXA &wc);
  BOOL UnregisterClass(LPCSTR name, HINSTANCE instance);
  HWND CreateWindow(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style,
                    int x, int y, int width, int height, HWND parent,
                    HMENU menu, HINSTANCE instance, LPVOID param);
  BOOL DestroyWindow(HWND window);
  BOOL PeekMessage(MSG *msg, HWND window, UINT first, UINT last, UINT remove);
  LRESULT DispatchMessage(const MSG *msg);
  bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL GetWindowRect(HWND window, RECT *rect);
  // The pointer on the screen: the X server's pointer, else the last
  // position known (headless: set and moved through the testing API).
  POINT CursorPosition();
  // FALSE, leaving the point alone, for a dead window.
  BOOL ScreenToClient(HWND window, POINT *point);
  HDC GetDC(HWND window);
  int ReleaseDC(HWND window, HDC dc);
  int GetDeviceCaps(HDC dc, int index);

  // Reads pending window-system and testing events; not re-entrant.
  void Drain();
  HWND Foreground() const { return m_foreground; }
  bool IsLive(HWND window) const;
  bool IsLiveTopLevel(HWND window) const;
  bool GetClientSize(HWND window, int *width, int *height) const;
  // The screen: the X screen, or the headless screen size.
  void GetScreenSize(int *width, int *height) const;
  bool GetNative(HWND window, _XDisplay **display, unsigned long *native) const;
  const std::array<BYTE, 256> &Keys() const { return m_keys; }
  const std::array<BYTE, 8> &Buttons() const { return m_buttons; }
  void AddObserver(InputObserver *observer);
  void RemoveObserver(InputObserver *observer);
  void AddResourceOwner(NativeResourceOwner *owner);

  // Testing API.
  bool Select(testing::WindowSystem system);
  testing::WindowSystem Active();
  std::size_t Reset();
  void Queue(std::function<void(WindowSystem &)> event);
  std::vector<testing::WindowClassInfo> ClassInfos() const;
  std::vector<testing::WindowInfo> WindowInfos() const;
  bool FindWindowInfo(HWND window, testing::WindowInfo *info) const;
  std::vector<testing::PostedMessage> Pending() const;
  void SetDotsPerInch(int dpi) { m_dpiOverride = dpi; }
  void SetHeadlessScreenSize(int width, int height);
  // Destroys windows silently and closes the display; at exit.
  void Shutdown();

  // EventSink.
  HWND WindowFromNative(unsigned long native) override;
  void OnKey(unsigned dik, bool down) override;
  void OnKeyboardState(const std::array<bool, 256> &down) override;
  void OnPointerMotion(int dx, int dy) override;
  void OnPointerPosition(int x, int y) override;
  void OnButton(unsigned button, bool down) override;
  void OnWheel(int notches) override;
  void OnFocusGained(HWND window) override;
  void OnFocusLost(HWND window) override;
  void OnCloseRequest(HWND window) override;
  void OnNativeDestroyed(HWND window) override;
  void OnDisplayLost(const std::string &display) override;
  void OnClientResized(HWND window, int width, int height) override;
  void OnClientMoved(HWND window, int x, int y) override;
  // Resizes from the testing API, which also resizes the native window.
  void ResizeClient(HWND window, int width, int height);
  void SetForeground(HWND window);

private:
  using WindowPtr = std::shared_ptr<WindowRecord>;

  WindowSystem();
  Backend &EnsureBackend();
  WindowPtr Find(HWND window) const;
  std::shared_ptr<ClassRecord> FindClass(LPCSTR name, HINSTANCE instance) const;
  LRESULT Send(const WindowPtr &window, UINT message, WPARAM wParam,
               LPARAM lParam);
  MINMAXINFO DefaultMinMax(const WindowRecord &window) const;
  void ParentClientSize(const WindowRecord &window, LONG *width,
                        LONG *height) const;
  RECT ClientRect(const WindowRecord &window) const;
  POINT ClientScreenOrigin(const WindowRecord &window) const;
  RECT ScreenRect(const WindowRecord &window) const;
  void DestroyTree(const WindowPtr &window);
  void Forget(const WindowPtr &window);
  void DestroyAllSilently();
  // Marks the native windows of `window` and its descendants gone.
  void MarkNativeGone(const WindowPtr &window);
  // Destroys, with their messages, the windows whose native window went.
  void DestroyOrphans();
  // Tells the resource owners that the display closes, then closes it.
  void CloseBackend();
  testing::WindowInfo Describe(const WindowRecord &window) const;
  HWND TopLevelOf(HWND window) const;

  std::unique_ptr<Backend> m_backend;
  // Keyed by instance and lower-case name.
  std::map<std::pair<HINSTANCE, std::string>, std::shared_ptr<ClassRecord>>
      m_classes;
  std::map<HWND, WindowPtr> m_windows; // handles rise: creation order
  std::deque<MSG> m_posted;
  std::deque<std::function<void(WindowSystem &)>> m_queued;
  std::vector<InputObserver *> m_observers;
  std::vector<NativeResourceOwner *> m_resourceOwners;
  std::map<HDC, HWND> m_dcs;
  HDC m_screenDc = nullptr;
  std::uintptr_t m_nextHandle = 0x10000;
  std::uintptr_t m_nextDc = 0x20000;
  ATOM m_nextAtom = 0xC000;
  HWND m_foreground = nullptr;
  std::array<BYTE, 256> m_keys{};
  std::array<BYTE, 8> m_buttons{};
  POINT m_pointer{};
  bool m_draining = false;
  bool m_haveOrphans = false;
  bool m_shutDown = false;
  int m_dpiOverride = 0;
  int m_headlessWidth = 1920;
  int m_headlessHeight = 1080;
};

// The instance handle of the executable.
HINSTANCE ExecutableInstance();

} // namespace platform::win32

#endif
