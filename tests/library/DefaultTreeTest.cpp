// DefaultTreeTest.cpp: the default engine tree of the application data
// object: its components, the device and window from the options, the
// dispatch of the build operations and the compile of the whole tree.
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/Checks.h"
#include "tests/library/support/TreeDump.h"

#include "tests/support/ContextTree.h"

#include "library/2DLibrary.h"
#include "library/CameraDefinition.h"
#include "library/RadianceCombiner.h"
#include "library/Room.h"
#include "library/TNLShader.h"
#include "library/TransformationLibrary.h"

#include "d3d9/DeviceD3D9.h"
#include "d3d9/OnDeviceResetCallbackD3D9.h"

#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/DeviceD3D11.h"

#include "shader/ShaderFactory.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "image/DepthStencilTexture.h"
#include "image/SamplerSetting.h"
#include "image/TextureSize.h"

#include "render/BatchSet.h"
#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/ConstantManager.h"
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
#include "framework/DefinitionParentComponent.h"
#include "framework/NamedBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using librarytest::BuildTree;
using librarytest::ContextAt;
using librarytest::DefaultTreeTest;
using librarytest::DeleteTree;
using librarytest::ReferencePath;
using testsupport::ChildNames;

namespace {

using librarytest::ComponentAt;
using librarytest::ComponentAtAs;

// The component a chain of references leads to.
CComponent *Follow(CComponent *component) {
  // A chain may have several links, so each resolved component is tested again until one is not a
  // CReference. A dynamic_cast of null yields null, so a link that resolves to nothing ends the
  // loop and null is returned. The chain must not lead back to itself, since the loop keeps no
  // count of its steps.
  while (auto *reference = dynamic_cast<CReference *>(component)) {
    // The path is stored with the parent under the reference's name, so it is read from there and
    // then resolved with the reference itself as the starting component.
    const std::string stored =
        ReferencePath(*reference->GetParent(), reference->GetName());
    component = ResolveComponentPath(reference, CComponentPath(stored));
  }
  return component;
}

// Builds a class check that can be stored in a table. The lambda returns the cast pointer, which
// std::function turns into a bool: null, or an object of another class, gives false. Classes
// derived from T pass as well, so Is<CComponent>() accepts whatever component exists and tests
// only that the path is there.
template <class T> std::function<bool(const CComponent *)> Is() {
  return [](const CComponent *c) { return dynamic_cast<const T *>(c); };
}

// One row of the path table: an absolute path in the tree and the check that the component found
// there must pass.
struct SPathClass {
  const char *Path;
  std::function<bool(const CComponent *)> Class;
};

// The paths the rest of the system relies on, with their classes.
const std::vector<SPathClass> &ReliedOnPaths() {
  // Built on the first call and shared by later ones, so the reference returned stays valid for
  // the rest of the run. Rows with Is<CComponent>() pin down only the path, the others the class
  // too.
  static const std::vector<SPathClass> paths = {
      {"/Engine/Window", Is<CWindow>()},
      {"/Engine/Window/OnWindowClosed", Is<CEndApplicationCallback>()},
      {"/Engine/WindowManager", Is<CWindowManager>()},
      {"/Engine/Device", Is<CDeviceD3D11>()},
      {"/Engine/ConstantManager", Is<CConstantManager>()},
      {"/Engine/ShaderManager", Is<CShaderCodeManager>()},
      {"/Engine/ShaderManager/LocalIncludeDirectory", Is<CSubdirectory>()},
      {"/Engine/ShaderManager/SystemIncludeDirectory", Is<CSubdirectory>()},
      {"/Engine/ShaderManager/ShaderLog", Is<CFileStream<2>>()},
      {"/Resource/WorkingDirectory", Is<CWorkingDirectory>()},
      {"/Resource/FontDirectory", Is<CSubdirectory>()},
      {"/View/Renderer/Scene", Is<CRenderer>()},
      {"/View/Renderer/Scene/DepthStencilTexture",
       Is<CSmart2DDepthStencilTexture>()},
      {"/View/Renderer/Scene/DepthStencilTexture/Size", Is<C2DTextureSize>()},
      {"/View/Renderer/Scene/BackgroundColor",
       Is<CConstant<CVectorValue<4, 4>>>()},
      {"/View/Renderer/Scene/BatchSet", Is<CSimpleBatchSet>()},
      {"/View/Renderer/Scene/ShaderOutputBinding",
       Is<CNamedBinding<CShaderOutputCollection>>()},
      {"/View/Renderer/HUD", Is<CRenderer>()},
      {"/View/Renderer/HUD/Dependency", Is<CWorkloadCollection>()},
      {"/View/Renderer/HUD/BatchSet", Is<CSimpleBatchSet>()},
      {"/View/Renderer/WorkloadBeforeHUD", Is<CReference>()},
      {"/View/BatchSet/Scene/BatchSetup", Is<CBatchSetup>()},
      {"/View/BatchSet/PlainScene/BatchSetup", Is<CBatchSetup>()},
      {"/View/BatchSet/HUD/BatchSetup", Is<CBatchSetup>()},
      {"/Definition/ShaderOutputCollection/TNLOutput",
       Is<CShaderOutputCollection>()},
      {"/Definition/ShaderOutputCollection/_2DOutput",
       Is<CShaderOutputCollection>()},
      {"/Definition/ShaderLibrary/_2DLibrary", Is<CPlainParentComponent>()},
      {"/Definition/ShaderLibrary/TransformationLibrary",
       Is<CPlainParentComponent>()},
      {"/Definition/ShaderLibrary/CameraLibrary", Is<CPlainParentComponent>()},
      {"/Definition/ShaderLibrary/ParallaxLibrary",
       Is<CPlainParentComponent>()},
      {"/Definition/ShaderLibrary/LightLibrary", Is<CPlainParentComponent>()},
      {"/Definition/ShaderLibrary/RadianceCombiner/RadianceCombiner0",
       Is<CRadianceCombiner>()},
      {"/Definition/ShaderLibrary/RadianceCombiner/RadianceCombiner4",
       Is<CRadianceCombiner>()},
      {"/Definition/Camera/Base", Is<CCameraDefinition>()},
      {"/Definition/Camera/DirectionalLightCamera", Is<CComponent>()},
      {"/Definition/Camera/DirectionalLightRectifiedCamera", Is<CComponent>()},
      {"/Definition/Camera/SpotLightCamera", Is<CComponent>()},
      {"/Definition/Shader/TNLShader", Is<CShaderPack>()},
      {"/Definition/Shader/_2DShader", Is<CShaderPack>()},
      {"/Definition/PostProcessingEffect", Is<CPlainParentComponent>()},
      {"/Definition/PostComputeEffect", Is<CPlainParentComponent>()},
      {"/World/DefaultRoom", Is<CRoom>()},
      {"/World/DefaultRoom/LightSource", Is<CComponent>()},
      // Of the later build operations.
      {"/Definition/Model/BaseShader", Is<CShaderPack>()},
      {"/Definition/Model/MaterialShader", Is<CTNLShader>()},
      {"/Definition/Model/DefaultMesh", Is<CComponent>()},
      {"/Definition/Model/DefaultBatch", Is<CComponent>()},
      {"/Definition/Model/TweeningBatch", Is<CComponent>()},
      {"/Definition/Model/BaseShader/ShaderOutputCollection",
       Is<CPathInstantiator>()},
      {"/Definition/Model/MaterialShader/ShaderOutputCollection",
       Is<CPathInstantiator>()},
      {"/Resource/AxisGlyphTexture", Is<CComponent>()},
      {"/Resource/VertexBuffer/Quad", Is<CComponent>()},
      {"/Resource/VertexFormat/PlanarShape", Is<CComponent>()},
      {"/Resource/VertexFormat/ColoredPlanarShape", Is<CComponent>()},
      {"/Resource/VertexFormat/TexturedPlanarShape", Is<CComponent>()},
      {"/Resource/VertexFormat/Graph", Is<CComponent>()},
      {"/Definition/Text", Is<CPlainParentComponent>()},
      {"/Definition/Plot", Is<CPlainParentComponent>()},
      {"/Definition/Shadow", Is<CPlainParentComponent>()},
      {"/Engine/PrefixSumThreadGroupSizeHorizontal", Is<CComponent>()},
      {"/Engine/PrefixSumThreadGroupSizeVertical", Is<CComponent>()},
      {"/Definition/ParticipatingMedia/ParticipatingMedia",
       Is<CPlainParentComponent>()},
      {"/World/ParticipatingMedia", Is<CPathInstantiator>()},
  };
  return paths;
}

// Adds nothing to the base fixture; it gives the tests below their own suite name.
class DefaultTree : public DefaultTreeTest {};

} // namespace

