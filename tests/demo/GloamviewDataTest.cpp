// GloamviewDataTest.cpp: the demonstration's component tree as the data
// object builds it in a working folder with a configuration file and model
// files: paths, classes, values and references.
#include "demo/GloamviewData.h"
#include "demo/DirectionFromAngles.h"

#include "tests/application/AppTestSupport.h"
#include "tests/demo/support/GloamviewTree.h"
#include "tests/library/support/TreeDump.h"
#include "tests/model/LoaderFixtures.h"

#include "library/Camera.h"
#include "library/DirectionalLight.h"
#include "library/Room.h"

#include "shader/ShaderOutputCollection.h"

#include "render/ShaderOutput.h"

#include "text/GlyphImage.h"
#include "text/TextBlockLayout.h"
#include "text/Utf8.h"

#include "image/GlyphTexture.h"
#include "image/ImageFileOutput.h"

#include "application/Stream.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "model/Matrix4x4.h"

#include "foundation/MatrixMath.h"
#include "foundation/MatrixValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using librarytest::DumpTree;
using librarytest::FindLine;

// Each name serves twice: as the stem of a file "models/NAME.orv" and as the name of the component
// "Definition/NAME" expected from it. "AnimatedModel" stays out of the list because its definition
// has another name, "AnimatedModelDefinition", so tests that want it write its file separately.
const std::vector<std::string> kSceneModels = {"Harbour", "Stairs", "Foliage",
                                               "Columns", "Pipes",  "Figure",
                                               "Walker",  "Planes"};

// The working folder of a run: "ShadowSettings.cfg" and model files.
class GloamviewTree : public apptest::HeadlessTest {
protected:
  // The file goes to the current folder, so this has to run before Build. A test that skips it
  // gets the default settings, which ModelsPresentAbsentAndBroken checks as 1024 x 768 with a font
  // size of 14.
  void WriteSettings(const std::string &text) {
    apptest::WriteFile(std::filesystem::current_path() / "ShadowSettings.cfg",
                       text);
  }
  // One static model is encoded once and written under each name, so the files made here have
  // identical bytes. SkiesOfAlikeFilesAreLoadedOnce depends on that: its skies differ only where
  // the test adds a further file.
  void WriteModels(const std::vector<std::string> &names) {
    const std::string bytes = loadertest::WriteModel(loadertest::kStaticText);
    for (const std::string &name : names)
      apptest::WriteFile(
          std::filesystem::current_path() / "models" / (name + ".orv"), bytes);
  }
  // Builds the tree inside an update scope that also deletes it, so that no
  // context is ever made, and runs the check on the finished tree.
  void Build(CGloamviewData &data, const std::function<void(CRoot &)> &check) {
    // Declared first, so it is destroyed last: building, checking and deleting the tree all fall
    // inside its lifetime.
    CUpdateScope scope;
    data.BuildComponentTree();
    // A failed assertion leaves this function alone, not the calling test. The failure is recorded
    // and the check, which takes the root by reference, is not run on a null pointer.
    ASSERT_NE(data.pRoot, nullptr);
    check(*data.pRoot);
    // The data object belongs to the caller and outlives the scope. Without this reset its
    // destructor would delete the tree after the scope had closed.
    data.pRoot.reset();
  }
  // Builds the unmodified demonstration. Tests that need a changed build step derive from
  // CGloamviewData and hand their object to the other overload, which calls BuildComponentTree
  // through the base class reference.
  void Build(const std::function<void(CRoot &)> &check) {
    CGloamviewData data;
    Build(data, check);
  }
};

// Null means either that the path leads nowhere or that the component there has another class,
// since a dynamic_cast of null is null too. A test that asserts the result is not null therefore
// checks existence and class in one step. T may also be a base class, such as CParentComponent.
template <class T> T *At(CRoot &root, const std::string &path) {
  return dynamic_cast<T *>(ResolveComponentPath(&root, CComponentPath(path)));
}

// The stored path of the file stream "File" below the component.
std::string FilePathOf(CRoot &root, const std::string &path) {
  const auto *file = At<CFileStream<2>>(root, path + "/File");
  return file ? file->GetFilePath().generic_string() : "<none>";
}

