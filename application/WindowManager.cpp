// WindowManager.cpp: the window manager, its context and the message pump.
#include "application/WindowManager.h"

#include "application/Window.h"

#include "framework/ComponentArchive.h"

#include <algorithm>

// Keeps a list of window contexts it does not own and serves their messages. The manager component
// creates the context, windows are added to and removed from its list, and two free functions walk
// that list. The pump treats an entry as a Win32 window when the cast succeeds and otherwise calls
// its PumpMessage, while the close check only peeks. A context has to leave the list before it is
// destroyed, because both walks use the stored pointers.
CWindowManager::CWindowManager(const std::string &name)
    : CParentComponent(name) {}

CWindowManager::~CWindowManager() = default;

CContext *CWindowManager::CreateContext() {
  return new CWindowManagerContext();
}

template <class Archive>
void CWindowManager::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("WindowManager", CWindowManager);

CWindowManagerContext::~CWindowManagerContext() = default;

void CWindowManagerContext::AddWindowContext(CWindowBaseContext *context) {
  m_vWindowContexts.push_back(context);
}

void CWindowManagerContext::RemoveWindowContext(CWindowBaseContext *context) {
  auto position =
      std::find(m_vWindowContexts.begin(), m_vWindowContexts.end(), context);
  if (position != m_vWindowContexts.end())
    m_vWindowContexts.erase(position);
}

void PumpWindowMessages(CWindowManagerContext &manager) {
  // Indexed: a handler may register or unregister windows meanwhile.
  const std::vector<CWindowBaseContext *> &windows =
      manager.GetWindowContexts();
  // The size is read again on each pass, so a window that a handler registers is still reached in
  // this call.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    CWindowBaseContext *window = windows[i];
    if (auto *win32 = dynamic_cast<CWindowContextWindows *>(window)) {
      MSG message{};
      if (PeekMessageA(&message, win32->GetNativeHandle(), 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    } else if (window) {
      window->PumpMessage();
    }
  }
}

bool IsWindowCloseWaiting(CWindowManagerContext &manager,
                          std::string *windowPath) {
  for (CWindowBaseContext *window : manager.GetWindowContexts()) {
    auto *win32 = dynamic_cast<CWindowContextWindows *>(window);
    MSG message{};
    // With a null handle PeekMessageA would look at the whole thread's messages, and another
    // window's WM_CLOSE could be reported under this path.
    if (win32 && win32->GetNativeHandle() &&
        PeekMessageA(&message, win32->GetNativeHandle(), WM_CLOSE, WM_CLOSE,
                     PM_NOREMOVE)) {
      if (windowPath)
        *windowPath = win32->GetPathString();
      return true;
    }
  }
  return false;
}