// Builds the tree without compiling it, then checks the top level by name and the deeper
// components through the path table.
TEST_F(DefaultTree, BranchesAndReliedOnPathsWithTheirClasses) {
  CApplicationData data;
  // Declared after data, so on leaving the test the scope is destroyed first and data second. The
  // tree would then outlive the scope, which is why the test ends by resetting pRoot itself.
  CUpdateScope scope;
  data.BuildComponentTree();
  ASSERT_NE(data.pRoot, nullptr);
  EXPECT_EQ(data.pRoot->GetName(), "Root");
  // The whole list is compared, so a branch that is added, dropped or renamed fails here, and not
  // only a missing one.
  EXPECT_EQ(ChildNames(*data.pRoot),
            (std::vector<std::string>{"Definition", "Editor", "Engine",
                                      "Resource", "View", "World"}));
  EXPECT_NE(ComponentAtAs<CDefinitionParentComponent>(data, "/Definition"),
            nullptr);
  // The Editor branch has to exist but starts without children.
  EXPECT_TRUE(
      ChildNames(*ComponentAtAs<CParentComponent>(data, "/Editor")).empty());
  for (const SPathClass &entry : ReliedOnPaths()) {
    // The lookup returns null for a path that is not there. The checks do not stop the test, so
    // one run reports each wrong path by name, and the null test keeps the class check from
    // running on a missing component.
    const CComponent *component = ComponentAt(data, entry.Path);
    EXPECT_NE(component, nullptr) << entry.Path;
    EXPECT_TRUE(component && entry.Class(component)) << entry.Path;
  }
  // Deletes the tree while the update scope is still open; left to the destructors, it would go
  // only after the scope had closed.
  data.pRoot.reset();
}