// Every path, class and stored path or value the demonstration adds, with
// all model files present and a 1920 x 1080 configuration.
TEST_F(GloamviewTree, PathsClassesAndTargets) {
  WriteSettings("output_width = 1920\noutput_height = 1080\n"
                "ui_scale_percent = 150\n");
  WriteModels(kSceneModels);
  WriteModels({"AnimatedModel"});
  // The whole check works on the text dump, so one comparison covers path, class and stored value
  // of a component together. The models are written before this call because the build looks for
  // their files.
  Build([](CRoot &root) {
    const std::vector<std::string> dump = DumpTree(root);
    const std::string room = "World/DefaultRoom/";
    // The prefixes end with a slash so that child names can be appended directly. The row for the
    // shadow map itself cuts the last character off again. Dump paths start without a slash,
    // whereas absolute reference targets such as the one in processed start with one.
    const std::string map = room + "DirectionalLightShadowMap/";
    const std::string outputs =
        "Definition/Model/MaterialShader/ShaderOutputCollection/";
    const std::string processed =
        "/World/DefaultRoom/DirectionalLightShadowMap/"
        "ShadowMapPostProcessor/ProcessedShadowMap0";
    // The second string is what follows " : class " in a dump line: the class, then a stored path
    // or a value, or nothing after the colon if the component has neither. Values are printed as
    // floats with six decimals, so 1/2048 reads 0.000488, 9/2048 reads 0.004395, and the float
    // nearest to -36.6 reads -36.599998.
    std::vector<std::pair<std::string, std::string>> rows = {
        {"Engine/Application", "CGloamview : "},
        // Scene camera and renderer.
        {room + "Camera", "CCamera : /Definition/Camera/Base"},
        {"View/Renderer/Scene/Camera",
         "CReference : /World/DefaultRoom/Camera"},
        {"View/Renderer/Scene/ShaderOutputBinding",
         "CNamedBinding<CShaderOutputCollection> : "},
        {"View/Renderer/Scene/ShaderOutputBinding/Collection",
         "CReference : /Definition/ShaderOutputCollection/TNLOutput"},
        {"View/Renderer/Scene/Dependency", "CWorkloadCollection : "},
        {"View/Renderer/Scene/Dependency/Workload0",
         "CReference : /World/DefaultRoom/DirectionalLightShadowMap/"
         "ShadowMapPostProcessor/Workload"},
        {"View/Renderer/WorkloadBeforeHUD",
         "CReference : /World/ParticipatingMedia/FinalWorkload"},
        // Models.
        {room + "ActiveModel", "CModel : /Definition/Harbour/Model"},
        {"Definition/AnimatedModelDefinition", "CModelDefinition : "},
        {"Definition/AnimatedModel",
         "CModel : /Definition/AnimatedModelDefinition/Model"},
        {"Definition/AnimatedModel/Time",
         "CReference : /Engine/Application/Time"},
        {room + "AnimatedModel",
         "CPathInstantiator : /Definition/AnimatedModel"},
        // Medium.
        {"World/ParticipatingMedia",
         "CParticipatingMedia : /Definition/ParticipatingMedia/"
         "ParticipatingMedia"},
        {"World/ParticipatingMedia/HalfOpacityDistance",
         "CConstant<CScalarValue<4> > : float(70.000000)"},
        {"World/ParticipatingMedia/PhaseTimesAlbedo",
         "CConstant<CVectorValue<3u, 4> > : "
         "float3(0.500000,0.500000,0.500000)"},
        {"World/ParticipatingMedia/DirectionalLightScatteringIntegrator",
         "CScatteringIntegrator : "},
        {"World/ParticipatingMedia/DirectionalLightScatteringIntegrator/"
         "DirectionalLight",
         "CReference : /World/DefaultRoom/DirectionalLight"},
        {"World/ParticipatingMedia/DirectionalLightScatteringIntegrator/"
         "MomentBias",
         "CReference : /Engine/ScatteringMomentBias"},
        {"World/ParticipatingMedia/DirectionalLightScatteringIntegrator/"
         "OverestimationWeight",
         "CReference : /Engine/ScatteringOverestimationWeight"},
        {"World/ParticipatingMedia/FinalWorkload",
         "CReference : Parent/DirectionalLightScatteringIntegrator/Workload"},
        // Engine.
        {"Engine/RenderTargetManager", "CRenderTargetManager : "},
        {"Engine/RenderTargetManager/Device", "CReference : /Engine/Device"},
        {"Engine/RenderTargetManager/Workload0",
         "CReference : /View/Renderer/HUD"},
        {"Engine/ShadowDepthBias",
         "CConstant<CScalarValue<4> > : float(0.000500)"},
        {"Engine/ShadowMomentBias",
         "CConstant<CScalarValue<4> > : float(0.000030)"},
        {"Engine/ScatteringMomentBias",
         "CConstant<CScalarValue<4> > : float(0.000030)"},
        {"Engine/ScatteringOverestimationWeight",
         "CConstant<CScalarValue<4> > : float(0.500000)"},
        {"Engine/ShadowIntensityFactor",
         "CConstant<CScalarValue<4> > : float(1.000000)"},
        // Light and shadow map.
        {room + "DirectionalLight",
         "CDirectionalLight : /Definition/LightSource/DirectionalLight"},
        {room + "DirectionalLight/MaxIrradiance",
         "CConstant<CVectorValue<4u, 4> > : "
         "float4(8.300000,8.300000,8.300000,1.000000)"},
        {room + "DirectionalLight/DepthBias",
         "CReference : /Engine/ShadowDepthBias"},
        {room + "DirectionalLight/MomentBias",
         "CReference : /Engine/ShadowMomentBias"},
        {room + "DirectionalLight/ShadowIntensityFactor",
         "CReference : /Engine/ShadowIntensityFactor"},
        {room + "DirectionalLight/LightSourceAngle",
         "CConstant<CVectorValue<2u, 4> > : float2(0.052360,0.052360)"},
        {room + "DirectionalLight/ShadowMapLibrary",
         "CPathInstantiator : "
         "/Definition/Shadow/_4MomentOptimizedUnboundedShadowMapLibrary"},
        {map.substr(0, map.size() - 1), "CShadowMap : "},
        {map + "ShadowMapRenderer",
         "CPathInstantiator : "
         "/Definition/Shadow/DepthStencilShadowMapRenderer"},
        // The resolve of four samples: the Direct3D 11 back end.
        {map + "ShadowMapResolve",
         "CPathInstantiator : "
         "/Definition/Shadow/ShadowMapResolve4MomentsOptimized_float44"},
        {map + "ShadowMapPostProcessor",
         "CPathInstantiator : "
         "/Definition/Shadow/ShadowMapGaussian9x9PostProcessor1_float4"},
        {map + "ShadowMapCamera",
         "CPathInstantiator : /Definition/Camera/DirectionalLightCamera"},
        // Read from the camera: the room's light.
        {map + "ShadowMapCamera/DirectionalLight",
         "CReference : Parent/Parent/Parent/DirectionalLight"},
        {map + "ShadowMapCamera/SceneCamera",
         "CReference : /World/DefaultRoom/Camera"},
        {map + "ShadowMapCamera/WorldSpaceBoundingBoxMin",
         "CConstant<CVectorValue<3u, 4> > : "
         "float3(-36.599998,-6.000000,-34.799999)"},
        {map + "ShadowMapCamera/WorldSpaceBoundingBoxMax",
         "CConstant<CVectorValue<3u, 4> > : "
         "float3(32.200001,28.400000,33.599998)"},
        {map + "KernelSizeParameter",
         "CConstant<CMatrixValue<2u, 2u, 4> > : "
         "float2x2(0.000488,0.000488,0.004395,0.004395)"},
        // Shader outputs.
        {outputs + "DirectionalLightShadowIntensity", "CShaderOutput : "},
        {outputs + "DirectionalLightShadowIntensity/"
                   "DirectionalLightShadowIntensity",
         "CReference : Parent/Parent/Parent/Light/LightSource/LightSource0/"
         "ShadowIntensity"},
        {outputs + "DirectionalLightShadowIntensity/ShaderPack",
         "CReference : Parent/Parent/Parent"},
        {outputs + "Black", "CShaderOutput : "},
        {outputs + "Black/Black",
         "CDefine<CVectorValue<4u, 4> > : "
         "float4(0.000000,0.000000,0.000000,1.000000)"},
        {outputs + "Black/Parameter1/DataSource",
         "CReference : Parent/Parent/ShaderPack/ShaderOutputCollection/"
         "Black/Black"},
        {outputs + "Black/Parameter2/DataSource",
         "CReference : Parent/Parent/ShaderPack/DiscardPixel"},
        // HUD.
        {"View/GlyphTexture", "CGlyphTexture : "},
        {"View/GlyphTexture/Device", "CReference : /Engine/Device"},
        {"View/GlyphTexture/Image/FontFile/Directory",
         "CReference : /Resource/FontDirectory"},
        {"View/FrameRateText", "CTextBlock : /Definition/Text/GlyphText"},
        {"View/FrameRateText/GlyphTexture",
         "CReference : Parent/Parent/GlyphTexture"},
        {"View/FrameRateText/TextColor",
         "CConstant<CVectorValue<4u, 4> > : "
         "float4(1.000000,0.700000,0.000000,1.000000)"},
        {"View/SettingsText", "CTextBlock : /Definition/Text/GlyphText"},
        {"View/SettingsText/TextColor",
         "CConstant<CVectorValue<4u, 4> > : "
         "float4(1.000000,0.700000,0.000000,1.000000)"},
        {"View/Sprite", "CPlainParentComponent : "},
        {"View/Sprite/ShadowMapBatch", "CBatch : "},
        {"View/Sprite/ShadowMapBatch/VertexFormat",
         "CReference : Parent/Shader/VertexFormat"},
        {"View/Sprite/ShadowMapBatch/Shader",
         "CReference : Parent/Parent/Shader"},
        {"View/Sprite/ShadowMapBatch/VertexBufferCollection/VertexBuffer0",
         "CReference : /Resource/VertexBuffer/Quad"},
        {"View/Sprite/ShadowMapBatch/BatchSetup", "CBatchSetup : "},
        {"View/Sprite/Shader", "C2DShader : /Definition/Shader/_2DShader"},
        {"View/Sprite/Shader/VertexFormat",
         "CReference : /Resource/VertexFormat/PlanarShape"},
        {"View/Sprite/Shader/TexCoord0",
         "CReference : Parent/VertexFormat/Position"},
        // The configured output size, not a window's.
        {"View/Sprite/Shader/ViewportSpaceSpritePosition",
         "CConstant<CVectorValue<2u, 4> > : float2(1920.000000,1080.000000)"},
        {"View/Sprite/Shader/SpriteSize",
         "CReference : Parent/TexturePipeline/ShadowMapStageSampler/Texture/"
         "Size"},
        {"View/Sprite/Shader/SpriteSpaceCenter",
         "CConstant<CVectorValue<2u, 4> > : float2(1.000000,1.000000)"},
        {"View/Sprite/Shader/FragmentColor",
         "CReference : Parent/TexturePipeline/FinalStageOutput"},
        {"View/Sprite/Shader/TexturePipeline/ShadowMapStageSample",
         "CSample : /Definition/Function/Sampling/Sample2DTexture_float4"},
        {"View/Sprite/Shader/TexturePipeline/ShadowMapStageSampler/Texture",
         "CReference : " + processed},
        {"View/Sprite/Shader/DiscardPixel",
         "CDefine<CScalarValue<0> > : bool(false)"},
        {"View/Sprite/InvisibleShader",
         "C2DShader : /Definition/Shader/_2DShader"},
        {"View/Sprite/InvisibleShader/VertexFormat",
         "CReference : /Resource/VertexFormat/PlanarShape"},
        {"View/Sprite/InvisibleShader/ViewportSpaceSpritePosition",
         "CConstant<CVectorValue<2u, 4> > : float2(0.000000,0.000000)"},
        {"View/Sprite/InvisibleShader/SpriteSize",
         "CConstant<CVectorValue<4u, 4> > : "
         "float4(0.000000,0.000000,0.000000,0.000000)"},
        {"View/Sprite/InvisibleShader/FragmentColor",
         "CConstant<CVectorValue<4u, 4> > : "
         "float4(0.000000,0.000000,0.000000,0.000000)"},
        {"View/Sprite/InvisibleShader/DiscardPixel",
         "CDefine<CScalarValue<0> > : bool(true)"},
        // Output files.
        {"Resource/ScreenImage", "CScreenImage : "},
        {"Resource/ScreenImage/Device", "CReference : /Engine/Device"},
        {"Resource/ScreenshotFile", "CImageFileOutput : "},
        {"Resource/ScreenshotFile/Directory",
         "CReference : /Resource/WorkingDirectory"},
        {"Resource/ScreenshotFile/Image", "CReference : /Resource/ScreenImage"},
        {"Resource/DirectionalLightShadowMapImage", "CTextureImage : "},
        {"Resource/DirectionalLightShadowMapImage/Texture",
         "CReference : " + processed},
        {"Resource/DirectionalLightShadowMapFile", "CImageFileOutput : "},
        {"Resource/DirectionalLightShadowMapFile/Directory",
         "CReference : /Resource/WorkingDirectory"},
        {"Resource/DirectionalLightShadowMapFile/Image",
         "CReference : /Resource/DirectionalLightShadowMapImage"},
        // Application.
        {"Engine/Application/Time",
         "CConstant<CScalarValue<4> > : float(0.000000)"},
    };
    for (const char *model : {"Harbour", "Stairs", "Foliage", "Columns",
                              "Pipes", "Figure", "Walker", "Planes"})
      rows.push_back(
          {std::string("Definition/") + model, "CModelDefinition : "});
    // FindLine returns the whole line, or an empty string for a path the dump does not hold. A
    // missing component thus shows up as an empty string beside the expected line, and the loop
    // goes on to the remaining rows.
    for (const auto &[path, rest] : rows)
      EXPECT_EQ(FindLine(dump, path), path + " : class " + rest);

    // What the tree leaves out: no point or spot light, no plot, no spot
    // light file.
    for (const char *absent :
         {"World/DefaultRoom/PointLight", "World/DefaultRoom/SpotLight",
          "View/ShadowIntensityPlot", "Resource/SpotLightShadowMapFile"})
      EXPECT_EQ(FindLine(dump, absent), "") << absent;
  });
}

