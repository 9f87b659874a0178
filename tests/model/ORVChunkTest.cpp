// ORVChunkTest.cpp: the six chunk classes: byte-exact round trips, size
// fields, texture file names and the count rules of the mesh arrays.
#include "model/ORVBone.h"
#include "model/ORVFileHeader.h"
#include "model/ORVMaterial.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"
#include "model/ORVTexture.h"

#include "tests/model/ModelSamples.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

using modelsamples::kSampleVersion;
using modelsamples::WriteChunk;

// Reads the four bytes behind the tag and its zero byte. Copying them avoids an unaligned access.
// The bytes must hold at least a full chunk head.
std::uint32_t SizeField(const std::string &bytes, const CChunk &chunk) {
  std::uint32_t size = 0;
  std::memcpy(&size, bytes.data() + std::strlen(chunk.GetIdentifier()) + 1, 4);
  return size;
}

// Tag, zero byte and four size bytes: 9 + 5 = 14 for a mesh, 12 + 5 = 17 for a texture.
std::size_t HeadSize(const CChunk &chunk) {
  return std::strlen(chunk.GetIdentifier()) + 5;
}

// Reads the bytes into the chunk; expects a complete read that consumed
// them all.
void ReadAll(CChunk &chunk, const std::string &bytes,
             const SVersion &version = kSampleVersion) {
  // A failed assert leaves this helper but not the test that called it.
  std::istringstream stream(bytes);
  ASSERT_TRUE(chunk.Read(stream, version)) << chunk.GetIdentifier();
  EXPECT_TRUE(chunk.IsComplete()) << chunk.GetIdentifier();
  // On a failed stream tellg gives -1, so this also catches a chunk that tried to read past its
  // own bytes.
  EXPECT_EQ(stream.tellg(), std::streampos(bytes.size()))
      << chunk.GetIdentifier();
}

// Writes the filled chunk, reads it into a new one and writes that again:
// both writes match, and every data set of the filled chunk has a value
// other than that of a new chunk.
// Data set number mayBeDefault (from 1) is exempt from the comparison.
void ExpectRoundTrip(const CChunk &filled,
                     const std::function<std::unique_ptr<CChunk>()> &make,
                     std::size_t mayBeDefault = 0) {
  const std::string bytes = WriteChunk(filled);
  const std::unique_ptr<CChunk> fresh = make();
  const std::string freshBytes = WriteChunk(*fresh);
  // The loop below indexes both lists with the same number, so their lengths have to agree first.
  ASSERT_EQ(filled.GetDataSets().size(), fresh->GetDataSets().size());
  for (std::size_t i = 0; i < filled.GetDataSets().size(); ++i) {
    // The loop counts from 0 and the parameter from 1, so 23 skips index 22, and the default 0
    // exempts nothing.
    if (i + 1 == mayBeDefault)
      continue;
    // A data set still at its default would look the same after a read that forgot to store it.
    // Requiring a difference makes the byte comparison below cover every data set that is not
    // exempt.
    std::ostringstream a, b;
    filled.GetDataSets()[i]->Write(a, kSampleVersion);
    fresh->GetDataSets()[i]->Write(b, kSampleVersion);
    EXPECT_NE(a.str(), b.str())
        << filled.GetIdentifier() << " data set " << i + 1 << " is a default";
  }
  const std::unique_ptr<CChunk> read = make();
  ReadAll(*read, bytes);
  EXPECT_EQ(WriteChunk(*read), bytes) << filled.GetIdentifier();
}

// The base class captures the log, and a message written during a test makes that test fail, even
// if its own checks pass.
class ChunkClasses : public testsupport::LogCaptureTest {
protected:
  void TearDown() override {
    // Has to come before the teardown of the base class, while the capture is still in place.
    EXPECT_THAT(Log().Messages(), testing::IsEmpty());
    LogCaptureTest::TearDown();
  }
};

} // namespace

TEST_F(ChunkClasses, EveryChunkRoundTripsByteForByte) {
  CORVFileHeader file;
  modelsamples::FillFileHeader(file);
  ExpectRoundTrip(file, [] { return std::make_unique<CORVFileHeader>(); });

  CORVModelHeader header;
  // Both meshes below are built from this header with its two skin weights, so their skin arrays
  // are filled too.
  modelsamples::FillModelHeader(header, 2);
  ExpectRoundTrip(header, [] { return std::make_unique<CORVModelHeader>(); });

  CORVMesh mesh(header);
  modelsamples::FillMesh(mesh, 5, 3);
  // The 32-bit indices of a mesh this small are empty.
  ExpectRoundTrip(
      mesh, [&] { return std::make_unique<CORVMesh>(header); }, 23);
  CORVMesh wide(header);
  // With 65536 vertices the indices move to the 32-bit array, so this time the 16-bit one, data
  // set 22, stays empty and is exempt.
  modelsamples::FillMesh(wide, 65536, 1);
  ExpectRoundTrip(
      wide, [&] { return std::make_unique<CORVMesh>(header); }, 22);

  CORVTexture texture;
  modelsamples::FillTexture(texture, true);
  ExpectRoundTrip(texture, [] { return std::make_unique<CORVTexture>(); });

  CORVMaterial material;
  modelsamples::FillMaterial(material);
  // The slots are textures in their own right and are filled one by one, after the other fields of
  // the material.
  for (auto &slot : material.Textures)
    modelsamples::FillTexture(slot.Get(), false);
  ExpectRoundTrip(material, [] { return std::make_unique<CORVMaterial>(); });

  CORVBone bone;
  modelsamples::FillBone(bone, 2, 1);
  ExpectRoundTrip(bone, [] { return std::make_unique<CORVBone>(); });
}