// Walks the function libraries once, collecting from each the children that are sum integrators.
// Lighting must hold fourteen of them and the other eleven libraries none.
TEST_F(DefaultTree, TwelveLibrariesAndTheSumIntegratorsOfLighting) {
  CApplicationData data;
  CUpdateScope scope;
  data.BuildComponentTree();
  const auto *functions =
      ComponentAtAs<CParentComponent>(data, "/Definition/Function");
  ASSERT_NE(functions, nullptr);
  EXPECT_EQ(ChildNames(*functions),
            (std::vector<std::string>{
                "Colors", "Constants", "LightSources", "Lighting", "Parallax",
                "ParticipatingMedia", "Sampling", "Shadow", "Skinning",
                "TexCoord", "Transformation", "_2DDrawing"}));
  for (const auto &child : functions->GetChildren()) {
    // This has to stop the test on failure, because the static_cast below relies on the class
    // having been proved here.
    ASSERT_NE(dynamic_cast<const CFXFile *>(child.Child), nullptr);
    const auto &library = static_cast<const CFXFile &>(*child.Child);
    // Collected afresh for each library and by class, not by name, so a sum integrator under an
    // unexpected name in another library is still noticed.
    std::vector<std::string> sums;
    for (const auto &function : library.GetChildren())
      if (dynamic_cast<const CSumIntegratorDefinition *>(function.Child))
        sums.push_back(function.Name);
    if (library.GetName() != "Lighting") {
      EXPECT_TRUE(sums.empty()) << library.GetName();
      // The remaining checks apply to Lighting alone.
      continue;
    }
    // The count is taken by class and the names are looked up one by one, from SumIntegrator0 to
    // SumIntegrator13. A gap in the numbering therefore fails even when the total is still 14.
    ASSERT_EQ(sums.size(), 14u);
    for (unsigned count = 0; count < 14; ++count)
      EXPECT_NE(FindChild(&library, "SumIntegrator" + std::to_string(count)),
                nullptr)
          << count;
    // The library file's own functions are there as well.
    EXPECT_GT(library.GetChildren().size(), 14u);
  }
  data.pRoot.reset();
}

