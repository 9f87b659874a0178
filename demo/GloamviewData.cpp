// GloamviewData.cpp: the demonstration's component tree: camera, scene
// models, medium, light with shadow map, HUD, output files and the
// application component.
#include "demo/GloamviewData.h"

#include "demo/Startup.h"

#include "demo/DirectionFromAngles.h"
#include "demo/Gloamview.h"

#include "library/Camera.h"
#include "library/CombinedLight.h"
#include "library/DirectionalLight.h"
#include "library/Model.h"
#include "library/ModelDefinition.h"
#include "library/ModelLoader.h"
#include "library/ParticipatingMedia.h"
#include "library/Room.h"
#include "library/ScatteringIntegrator.h"
#include "library/ShaderLibraryBuilding.h"
#include "library/ShadowMap.h"
#include "library/ShadowMapSetup.h"

#include "text/2DShader.h"
#include "text/TextBlock.h"
#include "text/Utf8.h"

#include "shader/ShaderOutputCollection.h"

#include "image/GlyphTexture.h"
#include "image/ImageFileOutput.h"
#include "image/ReadBackImage.h"
#include "image/TexturePipeline.h"

#include "render/Batch.h"
#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"
#include "render/ShaderOutput.h"
#include "render/VertexBufferCollection.h"
#include "render/Workload.h"

#include "application/Directory.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/NamedBinding.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "model/Matrix4x4.h"

#include "foundation/FirstLoggedError.h"
#include "foundation/Logger.h"
#include "foundation/MatrixMath.h"
#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"
#include "foundation/VectorValue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The scene shown first.
constexpr char kStartScene[] = "Harbour";

// The scene models, in load order.
const char *const kSceneModels[] = {"Harbour", "Stairs", "Foliage", "Columns",
                                    "Pipes",   "Figure", "Walker",  "Planes"};

// The collection of the shader outputs the scene renderer chooses from, and
// the folder the material shaders take their outputs from.
const char *const kTNLOutput = "/Definition/ShaderOutputCollection/TNLOutput";
const char *const kMaterialOutputs =
    "/Definition/Model/MaterialShader/ShaderOutputCollection";

// The light whose shadow map the HUD shows and the output files capture.
const std::string kLightName = "DirectionalLight";

// The application component's references after the five of its bases,
// device and camera, in the order of its binding table.
const std::pair<const char *, const char *> kApplicationReferences[] = {
    {"DirectionalLightDirection",
     "/World/DefaultRoom/DirectionalLight/WorldSpaceLightDirection"},
    {"DirectionalLightAngle",
     "/World/DefaultRoom/DirectionalLight/LightSourceAngle"},
    {"DirectionalLightKernelSizeParameter",
     "/World/DefaultRoom/DirectionalLightShadowMap/KernelSizeParameter"},
    {"PointLightPosition",
     "/World/DefaultRoom/PointLight/WorldSpaceLightPosition"},
    {"SpotLightDirection",
     "/World/DefaultRoom/SpotLight/WorldSpaceConeAxisDirection"},
    {"SpotLightPosition",
     "/World/DefaultRoom/SpotLight/WorldSpaceLightPosition"},
    {"WorldSpaceBoundingBoxMin", "/World/DefaultRoom/DirectionalLightShadowMap/"
                                 "ShadowMapCamera/WorldSpaceBoundingBoxMin"},
    {"WorldSpaceBoundingBoxMax", "/World/DefaultRoom/DirectionalLightShadowMap/"
                                 "ShadowMapCamera/WorldSpaceBoundingBoxMax"},
    {"FrameRateText", "/View/FrameRateText/Text"},
    {"SettingsText", "/View/SettingsText/Text"},
    {"MainShaderOutput", "/View/Renderer/Scene/ShaderOutputBinding"},
    {"MainBatchSetup", "/View/BatchSet/Scene/BatchSetup"},
    {"ShadowMapBatchSetup", "/View/BatchSet/PlainScene/BatchSetup"},
    {"ShadowMapBatch", "/View/Sprite/ShadowMapBatch"},
    {"ShadowDepthBias", "/Engine/ShadowDepthBias"},
    {"ShadowMomentBias", "/Engine/ShadowMomentBias"},
    {"ScatteringMomentBias", "/Engine/ScatteringMomentBias"},
    {"ScatteringOverestimationWeight",
     "/Engine/ScatteringOverestimationWeight"},
    {"ShadowIntensityFactor", "/Engine/ShadowIntensityFactor"},
    {"ShadowIntensityPlot", "/View/ShadowIntensityPlot"},
    {"ScreenshotFile", "/Resource/ScreenshotFile"},
    {"DirectionalLightShadowMapFile",
     "/Resource/DirectionalLightShadowMapFile"},
    {"SpotLightShadowMapFile", "/Resource/SpotLightShadowMapFile"}};

// The child of that name as a parent component; null when there is none.
CParentComponent *FindParent(const CParentComponent *parent,
                             const std::string &name) {
  // A null parent is passed through as null, so lookups can be nested, as in
  // FindParent(FindParent(&root, "View"), "Renderer"), and checked once at the end.
  return parent ? dynamic_cast<CParentComponent *>(FindChild(parent, name))
                : nullptr;
}

