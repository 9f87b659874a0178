// ScreenSpaceHost.cpp: the standard screen-space templates, resources and
// HUD in the host tree.
#include "tests/library/support/ScreenSpaceHost.h"

#include "tests/render/fakes/FakeBatchSetupFactories.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/support/ContextTree.h"

#include "library/2DLibrary.h"
#include "library/2DShaderDefinition.h"
#include "library/PostEffectDefinitions.h"
#include "library/TextAndPlotDefinitions.h"

#include "image/GlyphTexture.h"

#include "foundation/VertexArray.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFileSource.h"
#include "geometry/VertexFormat.h"
#include "geometry/VertexSource.h"

#include "shader/ParameterDeclarationHLSL.h"
#include "shader/ShaderOutputCollection.h"

#include "render/BatchSet.h"
#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/Renderer.h"

#include "application/Directory.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/NamedBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include <boost/archive/binary_oarchive.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testsupport::AddChildTo;

namespace librarytest {
namespace {

// The fake vertex format factory with HLSL declarations: each member of
// the fake data becomes a vertex shader input of its own name as
// semantic, so that shaders reading vertex data compile.
class CHLSLVertexFormatFactoryContext : public CFakeVertexFormatFactoryContext {
public:
  // Lets the base class build the fake data, then enters its members again, this time each with an
  // HLSL declaration. A null result of the base class is passed on, so callers see the same
  // failure as with the plain fake factory.
  CVertexFormatContextData *
  CreateVertexFormatData(CContext *vertexFormatContext) override {
    CVertexFormatContextData *data =
        CFakeVertexFormatFactoryContext::CreateVertexFormatData(
            vertexFormatContext);
    if (!data)
      return nullptr;
    // Names and formats are copied out first, because ClearMembers empties the very collection
    // that would otherwise be walked while it is refilled.
    std::vector<std::pair<std::string, SVectorType>> members;
    for (const auto &[name, member] : data->GetMembers())
      members.emplace_back(name, member.Format);
    data->ClearMembers();
    for (const auto &[name, format] : members) {
      data->AddMember(name, format);
      // The semantic is the member's name after a colon, so "TexCoord0" is declared with
      // ":TexCoord0". A shader input has to use that spelling to match.
      std::unique_ptr<CParameterDeclaration> hlsl =
          std::make_unique<CParameterDeclarationHLSL>("", ":" + name,
                                                      "ParameterList");
      data->AddMemberDeclaration(name, hlsl);
    }
    return data;
  }
};

// Returns the plain folder of that name under the parent, creating it if there is none. This lets
// additions share the folders the host built, such as ShaderOutputCollection. A child of another
// type does not count as a match. The parent owns the folder; the returned pointer only refers to
// it.
CPlainParentComponent *Folder(CParentComponent &parent,
                              const std::string &name) {
  if (auto *existing =
          dynamic_cast<CPlainParentComponent *>(FindChild(&parent, name)))
    return existing;
  return AddChildTo(parent, std::make_unique<CPlainParentComponent>(name));
}

// Adds the members in the order of the list, each with the type that its format word stands for.
// Keep the order in step with code that fills the vertices as raw memory, as WriteQuadFile does.
CVertexStructure Structure(
    std::initializer_list<std::pair<std::uint16_t, const char *>> members) {
  CVertexStructure structure;
  for (const auto &[word, name] : members)
    structure.AddMember(SVectorType::FromWord(word), name);
  return structure;
}

// The unit square as two triangles of float2 positions, written where the
// quad's file source reads it.
void WriteQuadFile() {
  // The triangles are (0,0), (1,0), (1,1) and (0,0), (1,1), (0,1), sharing the diagonal from (0,0)
  // to (1,1).
  const float corners[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  CVertexArray quad(Structure({{0x020F, "Position"}}), 6);
  // Six vertices of two floats take 12 floats, or 48 bytes, which is exactly the size of the
  // corners. Changing the vertex count or the member format means changing the array as well.
  std::memcpy(quad.GetVertexData(), corners, sizeof corners);
  // The path is relative to the process's working directory, so the test must already be in its
  // temporary directory. An existing folder is no error.
  std::filesystem::create_directories("Data");
  std::ofstream file("Data/QuadVertexArray.txt", std::ios::binary);
  // Declared after the stream, so the archive is destroyed first, while the file is still open;
  // the stream then flushes and closes itself.
  boost::archive::binary_oarchive archive(file);
  SaveCVertexArrayBinary(archive, quad);
}

// Makes a format bound to the device but with neither members nor a vertex buffer. The caller
// supplies both: PlanarShape refers to the shared quad, the others get a buffer of their own from
// OwningFormat.
std::unique_ptr<CVertexFormat> VertexFormat(const std::string &name) {
  auto format = std::make_unique<CVertexFormat>(name);
  format->AddReferenceString("Device", "/Engine/Device");
  return format;
}

// A format owning its (empty) vertex buffer of the structure.
std::unique_ptr<CVertexFormat> OwningFormat(const std::string &name,
                                            const CVertexStructure &structure,
                                            bool declareMembers) {
  std::unique_ptr<CVertexFormat> format = VertexFormat(name);
  // With false the format is left without declarations, and the caller must add them itself, as
  // AddResources does for TexturedPlanarShape. The buffer below gets the full structure either
  // way.
  if (declareMembers)
    format->DeclareStructure(structure, "");
  // The child has the same name as the reference PlanarShape sets to the quad, so a format's first
  // buffer is found under "VertexBuffer0" whether it is owned or shared.
  auto buffer = std::make_unique<CVertexBuffer>("VertexBuffer0");
  buffer->AddReferenceString("Device", "/Engine/Device");
  buffer->AddChild(
      std::make_unique<CEmptyVertexSource>("VertexSource", structure));
  format->AddChild(std::move(buffer));
  return format;
}

// Fills the resource folder. The components refer to one another by absolute paths that start with
// "/Resource", so the folder passed in has to be the root's child of that name.
void AddResources(CPlainParentComponent &resource) {
  resource.AddChild(std::make_unique<CWorkingDirectory>("WorkingDirectory"));
  auto fonts = std::make_unique<CSubdirectory>("FontDirectory", kFontFolder);
  fonts->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  resource.AddChild(std::move(fonts));
  resource.AddChild(std::make_unique<CGlyphTexture>(
      "AxisGlyphTexture", 20.0f, SSize{96, 96}, "DejaVuSans.ttf",
      CComponentPath("/Resource/FontDirectory"), "",
      CComponentPath("/Engine/Device")));

  // The file is on disk before the source that names it joins the tree, so nothing can ask for the
  // quad too early.
  WriteQuadFile();
  auto quad = std::make_unique<CVertexBuffer>("Quad");
  quad->AddReferenceString("Device", "/Engine/Device");
  auto source = std::make_unique<CVertexFileSource>("VertexSource",
                                                    "Data/QuadVertexArray.txt");
  source->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  quad->AddChild(std::move(source));
  Folder(resource, "VertexBuffer")->AddChild(std::move(quad));

  CPlainParentComponent &formats = *Folder(resource, "VertexFormat");
  std::unique_ptr<CVertexFormat> planar = VertexFormat("PlanarShape");
  planar->DeclareStructure(Structure({{0x020F, "Position"}}), "");
  // Shares the quad's buffer by reference. The structure declared above must therefore stay the
  // same as the one WriteQuadFile stores: a single "Position" of format 0x020F.
  planar->AddReferenceString("VertexBuffer0", "/Resource/VertexBuffer/Quad");
  formats.AddChild(std::move(planar));
  formats.AddChild(
      OwningFormat("ColoredPlanarShape",
                   Structure({{0x020F, "Position"}, {0x0403, "Color"}}), true));
  std::unique_ptr<CVertexFormat> textured = OwningFormat(
      "TexturedPlanarShape",
      Structure({{0x020F, "Position"}, {0x020F, "TexCoord0"}}), false);
  // Stands in for DeclareStructure, which was skipped by passing false above. Both members of the
  // structure need a line here.
  textured->AddDeclaration(CVertexDataDeclaration(0, "Position"));
  textured->AddDeclaration(CVertexDataDeclaration(0, "TexCoord0"));
  formats.AddChild(std::move(textured));
  formats.AddChild(OwningFormat(
      "Graph", Structure({{0x010F, "XCoordinate"}, {0x010F, "YOffset"}}),
      true));
}

// Adds the HUD in two parts: a renderer with its own batch set, and a separate batch set that
// joins it through "Superset". The view folder must be the root's "View", because the superset
// path is absolute.
void AddHUD(CPlainParentComponent &view) {
  auto renderer = std::make_unique<CRenderer>("HUD");
  auto rendererSet = std::make_unique<CSimpleBatchSet>("BatchSet");
  rendererSet->AddReferenceString("Device", "/Engine/Device");
  renderer->AddChild(std::move(rendererSet));
  renderer->AddReferenceString("Device", "/Engine/Device");
  renderer->AddReferenceString("ConstantManager", "/Engine/ConstantManager");
  // Binds the renderer to the TNL output collection that the host builds, with "Default" as the
  // element.
  renderer->AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
      "ShaderOutputBinding", "Default",
      "/Definition/ShaderOutputCollection/TNLOutput"));
  Folder(view, "Renderer")->AddChild(std::move(renderer));

