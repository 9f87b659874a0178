// WindowApplication.cpp: the window application, its context with the
// render step, and the workload step of the render-target manager.
#include "application/WindowApplication.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include "foundation/FirstLoggedError.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include "persistence/Vector.h"
#include "render/DeviceContext.h"
#include "render/RenderTargetManager.h"

#include <windows.h>

#include <algorithm>
#include <thread>

// ---- CWindowApplication ----

CWindowApplication::CWindowApplicationTable::CWindowApplicationTable()
    : CBindingTable(&CApplication::GetStaticBindingTable()),
      Window("Window", false, ORVCS_COMPILED, false),
      RenderTargetManager("RenderTargetManager", false, ORVCS_DEFINED, false) {
  AddBinding(&Window);
  AddBinding(&RenderTargetManager);
}

// The name goes on to CApplication; what this class adds, StoredSettings, is filled by
// SetStoredSettings or by loading an archive.
CWindowApplication::CWindowApplication(const std::string &name)
    : CApplication(name) {}

CWindowApplication::~CWindowApplication() = default;

CWindowApplication::CWindowApplicationTable &
CWindowApplication::GetStaticBindingTable() {
  static CWindowApplicationTable table;
  return table;
}

const CBindingTable &CWindowApplication::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CWindowApplication::CreateContext() {
  return new CWindowApplicationContext();
}

void CWindowApplication::SetStoredSettings(
    const CSettingManager &settingManager) {
  StoredSettings = settingManager.GetCurrentOptionIndices();
}

// As with other Boost archives, the order and names of the two fields are the format, so changing
// either breaks reading of stored applications.
template <class Archive>
void CWindowApplication::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CApplication>(*this));
  archive &boost::serialization::make_nvp("StoredSettings", StoredSettings);
}

GV_REGISTER_COMPONENT("WindowApplication", CWindowApplication);

// ---- CWindowApplicationContext ----

CWindowApplicationContext::CWindowApplicationContext()
    : m_pShaderCache(TakeShaderCacheHold()) {}

CWindowApplicationContext::~CWindowApplicationContext() {
  DeleteInputManager();
  GiveBackShaderCacheHold(m_pShaderCache);
}

// May be called at any time and repeatedly, as the pointer is nulled after the delete. Release has
// to come first, while the object still exists.
void CWindowApplicationContext::DeleteInputManager() {
  if (!m_pInputManager)
    return;
  m_pInputManager->Release();
  delete m_pInputManager;
  m_pInputManager = nullptr;
}

// The input manager is tied to the native window handle, so it is made anew on each compile.
// Without a window, or when Initialize fails, the result is false; a failed Initialize leaves no
// input manager behind.
bool CWindowApplicationContext::DoCompile() {
  auto *window = GetBoundContextAs<CWindowContextWindows>(
      this, CWindowApplication::GetStaticBindingTable().Window);
  if (!window)
    return false;
  DeleteInputManager();
  m_pInputManager = new CInputManager();
  if (!m_pInputManager->Initialize(window->GetNativeHandle())) {
    DeleteInputManager();
    return false;
  }
  return true;
}

void CWindowApplicationContext::DoDecompile() { DeleteInputManager(); }

// The frame is drawn before the base step and the input update. A single failed frame does not end
// the run; only giving up, or the base step returning false, does, and input is then not updated.
bool CWindowApplicationContext::Step() {
  DrawFrame();
  if (m_bGaveUp)
    return false;
  if (!CApplicationContext::Step())
    return false;
  if (m_pInputManager)
    m_pInputManager->Update();
  return true;
}

// True means that nothing stands in the way of the next frame, not that something was drawn:
// without a device it returns true at once, and m_bLastFrameDrawn stays false. False makes
// DrawFrame count the frame as failing.
bool CWindowApplicationContext::RenderFrame() {
  auto *manager = GetBoundContextAs<CRenderTargetManagerContext>(
      this, CWindowApplication::GetStaticBindingTable().RenderTargetManager);
  CDeviceContext *device =
      manager
          ? GetBoundContextAs<CDeviceContext>(
                manager, CRenderTargetManager::GetStaticBindingTable().Device)
          : nullptr;
  m_bLastFrameDrawn = false;
  if (!device)
    return true;
  const bool compiled = manager->GetState() >= ORVCS_COMPILED;
  const bool drawsNothing = !compiled || DrawsNothing(*manager);
  if (!compiled)
    ReportUndrawnFrames("the render-target manager at " +
                        manager->GetPathString() +
                        " and its workloads are not compiled");
  else if (drawsNothing)
    ReportUndrawnFrames("the workloads of the render-target manager at " +
                        manager->GetPathString() + " are not compiled");
  else
    m_bUndrawnFramesReported = false;

  // A failed step keeps its phase, and the next frame retries from there.
  m_pFailedStep = "";
  // In a good frame the phase runs through all three blocks in one call: idle, scene begun, scene
  // ended, idle. If Present fails the phase stays at scene ended, so the next call skips
  // BeginScene and EndScene and tries Present again.
  if (device->FramePhase == ORVFP_IDLE) {
    if (device->BeginScene())
      device->FramePhase = ORVFP_SCENE_BEGUN;
    else
      m_pFailedStep = "begin";
  }
  // A frame that draws nothing is presented cleared, so that the window
  // never goes on showing the last picture as if it were this state's.
  if (drawsNothing && device->FramePhase == ORVFP_SCENE_BEGUN) {
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device->ClearBackBuffer(black);
  }
  // The result is not used: a workload that fails does not make the frame a failed one, and it is
  // still presented.
  if (compiled)
    StepContextList(*manager);
  if (device->FramePhase == ORVFP_SCENE_BEGUN) {
    if (device->EndScene())
      device->FramePhase = ORVFP_SCENE_ENDED;
    else
      m_pFailedStep = "end";
  }
  if (device->FramePhase == ORVFP_SCENE_ENDED) {
    if (device->Present())
      device->FramePhase = ORVFP_IDLE;
    else
      m_pFailedStep = "present";
  }
  // A scene that could not begin leaves the phase idle: no frame either.
  const bool presented =
      *m_pFailedStep == '\0' && device->FramePhase == ORVFP_IDLE;
  m_bLastFrameDrawn = presented && !drawsNothing;
  return presented;
}

