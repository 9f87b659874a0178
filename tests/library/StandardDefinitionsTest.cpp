// StandardDefinitionsTest.cpp: the model, lighting and resource definitions
// of the default engine tree, the screen quad's file and the tree's
// behaviour with a working directory that lacks what it needs.
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/TreeDump.h"

#include "tests/support/ContextTree.h"
#include "tests/support/TinyFilesystem.h"

#include "library/ApplicationData.h"
#include "library/CombinedLightDefinition.h"
#include "library/IdealSupportedBRDF.h"

#include "text/GlyphImage.h"

#include "foundation/VertexArray.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"
#include "geometry/VertexSource.h"

#include "image/GlyphTexture.h"

#include "render/ShaderOutput.h"
#include "render/VertexBufferCollection.h"

#include "framework/Define.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <boost/archive/binary_iarchive.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using librarytest::BuildTree;
using librarytest::DefaultTreeTest;
using librarytest::DeleteTree;
using librarytest::ReferencePath;
using librarytest::Reports;
using testsupport::ChildNames;

namespace {

using librarytest::ComponentAt;
using librarytest::ComponentAtAs;

// The names of the reference children, in order.
std::vector<std::string> ReferenceNames(const CParentComponent &parent) {
  std::vector<std::string> names;
  // The cast keeps children that are themselves references and drops owned components. A batch's
  // "VertexBufferCollection", for example, is a child but does not appear in the list.
  for (const SChildEntry &entry : parent.GetChildren())
    if (dynamic_cast<const CReference *>(entry.Child))
      names.push_back(entry.Name);
  return names;
}

// The code points of UTF-8 text.
std::vector<char32_t> CodePoints(const std::string &text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the sequence length: below 0x80 is one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four.
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // The mask strips the length bits from the lead byte. For the bytes CE 91 the length is 2, the
    // mask is 0x1F and the lead leaves 0x0E; shifting by 6 and adding 0x11 gives 0x0391, capital
    // alpha.
    char32_t point = length == 1 ? byte : byte & (0x3F >> (length - 1));
    // The second condition stops at the end of the text, so a sequence cut short there is not read
    // past its last byte.
    for (int k = 1; k < length && i + k < text.size(); ++k)
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += length;
  }
  return points;
}

// Binary mode keeps the bytes exact, which the archive reader and the before-and-after comparisons
// need. A file that cannot be opened gives an empty string, so callers check for emptiness where
// the file must exist.
std::string FileBytes(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

const CGlyphImage *AxisGlyphImage(const CApplicationData &data) {
  return ComponentAtAs<CGlyphImage>(data, "/Resource/AxisGlyphTexture/Image");
}

// Adds nothing to its base and only gives these tests their own suite name. Several of them remove
// or replace "Data" and "Shaders" by relative path, so they act on the current working directory.
class StandardDefinitions : public DefaultTreeTest {};

} // namespace