// The application's 28 references, in binding order, and its clock.
TEST_F(GloamviewTree, ApplicationReferences) {
  // No configuration or model files are written here, so the references and the targets that must
  // exist are shown to be independent of both.
  Build([](CRoot &root) {
    // The base class is enough, because the test only looks at the children and does not call the
    // application itself.
    auto *application = At<CParentComponent>(root, "/Engine/Application");
    ASSERT_NE(application, nullptr);
    // Each pair is a child's name and the path stored in it. The names are looked up one at a time
    // below, so the order of this list is not compared with the order of the children.
    const std::vector<std::pair<std::string, std::string>> references = {
        {"Window", "/Engine/Window"},
        {"WindowManager", "/Engine/WindowManager"},
        {"Device", "/Engine/Device"},
        {"Camera", "/World/DefaultRoom/Camera"},
        {"RenderTargetManager", "/Engine/RenderTargetManager"},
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
        {"WorldSpaceBoundingBoxMin",
         "/World/DefaultRoom/DirectionalLightShadowMap/ShadowMapCamera/"
         "WorldSpaceBoundingBoxMin"},
        {"WorldSpaceBoundingBoxMax",
         "/World/DefaultRoom/DirectionalLightShadowMap/ShadowMapCamera/"
         "WorldSpaceBoundingBoxMax"},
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
    // Guards the list above against an entry lost or added while editing; the next count compares
    // the tree with the same number.
    ASSERT_EQ(references.size(), 28u);
    // The named checks alone would miss a surplus reference. With 28 distinct names found and
    // exactly 28 reference children counted, the list covers them completely. The child "Time" is
    // a constant, so the cast gives null and it adds 0.
    std::size_t counted = 0;
    for (const SChildEntry &entry : application->GetChildren())
      counted += dynamic_cast<const CReference *>(entry.Child) ? 1 : 0;
    EXPECT_EQ(counted, 28u);
    for (const auto &[name, target] : references)
      EXPECT_EQ(librarytest::ReferencePath(*application, name), target) << name;
    // Every target is built except those of the five optional bindings
    // the demonstration leaves unbound.
    const std::set<std::string> unbound = {
        "PointLightPosition", "SpotLightDirection", "SpotLightPosition",
        "ShadowIntensityPlot", "SpotLightShadowMapFile"};
    // The comparison works in both directions. A target outside the set that is not built fails,
    // and so does one of the five in the set that suddenly is: for "PointLightPosition" built must
    // be false, for "Camera" it must be true.
    for (const auto &[name, target] : references) {
      const bool built =
          ResolveComponentPath(&root, CComponentPath(target)) != nullptr;
      EXPECT_EQ(built, !unbound.contains(name)) << target;
    }
    const auto *time =
        At<CConstant<CScalarValue<4>>>(root, "/Engine/Application/Time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetValue()->ToString(), "float(0.000000)");
  });
}

// The camera's projection and view, the light's direction, the HUD's font
// and characters and the output files' formats, read as numbers.
TEST_F(GloamviewTree, ListedValues) {
  // The scale of 150 percent is what the font size below rests on: 14 at scale 1 becomes 14 * 1.5
  // = 21. The output size gives the camera's aspect ratio and the target size of both text blocks.
  WriteSettings("output_width = 1920\noutput_height = 1080\n"
                "ui_scale_percent = 150\n");
  Build([](CRoot &root) {
    auto *camera = At<CCamera>(root, "/World/DefaultRoom/Camera");
    ASSERT_NE(camera, nullptr);
    const CMatrix4x4 projection =
        FromMatrixValue(*dynamic_cast<const CMatrixValue<4, 4, 4> *>(
            camera->FindMatrixConstant("ViewToProjectionSpace")->GetValue()));
    // Left-handed perspective: x scale = y scale / aspect, y scale =
    // cot(fov / 2), z = f / (f - n), w row -n f / (f - n).
    EXPECT_NEAR(projection.At(1, 1) / projection.At(0, 0), 1920.0f / 1080.0f,
                1e-5f);
    // The formula is turned round to recover the angle: 2 * atan(1 / y scale). The expected
    // 0.9424778 is 0.3 pi, or 54 degrees, which makes the y scale about 1.963 and, divided by 1920
    // / 1080, the x scale about 1.104.
    EXPECT_NEAR(2.0f * std::atan(1.0f / projection.At(1, 1)), 0.9424778f,
                1e-6f);
    // Both plane distances are recovered from these two entries. With n = 0.1 and f = 70 the scale
    // is 70 / 69.9 = 1.001431 and the offset -0.100143, so -offset / scale gives n again and
    // offset / (1 - scale) gives f.
    const float zScale = projection.At(2, 2), zOffset = projection.At(3, 2);
    EXPECT_NEAR(-zOffset / zScale, 0.1f, 1e-6f);
    // The tolerance is much wider than for the near plane because 1 - zScale is about -0.00143, a
    // small difference of two numbers near 1, and its rounding error is magnified by the division.
    EXPECT_NEAR(zOffset / (1.0f - zScale), 70.0f, 0.1f);
    // This entry copies the view space depth into w for the perspective division. The positive
    // sign is what makes the projection left-handed.
    EXPECT_EQ(projection.At(2, 3), 1.0f);

    const CMatrix4x4 view =
        FromMatrixValue(*dynamic_cast<const CMatrixValue<4, 4, 4> *>(
            camera->FindMatrixConstant("ViewToWorldSpace")->GetValue()));
    // The angles are outputs, passed by reference in the order yaw, pitch, roll. The loop below
    // flattens the matrix row by row: element 14, for instance, is row 3, column 2.
    float elements[16], yaw = 0, pitch = 0, roll = 0;
    for (unsigned i = 0; i < 16; ++i)
      elements[i] = view.At(i / 4, i % 4);
    MatrixToEulerAngles(elements, yaw, pitch, roll);
    // The expected yaw is -0.27 pi, or -48.6 degrees. It is compared with a tolerance because it
    // is recovered through trigonometric functions, unlike the translation below, which is
    // compared exactly.
    EXPECT_NEAR(yaw, -0.84823006f, 1e-6f);
    EXPECT_NEAR(pitch, 0.0f, 1e-6f);
    EXPECT_NEAR(roll, 0.0f, 1e-6f);
    // Untransposed: the translation is the fourth row.
    EXPECT_EQ(view.At(3, 0), 5.0f);
    EXPECT_EQ(view.At(3, 1), 2.2f);
    EXPECT_EQ(view.At(3, 2), -0.7f);
    // In a transposed matrix the translation's x of 5 would stand here, so the zero confirms the
    // layout from the other side.
    EXPECT_EQ(view.At(0, 3), 0.0f);

    const auto *direction = At<CConstant<CVectorValue<3, 4>>>(
        root, "/World/DefaultRoom/DirectionalLight/WorldSpaceLightDirection");
    ASSERT_NE(direction, nullptr);
    const auto *value =
        dynamic_cast<const CVectorValue<3, 4> *>(direction->GetValue());
    // These numbers are (cos 1 * sin 2, -sin 1, cos 1 * cos 2), the direction for a pitch of 1 and
    // a yaw of 2 radians. ThirdRowOfTheRotation uses the same pair of angles, so a change to the
    // formula shows in both tests.
    const float expected[3] = {0.4912955f, -0.8414710f, -0.2248451f};
    for (unsigned i = 0; i < 3; ++i)
      EXPECT_NEAR((*value)[i], expected[i], 1e-6f) << i;

    const auto *angle = At<CConstant<CVectorValue<2, 4>>>(
        root, "/World/DefaultRoom/DirectionalLight/LightSourceAngle");
    ASSERT_NE(angle, nullptr);
    const auto *angles =
        dynamic_cast<const CVectorValue<2, 4> *>(angle->GetValue());
    // The value is pi / 60, or 3 degrees, in radians. The dump in PathsClassesAndTargets shows it
    // rounded to 0.052360; here the stored float is compared without a tolerance.
    EXPECT_EQ((*angles)[0], 0.05235988f);
    EXPECT_EQ((*angles)[1], 0.05235988f);
    const auto *kernel = At<CConstant<CMatrixValue<2, 2, 4>>>(
        root, "/World/DefaultRoom/DirectionalLightShadowMap/"
              "KernelSizeParameter");
    ASSERT_NE(kernel, nullptr);
    // The entries are read in memory order, which is not the order of the printed value: the dump
    // lists 1/2048 twice and then 9/2048 twice, while memory alternates between them. Code that
    // writes this matrix through its entries has to follow the memory order.
    const float *stored =
        dynamic_cast<const CMatrixValue<2, 2, 4> *>(kernel->GetValue())
            ->GetEntries();
    // Exact comparison works because both fractions have a power of two below the line and fit a
    // float without rounding. The parentheses around the expected vector keep the commas in its
    // braces from splitting the macro's arguments.
    EXPECT_EQ(std::vector<float>(stored, stored + 4),
              (std::vector<float>{1.0f / 2048, 9.0f / 2048, 1.0f / 2048,
                                  9.0f / 2048}));

    const auto *glyphs = At<CGlyphImage>(root, "/View/GlyphTexture/Image");
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->FontSize, 21.0f);
    const auto *font =
        At<CFileStream<1>>(root, "/View/GlyphTexture/Image/FontFile");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFilePath().generic_string(), "Symbola.ttf");
    // The default characters, 15 symbols and the 24 squared letters.
    const std::string &characters = glyphs->CharacterSet;
    // The count of 97 is in bytes. It is also where the default set ends, so cutting there does
    // not split one of the multi-byte characters that follow. DefaultCharacters checks the length
    // on its own.
    EXPECT_EQ(characters.substr(0, 97), MakeDefaultGlyphCharacters());
    const std::u32string codes = DecodeUtf8(characters.substr(97));
    EXPECT_EQ(codes.substr(0, 15), U"σ·○◉◍‱⁻⁰¹²³⁴⁵⁶°");
    // An assertion, not an expectation, because the loop indexes up to codes[38]; a shorter string
    // would be read past its end. The letters run without a gap from U+1F170 to U+1F187.
    ASSERT_EQ(codes.size(), 15u + 24u);
    for (char32_t i = 0; i < 24; ++i)
      EXPECT_EQ(codes[15 + i], U'\U0001F170' + i);
    // 15 symbols: 6 of two bytes, 9 of three; the letters of four.
    EXPECT_EQ(characters.size(), 97u + 6 * 2 + 9 * 3 + 24 * 4);

    // The fields are the component's name, its initial text and its alignment. The first element
    // fixes the tuple type, so the second can be written with plain braces. Both blocks start
    // empty and differ in alignment, 2 for the frame rate and 0 for the settings.
    for (const auto &[text, initial, alignment] :
         {std::tuple{"FrameRateText", "", 2}, {"SettingsText", "", 0}}) {
      const std::string path = std::string("/View/") + text;
      const auto *stream = At<CInputStringStream>(root, path + "/Text");
      ASSERT_NE(stream, nullptr) << path;
      EXPECT_EQ(stream->GetString(), initial);
      const auto *layout =
          At<CTextBlockLayout>(root, path + "/TextBlockLayout");
      ASSERT_NE(layout, nullptr) << path;
      EXPECT_EQ(layout->Alignment, alignment);
      // The target size follows the configured output size, as the sprite's viewport size does in
      // PathsClassesAndTargets, so the layout does not depend on a window being open.
      EXPECT_EQ(layout->TargetSize, (SSize{1920, 1080}));
    }

    const auto *screenshot =
        At<CImageFileOutput>(root, "/Resource/ScreenshotFile");
    ASSERT_NE(screenshot, nullptr);
    EXPECT_EQ(screenshot->FileFormatExtension, "png");
    EXPECT_EQ(screenshot->FileFormatFlags, 0);
    EXPECT_EQ(screenshot->PixelType.ToWord(), 0x0003);
    EXPECT_EQ(FilePathOf(root, "/Resource/ScreenshotFile"),
              "Output/Screenshot.png");
    // The two output files share the pixel type word and differ in format. The extension is held
    // in the component and again in the stored path, so changing a format means keeping both in
    // step.
    const auto *shadowMapFile =
        At<CImageFileOutput>(root, "/Resource/DirectionalLightShadowMapFile");
    ASSERT_NE(shadowMapFile, nullptr);
    EXPECT_EQ(shadowMapFile->FileFormatExtension, "tif");
    EXPECT_EQ(shadowMapFile->PixelType.ToWord(), 0x0003);
    EXPECT_EQ(FilePathOf(root, "/Resource/DirectionalLightShadowMapFile"),
              "Output/DirectionalLightShadowMap.tif");

    const auto *tnl = At<CShaderOutputCollection>(
        root, "/Definition/ShaderOutputCollection/TNLOutput");
    ASSERT_NE(tnl, nullptr);
    // Membership is tested and not position, since the collection may hold other outputs and their
    // order is of no concern here. BlackWithoutTheCombinedLight checks the same list for the case
    // in which the shadow intensity must be missing.
    const std::vector<std::string> &names = tnl->GetElementNames();
    for (const char *name : {"DirectionalLightShadowIntensity", "Black"})
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
          << name;
  });
}

