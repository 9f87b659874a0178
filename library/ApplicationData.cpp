// ApplicationData.cpp: the application data object, the configuration file
// and the default engine tree.
#include "library/ApplicationData.h"

#include "library/2DLibrary.h"
#include "library/2DShaderDefinition.h"
#include "library/CameraDefinition.h"
#include "library/CameraLibrary.h"
#include "library/LightCameras.h"
#include "library/LightLibrary.h"
#include "library/ParallaxLibrary.h"
#include "library/PostEffectDefinitions.h"
#include "library/RadianceCombiner.h"
#include "library/Room.h"
#include "library/TNLShader.h"
#include "library/TransformationLibrary.h"

#include "d3d9/DeviceD3D9.h"
#include "d3d9/OnDeviceResetCallbackD3D9.h"

#include "d3d11/DeviceD3D11.h"

#include "shader/ShaderFactory.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"

#include "image/DepthStencilTexture.h"
#include "image/SamplerSetting.h"
#include "image/TextureSize.h"

#include "render/BatchSet.h"
#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/ConstantManager.h"
#include "render/Device.h"
#include "render/Renderer.h"
#include "render/Workload.h"

#include "function/FXFile.h"
#include "function/SumIntegratorDefinition.h"

#include "application/Application.h"
#include "application/Directory.h"
#include "application/Stream.h"
#include "application/Window.h"
#include "application/WindowManager.h"

#include "framework/Constant.h"
#include "framework/Context.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/NamedBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/FirstLoggedError.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"
#include "foundation/VectorValue.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace {

// Adds the component and every component above it.
void KeepWithAncestors(const CComponent *component,
                       std::set<const CComponent *> &kept) {
  for (; component && kept.insert(component).second;
       component = component->GetParent()) {
  }
}

// Deletes the children that are not kept, last one first, then goes into
// the kept ones, apart from the leaves of the kept set.
void DeleteAllBut(CParentComponent &parent,
                  const std::set<const CComponent *> &kept) {
  std::vector<CComponent *> children;
  for (const SChildEntry &entry : parent.GetChildren())
    children.push_back(entry.Child);
  for (auto child = children.rbegin(); child != children.rend(); ++child)
    if (!kept.count(*child)) {
      (*child)->Detach();
      delete *child;
    }
  for (CComponent *child : children) {
    // The others are gone.
    if (!kept.count(child))
      continue;
    auto *folder = dynamic_cast<CParentComponent *>(child);
    if (!folder)
      continue;
    const bool holdsKept = std::any_of(
        folder->GetChildren().begin(), folder->GetChildren().end(),
        [&kept](const SChildEntry &entry) { return kept.count(entry.Child); });
    if (holdsKept)
      DeleteAllBut(*folder, kept);
  }
}

// The twelve HLSL function libraries, in the order they are loaded.
const char *const kFunctionLibraries[] = {
    "_2DDrawing",         "Colors",   "Constants", "Lighting",
    "LightSources",       "Parallax", "Sampling",  "Shadow",
    "ParticipatingMedia", "Skinning", "TexCoord",  "Transformation"};

// Window styles of the fullscreen modes.
constexpr std::int32_t kFramelessStyle = 0;
constexpr std::int32_t kCaptionStyle = 3;

// Adds the child and returns it.
template <class T>
T *Attach(CParentComponent &parent, std::unique_ptr<T> child) {
  T *raw = child.get();
  parent.AddChild(std::move(child));
  return raw;
}

CPlainParentComponent *AddFolder(CParentComponent &parent,
                                 const std::string &name) {
  return Attach(parent, std::make_unique<CPlainParentComponent>(name));
}

// Stores the value; only a different one marks the device changed.
template <class T>
void SetDeviceField(CDevice &device, T CDevice::*field, const T &value) {
  if (device.*field == value)
    return;
  device.*field = value;
  device.MarkChanged();
}

// The fullscreen mode as the one the tree knows: 0, 1 or 2.
std::uint32_t EffectiveFullscreenMode(std::uint32_t mode) {
  return mode == 1 || mode == 2 ? mode : 0;
}