// Checks the model templates mainly by comparing the two batches: they must agree in every
// reference and differ in the number of vertex buffers they collect. Paths are compared as stored
// text, so a reference need not resolve for its check to pass.
TEST_F(StandardDefinitions, ModelTemplates) {
  CApplicationData data;
  CUpdateScope scope;
  data.BuildComponentTree();
  const auto *model =
      ComponentAtAs<CParentComponent>(data, "/Definition/Model");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(ChildNames(*model), (std::vector<std::string>{
                                    "BaseShader", "DefaultBatch", "DefaultMesh",
                                    "MaterialShader", "TweeningBatch"}));

  const auto *batch =
      ComponentAtAs<CParentComponent>(data, "/Definition/Model/DefaultBatch");
  const auto *tweening =
      ComponentAtAs<CParentComponent>(data, "/Definition/Model/TweeningBatch");
  ASSERT_NE(batch, nullptr);
  ASSERT_NE(tweening, nullptr);
  const std::vector<std::string> references = ReferenceNames(*batch);
  EXPECT_EQ(references, (std::vector<std::string>{
                            "IndexBuffer", "IndexSetCollection", "Shader",
                            "SubsetIndex", "Superset", "VertexFormat"}));
  // Names are compared first, order included, so the loop below can look up each name in both
  // batches and compare only the paths.
  EXPECT_EQ(ReferenceNames(*tweening), references);
  for (const std::string &name : references)
    EXPECT_EQ(ReferencePath(*tweening, name), ReferencePath(*batch, name))
        << name;
  EXPECT_EQ(ReferencePath(*batch, "VertexFormat"),
            "Parent/Shader/VertexFormat");
  // The cast gives null for a missing child as well as for one of another type, so the assertions
  // below cover both cases.
  const auto *one = dynamic_cast<const CVertexBufferCollection *>(
      FindChild(batch, "VertexBufferCollection"));
  const auto *two = dynamic_cast<const CVertexBufferCollection *>(
      FindChild(tweening, "VertexBufferCollection"));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one->GetElementCount(), 1u);
  EXPECT_EQ(two->GetElementCount(), 2u);
  EXPECT_EQ(ReferencePath(*one, "VertexBuffer0"),
            "Parent/Parent/Mesh/VertexBuffer");
  EXPECT_EQ(ReferencePath(*two, "VertexBuffer0"),
            "Parent/Parent/Mesh/VertexBuffer");
  // The second buffer comes from "NextMesh" while the first still comes from "Mesh", which is the
  // one thing the tweening batch adds to the default one.
  EXPECT_EQ(ReferencePath(*two, "VertexBuffer1"),
            "Parent/Parent/NextMesh/VertexBuffer");

  const std::vector<std::string> base =
      librarytest::DumpTree(*ComponentAt(data, "/Definition/Model/BaseShader"));
  EXPECT_NE(librarytest::FindLine(base, "PURE_WHITE")
                .find("float4(1.000000,1.000000,1.000000,1.000000)"),
            std::string::npos)
      << librarytest::FindLine(base, "PURE_WHITE");
  EXPECT_NE(librarytest::FindLine(base, "FULL_ALPHA").find("1.000000"),
            std::string::npos)
      << librarytest::FindLine(base, "FULL_ALPHA");
  EXPECT_EQ(ReferencePath(*ComponentAt(data, "/Definition/Model/BaseShader"),
                          "Base0"),
            "Parent/VertexFormat");
  EXPECT_EQ(ReferencePath(*ComponentAt(data, "/Definition/Model/BaseShader"),
                          "Base2"),
            "/Engine/ConstantManager");
  // Position and colour; the material shader's output also discards.
  const auto *baseOutput = ComponentAtAs<CShaderOutput>(
      data, "/Definition/Model/BaseShader/ShaderOutputCollection/Default");
  const auto *materialOutput = ComponentAtAs<CShaderOutput>(
      data, "/Definition/Model/MaterialShader/ShaderOutputCollection/Default");
  ASSERT_NE(baseOutput, nullptr);
  ASSERT_NE(materialOutput, nullptr);
  EXPECT_EQ(baseOutput->GetElementCount(), 2u);
  EXPECT_EQ(materialOutput->GetElementCount(), 3u);
  EXPECT_EQ(
      ReferencePath(*ComponentAt(data, "/Definition/Model/MaterialShader"),
                    "BaseShader"),
      "Parent/Parent/Parent/Parent/BaseShader");
  // Locals are destroyed in reverse order, so the update scope would end before the data.
  // Resetting the root here lets go of the tree while the scope is still open.
  data.pRoot.reset();
}