// Checks how the built parts are wired: element names of the output collections, the order of the
// two renderers, their engine references and the include directories. References are compared both
// as stored paths and as the component they finally reach.
TEST_F(DefaultTree, CollectionsRenderersAndRoom) {
  CApplicationData data;
  CUpdateScope scope;
  data.BuildComponentTree();
  for (const char *name : {"TNLOutput", "_2DOutput"}) {
    const auto *collection = ComponentAtAs<CShaderOutputCollection>(
        data, std::string("/Definition/ShaderOutputCollection/") + name);
    ASSERT_NE(collection, nullptr) << name;
    // Stops on an empty list, since front() on the next line needs at least one element.
    ASSERT_FALSE(collection->GetElementNames().empty()) << name;
    // The position matters here and not just the presence: "Default" must be the first element of
    // both collections.
    EXPECT_EQ(collection->GetElementNames().front(), "Default") << name;
  }
  // _2DOutput has this one element and no other, while for TNLOutput only the first is fixed by
  // the check above.
  EXPECT_EQ(ComponentAtAs<CShaderOutputCollection>(
                data, "/Definition/ShaderOutputCollection/_2DOutput")
                ->GetElementNames(),
            std::vector<std::string>{"Default"});

  // The HUD renders after whatever "WorkloadBeforeHUD" names: the scene.
  CComponent *dependency = FindChild(
      ComponentAtAs<CParentComponent>(data, "/View/Renderer/HUD/Dependency"),
      "Workload0");
  // The dependency does not name the scene directly. Workload0 points to WorkloadBeforeHUD, which
  // is itself a reference, so what precedes the HUD can be changed in that one place without
  // touching the HUD renderer.
  EXPECT_EQ(ReferencePath(*ComponentAt(data, "/View/Renderer/HUD/Dependency"),
                          "Workload0"),
            "/View/Renderer/WorkloadBeforeHUD");
  // Follow takes two steps here, from Workload0 to WorkloadBeforeHUD and from there to Scene. The
  // result is compared by address, so it must be the very component in the tree.
  EXPECT_EQ(Follow(dependency), ComponentAt(data, "/View/Renderer/Scene"));

  // Both renderers need an output binding somewhere below them, so the dumped tree is searched for
  // its name instead of a fixed path. FindLine gives an empty string when no line matches.
  for (const char *renderer : {"Scene", "HUD"}) {
    const std::vector<std::string> dump = librarytest::DumpTree(
        *ComponentAt(data, std::string("/View/Renderer/") + renderer));
    EXPECT_NE(librarytest::FindLine(dump, "ShaderOutputBinding"), "")
        << renderer;
    // Each reference has the same name as its target under /Engine, which lets one string serve
    // for both lookups. Both renderers must reach the same device and the same constant manager.
    for (const char *reference : {"Device", "ConstantManager"})
      EXPECT_EQ(
          Follow(FindChild(ComponentAtAs<CParentComponent>(
                               data, std::string("/View/Renderer/") + renderer),
                           reference)),
          ComponentAt(data, std::string("/Engine/") + reference))
          << renderer << " " << reference;
  }

  // A separate copy of the local include directory.
  const auto *local = ComponentAtAs<CSubdirectory>(
      data, "/Engine/ShaderManager/LocalIncludeDirectory");
  const auto *system = ComponentAtAs<CSubdirectory>(
      data, "/Engine/ShaderManager/SystemIncludeDirectory");
  ASSERT_NE(local, nullptr);
  ASSERT_NE(system, nullptr);
  // Two separate components are required; one shared by both names would make a change to the
  // local directory alter the system one as well.
  EXPECT_NE(local, system);
  // The subdirectory is stored relative, with its closing slash, and its Directory reference
  // supplies the working directory it belongs to.
  EXPECT_EQ(system->GetSubdirectoryPath(), "ShaderIncludes/");
  EXPECT_EQ(ReferencePath(*system, "Directory"), "/Resource/WorkingDirectory");

  const auto *room = ComponentAtAs<CRoom>(data, "/World/DefaultRoom");
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->IsVisible());
  data.pRoot.reset();
}

