// DamagedChunkTest.cpp: damaged model files, each patched from a written
// one. A damaged chunk never makes the reader take bytes beyond its payload
// or the stream, nor allocate more than the payload holds: it warns that
// it was too small, reports itself incomplete and leaves the reader behind
// it.
#include "model/ORVBone.h"
#include "model/ORVMaterial.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"

#include "tests/model/ModelSamples.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using modelsamples::kSampleVersion;
using modelsamples::WriteChunk;

// A read-only stream buffer over bytes that remembers the furthest byte it
// handed out. Its get area holds at most one byte, so every byte read goes
// through underflow or xsgetn.
class CTracingBuffer : public std::streambuf {
public:
  explicit CTracingBuffer(std::string bytes) : m_bytes(std::move(bytes)) {
    SetPosition(0);
  }
  std::size_t Furthest() const { return m_furthest; }

protected:
  int_type underflow() override {
    if (gptr() < egptr())
      return traits_type::to_int_type(*gptr());
    const std::size_t position = Position();
    if (position >= m_bytes.size())
      return traits_type::eof();
    char *base = m_bytes.data();
    setg(base, base + position, base + position + 1);
    m_furthest = std::max(m_furthest, position + 1);
    return traits_type::to_int_type(*gptr());
  }
  std::streamsize xsgetn(char *s, std::streamsize n) override {
    const std::size_t position = Position();
    const std::size_t count = std::min<std::size_t>(
        static_cast<std::size_t>(n),
        m_bytes.size() - std::min(position, m_bytes.size()));
    std::memcpy(s, m_bytes.data() + position, count);
    SetPosition(position + count);
    m_furthest = std::max(m_furthest, position + count);
    return static_cast<std::streamsize>(count);
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode) override {
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? Position()
                                                      : m_bytes.size();
    const off_type target = base + off;
    if (target < 0 || target > static_cast<off_type>(m_bytes.size()))
      return pos_type(off_type(-1));
    SetPosition(static_cast<std::size_t>(target));
    return pos_type(target);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }

private:
  std::size_t Position() const {
    return static_cast<std::size_t>(gptr() - eback());
  }
  void SetPosition(std::size_t position) {
    char *base = m_bytes.data();
    setg(base, base + position, base + position);
  }

  std::string m_bytes;
  std::size_t m_furthest = 0;
};

template <class T> std::size_t CapacityBytes(const std::vector<T> &v) {
  return v.capacity() * sizeof(T);
}

std::size_t LargestCapacity(const CORVMesh &mesh) {
  std::size_t largest = std::max(
      {CapacityBytes(mesh.Positions.Get()), CapacityBytes(mesh.Normals.Get()),
       CapacityBytes(mesh.SkinWeights.Get()),
       CapacityBytes(mesh.SkinIndices.Get()),
       CapacityBytes(mesh.Indices16.Get()), CapacityBytes(mesh.Indices32.Get()),
       CapacityBytes(mesh.MaterialIndices.Get()), mesh.Name.Get().capacity()});
  for (const auto &set : mesh.TexCoords)
    largest = std::max(largest, CapacityBytes(set.Get()));
  return largest;
}

std::size_t LargestCapacity(const CORVBone &bone) {
  return std::max({CapacityBytes(bone.MeshIndices.Get()),
                   CapacityBytes(bone.MeshToBoneMatrices.Get()),
                   CapacityBytes(bone.ScalingKeys.Get()),
                   CapacityBytes(bone.TranslationKeys.Get()),
                   CapacityBytes(bone.RotationKeys.Get()),
                   bone.Name.Get().capacity()});
}

std::size_t LargestCapacity(const CORVMaterial &material) {
  std::size_t largest = material.Name.Get().capacity();
  for (const auto &slot : material.Textures)
    for (const auto &name : slot.Get().FileNames)
      largest = std::max(largest, name.Get().capacity());
  return largest;
}

void Patch32(std::string &bytes, std::size_t offset, std::uint32_t value) {
  ASSERT_LE(offset + 4, bytes.size());
  std::memcpy(bytes.data() + offset, &value, 4);
}

// Offset of the 4 bytes that hold the value in the bytes, searched from
// start; the value must occur once.
std::size_t Find32(const std::string &bytes, std::uint32_t value,
                   std::size_t start = 0) {
  const std::string pattern(reinterpret_cast<const char *>(&value), 4);
  const std::size_t found = bytes.find(pattern, start);
  EXPECT_NE(found, std::string::npos);
  EXPECT_EQ(bytes.find(pattern, found + 1), std::string::npos);
  return found;
}

