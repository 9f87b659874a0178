// IndexArrayTest.cpp: index ranges, resizing and widening of index arrays,
// and the index-array file with the checks of its reader.
#include "geometry/IndexArray.h"

#include "tests/render/fakes/FakeGeometrySources.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks index arrays in memory first and then their saved bytes. MakeIndexArray builds an array
// of either width from 32-bit values and IndexValues turns it back into such values, so both
// widths share the same expectations. The file tests go through Save and Load, and they count
// positions from the end of the bytes, because the archive puts a header of its own in front.
typedef std::vector<std::uint8_t> CBytes;

// With four indices, the range from 4 to 0xFFFFFFFF has its end cut to 4 and is empty, while [1,
// 2) holds just the index 2. The value 0x80000000 must come out as the greatest, where a signed
// comparison would make it the smallest.
TEST(IndexArray, RangesClampEndThenBeginAndCompareUnsigned) {
  struct SCase {
    std::vector<std::uint32_t> Indices;
    bool Is32Bit;
    std::uint32_t Begin;
    std::uint32_t End;
    bool Found;
    std::uint32_t Smallest;
    std::uint32_t Greatest;
  };
  const std::vector<SCase> cases = {
      {{5, 2, 9, 2}, false, 0, 0xFFFFFFFF, true, 2, 9},
      {{5, 2, 9, 2}, false, 4, 0xFFFFFFFF, false, 77, 88},
      {{5, 2, 9, 2}, false, 1, 2, true, 2, 2},
      {{5, 2, 9, 2}, false, 3, 1, false, 77, 88},
      {{5, 2, 9, 2}, false, 9, 12, false, 77, 88},
      {{0x80000000, 1}, true, 0, 0xFFFFFFFF, true, 1, 0x80000000},
      {{0xFFFF, 0}, false, 0, 2, true, 0, 0xFFFF},
      {{}, false, 0, 0xFFFFFFFF, false, 77, 88},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(testing::PrintToString(each.Indices) + " [" +
                 std::to_string(each.Begin) + ", " + std::to_string(each.End) +
                 ")");
    const CIndexArray array = MakeIndexArray(each.Indices, each.Is32Bit);
    // Neither 77 nor 88 occurs in the arrays, so finding them afterwards proves that a range
    // without indices leaves both outputs untouched.
    std::uint32_t smallest = 77;
    std::uint32_t greatest = 88;
    EXPECT_EQ(array.GetIndexRange(smallest, greatest, each.Begin, each.End),
              each.Found);
    EXPECT_EQ(smallest, each.Smallest);
    EXPECT_EQ(greatest, each.Greatest);
  }
}

TEST(IndexArray, OnlyTheAccessorOfTheArraysWidthGivesIndices) {
  // A default array counts as 16 bits wide, but having no indices it gives null for that width
  // too.
  const CIndexArray empty;
  EXPECT_FALSE(empty.Is32Bit());
  EXPECT_EQ(empty.GetCount(), 0u);
  EXPECT_EQ(empty.Get16BitIndices(), nullptr);
  EXPECT_EQ(empty.Get32BitIndices(), nullptr);
  const CIndexArray narrow = MakeIndexArray({1, 2}, false);
  EXPECT_NE(narrow.Get16BitIndices(), nullptr);
  EXPECT_EQ(narrow.Get32BitIndices(), nullptr);
  const CIndexArray wide = MakeIndexArray({1, 2}, true);
  EXPECT_EQ(wide.Get16BitIndices(), nullptr);
  EXPECT_NE(wide.Get32BitIndices(), nullptr);
}

TEST(IndexArray, ResizeKeepsIndicesOnlyWhenNothingChanges) {
  CIndexArray array = MakeIndexArray({7, 8, 9}, false);
  // Kept to show that a resize to the same count and width does not even replace the storage. It
  // must not be read once the width has changed.
  const std::uint16_t *buffer = array.Get16BitIndices();
  array.Resize(3, false);
  EXPECT_EQ(array.Get16BitIndices(), buffer);
  EXPECT_EQ(IndexValues(array), (std::vector<std::uint32_t>{7, 8, 9}));

  // The count stays and only the width changes, which already gives up the old indices; hence the
  // values are not compared from here on.
  array.Resize(3, true);
  EXPECT_TRUE(array.Is32Bit());
  EXPECT_EQ(array.Get16BitIndices(), nullptr);
  ASSERT_NE(array.Get32BitIndices(), nullptr);
  array.Resize(5, true);
  EXPECT_EQ(array.GetCount(), 5u);
  EXPECT_NE(array.Get32BitIndices(), nullptr);
  array.Resize(0, true);
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_EQ(array.Get32BitIndices(), nullptr);
}