// A HUD font that does not load is named, with the file, as what the user
// sees: a HUD without text. A font that loads leaves nothing to say.
TEST(GloamviewHudFont, AFontThatDoesNotLoadLeavesTheHudWithoutText) {
  // The full sentence is compared, including the folder and file name, so a changed wording or
  // path has to be changed here as well.
  const std::string empty = "The heads-up display shows no text: its glyphs "
                            "could not be made from the font "
                            "\"Fonts/Symbola.ttf\".";
  // What labels a failure, Prepare changes the font file for the case, and Loads is the one
  // expectation from which both results below are derived. The empty function of the first case
  // leaves the font as it is. The stream in the second case is a temporary, so its text is flushed
  // to the file before the lambda returns.
  struct SCase {
    const char *What;
    std::function<void()> Prepare;
    bool Loads;
  } cases[] = {
      {"a font", {}, true},
      {"a damaged font",
       [] { std::ofstream("Fonts/Symbola.ttf") << "not a font"; }, false},
      {"no font", [] { std::filesystem::remove("Fonts/Symbola.ttf"); }, false},
  };
  for (const SCase &test : cases) {
    SCOPED_TRACE(test.What);
    // Prepare is handed over and not called here, so that the tree's own set-up decides when it
    // runs. Each case gets a tree of its own, released at the end of the pass, and a damaged font
    // cannot affect the next case.
    std::unique_ptr<librarytest::SSharedTree> shared(
        demotest::NewGloamviewTree(test.Prepare));
    // As the program's start compiles it: the texture takes the glyph
    // image's atlas, and the image lets go of it.
    const std::string raised = librarytest::RaiseAt(
        shared->Data, "/View/GlyphTexture", ORVCS_COMPILED);
    // RaiseAt returns the failures as text, so an empty string means success. The text is also the
    // message, which shows what went wrong when a font that should load does not.
    EXPECT_EQ(raised.empty(), test.Loads) << raised;
    // Asked after compiling on purpose: by then a good image has already given up its atlas. The
    // first case therefore shows that a released atlas is not mistaken for a font that failed to
    // load.
    EXPECT_EQ(dynamic_cast<const CGloamviewData &>(shared->Data)
                  .DescribeHudTextFailure(),
              test.Loads ? "" : empty);
  }
}

