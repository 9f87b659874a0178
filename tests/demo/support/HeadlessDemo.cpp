// HeadlessDemo.cpp: the demonstration's tree run headless, frame by frame.
#include "tests/demo/support/HeadlessDemo.h"

#include "demo/GloamviewContext.h"
#include "demo/GloamviewData.h"
#include "demo/GloamviewSettingManager.h"
#include "demo/Startup.h"

#include "library/ParticipatingMedia.h"

#include "application/Application.h"
#include "application/Window.h"

#include "framework/BoundContext.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/ComponentPath.h"
#include "foundation/Logger.h"

#include "tests/content/PreparedContent.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/support/SourceTree.h"

#include <algorithm>
#include <exception>
#include <fstream>

namespace demotest {

namespace {

using OptionIndices = CGloamviewSettingManager::OptionIndices;

// Puts the index of `value` among the setting's options at the setting's
// list position; false when either is missing.
template <class T>
bool Want(const CGloamviewSettingManager &manager, OptionIndices &wanted,
          const CTypedSetting<T> &setting, const T &value) {
  // The array of wanted indices runs parallel to the manager's list of settings, so the setting is
  // located by its address. A setting fourth in the list whose value is its third option gives
  // wanted[3] = 2.
  const std::vector<CSetting *> &settings = manager.GetSettings();
  const auto at = std::find(settings.begin(), settings.end(), &setting);
  const std::int32_t index = setting.FindOption(value);
  if (at == settings.end() || index < 0)
    return false;
  wanted[static_cast<std::size_t>(at - settings.begin())] = index;
  return true;
}

// Select skips these positions.
bool IsPreset(std::size_t position) {
  return position == CGloamviewSettingManager::kHardShadowPresetPosition ||
         position == CGloamviewSettingManager::kSoftShadowPresetPosition ||
         position == CGloamviewSettingManager::kSingleScatteringPresetPosition;
}

// Rewrites the "backend" line of the settings file in the working
// directory; false when the file cannot be read or written.
bool SelectBackEnd(bool direct3D11) {
  const char *const path = "ShadowSettings.cfg";
  std::string text;
  {
    // The inner block closes the input before the same file is truncated for writing, and the
    // whole text is in memory by then.
    std::ifstream in(path);
    if (!in)
      return false;
    // rfind with position 0 tests for a prefix, so a line that starts with "backend" is replaced
    // whole, whatever follows. The other lines are copied unchanged, and the last one gains a
    // newline if it had none.
    for (std::string line; std::getline(in, line);)
      text += (line.rfind("backend", 0) == 0
                   ? std::string("backend = ") + (direct3D11 ? "1" : "0")
                   : line) +
              "\n";
  }
  std::ofstream out(path, std::ios::trunc);
  return static_cast<bool>(out << text);
}

} // namespace

// Returns an empty string on success, else a message. The data must be prepared before a
// CHeadlessDemo is constructed on the folder.
std::string PrepareDemoFolder(const std::filesystem::path &folder) {
  double seconds = 0.0;
  if (contenttest::RunPrepareData(folder, seconds) != 0)
    return "tools/prepare-data.sh failed for " + folder.string();
  try {
    librarytest::PrepareWorkingDirectory(
        folder, testsupport::SourcePath("data/Shaders").string());
    // Overwriting allows a folder to be used again and undoes the "backend" line an earlier
    // CHeadlessDemo wrote into its copy.
    std::filesystem::copy_file(
        testsupport::SourcePath("data/ShadowSettings.cfg").string(),
        folder / "ShadowSettings.cfg",
        std::filesystem::copy_options::overwrite_existing);
  } catch (const std::exception &exception) {
    return std::string("the folder could not be prepared: ") + exception.what();
  }
  return {};
}

// The initializers save the working directory, executor and message box threshold before the body
// changes them, for the destructor to put back. A failure is recorded through Fail instead of
// thrown, so the object is complete and its destructor runs even after an early return.
CHeadlessDemo::CHeadlessDemo(const std::filesystem::path &folder,
                             platform::testing::D3DExecutor executor,
                             bool direct3D11)
    : m_previous(std::filesystem::current_path()),
      m_previousExecutor(platform::testing::SelectedD3DExecutor()),
      m_nPreviousBoxThreshold(GetLogger().nMessageBoxThreshold) {
  // Comes first because the settings file and the log file are opened by relative paths.
  std::filesystem::current_path(folder);
  if (!SelectBackEnd(direct3D11)) {
    Fail("the back end could not be set in ShadowSettings.cfg");
    return;
  }
  // As the program's entry: only errors reach a message box.
  GetLogger().OpenLogFile("LogFile.txt");
  GetLogger().nMessageBoxThreshold = 2;
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  // The settings ask for vertical sync, which the stand-in paces at 60
  // frames a second: it would hide the engine's work on the recording
  // executor.
  platform::testing::SetPresentPacing(false);
  // The window system, pacing and executor are chosen before the tree is built, since building it
  // is what starts the demonstration.
  platform::testing::SelectD3DExecutor(executor);
  CreateOutputFolders();
  m_pData = std::make_unique<CGloamviewData>();
  // Two nested tries: the inner handler runs while the update scope is still open and drops the
  // tree, the outer ones run after the scope has closed and turn the exception into a recorded
  // error.
  try {
    CUpdateScope scope;
    try {
      m_pData->BuildComponentTree();
      librarytest::DeclareCPUFunctions(*m_pData->pRoot);
    } catch (...) {
      // No contexts for a half-built tree when the scope closes.
      m_pData.reset();
      throw;
    }
  } catch (const CCausalException &exception) {
    Fail("the tree could not be built: " + exception.FormatCauses());
    return;
  } catch (const std::exception &exception) {
    Fail(std::string("the tree could not be built: ") + exception.what());
    return;
  }
  // Checked only after the scope has closed, because contexts are created at that point. A tree
  // that builds without an exception can still have a context that did not register; the first
  // logged error is then reported as the likeliest cause.
  CGloamviewContext *context = Context();
  if (!context || context->GetState() != ORVCS_REGISTERED) {
    const std::vector<std::string> errors = LoggedErrors();
    Fail("the demonstration did not start" +
         (errors.empty() ? std::string() : ": " + errors.front()));
  }
}

// The tree goes first, while the window system and executor it was built with are still selected.
// Pacing is switched on outright, not returned to a saved value, and the working directory is
// restored last.
CHeadlessDemo::~CHeadlessDemo() {
  if (m_pData)
    librarytest::DeleteTree(*m_pData);
  m_pData.reset();
  platform::testing::ResetWindowSystem();
  platform::testing::SelectD3DExecutor(m_previousExecutor);
  platform::testing::SetPresentPacing(true);
  GetLogger().nMessageBoxThreshold = m_nPreviousBoxThreshold;
  std::filesystem::current_path(m_previous);
}

// Works out the full set of wanted option indices first and touches the settings only once each
// requested value has been found. If a selection then fails, the ones made before it stay.
bool CHeadlessDemo::Select(const SDemoOptions &options) {
  if (!m_error.empty())
    return false;
  CGloamviewContext *context = Context();
  CGloamviewSettingManager *manager =
      context ? context->GetSettingManager() : nullptr;
  if (!manager)
    return Fail("the application context has no setting manager");
  // Starting from the defaults makes the settings that the options don't mention independent of an
  // earlier Select call.
  OptionIndices wanted = manager->GetDefaultOptionIndices();
  if (!Want(*manager, wanted, manager->Hud, ORVHM_NONE) ||
      !Want(*manager, wanted, manager->Environment,
            CString(options.Environment)) ||
      !Want(*manager, wanted, manager->ShadowTechnique, options.Technique) ||
      !Want(*manager, wanted, manager->ShadowMapAntialiasing,
            options.Antialiasing) ||
      !Want(*manager, wanted, manager->KernelSize, options.Kernel) ||
      !Want(*manager, wanted, manager->ScatteringTechnique, options.Scattering))
    return Fail("an option of the benchmark is not offered");
  // The presets only select other settings, which are selected here.
  const std::vector<CSetting *> settings = manager->GetSettings();
  // One scope covers the whole loop, so the selections belong to one update instead of one each.
  CUpdateScope scope;
  for (std::size_t i = 0; i != settings.size(); ++i) {
    const std::int32_t index = wanted[i];
    // A negative index means there is no option to select, and a setting already at its wanted
    // option is left alone.
    if (IsPreset(i) || index < 0 ||
        settings[i]->GetSelectedOptionIndex() == index)
      continue;
    if (!manager->SelectOption(*settings[i], static_cast<std::uint32_t>(index),
                               true))
      return Fail("the option " + std::to_string(index) + " of \"" +
                  settings[i]->GetName() + "\" could not be selected");
  }
  return true;
}

// Once an error is recorded, no further frame is run.
bool CHeadlessDemo::Step() {
  if (!m_error.empty())
    return false;
  CGloamviewContext *context = Context();
  if (!context)
    return Fail("the application context is gone");
  if (!context->Step()) {
    // The log also holds errors from earlier frames, so the last one is the closest to this
    // failure; the constructor takes the first instead.
    const std::vector<std::string> errors = LoggedErrors();
    return Fail("a frame failed" +
                (errors.empty() ? std::string() : ": " + errors.back()));
  }
  return true;
}

// Holds the keys down for the given number of frames, then releases them and runs one more frame
// so that the release is processed too: 3 frames make 4 calls of Step. If a frame fails, the
// releases are still queued but the extra frame is skipped.
bool CHeadlessDemo::StepWithKeys(const std::vector<unsigned> &keys,
                                 unsigned frames) {
  CGloamviewContext *context = Context();
  const auto *window =
      context ? GetBoundContextAs<CWindowContextWindows>(
                    context, CWindowApplication::GetStaticBindingTable().Window)
              : nullptr;
  if (!window)
    return Fail("no window to hold keys over");
  // Focus is requested only when the window is not already in the foreground, and ahead of the key
  // presses in the queue.
  if (platform::testing::ForegroundWindow() != window->GetNativeHandle())
    platform::testing::QueueFocus(window->GetNativeHandle());
  for (unsigned key : keys)
    platform::testing::QueueKey(key, true);
  bool stepped = true;
  for (unsigned frame = 0; frame != frames && stepped; ++frame)
    stepped = Step();
  for (unsigned key : keys)
    platform::testing::QueueKey(key, false);
  return stepped && Step();
}

// Asks for a Direct3D 11 device first and for a Direct3D 9 one only without it. On false the
// outputs are untouched and no error is recorded, so the demonstration can go on stepping.
bool CHeadlessDemo::PresentedImage(std::vector<std::uint8_t> &rgba,
                                   unsigned &width, unsigned &height) {
  if (!m_pData)
    return false;
  platform::testing::SD3D11PresentedImage image;
  bool presented = false;
  if (ID3D11Device *device = librarytest::NativeDeviceOf(*m_pData))
    presented = platform::testing::LastD3D11Present(device, &image);
  else if (IDirect3DDevice9 *device9 =
               librarytest::NativeDeviceD3D9Of(*m_pData))
    presented = platform::testing::LastD3D9Present(device9, &image);
  if (!presented)
    return false;
  rgba = std::move(image.rgba);
  width = image.width;
  height = image.height;
  return true;
}

// Available with a Direct3D 11 device only; otherwise returns false and leaves the counters as
// they were.
bool CHeadlessDemo::ExecutorCounters(
    platform::testing::SD3DExecutorCounters &counters) {
  ID3D11Device *device =
      m_pData ? librarytest::NativeDeviceOf(*m_pData) : nullptr;
  if (!device)
    return false;
  counters = platform::testing::D3DExecutorCounters(device);
  return true;
}

std::vector<std::string> CHeadlessDemo::LoggedErrors() const {
  return LoggedLines("** ");
}

// The space in the prefix keeps errors out: "** text" does not begin with "* ".
std::vector<std::string> CHeadlessDemo::LoggedWarnings() const {
  return LoggedLines("* ");
}

// Reads the log afresh from the working directory on each call, so it must still be the
// demonstration's folder. A log that cannot be opened gives an empty list.
std::vector<std::string> CHeadlessDemo::LoggedLines(const char *prefix) {
  std::vector<std::string> lines;
  std::ifstream log("LogFile.txt");
  for (std::string line; std::getline(log, line);)
    if (line.rfind(prefix, 0) == 0)
      lines.push_back(line);
  return lines;
}

// A missing context is recorded as an error, which also stops later calls of Step.
bool CHeadlessDemo::PlaceCamera(float yaw, float pitch,
                                const std::array<float, 3> &position) {
  CGloamviewContext *context = Context();
  if (!context)
    return Fail("no application context to place the camera of");
  context->SetCamera(yaw, pitch, 0.0f, position);
  return true;
}

bool CHeadlessDemo::SetPhaseTimesAlbedo(float value) {
  // No tree, no component at the path and a component of another type all end as a null pointer
  // here.
  auto *medium = m_pData && m_pData->pRoot
                     ? dynamic_cast<CParticipatingMedia *>(ResolveComponentPath(
                           m_pData->pRoot.get(),
                           CComponentPath("/World/ParticipatingMedia")))
                     : nullptr;
  if (!medium)
    return Fail("no participating medium to set the phase function of");
  CUpdateScope scope;
  // The one value goes to all three channels: 0.5 gives {0.5, 0.5, 0.5}.
  medium->SetPhaseTimesAlbedo({value, value, value});
  return true;
}

// Looks the context up anew on each call instead of keeping a pointer. Null when the tree was not
// built or the application has no context of this type, so callers must check.
CGloamviewContext *CHeadlessDemo::Context() {
  if (!m_pData || !m_pData->pRoot)
    return nullptr;
  CComponent *application = ResolveComponentPath(
      m_pData->pRoot.get(), CComponentPath("/Engine/Application"));
  return dynamic_cast<CGloamviewContext *>(
      application ? FindApplicationContext(application) : nullptr);
}

// Keeps the first error, since later ones tend to follow from it, and returns false so that
// callers can write "return Fail(...)".
bool CHeadlessDemo::Fail(const std::string &error) {
  if (m_error.empty())
    m_error = error;
  return false;
}

} // namespace demotest