// The cast makes a component of another class look like a missing one, so callers test a single
// null for both cases.
template <class T> T *Resolve(CComponent *root, const std::string &path) {
  return dynamic_cast<T *>(ResolveComponentPath(root, CComponentPath(path)));
}

// Widens byte by byte, which is right for ASCII only: a UTF-8 character of two bytes would become
// two wide characters.
std::wstring Widen(const std::string &ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// Loads "models/<model>.orv" into a new definition of the given name; null,
// with the definition deleted, when the file cannot be opened or the loader
// fails (it reports why).
std::unique_ptr<CModelDefinition> LoadModel(const std::string &model,
                                            const std::string &name) {
  // For the model "Harbour" this opens models/Harbour.orv, and the loader below gets
  // models/Harbour and Textures/Harbour as its folders.
  const std::string path = "models/" + model + ".orv";
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    // Said plainly here: the loader would only see an empty stream.
    GetLogger().LogWarning("Failed to open the model file " + path +
                           ". The model " + name + " is left out.");
    return nullptr;
  }
  // Held by the unique_ptr while the loader fills it, so a load that fails halfway deletes the
  // partly filled definition on return.
  auto definition = std::make_unique<CModelDefinition>(name);
  if (!LoadModelFile(*definition, file, Widen("models/" + model),
                     Widen("Textures/" + model)))
    return nullptr;
  return definition;
}

// Gives the output its name's element in the collection and adds it to
// the folder; deletes it when either is missing.
void RegisterShaderOutput(CRoot &root, std::unique_ptr<CShaderOutput> output) {
  auto *collection = Resolve<CShaderOutputCollection>(&root, kTNLOutput);
  auto *folder = Resolve<CParentComponent>(&root, kMaterialOutputs);
  if (!collection || !folder)
    return;
  // The name has to be read before the next statement moves the output away. Both targets were
  // checked first, so the collection does not gain an element whose output could not be stored.
  collection->AddElement(output->GetName());
  folder->AddChild(std::move(output));
}

// A material-shader output of the position and discard of the standard
// pipeline, with the colour of its own child of the same name.
std::unique_ptr<CShaderOutput> MakeShaderOutput(const std::string &name) {
  // The colour path repeats the name: for "Black" it is ShaderOutputCollection/Black/Black. The
  // caller therefore has to give the output a child or a reference of exactly its own name, as
  // BuildLightingDefinitions does for both of its outputs.
  return std::make_unique<CShaderOutput>(
      name, CComponentPath("Parent/Parent"),
      CComponentPath("ProjectionSpacePosition"),
      CComponentPath("ShaderOutputCollection/" + name + "/" + name),
      CComponentPath("DiscardPixel"), CComponentPath("ShaderPack/Pipeline"));
}

std::unique_ptr<CConstant<CScalarValue<4>>>
ScalarConstant(const std::string &name, float value) {
  return std::make_unique<CConstant<CScalarValue<4>>>(name,
                                                      CScalarValue<4>(value));
}

// A 2D shader of the standard sprite definition on the planar shape.
std::unique_ptr<C2DShader> MakeSpriteShader(const std::string &name) {
  // The caller still has to supply what differs between sprites: ViewportSpaceSpritePosition,
  // SpriteSize, FragmentColor and DiscardPixel. The texture coordinate is the position of the
  // planar shape itself.
  auto shader = std::make_unique<C2DShader>(
      name, CComponentPath("/Definition/Shader/_2DShader"));
  shader->AddReferenceString("VertexFormat",
                             "/Resource/VertexFormat/PlanarShape");
  shader->AddReferenceString("TexCoord0", "VertexFormat/Position");
  return shader;
}

// Every character of the HUD: the default ones, the symbols of the
// settings text and the squared letters of the hotkey labels.
std::string HUDCharacters() {
  std::string characters = MakeDefaultGlyphCharacters();
  std::u32string symbols = U"σ·○◉◍‱⁻⁰¹²³⁴⁵⁶°";
  // Both ends are included: 24 code points, the squared letters A to X. Each takes four bytes in
  // UTF-8, which is why they are gathered as UTF-32 and encoded together.
  for (char32_t code = U'\U0001F170'; code <= U'\U0001F187'; ++code)
    symbols += code;
  return characters + EncodeUtf8(symbols);
}

