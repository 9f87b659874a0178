// ChunkTest.cpp: the chunk container: tag ids, peeking, reading texts, the
// read and write loops with their warnings, version ranges and normals.
#include "model/Chunk.h"
#include "model/DataSet.h"
#include "model/ModelFileTypes.h"
#include "model/ORVFileHeader.h"
#include "model/ORVMaterial.h"
#include "model/ORVTexture.h"

#include "tests/model/ModelSamples.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

using modelsamples::WriteChunk;

// Model chunks are checked at byte level: a tag with its zero byte, a 32-bit payload size, then
// the payload. Head builds such a start by hand, while WriteChunk yields whole chunks that tests
// patch or cut before reading them back. Most expectations concern three separate results: what
// Read returns, whether IsComplete holds, and where the stream stands afterwards. Tests on the
// Chunk fixture also capture the log, so a missing or an extra warning can fail them.
const std::string kTooSmall =
    "\" has been aborted. The chunk size was too small to hold all the "
    "expected data. The chunk has been partially read and the file pointer "
    "has been placed behind it.";

// The tag goes between the quotes: the opening one is here, the closing one starts kTooSmall.
std::string TooSmallWarning(const std::string &tag) {
  return "* Warning: Reading a chunk of type \"" + tag + kTooSmall;
}

// Gives no payload, only its declared size. "$ORV_MESH" takes 9 + 1 + 4 = 14 bytes.
std::string Head(const std::string &tag, std::uint32_t size) {
  std::string bytes = tag + std::string(1, '\0');
  bytes.append(reinterpret_cast<const char *>(&size), 4);
  return bytes;
}

// The tag length excludes the zero byte: 16 reads bytes 17 to 20. The caller must pass at least
// tagLength + 5 bytes, as nothing is checked here.
std::uint32_t SizeField(const std::string &bytes, std::size_t tagLength) {
  std::uint32_t size = 0;
  std::memcpy(&size, bytes.data() + tagLength + 1, 4);
  return size;
}

class Chunk : public testsupport::LogCaptureTest {};

} // namespace