TEST_F(StandardDefinitions, LightingDefinitions) {
  CApplicationData data;
  CUpdateScope scope;
  data.BuildComponentTree();
  EXPECT_EQ(
      ChildNames(*ComponentAtAs<CParentComponent>(data, "/Definition/BRDF")),
      (std::vector<std::string>{"CosineLobe", "Diffuse", "TorranceSparrow"}));
  EXPECT_NE(
      ComponentAtAs<CIdealSupportedBRDF>(data, "/Engine/IdealSupportedBRDF"),
      nullptr);
  // The ideal BRDF belongs under "/Engine" only; a second one among the definitions would be an
  // error.
  EXPECT_EQ(ComponentAt(data, "/Definition/IdealSupportedBRDF"), nullptr);
  EXPECT_EQ(ChildNames(*ComponentAtAs<CParentComponent>(
                data, "/Definition/LightSource")),
            (std::vector<std::string>{"CombinedLight", "DirectionalLight",
                                      "IdealLight", "PointLight",
                                      "PointLightBase", "SpotLight"}));
  const auto *combined = ComponentAtAs<CParentComponent>(
      data, "/Definition/LightSource/CombinedLight");
  ASSERT_NE(combined, nullptr);
  // Eight children in total and a match for each of "CombinedLight0" to "CombinedLight7" together
  // mean that there is no other child.
  EXPECT_EQ(combined->GetChildren().size(), 8u);
  for (unsigned count = 0; count < 8; ++count)
    EXPECT_NE(dynamic_cast<const CCombinedLightDefinition *>(
                  FindChild(combined, "CombinedLight" + std::to_string(count))),
              nullptr)
        << count;
  data.pRoot.reset();
}

TEST_F(StandardDefinitions, AxisGlyphTextureAndItsCharacters) {
  for (float scale : {1.0f, 1.5f}) {
    CApplicationData data;
    // The scale is set before the tree is built, and the glyph image must come out with it
    // applied: 1.5 gives a font size of 30.
    data.UIScale = scale;
    CUpdateScope scope;
    data.BuildComponentTree();
    const CGlyphImage *image = AxisGlyphImage(data);
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->FontSize, 20.0f * scale);
    EXPECT_EQ(ReferencePath(*ComponentAt(data, "/Resource/AxisGlyphTexture"),
                            "Device"),
              "/Engine/Device");
    const std::vector<char32_t> points = CodePoints(image->CharacterSet);
    // The 133 characters are 96 followed by 37 Greek letters. The size is asserted first because
    // the comparisons below index into the list.
    ASSERT_EQ(points.size(), 133u);
    const std::vector<char32_t> defaults =
        CodePoints(GetDefaultGlyphCharacterSet());
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), points.begin()));
    std::vector<char32_t> greek;
    // Each step adds a capital and its small letter, 0x20 higher, so the order is interleaved:
    // 0x0391, 0x03B1, 0x0392, 0x03B2 and so on. The 19 steps give 18 capitals and 19 small
    // letters.
    for (char32_t c = 0x0391; c <= 0x03A3; ++c) {
      // U+03A2 is unassigned, so there is no capital at that step. Its small counterpart U+03C2,
      // the final sigma, does exist and is still added, which the two counts below confirm.
      if (c != 0x03A2)
        greek.push_back(c);
      greek.push_back(c + 0x20);
    }
    // The run starts at index 96 and is 37 long, so it ends exactly at 133 and nothing may follow
    // it.
    EXPECT_TRUE(std::equal(greek.begin(), greek.end(), points.begin() + 96));
    EXPECT_EQ(std::count(points.begin(), points.end(), U'\u03A2'), 0);
    EXPECT_EQ(std::count(points.begin(), points.end(), U'\u03C2'), 1);
    data.pRoot.reset();
  }
}

