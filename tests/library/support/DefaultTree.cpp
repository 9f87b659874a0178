// DefaultTree.cpp: building the real default engine tree in tests.
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/Checks.h"

#include "tests/support/ContextTree.h"
#include "tests/support/SourceTree.h"

#include "platform/testing.h"

#include "d3d9/DeviceContextD3D9.h"

#include "d3d11/DeviceContextD3D11.h"

#include "render/RenderTargetManager.h"

#include "function/CPUFunctions2DDrawing.h"
#include "function/CPUFunctionsColors.h"
#include "function/CPUFunctionsConstants.h"
#include "function/CPUFunctionsLightSources.h"
#include "function/CPUFunctionsLighting.h"
#include "function/CPUFunctionsParallax.h"
#include "function/CPUFunctionsParticipatingMedia.h"
#include "function/CPUFunctionsShadow.h"

#include "framework/Context.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include <algorithm>
#include <memory>

namespace librarytest {

namespace {

// The font of the glyph textures, from Debian's fonts-dejavu-core.
const char *const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace

std::filesystem::path FixtureLibraryDirectory() {
  return testsupport::SourcePath("tests/library/fixtures/Shaders").string();
}

// Each copy overwrites its target, so the function can run again on the same directory; a file
// copied earlier stays there even if the library directory has lost it since. The filesystem calls
// are the throwing overloads: a library directory that doesn't exist or a missing font ends the
// call with an exception and leaves what was copied so far.
void PrepareWorkingDirectory(const std::filesystem::path &directory,
                             const std::filesystem::path &libraryDirectory) {
  if (!libraryDirectory.empty()) {
    std::filesystem::create_directories(directory / "Shaders");
    for (const auto &entry :
         std::filesystem::directory_iterator(libraryDirectory))
      if (entry.path().extension() == ".fx")
        std::filesystem::copy_file(
            entry.path(), directory / "Shaders" / entry.path().filename(),
            std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::create_directories(directory / "ShaderIncludes");
  // Include files beside the library directory, as data/ holds them.
  const std::filesystem::path includes =
      libraryDirectory.empty()
          ? std::filesystem::path()
          : libraryDirectory.parent_path() / "ShaderIncludes";
  // The sibling is found by parent_path alone: "a/Shaders" leads to "a/ShaderIncludes", but
  // "a/Shaders/" with a trailing slash would lead to "a/Shaders/ShaderIncludes". Subfolders are
  // skipped, not descended into.
  if (!includes.empty() && std::filesystem::is_directory(includes))
    for (const auto &entry : std::filesystem::directory_iterator(includes))
      if (entry.is_regular_file())
        std::filesystem::copy_file(
            entry.path(),
            directory / "ShaderIncludes" / entry.path().filename(),
            std::filesystem::copy_options::overwrite_existing);
  std::filesystem::create_directories(directory / "Fonts");
  std::filesystem::copy_file(kFont, directory / "Fonts" / "DejaVuSans.ttf",
                             std::filesystem::copy_options::overwrite_existing);
}

// Needs the default tree to be in place: the "Engine" child is looked up and cast statically
// without a check, so it must exist and be a CParentComponent.
void AddProgramComponents(CRoot &root) {
  auto &engine = *static_cast<CParentComponent *>(FindChild(&root, "Engine"));
  auto targets = std::make_unique<CRenderTargetManager>("RenderTargetManager");
  targets->AddReferenceString("Device", "/Engine/Device");
  // Goes with the numbered references below, Workload0 and Workload1; another workload needs both
  // its reference and a higher count.
  targets->SetCount(2);
  targets->AddReferenceString("Workload0", "/View/Renderer/Scene");
  targets->AddReferenceString("Workload1", "/View/Renderer/HUD");
  engine.AddChild(std::move(targets));
  auto application =
      std::make_unique<apptest::CTestWindowApplication>("Application");
  application->AddReferenceString("WindowManager", "/Engine/WindowManager");
  application->AddReferenceString("Window", "/Engine/Window");
  application->AddReferenceString("RenderTargetManager",
                                  "/Engine/RenderTargetManager");
  engine.AddChild(std::move(application));

  DeclareCPUFunctions(root);
}

// AddProgramComponents calls this inside the update scope that BuildTree holds open, the
// CLibraryHost constructor only after its own scope has closed.
void DeclareCPUFunctions(CRoot &root) {
  DeclareCPUFunctions2DDrawing(&root);
  DeclareCPUFunctionsColors(&root);
  DeclareCPUFunctionsConstants(&root);
  DeclareCPUFunctionsLighting(&root);
  DeclareCPUFunctionsLightSources(&root);
  DeclareCPUFunctionsParallax(&root);
  DeclareCPUFunctionsParticipatingMedia(&root);
  DeclareCPUFunctionsShadow(&root);
}

void BuildTree(CApplicationData &data, bool complete) {
  CUpdateScope scope;
  // Has to come first, since AddProgramComponents dereferences pRoot and looks for "Engine"
  // beneath it.
  data.BuildComponentTree();
  if (complete)
    AddProgramComponents(*data.pRoot);
}

void DeleteTree(CApplicationData &data) {
  CUpdateScope scope;
  data.DeleteComponentTree();
}

// Without a root the result is null too, so RaiseAt and the device accessors below can be called
// before the tree is built or after it is deleted.
CContext *ContextAt(CApplicationData &data, const std::string &path) {
  return data.pRoot ? testsupport::FindContextAt(*data.pRoot, path) : nullptr;
}

CComponent *ComponentAt(const CApplicationData &data, const std::string &path) {
  return ResolveComponentPath(data.pRoot.get(), CComponentPath(path));
}

std::string RaiseAt(CApplicationData &data, const std::string &path,
                    ORV_CONTEXT_STATE state) {
  CContext *context = ContextAt(data, path);
  if (!context)
    return "no context at " + path;
  try {
    context->RaiseState(state);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  // A context already past the requested state counts as success. "not raised" covers a RaiseState
  // that returned without throwing and still left the context short of the state.
  return context->GetState() >= state ? "" : "not raised";
}

// The cast makes null mean either that there is no context at the path or that the device there is
// of another kind, such as the Direct3D 9 one.
CDeviceContextD3D11 *DeviceContextOf(CApplicationData &data) {
  return dynamic_cast<CDeviceContextD3D11 *>(ContextAt(data, "/Engine/Device"));
}

ID3D11Device *NativeDeviceOf(CApplicationData &data) {
  CDeviceContextD3D11 *device = DeviceContextOf(data);
  return device ? device->GetDevice() : nullptr;
}

CDeviceContextD3D9 *DeviceContextD3D9Of(CApplicationData &data) {
  return dynamic_cast<CDeviceContextD3D9 *>(ContextAt(data, "/Engine/Device"));
}

IDirect3DDevice9 *NativeDeviceD3D9Of(CApplicationData &data) {
  CDeviceContextD3D9 *device = DeviceContextD3D9Of(data);
  return device ? device->GetDevice() : nullptr;
}

apptest::CTestWindowApplicationContext *
ApplicationContextOf(CApplicationData &data) {
  return dynamic_cast<apptest::CTestWindowApplicationContext *>(
      ContextAt(data, "/Engine/Application"));
}

// Gathers the components first and raises contexts afterwards, so nothing is resolved while the
// children of "/Engine" are being iterated. A path that finds no component is passed over without
// a failure, so an empty result doesn't prove that "/Resource" or "/View" exists. Each
// ResolveCheck call has its own visited set: a context is checked once per listed component, not
// once over the whole list.
std::vector<SResolveFailure>
ResolveEngineResourcesAndView(CApplicationData &data) {
  std::vector<CComponent *> checked;
  for (const char *path : {"/Resource", "/View"})
    if (CComponent *component =
            ResolveComponentPath(data.pRoot.get(), CComponentPath(path)))
      checked.push_back(component);
  // "/Engine" itself is not put on the list, because ResolveCheck descends into all children and
  // would reach "IdealSupportedBRDF"; its children are listed one by one instead.
  if (auto *engine = dynamic_cast<CParentComponent *>(
          ResolveComponentPath(data.pRoot.get(), CComponentPath("/Engine"))))
    for (const SChildEntry &entry : engine->GetChildren())
      if (entry.Name != "IdealSupportedBRDF")
        checked.push_back(entry.Child);
  std::vector<SResolveFailure> failures;
  for (CComponent *component : checked)
    for (SResolveFailure &failure : ResolveCheck(*component))
      failures.push_back(std::move(failure));
  return failures;
}

std::vector<std::string> Reports(const std::vector<std::string> &lines) {
  std::vector<std::string> reports;
  // Searching backwards from position 0 can match only at the start of the line, which makes rfind
  // a prefix test: "* text" and "** text" are kept, " * text" and "*** text" are not.
  for (const std::string &line : lines)
    if (line.rfind("* ", 0) == 0 || line.rfind("** ", 0) == 0)
      reports.push_back(line);
  return reports;
}

// The base class goes first because the copy goes to whatever directory is current, which has to
// be the temporary one by then.
void DefaultTreeTest::SetUp() {
  apptest::HeadlessTest::SetUp();
  PrepareWorkingDirectory(std::filesystem::current_path(),
                          FixtureLibraryDirectory());
}

std::vector<std::string> DefaultTreeTest::NewMessages() {
  const std::vector<std::string> all = Log().Messages();
  // Takes the whole log and drops the lines already handed out: with 5 seen and 8 in the log, the
  // last 3 are returned and m_nSeen becomes 8. Should the log have shrunk to 2 lines, std::min
  // keeps the iterator in range, the result is empty and counting goes on from 2.
  std::vector<std::string> fresh(all.begin() + std::min(m_nSeen, all.size()),
                                 all.end());
  m_nSeen = all.size();
  return fresh;
}

// Previous is read in the initializer list, before the body changes the current directory. The
// data object must not be null, as Data is bound to it. The constructor doesn't build the tree;
// the suite calls BuildTree on Data itself.
SSharedTree::SSharedTree(std::unique_ptr<CApplicationData> data)
    : Previous(std::filesystem::current_path()), pData(std::move(data)),
      Data(*pData) {
  std::filesystem::current_path(Dir.Path());
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::ClearInjectedFailures();
  Log = std::make_unique<testsupport::LogCapture>(Dir);
  PrepareWorkingDirectory(std::filesystem::current_path(),
                          FixtureLibraryDirectory());
}

SSharedTree::~SSharedTree() {
  // The tree goes first, while the log, the headless window system and the working directory it
  // was used with are still there. The log is closed next, and the current directory is moved out
  // of Dir before Dir is destroyed with the other members after this body.
  DeleteTree(Data);
  Log.reset();
  platform::testing::ClearInjectedFailures();
  platform::testing::ResetWindowSystem();
  std::filesystem::current_path(Previous);
}

std::vector<std::string> SSharedTree::NewReports() {
  const std::vector<std::string> all = Log->Messages();
  std::vector<std::string> fresh(all.begin() + std::min(Seen, all.size()),
                                 all.end());
  // Moves past ordinary lines as well as reports: of 4 new lines with one starting "* ", one is
  // returned and Seen grows by 4.
  Seen = all.size();
  return Reports(fresh);
}

} // namespace librarytest
