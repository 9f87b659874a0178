// RenderTreeSupport.h: the default engine's shape on the fake back end: a
// window, a fake device, the render-target manager with fake workloads,
// and a window application that ends on a newly pressed Escape.
#ifndef GV_TESTS_APPLICATION_RENDERTREESUPPORT_H
#define GV_TESTS_APPLICATION_RENDERTREESUPPORT_H

#include "application/InputBinding.h"
#include "application/WindowApplication.h"

#include "render/RenderTargetManager.h"

#include "tests/application/AppTestSupport.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeDeviceContext.h"
#include "tests/render/fakes/FakeWorkload.h"

#include <functional>
#include <string>
#include <vector>

namespace apptest {

// Counts its steps and ends on a newly pressed Escape or at the frame cap,
// which turns a lost event into a failure instead of a hang. BeforeStep
// runs at the start of every step with its number (from 1).
class CTestWindowApplicationContext : public CWindowApplicationContext {
public:
  bool DoCompile() override;
  bool Step() override;

  int nSteps = 0;
  int nFrameCap = 100;
  bool bEscaped = false;
  bool bCapped = false;
  std::function<void(int)> BeforeStep;
  CInputBinding Exit;
};

class CTestWindowApplication : public CWindowApplication {
public:
  using CWindowApplication::CWindowApplication;
  CContext *CreateContext() override;
};

// /Engine/WindowManager, /Engine/Window (800 x 600, Style 3, closing ends
// the application), /Engine/Pipeline, /Engine/Device (fake, every factory
// but the compute one), /Engine/RenderTargetManager with one entry per
// workload name, the workloads /Engine/<name>, and /Engine/Application.
struct SRenderTree : SEngineTree {
  explicit SRenderTree(const std::vector<std::string> &workloads = {"A", "B"});

  CWindow *Window = nullptr;
  CFakeDevice *Device = nullptr;
  CRenderTargetManager *RenderTargets = nullptr;
  std::vector<CFakeWorkload *> Workloads;
  CTestWindowApplication *Application = nullptr;

  CTestWindowApplicationContext *ApplicationContext() const;
  CFakeDeviceContext *DeviceContext() const;
  CRenderTargetManagerContext *RenderTargetsContext() const;
  HWND WindowHandle() const;
};

} // namespace apptest

#endif