class DamagedChunk : public testsupport::LogCaptureTest {
protected:
  // Reads the chunk that starts at chunkStart of the bytes and checks the
  // damage was contained: read true, incomplete, the warning, the reader
  // at the end of the declared payload (or of the stream), nothing read
  // beyond it and no array larger than the payload.
  template <class TChunk, class TRead>
  void ExpectContained(const std::string &bytes, std::size_t chunkStart,
                       TChunk &chunk, TRead readBefore) {
    CTracingBuffer buffer(bytes);
    std::istream stream(&buffer);
    readBefore(stream);
    stream.seekg(static_cast<std::streamoff>(chunkStart));
    const std::size_t headSize = std::strlen(chunk.GetIdentifier()) + 5;
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + chunkStart + headSize - 4, 4);
    const std::size_t payloadEnd =
        std::min<std::size_t>(chunkStart + headSize + size, bytes.size());

    ASSERT_TRUE(chunk.Read(stream, kSampleVersion));
    EXPECT_FALSE(chunk.IsComplete());
    EXPECT_EQ(stream.tellg(), std::streampos(payloadEnd));
    EXPECT_LE(buffer.Furthest(), payloadEnd);
    EXPECT_LE(LargestCapacity(chunk), payloadEnd - chunkStart - headSize);
    EXPECT_THAT(Log().Messages(),
                testing::Contains(
                    std::string("* Warning: Reading a chunk of type \"") +
                    chunk.GetIdentifier() +
                    "\" has been aborted. The chunk size was too small to "
                    "hold all the expected data. The chunk has been "
                    "partially read and the file pointer has been placed "
                    "behind it."));
  }
};

const auto kNothingBefore = [](std::istream &) {};

} // namespace

TEST_F(DamagedChunk, TextureSetTimesVertexCountBeyondThirtyTwoBits) {
  CORVModelHeader header;
  modelsamples::FillModelHeader(header, 0);
  CORVMesh mesh(header);
  modelsamples::FillMesh(mesh, 2, 1);
  header.TexCoordSetSizes.Get()[0] = 0x7EADBEEFu;
  mesh.TexCoords[0].Get().clear();
  CORVBone next;
  modelsamples::FillBone(next, 0, 65535);
  std::string bytes = WriteChunk(header);
  const std::size_t meshStart = bytes.size();
  bytes += WriteChunk(mesh) + WriteChunk(next);
  // s_0 = 2^31: with V = 2 the product is 2^32 floats, 0 in 32 bits.
  Patch32(bytes, Find32(bytes, 0x7EADBEEFu), 0x80000000u);
  CORVModelHeader readHeader;
  CORVMesh read(readHeader);
  ExpectContained(bytes, meshStart, read, [&](std::istream &stream) {
    ASSERT_TRUE(readHeader.Read(stream, kSampleVersion));
    ASSERT_EQ(readHeader.TexCoordSetSizes.Get()[0], 0x80000000u);
  });
  EXPECT_EQ(read.VertexCount.Get(), 2u);
  EXPECT_EQ(read.Positions.Get().size(), 2u);
  EXPECT_TRUE(read.TexCoords[0].Get().empty());
}

TEST_F(DamagedChunk, AHugeVertexCountInAHundredBytePayload) {
  CORVModelHeader header;
  modelsamples::FillModelHeader(header, 1);
  CORVMesh mesh(header);
  modelsamples::FillMesh(mesh, 3, 3);
  std::string bytes = WriteChunk(mesh);
  ASSERT_GT(bytes.size(), 14 + 100u);
  Patch32(bytes, 10, 100);
  // Behind three numbers, "Body", a float and a flag.
  const std::size_t vertexCount = 14 + 12 + 5 + 4 + 1;
  std::uint32_t before = 0;
  std::memcpy(&before, bytes.data() + vertexCount, 4);
  ASSERT_EQ(before, 3u);
  Patch32(bytes, vertexCount, 0xFFFFFFFFu);
  CORVMesh read(header);
  ExpectContained(bytes, 0, read, kNothingBefore);
  EXPECT_EQ(read.VertexCount.Get(), 0xFFFFFFFFu);
  EXPECT_TRUE(read.Positions.Get().empty());
}

