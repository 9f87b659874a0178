// VertexArrayTest.cpp: allocation and reset of vertex arrays, and the
// vertex-array file: round trips, its bytes, stored files and damaged files.
#include "foundation/VertexArray.h"

#include "foundation/VertexArchiveException.h"

#include "foundation/StreamContents.h"
#include "persistence/ArchiveBounds.h"
#include "tests/geometry/VertexTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace geometrytest;

namespace {

TEST(VertexArray, ResetKeepsOrReplacesTheBuffer) {
  const CVertexStructure colored =
      MakeStructure({{0x020F, "Position"}, {0x0403, "Color"}});
  CVertexArray array(colored, 3);
  ASSERT_NE(array.GetVertexData(), nullptr);
  EXPECT_EQ(array.GetByteSize(), 36u);
  std::fill_n(array.GetVertexData(), 36, std::uint8_t{0xAB});
  const std::uint8_t *buffer = array.GetVertexData();

  // An equal structure held by another object, the same count.
  array.Reset(GetColoredVertexStructure(), 3);
  EXPECT_EQ(array.GetVertexData(), buffer);
  EXPECT_EQ(BytesOf(array), CBytes(36, 0xAB));

  array.Reset(colored, 4);
  EXPECT_EQ(array.GetVertexCount(), 4u);
  EXPECT_EQ(array.GetByteSize(), 48u);

  array.Reset(GetTextVertexStructure(), 4);
  EXPECT_TRUE(
      SameStructure(array.GetVertexStructure(), GetTextVertexStructure()));
  EXPECT_EQ(array.GetByteSize(), 64u);

  array.Reset(colored, 0);
  EXPECT_EQ(array.GetVertexData(), nullptr);
  EXPECT_EQ(array.GetByteSize(), 0u);
  EXPECT_TRUE(SameStructure(array.GetVertexStructure(), colored));

  const CVertexArray empty(CVertexStructure(), 5);
  EXPECT_EQ(empty.GetVertexData(), nullptr);
  EXPECT_EQ(empty.GetVertexCount(), 5u);
  EXPECT_EQ(CVertexArray().GetVertexData(), nullptr);
}

// count x stride must fit 32 bits; products that would wrap to small sizes
// are refused and the array stays as it was.
TEST(VertexArray, ByteSizesBeyond32BitsAreRefused) {
  const CVertexStructure floats2 = MakeStructure({{0x020F, "Position"}});
  const CVertexStructure bytes3 = MakeStructure({{0x0302, "Index"}});
  EXPECT_THROW(CVertexArray(floats2, 0x20000000u), std::length_error);
  EXPECT_THROW(CVertexArray(bytes3, 0x55555556u), std::length_error);

  CVertexArray quad = MakeQuad();
  const CBytes bytes = BytesOf(quad);
  const std::uint8_t *buffer = quad.GetVertexData();
  EXPECT_THROW(quad.Reset(floats2, 0x20000000u), std::length_error);
  EXPECT_THROW(quad.Reset(bytes3, 0xFFFFFFFFu), std::length_error);
  EXPECT_TRUE(SameStructure(quad.GetVertexStructure(), floats2));
  EXPECT_EQ(quad.GetVertexCount(), 6u);
  EXPECT_EQ(quad.GetVertexData(), buffer);
  EXPECT_EQ(BytesOf(quad), bytes);
}

TEST(VertexArray, SwapAndMoveExchangeEverything) {
  CVertexArray quad = MakeQuad();
  const std::uint8_t *buffer = quad.GetVertexData();
  CVertexArray other(GetGraphVertexStructure(), 2);
  other.Swap(quad);
  EXPECT_EQ(other.GetVertexData(), buffer);
  EXPECT_EQ(other.GetVertexCount(), 6u);
  EXPECT_TRUE(
      SameStructure(quad.GetVertexStructure(), GetGraphVertexStructure()));
  EXPECT_EQ(quad.GetVertexCount(), 2u);

  CVertexArray moved = std::move(other);
  EXPECT_EQ(moved.GetVertexData(), buffer);
  EXPECT_EQ(moved.GetVertexStructure().GetStride(), 8u);
}

class VertexArrayFile : public testsupport::TempDirTest {
protected:
  CBytes Write(const CVertexArray &array) {
    {
      std::ofstream file(Dir().File("VertexData"), std::ios::binary);
      boost::archive::binary_oarchive archive(file);
      SaveCVertexArrayBinary(archive, array);
    }
    std::ifstream file(Dir().File("VertexData"), std::ios::binary);
    return CBytes(std::istreambuf_iterator<char>(file), {});
  }

