// Window.cpp: window components, the Win32 window context, the handle map
// and the window procedure.
#include "application/Window.h"

#include "application/PointArchive.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"

#include "persistence/ArchiveBounds.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <map>
#include <set>

namespace {

// How the last window that ended an application went.
std::string &WindowEnding() {
  // Built on first use and kept for the rest of the program. Only WM_DESTROY handling writes it,
  // so it keeps the account of the latest destroyed window until another one goes.
  static std::string ending;
  return ending;
}

// Window handle to context; during a creation the context is entered under
// the null handle.
std::map<HWND, CWindowContextWindows *> &HandleMap() {
  static std::map<HWND, CWindowContextWindows *> map;
  return map;
}

// Removes the entry of the handle when it names the context.
void EraseHandleEntry(HWND window, const CWindowContextWindows *context) {
  auto &map = HandleMap();
  auto entry = map.find(window);
  if (entry != map.end() && entry->second == context)
    map.erase(entry);
}

// The class names that window contexts hold, in lower case: class names
// do not tell case apart.
std::set<std::string> &HeldClassNames() {
  static std::set<std::string> names;
  return names;
}

// The class name for a window context at the path: the path text, or, while
// a window context of another tree at the same path holds that name, the
// path text followed by " #2", " #3" and so on.
std::string FreeClassName(const std::string &path) {
  // The name is only chosen here, not reserved. With "Main/Window" and "main/window #2" held, the
  // path "Main/Window" gives "Main/Window #3", since each candidate is compared in lower case
  // while the result keeps the case of the path.
  std::string name = path;
  for (unsigned n = 2;
       HeldClassNames().count(boost::algorithm::to_lower_copy(name)); ++n)
    name = path + " #" + std::to_string(n);
  return name;
}

} // namespace

// ---- CWindowBase ----

CWindowBase::CWindowBaseTable::CWindowBaseTable()
    : WindowManager("WindowManager", false, ORVCS_RESOLVED, false),
      OnWindowClosed("OnWindowClosed", false, ORVCS_RESOLVED, false),
      OnWindowResize("OnWindowResize", true, ORVCS_DEFINED, false) {
  AddBinding(&WindowManager);
  AddBinding(&OnWindowClosed);
  AddBinding(&OnWindowResize);
}

CWindowBase::CWindowBase(const std::string &name) : CParentComponent(name) {}

CWindowBase::~CWindowBase() = default;

CWindowBase::CWindowBaseTable &CWindowBase::GetStaticBindingTable() {
  static CWindowBaseTable table;
  return table;
}

const CBindingTable &CWindowBase::GetBindingTable() const {
  return GetStaticBindingTable();
}

bool CWindowBase::RequiresRegistration() const { return true; }

template <class Archive>
void CWindowBase::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

// ---- CWindow ----

CWindow::CWindowTable::CWindowTable()
    : CBindingTable(&CWindowBase::GetStaticBindingTable()),
      ParentWindow("ParentWindow", true, ORVCS_COMPILED, false) {
  // The base table goes to the CBindingTable constructor, so only the binding that CWindow itself
  // introduces is added here.
  AddBinding(&ParentWindow);
}

CWindow::CWindow() : CWindow("Window") {}

CWindow::CWindow(const std::string &name, const std::string &title,
                 SSize clientAreaSize, SPoint windowLeftTop)
    : CWindowBase(name), m_title(title), m_clientAreaSize(clientAreaSize),
      m_windowLeftTop(windowLeftTop) {}

CWindow::~CWindow() = default;

CWindow::CWindowTable &CWindow::GetStaticBindingTable() {
  static CWindowTable table;
  return table;
}

const CBindingTable &CWindow::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CWindow::CreateContext() { return new CWindowContextWindows(); }

namespace {

// Shared by the setters of CWindow. The field is stored before MarkChanged, so whatever reacts to
// the mark already reads the new value; the early return spares an equal value from having the
// window made anew.
template <class T>
void SetAndMarkChanged(CComponent &component, T &field, const T &value) {
  if (field == value)
    return;
  field = value;
  component.MarkChanged();
}

} // namespace