std::unique_ptr<CWindow> BuildWindow(const CApplicationData &data) {
  auto window = std::make_unique<CWindow>("Window", "Window", data.OutputSize,
                                          SPoint{0, 0});
  window->AddReferenceString("WindowManager", "/Engine/WindowManager");
  auto closed = std::make_unique<CEndApplicationCallback>("OnWindowClosed");
  closed->AddReferenceString("Application", "/Engine/Application");
  window->AddChild(std::move(closed));
  return window;
}

// The settings of the device and the window that come from the options.
void ApplyDisplaySettings(const CApplicationData &data, CDevice &device,
                          CWindow &window) {
  SetDeviceField(device, &CDevice::VSyncEnabled, data.bVSync);
  SetDeviceField(device, &CDevice::FullScreenResolution, data.OutputSize);
  switch (EffectiveFullscreenMode(data.nFullscreenMode)) {
  case 1:
    window.SetStyle(kFramelessStyle);
    SetDeviceField(device, &CDevice::FullScreenMode, false);
    break;
  case 2:
    // The window keeps the style it was made with, which has no frame.
    SetDeviceField(device, &CDevice::FullScreenMode, true);
    break;
  default:
    window.SetStyle(kCaptionStyle);
    SetDeviceField(device, &CDevice::FullScreenMode, false);
    break;
  }
}

void BuildEngine(CApplicationData &data, CPlainParentComponent &engine) {
  engine.AddChild(std::make_unique<CWindowManager>("WindowManager"));
  CWindow *window = Attach(engine, BuildWindow(data));
  CDevice *device = Attach(engine, BuildDevice(data));
  if (auto *factory =
          dynamic_cast<CShaderFactory *>(FindChild(device, "ShaderFactory")))
    factory->ShaderDirectory = "CreatedShaders";
  device->AddReferenceString("Window", "/Engine/Window");
  ApplyDisplaySettings(data, *device, *window);
}

std::unique_ptr<CRenderer> BuildRenderer(const std::string &name) {
  auto renderer = std::make_unique<CRenderer>(name);
  auto batchSet = std::make_unique<CSimpleBatchSet>("BatchSet");
  batchSet->AddReferenceString("Device", "/Engine/Device");
  renderer->AddChild(std::move(batchSet));
  renderer->AddReferenceString("Device", "/Engine/Device");
  renderer->AddReferenceString("ConstantManager", "/Engine/ConstantManager");
  renderer->AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
      "ShaderOutputBinding", "Default",
      "/Definition/ShaderOutputCollection/TNLOutput"));
  return renderer;
}

std::unique_ptr<CRenderer> BuildSceneRenderer(const CApplicationData &data) {
  std::unique_ptr<CRenderer> scene = BuildRenderer("Scene");
  const std::uint32_t samples = SceneSampleCount(data);
  auto depth = std::make_unique<CSmart2DDepthStencilTexture>(
      "DepthStencilTexture", data.OutputSize, samples, "Parent",
      "Renderer/RenderTargetManager", "/Engine/Device");
  // One sample is no multisampled texture: Direct3D 11 makes no
  // multisampled view of it.
  depth->Multisampled = samples > 1;
  depth->AddChild(std::make_unique<C2DTextureSize>("Size"));
  scene->AddChild(std::move(depth));
  scene->AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
      "BackgroundColor", CVectorValue<4, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
  return scene;
}

std::unique_ptr<CRenderer> BuildHUDRenderer() {
  std::unique_ptr<CRenderer> hud = BuildRenderer("HUD");
  auto dependency = std::make_unique<CWorkloadCollection>("Dependency", 1);
  dependency->AddReferenceString("Workload0",
                                 "/View/Renderer/WorkloadBeforeHUD");
  hud->AddChild(std::move(dependency));
  return hud;
}

// A batch set holding a "BatchSetup" with the settings; the setup takes
// them over.
std::unique_ptr<CSimpleBatchSet>
BuildBatchSet(const std::string &name,
              std::initializer_list<CBatchSetting *> settings) {
  auto batchSet = std::make_unique<CSimpleBatchSet>(name);
  auto setup = std::make_unique<CBatchSetup>("BatchSetup");
  for (CBatchSetting *setting : settings)
    setup->SetSetting(setting);
  batchSet->AddChild(std::move(setup));
  return batchSet;
}