// The bytes of a model's files ("models/<name>.orv" and every file below
// "models/<name>/" and "Textures/<name>/"), each after its path and size:
// equal for two models that load alike. Empty when the model file cannot
// be read.
std::string SkyFiles(const std::string &name) {
  namespace fs = std::filesystem;
  // Appends the file's bytes to the string and tells whether they could be read. Reaching the end
  // of the file sets no bad bit, so an empty file counts as read.
  const auto bytes = [](const fs::path &path, std::string &into) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
      return false;
    into.append(std::istreambuf_iterator<char>(file),
                std::istreambuf_iterator<char>());
    return !file.bad();
  };
  std::string files;
  // The model file comes first without a path or size, because its name differs between two models
  // even when their content is the same.
  if (!bytes("models/" + name + ".orv", files))
    return {};
  for (const fs::path &folder :
       {fs::path("models") / name, fs::path("Textures") / name}) {
    // With an error code the iterator does not throw. A folder that does not exist sets the error,
    // the loop ends at once and the folder adds nothing to the string.
    std::error_code error;
    std::vector<fs::path> paths;
    for (fs::recursive_directory_iterator at(folder, error), end;
         !error && at != end; at.increment(error))
      if (at->is_regular_file(error))
        paths.push_back(at->path());
    // The order in which a directory is walked is unspecified; without sorting, two equal folders
    // could give different strings.
    std::sort(paths.begin(), paths.end());
    for (const fs::path &path : paths) {
      std::string content;
      // One unreadable file empties the whole answer, so the caller loads the model itself instead
      // of comparing incomplete content.
      if (!bytes(path, content))
        return {};
      // Paths are relative to the model's folder, so the model's name does not enter the
      // comparison. The zero bytes and the size mark where one file ends: a file a.png holding
      // "abc" adds a zero byte, a.png, a zero byte, 3, a zero byte and abc.
      files += '\0' + path.lexically_relative(folder).generic_string() + '\0' +
               std::to_string(content.size()) + '\0' + content;
    }
  }
  return files;
}

} // namespace

// Adds the models that load to the definitions in the given order. The result is empty unless the
// start scene failed; in that case it is the sentence to show, and the remaining models are still
// loaded.
std::string LoadSceneModels(CParentComponent &definitions,
                            const std::vector<std::string> &models,
                            const std::string &startScene) {
  // A scene that cannot be loaded is left out and told when it is
  // selected: its warnings are notices. Only the start scene stops the
  // start, with its own line.
  CNoticeScope notices;
  std::string failure;
  for (const std::string &model : models) {
    // Counted before the load so that the last logged warning is quoted only when this load logged
    // it. If the count has not risen, the sentence ends with a full stop instead of a cause taken
    // from an earlier model.
    const std::size_t warnings = CountLoggedWarnings();
    if (std::unique_ptr<CModelDefinition> loaded = LoadModel(model, model))
      definitions.AddChild(std::move(loaded));
    else if (model == startScene)
      failure = "The start scene " + startScene +
                " could not be loaded from models/" + startScene + ".orv" +
                (CountLoggedWarnings() > warnings
                     ? ": " + InnermostCause(GetLastLoggedWarning())
                     : std::string("."));
  }
  return failure;
}

// Finds the sky by the scene lists that BuildSkies hangs under the sky definitions, not by the
// scene's name. If Stairs has the same sky files as Harbour, it is listed under Harbour's sky and
// gets that definition's path. The answer is empty for a scene without a sky.
std::string SkyDefinitionPath(CComponent *component, const std::string &scene) {
  const auto *definitions = dynamic_cast<const CParentComponent *>(
      component ? ResolveComponentPath(component, CComponentPath("/Definition"))
                : nullptr);
  if (!definitions)
    return {};
  // Definitions without a scene list, such as the scene models, are passed over. BuildSkies lists
  // a scene under one sky at most, so the first match is the answer.
  for (const auto &child : definitions->GetChildren()) {
    const auto *sky = dynamic_cast<const CParentComponent *>(child.Child);
    const auto *scenes =
        sky ? dynamic_cast<const CParentComponent *>(FindChild(sky, kSkyScenes))
            : nullptr;
    if (scenes && FindChild(scenes, scene))
      return "/Definition/" + sky->GetName();
  }
  return {};
}