TEST(ChunkId, MapsEveryTagExactlyAndAnythingElseToZero) {
  const struct {
    const char *tag;
    std::uint32_t id;
  } cases[] = {{"$ORV_FILE_HEADER", 1},
               {"$ORV_SHADER_PACK", 2},
               {"$ORV_MODEL_HEADER", 3},
               {"$ORV_MESH", 4},
               {"$ORV_TEXTURE", 5},
               {"$ORV_MATERIAL", 6},
               {"$ORV_BONE", 7},
               {"$ORV_D3D_SETTINGS", 8},
               {"$orv_mesh", 0},
               {"$ORV_MESH ", 0},
               {"", 0},
               {"$ORV_", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(GetChunkId(c.tag), c.id) << c.tag;
}

TEST(PeekChunk, GivesTagAndEndAndKeepsThePosition) {
  std::istringstream stream("xy" + Head("$ORV_MESH", 7) + "payload");
  stream.seekg(2);
  std::string tag;
  std::streampos end;
  ASSERT_TRUE(PeekChunk(stream, tag, end));
  EXPECT_EQ(tag, "$ORV_MESH");
  // The end is an absolute position, not a length, which the two lead bytes bring out: 2 + 10 + 4
  // + 7 = 23.
  EXPECT_EQ(end, std::streampos(2 + 10 + 4 + 7));
  EXPECT_EQ(stream.tellg(), std::streampos(2));
}

TEST(PeekChunk, FailsAtTheEndOrOnAShortHeadWithThePositionRestored) {
  const std::string head = Head("$ORV_BONE", 3);
  // The head has 14 bytes. The cuts leave nothing, part of the tag, the tag without a size, and a
  // size lacking its last byte.
  for (std::size_t length :
       {std::size_t{0}, std::size_t{4}, std::size_t{10}, head.size() - 1}) {
    std::istringstream stream("ab" + head.substr(0, length));
    stream.seekg(2);
    std::string tag = "kept";
    std::streampos end = 99;
    EXPECT_FALSE(PeekChunk(stream, tag, end)) << length;
    EXPECT_EQ(tag, "kept");
    // The short read hits the end of the stream, so its error flags must be cleared too; tellg
    // would give -1 on a failed stream.
    EXPECT_TRUE(stream.good()) << length;
    EXPECT_EQ(stream.tellg(), std::streampos(2)) << length;
  }
}

TEST(PeekChunk, RefusesTagsLongerThanSixtyFourBytes) {
  std::string tag;
  std::streampos end;
  // The limit counts the tag's characters without the zero byte.
  std::istringstream longest(Head(std::string(64, 'A'), 0));
  EXPECT_TRUE(PeekChunk(longest, tag, end));
  std::istringstream tooLong(Head(std::string(65, 'A'), 0));
  EXPECT_FALSE(PeekChunk(tooLong, tag, end));
  EXPECT_EQ(tooLong.tellg(), std::streampos(0));
}

TEST(ReadZeroTerminatedString, ReadsUpToTheZeroAndKeepsTheTextOtherwise) {
  // The explicit length is needed, or the text would end at the embedded zero.
  std::istringstream stream(std::string("abc\0def", 7));
  std::string text = "old";
  EXPECT_TRUE(ReadZeroTerminatedString(stream, text));
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(stream.tellg(), std::streampos(4));
  // "def" has no zero behind it, so the earlier text survives.
  EXPECT_FALSE(ReadZeroTerminatedString(stream, text));
  EXPECT_EQ(text, "abc");

  std::istringstream limited(std::string("abcdef\0", 7));
  // The zero is the seventh byte, so a limit of six ends the search just before it.
  EXPECT_FALSE(ReadZeroTerminatedString(limited, text, 6));
  EXPECT_EQ(text, "abc");
}

TEST(FormatVersion, PrintsSignedDecimals) {
  EXPECT_EQ(FormatVersion(SVersion{2, 1, 0}), "2.1.0");
  EXPECT_EQ(FormatVersion(kGreatestVersion), "-1.-1.-1");
}

TEST(DataSetVersion, RangesAreInclusiveAndCompareUnsignedMajorFirst) {
  CSimpleDataSet<float> value;
  EXPECT_TRUE(value.IsValidForVersion(SVersion{0, 0, 0}));
  value.SetVersionRange(SVersion{1, 5, 0}, SVersion{2, 1, 0});
  // The minor number 0x80000000 lies above 5 only when compared unsigned; as a signed value it
  // would fall below the range. 2.0.4294967295 still lies below 2.1.0, since the minor number
  // decides before the last one.
  const struct {
    SVersion version;
    bool valid;
  } cases[] = {
      {{1, 5, 0}, true},           {{2, 1, 0}, true},
      {{2, 0, 0xFFFFFFFFu}, true}, {{1, 4, 0xFFFFFFFFu}, false},
      {{2, 1, 1}, false},          {{0x80000000u, 0, 0}, false},
      {{1, 0x80000000u, 0}, true}, {{0, 0xFFFFFFFFu, 0xFFFFFFFFu}, false}};
  for (const auto &c : cases)
    EXPECT_EQ(value.IsValidForVersion(c.version), c.valid)
        << FormatVersion(c.version);
}

// Arrays longer than the reader's pieces come back whole, into an empty
// array and into one that holds more elements already; a stream that ends
// inside one fails the read.
TEST(ArrayDataSet, LongArraysReadWholeOrFailWhenTheStreamEnds) {
  std::uint32_t count = 10000;
  CArrayDataSet<std::uint32_t, 0> written;
  // The odd multiplier gives each index a different value modulo 2^32, so a lost, repeated or
  // swapped piece shows up in the comparison.
  for (std::uint32_t i = 0; i < count; ++i)
    written.Get().push_back(i * 2654435761u);
  std::ostringstream out;
  written.Write(out, SVersion{2, 1, 0});
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 4 * std::size_t{count});
  // One pass grows the array from empty, the other must shrink it from 20000 elements to 10000.
  for (const std::size_t before : {std::size_t{0}, std::size_t{20000}}) {
    CArrayDataSet<std::uint32_t, 0> read;
    read.SetCountSource(&count);
    read.Get().assign(before, 7);
    std::istringstream in(bytes + "tail");
    // Read lowers this by the bytes it takes: 40004 go in and 4 remain, the length of "tail".
    std::uint64_t available = bytes.size() + 4;
    EXPECT_TRUE(read.Read(in, SVersion{2, 1, 0}, available)) << before;
    EXPECT_EQ(read.Get(), written.Get()) << before;
    EXPECT_EQ(available, 4u) << before;
  }
  CArrayDataSet<std::uint32_t, 0> cut;
  cut.SetCountSource(&count);
  std::istringstream in(bytes.substr(0, 30000));
  // The budget claims all 40000 bytes while the stream holds 30000, so it is the stream that runs
  // out.
  std::uint64_t available = bytes.size();
  EXPECT_FALSE(cut.Read(in, SVersion{2, 1, 0}, available));
}

TEST(CompressedNormal, DecodesTheTwoAngles) {
  // Zero angles point along z. The first angle tilts towards negative y, the second turns about
  // the y axis.
  const C3DVector up = SCompressedNormal{0, 0}.Decode();
  EXPECT_EQ(up, C3DVector(0.0f, 0.0f, 1.0f));
  const C3DVector down = SCompressedNormal{32767, 0}.Decode();
  EXPECT_NEAR(down.x, 0.0f, 1e-6f);
  EXPECT_NEAR(down.y, -1.0f, 1e-6f);
  // One step of the angle is about 4.8e-5 radians, so the component that should vanish needs the
  // wider tolerance.
  EXPECT_NEAR(down.z, 0.0f, 1e-4f);
  // A quarter turn of the azimuth points along x.
  const C3DVector side = SCompressedNormal{0, 16384}.Decode();
  EXPECT_NEAR(side.x, 1.0f, 1e-4f);
  EXPECT_NEAR(side.z, 0.0f, 1e-4f);
}

TEST_F(Chunk, AWrongTagIsSkippedWithAWarning) {
  CORVFileHeader header;
  // Non-zero filler, so a byte wrongly taken into the header would show in its fields.
  const std::string payload(20, '\x05');
  std::istringstream stream(Head("$ORV_MESH", 20) + payload + "next");
  EXPECT_FALSE(header.Read(stream, kGreatestVersion));
  EXPECT_EQ(stream.tellg(), std::streampos(10 + 4 + 20));
  EXPECT_EQ(header.Version.Get(), SVersion{});
  EXPECT_EQ(header.Reserved.Get(), 0u);
  EXPECT_FALSE(header.IsComplete());
  EXPECT_THAT(Log().Messages(),
              testing::ElementsAre(
                  "* Warning: A chunk has been skipped since the chunk "
                  "identifier was wrong. It was supposed to be "
                  "\"$ORV_FILE_HEADER\" but it is \"$ORV_MESH\"."));
}

TEST_F(Chunk, ABadStreamIsNeitherReadNorWritten) {
  CORVFileHeader header;
  modelsamples::FillFileHeader(header);
  const std::string bytes = WriteChunk(header);
  std::istringstream in(bytes);
  in.setstate(std::ios::badbit);
  CORVFileHeader read;
  EXPECT_FALSE(read.Read(in, kGreatestVersion));
  EXPECT_EQ(read.Version.Get(), SVersion{});
  // Positions cannot be queried while the stream is bad, so the flag is cleared first.
  in.clear();
  EXPECT_EQ(in.tellg(), std::streampos(0));

  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_FALSE(header.Write(out, kGreatestVersion));
  out.clear();
  EXPECT_EQ(out.str(), "");
  EXPECT_THAT(Log().Messages(), testing::IsEmpty());
}

TEST_F(Chunk, WriteFillsInTheSizeAndEndsBehindThePayload) {
  CORVFileHeader header;
  modelsamples::FillFileHeader(header);
  std::ostringstream out;
  out << "lead";
  ASSERT_TRUE(header.Write(out, kGreatestVersion));
  // The tail must land behind the payload. Had Write left the position at the size field, this
  // would overwrite the chunk.
  out << "tail";
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 4 + 17 + 4 + 20 + 4u);
  EXPECT_EQ(bytes.substr(4, 17), std::string("$ORV_FILE_HEADER", 17));
  EXPECT_EQ(SizeField(bytes.substr(4), 16), 20u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "tail");
  // The size covers the payload alone, without the 21 bytes of tag, zero and size field.
  EXPECT_EQ(header.GetSize(kGreatestVersion), 20u);
}