TEST_F(StandardDefinitions, QuadFileAndVertexFormats) {
  CApplicationData data;
  {
    CUpdateScope scope;
    data.BuildComponentTree();
    // The file is written while the tree is built.
    const std::string first = FileBytes("Data/QuadVertexArray.txt");
    ASSERT_FALSE(first.empty());
    std::istringstream stream(first);
    boost::archive::binary_iarchive archive(stream);
    CVertexArray quad;
    LoadCVertexArrayBinary(archive, quad);
    ASSERT_EQ(quad.GetVertexCount(), 6u);
    // Six vertices of 8 bytes are 48 bytes, the same as the 12 floats compared below. Both
    // assertions must hold before the raw data is read as floats, or the comparison could run past
    // its end.
    ASSERT_EQ(quad.GetVertexStructure().GetStride(), 8u);
    // Taken as x and y pairs, these are the unit square's two triangles: (0,0), (1,0), (1,1) and
    // (0,0), (1,1), (0,1).
    const float expected[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    const auto *values = reinterpret_cast<const float *>(quad.GetVertexData());
    EXPECT_TRUE(std::equal(values, values + 12, expected));

    // "PlanarShape" reads the quad; the others own empty buffers.
    const auto *planar = ComponentAtAs<CVertexFormat>(
        data, "/Resource/VertexFormat/PlanarShape");
    ASSERT_NE(planar, nullptr);
    EXPECT_EQ(ReferencePath(*planar, "VertexBuffer0"),
              "/Resource/VertexBuffer/Quad");
    // The lookup must hand back the reference itself, not the quad buffer it points to, so the
    // name is the child's own and the cast to a reference succeeds.
    EXPECT_EQ(FindChild(planar, "VertexBuffer0")->GetName(), "VertexBuffer0");
    EXPECT_NE(dynamic_cast<CReference *>(FindChild(planar, "VertexBuffer0")),
              nullptr);
    for (const char *name :
         {"ColoredPlanarShape", "TexturedPlanarShape", "Graph"}) {
      const auto *format = ComponentAtAs<CVertexFormat>(
          data, std::string("/Resource/VertexFormat/") + name);
      ASSERT_NE(format, nullptr) << name;
      const auto *buffer = dynamic_cast<const CVertexBuffer *>(
          FindChild(format, "VertexBuffer0"));
      ASSERT_NE(buffer, nullptr) << name;
      EXPECT_NE(dynamic_cast<const CEmptyVertexSource *>(
                    FindChild(buffer, "VertexSource")),
                nullptr)
          << name;
      EXPECT_EQ(ReferencePath(*buffer, "Device"), "/Engine/Device") << name;
    }
    EXPECT_EQ(ComponentAtAs<CVertexFormat>(
                  data, "/Resource/VertexFormat/TexturedPlanarShape")
                  ->GetDeclarations()
                  .size(),
              2u);
    data.pRoot.reset();
  }
  // The block above has ended its update scope and released the first tree, so the same data can
  // be built again. The file must keep the same bytes after the second build.
  const std::string first = FileBytes("Data/QuadVertexArray.txt");
  BuildTree(data);
  EXPECT_EQ(FileBytes("Data/QuadVertexArray.txt"), first);
  EXPECT_EQ(Reports(NewMessages()), std::vector<std::string>{});
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("Data"),
                          std::filesystem::directory_iterator()),
            1);
  DeleteTree(data);
}

// The build has to create the directory as well as the file, and must do so without reporting
// anything.
TEST_F(StandardDefinitions, MissingDataDirectoryIsMade) {
  std::filesystem::remove_all("Data");
  CApplicationData data;
  BuildTree(data);
  EXPECT_TRUE(std::filesystem::is_regular_file("Data/QuadVertexArray.txt"));
  EXPECT_EQ(Reports(NewMessages()), std::vector<std::string>{});
  DeleteTree(data);
}

TEST_F(StandardDefinitions, PlainFileNamedDataIsReported) {
  std::filesystem::remove_all("Data");
  // The temporary stream is destroyed at the end of this statement, which closes the file with its
  // text in it before the tree is built.
  std::ofstream("Data") << "not a directory";
  CApplicationData data;
  BuildTree(data);
  const std::vector<std::string> reports = Reports(NewMessages());
  ASSERT_FALSE(reports.empty());
  // A reverse search limited to position 0 can match only at the start, so this tests for a prefix
  // and leaves the rest of the line, the reason, open.
  EXPECT_EQ(reports.front().rfind(
                "* Warning: Failed to write Data/QuadVertexArray.txt", 0),
            0u)
      << reports.front();
  // The failed write must not have removed or replaced the file that stands in the directory's
  // place.
  EXPECT_EQ(FileBytes("Data"), "not a directory");
  DeleteTree(data);
}