// With 97 characters and 96 different ones, exactly one occurs twice. The last seven, from index
// 90 on, are the bar, backslash, double quote, apostrophe, backquote, space and tab. ListedValues
// relies on the length to find where the added symbols begin.
TEST(GloamviewGlyphs, DefaultCharacters) {
  const std::string characters = MakeDefaultGlyphCharacters();
  EXPECT_EQ(characters.size(), 97u);
  EXPECT_EQ(std::set<char>(characters.begin(), characters.end()).size(), 96u);
  EXPECT_EQ(characters.substr(0, 3), "abc");
  EXPECT_EQ(characters.substr(90), "|\\\"'` \t");
}

// Ties the short formula to the general rotation: elements 8 to 10 of the row by row matrix are
// its third row, and the roll is zero. Both angles zero give (0, 0, 1). Mind the argument order,
// which is pitch before yaw in one function and yaw before pitch in the other.
TEST(GloamviewDirections, ThirdRowOfTheRotation) {
  for (const auto &[pitch, yaw] :
       {std::pair{1.0f, 2.0f}, {0.0f, 0.0f}, {-0.5f, -2.5f}}) {
    float rotation[16];
    CreateRotationMatrix(rotation, yaw, pitch, 0.0f);
    const std::array<float, 3> direction = DirectionFromAngles(pitch, yaw);
    for (unsigned i = 0; i < 3; ++i)
      EXPECT_NEAR(direction[i], rotation[8 + i], 1e-6f);
  }
}

