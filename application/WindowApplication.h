// WindowApplication.h: the application with a window, the input manager and
// the render step that drives the device through its frame phases.
#ifndef GV_APPLICATION_WINDOWAPPLICATION_H
#define GV_APPLICATION_WINDOWAPPLICATION_H

#include "application/Application.h"
#include "application/InputManager.h"
#include "application/Setting.h"
#include "application/ShaderCacheHold.h"
#include "application/Window.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CRenderTargetManagerContext;

extern template class CTypedBinding<CRenderTargetManagerContext, CComponent>;

// Binds the window (compiled before the application, whose compile needs
// its handle) and the render-target manager after the CApplication
// binding. StoredSettings keeps the option index of every setting of the
// application's setting manager. Archives hold "BaseType" (the
// CApplication part) and "StoredSettings". Registered without an export
// key.
class CWindowApplication : public CApplication {
public:
  class CWindowApplicationTable : public CBindingTable {
  public:
    CWindowApplicationTable();
    CTypedBinding<CWindowContextWindows, CWindow> Window;
    CTypedBinding<CRenderTargetManagerContext, CComponent> RenderTargetManager;
  };

  explicit CWindowApplication(const std::string &name = "WindowApplication");
  ~CWindowApplication() override;

  static CWindowApplicationTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CWindowApplicationContext.
  CContext *CreateContext() override;

  // Replaces StoredSettings with the manager's current option indices. A
  // plain assignment: no context compiles again.
  void SetStoredSettings(const CSettingManager &settingManager);

  std::vector<std::int32_t> StoredSettings;

private:
  GV_DECLARE_SERIALIZE();
};

// Holds the shader cache from construction to destruction and owns the
// input manager while it is compiled. Derived contexts call RenderFrame and
// read the input manager from their own steps.
class CWindowApplicationContext : public CApplicationContext {
public:
  // Takes a hold of the shader cache.
  CWindowApplicationContext();
  // Gives the hold back and releases an input manager still held.
  ~CWindowApplicationContext() override;

  // Creates the input manager on the window bound at "Window"; false, with
  // no input manager, when it cannot be initialised.
  bool DoCompile() override;
  void DoDecompile() override;
  // DrawFrame (false when it gave up), the base step (false ends the step
  // at once, without polling), then the input manager's Update.
  bool Step() override;

  // One pass of the device's frame phases: begin (from phase 2), the
  // workloads whatever the phase, end (from 0), present (from 1). True when
  // the frame was presented or nothing had to be. A render-target manager
  // that is not bound or not compiled runs nothing and changes no phase.
  // A frame that draws nothing because the manager or every one of its
  // workloads is not compiled logs an error, once until a frame draws
  // again. With the manager compiled the workloads that are compiled draw
  // and the frame is presented.
  bool RenderFrame();
  // RenderFrame, kept from spinning on a device that cannot draw: the first
  // frame that fails is logged as a warning; the next attempt waits until
  // kFrameInterval has passed since the last one began; once frames have
  // failed for kGiveUpSeconds (by the performance counter) with none drawn
  // between, it gives up: EndRun with exit status 1 and a reason that
  // names the step that failed and the last warning logged meanwhile, and
  // GaveUp is true; the step should then return false. A drawn frame
  // starts the count again. Returns RenderFrame's result.
  bool DrawFrame();
  bool GaveUp() const { return m_bGaveUp; }
  // The last RenderFrame presented a frame that its workloads drew (not
  // one cleared because none of them is compiled).
  bool LastFrameDrawn() const { return m_bLastFrameDrawn; }

  // The least time between two attempts at a frame that cannot be drawn,
  // in seconds: a frame at 60 Hz.
  static constexpr double kFrameInterval = 1.0 / 60.0;
  // How long frames may fail before the run gives up, in seconds.
  static constexpr double kGiveUpSeconds = 5.0;

  CInputManager *GetInputManager() const { return m_pInputManager; }

protected:
  // The held shader cache; null while nothing is held.
  SShaderCache *m_pShaderCache = nullptr;
  CInputManager *m_pInputManager = nullptr;

private:
  void DeleteInputManager();
  // Logs that the frames draw nothing for the reason, unless it is
  // reported already.
  void ReportUndrawnFrames(const std::string &reason);

  // The last frame drew nothing and that was reported.
  bool m_bUndrawnFramesReported = false;
  // The step of the device's frame that failed last ("begin", "end",
  // "present"); empty after a frame that was drawn.
  const char *m_pFailedStep = "";
  // Frames have failed since the first of them, at this performance
  // counter, with the warnings counted then.
  bool m_bFailing = false;
  bool m_bGaveUp = false;
  bool m_bLastFrameDrawn = false;
  std::int64_t m_nFailingSince = 0;
  std::size_t m_nWarningsBeforeFailing = 0;
  // When the last attempt at a failing frame began (steady clock).
  std::chrono::steady_clock::time_point m_lastAttempt;
};

// True when the manager context orders workloads and none of them is
// compiled: a frame would draw nothing.
bool DrawsNothing(const CRenderTargetManagerContext &manager);

// Executes the manager context's ordered workload contexts in order. A
// workload context that is not compiled is skipped and makes the result
// false; so does a manager context that is not compiled, which runs
// nothing. The loop never stops early; an empty list gives true.
bool StepContextList(CRenderTargetManagerContext &manager);

#endif