// Looks up each batch setup and checks its settings by class. The number of settings is checked
// along with their values, so an extra setting on a set is caught too.
TEST_F(DefaultTree, BatchSetsHaveTheirSettings) {
  CApplicationData data;
  CUpdateScope scope;
  data.BuildComponentTree();
  // Maps a short set name to its setup, so "HUD" becomes "/View/BatchSet/HUD/BatchSetup". The
  // result is null if the path is missing or holds another class, and the callers assert on that
  // before they use it.
  auto setup = [&](const std::string &set) {
    return ComponentAtAs<CBatchSetup>(data,
                                      "/View/BatchSet/" + set + "/BatchSetup");
  };
  const CBatchSetup *scene = setup("Scene");
  ASSERT_NE(scene, nullptr);
  // The three are the texture interpolation, mip map and alpha blending settings read below.
  EXPECT_EQ(scene->GetSettings().size(), 3u);
  const auto *filter = scene->GetSetting<CTextureInterpolationSetting>();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->MinificationFilter, ORVTF_ANISOTROPIC);
  EXPECT_EQ(filter->MagnificationFilter, ORVTF_LINEAR);
  EXPECT_EQ(filter->MaxAnisotropy, 4u);
  EXPECT_EQ(scene->GetSetting<CMipMapSetting>()->Mode, ORVMM_LINEAR);
  EXPECT_EQ(scene->GetSetting<CAlphaBlendingSetting>()->BlendMode,
            ORVBLM_SOURCE_ALPHA);
  // Scene and HUD each name the batch set of their own renderer as superset, which ties the set to
  // the renderer that draws it.
  EXPECT_EQ(
      ReferencePath(*ComponentAt(data, "/View/BatchSet/Scene"), "Superset"),
      "/View/Renderer/Scene/BatchSet");
  EXPECT_EQ(ReferencePath(*ComponentAt(data, "/View/BatchSet/Scene"), "Device"),
            "/Engine/Device");

  const CBatchSetup *plain = setup("PlainScene");
  ASSERT_NE(plain, nullptr);
  // Only blending and clipping are set here; there is no texture filter as in the other two sets.
  EXPECT_EQ(plain->GetSettings().size(), 2u);
  EXPECT_EQ(plain->GetSetting<CAlphaBlendingSetting>()->BlendMode, ORVBLM_NONE);
  EXPECT_FALSE(plain->GetSetting<CClippingSetting>()->ClipNearAndFarSurfaces);
  EXPECT_EQ(ReferencePath(*ComponentAt(data, "/View/BatchSet/PlainScene"),
                          "Superset"),
            "<none>");

  const CBatchSetup *hud = setup("HUD");
  ASSERT_NE(hud, nullptr);
  // The HUD has a culling setting where Scene has alpha blending; the other two classes are the
  // same with different values.
  EXPECT_EQ(hud->GetSettings().size(), 3u);
  const auto *point = hud->GetSetting<CTextureInterpolationSetting>();
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->MinificationFilter, ORVTF_POINT);
  EXPECT_EQ(point->MagnificationFilter, ORVTF_POINT);
  // Point filtering goes with an anisotropy of 1, against 4 for the anisotropic filter of the
  // scene.
  EXPECT_EQ(point->MaxAnisotropy, 1u);
  EXPECT_EQ(hud->GetSetting<CMipMapSetting>()->Mode, ORVMM_POINT);
  EXPECT_EQ(hud->GetSetting<CCullingSetting>()->Mode, ORVCUL_NONE);
  EXPECT_EQ(ReferencePath(*ComponentAt(data, "/View/BatchSet/HUD"), "Superset"),
            "/View/Renderer/HUD/BatchSet");
  // Unlike Scene, the HUD set carries no Device reference of its own.
  EXPECT_EQ(ReferencePath(*ComponentAt(data, "/View/BatchSet/HUD"), "Device"),
            "<none>");
  data.pRoot.reset();
}

