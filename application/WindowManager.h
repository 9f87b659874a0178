// WindowManager.h: the window manager component, whose context lists the
// registered window contexts and pumps their messages once per frame.
#ifndef GV_APPLICATION_WINDOWMANAGER_H
#define GV_APPLICATION_WINDOWMANAGER_H

#include "framework/Context.h"
#include "framework/ParentComponent.h"

#include <string>
#include <vector>

class CWindowBaseContext;

// No bindings of its own; does not require registration. Archives hold the
// CParentComponent part as "BaseType".
class CWindowManager : public CParentComponent {
public:
  explicit CWindowManager(const std::string &name = "WindowManager");
  ~CWindowManager() override;

  // A new CWindowManagerContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CWindowManager)

// The window contexts registered with the manager, in registration order,
// not owned.
class CWindowManagerContext : public CContext {
public:
  ~CWindowManagerContext() override;

  // Appends the context; duplicates are not checked.
  void AddWindowContext(CWindowBaseContext *context);
  // Removes the first occurrence of the context; nothing when absent.
  void RemoveWindowContext(CWindowBaseContext *context);

  const std::vector<CWindowBaseContext *> &GetWindowContexts() const {
    return m_vWindowContexts;
  }

private:
  std::vector<CWindowBaseContext *> m_vWindowContexts;
};

// Lets every listed window handle at most one pending message of its own:
// a Win32 window context removes one with PeekMessageA and dispatches it,
// another kind is asked through its PumpMessage. Thread messages stay.
void PumpWindowMessages(CWindowManagerContext &manager);

// True when a listed Win32 window has a WM_CLOSE waiting, with that
// window's context path in *windowPath when given; the message stays where
// it is.
bool IsWindowCloseWaiting(CWindowManagerContext &manager,
                          std::string *windowPath = nullptr);

#endif