void BuildView(const CApplicationData &data, CPlainParentComponent &view) {
  CPlainParentComponent *renderers = AddFolder(view, "Renderer");
  renderers->AddChild(BuildSceneRenderer(data));
  renderers->AddReferenceString("WorkloadBeforeHUD", "Scene");
  renderers->AddChild(BuildHUDRenderer());

  CPlainParentComponent *batchSets = AddFolder(view, "BatchSet");
  std::unique_ptr<CSimpleBatchSet> scene = BuildBatchSet(
      "Scene",
      {new CTextureInterpolationSetting(ORVTF_ANISOTROPIC, ORVTF_LINEAR, 4),
       new CMipMapSetting(ORVMM_LINEAR),
       new CAlphaBlendingSetting(ORVBLM_SOURCE_ALPHA)});
  scene->AddReferenceString("Device", "/Engine/Device");
  scene->AddReferenceString("Superset", "/View/Renderer/Scene/BatchSet");
  batchSets->AddChild(std::move(scene));
  std::unique_ptr<CSimpleBatchSet> plain =
      BuildBatchSet("PlainScene", {new CAlphaBlendingSetting(ORVBLM_NONE),
                                   new CClippingSetting(false)});
  plain->AddReferenceString("Device", "/Engine/Device");
  batchSets->AddChild(std::move(plain));
  std::unique_ptr<CSimpleBatchSet> hud = BuildBatchSet(
      "HUD",
      {new CTextureInterpolationSetting(ORVTF_POINT, ORVTF_POINT, 1),
       new CMipMapSetting(ORVMM_POINT), new CCullingSetting(ORVCUL_NONE)});
  hud->AddReferenceString("Superset", "/View/Renderer/HUD/BatchSet");
  batchSets->AddChild(std::move(hud));
}

void BuildShaderManager(CPlainParentComponent &engine) {
  auto manager = std::make_unique<CShaderCodeManager>("ShaderManager", "HLSL");
  manager->AddReferenceString("Device", "/Engine/Device");
  auto local = std::make_unique<CSubdirectory>("LocalIncludeDirectory",
                                               "ShaderIncludes/");
  local->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  std::unique_ptr<CComponent> system(CloneComponent(local.get()));
  system->SetName("SystemIncludeDirectory");
  manager->AddChild(std::move(local));
  manager->AddChild(std::move(system));
  CShaderCodeManager *added = Attach(engine, std::move(manager));
  auto log = std::make_unique<CFileStream<2>>("ShaderLog", "ShaderLogFile.txt");
  log->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  added->AddChild(std::move(log));
  engine.AddChild(std::make_unique<CConstantManager>("ConstantManager"));
}

void BuildFunctionLibraries(CDefinitionParentComponent &definition) {
  auto functions = std::make_unique<CPlainParentComponent>("Function");
  for (const char *library : kFunctionLibraries) {
    auto file =
        std::make_unique<CFXFile>(std::string("Shaders/") + library + ".fx");
    // The file names the component; a file that cannot be opened leaves it
    // empty, still named after the library.
    file->SetName(library);
    if (file->GetName() == "Lighting")
      for (unsigned count = 0; count < 14; ++count)
        file->AddChild(std::make_unique<CSumIntegratorDefinition>(count, ""));
    functions->AddChild(std::move(file));
  }
  definition.AddChild(std::move(functions));
}