// Runs the sixteen pairs of sample count and fullscreen mode, each on a fresh data object, and
// compares what the options became on the device, the depth texture and the window. bDirect3D11 is
// not touched, and the Direct3D 11 device is what must come out.
TEST_F(DefaultTree, DeviceAndWindowFromTheOptions) {
  for (std::uint32_t count : {0u, 1u, 8u, 32u}) {
    // Modes 0, 1 and 2 are told apart below; 7 stands for a value beyond them and must give the
    // same window and device as 0.
    for (std::uint32_t mode : {0u, 1u, 2u, 7u}) {
      SCOPED_TRACE(testing::Message()
                   << count << " samples, fullscreen mode " << mode);
      CApplicationData data;
      data.nMultisampleCount = count;
      data.nFullscreenMode = mode;
      data.OutputSize = SSize{640, 360};
      // Alternates so that each sample count meets both settings: with count 8, modes 0 and 2 turn
      // it on, while 1 and 7 turn it off.
      data.bVSync = (count + mode) % 2 == 0;
      CUpdateScope scope;
      data.BuildComponentTree();
      const auto *device = ComponentAtAs<CDeviceD3D11>(data, "/Engine/Device");
      ASSERT_NE(device, nullptr);
      // A count of 0 means no multisampling and has to arrive as one sample, so 0 and 1 give the
      // same device and depth texture.
      const std::uint32_t samples = count == 0 ? 1 : count;
      EXPECT_EQ(device->MultiSampleType.Count, samples);
      EXPECT_EQ(device->MultiSampleType.Quality, 0u);
      const auto *depth = ComponentAtAs<CSmart2DDepthStencilTexture>(
          data, "/View/Renderer/Scene/DepthStencilTexture");
      ASSERT_NE(depth, nullptr);
      // The depth texture must have the sample count of the device. Its Multisampled flag is set
      // only above one sample: false for counts 0 and 1, true for 8 and 32.
      EXPECT_EQ(depth->nSample, samples);
      EXPECT_EQ(depth->Multisampled, samples > 1);
      // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
      // separator between macro arguments.
      EXPECT_EQ(depth->Resolution, (SSize{640, 360}));
      // The reset callback belongs to the Direct3D 9 device only; the test of that device expects
      // it to be there.
      EXPECT_EQ(FindChild(device, "OnDeviceReset"), nullptr);
      const auto *factory = dynamic_cast<const CShaderFactory *>(
          FindChild(device, "ShaderFactory"));
      ASSERT_NE(factory, nullptr);
      EXPECT_EQ(factory->ShaderDirectory, "CreatedShaders");
      EXPECT_EQ(ReferencePath(*device, "Window"), "/Engine/Window");

      const auto *window = ComponentAtAs<CWindow>(data, "/Engine/Window");
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->GetTitle(), "Window");
      EXPECT_EQ(window->GetClientAreaSize(), (SSize{640, 360}));
      // The comparison binds tighter than the conditional, so modes 1 and 2 both expect style 0
      // and the rest style 3.
      EXPECT_EQ(window->GetStyle(), mode == 1 || mode == 2 ? 0 : 3);
      // Only mode 2 switches the device itself to fullscreen. Mode 1 shares its window style but
      // leaves the device windowed.
      EXPECT_EQ(device->FullScreenMode, mode == 2);
      // The fullscreen resolution is filled in for each mode, including those in which the device
      // stays windowed.
      EXPECT_EQ(device->FullScreenResolution, (SSize{640, 360}));
      EXPECT_EQ(device->VSyncEnabled, data.bVSync);
      data.pRoot.reset();
    }
  }
}

