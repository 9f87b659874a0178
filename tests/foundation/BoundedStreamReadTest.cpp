// BoundedStreamReadTest.cpp: reading a stream at most so far.
#include "foundation/BoundedStreamRead.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(BoundedStreamRead, AReadUpToALimitStopsThere) {
  // Within the limit, at it and past it; the stream is left at its start.
  const struct {
    std::size_t limit;
    bool longer;
  } cases[] = {{11, false}, {10, false}, {9, true}, {0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.limit);
    std::istringstream stream("0123456789");
    bool longer = !c.longer;
    const auto bytes = ReadStreamUpTo<std::string>(stream, c.limit, &longer);
    EXPECT_EQ(longer, c.longer);
    if (!c.longer) {
      EXPECT_EQ(bytes, "0123456789");
    }
    EXPECT_EQ(stream.tellg(), 0);
  }
  // A file that says it is longer (1 GiB, sparse) is not read at all.
  testsupport::TempDir dir;
  const std::string path = dir.File("Huge.ttf");
  std::ofstream(path).close();
  std::filesystem::resize_file(path, std::uint64_t{1} << 30);
  std::ifstream file(path, std::ios::binary);
  const auto start = std::chrono::steady_clock::now();
  bool longer = false;
  const auto bytes =
      ReadStreamUpTo<std::vector<unsigned char>>(file, 64 << 20, &longer);
  EXPECT_TRUE(longer);
  EXPECT_TRUE(bytes.empty());
  EXPECT_LT(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count(),
      0.2);
}

} // namespace
