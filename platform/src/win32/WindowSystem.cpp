// WindowSystem.cpp: window classes, windows, messages and the event
// processor shared by the X11 and headless backends.
#include "platform/src/win32/WindowSystem.h"

#include "platform/src/win32/FrameMetrics.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform::win32 {

namespace {

// Defaults of a window's minimum tracking size at 96 DPI.
constexpr LONG kMinTrackWidth = 136;
constexpr LONG kMinTrackHeight = 39;

// Makes the key under which class names match regardless of case: MyWindow and MYWINDOW both give
// mywindow. The cast to unsigned char is needed because tolower is undefined for negative values
// other than EOF, which bytes above 0x7F become where char is signed.
std::string Lower(const char *text) {
  std::string lower(text);
  for (char &c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Adds in 64 bits and then limits the result to the range of LONG, so coordinates near the edge
// stop there and do not wrap: 2147483000 + 1000 gives 2147483647.
LONG ClampedSum(long long a, long long b) {
  return static_cast<LONG>(
      std::clamp<long long>(a + b, std::numeric_limits<LONG>::min(),
                            std::numeric_limits<LONG>::max()));
}

// Keeps the low 16 bits for packing into an LPARAM. A coordinate of -8 becomes 0xFFF8, which reads
// as -8 again when taken as a signed 16-bit value.
WORD Word(long long value) { return static_cast<WORD>(value & 0xFFFF); }

// Milliseconds of the steady clock cut to 32 bits. The value wraps about every 49.7 days, so
// compare two times by unsigned subtraction.
DWORD TickCount() {
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Closes the display at exit, so that nothing of Xlib is left behind.
struct ExitShutdown {
  WindowSystem *system;
  ~ExitShutdown() { system->Shutdown(); }
};

} // namespace

// A fixed value that stands for the program wherever a null instance is passed. It serves as a key
// for comparison and is not dereferenced here.
HINSTANCE ExecutableInstance() {
  return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x400000));
}

// The object is made with new and not deleted, so calls from other static destructors still find
// it at exit. ExitShutdown is constructed after it and only closes its windows and backend.
WindowSystem &WindowSystem::Get() {
  static WindowSystem *const instance = new WindowSystem;
  static ExitShutdown atExit{instance};
  return *instance;
}

WindowSystem::WindowSystem() = default;

// Chooses the backend on first need: X11 if DISPLAY is set and not empty, otherwise headless.
// Failure to open the display also ends in headless, so callers get a usable backend either way.
Backend &WindowSystem::EnsureBackend() {
  if (!m_backend) {
    const char *display = std::getenv("DISPLAY");
    // After Shutdown a late call gets a headless backend and does not open the display again.
    if (!m_shutDown && display && *display)
      m_backend = OpenX11Backend(nullptr);
    if (!m_backend)
      m_backend = CreateHeadlessBackend(m_headlessWidth, m_headlessHeight);
  }
  return *m_backend;
}

// ---------------------------------------------------------------------------
// Classes.

std::shared_ptr<ClassRecord> WindowSystem::FindClass(LPCSTR name,
                                                     HINSTANCE instance) const {
  if (!name)
    return nullptr;
  if (!instance)
    instance = ExecutableInstance();
  // The name may be an atom in the low word of the pointer. Classes are keyed by name, so an atom
  // needs a scan over them all; the instance must match as well.
  if (IS_INTRESOURCE(name)) {
    const ATOM atom = LOWORD(reinterpret_cast<ULONG_PTR>(name));
    for (const auto &[key, record] : m_classes)
      if (record->atom == atom && record->instance == instance)
        return record;
    return nullptr;
  }
  auto it = m_classes.find({instance, Lower(name)});
  return it == m_classes.end() ? nullptr : it->second;
}

// Returns 0 for a wrong structure size, a missing name or procedure, an atom given as the name, or
// a name already taken. A null instance is stored as the executable's, which FindClass also
// substitutes.
ATOM WindowSystem::RegisterClass(const WNDCLASSEXA &wc) {
  if (wc.cbSize != sizeof(WNDCLASSEXA) || !wc.lpszClassName ||
      IS_INTRESOURCE(wc.lpszClassName) || !wc.lpfnWndProc)
    return 0;
  HINSTANCE instance = wc.hInstance ? wc.hInstance : ExecutableInstance();
  std::string key = Lower(wc.lpszClassName);
  // The same name under another instance is a separate class.
  if (m_classes.count({instance, key}))
    return 0;
  // Atoms run from 0xC000 to 0xFFFF; skip those still in use.
  ATOM atom = 0;
  // 0x4000 tries cover the range from 0xC000 to 0xFFFF exactly once. The next candidate is kept
  // between calls, so a freed atom is not handed out again until the counter comes round to it.
  for (unsigned tries = 0; tries < 0x4000 && !atom; ++tries) {
    ATOM candidate = m_nextAtom;
    m_nextAtom = m_nextAtom == 0xFFFF ? 0xC000 : m_nextAtom + 1;
    bool used =
        std::any_of(m_classes.begin(), m_classes.end(), [&](const auto &entry) {
          return entry.second->atom == candidate;
        });
    if (!used)
      atom = candidate;
  }
  if (!atom)
    return 0;
  auto record = std::make_shared<ClassRecord>();
  record->name = wc.lpszClassName;
  record->key = key;
  record->instance = instance;
  record->atom = atom;
  record->style = wc.style;
  record->procedure = wc.lpfnWndProc;
  record->icon = wc.hIcon;
  record->iconSmall = wc.hIconSm;
  record->cursor = wc.hCursor;
  m_classes[{instance, key}] = record;
  return atom;
}

BOOL WindowSystem::UnregisterClass(LPCSTR name, HINSTANCE instance) {
  std::shared_ptr<ClassRecord> record = FindClass(name, instance);
  // A class stays registered while windows of it exist; the count rises in CreateWindow and falls
  // in Forget.
  if (!record || record->liveWindows > 0)
    return FALSE;
  // The key comes from the record, because the caller may have given an atom or a null instance.
  m_classes.erase({record->instance, record->key});
  return TRUE;
}

// ---------------------------------------------------------------------------
// Geometry.

WindowSystem::WindowPtr WindowSystem::Find(HWND window) const {
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : it->second;
}

bool WindowSystem::IsLive(HWND window) const {
  return m_windows.count(window) != 0;
}

// Stricter than IsLive, which stays true for a window being destroyed until Forget removes it.
bool WindowSystem::IsLiveTopLevel(HWND window) const {
  WindowPtr record = Find(window);
  return record && !record->parent && !record->destroying;
}

// Climbs the parent links to the window without a parent. If a parent can no longer be found, the
// last window reached is the answer; an unknown handle gives null.
HWND WindowSystem::TopLevelOf(HWND window) const {
  WindowPtr record = Find(window);
  while (record && record->parent) {
    WindowPtr parent = Find(record->parent);
    if (!parent)
      break;
    record = parent;
  }
  return record ? record->handle : nullptr;
}

// The result is in the coordinates of the window's own rectangle: the screen for a top-level
// window, the parent's client area for a child. No menu bar is counted, since creation refuses
// menus.
RECT WindowSystem::ClientRect(const WindowRecord &window) const {
  return ClientRectOf(window.rect, FrameInsetsOf(window.style, false));
}

// Adds the parent's client origin, which in turn asks for the parent's screen rectangle, so the
// two functions recurse up to the top-level window. With a captioned sizing parent at 100, 100 the
// origin is 108, 131, and a child at 10, 10 lands at 118, 141.
RECT WindowSystem::ScreenRect(const WindowRecord &window) const {
  RECT rect = window.rect;
  if (WindowPtr parent = Find(window.parent)) {
    POINT origin = ClientScreenOrigin(*parent);
    rect.left = ClampedSum(rect.left, origin.x);
    rect.right = ClampedSum(rect.right, origin.x);
    rect.top = ClampedSum(rect.top, origin.y);
    rect.bottom = ClampedSum(rect.bottom, origin.y);
  }
  return rect;
}

POINT WindowSystem::ClientScreenOrigin(const WindowRecord &window) const {
  RECT client =
      ClientRectOf(ScreenRect(window), FrameInsetsOf(window.style, false));
  return {client.left, client.top};
}

void WindowSystem::GetScreenSize(int *width, int *height) const {
  *width = m_backend->ScreenWidth();
  *height = m_backend->ScreenHeight();
}

// The area a window can fill: its parent's client area for a child, the screen for a top-level
// window.
void WindowSystem::ParentClientSize(const WindowRecord &window, LONG *width,
                                    LONG *height) const {
  if (WindowPtr parent = Find(window.parent)) {
    RECT client = ClientRect(*parent);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
    return;
  }
  *width = m_backend->ScreenWidth();
  *height = m_backend->ScreenHeight();
}

// Maximised, the side frames lie beyond the screen and the caption stays on
// it; the largest tracking size lets the client area fill the screen.
MINMAXINFO WindowSystem::DefaultMinMax(const WindowRecord &window) const {
  LONG width = 0, height = 0;
  ParentClientSize(window, &width, &height);
  FrameInsets insets = FrameInsetsOf(window.style, false);
  const LONG border = insets.left;
  MINMAXINFO info{};
  // On a 1920 x 1080 screen a captioned sizing window gets a maximised size of 1936 x 1096 at -8,
  // -8. Its largest tracking size is 1936 x 1119, since the top and bottom insets are 31 and 8.
  info.ptMaxSize = {width + 2 * border, height + 2 * border};
  info.ptMaxPosition = {-border, -border};
  info.ptMinTrackSize = {kMinTrackWidth, kMinTrackHeight};
  info.ptMaxTrackSize = {width + insets.left + insets.right,
                         height + insets.top + insets.bottom};
  return info;
}

bool WindowSystem::GetClientSize(HWND window, int *width, int *height) const {
  WindowPtr record = Find(window);
  if (!record)
    return false;
  RECT client = ClientRect(*record);
  if (width)
    *width = client.right - client.left;
  if (height)
    *height = client.bottom - client.top;
  return true;
}

bool WindowSystem::GetNative(HWND window, _XDisplay **display,
                             unsigned long *native) const {
  WindowPtr record = Find(window);
  // A headless window has native 0 and so gives false, as does one whose X window is gone.
  if (!record || !record->native || !m_backend)
    return false;
  if (display)
    *display = m_backend->Display();
  if (native)
    *native = record->native;
  return true;
}

BOOL WindowSystem::GetWindowRect(HWND window, RECT *rect) {
  WindowPtr record = Find(window);
  if (!record || !rect)
    return FALSE;
  *rect = ScreenRect(*record);
  return TRUE;
}

POINT WindowSystem::CursorPosition() {
  int x = 0, y = 0;
  // A successful query also refreshes the stored position, which PostMessage stamps on messages.
  // Otherwise the last position known from events is returned.
  if (EnsureBackend().QueryPointer(&x, &y))
    m_pointer = {x, y};
  return m_pointer;
}

BOOL WindowSystem::ScreenToClient(HWND window, POINT *point) {
  WindowPtr record = Find(window);
  if (!record || !point)
    return FALSE;
  int x = 0, y = 0;
  // The backend's own conversion is preferred where there is a native window. If it cannot answer,
  // the origin is computed from the records below.
  if (record->native &&
      m_backend->ScreenToNative(record->native, point->x, point->y, &x, &y)) {
    *point = {x, y};
    return TRUE;
  }
  const POINT origin = ClientScreenOrigin(*record);
  // Negating in 64 bits matters for the smallest LONG, whose negation does not fit in a LONG.
  point->x = ClampedSum(point->x, -static_cast<long long>(origin.x));
  point->y = ClampedSum(point->y, -static_cast<long long>(origin.y));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Creation and destruction.

LRESULT WindowSystem::Send(const WindowPtr &window, UINT message, WPARAM wParam,
                           LPARAM lParam) {
  // The record stays allocated while its procedure runs, even when the
  // procedure destroys the window.
  WindowPtr hold = window;
  WNDPROC procedure = hold->windowClass->procedure;
  return procedure(hold->handle, message, wParam, lParam);
}

// Registers the window, then sends WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE
// in this order, and shows it last. The procedure may destroy the window during any of these, so
// the handle is looked up again after each; the local pointer keeps the record valid meanwhile.
HWND WindowSystem::CreateWindow(DWORD exStyle, LPCSTR className, LPCSTR title,
                                DWORD style, int x, int y, int width,
                                int height, HWND parent, HMENU menu,
                                HINSTANCE instance, LPVOID param) {
  Backend &backend = EnsureBackend();
  if (!instance)
    instance = ExecutableInstance();
  std::shared_ptr<ClassRecord> windowClass = FindClass(className, instance);
  if (!windowClass)
    return nullptr;
  const bool child = (style & WS_CHILD) != 0;
  WindowPtr parentWindow;
  if (child) {
    parentWindow = Find(parent);
    // A parent already being destroyed takes no new children, as its teardown may have passed the
    // point where it lists them.
    if (!parentWindow || parentWindow->destroying)
      return nullptr;
  } else if (menu) {
    // No menus exist, so no menu handle is valid.
    return nullptr;
  }
  // Without WS_CHILD a parent would be an owner; the window is top-level.

  auto window = std::make_shared<WindowRecord>();
  const HWND handle = reinterpret_cast<HWND>(m_nextHandle);
  // A stale handle therefore cannot name a newer window. DestroyOrphans also relies on handles
  // rising with creation.
  m_nextHandle += 4; // never reused
  window->handle = handle;
  window->windowClass = windowClass;
  window->title = title ? title : "";
  window->style = style;
  window->exStyle = exStyle;
  window->parent = child ? parent : nullptr;
  // Negative sizes count as 0, and far edges are limited to the range of LONG.
  window->rect = {x, y, ClampedSum(x, std::max(width, 0)),
                  ClampedSum(y, std::max(height, 0))};
  // The record must be findable before the first message, because the procedure may already use
  // the handle.
  m_windows[handle] = window;
  ++windowClass->liveWindows;
  if (child)
    parentWindow->children.push_back(handle);

  MINMAXINFO minMax = DefaultMinMax(*window);
  Send(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&minMax));
  if (!IsLive(handle))
    return nullptr;
  const bool maximized = (style & WS_MAXIMIZE) != 0;
  // A maximised window takes its place and size from the reply to WM_GETMINMAXINFO, and the
  // requested rectangle is dropped.
  if (maximized) {
    window->rect = {minMax.ptMaxPosition.x, minMax.ptMaxPosition.y,
                    ClampedSum(minMax.ptMaxPosition.x, minMax.ptMaxSize.x),
                    ClampedSum(minMax.ptMaxPosition.y, minMax.ptMaxSize.y)};
  } else if (!child) {
    // The procedure may have changed the limits, so negative ones count as 0. By default a sizing
    // window asked to be 2000 wide on a 1920 px screen is cut to 1936.
    const LONG maxWidth = std::max<LONG>(minMax.ptMaxTrackSize.x, 0);
    const LONG maxHeight = std::max<LONG>(minMax.ptMaxTrackSize.y, 0);
    window->rect.right =
        window->rect.left +
        std::min(window->rect.right - window->rect.left, maxWidth);
    window->rect.bottom =
        window->rect.top +
        std::min(window->rect.bottom - window->rect.top, maxHeight);
  }

  // The native window covers only the client area; the frame exists just in the records. A child
  // is placed relative to its parent's client area.
  if (!backend.CreateNative(child ? parentWindow->native : 0,
                            ClientRect(*window), window->title,
                            (style & WS_THICKFRAME) != 0, &window->native)) {
    // No WM_NCDESTROY is sent, as the procedure has not yet seen WM_NCCREATE.
    Forget(window);
    return nullptr;
  }

  CREATESTRUCTA create{};
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  // Place and size are those after maximising or limiting, which may differ from the arguments.
  create.x = window->rect.left;
  create.y = window->rect.top;
  create.cx = window->rect.right - window->rect.left;
  create.cy = window->rect.bottom - window->rect.top;
  create.style = static_cast<LONG>(style);
  create.lpszName = title;
  create.lpszClass = className;
  create.dwExStyle = exStyle;

  if (!Send(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    // A refused WM_NCCREATE is answered with WM_NCDESTROY but no WM_DESTROY. If the procedure has
    // already destroyed the window itself, nothing is left to do.
    if (IsLive(handle) && !window->destroying) {
      // Set before sending, so that a DestroyWindow call from the handler returns FALSE and does
      // not tear the window down twice.
      window->destroying = true;
      Send(window, WM_NCDESTROY, 0, 0);
      Forget(window);
    }
    return nullptr;
  }
  if (!IsLive(handle))
    return nullptr;
  if (Send(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    // Here the window counts as created, so it gets the full WM_DESTROY and WM_NCDESTROY. If it is
    // already gone, the call just returns FALSE.
    DestroyWindow(handle);
    return nullptr;
  }
  if (!IsLive(handle))
    return nullptr;

  RECT client = ClientRect(*window);
  Send(window, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
       MAKELPARAM(Word(client.right - client.left),
                  Word(client.bottom - client.top)));
  if (!IsLive(handle))
    return nullptr;
  // Read again, because the WM_SIZE handler may have moved or resized the window.
  client = ClientRect(*window);
  Send(window, WM_MOVE, 0, MAKELPARAM(Word(client.left), Word(client.top)));
  if (!IsLive(handle))
    return nullptr;

  if (style & WS_VISIBLE) {
    window->visible = true;
    // Only a top-level window asks for the focus, and it becomes the foreground window here only
    // if the backend reports success. Otherwise a later focus event can do it.
    const bool focused = backend.ShowNative(window->native, !child);
    if (!child && focused)
      SetForeground(handle);
  }
  return handle;
}

BOOL WindowSystem::DestroyWindow(HWND window) {
  WindowPtr record = Find(window);
  if (!record || record->destroying)
    return FALSE;
  DestroyTree(record);
  return TRUE;
}

// WM_DESTROY goes to the window before its children, WM_NCDESTROY after.
void WindowSystem::DestroyTree(const WindowPtr &window) {
  // Set before any message, so nested DestroyWindow calls, resizes and moves ignore this window
  // from now on.
  window->destroying = true;
  if (m_foreground == window->handle)
    SetForeground(nullptr);
  Send(window, WM_DESTROY, 0, 0);
  // A copy is walked because Forget removes each destroyed child from the parent's own list.
  const std::vector<HWND> children = window->children;
  for (HWND child : children) {
    // An earlier handler may already have destroyed this child, so its handle is looked up afresh.
    WindowPtr record = Find(child);
    if (record && !record->destroying)
      DestroyTree(record);
  }
  Send(window, WM_NCDESTROY, 0, 0);
  Forget(window);
}

// Removes the record and all that refers to it. The caller must pass its own pointer, not the one
// inside m_windows, because the erase below destroys that one.
void WindowSystem::Forget(const WindowPtr &window) {
  const HWND handle = window->handle;
  // A second call for the same window finds nothing to erase and stops, so the class count falls
  // only once.
  if (!m_windows.erase(handle))
    return;
  if (WindowPtr parent = Find(window->parent))
    std::erase(parent->children, handle);
  --window->windowClass->liveWindows;
  // Messages still waiting for the window are dropped with it.
  std::erase_if(m_posted, [&](const MSG &msg) { return msg.hwnd == handle; });
  if (window->dc)
    m_dcs.erase(window->dc);
  // Owners let go of their X resources while the X window still exists; only then is it destroyed.
  for (NativeResourceOwner *owner : m_resourceOwners)
    owner->ReleaseWindow(handle);
  if (m_backend)
    m_backend->DestroyNative(window->native);
  window->native = 0;
  // Checked again because a handler may have brought the window back to the foreground during its
  // destruction.
  if (m_foreground == handle)
    SetForeground(nullptr);
}

// Removes all windows without calling their procedures, for reset and shutdown. Owners are told
// about every window first, since destroying a top-level X window also takes its children's
// windows.
void WindowSystem::DestroyAllSilently() {
  for (const auto &[handle, window] : m_windows)
    for (NativeResourceOwner *owner : m_resourceOwners)
      owner->ReleaseWindow(handle);
  for (auto &[handle, window] : m_windows) {
    // The X windows of children go with their top-level window.
    if (!window->parent && m_backend)
      m_backend->DestroyNative(window->native);
    window->native = 0;
    window->children.clear();
    // Shutdown keeps the classes, so their counts must still come out right.
    --window->windowClass->liveWindows;
  }
  m_windows.clear();
}

// ---------------------------------------------------------------------------
// Messages.

bool WindowSystem::PostMessage(HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam) {
  // A null window is allowed and makes a message of the thread, which belongs to no window.
  if (window && !IsLive(window))
    return false;
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = TickCount();
  msg.pt = m_pointer;
  m_posted.push_back(msg);
  return true;
}

BOOL WindowSystem::PeekMessage(MSG *msg, HWND window, UINT first, UINT last,
                               UINT remove) {
  // Runs before the arguments are checked, so even a call that returns FALSE processes pending
  // events.
  Drain();
  if (!msg)
    return FALSE;
  // A handle of -1 selects only messages without a window, null selects all, and any other handle
  // only its own.
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  if (window && window != threadOnly && !IsLive(window))
    return FALSE;
  // Both limits at 0 mean no filter; otherwise both ends of the range are included.
  const bool anyMessage = first == 0 && last == 0;
  for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
    if (window == threadOnly ? it->hwnd != nullptr
                             : (window && it->hwnd != window))
      continue;
    if (!anyMessage && (it->message < first || it->message > last))
      continue;
    *msg = *it;
    // Without PM_REMOVE the message stays queued, and the same call finds it again.
    if (remove & PM_REMOVE)
      m_posted.erase(it);
    return TRUE;
  }
  return FALSE;
}

LRESULT WindowSystem::DispatchMessage(const MSG *msg) {
  if (!msg || !msg->hwnd)
    return 0;
  // The window may have been destroyed after the message was taken from the queue; the message is
  // then dropped.
  WindowPtr record = Find(msg->hwnd);
  if (!record)
    return 0;
  return Send(record, msg->message, msg->wParam, msg->lParam);
}

void WindowSystem::Drain() {
  // Events run window procedures, and these may call PeekMessage again. The nested call returns
  // here and leaves the remaining events to the outer one.
  if (m_draining)
    return;
  m_draining = true;
  struct Done {
    bool &flag;
    // Clears the flag on every way out, including an exception; otherwise no later call would read
    // events.
    ~Done() { flag = false; }
  } done{m_draining};
  EnsureBackend().Poll(*this);
  // Follows the poll, whose callbacks only mark windows as gone, so no record is removed while the
  // backend is still reporting events.
  DestroyOrphans();
  while (!m_queued.empty()) {
    // Taken off the queue before it runs, since the event may queue more events or reset the
    // system and clear the queue.
    auto event = std::move(m_queued.front());
    m_queued.pop_front();
    event(*this);
  }
}

// ---------------------------------------------------------------------------
// Device contexts.

HDC WindowSystem::GetDC(HWND window) {
  // The screen's context is made once and entered with a null window, so ReleaseDC accepts it with
  // a null handle.
  if (!window) {
    if (!m_screenDc) {
      m_screenDc = reinterpret_cast<HDC>(m_nextDc);
      m_nextDc += 4;
      m_dcs[m_screenDc] = nullptr;
    }
    return m_screenDc;
  }
  WindowPtr record = Find(window);
  if (!record)
    return nullptr;
  if (!record->dc) {
    record->dc = reinterpret_cast<HDC>(m_nextDc);
    m_nextDc += 4;
    m_dcs[record->dc] = window;
  }
  return record->dc;
}

int WindowSystem::ReleaseDC(HWND window, HDC dc) {
  auto it = m_dcs.find(dc);
  // Only checks that the context belongs to the window. The context stays valid, and the next
  // GetDC returns the same one until the window is destroyed.
  return it != m_dcs.end() && it->second == window ? 1 : 0;
}

int WindowSystem::GetDeviceCaps(HDC dc, int index) {
  if (!m_dcs.count(dc))
    return 0;
  switch (index) {
  case LOGPIXELSX:
  case LOGPIXELSY:
    // An override above 0 takes the place of the backend's value.
    return m_dpiOverride > 0 ? m_dpiOverride : EnsureBackend().DotsPerInch();
  default:
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Events.

HWND WindowSystem::WindowFromNative(unsigned long native) {
  // 0 marks a window without a native one, so it must not match those records.
  if (!native)
    return nullptr;
  for (const auto &[handle, window] : m_windows)
    if (window->native == native)
      return handle;
  return nullptr;
}

void WindowSystem::OnKey(unsigned dik, bool down) {
  if (dik >= m_keys.size())
    return;
  // A key already held is not reported again, so auto-repeat reaches the observers as one press.
  // Releases change only the stored state.
  const bool wentDown = down && !m_keys[dik];
  m_keys[dik] = down ? 0x80 : 0;
  if (wentDown)
    for (InputObserver *observer : m_observers)
      observer->OnKeyWentDown(dik);
}

// Replaces the whole key state without telling the observers, so keys found held here do not count
// as new presses.
void WindowSystem::OnKeyboardState(const std::array<bool, 256> &down) {
  for (std::size_t i = 0; i < m_keys.size(); ++i)
    m_keys[i] = down[i] ? 0x80 : 0;
}

// Moves the stored pointer and passes the step on to the observers; OnPointerPosition sets the
// pointer without telling them.
void WindowSystem::OnPointerMotion(int dx, int dy) {
  m_pointer.x = ClampedSum(m_pointer.x, dx);
  m_pointer.y = ClampedSum(m_pointer.y, dy);
  for (InputObserver *observer : m_observers)
    observer->OnPointerMotion(dx, dy);
}

void WindowSystem::OnPointerPosition(int x, int y) { m_pointer = {x, y}; }

void WindowSystem::OnButton(unsigned button, bool down) {
  if (button < m_buttons.size())
    m_buttons[button] = down ? 0x80 : 0;
}

void WindowSystem::OnWheel(int notches) {
  // A notch counts 120, the Windows wheel unit, so 2 notches give 240. Limiting the count first
  // keeps the product at 120000000 or less, within an int.
  const int delta = std::clamp(notches, -1000000, 1000000) * 120;
  for (InputObserver *observer : m_observers)
    observer->OnWheel(delta);
}

void WindowSystem::OnFocusGained(HWND window) {
  // Focus on a child counts for its top-level window, the only kind made foreground here.
  if (HWND top = TopLevelOf(window))
    SetForeground(top);
}

void WindowSystem::OnFocusLost(HWND window) {
  HWND top = TopLevelOf(window);
  // A loss reported for a window that is no longer in the foreground is ignored, so it cannot undo
  // another window's gain.
  if (top && top == m_foreground)
    SetForeground(nullptr);
}

void WindowSystem::OnCloseRequest(HWND window) {
  // Posted and not sent, so the program meets the request in its own message loop and may decline
  // to close.
  if (IsLive(window))
    PostMessage(window, WM_CLOSE, 0, 0);
}

// Destroying an X window destroys its subwindows: the children's native
// windows are gone too.
void WindowSystem::MarkNativeGone(const WindowPtr &window) {
  // Forget then passes 0 to the backend and not the id of a window that no longer exists.
  window->native = 0;
  window->nativeGone = true;
  m_haveOrphans = true;
  for (HWND child : window->children)
    if (WindowPtr record = Find(child))
      MarkNativeGone(record);
}

void WindowSystem::OnNativeDestroyed(HWND window) {
  WindowPtr record = Find(window);
  // When the layer itself is destroying the window, its end is expected and needs no second
  // teardown.
  if (record && !record->destroying)
    MarkNativeGone(record);
}

void WindowSystem::OnDisplayLost(const std::string &display) {
  // Told where Xlib would have told it before ending the process; the
  // windows then end as destroyed windows do, so that their program can
  // end in its own way.
  std::fprintf(stderr,
               "The connection to the X display \"%s\" was lost (the X "
               "server ended or closed it); its windows are destroyed.\n",
               display.c_str());
  std::fflush(stderr);
  for (const auto &[handle, window] : m_windows)
    if (!window->destroying)
      MarkNativeGone(window);
}

// WM_DESTROY and WM_NCDESTROY as DestroyWindow sends them, a parent before
// its children; handles rise with creation, so parents come first.
void WindowSystem::DestroyOrphans() {
  if (!m_haveOrphans)
    return;
  // Cleared first, so that windows marked by the handlers below are picked up by a later call.
  m_haveOrphans = false;
  // Handles are collected beforehand because DestroyTree erases entries from m_windows.
  std::vector<HWND> orphans;
  for (const auto &[handle, window] : m_windows)
    if (window->nativeGone)
      orphans.push_back(handle);
  for (HWND handle : orphans) {
    // Children marked along with their parent have gone with it by now, so the lookup skips them.
    WindowPtr record = Find(handle);
    if (record && !record->destroying)
      DestroyTree(record);
  }
}

void WindowSystem::OnClientResized(HWND window, int width, int height) {
  WindowPtr record = Find(window);
  if (!record || record->destroying)
    return;
  // WM_SIZE carries each dimension in 16 bits, so larger sizes are limited and do not wrap.
  width = std::clamp(width, 0, 0xFFFF);
  height = std::clamp(height, 0, 0xFFFF);
  RECT client = ClientRect(*record);
  // An unchanged size sends nothing, so a repeated report does not give a second WM_SIZE.
  if (client.right - client.left == width &&
      client.bottom - client.top == height)
    return;
  // The outer rectangle is rebuilt from the client size with its top left corner fixed. A client
  // area of 800 x 600 in a captioned sizing window gives 816 x 639.
  FrameInsets insets = FrameInsetsOf(record->style, false);
  record->rect.right =
      ClampedSum(record->rect.left, insets.left + width + insets.right);
  record->rect.bottom =
      ClampedSum(record->rect.top, insets.top + height + insets.bottom);
  record->style &= ~static_cast<DWORD>(WS_MAXIMIZE);
  Send(record, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Word(width), Word(height)));
}

void WindowSystem::ResizeClient(HWND window, int width, int height) {
  WindowPtr record = Find(window);
  if (!record || record->destroying)
    return;
  RECT client = ClientRect(*record);
  client.right = ClampedSum(client.left, std::clamp(width, 0, 0xFFFF));
  client.bottom = ClampedSum(client.top, std::clamp(height, 0, 0xFFFF));
  // The native window is placed first, then the record changes and WM_SIZE goes out at once. If
  // the backend later reports the same size, OnClientResized ignores it.
  EnsureBackend().PlaceNative(record->native, client);
  OnClientResized(window, width, height);
}

void WindowSystem::OnClientMoved(HWND window, int x, int y) {
  WindowPtr record = Find(window);
  if (!record || record->destroying)
    return;
  RECT client = ClientRect(*record);
  if (client.left == x && client.top == y)
    return;
  // The step is taken in 64 bits and added to all four edges, so the window keeps its size unless
  // an edge reaches the limit of LONG.
  const long long dx = static_cast<long long>(x) - client.left;
  const long long dy = static_cast<long long>(y) - client.top;
  record->rect = {
      ClampedSum(record->rect.left, dx), ClampedSum(record->rect.top, dy),
      ClampedSum(record->rect.right, dx), ClampedSum(record->rect.bottom, dy)};
  Send(record, WM_MOVE, 0, MAKELPARAM(Word(x), Word(y)));
}

void WindowSystem::SetForeground(HWND window) {
  if (window == m_foreground)
    return;
  // Stored before the observers run, so they already see the new state. Setting the same window
  // again tells nobody.
  m_foreground = window;
  for (InputObserver *observer : m_observers)
    observer->OnForegroundChanged(window);
}

// The pointer is not owned, so an observer must be removed before it dies. Do not add or remove
// observers from a callback, because the notifying loops walk this list directly.
void WindowSystem::AddObserver(InputObserver *observer) {
  m_observers.push_back(observer);
}

void WindowSystem::AddResourceOwner(NativeResourceOwner *owner) {
  m_resourceOwners.push_back(owner);
}

void WindowSystem::RemoveObserver(InputObserver *observer) {
  std::erase(m_observers, observer);
}

// ---------------------------------------------------------------------------
// Testing.

void WindowSystem::CloseBackend() {
  // A backend without a display has nothing for the owners to release. With one, they are told
  // before the reset below closes it.
  if (m_backend && m_backend->Display())
    for (NativeResourceOwner *owner : m_resourceOwners)
      owner->ReleaseDisplay(m_backend->Display());
  m_backend.reset();
}

bool WindowSystem::Select(testing::WindowSystem system) {
  // The old backend is still needed here to destroy its native windows, so it is closed only
  // afterwards.
  Reset();
  CloseBackend();
  m_shutDown = false;
  switch (system) {
  case testing::WindowSystem::Automatic:
    EnsureBackend();
    return true;
  case testing::WindowSystem::Headless:
    m_backend = CreateHeadlessBackend(m_headlessWidth, m_headlessHeight);
    return true;
  case testing::WindowSystem::X11:
    m_backend = OpenX11Backend(nullptr);
    if (m_backend)
      return true;
    // The caller learns that X11 is unavailable but is left with a working headless system.
    m_backend = CreateHeadlessBackend(m_headlessWidth, m_headlessHeight);
    return false;
  }
  return false;
}

testing::WindowSystem WindowSystem::Active() {
  return EnsureBackend().IsX11() ? testing::WindowSystem::X11
                                 : testing::WindowSystem::Headless;
}

std::size_t WindowSystem::Reset() {
  const std::size_t destroyed = m_windows.size();
  // Goes before the classes are cleared, while the windows' records are complete. The counters for
  // handles, contexts and atoms are not set back, so handles from before the reset stay dead.
  DestroyAllSilently();
  m_classes.clear();
  m_posted.clear();
  m_queued.clear();
  m_dcs.clear();
  m_screenDc = nullptr;
  m_foreground = nullptr;
  m_keys = {};
  m_buttons = {};
  m_pointer = {};
  m_dpiOverride = 0;
  SetHeadlessScreenSize(1920, 1080);
  // Observers and resource owners stay registered; observers are told last, when the state is
  // already empty.
  for (InputObserver *observer : m_observers)
    observer->OnReset();
  return destroyed;
}

// Windows go before the display they live on, and their procedures get no messages.
void WindowSystem::Shutdown() {
  DestroyAllSilently();
  CloseBackend();
  m_shutDown = true;
}

void WindowSystem::Queue(std::function<void(WindowSystem &)> event) {
  m_queued.push_back(std::move(event));
}

void WindowSystem::SetHeadlessScreenSize(int width, int height) {
  // The size is remembered even while X11 is active and applies when a headless backend is created
  // later.
  m_headlessWidth = std::max(width, 0);
  m_headlessHeight = std::max(height, 0);
  if (m_backend && !m_backend->IsX11())
    m_backend->SetScreenSize(m_headlessWidth, m_headlessHeight);
}

std::vector<testing::WindowClassInfo> WindowSystem::ClassInfos() const {
  std::vector<testing::WindowClassInfo> infos;
  for (const auto &[key, record] : m_classes) {
    testing::WindowClassInfo info;
    info.name = record->name;
    info.instance = record->instance;
    info.atom = record->atom;
    info.style = record->style;
    info.procedure = record->procedure;
    info.icon = record->icon;
    info.iconSmall = record->iconSmall;
    info.cursor = record->cursor;
    info.liveWindows = record->liveWindows;
    infos.push_back(info);
  }
  return infos;
}

testing::WindowInfo WindowSystem::Describe(const WindowRecord &window) const {
  testing::WindowInfo info;
  info.handle = window.handle;
  info.className = window.windowClass->name;
  info.title = window.title;
  info.style = window.style;
  info.exStyle = window.exStyle;
  info.windowRect = ScreenRect(window);
  // Taken from the screen rectangle, so a child's client area is also reported in screen
  // coordinates, unlike the result of ClientRect.
  info.clientRect =
      ClientRectOf(info.windowRect, FrameInsetsOf(window.style, false));
  info.parent = window.parent;
  info.visible = window.visible;
  info.foreground = window.handle == m_foreground;
  info.xWindow = window.native;
  return info;
}

std::vector<testing::WindowInfo> WindowSystem::WindowInfos() const {
  std::vector<testing::WindowInfo> infos;
  for (const auto &[handle, window] : m_windows)
    infos.push_back(Describe(*window));
  return infos;
}

bool WindowSystem::FindWindowInfo(HWND window,
                                  testing::WindowInfo *info) const {
  WindowPtr record = Find(window);
  if (!record || !info)
    return false;
  *info = Describe(*record);
  return true;
}

// Copies the queue without polling or removing, so events the backend has not yet read do not
// appear.
std::vector<testing::PostedMessage> WindowSystem::Pending() const {
  std::vector<testing::PostedMessage> pending;
  for (const MSG &msg : m_posted)
    pending.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
  return pending;
}

} // namespace platform::win32