TEST_F(Chunk, AShortChunkIsReadUpToItsEndWithAWarning) {
  CORVFileHeader header;
  modelsamples::FillFileHeader(header);
  std::string bytes = WriteChunk(header);
  // Declare 14 bytes: the version and half of the reserved number.
  const std::uint32_t size = 14;
  // Offset 17 is the size field, behind 16 tag characters and the zero.
  std::memcpy(bytes.data() + 17, &size, 4);
  bytes += "next";
  std::istringstream stream(bytes);
  CORVFileHeader read;
  // True means the chunk was consumed; only IsComplete tells whether all data sets were filled.
  EXPECT_TRUE(read.Read(stream, kGreatestVersion));
  EXPECT_FALSE(read.IsComplete());
  EXPECT_EQ(stream.tellg(), std::streampos(17 + 4 + 14));
  EXPECT_EQ(read.Version.Get(), modelsamples::kSampleVersion);
  // Two of its four bytes were present, yet no half-read number is stored.
  EXPECT_EQ(read.Reserved.Get(), 0u);
  EXPECT_EQ(read.Unused3.Get(), 0u);
  EXPECT_THAT(Log().Messages(),
              testing::ElementsAre(TooSmallWarning("$ORV_FILE_HEADER")));
}

TEST_F(Chunk, AnOversizeChunkIsSkippedToItsEnd) {
  CORVFileHeader header;
  modelsamples::FillFileHeader(header);
  std::string bytes = WriteChunk(header);
  const std::uint32_t size = 20 + 6;
  std::memcpy(bytes.data() + 17, &size, 4);
  bytes += "extra!next";
  std::istringstream stream(bytes);
  CORVFileHeader read;
  EXPECT_TRUE(read.Read(stream, kGreatestVersion));
  EXPECT_TRUE(read.IsComplete());
  // The declared 26 bytes include "extra!", so reading resumes at "next". Surplus payload is no
  // error and gives no warning.
  EXPECT_EQ(stream.tellg(), std::streampos(17 + 4 + 26));
  EXPECT_EQ(read.Unused3.Get(), 77u);
  EXPECT_THAT(Log().Messages(), testing::IsEmpty());
}