void CGloamviewData::BuildComponentTree() {
  CUpdateScope scope;
  ReadConfigurationFile(*this, "ShadowSettings.cfg");
  // The casts keep the division from being done in integers: 1920 by 1080 gives about 1.78, where
  // integers would give 1. The camera below takes this value.
  const float aspect = static_cast<float>(OutputSize.Width) /
                       static_cast<float>(OutputSize.Height);
  // The folders looked up next are taken from the tree as it stands after this call, so it has to
  // come before them.
  CApplicationData::BuildComponentTree();

  CRoot &root = *pRoot;
  CParentComponent *definition = FindParent(&root, "Definition");
  CParentComponent *engine = FindParent(&root, "Engine");
  CParentComponent *world = FindParent(&root, "World");
  CParentComponent *renderer =
      FindParent(FindParent(&root, "View"), "Renderer");
  auto *scene = dynamic_cast<CRenderer *>(
      renderer ? FindChild(renderer, "Scene") : nullptr);
  auto *room =
      dynamic_cast<CRoom *>(world ? FindChild(world, "DefaultRoom") : nullptr);
  // One missing folder or a component of an unexpected class leaves the base's tree as it is: the
  // scene, the medium, the output files and the application component are not added by this
  // method.
  if (!definition || !engine || !world || !renderer || !scene || !room)
    return;

  // The scene camera: made with the defaults, then given the view.
  auto camera = std::make_unique<CCamera>("Camera", CMatrix4x4(), 1.5707964f,
                                          16.0f / 9.0f, 1.0f, 100000.0f);
  // Replaces the fixed 16:9 of the constructor with the aspect of the real output, so the picture
  // is not stretched at other sizes.
  camera->SetPerspectiveProjection(0.9424778f, aspect, 0.1f, 70.0f);
  float rotation[16];
  // A turn in yaw alone, -0.84823006 radians or -48.6 degrees. The position goes into row 3 below,
  // the layout that CGloamviewContext::WriteCamera also writes. The application's context reads
  // its first angles and position back from this matrix.
  CreateRotationMatrix(rotation, -0.84823006f, 0.0f, 0.0f);
  CMatrix4x4 viewToWorld(rotation);
  viewToWorld.At(3, 0) = 5.0f;
  viewToWorld.At(3, 1) = 2.2f;
  viewToWorld.At(3, 2) = -0.7f;
  camera->SetViewToWorldSpace(viewToWorld);
  room->AddChild(std::move(camera));
  scene->AddReferenceString("Camera", "/World/DefaultRoom/Camera");

  // The binding starts at the element "Default" of the collection to which RegisterShaderOutput
  // adds its names. The application component refers to it as MainShaderOutput.
  scene->AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
      "ShaderOutputBinding", "Default", kTNLOutput));

  // A failure does not stop the build here: the sentence is kept in StartFailure and the rest of
  // the tree is still made.
  StartFailure =
      LoadSceneModels(*definition,
                      std::vector<std::string>(std::begin(kSceneModels),
                                               std::end(kSceneModels)),
                      kStartScene);

  // Refers to the definition by path, under the name LoadSceneModels gave it, so this instance and
  // the definition can be held in different folders.
  room->AddChildWithUniqueName(std::make_unique<CModel>(
      CComponentPath("/Definition/" + std::string(kStartScene)), CMatrix4x4(),
      "ActiveModel"));

  // Takes the matrix the camera was given, because the sky has to start at the camera's position.
  BuildSkies(*definition, *room, viewToWorld);

  // Optional: without its file the tree gets neither the definition nor an instance, and the other
  // scenes are unaffected.
  if (std::unique_ptr<CModelDefinition> animated =
          LoadModel("AnimatedModel", "AnimatedModelDefinition")) {
    definition->AddChild(std::move(animated));
    CMatrix4x4 modelToWorld;
    // Scales the model to a fifth of its size: a vertex 5 units from the model's origin ends up 1
    // unit away.
    for (unsigned i = 0; i < 3; ++i)
      modelToWorld.At(i, i) = 0.2f;
    auto model = std::make_unique<CModel>(
        CComponentPath("/Definition/AnimatedModelDefinition"), modelToWorld,
        "AnimatedModel");
    // The application component and its "Time" are added at the end of this method. The reference
    // is a path kept as text, so its target may be added later.
    model->AddReferenceString("Time", "/Engine/Application/Time");
    definition->AddChild(std::move(model));
    // The model itself stays among the definitions, and the room gets an instantiator that names
    // its path.
    room->AddChild(std::make_unique<CPathInstantiator>(
        "AnimatedModel", CComponentPath("/Definition/AnimatedModel")));
  }

  auto media = std::make_unique<CParticipatingMedia>(
      "ParticipatingMedia", 70.0f, std::array<float, 3>{0.5f, 0.5f, 0.5f});
  auto integrator = std::make_unique<CScatteringIntegrator>(
      "DirectionalLightScatteringIntegrator");
  // Set up as disabled, so scattering is off in the tree as it is first built. The path names the
  // light by its fixed name.
  SetupScatteringIntegrator(*integrator,
                            CComponentPath("/World/DefaultRoom/" + kLightName),
                            ORVSIT_DISABLED, ORVSSMBD_10_BIT, SSize{1024, 1024},
                            false, false, SceneSampleCount(*this));
  // Both constants are made under Engine by BuildLightingDefinitions. The application component
  // refers to the same two paths, so a value changed there reaches the integrator too.
  integrator->AddReferenceString("MomentBias", "/Engine/ScatteringMomentBias");
  integrator->AddReferenceString("OverestimationWeight",
                                 "/Engine/ScatteringOverestimationWeight");
  media->AppendIntegrator(std::move(integrator));
  world->AddChild(std::move(media));

  auto targets = std::make_unique<CRenderTargetManager>("RenderTargetManager");
  targets->AddReferenceString("Device", "/Engine/Device");
  // The count has to match the numbered references: one workload, Workload0. A further one would
  // need a count of 2 and a reference named Workload1.
  targets->SetCount(1);
  targets->AddReferenceString("Workload0", "/View/Renderer/HUD");
  // Ties the medium's final workload in ahead of the HUD, which is the workload the render target
  // manager refers to.
  renderer->AddReferenceString("WorkloadBeforeHUD",
                               "/World/ParticipatingMedia/FinalWorkload");
  engine->AddChild(std::move(targets));

  auto dependency = std::make_unique<CWorkloadCollection>("Dependency", 1);
  // With the fixed light name the target is
  // /World/DefaultRoom/DirectionalLightShadowMap/ShadowMapPostProcessor/Workload. It makes the
  // scene renderer depend on the filtered shadow map, which the scene's shading reads.
  dependency->AddReferenceString(
      FormatString(true, "Workload%u", 0u),
      "/World/DefaultRoom/" + kLightName +
          "ShadowMap/ShadowMapPostProcessor/Workload");
  scene->AddChild(std::move(dependency));

  BuildOutputFiles();
  BuildApplication(*engine);
}