TEST_F(ChunkClasses, TheSizeFieldIsTheSizeAndMaterialsAddTheNestedHeads) {
  CORVFileHeader file;
  modelsamples::FillFileHeader(file);
  CORVModelHeader header;
  modelsamples::FillModelHeader(header, 1);
  CORVMesh mesh(header);
  modelsamples::FillMesh(mesh, 4, 2);
  CORVBone bone;
  modelsamples::FillBone(bone, 0, 65535);
  CORVTexture texture;
  modelsamples::FillTexture(texture, true);
  // These chunks hold no other chunks, so the stored size equals GetSize. The material is checked
  // separately below.
  for (const CChunk *chunk : std::initializer_list<const CChunk *>{
           &file, &header, &mesh, &bone, &texture}) {
    const std::string bytes = WriteChunk(*chunk);
    EXPECT_EQ(SizeField(bytes, *chunk), chunk->GetSize(kSampleVersion))
        << chunk->GetIdentifier();
    EXPECT_EQ(bytes.size(), HeadSize(*chunk) + SizeField(bytes, *chunk));
  }
  EXPECT_EQ(file.GetSize(kGreatestVersion), 20u);

  CORVMaterial material;
  modelsamples::FillMaterial(material);
  const std::string bytes = WriteChunk(material);
  // GetSize leaves out the heads of the eight nested textures, while the size field includes them:
  // 8 * 17 = 136 bytes more.
  EXPECT_EQ(SizeField(bytes, material),
            material.GetSize(kSampleVersion) + 8 * 17);
  EXPECT_EQ(bytes.size(), HeadSize(material) + SizeField(bytes, material));
}

TEST_F(ChunkClasses, AnEmptyTextureIsEighteenBytes) {
  const CORVTexture texture;
  const std::string bytes = WriteChunk(texture);
  // Tag 12, zero byte 1, size field 4 and one flag byte make 18; the size field says 1. The length
  // is given because a plain literal would end at its first zero byte.
  EXPECT_EQ(bytes, std::string("$ORV_TEXTURE\0\1\0\0\0\0", 18));
  CORVTexture read;
  ReadAll(read, bytes);
  EXPECT_FALSE(read.HasTexture.Get());
}

TEST_F(ChunkClasses, OneNameOrSixNamesRoundTripWithALeadingStarKept) {
  // The cube flag decides how many names are stored, one or six. Without it, names 1 to 5 must
  // read back empty.
  for (const bool cube : {false, true}) {
    CORVTexture texture;
    modelsamples::FillTexture(texture, cube);
    const std::string bytes = WriteChunk(texture);
    CORVTexture read;
    ReadAll(read, bytes);
    EXPECT_EQ(read.IsCube.Get(), cube);
    EXPECT_EQ(read.FileNames[0].Get(), "*Stone.png");
    for (int i = 1; i < 6; ++i)
      EXPECT_EQ(read.FileNames[i].Get(),
                cube ? texture.FileNames[i].Get() : std::string())
          << i;
    EXPECT_EQ(WriteChunk(read), bytes);
    // Flag, two numbers, two flags, a float and the names.
    std::uint32_t names = 0;
    // Each name is stored with a closing zero byte. The single name *Stone.png takes 11 bytes, so
    // that texture has the size 15 + 11 = 26.
    for (int i = 0; i < (cube ? 6 : 1); ++i)
      names +=
          static_cast<std::uint32_t>(texture.FileNames[i].Get().size()) + 1;
    EXPECT_EQ(texture.GetSize(kSampleVersion), 1 + 4 + 4 + 1 + 1 + 4 + names);
  }
}

TEST_F(ChunkClasses, IndexWidthFollowsTheVertexCount) {
  CORVModelHeader header;
  for (const std::uint32_t vertices : {65535u, 65536u}) {
    CORVMesh mesh(header);
    modelsamples::FillMesh(mesh, vertices, 2);
    const std::string bytes = WriteChunk(mesh);
    CORVMesh read(header);
    ReadAll(read, bytes);
    // The two triangles have six indices, which land in one array while the other stays empty. The
    // limit is on the vertex count: 65535 is still narrow.
    const bool wide = vertices > 65535;
    EXPECT_EQ(read.Indices16.Get().size(), wide ? 0u : 6u) << vertices;
    EXPECT_EQ(read.Indices32.Get().size(), wide ? 6u : 0u) << vertices;
    EXPECT_EQ(read.Indices32.Get(), mesh.Indices32.Get());
    EXPECT_EQ(read.Indices16.Get(), mesh.Indices16.Get());
    EXPECT_EQ(read.Positions.Get().size(), vertices);
    EXPECT_EQ(read.MaterialIndices.Get().size(), 2u);
  }
}