TEST_F(Chunk, MaterialVersionsSelectDataSetsNineAndTen) {
  // 9.5 and 10.5 come from the written material. 1.0 and 1.15 are what a fresh material keeps when
  // the version leaves the data set out.
  const struct {
    SVersion version;
    float nine;
    float ten;
  } cases[] = {{{2, 0, 5}, 9.5f, 1.15f},
               {{2, 1, 0}, 9.5f, 10.5f},
               {{2, 2, 0}, 1.0f, 1.15f}};
  CORVMaterial material;
  modelsamples::FillMaterial(material);
  for (const auto &c : cases) {
    const std::string bytes = WriteChunk(material, c.version);
    std::istringstream stream(bytes);
    CORVMaterial read;
    ASSERT_TRUE(read.Read(stream, c.version));
    EXPECT_TRUE(read.IsComplete());
    EXPECT_EQ(read.Unused9.Get(), c.nine) << FormatVersion(c.version);
    EXPECT_EQ(read.Unused10.Get(), c.ten) << FormatVersion(c.version);
    EXPECT_EQ(read.Unused21.Get(), true);
    // Writing under the same version leaves out the same data sets, so the bytes match.
    EXPECT_EQ(WriteChunk(read, c.version), bytes);
  }
  // 2.0.5 holds data set 9 only: 4 bytes less than 2.1.0, 4 more than 2.2.0.
  EXPECT_EQ(material.GetSize(SVersion{2, 1, 0}),
            material.GetSize(SVersion{2, 0, 5}) + 4);
  EXPECT_EQ(material.GetSize(SVersion{2, 0, 5}),
            material.GetSize(SVersion{2, 2, 0}) + 4);
  EXPECT_THAT(Log().Messages(), testing::IsEmpty());
}