void CGloamviewData::BuildSkies(CParentComponent &definition, CRoom &room,
                                const CMatrix4x4 &viewToWorld) {
  // Drawn by the scene renderer before the scene (its subsets are drawn in
  // the order of their names) without testing or writing depth: the scene
  // then covers it wherever it has a surface, and the depth of the sky's
  // pixels stays the cleared far plane's, which the medium's passes read.
  CParentComponent *batchSets =
      FindParent(FindParent(pRoot.get(), "View"), "BatchSet");
  if (!batchSets)
    return;
  // Made before it is known whether a sky will load, because the skies below refer to it by the
  // path /View/BatchSet/Background. The set takes its batches from the scene renderer's own set.
  auto skySet = std::make_unique<CSimpleBatchSet>("Background");
  skySet->AddReferenceString("Device", "/Engine/Device");
  skySet->AddReferenceString("Superset", "/View/Renderer/Scene/BatchSet");
  auto setup = std::make_unique<CBatchSetup>("BatchSetup");
  setup->SetSetting(new CAlphaBlendingSetting(ORVBLM_NONE));
  setup->SetSetting(new CSurfaceRemovalSetting(ORVDT_ALWAYS, false));
  skySet->AddChild(std::move(setup));
  batchSets->AddChild(std::move(skySet));

  // Becomes true with the first sky added to the definitions. If it stays false, no instance is
  // placed in the room.
  bool any = false;
  // A sky whose files are those of a sky loaded before is not loaded
  // again: its scene is listed under that sky's "Scenes", and a switch
  // between scenes of one sky keeps the sky's instance (building its band
  // materials again costs as much as building the scene's own model).
  std::vector<std::pair<std::string, CParentComponent *>> loaded;
  for (const char *model : kSceneModels) {
    const std::string name = std::string(model) + kSkySuffix;
    // Read before the model is loaded, so a repeated sky costs a comparison of file contents and
    // not a second load.
    const std::string files = SkyFiles(name);
    const auto same =
        std::find_if(loaded.begin(), loaded.end(),
                     [&](const auto &sky) { return sky.first == files; });
    // An empty string means that the files could not be read. It must not count as equal to
    // another sky, so such a model goes on to LoadModel, which reports the failure.
    if (!files.empty() && same != loaded.end()) {
      // The scene is recorded as an empty component whose name is the scene's; SkyDefinitionPath
      // looks for exactly that name.
      same->second->AddChild(std::make_unique<CPlainParentComponent>(model));
      continue;
    }
    std::unique_ptr<CModelDefinition> sky = LoadModel(name, name);
    if (!sky)
      continue;
    auto *drawable = FindParent(sky.get(), "Model");
    auto *transformation =
        dynamic_cast<CParentComponent *>(ResolveComponentPath(
            sky.get(), CComponentPath("Model/BaseShader/Transformation")));
    // The changes below need both parts. A sky without them is deleted when the unique_ptr leaves
    // the loop body, and its scene is left without a sky.
    if (!drawable || !transformation)
      continue;
    // At the far plane wherever its triangles lie: never clipped by it.
    transformation->AddReferenceString("ProjectionSpacePosition",
                                       "ProjectionSpacePositionBackground");
    // Drawn by the scene renderer only: no shadow pass draws it, so it
    // casts no shadow.
    drawable->AddReferenceString("BatchSuperset", "/View/BatchSet/Background");
    RemoveChild(*drawable, "PlainBatch");
    auto scenes = std::make_unique<CPlainParentComponent>(kSkyScenes);
    scenes->AddChild(std::make_unique<CPlainParentComponent>(model));
    // The pointer has to be taken before the list is moved into the sky. It stays valid afterwards
    // because the move hands over ownership and leaves the component where it is. Skies with
    // unreadable files are not offered for sharing.
    if (!files.empty())
      loaded.emplace_back(files, scenes.get());
    sky->AddChild(std::move(scenes));
    definition.AddChild(std::move(sky));
    any = true;
  }
  if (!any)
    return;
  // Around the camera: the frame step moves it with the camera.
  CMatrix4x4 placement;
  // Copies the position alone, (5, 2.2, -0.7) for the start view, and not the camera's turn: the
  // sky moves with the camera but does not rotate with it.
  for (unsigned c = 0; c < 3; ++c)
    placement.At(3, c) = viewToWorld.At(3, c);
  // The name "Sky" matters: CGloamviewContext::PlaceSky finds the instance by its path and writes
  // to its "ModelToWorldSpace" constant whenever the camera has moved.
  room.AddChild(std::make_unique<CModel>(
      CComponentPath(std::string("/Definition/Harbour") + kSkySuffix),
      placement, "Sky"));
}