// Keeps track of a row of failed frames. The first failure notes the time and logs one warning,
// later ones only measure how long the row has lasted, and one good frame ends it.
bool CWindowApplicationContext::DrawFrame() {
  if (m_bFailing) {
    // Paced: a device that fails at once is not asked again at once.
    const auto due =
        m_lastAttempt +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kFrameInterval));
    if (std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_until(due);
  }
  // Taken after the wait, so the interval runs from the start of one attempt to the start of the
  // next.
  m_lastAttempt = std::chrono::steady_clock::now();
  if (RenderFrame()) {
    m_bFailing = false;
    m_bGaveUp = false;
    return true;
  }
  LARGE_INTEGER counter{}, frequency{};
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  const std::string step = *m_pFailedStep ? m_pFailedStep : "draw";
  if (!m_bFailing) {
    m_bFailing = true;
    m_nFailingSince = counter.QuadPart;
    GetLogger().LogWarning("A frame could not be drawn: the device could not " +
                           step +
                           " it. The program retries once a frame interval "
                           "and gives up when no frame is drawn for " +
                           FormatString(true, "%.0f", kGiveUpSeconds) + " s.");
    // The warning just logged is not the cause the reason looks for.
    m_nWarningsBeforeFailing = CountLoggedWarnings();
    return false;
  }
  // Ticks divided by ticks per second: a difference of 25,000,000 at a frequency of 10,000,000 is
  // 2.5 s. A frequency of 0 counts as no time passed, which avoids a division by zero.
  const double failing =
      frequency.QuadPart > 0
          ? static_cast<double>(counter.QuadPart - m_nFailingSince) /
                static_cast<double>(frequency.QuadPart)
          : 0.0;
  if (failing >= kGiveUpSeconds) {
    std::string reason = FormatString(true, "%.1f", failing) +
                         " s of frames could not be drawn: the device could "
                         "not " +
                         step + " the frame";
    // The last warning is quoted only if one was logged since the row began; an older one would
    // name an unrelated cause.
    if (CountLoggedWarnings() > m_nWarningsBeforeFailing)
      reason += " (" + InnermostCause(GetLastLoggedWarning()) + ")";
    EndRun(1, reason);
    // Step reads this right after DrawFrame and returns false.
    m_bGaveUp = true;
  }
  return false;
}

// Logs once for a whole row of undrawn frames, even if the reason changes within it. RenderFrame
// clears the flag when a workload is compiled again, so a later row is reported anew.
void CWindowApplicationContext::ReportUndrawnFrames(const std::string &reason) {
  if (m_bUndrawnFramesReported)
    return;
  m_bUndrawnFramesReported = true;
  GetLogger().LogError("The frames draw nothing: " + reason +
                       ". Their compilation reported why; frames go on "
                       "without drawing until they compile.");
}

// An empty list gives false, since a manager without workloads has nothing that failed to compile.
// A null entry counts as not compiled; one compiled workload among several is enough for false.
bool DrawsNothing(const CRenderTargetManagerContext &manager) {
  const std::vector<CWorkloadContext *> &workloads =
      manager.GetOrderedWorkloads();
  return !workloads.empty() &&
         std::none_of(workloads.begin(), workloads.end(),
                      [](const CWorkloadContext *workload) {
                        return workload &&
                               workload->GetState() >= ORVCS_COMPILED;
                      });
}

// True only if every workload was compiled and executed with success. Those that are null or not
// compiled are skipped and the rest still run; an empty list gives true.
bool StepContextList(CRenderTargetManagerContext &manager) {
  if (manager.GetState() < ORVCS_COMPILED)
    return false;
  bool result = true;
  // Indexed: a workload may change the tree while it executes.
  const std::vector<CWorkloadContext *> &workloads =
      manager.GetOrderedWorkloads();
  // The size is read again on each round, so the loop follows a list that grows or shrinks
  // meanwhile.
  for (std::size_t i = 0; i < workloads.size(); ++i) {
    CWorkloadContext *workload = workloads[i];
    if (!workload || workload->GetState() < ORVCS_COMPILED) {
      result = false;
      continue;
    }
    // Execute stands on the left so that it runs even after an earlier failure; the other way
    // round, the first false would keep the later workloads from executing.
    result = workload->Execute() && result;
  }
  return result;
}