void CWindow::SetTitle(const std::string &title) {
  SetAndMarkChanged(*this, m_title, title);
}
void CWindow::SetClientAreaSize(SSize size) {
  SetAndMarkChanged(*this, m_clientAreaSize, size);
}
void CWindow::SetWindowLeftTop(SPoint leftTop) {
  SetAndMarkChanged(*this, m_windowLeftTop, leftTop);
}
void CWindow::SetStyle(std::int32_t style) {
  SetAndMarkChanged(*this, m_nStyle, style);
}
void CWindow::SetSizeMode(std::int32_t sizeMode) {
  SetAndMarkChanged(*this, m_nSizeMode, sizeMode);
}

// The order and the names of these fields are the archive format: Boost archives read fields back
// in the order they were written, and XML archives check the names too.
template <class Archive>
void CWindow::serialize(Archive &archive, const unsigned int /*version*/) {
  using boost::serialization::make_nvp;
  archive &make_nvp("BaseType",
                    boost::serialization::base_object<CWindowBase>(*this));
  SerializeStringField(archive, "Title", m_title);
  archive &make_nvp("ClientAreaSize", m_clientAreaSize);
  archive &make_nvp("WindowLeftTop", m_windowLeftTop);
  archive &make_nvp("Style", m_nStyle);
  archive &make_nvp("SizeMode", m_nSizeMode);
}

GV_REGISTER_COMPONENT("Window", CWindow);

// ---- contexts ----

// The binding through which devices reach their window.
template class CTypedBinding<CWindowBaseContext, CComponent>;

CWindowBaseContext::~CWindowBaseContext() = default;

CWindowBaseContextWindows::~CWindowBaseContextWindows() = default;

CWindowContextWindows::~CWindowContextWindows() {
  // A context deleted without being lowered leaves no window behind.
  if (m_hWnd)
    DoDecompile();
}

// Style picks the frame and SizeMode adds to it; an unknown code in either one throws. For
// example, style 3 with size mode 1 and no parent gives a visible caption with system menu and
// minimise box, plus a thick frame and maximise box.
DWORD ComputeWindowStyle(std::int32_t style, std::int32_t sizeMode,
                         bool hasParent) {
  DWORD flags = 0;
  switch (style) {
  case 0:
    // WS_POPUP and WS_CHILD exclude each other, so the parent decides which of the two a
    // borderless window gets.
    flags = hasParent ? WS_VISIBLE | WS_CHILD : WS_POPUP | WS_VISIBLE;
    break;
  case 1:
    flags = WS_VISIBLE | WS_CAPTION;
    break;
  case 3:
    flags = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    break;
  default:
    throw CCausalException("The style flag of the window component is "
                           "unknown to CWindowContextWindows.",
                           "");
  }
  switch (sizeMode) {
  case 0:
    break;
  case 1:
    flags |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    break;
  case 2:
    flags |= WS_MAXIMIZE | WS_THICKFRAME | WS_MAXIMIZEBOX;
    break;
  default:
    throw CCausalException("The size mode of the window component is "
                           "unknown to CWindowContextWindows.",
                           "");
  }
  if (hasParent)
    flags |= WS_CHILD;
  return flags;
}

