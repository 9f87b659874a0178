// IndexBufferContextDataTest.cpp: what index buffer data take from their
// array.
#include "render/IndexBufferContextData.h"

#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include <gtest/gtest.h>

namespace {

// Checks that InitIndexRange takes the index width, index count, smallest index and vertex count
// from an array and reports whether it found a range.
TEST(IndexBufferContextData, InitIndexRangeTakesWidthCountAndRange) {
  struct SCase {
    std::vector<std::uint32_t> Indices;
    bool Is32Bit;
    bool Found;
    bool Indices32Bit;
    std::uint32_t Smallest;
    std::uint32_t VertexCount;
  };
  // The vertex count is the largest index plus one, so 9 gives 10, but 0xFFFFFFFF stays as it is
  // because adding one would wrap to 0. An empty array finds no range.
  const std::vector<SCase> cases = {
      {{4, 9, 2}, false, true, false, 2, 10},
      {{4, 9, 2}, true, true, true, 2, 10},
      {{}, true, false, false, 0, 0},
      {{7, 0xFFFFFFFF}, true, true, true, 7, 0xFFFFFFFF},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(testing::PrintToString(each.Indices));
    CFakeIndexBufferData data;
    // No case expects 55 or 66, so a field left unwritten shows up, even for the empty array.
    data.SmallestIndex = 55;
    data.VertexCount = 66;
    EXPECT_EQ(InitIndexRange(data, MakeIndexArray(each.Indices, each.Is32Bit)),
              each.Found);
    EXPECT_EQ(data.Indices32Bit, each.Indices32Bit);
    EXPECT_EQ(data.IndexCount, each.Indices.size());
    EXPECT_EQ(data.SmallestIndex, each.Smallest);
    EXPECT_EQ(data.VertexCount, each.VertexCount);
  }
}

} // namespace