  auto hud = std::make_unique<CSimpleBatchSet>("HUD");
  hud->AddReferenceString("Superset", "/View/Renderer/HUD/BatchSet");
  auto setup = std::make_unique<CBatchSetup>("BatchSetup");
  // The HUD's sampler settings stay out: the fake back end's batch setups
  // translate render states only.
  setup->SetSetting(new CCullingSetting(ORVCUL_NONE));
  hud->AddChild(std::move(setup));
  Folder(view, "BatchSet")->AddChild(std::move(hud));
}

} // namespace

// Adds the templates first, then changes the device, then adds the resources and the HUD. The flag
// picks the variant of the text and plot templates as well as the kind of batch setup factory, so
// the two always agree.
void AddScreenSpaceDefinitions(CLibraryHost &host, bool direct3D11) {
  // Lives until the function returns, so the additions made by AddResources and AddHUD fall into
  // the same scope.
  CUpdateScope scope;
  CDefinitionParentComponent &definition = *host.Definition;
  host.ShaderLibraries->AddChild(Build2DLibrary());
  host.Shaders->AddChild(Build2DShader());
  definition.AddChild(BuildPostProcessingEffect());
  definition.AddChild(BuildPostComputeEffect());
  Folder(definition, "Text")->AddChild(BuildGlyphText(direct3D11));
  CPlainParentComponent &plot = *Folder(definition, "Plot");
  plot.AddChild(BuildPlot(direct3D11));
  plot.AddChild(BuildGraph(direct3D11));
  auto output = std::make_unique<CShaderOutputCollection>("_2DOutput");
  output->AddElement("Default");
  // Folder finds the collection folder that already holds TNLOutput, so the 2D output becomes its
  // sibling.
  Folder(definition, "ShaderOutputCollection")->AddChild(std::move(output));

  // The fake back end points the device's default pipeline at an empty
  // stand-in; the templates' shaders run on the real default pipeline.
  host.Device->AddReferenceString("DefaultShaderPipeline",
                                  "ShaderPipeline/SimpleShaderPipeline");
  host.Device->AddChild(
      std::make_unique<CFactoryTemplate<CHLSLVertexFormatFactoryContext>>(
          "VertexFormatFactory"));
  // Batch setups of the back end's kind, so that batches compile.
  if (direct3D11)
    host.Device->AddChild(
        std::make_unique<CFactoryTemplate<CFakeD3D11BatchSetupFactoryContext>>(
            "BatchSetupFactory"));
  else
    host.Device->AddChild(
        std::make_unique<CFactoryTemplate<CFakeD3D9BatchSetupFactoryContext>>(
            "BatchSetupFactory"));

  // The host tree starts with only Definition, Engine and World, so Folder creates "Resource" and
  // "View" here on the first call.
  AddResources(*Folder(host.Root, "Resource"));
  AddHUD(*Folder(host.Root, "View"));
}

} // namespace librarytest