void CGloamviewData::BuildLightingDefinitions() {
  CApplicationData::BuildLightingDefinitions();
  CRoot &root = *pRoot;
  CParentComponent *engine = FindParent(&root, "Engine");
  auto *room = Resolve<CRoom>(&root, "/World/DefaultRoom");
  if (!engine || !room)
    return;
  // These five constants are shared by path. The light or the scattering integrator reads them and
  // the application component refers to them too, so one write serves all who refer to it.
  engine->AddChild(ScalarConstant("ShadowDepthBias", 0.0005f));
  engine->AddChild(ScalarConstant("ShadowMomentBias", 0.00003f));
  engine->AddChild(ScalarConstant("ScatteringMomentBias", 0.00003f));
  engine->AddChild(ScalarConstant("ScatteringOverestimationWeight", 0.5f));
  engine->AddChild(ScalarConstant("ShadowIntensityFactor", 1.0f));

  // Without a combined light the tree gets no directional light and no shadow map from here; the
  // "Black" output at the end is registered all the same.
  if (CCombinedLight *combined = room->GetLightSource()) {
    auto light = std::make_unique<CDirectionalLight>(
        kLightName, DirectionFromAngles(1.0f, 2.0f),
        std::array<float, 4>{8.3f, 8.3f, 8.3f, 1.0f});
    // Kept because the unique_ptr is given away in the next statement. If the room refuses the
    // light, the pointer is cleared, so nothing below touches a deleted object.
    CDirectionalLight *lightRaw = light.get();
    if (!room->AddChildWithUniqueName(std::move(light)))
      lightRaw = nullptr;
    if (lightRaw) {
      // The light may have been renamed to stay unique: everything below
      // refers to the name it got.
      const std::string lightName = lightRaw->GetName();
      // Has to come before the shader output below, whose reference is numbered by the count of
      // light sources that this call raises.
      combined->AddLightSource(BuildComponentPath(lightRaw));
      const std::string intensityName = lightName + "ShadowIntensity";
      auto intensity = MakeShaderOutput(intensityName);
      // The light just added is the last one, so its index is the count less one: as the second
      // source it is LightSource1. The reference carries the output's own name, where
      // MakeShaderOutput's colour path looks for it.
      intensity->AddReferenceString(
          intensityName,
          FormatString(true,
                       "Parent/Parent/Light/LightSource/LightSource%u/"
                       "ShadowIntensity",
                       combined->GetLightSourceCount() - 1));
      RegisterShaderOutput(root, std::move(intensity));

      // Uses the fixed name and not the one the light got, because the paths of the HUD sprite,
      // the output files and the application component are written with it.
      auto shadowMap = std::make_unique<CShadowMap>(kLightName + "ShadowMap");
      // The technique, the 16-bit depth and the kernel width of 9 are passed again to
      // SetupShadowMapLibrary below. Both calls describe the same map, so a change here has to be
      // made there as well.
      SetupShadowMapRenderChain(*shadowMap, ORVSMT_HAMBURGER_4_MOMENTS,
                                SSize{1024, 1024}, 9, ORVSMBD_16_BIT,
                                bDirect3D11 ? 4u : 1u, true);
      CShadowMap *shadowMapRaw = shadowMap.get();
      if (!room->AddChild(std::move(shadowMap)))
        shadowMapRaw = nullptr;

      auto camera = std::make_unique<CPathInstantiator>(
          "ShadowMapCamera",
          CComponentPath("/Definition/Camera/DirectionalLightCamera"));
      // The path starts at the camera: its parent is the shadow map and the next parent is the
      // room, where the light lies. The light's real name is used, so a renamed light is still
      // found.
      camera->AddReferenceString("DirectionalLight",
                                 "Parent/Parent/" + lightName);
      camera->AddReferenceString("SceneCamera", "/World/DefaultRoom/Camera");
      // Together with the maximum below, the box is 68.8 by 34.4 by 68.4 units. The application
      // component refers to both corners, so they are constants that can be changed while the
      // program runs.
      camera->AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
          "WorldSpaceBoundingBoxMin",
          CVectorValue<3, 4>{-36.6f, -6.0f, -34.8f}));
      camera->AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
          "WorldSpaceBoundingBoxMax", CVectorValue<3, 4>{32.2f, 28.4f, 33.6f}));
      // Without a shadow map in the room the camera has no parent to go to, and it is deleted with
      // its unique_ptr at the end of this block.
      if (shadowMapRaw)
        shadowMapRaw->AddChild(std::move(camera));

      lightRaw->AddReferenceString("DepthBias", "/Engine/ShadowDepthBias");
      lightRaw->AddReferenceString("MomentBias", "/Engine/ShadowMomentBias");
      lightRaw->AddReferenceString("ShadowIntensityFactor",
                                   "/Engine/ShadowIntensityFactor");
      // The same angle twice: 0.05235988 radians is 3 degrees.
      lightRaw->AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>(
          "LightSourceAngle", CVectorValue<2, 4>{0.05235988f, 0.05235988f}));
      if (shadowMapRaw) {
        // Texel size and kernel width of the post-processor, column by
        // column: x then y.
        CMatrixValue<2, 2, 4> kernel;
        // Row 1 is nine times row 0. The 9 is the kernel width given to the two setup calls, so it
        // has to change together with theirs.
        kernel.At(0, 0) = 1.0f / 2048.0f;
        kernel.At(1, 0) = 9.0f / 2048.0f;
        kernel.At(0, 1) = 1.0f / 2048.0f;
        kernel.At(1, 1) = 9.0f / 2048.0f;
        shadowMapRaw->AddChild(
            std::make_unique<CConstant<CMatrixValue<2, 2, 4>>>(
                "KernelSizeParameter", kernel));
        SetupShadowMapLibrary(shadowMapRaw, ORVSMT_HAMBURGER_4_MOMENTS,
                              ORVSMBD_16_BIT, 9, false, true, lightRaw);
      }
    }
  }

  // A fixed opaque black that can be chosen like the other outputs. Its colour is a child named
  // "Black", the name that MakeShaderOutput builds into the colour path.
  auto black = MakeShaderOutput("Black");
  black->AddChild(std::make_unique<CDefine<CVectorValue<4, 4>>>(
      "Black", CVectorValue<4, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
  RegisterShaderOutput(root, std::move(black));
}

std::string CGloamviewData::DescribeHudTextFailure() const {
  // The glyph image lets go of its atlas once the texture has taken it:
  // the texture's compile tells whether the glyphs were made.
  CComponent *texture =
      ResolveComponentPath(pRoot.get(), CComponentPath("/View/GlyphTexture"));
  // No texture, or one that has no context yet, is not a failure: nothing has been compiled that
  // could have gone wrong.
  if (!texture || texture->GetContexts().empty())
    return {};
  // One context that reached the compiled state is enough to show that the glyphs exist. The
  // sentence is returned only when every context stopped short of it.
  for (const CContext *context : texture->GetContexts())
    if (context->GetState() >= ORVCS_COMPILED)
      return {};
  // Starts as the bare file name. When the font directory is in the tree its path is put in front,
  // so the sentence shows where the font was looked for.
  boost::filesystem::path font = kHudFontFile;
  if (const auto *directory =
          dynamic_cast<const CSubdirectory *>(ResolveComponentPath(
              pRoot.get(), CComponentPath("/Resource/FontDirectory"))))
    font = directory->GetSubdirectoryPath() / font;
  const std::string shown = font.generic_string();
  return "The heads-up display shows no text: its glyphs could not be made "
         "from the font \"" +
         EscapeFileText(shown, shown.size()) + "\".";
}

void CGloamviewData::BuildResources() {
  CApplicationData::BuildResources();
  CParentComponent *view = FindParent(pRoot.get(), "View");
  if (!view)
    return;

  // The size follows the interface scale: a scale of 1.5 gives 21. The texture gets its whole
  // character set here, so a symbol used in a HUD text has to be in HUDCharacters.
  view->AddChild(std::make_unique<CGlyphTexture>(
      "GlyphTexture", 14.0f * UIScale, SSize{96, 96}, kHudFontFile,
      CComponentPath("/Resource/FontDirectory"), HUDCharacters(),
      CComponentPath("/Engine/Device")));

  const CVectorValue<4, 4> textColor{1.0f, 0.7f, 0.0f, 1.0f};
  // This block and the settings block start empty and take their glyphs from the sibling
  // GlyphTexture. The application component refers to the "Text" of both, which is how they are
  // filled later.
  auto frameRate = std::make_unique<CTextBlock>(
      "FrameRateText", "", CComponentPath("Parent/GlyphTexture"),
      CVectorValue<2, 4>{0.0f, 0.0f}, OutputSize, 2);
  frameRate->SetTextColor(textColor);
  view->AddChild(std::move(frameRate));
  auto settings = std::make_unique<CTextBlock>(
      "SettingsText", "", CComponentPath("Parent/GlyphTexture"),
      CVectorValue<2, 4>{0.0f, 0.0f}, OutputSize, 0);
  settings->SetTextColor(textColor);
  view->AddChild(std::move(settings));

  auto sprite = std::make_unique<CPlainParentComponent>("Sprite");
  // The vertex format is reached through the batch's own "Shader" reference, set below to the
  // sibling shader. That shader in turn refers to the planar shape, so the format follows
  // whichever shader the batch refers to.
  auto batch = std::make_unique<CBatch>("ShadowMapBatch",
                                        CComponentPath("Shader/VertexFormat"));
  auto buffers =
      std::make_unique<CVertexBufferCollection>("VertexBufferCollection", 1);
  // One buffer, matching the count of 1 given to the collection, and numbered from 0.
  buffers->AddReferenceString("VertexBuffer0", "/Resource/VertexBuffer/Quad");
  batch->AddChild(std::move(buffers));
  auto setup = std::make_unique<CBatchSetup>("BatchSetup");
  setup->SetSetting(new CAlphaBlendingSetting(ORVBLM_NONE));
  batch->AddChild(std::move(setup));
  batch->AddReferenceString("Shader", "Parent/Shader");
  sprite->AddChild(std::move(batch));

  auto shader = MakeSpriteShader("Shader");
  // The sprite's own point (1, 1), set below as its centre, is placed at the output size. On a
  // 1280 by 720 output that is (1280, 720), so the shadow map sits in that corner whatever its
  // size.
  shader->AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>(
      "ViewportSpaceSpritePosition",
      CVectorValue<2, 4>{static_cast<float>(OutputSize.Width),
                         static_cast<float>(OutputSize.Height)}));
  // Takes the size from the sampled texture, so the map is shown at its own resolution. The path
  // goes through "ShadowMapStageSampler", so it depends on the name "ShadowMapStage" given to the
  // stage below.
  shader->AddReferenceString(
      "SpriteSize", "TexturePipeline/ShadowMapStageSampler/Texture/Size");
  shader->AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>(
      "SpriteSpaceCenter", CVectorValue<2, 4>{1.0f, 1.0f}));
  shader->AddReferenceString("FragmentColor",
                             "TexturePipeline/FinalStageOutput");
  if (CTexturePipeline *pipeline = shader->GetTexturePipeline())
    pipeline->AddTextureStage(
        CComponentPath("/World/DefaultRoom/" + kLightName +
                       "ShadowMap/ShadowMapPostProcessor/ProcessedShadowMap0"),
        0, "ShadowMapStage", CComponentPath("TexCoord0"), "",
        SVectorType(ORVST_FLOAT, 4));
  shader->AddChild(std::make_unique<CDefine<CScalarValue<0>>>(
      "DiscardPixel", CScalarValue<0>(false)));
  sprite->AddChild(std::move(shader));

  // Gives the same inputs as the shader above with zeros and discards every pixel, so a batch that
  // uses it draws nothing. It adds no texture stage and so does not need a shadow map.
  auto invisible = MakeSpriteShader("InvisibleShader");
  invisible->AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>(
      "ViewportSpaceSpritePosition", CVectorValue<2, 4>{0.0f, 0.0f}));
  // Four zeros serve both inputs, since neither value can be seen once the pixel is discarded.
  for (const char *name : {"SpriteSize", "FragmentColor"})
    invisible->AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
        name, CVectorValue<4, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
  invisible->AddChild(std::make_unique<CDefine<CScalarValue<0>>>(
      "DiscardPixel", CScalarValue<0>(true)));
  sprite->AddChild(std::move(invisible));
  view->AddChild(std::move(sprite));
}