void BuildDefinitions(CDefinitionParentComponent &definition) {
  BuildFunctionLibraries(definition);

  CPlainParentComponent *libraries = AddFolder(definition, "ShaderLibrary");
  libraries->AddChild(Build2DLibrary());
  libraries->AddChild(BuildTransformationLibrary());
  libraries->AddChild(BuildCameraLibrary());
  libraries->AddChild(BuildParallaxLibrary());
  libraries->AddChild(BuildLightLibrary());
  auto combiners = std::make_unique<CPlainParentComponent>("RadianceCombiner");
  for (std::uint32_t count = 0; count < 5; ++count)
    combiners->AddChild(std::make_unique<CRadianceCombiner>(count, ""));
  libraries->AddChild(std::move(combiners));

  auto cameras = std::make_unique<CPlainParentComponent>("Camera");
  cameras->AddChild(std::make_unique<CCameraDefinition>("Base"));
  cameras->AddChild(BuildDirectionalLightCamera());
  cameras->AddChild(BuildDirectionalLightRectifiedCamera());
  cameras->AddChild(BuildSpotLightCamera());
  definition.AddChild(std::move(cameras));

  auto shaders = std::make_unique<CPlainParentComponent>("Shader");
  shaders->AddChild(
      BuildTNLShader(CComponentPath("/World/DefaultRoom/LightSource")));
  shaders->AddChild(Build2DShader());
  definition.AddChild(std::move(shaders));

  definition.AddChild(BuildPostProcessingEffect());
  definition.AddChild(BuildPostComputeEffect());

  auto outputs =
      std::make_unique<CPlainParentComponent>("ShaderOutputCollection");
  for (const char *name : {"TNLOutput", "_2DOutput"}) {
    auto collection = std::make_unique<CShaderOutputCollection>(name);
    collection->AddElement("Default");
    outputs->AddChild(std::move(collection));
  }
  definition.AddChild(std::move(outputs));
}

// An option of the configuration file: the whole numbers it takes and
// the field it reads and sets.
struct SOption {
  const char *Name;
  std::uint32_t Minimum;
  std::uint32_t Maximum;
  std::uint32_t (*Get)(const CApplicationData &);
  void (*Set)(CApplicationData &, std::uint32_t);
  // The values between Minimum and Maximum the option takes; all of them
  // when empty.
  std::vector<std::uint32_t> Values = {};
};

// Sides up to the largest 2D texture of Direct3D 11. Sample counts are
// those every Direct3D 11 device takes for the back buffer's and the
// depth buffer's formats (0 asks for one sample); others fail the
// device's creation.
const SOption kOptions[] = {
    {"output_width", 1, 16384,
     [](const CApplicationData &d) { return d.OutputSize.Width; },
     [](CApplicationData &d, std::uint32_t v) { d.OutputSize.Width = v; }},
    {"output_height", 1, 16384,
     [](const CApplicationData &d) { return d.OutputSize.Height; },
     [](CApplicationData &d, std::uint32_t v) { d.OutputSize.Height = v; }},
    {"multisample_count",
     0,
     8,
     [](const CApplicationData &d) { return d.nMultisampleCount; },
     [](CApplicationData &d, std::uint32_t v) { d.nMultisampleCount = v; },
     {0, 1, 2, 4, 8}},
    {"fullscreen_mode", 0, 2,
     [](const CApplicationData &d) { return d.nFullscreenMode; },
     [](CApplicationData &d, std::uint32_t v) { d.nFullscreenMode = v; }},
    {"vsync", 0, 1,
     [](const CApplicationData &d) { return std::uint32_t{d.bVSync}; },
     [](CApplicationData &d, std::uint32_t v) { d.bVSync = v != 0; }},
    {"backend", 0, 1,
     [](const CApplicationData &d) { return std::uint32_t{d.bDirect3D11}; },
     [](CApplicationData &d, std::uint32_t v) { d.bDirect3D11 = v != 0; }},
    {"ui_scale_percent", 1, 1000,
     [](const CApplicationData &d) {
       return static_cast<std::uint32_t>(std::lround(d.UIScale * 100.0f));
     },
     [](CApplicationData &d, std::uint32_t v) {
       d.UIScale = static_cast<float>(v) * 0.01f;
     }},
};

const SOption *FindOption(const std::string &name) {
  for (const SOption &option : kOptions)
    if (name == option.Name)
      return &option;
  return nullptr;
}

// "a whole number from 1 to 16384", or "0, 1, 2, 4 or 8".
std::string DescribeValues(const SOption &option) {
  if (option.Values.empty())
    return FormatString(true, "a whole number from %u to %u", option.Minimum,
                        option.Maximum);
  std::string text;
  for (std::size_t i = 0; i < option.Values.size(); ++i) {
    if (i > 0)
      text += i + 1 == option.Values.size() ? " or " : ", ";
    text += std::to_string(option.Values[i]);
  }
  return text;
}

