// ChunkConstructionStackTest.cpp: data sets join the chunk under
// construction, nested chunks collect their own, and a chunk class without
// CChunkEnd is reported when the stack is released.
#include "model/Chunk.h"
#include "model/DataSet.h"
#include "model/ORVMaterial.h"

#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

class CUnfinishedChunk : public CChunk {
public:
  const char *GetIdentifier() const override { return "$TEST_UNFINISHED"; }
  CSimpleDataSet<std::uint32_t> Value;
  // No CChunkEnd.
};

class ChunkConstructionStack : public testsupport::LogCaptureTest {};

} // namespace

TEST_F(ChunkConstructionStack, NestedChunksCollectTheirOwnDataSets) {
  const CORVMaterial material;
  ASSERT_EQ(material.GetDataSets().size(), 21u);
  EXPECT_EQ(material.GetDataSets()[0], &material.MaterialIndex);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(material.GetDataSets()[12 + i], &material.Textures[i]) << i;
  EXPECT_EQ(material.GetDataSets()[20], &material.Unused21);
  EXPECT_EQ(material.Textures[7].Get().GetDataSets().size(), 12u);
  EXPECT_TRUE(GetChunkConstructionStack().empty());
  EXPECT_THAT(Log().Messages(), testing::IsEmpty());
}

TEST_F(ChunkConstructionStack, AMissingChunkEndIsReportedOnRelease) {
  {
    const CUnfinishedChunk unfinished;
    EXPECT_EQ(unfinished.GetDataSets().size(), 1u);
    EXPECT_EQ(GetChunkConstructionStack().size(), 1u);
    ReleaseChunkConstructionStack();
  }
  EXPECT_THAT(
      Log().Messages(),
      testing::ElementsAre("* Warning: 1 instances of CChunkEnd are missing. "
                           "Please make sure that all classes derived from "
                           "CChunk have an instance of CChunkEnd as last "
                           "member."));
  // A new stack serves the next chunk.
  EXPECT_TRUE(GetChunkConstructionStack().empty());
  const CORVMaterial material;
  EXPECT_EQ(material.GetDataSets().size(), 21u);
  EXPECT_TRUE(GetChunkConstructionStack().empty());
}
