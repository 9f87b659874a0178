// IndexSourceTest.cpp: index-array files read into arrays that equivalent
// contexts share, and the errors of index file sources.
#include "geometry/IndexFileSource.h"

#include "application/Stream.h"

#include "tests/geometry/GeometryTreeSupport.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include <gtest/gtest.h>

using namespace geometrytest;

namespace {

class IndexSources : public GeometryTreeTest {};

// One file source definition instantiated twice: both contexts hold the
// array read by the first, also after the file changed, until both have
// let go of it.
TEST_F(IndexSources, EquivalentContextsShareOneArrayWhileEitherHoldsIt) {
  const std::vector<std::uint32_t> first = {0, 1, 2, 2, 1, 3};
  WriteIndexFile("mesh.idx", MakeIndexArray(first, false));
  std::vector<std::unique_ptr<CComponent>> children;
  children.push_back(MakeFileSource<CIndexFileSource>("Source", "mesh.idx"));
  AddInstantiatedFolder(std::move(children));
  auto *a = InstanceAs<CIndexFileSourceContext>("A", "Source");
  auto *b = InstanceAs<CIndexFileSourceContext>("B", "Source");
  ASSERT_TRUE(a && b);
  ASSERT_NE(a, b);

  a->Lock();
  const CIndexArray *shared = a->GetIndexArray();
  ASSERT_TRUE(shared);
  EXPECT_EQ(IndexValues(*shared), first);
  // B never reads the changed file: it shares A's array.
  WriteIndexFile("mesh.idx", MakeIndexArray({5, 6, 7}, true));
  b->Lock();
  EXPECT_EQ(b->GetIndexArray(), shared);
  EXPECT_EQ(GetSharedIndexArrayCache().CountEntries(shared), 2u);
  a->Unlock();
  EXPECT_EQ(a->GetIndexArray(), nullptr);
  ASSERT_EQ(b->GetIndexArray(), shared);
  EXPECT_EQ(IndexValues(*shared), first);
  b->Unlock();
  EXPECT_EQ(GetSharedIndexArrayCache().GetEntryCount(), 0u);

  // After both let go, a lock reads the file anew.
  a->Lock();
  ASSERT_TRUE(a->GetIndexArray());
  EXPECT_TRUE(a->GetIndexArray()->Is32Bit());
  EXPECT_EQ(IndexValues(*a->GetIndexArray()),
            (std::vector<std::uint32_t>{5, 6, 7}));
  a->Unlock();
  EXPECT_EQ(GetSharedIndexArrayCache().GetEntryCount(), 0u);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

TEST_F(IndexSources, FileSourceWithoutPathHasNoStream) {
  auto *source = AddFileSource<CIndexFileSource>("NoFile", "");
  EXPECT_EQ(FindChild(source, "File"), nullptr);
  auto *context = ContextAs<CIndexFileSourceContext>("/Resource/NoFile");
  ASSERT_TRUE(context);
  const std::string causes = LockFailure(context);
  EXPECT_NE(causes.find("No context is bound at File"), std::string::npos)
      << causes;
  EXPECT_EQ(context->GetIndexArray(), nullptr);
}

// Each failure names the source and its stream, releases the stream and
// leaves nothing in the cache.
TEST_F(IndexSources, UnreadableFilesFailAndLeaveNothingBehind) {
  WriteIndexFile("mesh.idx", MakeIndexArray({0, 1, 2}, false));
  const std::vector<std::uint8_t> good = ReadBytes("mesh.idx");
  WriteBytes("Cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1));
  // The count, before the 6 index bytes, claims 2^32 - 1 indices.
  std::vector<std::uint8_t> huge = good;
  std::fill_n(huge.end() - 10, 4, 0xFF);
  WriteBytes("Huge", huge);
  WriteBytes("Header",
             std::vector<std::uint8_t>(good.begin(), good.begin() + 9));
  WriteIndexFile("Empty", CIndexArray());

  const std::string readFailure = " could not be read as an index array";
  struct SCase {
    const char *Name;
    std::vector<std::string> Expected;
  };
  const std::vector<SCase> cases = {
      {"Cut",
       {"Failed to compile the index file source context at /Resource/Cut.",
        "Reason: The file provided by the context at /Resource/Cut/File" +
            readFailure + ": input stream error."}},
      {"Huge",
       {"Failed to compile the index file source context at /Resource/Huge.",
        "/Resource/Huge/File" + readFailure + ": input stream error."}},
      {"Header",
       {"Failed to compile the index file source context at "
        "/Resource/Header.",
        "/Resource/Header/File" + readFailure + ": invalid signature."}},
      {"Missing",
       {"Failed to acquire a lock on the context at /Resource/Missing/File.",
        "Failed to compile the context at /Resource/Missing."}},
      {"Empty",
       {"CIndexFileSourceContext::DoCompile() has failed for the context "
        "at /Resource/Empty for an unknown reason."}},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Name);
    AddFileSource<CIndexFileSource>(each.Name, each.Name);
    auto *context = ExpectFileSourceLockFailure<CIndexFileSourceContext>(
        each.Name, each.Expected);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->GetIndexArray(), nullptr);
    EXPECT_EQ(GetSharedIndexArrayCache().GetEntryCount(), 0u);
  }
}

} // namespace