TEST_F(ChunkClasses, SkinAndTextureArraysTakeTheirCountsFromTheHeader) {
  const std::uint32_t vertices = 5;
  // The weights array grows with the weight count, but the bone bytes do not: five vertices have
  // 20 of them for one weight and for three, and none without weights.
  for (const std::uint32_t weights : {0u, 1u, 3u}) {
    CORVModelHeader header;
    modelsamples::FillModelHeader(header, weights);
    CORVMesh mesh(header);
    modelsamples::FillMesh(mesh, vertices, 1);
    CORVMesh read(header);
    ReadAll(read, WriteChunk(mesh));
    EXPECT_EQ(read.SkinWeights.Get().size(), weights * vertices);
    EXPECT_EQ(read.SkinIndices.Get().size(), weights ? 4 * vertices : 0u);
    EXPECT_EQ(read.SkinIndices.GetSize(kSampleVersion),
              weights ? 4 * vertices : 0u);
    for (std::uint32_t set = 0; set < 8; ++set)
      EXPECT_EQ(read.TexCoords[set].Get().size(),
                header.TexCoordSetSizes.Get()[set] * vertices)
          << set;
  }
}

TEST_F(ChunkClasses, AMeshWithoutIndexDataHasNoIndexArrays) {
  CORVModelHeader header;
  CORVMesh mesh(header);
  modelsamples::FillMesh(mesh, 3, 4);
  const std::string indexed = WriteChunk(mesh);
  // The flag alone decides what is written: the material indices are left filled in the mesh and
  // still do not reach the file.
  mesh.HasIndices.Set(false);
  mesh.Indices16.Get().clear();
  // With four triangles this saves 24 bytes of vertex indices and 8 bytes of material indices.
  const std::string shared = WriteChunk(mesh);
  // Neither the 16-bit indices nor the material indices are stored.
  EXPECT_EQ(indexed.size() - shared.size(), 3 * 4 * 2 + 4 * 2u);

  // Read over a mesh that held index data: all three arrays are emptied.
  CORVMesh read(header);
  ReadAll(read, indexed);
  ASSERT_EQ(read.Indices16.Get().size(), 12u);
  ASSERT_EQ(read.MaterialIndices.Get().size(), 4u);
  // Reads into the same object on purpose. Arrays that are absent from the file must be cleared,
  // or the indices of the earlier read would stay behind.
  ReadAll(read, shared);
  EXPECT_FALSE(read.HasIndices.Get());
  EXPECT_TRUE(read.Indices16.Get().empty());
  EXPECT_TRUE(read.Indices32.Get().empty());
  EXPECT_TRUE(read.MaterialIndices.Get().empty());
  EXPECT_EQ(WriteChunk(read), shared);
}

TEST_F(ChunkClasses, SampleModelsReadBackChunkByChunk) {
  for (const std::string &file :
       {modelsamples::WriteStaticModel(), modelsamples::WriteTweenedModel(),
        modelsamples::WriteSkinnedModel()}) {
    std::istringstream stream(file);
    CORVFileHeader fileHeader;
    ASSERT_TRUE(fileHeader.Read(stream, kGreatestVersion));
    const SVersion version = fileHeader.Version.Get();
    EXPECT_EQ(version, kSampleVersion);
    // Declared outside the loop, because the meshes that follow the header chunk are built from
    // it.
    CORVModelHeader header;
    std::string tag;
    std::streampos end;
    int chunks = 0;
    while (PeekChunk(stream, tag, end)) {
      std::unique_ptr<CChunk> chunk;
      switch (GetChunkId(tag)) {
      case 3:
        // The header is read in place and leaves chunk null, so the read further down is skipped
        // for it.
        ASSERT_TRUE(header.Read(stream, version));
        break;
      case 4:
        chunk = std::make_unique<CORVMesh>(header);
        break;
      case 6:
        chunk = std::make_unique<CORVMaterial>();
        break;
      case 7:
        chunk = std::make_unique<CORVBone>();
        break;
      default:
        FAIL() << tag;
      }
      if (chunk) {
        ASSERT_TRUE(chunk->Read(stream, version));
        EXPECT_TRUE(chunk->IsComplete());
      }
      // PeekChunk gave the end of the chunk before it was read. Stopping anywhere else would put
      // the next peek in the middle of data.
      EXPECT_EQ(stream.tellg(), end);
      ++chunks;
    }
    EXPECT_EQ(stream.tellg(), std::streampos(file.size()));
    // Makes sure that the loop really met chunks and did not end at once.
    EXPECT_GE(chunks, 3);
  }
}