// Direct3D 9 reads the scene's depth from a texture of one sample: the
// back buffer and the depth buffer take one sample whatever the count,
// and a count above 1 is refused with one warning.
TEST_F(DefaultTree, ClearedDirect3D11FlagBuildsTheDirect3D9Device) {
  // Counts 0 and 1 already mean one sample and pass without a warning; whatever is larger is
  // refused, from the smallest step to the largest.
  const struct {
    std::uint32_t Count;
    bool Refused;
  } kCases[] = {{0, false}, {1, false}, {2, true},
                {8, true},  {16, true}, {32, true}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.Count << " samples");
    CApplicationData data;
    data.bDirect3D11 = false;
    data.nMultisampleCount = c.Count;
    CUpdateScope scope;
    data.BuildComponentTree();
    // The build must leave the flag as the caller set it and not fall back to Direct3D 11.
    EXPECT_FALSE(data.bDirect3D11);
    EXPECT_EQ(SceneSampleCount(data), 1u);
    // The typed lookup gives null although /Engine/Device exists, because the component there is
    // of the other device class.
    EXPECT_EQ(ComponentAtAs<CDeviceD3D11>(data, "/Engine/Device"), nullptr);
    auto *device = ComponentAtAs<CDeviceD3D9>(data, "/Engine/Device");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(device->GetMultiSampleCount(), 1u);
    const auto *depth = ComponentAtAs<CSmart2DDepthStencilTexture>(
        data, "/View/Renderer/Scene/DepthStencilTexture");
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->nSample, 1u);
    EXPECT_FALSE(depth->Multisampled);
    // NewMessages hands out what was logged since it was last called, so this call takes the
    // warning away and the one near the end of the loop sees only later messages.
    const std::vector<std::string> reports =
        librarytest::Reports(NewMessages());
    // Has to stop the test on a mismatch, because reports[0] is read below when a refusal is
    // expected.
    ASSERT_EQ(reports.size(), c.Refused ? 1u : 0u)
        << testing::PrintToString(reports);
    if (c.Refused) {
      EXPECT_NE(reports[0].find("Direct3D 9 cannot read a multisampled depth "
                                "buffer; antialiasing is off."),
                std::string::npos)
          << reports[0];
    }
    // This device does carry a reset callback, and the callback must know the application object
    // through its own reference.
    const auto *onReset = dynamic_cast<const COnDeviceResetCallbackD3D9 *>(
        FindChild(device, "OnDeviceReset"));
    ASSERT_NE(onReset, nullptr);
    EXPECT_EQ(ReferencePath(*onReset, "Application"), "/Engine/Application");
    EXPECT_EQ(ReferencePath(*device, "Window"), "/Engine/Window");
    const auto *factory = dynamic_cast<const CShaderFactory *>(
        FindChild(device, "ShaderFactory"));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->ShaderDirectory, "CreatedShaders");
    // Nothing more may have been reported since the first call, so a refused count gives one
    // warning and not a second one.
    EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
    data.pRoot.reset();
  }
}

namespace {

// Counts which build operations ran as its own.
class CCountingData : public CApplicationData {
public:
  // Leaves out the base operation on purpose of the count: if this override were reached, the
  // model branch would be missing from the tree as well as nModel being 1.
  void BuildModelDefinitions() override { ++nModel; }
  // This override and the one for the resources are expected to run, so they call the base first
  // and the tree is still built in full; the increment then records the call.
  void BuildLightingDefinitions() override {
    CApplicationData::BuildLightingDefinitions();
    ++nLighting;
  }
  void BuildResources() override {
    CApplicationData::BuildResources();
    ++nResources;
  }
  void BuildShaderDefinitions() override { ++nShader; }
  void BuildViewAndWorld() override { ++nViewAndWorld; }

  // One counter for each override, starting at zero. After one build, 1 means that the call went
  // through the virtual table and 0 that the base version was called directly.
  int nModel = 0;
  int nLighting = 0;
  int nResources = 0;
  int nShader = 0;
  int nViewAndWorld = 0;
};

} // namespace