// Applies the value text to the option when it is a whole number the
// option takes; otherwise logs the warning naming the file, the line, the
// option and the value, and the option takes its default.
void ApplyOption(CApplicationData &data, const std::string &path,
                 std::size_t line, const SOption &option,
                 const std::string &text) {
  const char *const end = text.data() + text.size();
  std::uint64_t value = 0;
  const auto [last, error] = std::from_chars(text.data(), end, value);
  const bool number =
      !text.empty() && text[0] >= '0' && text[0] <= '9' && last == end;
  const bool taken = number && error == std::errc() &&
                     value >= option.Minimum && value <= option.Maximum &&
                     (option.Values.empty() ||
                      std::find(option.Values.begin(), option.Values.end(),
                                value) != option.Values.end());
  if (taken) {
    option.Set(data, static_cast<std::uint32_t>(value));
    return;
  }
  const CApplicationData defaults;
  option.Set(data, option.Get(defaults));
  GetLogger().LogWarning(FormatString(
      true,
      "Encountered %s value in %s, line %zu: %s = \"%s\"; the option takes "
      "%s and takes its default %u.",
      number ? "an out-of-range" : "an invalid", path.c_str(), line,
      option.Name, EscapeFileText(text, 40).c_str(),
      DescribeValues(option).c_str(), option.Get(defaults)));
}

// A line that holds no option and is more than blanks or a comment (a line
// whose first non-blank character is # or ;).
bool IsStrayLine(const std::string &line) {
  const std::size_t first = line.find_first_not_of(" \t\r\f\v");
  return first != std::string::npos && line[first] != '#' && line[first] != ';';
}

} // namespace

CApplicationData::CApplicationData() = default;

CApplicationData::~CApplicationData() { DeleteComponentTree(); }

void CApplicationData::DeleteComponentTree() {
  auto *device = dynamic_cast<CDevice *>(
      pRoot
          ? ResolveComponentPath(pRoot.get(), CComponentPath("/Engine/Device"))
          : nullptr);
  if (!device) {
    pRoot.reset();
    return;
  }
  // Every context that uses the device holds references to its objects
  // until it is decompiled, and a device released before them reports them
  // as a leak. So its users go first: everything but the device, the
  // components its contexts bind (the window, the default pipeline) and
  // the folders above them. Then the device, then the rest.
  std::set<const CComponent *> kept;
  KeepWithAncestors(device, kept);
  for (const CContext *context : device->GetContexts())
    for (const CContext *bound : context->GetBoundContexts())
      if (bound)
        KeepWithAncestors(bound->GetComponent(), kept);
  CUpdateScope scope;
  DeleteAllBut(*pRoot, kept);
  device->Detach();
  delete device;
  pRoot.reset();
}

std::uint32_t SceneSampleCount(const CApplicationData &data) {
  // The scene's depth buffer is read by the shaders after the scene is
  // drawn; Direct3D 9 reads depth only from a texture of one sample
  // (INTZ), and its back buffer must match the depth buffer's samples.
  if (!data.bDirect3D11)
    return 1;
  // A count of 0 is no valid sample description: one sample.
  return std::max<std::uint32_t>(data.nMultisampleCount, 1);
}

std::unique_ptr<CDevice> BuildDevice(const CApplicationData &data) {
  const std::uint32_t samples = SceneSampleCount(data);
  if (!data.bDirect3D11) {
    auto device = std::make_unique<CDeviceD3D9>("Device");
    if (data.nMultisampleCount > samples) {
      // Said once; the start goes on with one sample.
      CNoticeScope notice;
      GetLogger().LogWarning("Direct3D 9 cannot read a multisampled depth "
                             "buffer; antialiasing is off.");
    }
    device->MultiSampleType = D3DMULTISAMPLE_NONE;
    auto onReset =
        std::make_unique<COnDeviceResetCallbackD3D9>("OnDeviceReset");
    onReset->AddReferenceString("Application", "/Engine/Application");
    device->AddChild(std::move(onReset));
    return device;
  }
  const DXGI_SAMPLE_DESC multisampleType{samples, 0};
  return std::make_unique<CDeviceD3D11>("Device", multisampleType);
}

