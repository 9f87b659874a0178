// VertexBufferTest.cpp: vertex buffer data made once for equivalent
// contexts with the source locked only meanwhile, vertex buffer
// collections with their device check and smallest count, and the empty
// geometry stream data.
#include "geometry/VertexBuffer.h"
#include "geometry/EmptyGeometryStreamData.h"

#include "render/VertexBufferCollection.h"

#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/geometry/GeometryTreeSupport.h"

#include <gtest/gtest.h>

using namespace geometrytest;

namespace {

class VertexBuffers : public GeometryTreeTest {
protected:
  CVertexBufferContext *BufferAt(const std::string &path) {
    return ContextAs<CVertexBufferContext>(path);
  }
};

// One definition of a file source and a buffer over it, instantiated twice.
TEST_F(VertexBuffers, EquivalentContextsShareDataMadeOnce) {
  WriteVertexFile("quad.vtx", MakeQuad());
  // Not used until the source is switched to it further down. Its 5 vertices against the quad's 6
  // show which file the data came from.
  WriteVertexFile("line.vtx", MakeLine(5));
  std::vector<std::unique_ptr<CComponent>> children;
  children.push_back(MakeFileSource("Source", "quad.vtx"));
  // The source path is relative, so the buffer in each instance finds the source beside it. The
  // device path is absolute, so both instances share one device.
  children.push_back(
      MakeVertexBuffer("Buffer", "Parent/Source", "/Engine/Device"));
  AddInstantiatedFolder(std::move(children));
  auto *a = InstanceAs<CVertexBufferContext>("A", "Buffer");
  auto *b = InstanceAs<CVertexBufferContext>("B", "Buffer");
  ASSERT_TRUE(a && b);
  // The first compile makes the data and the second has to find it, which the equal pointers and
  // the single factory call below confirm.
  ASSERT_EQ(a->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  ASSERT_EQ(b->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  CVertexBufferContextData *data = a->GetVertexBufferData();
  ASSERT_TRUE(data);
  EXPECT_EQ(b->GetVertexBufferData(), data);
  EXPECT_EQ(data->VertexCount, 6u);
  EXPECT_TRUE(
      SameStructure(data->VertexStructure, MakeQuad().GetVertexStructure()));
  EXPECT_EQ(GeometryFactory("Engine")->Calls,
            std::vector<std::string>{"CreateVertexBufferData"});
  // The sources were locked only while the data was made.
  for (const char *name : {"A", "B"}) {
    auto *source = InstanceAs<CLockableContext>(name, "Source");
    ASSERT_TRUE(source);
    // A lock kept after the compile would show here as a higher state or a count above 0. With
    // both sources unlocked, the cache of vertex arrays must be empty too.
    EXPECT_EQ(source->GetState(), ORVCS_RESOLVED) << name;
    EXPECT_EQ(source->GetLockCount(), 0u) << name;
  }
  EXPECT_EQ(GetSharedVertexArrayCache().GetEntryCount(), 0u);

  // A new file for the source makes both buffers compile again, with new
  // data.
  auto *stream = dynamic_cast<CFileStream<1> *>(ResolveComponentPath(
      root.get(), CComponentPath("/Definition/Folder/Source/File")));
  ASSERT_TRUE(stream);
  // The change is made in the definition, not in an instance, so it has to reach the contexts
  // under both A and B.
  stream->SetFilePath("line.vtx");
  EXPECT_EQ(a->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(b->GetState(), ORVCS_RESOLVED);
  // Both buffers fell back to resolved and let go of the old data, so its entry is gone before
  // anything compiles again.
  EXPECT_EQ(GetSharedVertexBufferCache().GetEntryCount(), 0u);
  ASSERT_EQ(a->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  ASSERT_EQ(b->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  EXPECT_EQ(a->GetVertexBufferData(), b->GetVertexBufferData());
  EXPECT_EQ(a->GetVertexBufferData()->VertexCount, 5u);
  // The calls add up over the whole test: one for the quad and one for the line, each shared by
  // both buffers.
  EXPECT_EQ(GeometryFactory("Engine")->Calls.size(), 2u);

  // The entry lives as long as one context still uses it: lowering the first buffer leaves it in
  // place, lowering the second removes it.
  a->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(GetSharedVertexBufferCache().GetEntryCount(), 1u);
  b->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(GetSharedVertexBufferCache().GetEntryCount(), 0u);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

// The factory throws or gives no data: the compile fails, the source is
// unlocked again and nothing stays in the caches.
TEST_F(VertexBuffers, FailingFactoryLeavesTheSourceUnlocked) {
  WriteVertexFile("quad.vtx", MakeQuad());
  AddFileSource("Quad", "quad.vtx");
  AddVertexBuffer(*engine, "Buffer", "/Resource/Quad", "/Engine/Device");
  CVertexBufferContext *buffer = BufferAt("/Engine/Buffer");
  auto *source = ContextAs<CVertexFileSourceContext>("/Resource/Quad");
  ASSERT_TRUE(buffer && source);
  // Used for the null and the invalid result alike: neither brings a message of its own, unlike
  // the exception.
  const std::string unknown =
      "CVertexBufferContext::DoCompile() has failed for the context at "
      "/Engine/Buffer for an unknown reason.";
  const struct {
    EFakeResult Result;
    std::string Expected;
  } cases[] = {
      {EFakeResult::Throw,
       "The fake factory failed to CreateVertexBufferData."},
      {EFakeResult::Null, unknown},
      {EFakeResult::Invalid, unknown},
  };
  // The same buffer is compiled in every round, so each failure must also leave it fit for the
  // next attempt.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Expected);
    GeometryFactory("Engine")->Result = c.Result;
    const std::string causes = CompileFailure(buffer);
    EXPECT_NE(causes.find(c.Expected), std::string::npos) << causes;
    EXPECT_LT(buffer->GetState(), ORVCS_COMPILED);
    EXPECT_EQ(buffer->GetVertexBufferData(), nullptr);
    // The source has to be locked to make the data, so these two checks show that the lock is
    // given back on each way of failing, the exception included.
    EXPECT_EQ(source->GetState(), ORVCS_RESOLVED);
    EXPECT_EQ(source->GetLockCount(), 0u);
    EXPECT_EQ(GetSharedVertexArrayCache().GetEntryCount(), 0u);
    EXPECT_EQ(GetSharedVertexBufferCache().GetEntryCount(), 0u);
  }
  // After three failures the same context compiles without causes once the factory delivers, so no
  // failure sticks.
  GeometryFactory("Engine")->Result = EFakeResult::Valid;
  EXPECT_EQ(CompileFailure(buffer), "");
}

class VertexBufferCollections : public VertexBuffers {
protected:
  void SetUp() override {
    VertexBuffers::SetUp();
    // The smallest count stands in the middle, so taking the first or the last buffer's count
    // would not pass for the minimum.
    for (std::uint32_t count : {6u, 4u, 9u}) {
      const std::string name = "Line" + std::to_string(count);
      WriteVertexFile(name, MakeLine(count));
      // The file and the source share one name, such as "Line6".
      AddFileSource(name, name);
    }
    AddChildTo(*resource, std::make_unique<CEmptyVertexSource>(
                              "Empty", GetTextVertexStructure()));
  }

  // A collection under /Engine over buffers of the sources (under
  // /Resource), each on the device under /Engine unless listed in
  // otherDevice.
  CVertexBufferCollectionContext *
  AddCollection(const std::string &name,
                const std::vector<std::string> &sources,
                const std::set<std::size_t> &otherDevice = {}) {
    CUpdateScope scope;
    // The number of buffers is fixed here, and the loop adds one reference for each index below
    // it. With no sources it is 0.
    auto collection = std::make_unique<CVertexBufferCollection>(
        name, static_cast<std::uint32_t>(sources.size()));
    for (std::size_t i = 0; i < sources.size(); ++i) {
      // The buffers go directly under /Engine, for example "ThreeBuffer0", so each collection in a
      // test needs its own name.
      const std::string buffer = name + "Buffer" + std::to_string(i);
      AddVertexBuffer(*engine, buffer, "/Resource/" + sources[i],
                      otherDevice.count(i) ? "/Other/Device"
                                           : "/Engine/Device");
      collection->AddReferenceString(
          FormatVertexBufferName(static_cast<std::uint32_t>(i)),
          "/Engine/" + buffer);
    }
    AddChildTo(*engine, std::move(collection));
    return ContextAs<CVertexBufferCollectionContext>("/Engine/" + name);
  }
};

TEST_F(VertexBufferCollections, RecordTheDeviceAndTheSmallestCount) {
  const struct {
    const char *Name;
    std::vector<std::string> Sources;
    std::uint32_t Count;
  } cases[] = {
      {"Three", {"Line6", "Line4", "Line9"}, 4},
      {"One", {"Line9"}, 9},
      {"WithEmpty", {"Line6", "Empty"}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    CVertexBufferCollectionContext *context = AddCollection(c.Name, c.Sources);
    // Stops the whole test, not just this case, as the context is used right after.
    ASSERT_TRUE(context);
    EXPECT_EQ(CompileFailure(context), "");
    // The smallest count among the buffers: 4 for 6, 4 and 9, and 0 as soon as one source is
    // empty. An empty source is no error.
    EXPECT_EQ(context->GetVertexCount(), c.Count);
    EXPECT_EQ(context->GetDeviceContext(), ContextAt("/Engine/Device"));
    // The device and the count hold only while the collection is compiled; lowering it resets
    // both.
    context->LowerState(ORVCS_RESOLVED);
    EXPECT_EQ(context->GetDeviceContext(), nullptr);
    EXPECT_EQ(context->GetVertexCount(), 0u);
  }
}

TEST_F(VertexBufferCollections, RefuseSeveralDevicesAndNoBuffers) {
  // Index 2 puts the last buffer on the other device. The first two agree, so the message must
  // name buffer 2 and compare it with buffer 0.
  CVertexBufferCollectionContext *mixed =
      AddCollection("Mixed", {"Line6", "Line4", "Line9"}, {2});
  ASSERT_TRUE(mixed);
  const std::string causes = CompileFailure(mixed);
  EXPECT_NE(causes.find("Failed to compile the vertex buffer collection "
                        "context at /Engine/Mixed.\nReason: Vertex buffer 2 "
                        "has the device context at /Other/Device bound, but "
                        "vertex buffer 0 has the device context at "
                        "/Engine/Device bound.\n"),
            std::string::npos)
      << causes;
  // A refused collection records no device, not even the one its first buffers share.
  EXPECT_EQ(mixed->GetDeviceContext(), nullptr);

  // A collection of no buffers can be built and gets a context, but it has no device to record and
  // must fail to compile.
  CVertexBufferCollectionContext *none = AddCollection("None", {});
  ASSERT_TRUE(none);
  EXPECT_NE(CompileFailure(none).find(
                "CVertexBufferCollectionContext::DoCompile() has failed"),
            std::string::npos);
  EXPECT_LT(none->GetState(), ORVCS_COMPILED);
}

TEST(EmptyGeometryStreamData, GivesANewCopyOfItsStreamTypeEachTime) {
  // The vector type of four floats supplies the "float4" in the names checked below.
  CEmptyGeometryStreamData data(
      "Stream",
      CGeometryStreamType(std::make_unique<CVectorType>(4, ORVSST_FLOAT), 2));
  const std::unique_ptr<CType> first = data.CreateValueType();
  const std::unique_ptr<CType> second = data.CreateValueType();
  ASSERT_TRUE(first && second);
  // The caller owns each result, so two calls must give separate objects that are equal in name.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->GetName(), "TriangleStream<float4>");
  EXPECT_EQ(second->GetName(), "TriangleStream<float4>");
  // The data has a type but no value to hand out.
  EXPECT_EQ(data.GetValue(), nullptr);
  EXPECT_FALSE(data.IsDefine());
}

} // namespace
