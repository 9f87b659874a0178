// MaterialTextureTest.cpp: the texture of a material slot from its texture
// chunk, and the legacy texture operations.
#include "model/MaterialTexture.h"

#include "model/ORVTexture.h"

#include "tests/library/support/TreeDump.h"

#include "image/2DTexture.h"
#include "image/Image.h"

#include "application/Stream.h"

#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using librarytest::ReferencePath;

namespace {

// Creates textures from chunks filled in by hand and checks the component tree of each, then
// checks the table of legacy operation codes. ImageFile follows a texture to its image and on to
// the file stream, so the file name is read from the finished tree. The textures have no parent,
// so their reference paths are compared as stored text.
const char *const kDirectory = "Parent/Parent/Parent/Parent/Parent/"
                               "TextureDirectory";

// The file the image reads: its stream's path, "<none>" without a stream.
std::string ImageFile(const C2DTexture &texture) {
  // A dynamic_cast of null is null, so a missing child and one of another class give the same
  // answer. "<no image>" is no row's expected value and therefore fails.
  const auto *image =
      dynamic_cast<const CFileImage *>(FindChild(&texture, "Image"));
  if (!image)
    return "<no image>";
  const auto *stream =
      dynamic_cast<const CFileStream<1> *>(FindChild(image, "File"));
  return stream ? stream->GetFilePath().string() : "<none>";
}

TEST(MaterialTexture, ChunksGiveTexturesOfTheirFirstFileName) {
  struct SCase {
    const char *Name;
    bool HasTexture, IsCube, Skip;
    std::vector<std::string> Files;
    std::string Expected; // "" for no texture
  };
  // One leading star is dropped and the rest kept: "**w.png" gives "*w.png", and "a*b.png" is
  // unchanged. A lone star leaves no name, hence no stream. SkipTexture prevents the texture even
  // if the chunk has one.
  const std::vector<SCase> cases = {
      {"no texture", false, false, false, {"a.png"}, ""},
      {"texture not to be made", true, false, true, {"a.png"}, ""},
      {"no texture, not to be made", false, false, true, {"a.png"}, ""},
      {"plain name", true, false, false, {"wood.png"}, "wood.png"},
      {"leading star", true, false, false, {"*wood.png"}, "wood.png"},
      {"only the first star", true, false, false, {"**w.png"}, "*w.png"},
      {"star inside", true, false, false, {"a*b.png"}, "a*b.png"},
      {"directories kept", true, false, false, {"*maps/x.dds"}, "maps/x.dds"},
      {"cube: first of six",
       true,
       true,
       false,
       {"*px.png", "nx.png", "py.png", "ny.png", "pz.png", "nz.png"},
       "px.png"},
      {"empty name", true, false, false, {""}, "<none>"},
      {"a lone star", true, false, false, {"*"}, "<none>"},
  };
  CUpdateScope scope;
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // A new chunk for each case, so file names of an earlier row cannot remain in it.
    CORVTexture chunk;
    chunk.HasTexture.Set(c.HasTexture);
    chunk.IsCube.Set(c.IsCube);
    chunk.SkipTexture.Set(c.Skip);
    for (std::size_t i = 0; i < c.Files.size(); ++i)
      chunk.FileNames[i].Set(c.Files[i]);
    // The directory path starts at the texture. The image's "Directory" reference lies two levels
    // below, so it is stored with two more "Parent" steps; the absolute device path is stored
    // unchanged.
    const std::unique_ptr<C2DTexture> texture = CreateMaterialTexture(
        chunk, "Texture0", CComponentPath("/Engine/Device"),
        CComponentPath(kDirectory));
    if (c.Expected.empty()) {
      EXPECT_EQ(texture, nullptr);
      // The checks below dereference the texture, which these rows do not have.
      continue;
    }
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), "Texture0");
    EXPECT_EQ(texture->GetParent(), nullptr);
    EXPECT_EQ(ImageFile(*texture), c.Expected);
    EXPECT_EQ(ReferencePath(*texture, "Device"), "/Engine/Device");
    // Stored relative to the reference: one more "Parent" than added.
    EXPECT_EQ(ReferencePath(*texture, "Image/Directory"),
              std::string("Parent/Parent/") + kDirectory);
    // The texture, "Device", the image with its "Base0" and "Directory" and
    // the stream "File" with its "Base0" when there is a file name.
    EXPECT_EQ(librarytest::DumpTree(*texture).size(),
              c.Expected == "<none>" ? 5u : 7u);
  }
}

// Several codes share a result: 7 to 9 give 2, and 12 to 16 give 5. Code 24 gives 6, while its
// neighbours give 0.
TEST(MaterialTexture, LegacyOperationsMapToStageOperations) {
  // Index = legacy code 0 to 26.
  const std::uint32_t expected[] = {0, 0, 7, 8, 0, 1, 1, 2, 2, 2, 3, 4, 5, 5,
                                    5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0};
  for (std::uint32_t code = 0; code < std::size(expected); ++code)
    EXPECT_EQ(MapLegacyTextureOperation(
                  static_cast<ORV_LEGACY_TEXTURE_OPERATION>(code)),
              expected[code])
        << "code " << code;
  // A value far outside the table must also give 0.
  EXPECT_EQ(MapLegacyTextureOperation(
                static_cast<ORV_LEGACY_TEXTURE_OPERATION>(0xFFFFFFFFu)),
            0u);
}

} // namespace