void CApplicationData::BuildComponentTree() {
  // The new root is stored first; the old tree goes with the assignment.
  pRoot = std::make_unique<CRoot>("Root");
  CRoot &root = *pRoot;
  auto *definition =
      Attach(root, std::make_unique<CDefinitionParentComponent>("Definition"));
  AddFolder(root, "Editor");
  CPlainParentComponent *engine = AddFolder(root, "Engine");
  CPlainParentComponent *resource = AddFolder(root, "Resource");
  CPlainParentComponent *view = AddFolder(root, "View");
  CPlainParentComponent *world = AddFolder(root, "World");

  resource->AddChild(std::make_unique<CWorkingDirectory>("WorkingDirectory"));
  auto fonts = std::make_unique<CSubdirectory>("FontDirectory", "Fonts");
  fonts->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  resource->AddChild(std::move(fonts));

  BuildEngine(*this, *engine);
  BuildView(*this, *view);
  BuildShaderManager(*engine);
  BuildDefinitions(*definition);

  auto room = std::make_unique<CRoom>("DefaultRoom");
  room->SetVisible();
  if (room->SetParent(world))
    room.release();

  CApplicationData::BuildModelDefinitions();
  BuildLightingDefinitions();
  BuildResources();
  CApplicationData::BuildShaderDefinitions();
  CApplicationData::BuildViewAndWorld();
}

bool ReadConfigurationFile(CApplicationData &data, const std::string &path) {
  // A refused value takes its default and stops nothing: the warnings that
  // may tell why a start fails are the others.
  CNoticeScope notices;
  std::string content;
  std::string reason;
  std::error_code folderError;
  if (std::filesystem::is_directory(path, folderError)) {
    // Opening a folder for reading succeeds; reading it fails without a
    // word from the stream.
    reason = EscapeFileText(path, path.size()) + " is a folder, not a file.";
  } else {
    errno = 0;
    try {
      std::ifstream file;
      file.exceptions(std::ios::failbit | std::ios::badbit);
      file.open(path, std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
      if (file.bad())
        reason = EscapeFileText(path, path.size()) + " could not be read: " +
                 std::strerror(errno != 0 ? errno : EIO) + ".";
    } catch (const std::exception &exception) {
      // The stream's own text ("basic_ios::clear: iostream error") says
      // nothing of why: given only when the system gave no reason.
      const int code = errno;
      reason = EscapeFileText(path, path.size()) + ": " +
               (code != 0 ? std::string(std::strerror(code)) + "."
                          : std::string(exception.what()));
    }
  }
  if (!reason.empty()) {
    GetLogger().LogMessage(
        std::string("Failed to load the configuration file. The exception "
                    "is:\n") +
        reason);
    return false;
  }

  // A value runs to the next blank or line end, so that signs, decimal
  // points and trailing letters reach the check.
  static const boost::regex kPair("([a-zA-Z_]+)[ \\t]*=[ \\t]*([^ \\t\\r\\n]*)",
                                  boost::regex::perl);
  CUpdateScope scope;
  std::size_t lineNumber = 0;
  std::size_t begin = 0;
  while (begin < content.size()) {
    std::size_t end = content.find('\n', begin);
    if (end == std::string::npos)
      end = content.size();
    std::string line = content.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    begin = end + 1;
    ++lineNumber;
    bool paired = false;
    for (boost::sregex_iterator match(line.begin(), line.end(), kPair), last;
         match != last; ++match) {
      paired = true;
      const std::string name = (*match)[1].str();
      const SOption *option = FindOption(name);
      if (!option) {
        GetLogger().LogWarning(FormatString(
            true, "Encountered an unknown option in %s, line %zu: %s",
            path.c_str(), lineNumber, name.c_str()));
        continue;
      }
      ApplyOption(data, path, lineNumber, *option, (*match)[2].str());
    }
    if (!paired && IsStrayLine(line))
      GetLogger().LogWarning(FormatString(
          true,
          "Encountered a line without an option in %s, line %zu: \"%s\"; "
          "a line holds \"option = value\", a comment after # or ;, or "
          "nothing.",
          path.c_str(), lineNumber, EscapeFileText(line, 40).c_str()));
  }
  return true;
}
