// RawArchiveDataTest.cpp: raw element blocks read from plain archives in
// growing chunks and from archives that know their stream's size in one
// piece, and claims beyond the stream refused either way.
#include "persistence/RawArchiveData.h"

#include "persistence/BoundedBinaryIArchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An archive holding `count` 32-bit elements 0, 7, 14, ... as raw bytes.
std::string ArchiveOf(std::uint32_t count) {
  std::vector<std::uint32_t> elements(count);
  for (std::uint32_t i = 0; i < count; ++i)
    elements[i] = 7 * i;
  std::ostringstream bytes;
  {
    boost::archive::binary_oarchive archive(bytes);
    if (count != 0)
      archive.save_binary(elements.data(), count * sizeof(std::uint32_t));
  }
  return bytes.str();
}

// Reads `claimed` elements from the archive of `held`, through a plain
// archive or one that knows the stream's size; the elements read, or
// nothing when the read threw Boost's archive_exception.
std::unique_ptr<std::vector<std::uint32_t>>
Read(std::uint32_t held, std::uint32_t claimed, bool bounded) {
  const std::string bytes = ArchiveOf(held);
  std::istringstream stream(bytes);
  std::unique_ptr<boost::archive::binary_iarchive> archive;
  if (bounded)
    archive = std::make_unique<CBoundedBinaryIArchive>(stream, bytes.size());
  else
    archive = std::make_unique<boost::archive::binary_iarchive>(stream);
  std::unique_ptr<std::uint32_t[]> elements;
  try {
    elements = LoadRawElements<std::uint32_t>(*archive, claimed);
  } catch (const boost::archive::archive_exception &) {
    return nullptr;
  }
  auto read = std::make_unique<std::vector<std::uint32_t>>();
  if (elements)
    read->assign(elements.get(), elements.get() + claimed);
  return read;
}

TEST(RawArchiveData, BlocksReadWholeAndClaimsBeyondTheStreamFail) {
  // One chunk holds 2^18 32-bit elements; 600,000 take three.
  constexpr std::uint32_t kMany = 600000;
  struct SCase {
    const char *Name;
    std::uint32_t Held;
    std::uint32_t Claimed;
    bool Read;
  };
  const std::vector<SCase> cases = {
      {"nothing", 0, 0, true},
      {"a few", 5, 5, true},
      {"more than one chunk", kMany, kMany, true},
      {"fewer than held", kMany, 3, true},
      {"one more than held", kMany, kMany + 1, false},
      {"far beyond the stream", 5, 0x3FFFFFFF, false},
  };
  for (const SCase &each : cases) {
    for (const bool bounded : {false, true}) {
      SCOPED_TRACE(std::string(each.Name) + (bounded ? ", bounded" : ""));
      const auto read = Read(each.Held, each.Claimed, bounded);
      ASSERT_EQ(read != nullptr, each.Read);
      if (!read)
        continue;
      ASSERT_EQ(read->size(), each.Claimed);
      for (std::uint32_t i = 0; i < each.Claimed; ++i)
        ASSERT_EQ((*read)[i], 7 * i) << i;
    }
  }
}

struct SFileNode {
  int Value = 0;
  virtual ~SFileNode() = default;
  template <class Archive> void serialize(Archive &archive, unsigned int) {
    archive &Value;
  }
};

TEST(RawArchiveData, FileArchivesAreCheckedArchives) {
  // The archive of the vertex and index file readers is the engine's
  // checked one: a class number that Boost would use as an index unchecked
  // fails with an error naming the archive.
  std::ostringstream bytes;
  {
    boost::archive::binary_oarchive archive(bytes);
    const SFileNode *node = nullptr;
    archive << node;
  }
  std::string damaged = bytes.str();
  ASSERT_EQ(damaged.substr(damaged.size() - 2), std::string("\xff\xff", 2));
  damaged[damaged.size() - 2] = '\xfe';
  std::istringstream stream(damaged);
  CBoundedBinaryIArchive archive(stream, damaged.size());
  SFileNode *node = nullptr;
  try {
    archive >> node;
    ADD_FAILURE() << "read";
  } catch (const CArchiveBoundException &error) {
    EXPECT_STREQ(error.what(), "The binary archive holds the class number -2, "
                               "which no class can have.");
  }
  delete node;
}

} // namespace