  // Reads the bytes as a file, the archive's header included.
  void Read(const CBytes &bytes, CVertexArray &array) {
    {
      std::ofstream file(Dir().File("Damaged"), std::ios::binary);
      file.write(reinterpret_cast<const char *>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream file(Dir().File("Damaged"), std::ios::binary);
    boost::archive::binary_iarchive archive(file);
    LoadCVertexArrayBinary(archive, array);
  }
};

// The first byte at which two files differ: where a field that only one of
// them changed begins.
std::size_t FirstDifference(const CBytes &a, const CBytes &b) {
  return static_cast<std::size_t>(
      std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

void PatchLittleEndian(CBytes &bytes, std::size_t at, std::uint64_t value,
                       std::size_t size) {
  ASSERT_LE(at + size, bytes.size());
  for (std::size_t i = 0; i < size; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The stored samples of the vertex-array fuzz target: a vertex-array file
// and a vertex structure in a text archive, each after a byte that chooses
// the target's reader. A member's name is a CString object, with Boost's
// class information before the first one; reading must find the names and
// writing the same content must give the same bytes.
TEST_F(VertexArrayFile, StoredFilesReadAndWriteAlike) {
  const auto stored = [](const char *file) {
    std::ifstream in(
        testsupport::SourcePath("tests/geometry/fuzz/vertex_array_file/" +
                                std::string(file))
            .string(),
        std::ios::binary);
    const auto bytes = ReadWholeStream<std::string>(in);
    return bytes.empty() ? bytes : bytes.substr(1);
  };
  const auto names = [](const CVertexStructure &structure) {
    std::vector<std::string> result;
    for (const CVertexStructure::SMember &member : structure.GetMembers())
      result.push_back(member.Name);
    return result;
  };
  // What the samples hold: the model layout with skinning and two sets of
  // texture coordinates, three vertices of bytes 0x3f.
  CVertexStructure structure;
  structure.BuildModelLayout(2, true, {2, 0, 4});
  const std::vector<std::string> expected = {
      "MeshSpacePosition", "MeshSpaceNormal", "SkinWeights",
      "SkinIndices",       "TexCoord0",       "TexCoord2"};
  ASSERT_EQ(names(structure), expected);

  const std::string text = stored("sample_structure.txt");
  ASSERT_FALSE(text.empty());
  {
    std::istringstream stream(text);
    CTextInputArchive input(stream);
    boost::archive::polymorphic_iarchive &archive = input;
    CVertexStructure read;
    archive >> boost::serialization::make_nvp("Structure", read);
    EXPECT_EQ(names(read), expected);
    EXPECT_EQ(read.GetStride(), structure.GetStride());
  }
  std::ostringstream written;
  {
    boost::archive::polymorphic_text_oarchive output(written);
    boost::archive::polymorphic_oarchive &archive = output;
    archive << boost::serialization::make_nvp("Structure", structure);
  }
  EXPECT_EQ(written.str(), text);

  const std::string file = stored("sample_array.bin");
  ASSERT_FALSE(file.empty());
  CVertexArray array;
  Read(CBytes(file.begin(), file.end()), array);
  EXPECT_EQ(names(array.GetVertexStructure()), expected);
  ASSERT_EQ(array.GetVertexCount(), 3u);
  EXPECT_TRUE(std::all_of(array.GetVertexData(),
                          array.GetVertexData() + array.GetByteSize(),
                          [](std::uint8_t byte) { return byte == 0x3f; }));
  CVertexArray same(structure, 3);
  std::memset(same.GetVertexData(), 0x3f, same.GetByteSize());
  const CBytes rewritten = Write(same);
  EXPECT_EQ(std::string(rewritten.begin(), rewritten.end()), file);
}

TEST_F(VertexArrayFile, QuadRoundTripsWithItsBytesAtTheEnd) {
  const CVertexArray quad = MakeQuad();
  const CBytes file = Write(quad);
  ASSERT_GE(file.size(), 52u);
  const CBytes tail(file.end() - 52, file.end());
  CBytes expectedTail = {0x06, 0x00, 0x00, 0x00};
  const CBytes vertices = BytesOf(quad);
  expectedTail.insert(expectedTail.end(), vertices.begin(), vertices.end());
  EXPECT_EQ(tail, expectedTail);

  CVertexArray read(GetColoredVertexStructure(), 2);
  Read(file, read);
  EXPECT_TRUE(
      SameStructure(read.GetVertexStructure(), quad.GetVertexStructure()));
  EXPECT_EQ(read.GetVertexStructure().GetStride(), 8u);
  EXPECT_NE(read.GetVertexStructure().FindMember("Position"),
            read.GetVertexStructure().GetMembers().end());
  EXPECT_EQ(read.GetVertexCount(), 6u);
  EXPECT_EQ(BytesOf(read), vertices);

  // A model layout with unaligned members, and an array without vertices.
  CVertexStructure skinned;
  skinned.BuildModelLayout(3, true, {2, 0, 0, 1});
  CBytes pattern(skinned.GetStride() * 3);
  for (std::size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = static_cast<std::uint8_t>(i * 37 + 1);
  Read(Write(MakeArray(skinned, 3, pattern)), read);
  EXPECT_TRUE(SameStructure(read.GetVertexStructure(), skinned));
  EXPECT_EQ(Offsets(read.GetVertexStructure()), Offsets(skinned));
  EXPECT_EQ(BytesOf(read), pattern);

  Read(Write(CVertexArray(skinned, 0)), read);
  EXPECT_TRUE(SameStructure(read.GetVertexStructure(), skinned));
  EXPECT_EQ(read.GetVertexCount(), 0u);
  EXPECT_EQ(read.GetVertexData(), nullptr);
}

TEST_F(VertexArrayFile, RepeatedNameKeepsItsFirstIndex) {
  CBytes file =
      Write(MakeArray(MakeStructure({{0x010F, "Aaaa"}, {0x020F, "Bbbb"}}), 1,
                      Pack(1.0f, 2.0f, 3.0f)));
  const std::string name = "Bbbb";
  const auto at =
      std::search(file.begin(), file.end(), name.begin(), name.end());
  ASSERT_NE(at, file.end());
  std::copy_n("Aaaa", 4, at);

  CVertexArray read;
  Read(file, read);
  const CVertexStructure &structure = read.GetVertexStructure();
  EXPECT_EQ(structure.GetMemberCount(), 2u);
  EXPECT_EQ(Offsets(structure), (std::vector<std::uint32_t>{0, 4}));
  EXPECT_EQ(structure.GetStride(), 12u);
  EXPECT_EQ(structure.GetNameMap(), (CVertexStructure::CNameMap{{"Aaaa", 0}}));
  EXPECT_EQ(structure.FindMember("Aaaa"), structure.GetMembers().begin());
  EXPECT_EQ(BytesOf(read), Pack(1.0f, 2.0f, 3.0f));
}

// Files made from the quad's file by patching one field or cutting it short.
// Each read throws, and the array read into keeps what it held.
TEST_F(VertexArrayFile, DamagedFilesAreRefusedAndChangeNothing) {
  const CBytes quad = Write(MakeQuad());
  const CVertexStructure position = MakeStructure({{0x020F, "Position"}});
  // The fields' places, found where files that differ in one field part.
  const std::size_t memberCountAt = FirstDifference(
      Write(CVertexArray(position, 0)),
      Write(CVertexArray(
          MakeStructure({{0x020F, "Position"}, {0x0403, "Color"}}), 0)));
  const std::size_t scalarTypeAt = FirstDifference(
      quad, Write(CVertexArray(MakeStructure({{0x020E, "Position"}}), 6)));
  const std::size_t entrySetAt = FirstDifference(
      quad, Write(CVertexArray(MakeStructure({{0x030F, "Position"}}), 6)));
  const std::size_t vertexCountAt = quad.size() - 52;
  ASSERT_LT(memberCountAt, scalarTypeAt);
  ASSERT_LT(scalarTypeAt, entrySetAt);

  enum EFailure { kContent, kFraming };
  struct SDamage {
    const char *Name;
    std::function<void(CBytes &)> Patch;
    EFailure Failure;
  };
  const SDamage damages[] = {
      {"element type 17",
       [&](CBytes &b) { PatchLittleEndian(b, scalarTypeAt, 17, 4); }, kContent},
      {"element type 255",
       [&](CBytes &b) { PatchLittleEndian(b, scalarTypeAt, 255, 4); },
       kContent},
      {"entry count 0",
       [&](CBytes &b) { PatchLittleEndian(b, entrySetAt, 0, 4); }, kContent},
      {"entry count 5",
       [&](CBytes &b) { PatchLittleEndian(b, entrySetAt, 5, 4); }, kContent},
      {"count x stride is 2^32",
       [&](CBytes &b) { PatchLittleEndian(b, vertexCountAt, 0x20000000, 4); },
       kContent},
      {"count x stride near 2^35",
       [&](CBytes &b) { PatchLittleEndian(b, vertexCountAt, 0xFFFFFFFF, 4); },
       kContent},
      {"one vertex more than the data",
       [&](CBytes &b) { PatchLittleEndian(b, vertexCountAt, 7, 4); }, kFraming},
      {"a count claiming 4 GiB of vertex bytes",
       [&](CBytes &b) { PatchLittleEndian(b, vertexCountAt, 0x1FFFFFFF, 4); },
       kFraming},
      // Without vertices, so that the stream ends right after the member
      // (vertex bytes read as a further member would give its name a length).
      {"member count beyond the stream",
       [&](CBytes &b) {
         b = Write(CVertexArray(position, 0));
         PatchLittleEndian(b, memberCountAt, 1ull << 40, 8);
       },
       kFraming},
      {"truncated header", [](CBytes &b) { b.resize(20); }, kFraming},
      {"cut inside the structure", [&](CBytes &b) { b.resize(entrySetAt + 2); },
       kFraming},
      {"cut inside the vertex count",
       [&](CBytes &b) { b.resize(vertexCountAt + 2); }, kFraming},
      {"cut inside the vertex bytes",
       [](CBytes &b) { b.erase(b.end() - 10, b.end()); }, kFraming},
  };

  const CVertexStructure held = MakeStructure({{0x0403, "Color"}});
  for (const SDamage &damage : damages) {
    SCOPED_TRACE(damage.Name);
    CBytes file = quad;
    damage.Patch(file);
    CVertexArray array = MakeArray(held, 2, Pack(1, 2));
    const std::uint8_t *buffer = array.GetVertexData();
    if (damage.Failure == kContent)
      EXPECT_THROW(Read(file, array), CVertexArchiveException);
    else
      EXPECT_THROW(Read(file, array), boost::archive::archive_exception);
    EXPECT_TRUE(SameStructure(array.GetVertexStructure(), held));
    EXPECT_EQ(array.GetVertexCount(), 2u);
    EXPECT_EQ(array.GetVertexData(), buffer);
    EXPECT_EQ(BytesOf(array), Pack(1, 2));
  }
}

// A structure with a member of an unknown element type can be built but not
// read back as a vertex array; the message names the member.
TEST_F(VertexArrayFile, UnknownElementTypeIsNamedInTheError) {
  const CBytes file =
      Write(CVertexArray(MakeStructure({{0x010F, "X"}, {0x0211, "Odd"}}), 1));
  CVertexArray array;
  try {
    Read(file, array);
    ADD_FAILURE() << "no exception";
  } catch (const CVertexArchiveException &error) {
    EXPECT_NE(error.FormatCauses().find("(\"Odd\") has the element type 17"),
              std::string::npos)
        << error.FormatCauses();
  }
  EXPECT_EQ(array.GetVertexStructure().GetMemberCount(), 0u);
}

} // namespace
