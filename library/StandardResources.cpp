// StandardResources.cpp: the text and plot definitions, the axis glyph
// texture, the screen quad and the vertex formats of 2D drawing.
#include "library/ApplicationData.h"
#include "library/ShaderLibraryBuilding.h"

#include "library/TextAndPlotDefinitions.h"

#include "text/GlyphImage.h"

#include "foundation/VertexArray.h"
#include "foundation/VertexStructure.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFileSource.h"
#include "geometry/VertexFormat.h"
#include "geometry/VertexSource.h"

#include "image/GlyphTexture.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include "foundation/Logger.h"

#include "application/ReplacingFileStream.h"

#include <boost/archive/binary_oarchive.hpp>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

// Used twice: as the path written to, relative to the process's current directory, and as the file
// name that the quad's source looks up under "/Resource/WorkingDirectory". Both must lead to the
// same place. The content is a Boost binary archive in spite of the extension.
const char *const kQuadFile = "Data/QuadVertexArray.txt";

// Appends the code point as UTF-8 (the Greek letters take two bytes).
void AppendUTF8(std::string &text, char32_t codePoint) {
  if (codePoint < 0x80) {
    text += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    // Two bytes carry 5 and 6 bits. Capital Alpha, 0x0391, gives 0xC0 | 0x0E = 0xCE and 0x80 |
    // 0x11 = 0x91.
    text += static_cast<char>(0xC0 | (codePoint >> 6));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    // Three bytes reach up to U+FFFF; larger code points are outside what this function encodes.
    // The largest one passed here is 0x03C3.
    text += static_cast<char>(0xE0 | (codePoint >> 12));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// The default glyph characters followed by the Greek capitals Alpha to
// Sigma, each followed by its small letter (the final sigma after the
// unassigned U+03A2).
std::string AxisCharacterSet() {
  std::string characters = GetDefaultGlyphCharacterSet();
  for (char32_t capital = 0x0391; capital <= 0x03A3; ++capital) {
    // Only the capital is skipped: at 0x03A2 the loop still appends 0x03C2, which gives 18
    // capitals and 19 small letters.
    if (capital != 0x03A2)
      AppendUTF8(characters, capital);
    AppendUTF8(characters, capital + 0x20);
  }
  return characters;
}

// The layout shared by the quad file and the "PlanarShape" format. A vertex must stay two floats
// wide, because the file writer copies 12 floats straight into six vertices.
CVertexStructure QuadStructure() {
  CVertexStructure structure;
  structure.AddMember(SVectorType::FromWord(0x020F), "Position");
  return structure;
}

std::unique_ptr<CVertexFormat> BuildVertexFormat(const std::string &name) {
  auto format = std::make_unique<CVertexFormat>(name);
  format->AddReferenceString("Device", "/Engine/Device");
  return format;
}

// A format that owns its vertex buffer "VertexBuffer0", an empty source of
// the structure.
std::unique_ptr<CVertexFormat>
BuildOwningVertexFormat(const std::string &name,
                        const CVertexStructure &structure) {
  // The buffer's name is the one "PlanarShape" uses as a reference string, so a format finds its
  // first buffer under "VertexBuffer0" whether it owns it or borrows it. Declaring the members is
  // left to the caller.
  std::unique_ptr<CVertexFormat> format = BuildVertexFormat(name);
  auto buffer = std::make_unique<CVertexBuffer>("VertexBuffer0");
  buffer->AddReferenceString("Device", "/Engine/Device");
  buffer->AddChild(
      std::make_unique<CEmptyVertexSource>("VertexSource", structure));
  format->AddChild(std::move(buffer));
  return format;
}

void WarnQuadFile(const std::string &reason) {
  GetLogger().LogWarning(std::string("Failed to write ") + kQuadFile + ": " +
                         reason);
}

} // namespace

// Writes the unit square and returns whether the file was replaced. A failure is logged as a
// warning and reported as false, not thrown by the directory step.
bool WriteQuadVertexArrayFile() {
  // Two triangles without an index buffer: (0,0), (1,0), (1,1) and (0,0), (1,1), (0,1), sharing
  // the diagonal.
  const float corners[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  CVertexArray quad(QuadStructure(), 6);
  // Copies 48 bytes, 6 vertices of 2 floats, with no conversion, so the corner order above is the
  // vertex order.
  std::memcpy(quad.GetVertexData(), corners, sizeof corners);

  const std::filesystem::path target(kQuadFile);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  // The error code is tested rather than the return value, since create_directories also returns
  // false when the directory already exists.
  if (error) {
    WarnQuadFile(error.message());
    return false;
  }
  error = ReplaceFileWhole(target, [&quad](std::ostream &file) {
    // The archive lives only inside the callback, so it is finished before ReplaceFileWhole
    // carries on with the stream.
    boost::archive::binary_oarchive archive(file);
    SaveCVertexArrayBinary(archive, quad);
  });
  if (error) {
    WarnQuadFile(error.message());
    return false;
  }
  return true;
}

void CApplicationData::BuildResources() {
  CParentComponent &definition = Branch(*pRoot, "Definition");
  CParentComponent &resource = Branch(*pRoot, "Resource");

  auto *text = new CPlainParentComponent("Text");
  definition.AddChild(std::unique_ptr<CComponent>(text));
  text->AddChild(BuildGlyphText(bDirect3D11));
  auto *plot = new CPlainParentComponent("Plot");
  definition.AddChild(std::unique_ptr<CComponent>(plot));
  plot->AddChild(BuildPlot(bDirect3D11));
  plot->AddChild(BuildGraph(bDirect3D11));

  resource.AddChild(std::make_unique<CGlyphTexture>(
      "AxisGlyphTexture", 20.0f * UIScale, SSize{96, 96}, "DejaVuSans.ttf",
      CComponentPath("/Resource/FontDirectory"), AxisCharacterSet(),
      CComponentPath("/Engine/Device")));

  // Written before the source that names it is created. The result is ignored: after a failure the
  // warning is logged and the remaining resources are still built.
  WriteQuadVertexArrayFile();

  auto buffers = std::make_unique<CPlainParentComponent>("VertexBuffer");
  auto quad = std::make_unique<CVertexBuffer>("Quad");
  quad->AddReferenceString("Device", "/Engine/Device");
  auto source = std::make_unique<CVertexFileSource>("VertexSource", kQuadFile);
  source->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  quad->AddChild(std::move(source));
  buffers->AddChild(std::move(quad));
  resource.AddChild(std::move(buffers));

  auto *formats = new CPlainParentComponent("VertexFormat");
  auto planar = BuildVertexFormat("PlanarShape");
  planar->DeclareStructure(QuadStructure(), "");
  // Borrows the quad buffer built above instead of owning one; the three formats below each own an
  // empty buffer.
  planar->AddReferenceString("VertexBuffer0", "/Resource/VertexBuffer/Quad");
  formats->AddChild(std::move(planar));
  // The tree owns the parent from here on, and the raw pointer keeps adding formats to it.
  resource.AddChild(std::unique_ptr<CComponent>(formats));

  auto colored = BuildOwningVertexFormat("ColoredPlanarShape",
                                         GetColoredVertexStructure());
  colored->DeclareStructure(GetColoredVertexStructure(), "");
  formats->AddChild(std::move(colored));
  auto textured =
      BuildOwningVertexFormat("TexturedPlanarShape", GetTextVertexStructure());
  // Lists its members one by one, where the neighbouring formats declare their whole structure; a
  // member added to the text structure would need its own line here.
  textured->AddDeclaration(CVertexDataDeclaration(0, "Position"));
  textured->AddDeclaration(CVertexDataDeclaration(0, "TexCoord0"));
  formats->AddChild(std::move(textured));
  auto graph = BuildOwningVertexFormat("Graph", GetGraphVertexStructure());
  graph->DeclareStructure(GetGraphVertexStructure(), "");
  formats->AddChild(std::move(graph));
}