// A "Data" folder that takes no file gives the system's reason, never the
// stream library's words, and leaves no file behind.
TEST_F(StandardDefinitions, AQuadFileThatCannotBeWrittenGivesTheSystemsReason) {
  struct SCase {
    const char *Name;
    bool ReadOnly;
    const char *Reason;
  };
  const SCase cases[] = {
      {"read-only", true, "Read-only file system"},
      {"full", false, "No space left on device"},
  };
  const std::filesystem::path folder = std::filesystem::absolute("Data");
  for (const SCase &c : cases) {
    // The result is dropped on purpose: messages from before this case must not be counted among
    // the reports gathered inside the callback.
    NewMessages();
    const std::optional<std::string> result =
        testsupport::RunOnTinyFilesystem(folder, 16, c.ReadOnly, [&] {
          if (!c.ReadOnly) {
            // Fills the disk up to its last block.
            std::ofstream filler(folder / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            // Flushing after each block makes a full disk show up in the loop condition at once
            // instead of staying hidden in the stream's buffer. The loop ends at the first write
            // or flush that fails.
            while (filler.write(block.data(), block.size()) && filler.flush())
              ;
          }
          // Everything observed goes into one string, with parts divided by "|", because a string
          // is what the callback hands back. The outcome comes first, then each report, then each
          // file left in the folder except the filler.
          std::string text = WriteQuadVertexArrayFile() ? "written" : "failed";
          for (const std::string &line : Reports(NewMessages()))
            text += "|" + line;
          for (const auto &entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "filler")
              text += "|left " + entry.path().filename().string();
          return text;
        });
    // Without the right to mount, no result comes back. The skip returns from the whole test, so
    // the remaining cases are not tried either.
    if (!result)
      GTEST_SKIP() << "no right to mount a filesystem";
    // For the full disk the whole string must be "failed|* Warning: Failed to write
    // Data/QuadVertexArray.txt: No space left on device". Exact equality also rules out a second
    // report and any "|left" entry.
    EXPECT_EQ(*result, std::string("failed|* Warning: Failed to write "
                                   "Data/QuadVertexArray.txt: ") +
                           c.Reason)
        << c.Name;
  }
}

TEST_F(StandardDefinitions, WithoutShadersTheTreeStillBuilds) {
  std::filesystem::remove_all("Shaders");
  CApplicationData data;
  BuildTree(data);
  const std::vector<std::string> reports = Reports(NewMessages());
  std::vector<std::string> unopened;
  // Other reports may appear beside the unopened files, so only the lines with this text are
  // counted, while the check on the first report looks at the full list.
  for (const std::string &line : reports)
    if (line.find("Failed to open the FX file at") != std::string::npos)
      unopened.push_back(line);
  EXPECT_EQ(unopened.size(), 12u);
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.front().find(
                "Failed to open the FX file at \"Shaders/_2DDrawing.fx\""),
            std::string::npos)
      << reports.front();
  // A function definition must still have its place in the tree although no shader file could be
  // opened.
  EXPECT_NE(ComponentAt(data, "/Definition/Function/Lighting/SumIntegrator13"),
            nullptr);
  DeleteTree(data);
}

TEST_F(StandardDefinitions, UIScaleZeroFailsOnlyTheGlyphTexture) {
  CApplicationData data;
  // The glyph image's font size is 20 times the scale, so zero asks for a font of size 0, which
  // cannot be set.
  data.UIScale = 0.0f;
  BuildTree(data);
  // Nothing draws with the axis glyph texture yet: the tree compiles.
  EXPECT_EQ(Reports(NewMessages()), std::vector<std::string>{});
  // Raised on its own, the texture fails with the glyph image's error.
  const std::string failure = testsupport::CompileFailure(
      librarytest::ContextAt(data, "/Resource/AxisGlyphTexture"));
  // The failure text must name the image child, not just the texture that was compiled, and must
  // also carry the underlying font error.
  EXPECT_NE(failure.find("/Resource/AxisGlyphTexture/Image"), std::string::npos)
      << failure;
  EXPECT_NE(failure.find("Setting the size of the font face failed."),
            std::string::npos)
      << failure;
  // The comparison accepts compiled and any later state, so the application and the HUD may have
  // moved further on. Both must get there despite the unusable glyph texture.
  EXPECT_GE(librarytest::ContextAt(data, "/Engine/Application")->GetState(),
            ORVCS_COMPILED);
  EXPECT_GE(librarytest::ContextAt(data, "/View/Renderer/HUD")->GetState(),
            ORVCS_COMPILED);
  DeleteTree(data);
}