// The work runs in a fixed order: enter the context under the null handle, register the class,
// create the window, then move the entry to the real handle. The members are set only at the end,
// so a throw on the way leaves them as they were.
bool CWindowContextWindows::DoCompile() {
  auto *window = dynamic_cast<CWindow *>(
      GetState() >= ORVCS_COMPONENT_SET ? GetComponent() : nullptr);
  if (!window)
    return false;
  auto *parent = GetBoundContextAs<CWindowContextWindows>(
      this, CWindow::GetStaticBindingTable().ParentWindow);
  HWND parentHandle = parent ? parent->GetNativeHandle() : nullptr;

  const std::string path = GetPathString();
  auto &map = HandleMap();
  // The null handle can stand for one context at a time. A second creation starting inside the
  // first, for instance from a resize callback, would take over its messages, so it is refused
  // before anything is changed.
  if (map.count(nullptr))
    throw CCausalException(
        "Failed to make the context at " + path +
            " receive messages during window construction. This may mean, "
            "that another window is being created in parallel.",
        "");
  // Windows sends messages such as WM_NCCREATE and WM_SIZE before CreateWindowExA returns the
  // handle. Without this entry WindowProcedure would answer them with 0, and a 0 for WM_NCCREATE
  // makes the creation fail.
  map[nullptr] = this;

  const std::string className = FreeClassName(path);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND handle = nullptr;
  try {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Without a background brush Windows does not erase the client area, so nothing is painted
    // there between the frames that the device presents.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className.c_str();
    windowClass.hIconSm = windowClass.hIcon;
    if (!RegisterClassExA(&windowClass))
      throw CCausalException(
          "Failed to register a window class named \"" + className + "\".", "");
    try {
      const DWORD style = ComputeWindowStyle(
          window->GetStyle(), window->GetSizeMode(), parentHandle != nullptr);
      const SPoint leftTop = window->GetWindowLeftTop();
      const SSize size = window->GetClientAreaSize();
      // The rectangle starts as the client area and AdjustWindowRectEx grows it by the frame. For
      // 800 x 600 at (100, 50) it is 100, 50, 900, 650; a frame of 8 on three sides and 31 on top
      // makes it 92, 19, 908, 658, so the window is created 816 x 639. Only this size is used: the
      // position passed on stays (100, 50), the outer corner. The sums are made in 64 bits because
      // Width and Height are unsigned.
      RECT rect{
          leftTop.X, leftTop.Y,
          static_cast<LONG>(leftTop.X + static_cast<std::int64_t>(size.Width)),
          static_cast<LONG>(leftTop.Y +
                            static_cast<std::int64_t>(size.Height))};
      if (!AdjustWindowRectEx(&rect, style, FALSE, 0))
        throw CCausalException(
            "Failed to compute the size of the window for the context at " +
                path + ".",
            "");
      handle = CreateWindowExA(0, className.c_str(), window->GetTitle().c_str(),
                               style, leftTop.X, leftTop.Y,
                               rect.right - rect.left, rect.bottom - rect.top,
                               parentHandle, nullptr, instance, nullptr);
      if (!handle)
        throw CCausalException(
            "Failed to create a window for the context at " + path + ".", "");
    } catch (...) {
      // Each throw in this block comes before a window exists, so the class has no window and can
      // be unregistered. Left registered, its name would make the next compile fail at
      // RegisterClassExA.
      UnregisterClassA(className.c_str(), instance);
      throw;
    }
  } catch (...) {
    // A null entry left behind would make each later window creation throw at the check above.
    EraseHandleEntry(nullptr, this);
    throw;
  }
  EraseHandleEntry(nullptr, this);
  // Until this point m_hWnd is null, so a resize callback that runs during the creation still gets
  // a null GetNativeHandle.
  map[handle] = this;
  m_hWnd = handle;
  m_className = className;
  HeldClassNames().insert(boost::algorithm::to_lower_copy(className));
  return true;
}

// The order matters: the window goes first, because a class with a living window cannot be
// unregistered, and the map entry goes after it, because WM_DESTROY arrives inside DestroyWindow
// and must still find this context. The class name is cleared last, as two steps need it.
void CWindowContextWindows::DoDecompile() {
  HWND handle = m_hWnd;
  if (handle)
    DestroyWindow(handle);
  UnregisterClassA(m_className.c_str(), GetModuleHandleA(nullptr));
  HeldClassNames().erase(boost::algorithm::to_lower_copy(m_className));
  EraseHandleEntry(handle, this);
  m_hWnd = nullptr;
  m_className.clear();
}

// Having no manager bound is no failure: the context then registers without being listed anywhere.
bool CWindowContextWindows::DoRegister() {
  auto *manager = GetBoundContextAs<CWindowManagerContext>(
      this, CWindowBase::GetStaticBindingTable().WindowManager);
  if (manager)
    manager->AddWindowContext(this);
  return true;
}

