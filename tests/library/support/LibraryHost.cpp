// LibraryHost.cpp: building the host tree of the shader library tests.
#include "tests/library/support/LibraryHost.h"

#include "tests/library/support/DefaultTree.h"
#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"
#include "tests/support/ContextTree.h"
#include "tests/support/SourceTree.h"

#include "library/CameraDefinition.h"
#include "library/CameraLibrary.h"
#include "library/LightLibrary.h"
#include "library/ParallaxLibrary.h"
#include "library/TransformationLibrary.h"

#include "shader/DefaultShaderPipelines.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"

#include "render/ConstantManager.h"
#include "render/RenderTargetManager.h"

#include "application/Directory.h"

#include "function/FXFile.h"
#include "function/SumIntegratorDefinition.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include <filesystem>
#include <memory>

using testsupport::AddChildTo;

namespace librarytest {

// The CLibraryHost constructor makes one CFXFile per name, from "<name>.fx" in the library
// directory. Keep the bound equal to the number of names: a spare element would be a null pointer,
// from which the constructor can't make a std::string.
const char *const kLibraryNames[12] = {
    "_2DDrawing",         "Colors",   "Constants", "Lighting",
    "LightSources",       "Parallax", "Sampling",  "Shadow",
    "ParticipatingMedia", "Skinning", "TexCoord",  "Transformation"};

std::string FixtureLibraryPath(const std::string &library) {
  return testsupport::SourcePath("tests/library/fixtures/Shaders/" + library +
                                 ".fx")
      .string();
}

namespace {

// One setting for the whole process, constructed on first use, so it can be set even during static
// initialization. It stays empty until SetHostLibraryDirectory is called.
std::filesystem::path &LibraryDirectorySetting() {
  static std::filesystem::path directory;
  return directory;
}

} // namespace

std::filesystem::path HostLibraryDirectory() {
  const std::filesystem::path &directory = LibraryDirectorySetting();
  return directory.empty()
             ? std::filesystem::path(
                   testsupport::SourcePath("tests/library/fixtures/Shaders")
                       .string())
             : directory;
}

// Takes effect for later calls of HostLibraryDirectory; a host already constructed keeps the files
// it was given. The value outlasts the test that set it, and an empty path brings the fixture
// directory back.
void SetHostLibraryDirectory(const std::filesystem::path &directory) {
  LibraryDirectorySetting() = directory;
}

namespace {

CPlainParentComponent *AddFolder(CParentComponent &parent,
                                 const std::string &name) {
  return AddChildTo(parent, std::make_unique<CPlainParentComponent>(name));
}

std::unique_ptr<CSubdirectory> IncludeDirectory(const std::string &name,
                                                const std::string &path) {
  auto directory = std::make_unique<CSubdirectory>(name, path);
  // The path is relative and names a sibling, so the parent that receives this directory must also
  // have a child called "WorkingDirectory"; the host adds one to the shader manager.
  directory->AddReferenceString("Directory", "Parent/WorkingDirectory");
  return directory;
}

} // namespace

// Works in three steps: the include folders are filled, the component tree is built in one update
// scope, and the CPU functions are declared once that scope has closed. The pointers stored on the
// way, such as Definition and Engine, don't own anything; the components belong to the tree under
// Root.
CLibraryHost::CLibraryHost(const std::filesystem::path &libraryDirectory) {
  const std::filesystem::path system = IncludeFolder.Path() / "System";
  const std::filesystem::path local = IncludeFolder.Path() / "Local";
  std::filesystem::create_directory(system);
  std::filesystem::create_directory(local);
  // Include files beside the library directory, as data/ holds them.
  const std::filesystem::path includes =
      libraryDirectory.parent_path() / "ShaderIncludes";
  // Each file goes into both folders, so an include is found whether it is looked up as a system
  // or as a local one. The copies don't overwrite, so an existing file of the same name would
  // throw; the folders have only just been created.
  if (std::filesystem::is_directory(includes))
    for (const auto &entry : std::filesystem::directory_iterator(includes))
      if (entry.is_regular_file())
        for (const std::filesystem::path &folder : {system, local})
          std::filesystem::copy_file(entry.path(),
                                     folder / entry.path().filename());
  {
    CUpdateScope scope;
    Definition = AddChildTo(
        Root, std::make_unique<CDefinitionParentComponent>("Definition"));
    Functions = AddFolder(*Definition, "Function");
    for (const char *library : kLibraryNames) {
      auto file = std::make_unique<CFXFile>(
          (libraryDirectory / (std::string(library) + ".fx")).string());
      // The name compared here is the file's without directory and extension. Only this library
      // gets sum integrator definitions, one for each count from 0 to 13, added before the file is
      // moved into the folder.
      if (file->GetName() == "Lighting")
        for (unsigned count = 0; count < 14; ++count)
          file->AddChild(std::make_unique<CSumIntegratorDefinition>(count, ""));
      Functions->AddChild(std::move(file));
    }
    ShaderLibraries = AddFolder(*Definition, "ShaderLibrary");
    ShaderLibraries->AddChild(BuildCameraLibrary());
    Cameras = AddFolder(*Definition, "Camera");
    Cameras->AddChild(std::make_unique<CCameraDefinition>("Base"));
    Shaders = AddFolder(*Definition, "Shader");
    auto tnl = std::make_unique<CShaderOutputCollection>("TNLOutput");
    tnl->AddElement("Default");
    TNLOutput = AddChildTo(*AddFolder(*Definition, "ShaderOutputCollection"),
                           std::move(tnl));

    Engine = AddFolder(Root, "Engine");
    auto device = std::make_unique<CFakeDevice>(
        "Device", std::set<std::string>{"ShaderFactory"});
    device->AddChild(
        std::make_unique<shaderdoubles::CTestShaderFactory>("ShaderFactory"));
    // The factory and the pipelines are added while the host still holds the device through its
    // unique_ptr.
    BuildDefaultShaderPipelines(*device);
    // Taken before the move below, after which the unique_ptr is empty.
    Device = device.get();
    // The returned path is what the render target manager and the shader manager use as their
    // "Device" reference. ShaderFactory looks under "/Engine/Device" by a fixed path, so the
    // device's name and folder must stay in step with it.
    const std::string devicePath =
        AddFakeDeviceWithWindow(*Engine, std::move(device));
    auto targets =
        std::make_unique<CRenderTargetManager>("RenderTargetManager");
    targets->AddReferenceString("Device", devicePath);
    RenderTargetManager = AddChildTo(*Engine, std::move(targets));
    ConstantManager = AddChildTo(
        *Engine, std::make_unique<CConstantManager>("ConstantManager"));
    auto shaders =
        std::make_unique<CShaderCodeManager>("ShaderManager", "HLSL");
    shaders->AddChild(std::make_unique<CWorkingDirectory>("WorkingDirectory"));
    shaders->AddChild(
        IncludeDirectory("SystemIncludeDirectory", system.string()));
    shaders->AddChild(
        IncludeDirectory("LocalIncludeDirectory", local.string()));
    shaders->AddReferenceString("Device", devicePath);
    ShaderManager = AddChildTo(*Engine, std::move(shaders));

    World = AddFolder(Root, "World");
  }
  librarytest::DeclareCPUFunctions(Root);
}

// The constructor adds just the camera library; a test that needs the transformation, parallax and
// light libraries calls this afterwards. Call it once per host, since each call builds and adds
// all three again.
void CLibraryHost::AddShaderLibraries() {
  CUpdateScope scope;
  ShaderLibraries->AddChild(BuildTransformationLibrary());
  ShaderLibraries->AddChild(BuildParallaxLibrary());
  ShaderLibraries->AddChild(BuildLightLibrary());
}

CLibraryHost::~CLibraryHost() {
  CUpdateScope scope;
  // Done in the destructor body so that the components go inside an update scope and before any
  // member of the host, the include folder among them, is destroyed.
  Root.DeleteAllChildren();
}

shaderdoubles::CTestShaderFactoryContext *CLibraryHost::ShaderFactory() {
  auto *factory = dynamic_cast<shaderdoubles::CTestShaderFactoryContext *>(
      testsupport::FindContextAt(Root, "/Engine/Device/ShaderFactory"));
  // Compiles the factory on first demand; later calls find it at ORVCS_COMPILED and skip the
  // attempt. An empty string from CompileFailure means success. Null is returned when compiling
  // fails, and also when the path yields no context of this type, since a null factory skips the
  // condition and is returned below.
  if (factory && factory->GetState() < ORVCS_COMPILED &&
      !testsupport::CompileFailure(factory).empty())
    return nullptr;
  return factory;
}

void LibraryHostTest::SetUp() {
  LogCaptureTest::SetUp();
  // Created after the base class has started the log capture and released in TearDown before the
  // capture ends, so what building and deleting the tree logs falls within it.
  m_host = std::make_unique<CLibraryHost>();
}

void LibraryHostTest::TearDown() {
  m_host.reset();
  LogCaptureTest::TearDown();
}

} // namespace librarytest
