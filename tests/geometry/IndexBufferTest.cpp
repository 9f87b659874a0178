// IndexBufferTest.cpp: index buffer data made once for equivalent contexts
// with the source locked only meanwhile, and what the data record.
#include "geometry/IndexBuffer.h"

#include "tests/geometry/GeometryTreeSupport.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include <gtest/gtest.h>

using namespace geometrytest;

namespace {

class IndexBuffers : public GeometryTreeTest {
protected:
  // An index buffer under the parent over the source at sourcePath on the
  // device at devicePath.
  static std::unique_ptr<CIndexBuffer>
  MakeIndexBuffer(const std::string &name, const std::string &sourcePath,
                  const std::string &devicePath) {
    auto buffer = std::make_unique<CIndexBuffer>(name);
    buffer->AddReferenceString("IndexSource", sourcePath);
    buffer->AddReferenceString("Device", devicePath);
    return buffer;
  }
};

// One definition of a file source and a buffer over it, instantiated twice,
// and a second buffer component over the same file.
TEST_F(IndexBuffers, EquivalentContextsShareDataMadeOnce) {
  WriteIndexFile("mesh.idx", MakeIndexArray({4, 9, 2, 2, 9, 5}, true));
  std::vector<std::unique_ptr<CComponent>> children;
  children.push_back(MakeFileSource<CIndexFileSource>("Source", "mesh.idx"));
  children.push_back(
      MakeIndexBuffer("Buffer", "Parent/Source", "/Engine/Device"));
  children.push_back(
      MakeIndexBuffer("Other", "Parent/Source", "/Engine/Device"));
  AddInstantiatedFolder(std::move(children));
  auto *a = InstanceAs<CIndexBufferContext>("A", "Buffer");
  auto *b = InstanceAs<CIndexBufferContext>("B", "Buffer");
  auto *other = InstanceAs<CIndexBufferContext>("A", "Other");
  ASSERT_TRUE(a && b && other);
  // The buffer does not resolve its dependencies all the way down itself;
  // contexts are equivalent once they are.
  ResolveAllDependencies(a);
  ResolveAllDependencies(b);
  ASSERT_EQ(CompileFailure(a), "");
  ASSERT_EQ(CompileFailure(b), "");
  CIndexBufferContextData *data = a->GetIndexBufferData();
  ASSERT_TRUE(data);
  EXPECT_EQ(b->GetIndexBufferData(), data);
  EXPECT_TRUE(data->Indices32Bit);
  EXPECT_EQ(data->IndexCount, 6u);
  EXPECT_EQ(data->SmallestIndex, 2u);
  EXPECT_EQ(data->VertexCount, 10u);
  EXPECT_EQ(GeometryFactory("Engine")->Calls,
            std::vector<std::string>{"CreateIndexBufferData"});
  // The sources were locked only while the data was made.
  for (const char *name : {"A", "B"}) {
    auto *source = InstanceAs<CIndexSourceContext>(name, "Source");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetState(), ORVCS_RESOLVED) << name;
    EXPECT_EQ(source->GetLockCount(), 0u) << name;
  }
  EXPECT_EQ(GetSharedIndexArrayCache().GetEntryCount(), 0u);

  // Another component never shares.
  ASSERT_EQ(CompileFailure(other), "");
  EXPECT_NE(other->GetIndexBufferData(), data);
  EXPECT_EQ(GeometryFactory("Engine")->Calls.size(), 2u);

  // The data outlive the first decompile.
  a->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(a->GetIndexBufferData(), nullptr);
  EXPECT_EQ(b->GetIndexBufferData(), data);
  EXPECT_EQ(GetSharedIndexBufferCache().CountEntries(data), 1u);
  b->LowerState(ORVCS_RESOLVED);
  other->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(GetSharedIndexBufferCache().GetEntryCount(), 0u);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

// The factory throws or gives no data, or the array has no indices: the
// compile fails, the source is unlocked again and nothing stays cached.
TEST_F(IndexBuffers, FailingFactoryLeavesTheSourceUnlocked) {
  AddChildTo(*resource, std::make_unique<CFakeIndexSource>(
                            "Indices", std::vector<std::uint32_t>{0, 1, 2}));
  AddChildTo(*resource, std::make_unique<CFakeIndexSource>(
                            "NoIndices", std::vector<std::uint32_t>{}));
  AddChildTo(*engine,
             MakeIndexBuffer("Buffer", "/Resource/Indices", "/Engine/Device"));
  AddChildTo(*engine,
             MakeIndexBuffer("Empty", "/Resource/NoIndices", "/Engine/Device"));
  const std::string unknown =
      "CIndexBufferContext::DoCompile() has failed for the context at ";
  const struct {
    std::string Buffer;
    EFakeResult Result;
    std::string Expected;
  } cases[] = {
      {"Buffer", EFakeResult::Throw,
       "The fake factory failed to CreateIndexBufferData."},
      {"Buffer", EFakeResult::Null, unknown + "/Engine/Buffer"},
      {"Buffer", EFakeResult::Invalid, unknown + "/Engine/Buffer"},
      {"Empty", EFakeResult::Valid, unknown + "/Engine/Empty"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Expected);
    GeometryFactory("Engine")->Result = c.Result;
    auto *buffer = ContextAs<CIndexBufferContext>("/Engine/" + c.Buffer);
    const std::string causes = CompileFailure(buffer);
    EXPECT_NE(causes.find(c.Expected), std::string::npos) << causes;
    EXPECT_LT(buffer->GetState(), ORVCS_COMPILED);
    EXPECT_EQ(buffer->GetIndexBufferData(), nullptr);
    auto *source = buffer->GetIndexSourceContext();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetState(), ORVCS_RESOLVED);
    EXPECT_EQ(source->GetLockCount(), 0u);
    EXPECT_EQ(GetSharedIndexBufferCache().GetEntryCount(), 0u);
  }
  GeometryFactory("Engine")->Result = EFakeResult::Valid;
  EXPECT_EQ(CompileFailure(ContextAt("/Engine/Buffer")), "");
}

} // namespace