// A virtual call on a CCountingData object would end in its override, so a counter of 0 shows that
// BuildComponentTree binds that operation to the base class. A derived class can thus extend
// lighting and resources, but overriding the other three has no effect on this build.
TEST_F(DefaultTree, OnlyLightingAndResourcesDispatchVirtually) {
  CCountingData data;
  CUpdateScope scope;
  data.BuildComponentTree();
  EXPECT_EQ(data.nLighting, 1);
  EXPECT_EQ(data.nResources, 1);
  EXPECT_EQ(data.nModel, 0);
  EXPECT_EQ(data.nShader, 0);
  EXPECT_EQ(data.nViewAndWorld, 0);
  // The base operations ran in their place.
  EXPECT_NE(ComponentAt(data, "/Definition/Model"), nullptr);
  EXPECT_NE(ComponentAt(data, "/Definition/Shadow"), nullptr);
  EXPECT_NE(ComponentAt(data, "/World/ParticipatingMedia"), nullptr);
  data.pRoot.reset();
}

// Takes one data object through its whole life: build and compile, a second build over the first,
// and deletion. The log must stay free of reports at each stage.
TEST_F(DefaultTree, CompilesWithNothingLoggedAndBuildsAgain) {
  CApplicationData data;
  BuildTree(data);
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
  CContext *application = ContextAt(data, "/Engine/Application");
  ASSERT_NE(application, nullptr);
  // The application and the device context must both have reached the registered state, not merely
  // exist.
  EXPECT_EQ(application->GetState(), ORVCS_REGISTERED);
  ASSERT_NE(librarytest::DeviceContextOf(data), nullptr);
  EXPECT_EQ(librarytest::DeviceContextOf(data)->GetState(), ORVCS_REGISTERED);

  // Every composed path of the engine objects, the resources and the view
  // resolves.
  for (const librarytest::SResolveFailure &failure :
       librarytest::ResolveEngineResourcesAndView(data))
    ADD_FAILURE() << failure;

  // The HUD's dependency binds the scene renderer's context.
  CContext *hud = ContextAt(data, "/View/Renderer/HUD");
  CContext *scene = ContextAt(data, "/View/Renderer/Scene");
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(scene, nullptr);
  // The states are compared by order, so a renderer that has gone beyond compiled also passes.
  EXPECT_GE(hud->GetState(), ORVCS_COMPILED);
  EXPECT_GE(scene->GetState(), ORVCS_COMPILED);

  // A second build replaces the tree; the old one is freed (ASan).
  const CRoot *first = data.pRoot.get();
  BuildTree(data);
  // The first root may no longer exist at this point, so the old pointer is only compared and
  // never dereferenced.
  EXPECT_NE(data.pRoot.get(), first);
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
  // The context is looked up again, since the pointer obtained before the second build belonged to
  // the replaced tree.
  EXPECT_EQ(ContextAt(data, "/Engine/Application")->GetState(),
            ORVCS_REGISTERED);
  // Deleting the tree can log as well, so the messages are read once more afterwards.
  DeleteTree(data);
  const std::vector<std::string> closing = NewMessages();
  EXPECT_EQ(librarytest::Reports(closing), std::vector<std::string>{});
}

// Two trees live side by side: each compiles and draws on its own device,
// and one goes while the other keeps drawing.
TEST_F(DefaultTree, TwoTreesLiveSideBySide) {
  CApplicationData first, second;
  BuildTree(first);
  BuildTree(second);
  // Read after both builds, so a clash caused by the second tree would show here before a frame is
  // drawn.
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
  for (CApplicationData *data : {&first, &second}) {
    CContext *application = ContextAt(*data, "/Engine/Application");
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->GetState(), ORVCS_REGISTERED);
    ASSERT_NE(librarytest::ApplicationContextOf(*data), nullptr);
    EXPECT_TRUE(librarytest::ApplicationContextOf(*data)->RenderFrame());
  }
  // Different native devices show that the trees do not share one behind their separate
  // components.
  EXPECT_NE(librarytest::NativeDeviceOf(first),
            librarytest::NativeDeviceOf(second));
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});

  DeleteTree(first);
  // Drawing after the first tree is gone would fail if the second still depended on something that
  // the first one owned.
  EXPECT_TRUE(librarytest::ApplicationContextOf(second)->RenderFrame());
  DeleteTree(second);
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
}