// Only the model files present make definitions; a broken one leaves only
// itself out, and without the animated model nothing of it is built.
TEST_F(GloamviewTree, ModelsPresentAbsentAndBroken) {
  // The three cases in one folder: two readable files, "Stairs" present but unreadable, and the
  // rest missing. The animated model is among the missing ones.
  WriteModels({"Harbour", "Planes"});
  apptest::WriteFile(std::filesystem::current_path() / "models" / "Stairs.orv",
                     "not a model file");
  Build([](CRoot &root) {
    const std::vector<std::string> dump = DumpTree(root);
    for (const std::string &model : kSceneModels) {
      // "Stairs" counts as absent although its file exists, because a file that cannot be loaded
      // must leave no definition behind.
      const bool present = model == "Harbour" || model == "Planes";
      EXPECT_EQ(FindLine(dump, "Definition/" + model) != "", present) << model;
    }
    // Whole lines are searched, not just paths, so a leftover reference to the animated model
    // stored in some other component would be found too.
    for (const std::string &line : dump)
      EXPECT_EQ(line.find("AnimatedModel"), std::string::npos) << line;
    EXPECT_EQ(FindLine(dump, "World/DefaultRoom/ActiveModel"),
              "World/DefaultRoom/ActiveModel : class CModel : "
              "/Definition/Harbour/Model");
    // Without a configuration file the defaults hold: 1024 x 768, scale 1.
    EXPECT_EQ(
        FindLine(dump, "View/Sprite/Shader/ViewportSpaceSpritePosition"),
        "View/Sprite/Shader/ViewportSpaceSpritePosition : class "
        "CConstant<CVectorValue<2u, 4> > : float2(1024.000000,768.000000)");
    EXPECT_EQ(At<CGlyphImage>(root, "/View/GlyphTexture/Image")->FontSize,
              14.0f);
  });
  // The broken file is reported by the loader, a missing one plainly.
  const std::string log = LogText();
  // The loader's own report names the definition it was loading to. For a missing file the last
  // check below requires that no such report exists, which shows that the loader did not complain
  // about that file a second time.
  EXPECT_NE(log.find("loaded to Stairs"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to open the model file models/Foliage.orv. The "
                     "model Foliage is left out."),
            std::string::npos);
  // The message names both the file and the definition, which differ for this model:
  // "AnimatedModel.orv" belongs to "AnimatedModelDefinition".
  EXPECT_NE(log.find("Failed to open the model file models/AnimatedModel.orv. "
                     "The model AnimatedModelDefinition is left out."),
            std::string::npos);
  EXPECT_EQ(log.find("loaded to Foliage"), std::string::npos);
}