void CGloamviewData::BuildOutputFiles() {
  CParentComponent *resource = FindParent(pRoot.get(), "Resource");
  if (!resource)
    return;
  resource->AddChild(std::make_unique<CScreenImage>(
      "ScreenImage", CComponentPath("/Engine/Device")));

  auto screenshot = std::make_unique<CImageFileOutput>("ScreenshotFile", "png",
                                                       "Output/Screenshot.png");
  screenshot->FileFormatFlags = 0;
  // Fixes the screenshot at 8 bits per channel. The shadow-map file below sets no pixel type and
  // keeps the default of its class.
  screenshot->PixelType = SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 0);
  screenshot->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  screenshot->AddReferenceString("Image", "/Resource/ScreenImage");
  resource->AddChild(std::move(screenshot));

  auto image = std::make_unique<CTextureImage>(
      kLightName + "ShadowMapImage",
      CComponentPath("/World/DefaultRoom/" + kLightName +
                     "ShadowMap/ShadowMapPostProcessor/ProcessedShadowMap0"));
  // The path is asked for below, once the image is in the tree, because it depends on where the
  // image hangs. A refused image clears the pointer.
  CTextureImage *imageRaw = image.get();
  if (!resource->AddChild(std::move(image)))
    imageRaw = nullptr;
  auto file = std::make_unique<CImageFileOutput>(
      kLightName + "ShadowMapFile", "tif",
      "Output/" + kLightName + "ShadowMap.tif");
  file->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  // The file is added even without an image, so the application component's reference to the
  // DirectionalLightShadowMapFile still finds it.
  if (imageRaw)
    file->AddReferenceString("Image", imageRaw->GetPathString());
  resource->AddChild(std::move(file));
}