TEST_F(DamagedChunk, TwoToTheThirtyFirstRotationKeys) {
  CORVBone bone;
  modelsamples::FillBone(bone, 1, 0);
  bone.RotationKeyCount.Set(0x0DEADBEEu);
  bone.RotationKeys.Get().clear();
  std::string bytes = WriteChunk(bone);
  Patch32(bytes, Find32(bytes, 0x0DEADBEEu), 0x80000000u);
  CORVBone read;
  ExpectContained(bytes, 0, read, kNothingBefore);
  EXPECT_EQ(read.RotationKeyCount.Get(), 0x80000000u);
  EXPECT_TRUE(read.RotationKeys.Get().empty());
  EXPECT_EQ(read.TranslationKeys.Get(), bone.TranslationKeys.Get());
}

TEST_F(DamagedChunk, ANestedTextureRunningPastItsMaterial) {
  CORVMaterial material;
  modelsamples::FillMaterial(material);
  const std::string texture = WriteChunk(material.Textures[1].Get());
  std::string bytes = WriteChunk(material) + WriteChunk(material);
  const std::size_t nested = bytes.find(texture);
  ASSERT_NE(nested, std::string::npos);
  // The nested size now reaches into the next material.
  Patch32(bytes, nested + 13, 4000);
  CORVMaterial read;
  ExpectContained(bytes, 0, read, kNothingBefore);
  EXPECT_FALSE(read.Textures[1].Get().IsComplete());
  EXPECT_FALSE(read.Textures[2].Get().HasTexture.Get());
  EXPECT_FALSE(read.Unused21.Get());
}

TEST_F(DamagedChunk, AStringRunningToTheEndOfTheStream) {
  CORVBone bone;
  modelsamples::FillBone(bone, 1, 0);
  bone.Name.Set("UpperArmWithALongName");
  std::string bytes = WriteChunk(bone);
  // Cut the stream just before the name's zero byte.
  bytes.resize(bytes.find("LongName") + 8);
  CORVBone read;
  read.Name.Set("before");
  ExpectContained(bytes, 0, read, kNothingBefore);
  EXPECT_EQ(read.Name.Get(), "before");
  EXPECT_EQ(read.BoneIndex.Get(), 1u);
}

TEST_F(DamagedChunk, ATruncatedFile) {
  const std::string file = modelsamples::WriteSkinnedModel();
  std::istringstream whole(file);
  std::string tag;
  std::streampos end;
  // Find the mesh and cut the file in its middle.
  std::size_t meshStart = 0, meshEnd = 0;
  while (PeekChunk(whole, tag, end)) {
    if (tag == "$ORV_MESH") {
      meshStart = static_cast<std::size_t>(whole.tellg());
      meshEnd = static_cast<std::size_t>(end);
    }
    whole.seekg(end);
  }
  ASSERT_GT(meshEnd, meshStart);
  const std::string bytes = file.substr(0, (meshStart + meshEnd) / 2);
  CORVFileHeader fileHeader;
  CORVModelHeader header;
  CORVMesh read(header);
  ExpectContained(bytes, meshStart, read, [&](std::istream &stream) {
    ASSERT_TRUE(fileHeader.Read(stream, kGreatestVersion));
    std::string skipped;
    std::streampos next;
    ASSERT_TRUE(PeekChunk(stream, skipped, next));
    ASSERT_EQ(skipped, "$ORV_MODEL_HEADER");
    ASSERT_TRUE(header.Read(stream, kSampleVersion));
  });
}

TEST_F(DamagedChunk, AMaterialSizeWithoutTheNestedHeads) {
  // The sum of the data set sizes leaves out the eight nested heads: a
  // size field of that value is 8 x 17 bytes short.
  CORVMaterial material;
  modelsamples::FillMaterial(material);
  CORVBone next;
  modelsamples::FillBone(next, 0, 65535);
  std::string bytes = WriteChunk(material) + WriteChunk(next);
  Patch32(bytes, 14, material.GetSize(kSampleVersion));
  CORVMaterial read;
  ExpectContained(bytes, 0, read, kNothingBefore);
  EXPECT_EQ(read.SpecularPower.Get(), 32.0f);
  EXPECT_FALSE(read.Unused21.Get());
}