// A sky whose files are alike those of a sky loaded before is not loaded
// again: the scenes that show one sky are listed below its definition, and
// a scene's sky is found through that list.
TEST_F(GloamviewTree, SkiesOfAlikeFilesAreLoadedOnce) {
  // The skies of Stairs and Pipes have equal files and no folder content of their own, so they
  // count as one. Neither scene has a model file here, and their skies are listed all the same.
  WriteModels({"Harbour", "HarbourSky", "StairsSky", "PipesSky"});
  // One more file below the Harbour's sky's folder makes its files others.
  apptest::WriteFile(std::filesystem::current_path() / "models" / "HarbourSky" /
                         "Notes.txt",
                     "another sky");
  Build([](CRoot &root) {
    const std::vector<std::string> dump = DumpTree(root);
    // The shared definition carries the name of Stairs, the earlier of the two scenes, and lists
    // both below "Scenes". "PipesSky" must not exist, and Harbour must not appear under a sky that
    // is not its own.
    for (const auto &[path, present] :
         std::vector<std::pair<std::string, bool>>{
             {"Definition/HarbourSky/Scenes/Harbour", true},
             {"Definition/StairsSky/Scenes/Stairs", true},
             {"Definition/StairsSky/Scenes/Pipes", true},
             {"Definition/StairsSky/Scenes/Harbour", false},
             {"Definition/PipesSky", false}})
      EXPECT_EQ(FindLine(dump, path) != "", present) << path;
    // The lookup goes by scene: Pipes is answered with the definition named after Stairs. A scene
    // without a sky, such as Columns, gives an empty string and no error.
    EXPECT_EQ(SkyDefinitionPath(&root, "Pipes"), "/Definition/StairsSky");
    EXPECT_EQ(SkyDefinitionPath(&root, "Harbour"), "/Definition/HarbourSky");
    EXPECT_EQ(SkyDefinitionPath(&root, "Columns"), "");
    // The room shows the sky of its active model, which is Harbour, the one scene model present in
    // this folder.
    EXPECT_EQ(FindLine(dump, "World/DefaultRoom/Sky"),
              "World/DefaultRoom/Sky : class CModel : "
              "/Definition/HarbourSky/Model");
  });
}