TEST_F(Chunk, ABoolByteOtherThanOneReadsAsTrue) {
  CORVTexture texture;
  modelsamples::FillTexture(texture, false);
  std::string bytes = WriteChunk(texture);
  const std::size_t flag = 13 + 4; // the first payload byte
  ASSERT_EQ(bytes[flag], '\x01');
  bytes[flag] = '\x02';
  std::istringstream stream(bytes);
  CORVTexture read;
  ASSERT_TRUE(read.Read(stream, modelsamples::kSampleVersion));
  EXPECT_TRUE(read.IsComplete());
  EXPECT_EQ(read.HasTexture.Get(), true);
  EXPECT_EQ(read.FileNames[0].Get(), "*Stone.png");
  // The flag is written back as 1, not as the 2 that was read, so the expected bytes are restored
  // first.
  bytes[flag] = '\x01';
  EXPECT_EQ(WriteChunk(read), bytes);
  EXPECT_THAT(Log().Messages(), testing::IsEmpty());
}

TEST_F(Chunk, AChunkCutInsideItsHeadIsNotRead) {
  CORVFileHeader header;
  modelsamples::FillFileHeader(header);
  const std::string bytes = WriteChunk(header);
  // The head has 21 bytes: these cuts leave nothing, half a tag, no size, and a size one byte
  // short.
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{8}, std::size_t{17}, std::size_t{20}}) {
    std::istringstream stream(bytes.substr(0, length));
    CORVFileHeader read;
    EXPECT_FALSE(read.Read(stream, kGreatestVersion)) << length;
    EXPECT_FALSE(read.IsComplete());
    EXPECT_EQ(read.Version.Get(), SVersion{});
  }
  // Unlike a short payload, a short head fails the read without a warning.
  EXPECT_THAT(Log().Messages(), testing::IsEmpty());
}

namespace {

// Takes at most a fixed number of bytes, then fails.
class CShortBuffer : public std::streambuf {
public:
  explicit CShortBuffer(std::size_t room) : m_room(room) {}

protected:
  // No put area is set, so every byte arrives here. Returning eof makes the stream go bad.
  int_type overflow(int_type c) override {
    if (m_room == 0 || traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::eof();
    --m_room;
    return c;
  }

private:
  std::size_t m_room;
};

} // namespace

TEST_F(Chunk, WriteReportsAStreamThatFailed) {
  CORVFileHeader header;
  modelsamples::FillFileHeader(header);
  // Ten bytes of room run out inside the 17 bytes of tag and zero, so the failure comes before any
  // payload.
  CShortBuffer buffer(10);
  std::ostream stream(&buffer);
  EXPECT_FALSE(header.Write(stream, kGreatestVersion));
}
