// Application.h: the application component, whose context owns the main
// loop, the callback that ends it, and the look-up of the context to run.
#ifndef GV_APPLICATION_APPLICATION_H
#define GV_APPLICATION_APPLICATION_H

#include "application/Callback.h"
#include "application/WindowManager.h"

#include "framework/BindingTable.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBinding.h"

#include <string>

class CApplicationContext;

// Requires registration; its context runs the loop once registered.
// Archives hold the CParentComponent part as "BaseType". Registered without
// an export key.
class CApplication : public CParentComponent {
public:
  class CApplicationTable : public CBindingTable {
  public:
    CApplicationTable();
    CTypedBinding<CWindowManagerContext, CComponent> WindowManager;
  };

  explicit CApplication(const std::string &name = "Application");
  ~CApplication() override;

  static CApplicationTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // True.
  bool RequiresRegistration() const override;
  // A new CApplicationContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

// The run loop: Run repeats Step until it returns false. The quit flag is
// false at creation and only ever set.
class CApplicationContext : public CContext {
public:
  // Registers IsEndRequestedWhileWaiting as the wait hook of the creating
  // thread (platform/waithook.h) for the context's life.
  CApplicationContext();
  ~CApplicationContext() override;

  // Calls Step until it returns false.
  virtual void Run();
  // The base frame step: records the frame with the frame timer, lets every
  // window of the manager bound at "WindowManager" handle at most one
  // message, and returns true while the quit flag is false.
  virtual bool Step();

  void RequestQuit() { m_bQuit = true; }
  bool IsQuitRequested() const { return m_bQuit; }
  // Records why the run ends and the process's exit status, for a step
  // that returns false or a quit request: the reason is said as the end
  // of a sentence ("Escape was pressed ..."). A later call replaces it.
  void EndRun(int exitStatus, const std::string &reason);
  // 0 unless EndRun asked for another status.
  int GetExitStatus() const { return m_nExitStatus; }
  // Why the run ends; empty until EndRun.
  const std::string &GetEndReason() const { return m_endReason; }

  // Asked while the thread waits on another process (the image decoder,
  // the HLSL compile server) in the middle of the start or of a frame: true
  // when the quit flag is set or a window of the manager bound at
  // "WindowManager" is asked to close (then the run's ending names the
  // window, unless one was recorded). Handles no message and changes
  // nothing but the quit flag and the run's ending.
  virtual bool IsEndRequestedWhileWaiting();
  // True once the wait hook answered that the program is to end: what the
  // waits gave up after that is the user's ending, not a failure.
  bool WasEndRequestedWhileWaiting() const { return m_bEndedWhileWaiting; }

private:
  void RegisterWaitHook();

  bool m_bQuit = false;
  bool m_bEndedWhileWaiting = false;
  int m_nExitStatus = 0;
  std::string m_endReason;
};

// The application context that mirrors the component's own place in the
// tree: the first of its contexts whose chain of parent contexts follows
// the component's chain of parents up to the root without passing a
// generated context. Null when there is none or it is of another class.
CApplicationContext *FindApplicationContext(CComponent *component);

// Its callable sets the quit flag of the application context bound at its
// "Application" binding. Archives hold the CCallback part as "BaseType".
class CEndApplicationCallback : public CCallback<void (*)(CContext &)> {
public:
  class CEndApplicationCallbackTable : public CBindingTable {
  public:
    CEndApplicationCallbackTable();
    CTypedBinding<CApplicationContext, CComponent> Application;
  };

  explicit CEndApplicationCallback(const std::string &name = "OnWindowClosed");
  ~CEndApplicationCallback() override;

  static CEndApplicationCallbackTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;

  // The callable: the context is the callback's own. Does nothing while
  // that context is below ORVCS_RESOLVED or nothing is bound at
  // "Application" (as during teardown). The run ends with status 0 and the
  // last window ending (LastWindowEnding) as its reason.
  static void EndApplication(CContext &context);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CEndApplicationCallback)

#endif
