// RenderTreeSupport.cpp: the test window application and the render tree.
#include "tests/application/RenderTreeSupport.h"

#include "tests/render/fakes/LaterClassDoubles.h"

#include "framework/PersistentContextPath.h"

#include "foundation/TextFormat.h"

namespace apptest {

// Builds an engine tree whose parts name each other by path, and runs its window application for a
// bounded number of steps. The SRenderTree constructor adds the components and keeps plain
// pointers to them, while the lookup functions search for the matching contexts anew on each call.
// Compiling the application context ties Escape to its input manager, and each step tests that
// binding after the base class has done its own step.
bool CTestWindowApplicationContext::DoCompile() {
  if (!CWindowApplicationContext::DoCompile())
    return false;
  Exit.SetSingleSource(GetInputManager(), MakeKeyboardSource(DIK_ESCAPE));
  return true;
}

bool CTestWindowApplicationContext::Step() {
  ++nSteps;
  // Calling an empty std::function throws, so the hook is optional.
  if (BeforeStep)
    BeforeStep(nSteps);
  // Ending here leaves bEscaped and bCapped false, which lets a test tell a close from the other
  // two ends.
  if (!CWindowApplicationContext::Step())
    return false;
  if (Exit.Test(CInputBinding::ORVIT_PRESSED)) {
    bEscaped = true;
    return false;
  }
  // With a cap of 100 the hundredth step still runs in full and then ends the run. Escape is
  // tested first, so a press on that step counts as an escape.
  if (nSteps >= nFrameCap) {
    bCapped = true;
    return false;
  }
  return true;
}

CContext *CTestWindowApplication::CreateContext() {
  return new CTestWindowApplicationContext();
}

SRenderTree::SRenderTree(const std::vector<std::string> &workloads) {
  // Declared first, the scope closes after every component is added. References may therefore name
  // later ones, as the callback does with /Engine/Application, which comes last.
  CUpdateScope scope;
  auto closed = std::make_unique<CEndApplicationCallback>();
  closed->AddReferenceString("Application", "/Engine/Application");
  Window = AddWindow("Window", std::move(closed));
  Add(*Engine, std::make_unique<CPipeline>("Pipeline"));
  auto device = std::make_unique<CFakeDevice>(
      "Device", std::set<std::string>{"ComputeTaskFactory"});
  device->AddReferenceString("Window", "/Engine/Window");
  device->AddReferenceString("DefaultShaderPipeline", "/Engine/Pipeline");
  Device = Add(*Engine, std::move(device));
  auto manager = std::make_unique<CRenderTargetManager>("RenderTargetManager");
  manager->AddReferenceString("Device", "/Engine/Device");
  manager->SetCount(static_cast<std::uint32_t>(workloads.size()));
  // The names {"A", "B"} give Workload0 for /Engine/A and Workload1 for /Engine/B, matching the
  // count of 2 set before; an empty list gives count 0 and no references.
  for (std::size_t i = 0; i < workloads.size(); ++i)
    manager->AddReferenceString(FormatString(true, "Workload%zu", i),
                                "/Engine/" + workloads[i]);
  RenderTargets = Add(*Engine, std::move(manager));
  for (const std::string &name : workloads)
    Workloads.push_back(Add(
        *Engine, std::make_unique<CFakeWorkload>(
                     name, "/Engine/Device", "/Engine/RenderTargetManager")));
  auto application = std::make_unique<CTestWindowApplication>("Application");
  application->AddReferenceString("WindowManager", "/Engine/WindowManager");
  application->AddReferenceString("Window", "/Engine/Window");
  application->AddReferenceString("RenderTargetManager",
                                  "/Engine/RenderTargetManager");
  Application = Add(*Engine, std::move(application));
}

CTestWindowApplicationContext *SRenderTree::ApplicationContext() const {
  // The cast gives null both for no context and for one of another type, so callers must check the
  // result.
  return dynamic_cast<CTestWindowApplicationContext *>(
      FindApplicationContext(Application));
}

CFakeDeviceContext *SRenderTree::DeviceContext() const {
  return dynamic_cast<CFakeDeviceContext *>(
      CPersistentContextPath(Device).FindContext(true));
}

CRenderTargetManagerContext *SRenderTree::RenderTargetsContext() const {
  return dynamic_cast<CRenderTargetManagerContext *>(
      CPersistentContextPath(RenderTargets).FindContext(true));
}

HWND SRenderTree::WindowHandle() const {
  auto *context = ContextAs<CWindowContextWindows>(Window);
  return context ? context->GetNativeHandle() : nullptr;
}

} // namespace apptest