void CGloamviewData::BuildApplication(CParentComponent &engine) {
  // The demonstration's application component: the class that owns the
  // binding table of these references.
  auto application = std::make_unique<CGloamview>("Application");
  // The engine folder owns the component after the next call. The raw pointer is used to add the
  // references and is given up if the folder refuses it.
  CGloamview *applicationRaw = application.get();
  if (!engine.AddChild(std::move(application)))
    return;
  applicationRaw->AddReferenceString("Window", "/Engine/Window");
  applicationRaw->AddReferenceString("WindowManager", "/Engine/WindowManager");
  applicationRaw->AddReferenceString("Device", "/Engine/Device");
  applicationRaw->AddReferenceString("Camera", "/World/DefaultRoom/Camera");
  applicationRaw->AddReferenceString("RenderTargetManager",
                                     "/Engine/RenderTargetManager");
  // The first string of each pair is the binding's name and the second the path it leads to. A
  // component that is moved or renamed in the tree has to be changed in that table as well.
  for (const auto &[name, target] : kApplicationReferences)
    applicationRaw->AddReferenceString(name, target);
  // The time the animated model reads through /Engine/Application/Time. It starts at zero.
  applicationRaw->AddChild(ScalarConstant("Time", 0.0f));
}

// 26 small letters, 26 capitals and 10 digits, then the punctuation with the space and the tab at
// its end. The characters are plain ASCII, so HUDCharacters can append UTF-8 text to the result
// without converting it.
std::string MakeDefaultGlyphCharacters() {
  std::string characters;
  for (char c = 'a'; c <= 'z'; ++c)
    characters += c;
  for (char c = 'A'; c <= 'Z'; ++c)
    characters += c;
  for (char c = '0'; c <= '9'; ++c)
    characters += c;
  characters += "_.:,;!$%&@?#+-*/~^=<>(){}[]/|\\\"'` \t";
  return characters;
}
