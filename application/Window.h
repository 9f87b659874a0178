// Window.h: window components and their contexts: the abstract bases that
// the window manager and the device back ends know, and the Win32 window
// whose context creates the native window while it is compiled.
#ifndef GV_APPLICATION_WINDOW_H
#define GV_APPLICATION_WINDOW_H

#include "application/Callback.h"
#include "application/Point.h"
#include "application/WindowManager.h"

#include "framework/BindingTable.h"
#include "framework/TypedBinding.h"

#include "foundation/Size.h"

#include <windows.h>

#include <cstdint>
#include <string>

class CWindowContextWindows;

// Abstract base of window components. Requires registration. Archives hold
// the CParentComponent part as "BaseType".
class CWindowBase : public CParentComponent {
public:
  class CWindowBaseTable : public CBindingTable {
  public:
    CWindowBaseTable();
    CTypedBinding<CWindowManagerContext, CComponent> WindowManager;
    CTypedBinding<CCallbackContext<void (*)(CContext &)>, CComponent>
        OnWindowClosed;
    // Optional.
    CTypedBinding<CCallbackContext<void (*)(CContext &, SSize, SSize)>,
                  CComponent>
        OnWindowResize;
  };

  ~CWindowBase() override = 0;

  static CWindowBaseTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // True.
  bool RequiresRegistration() const override;

protected:
  explicit CWindowBase(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

// A window with a caption, a client area of a given size and a screen
// position of its outer corner (relative to the parent's client area for a
// child window). Style: 0 borderless, 1 title bar, 3 title bar with system
// menu and minimise button. SizeMode: 0 fixed, 1 resizable, 2 resizable and
// maximised. Archives hold "BaseType", "Title", "ClientAreaSize",
// "WindowLeftTop", "Style" and "SizeMode".
class CWindow : public CWindowBase {
public:
  class CWindowTable : public CBindingTable {
  public:
    CWindowTable();
    // Optional.
    CTypedBinding<CWindowContextWindows, CComponent> ParentWindow;
  };

  // Named "Window", empty title, 0 x 0 at (0, 0).
  CWindow();
  // Also the load-construct form (name only).
  explicit CWindow(const std::string &name, const std::string &title = "",
                   SSize clientAreaSize = SSize(),
                   SPoint windowLeftTop = SPoint());
  ~CWindow() override;

  static CWindowTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CWindowContextWindows.
  CContext *CreateContext() override;

  const std::string &GetTitle() const { return m_title; }
  SSize GetClientAreaSize() const { return m_clientAreaSize; }
  SPoint GetWindowLeftTop() const { return m_windowLeftTop; }
  std::int32_t GetStyle() const { return m_nStyle; }
  std::int32_t GetSizeMode() const { return m_nSizeMode; }

  // Each setter stores a different value and marks the component changed,
  // so that a compiled window is made anew; an equal value changes nothing.
  void SetTitle(const std::string &title);
  void SetClientAreaSize(SSize size);
  void SetWindowLeftTop(SPoint leftTop);
  void SetStyle(std::int32_t style);
  void SetSizeMode(std::int32_t sizeMode);

private:
  GV_DECLARE_SERIALIZE();

  std::string m_title;
  SSize m_clientAreaSize;
  SPoint m_windowLeftTop;
  std::int32_t m_nStyle = 0;
  std::int32_t m_nSizeMode = 0;
};

GV_EXPORT_KEY(CWindow)

// Abstract base of the window contexts that the window manager keeps.
class CWindowBaseContext : public CContext {
public:
  ~CWindowBaseContext() override;

  // Handles at most one pending message of the window; 0 when there was
  // none, else the result of its handling.
  virtual int PumpMessage() = 0;
  // The window's dots per inch; false, leaving x and y alone, without a
  // window.
  virtual bool GetDotsPerInch(float &x, float &y) = 0;
};

// Abstract base of the Win32 window contexts, whose native handle the device
// back ends and the input manager use.
class CWindowBaseContextWindows : public CWindowBaseContext {
public:
  ~CWindowBaseContextWindows() override;

  // The window handle; null while there is no window.
  virtual HWND GetNativeHandle() const = 0;
};

// The context of a CWindow: the Win32 window exists exactly while the
// context is compiled; its class is named after the context's path (with
// " #2", " #3" ... appended while a window of another tree at the same path
// holds that name). While
// registered the context is listed in the window manager context bound at
// "WindowManager". Destroying the window calls the "OnWindowClosed"
// callback; resizing it calls "OnWindowResize".
class CWindowContextWindows : public CWindowBaseContextWindows {
public:
  ~CWindowContextWindows() override;

  // Creates the window. Throws CCausalException when the class cannot be
  // registered, Style or SizeMode is unknown, or the window cannot be
  // sized or created; the context then holds nothing and may compile again.
  bool DoCompile() override;
  // Destroys the window (which handles its WM_DESTROY) and unregisters its
  // class.
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;

  int PumpMessage() override;
  bool GetDotsPerInch(float &x, float &y) override;
  HWND GetNativeHandle() const override { return m_hWnd; }
  // WM_CLOSE, WM_DESTROY, WM_GETMINMAXINFO and WM_SIZE, then
  // DefWindowProcA.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam);

private:
  HWND m_hWnd = nullptr;
  // The class registered by the compile.
  std::string m_className;
  // WM_CLOSE reached the window (its close box, or the window manager's
  // close request).
  bool m_bCloseReceived = false;
};

// How the last window that ended an application went, for the log: the
// window's path and its messages ("WM_CLOSE, then WM_DESTROY", or
// "WM_DESTROY" alone); set as the window handles WM_DESTROY, before its
// "OnWindowClosed" callback runs. Empty before any window went.
const std::string &LastWindowEnding();

// The window procedure of every window class of CWindowContextWindows: the
// context that owns the handle (or the one whose window is being created)
// handles the message. Messages for unknown windows are logged and
// answered with 0.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam);

// The window style of Style and SizeMode, with WS_CHILD for a child window.
// Throws CCausalException for an unknown code.
DWORD ComputeWindowStyle(std::int32_t style, std::int32_t sizeMode,
                         bool hasParent);

#endif