TEST(IndexArray, WideningKeepsTheValues) {
  // 0xFFFF has to become 65535, not 0xFFFFFFFF as a sign extension would make it.
  CIndexArray array = MakeIndexArray({0xFFFF, 0, 17}, false);
  array.ConvertTo32Bit();
  EXPECT_TRUE(array.Is32Bit());
  EXPECT_EQ(array.Get16BitIndices(), nullptr);
  EXPECT_EQ(IndexValues(array), (std::vector<std::uint32_t>{0xFFFF, 0, 17}));
}

CBytes Save(const CIndexArray &array) {
  std::ostringstream stream;
  {
    // The inner block destroys the archive before the stream is read, so that everything it wrote
    // has arrived there.
    boost::archive::binary_oarchive archive(stream);
    SaveCIndexArrayBinary(archive, array);
  }
  const std::string text = stream.str();
  return CBytes(text.begin(), text.end());
}

void Load(const CBytes &bytes, CIndexArray &array) {
  std::istringstream stream(std::string(bytes.begin(), bytes.end()));
  boost::archive::binary_iarchive archive(stream);
  LoadCIndexArrayBinary(archive, array);
}

// The count must not exceed the size, or the iterator would start before the first byte.
CBytes Tail(const CBytes &bytes, std::size_t count) {
  return CBytes(bytes.end() - static_cast<std::ptrdiff_t>(count), bytes.end());
}

TEST(IndexArrayFile, HoldsFlagCountAndRawIndicesAndReadsBack) {
  struct SCase {
    bool Is32Bit;
    CBytes Ending;
  };
  const std::vector<std::uint32_t> values = {0, 1, 2, 0x0102, 1, 0xFFFF};
  // The narrow ending has 1 byte of flag, 4 of count and 6 times 2 of indices, 17 in all; the wide
  // one has 1 + 4 + 24 = 29. The value 0x0102 appears as 2, 1, low byte first.
  const std::vector<SCase> cases = {
      {false, {0x00, 6, 0, 0, 0, 0, 0, 1, 0, 2, 0, 2, 1, 1, 0, 0xFF, 0xFF}},
      {true, {0x01, 6, 0, 0, 0, 0, 0, 0, 0, 1, 0,    0,    0, 2, 0,
              0,    0, 2, 1, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0}},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Is32Bit);
    const CIndexArray array = MakeIndexArray(values, each.Is32Bit);
    const CBytes bytes = Save(array);
    // Strictly greater because of the archive header, and needed before Tail may step back that
    // far.
    ASSERT_GT(bytes.size(), each.Ending.size());
    EXPECT_EQ(Tail(bytes, each.Ending.size()), each.Ending);
    CIndexArray read;
    Load(bytes, read);
    EXPECT_EQ(read.Is32Bit(), each.Is32Bit);
    EXPECT_EQ(IndexValues(read), values);
  }
}

TEST(IndexArrayFile, AnyNonZeroFlagMeansThirtyTwoBits) {
  CBytes bytes = Save(MakeIndexArray({3, 4}, true));
  // Two wide indices take 8 bytes and the count 4, so the flag is the 13th byte from the end.
  bytes[bytes.size() - 13] = 2;
  CIndexArray read;
  Load(bytes, read);
  EXPECT_TRUE(read.Is32Bit());
  EXPECT_EQ(IndexValues(read), (std::vector<std::uint32_t>{3, 4}));
}

// A failed read leaves the array as it was.
TEST(IndexArrayFile, ShortDataFailsAndKeepsNothing) {
  const CBytes good = Save(MakeIndexArray({1, 2, 3}, false));
  struct SCase {
    std::string Title;
    CBytes Bytes;
  };
  // The three narrow indices take 6 bytes and the count the 4 before them, so the count starts 10
  // bytes from the end.
  CBytes huge = good;
  // The count claims 2^32 - 1 indices.
  std::fill_n(huge.end() - 10, 4, 0xFF);
  // Cuts the 6 bytes of indices and 2 of the 4 bytes of the count.
  CBytes cutHeader(good.begin(), good.end() - 8);
  const std::vector<SCase> cases = {
      {"count beyond the data", huge},
      {"indices cut", CBytes(good.begin(), good.end() - 1)},
      {"count cut", cutHeader},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Title);
    // Differs from the file in width, count and values, so even a partly applied read would show.
    CIndexArray array = MakeIndexArray({9, 8}, true);
    EXPECT_THROW(Load(each.Bytes, array), boost::archive::archive_exception);
    EXPECT_TRUE(array.Is32Bit());
    EXPECT_EQ(IndexValues(array), (std::vector<std::uint32_t>{9, 8}));
  }
}

} // namespace