void CWindowContextWindows::DoUnregister() {
  auto *manager = GetBoundContextAs<CWindowManagerContext>(
      this, CWindowBase::GetStaticBindingTable().WindowManager);
  if (manager)
    manager->RemoveWindowContext(this);
}

int CWindowContextWindows::PumpMessage() {
  if (!m_hWnd)
    return 0;
  MSG message{};
  // The filter takes messages of this window and its children only. A 0 returned from here does
  // not prove that the queue was empty, since a handled message often yields 0 as well.
  if (!PeekMessageA(&message, m_hWnd, 0, 0, PM_REMOVE))
    return 0;
  // For a key press this posts a separate character message, which a later call picks up.
  TranslateMessage(&message);
  return static_cast<int>(DispatchMessageA(&message));
}

bool CWindowContextWindows::GetDotsPerInch(float &x, float &y) {
  if (!m_hWnd)
    return false;
  HDC dc = GetDC(m_hWnd);
  x = static_cast<float>(GetDeviceCaps(dc, LOGPIXELSX));
  y = static_cast<float>(GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(m_hWnd, dc);
  return true;
}

const std::string &LastWindowEnding() { return WindowEnding(); }

// Each case ends in break, so DefWindowProcA also sees the messages handled here. WM_CLOSE depends
// on that: the default handling destroys the window, which sends WM_DESTROY while the flag is
// still set.
LRESULT CWindowContextWindows::HandleMessage(HWND window, UINT message,
                                             WPARAM wParam, LPARAM lParam) {
  const CWindowBase::CWindowBaseTable &table =
      CWindowBase::GetStaticBindingTable();
  switch (message) {
  case WM_CLOSE:
    m_bCloseReceived = true;
    break;
  case WM_DESTROY:
    WindowEnding() =
        "the window at " + GetPathString() +
        (m_bCloseReceived
             ? " was closed: it received WM_CLOSE (its close box or the "
               "window manager's close request), then WM_DESTROY"
             : " was destroyed: it received WM_DESTROY without WM_CLOSE");
    // Cleared once the text is made, so that a window compiled later by the same context starts
    // without the mark of the old one.
    m_bCloseReceived = false;
    if (auto *closed =
            GetBoundContextAs<CCallbackContext<void (*)(CContext &)>>(
                this, table.OnWindowClosed))
      if (auto callable = closed->GetCallable())
        callable(*closed);
    break;
  case WM_GETMINMAXINFO:
    // Windows otherwise limits the tracking size to about that of the screen; this lets a window
    // be made larger.
    if (auto *info = reinterpret_cast<MINMAXINFO *>(lParam))
      info->ptMaxTrackSize = POINT{32000, 32000};
    break;
  case WM_SIZE: {
    // The low word is the client width and the high word its height: 0x02580320 gives 800 x 600.
    // The outer size is not in the message and is asked from the window.
    const SSize client{static_cast<std::uint32_t>(LOWORD(lParam) & 0x7FFF),
                       static_cast<std::uint32_t>(HIWORD(lParam) & 0x7FFF)};
    RECT rect{};
    GetWindowRect(window, &rect);
    const SSize outer{static_cast<std::uint32_t>(rect.right - rect.left),
                      static_cast<std::uint32_t>(rect.bottom - rect.top)};
    if (auto *resize = GetBoundContextAs<
            CCallbackContext<void (*)(CContext &, SSize, SSize)>>(
            this, table.OnWindowResize))
      if (auto callable = resize->GetCallable())
        callable(*resize, outer, client);
    break;
  }
  default:
    break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  // A known handle wins over the null entry, so windows that already exist keep getting their own
  // messages while another one is being created.
  auto &map = HandleMap();
  auto entry = map.find(window);
  if (entry == map.end() || !entry->second)
    entry = map.find(nullptr);
  if (entry != map.end() && entry->second)
    return entry->second->HandleMessage(window, message, wParam, lParam);
  GetLogger().LogWarning("A message for an unknown window was received. It "
                         "has not been handled appropriately.");
  return 0;
}