// A room without its combined light gets no light, shadow map or shadow
// intensity output, but "Black" all the same.
class CLightlessData : public CGloamviewData {
public:
  // The plain component has to be in the room before the base class builds the lighting, which
  // then meets a "LightSource" that is no combined light. Added afterwards, it would change
  // nothing about what was built.
  void BuildLightingDefinitions() override {
    if (auto *room = At<CRoom>(*pRoot, "/World/DefaultRoom"))
      room->AddChild(std::make_unique<CPlainParentComponent>("LightSource"));
    CGloamviewData::BuildLightingDefinitions();
  }
};

TEST_F(GloamviewTree, BlackWithoutTheCombinedLight) {
  // Passed to Build by reference so that the override runs; the shorter overload would create a
  // plain CGloamviewData.
  CLightlessData data;
  Build(data, [](CRoot &root) {
    const std::vector<std::string> dump = DumpTree(root);
    const std::string outputs =
        "Definition/Model/MaterialShader/ShaderOutputCollection/";
    EXPECT_NE(FindLine(dump, outputs + "Black"), "");
    EXPECT_EQ(FindLine(dump, outputs + "DirectionalLightShadowIntensity"), "");
    EXPECT_EQ(FindLine(dump, "World/DefaultRoom/DirectionalLight"), "");
    EXPECT_EQ(FindLine(dump, "World/DefaultRoom/DirectionalLightShadowMap"),
              "");
    // The components and the collection's name list are checked separately, because they have to
    // agree: a name listed without its output would refer to something that was not built.
    const auto *tnl = At<CShaderOutputCollection>(
        root, "/Definition/ShaderOutputCollection/TNLOutput");
    ASSERT_NE(tnl, nullptr);
    const std::vector<std::string> &names = tnl->GetElementNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Black"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(),
                        "DirectionalLightShadowIntensity"),
              names.end());
    // The bias constants belong to the engine and not to the light, so they must remain when the
    // light is left out.
    EXPECT_NE(FindLine(dump, "Engine/ShadowDepthBias"), "");
  });
}

// A room that already has a child "DirectionalLight": the light is added
// under another name, and everything that the light build wires refers to
// the name it got.
class CCrowdedRoomData : public CGloamviewData {
public:
  // The name has to be taken before the base class adds its light, since that is what forces the
  // light onto another name.
  void BuildLightingDefinitions() override {
    if (auto *room = At<CRoom>(*pRoot, "/World/DefaultRoom"))
      room->AddChild(
          std::make_unique<CPlainParentComponent>("DirectionalLight"));
    CGloamviewData::BuildLightingDefinitions();
  }
};

TEST_F(GloamviewTree, RenamedLightIsWiredByItsName) {
  CCrowdedRoomData data;
  Build(data, [](CRoot &root) {
    auto *room = At<CRoom>(root, "/World/DefaultRoom");
    ASSERT_NE(room, nullptr);
    // The new name is not known in advance, so the light is found by its class. The plain
    // component of the same base name fails the cast and is skipped. An empty result stops the
    // test before the name is joined into the paths below.
    std::string name;
    for (const SChildEntry &entry : room->GetChildren())
      if (dynamic_cast<const CDirectionalLight *>(entry.Child))
        name = entry.Name;
    ASSERT_NE(name, "");
    EXPECT_NE(name, "DirectionalLight");
    // The three steps lead from the reference to the shadow map's camera, then to the shadow map,
    // then to the room, where the light is found by its new name. The shadow map itself keeps the
    // name "DirectionalLightShadowMap" although the light was renamed.
    EXPECT_EQ(librarytest::ReferencePath(
                  *room, "DirectionalLightShadowMap/ShadowMapCamera/"
                         "DirectionalLight"),
              "Parent/Parent/Parent/" + name);
    // The shader output takes its name from the light's actual name, so it moves with it. With the
    // usual name this gives "DirectionalLightShadowIntensity", the path expected in
    // PathsClassesAndTargets.
    const std::string output =
        "/Definition/Model/MaterialShader/ShaderOutputCollection/" + name +
        "ShadowIntensity";
    EXPECT_NE(At<CShaderOutput>(root, output), nullptr) << output;
    EXPECT_NE(At<CComponent>(root, "/World/DefaultRoom/" + name +
                                       "/ShadowMapLibrary"),
              nullptr);
  });
}

} // namespace
