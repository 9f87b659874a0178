// VertexSourceTest.cpp: empty sources, vertex-array files read into arrays
// that equivalent contexts share, and the errors of file sources.
#include "geometry/VertexSource.h"
#include "geometry/VertexFileSource.h"

#include "application/Stream.h"

#include "tests/geometry/GeometryTreeSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace geometrytest;

namespace {

class VertexSources : public GeometryTreeTest {};

TEST_F(VertexSources, EmptySourceGivesItsStructureWithoutVertices) {
  const CVertexStructure structure =
      MakeStructure({{0x020F, "Position"}, {0x0403, "Color"}});
  auto *source = AddChildTo(
      *resource, std::make_unique<CEmptyVertexSource>("Empty", structure));
  auto *context = ContextAs<CEmptyVertexSourceContext>("/Resource/Empty");
  ASSERT_TRUE(context);
  for (int round = 0; round < 2; ++round) {
    context->Lock();
    const CVertexArray *array = context->GetVertexArray();
    ASSERT_EQ(array, &source->GetVertexArray());
    EXPECT_TRUE(SameStructure(array->GetVertexStructure(), structure));
    EXPECT_EQ(array->GetVertexCount(), 0u);
    EXPECT_EQ(array->GetVertexData(), nullptr);
    context->Unlock();
    EXPECT_EQ(context->GetVertexArray(), nullptr);
    EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);
  }
}

// One file source definition instantiated twice: both contexts hold the
// array read by the first, also after the file changed, until both have
// let go of it.
TEST_F(VertexSources, EquivalentContextsShareOneArrayWhileEitherHoldsIt) {
  WriteVertexFile("quad.vtx", MakeQuad());
  std::vector<std::unique_ptr<CComponent>> children;
  children.push_back(MakeFileSource("Source", "quad.vtx"));
  AddInstantiatedFolder(std::move(children));
  auto *a = InstanceAs<CVertexFileSourceContext>("A", "Source");
  auto *b = InstanceAs<CVertexFileSourceContext>("B", "Source");
  ASSERT_TRUE(a && b);
  ASSERT_NE(a, b);

  a->Lock();
  const CVertexArray *shared = a->GetVertexArray();
  ASSERT_TRUE(shared);
  EXPECT_EQ(BytesOf(*shared), BytesOf(MakeQuad()));
  // The file changes while A holds the array: B gets that array, so it
  // never reads the file.
  WriteVertexFile("quad.vtx", MakeLine(3));
  b->Lock();
  EXPECT_EQ(b->GetVertexArray(), shared);
  EXPECT_EQ(GetSharedVertexArrayCache().CountEntries(shared), 2u);
  a->Unlock();
  EXPECT_EQ(a->GetVertexArray(), nullptr);
  ASSERT_EQ(b->GetVertexArray(), shared);
  EXPECT_EQ(BytesOf(*shared), BytesOf(MakeQuad()));
  b->Unlock();
  EXPECT_EQ(GetSharedVertexArrayCache().GetEntryCount(), 0u);

  // After both let go, a lock reads the file anew.
  a->Lock();
  ASSERT_TRUE(a->GetVertexArray());
  EXPECT_EQ(BytesOf(*a->GetVertexArray()), BytesOf(MakeLine(3)));
  a->Unlock();
  EXPECT_EQ(GetSharedVertexArrayCache().GetEntryCount(), 0u);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

TEST_F(VertexSources, FileSourceWithoutPathHasNoStream) {
  CVertexFileSource *source = AddFileSource("NoFile", "");
  EXPECT_EQ(FindChild(source, "File"), nullptr);
  auto *context = ContextAs<CVertexFileSourceContext>("/Resource/NoFile");
  ASSERT_TRUE(context);
  const std::string causes = LockFailure(context);
  EXPECT_NE(causes.find("No context is bound at File"), std::string::npos)
      << causes;
  EXPECT_EQ(context->GetVertexArray(), nullptr);
}

// Each failure names the source and its stream, releases the stream and
// leaves nothing in the cache.
TEST_F(VertexSources, UnreadableFilesFailAndLeaveNothingBehind) {
  WriteVertexFile("quad.vtx", MakeQuad());
  const std::vector<std::uint8_t> quad = ReadBytes("quad.vtx");
  std::vector<std::uint8_t> cut = quad;
  cut.resize(cut.size() - 10);
  WriteBytes("Cut", cut);
  // The vertex count, 4 bytes before the 48 vertex bytes, claims more
  // than 2^32 bytes.
  std::vector<std::uint8_t> huge = quad;
  std::fill_n(huge.end() - 52, 4, 0xFF);
  WriteBytes("Huge", huge);
  WriteBytes("Garbage", {'n', 'o', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
  WriteVertexFile("Empty", CVertexArray(MakeStructure({{0x010F, "X"}}), 0));

  const std::string readFailure = " could not be read as a vertex array";
  struct SCase {
    const char *Name;
    std::vector<std::string> Expected;
  };
  const std::vector<SCase> cases = {
      {"Cut",
       {"Failed to compile the vertex file source context at /Resource/Cut.",
        "Reason: The file provided by the context at /Resource/Cut/File" +
            readFailure + ": input stream error."}},
      {"Huge",
       {"Failed to compile the vertex file source context at /Resource/Huge.",
        "Reason: The file provided by the context at /Resource/Huge/File" +
            readFailure + ".",
        "more than 4294967295 bytes."}},
      {"Garbage",
       {"Failed to compile the vertex file source context at "
        "/Resource/Garbage.",
        "/Resource/Garbage/File" + readFailure + ": invalid signature."}},
      {"Missing",
       {"Failed to acquire a lock on the context at /Resource/Missing/File.",
        "Failed to compile the context at /Resource/Missing."}},
      {"Empty",
       {"CVertexFileSourceContext::DoCompile() has failed for the context "
        "at /Resource/Empty for an unknown reason."}},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Name);
    AddFileSource(each.Name, each.Name);
    auto *context = ExpectFileSourceLockFailure<CVertexFileSourceContext>(
        each.Name, each.Expected);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->GetVertexArray(), nullptr);
    EXPECT_EQ(GetSharedVertexArrayCache().GetEntryCount(), 0u);
  }
}

} // namespace
