// BatchCompileTest.cpp: the batch's compile over real vertex and index
// geometry: which pieces fit, what a batch then draws, and the reason of
// each misfit.
#include "render/Batch.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexSet.h"
#include "geometry/IndexSetCollection.h"
#include "geometry/VertexBuffer.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeBatchSetupFactories.h"
#include "tests/render/fakes/FakeGeometrySources.h"
#include "tests/support/ContextTree.h"

#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

namespace {

using testsupport::AddChildTo;
using testsupport::CompileFailure;

// The scaffold of a batch under /Engine, a device under /Other, and the
// geometry of the cases under /Parts:
// - vertex-buffer collections "V0", "V99", "V100" of that many text
//   vertices, "Colored" of 100 vertices of another structure and "VOther"
//   of 100 text vertices on /Other/Device;
// - index sources "I100" (highest index 99) and "J100" (the same indices);
//   index buffers "B100" and "BJ100" over them and "BOther" over "I100" on
//   /Other/Device;
// - index set collections "Sets3" (three subsets [0, 3) over "I100"),
//   "Empty" (one subset [6, 3) over "I100");
// - subset index defines "Index0" and "Index3".
class BatchCompile : public testing::Test {
protected:
  // The device, window and scaffold come first because the parts refer to devices by path, such as
  // /Engine/Device. Both devices are called "Device" and differ only in their parent, so the parts
  // name them by full path. The update scope lasts until the constructor returns and so spans the
  // building of the whole tree; the batches of the cases are added later, outside it.
  BatchCompile() : m_root("Root") {
    CUpdateScope scope;
    auto *engine =
        AddChildTo(m_root, std::make_unique<CPlainParentComponent>("Engine"));
    auto *other =
        AddChildTo(m_root, std::make_unique<CPlainParentComponent>("Other"));
    // AddVertices, AddIndexBuffer and AddSets add to m_parts without testing it for null, so this
    // must be set before the first of them is called.
    m_parts =
        AddChildTo(m_root, std::make_unique<CPlainParentComponent>("Parts"));
    m_batches =
        AddChildTo(m_root, std::make_unique<CPlainParentComponent>("Batches"));
    m_scaffold = AddFakeBatchScaffold(
        *engine, MakeFakeDevice<CFakeD3D9BatchSetupFactoryContext>("Device"));
    AddFakeDeviceWithWindow(
        *other, MakeFakeDevice<CFakeD3D9BatchSetupFactoryContext>("Device"));

    // The collections differ from V100 in one respect each: V0 and V99 in the count, Colored in
    // the structure, VOther in the device. A batch that swaps one of them in for V100 therefore
    // has a single cause to fail.
    const CVertexStructure &text = GetTextVertexStructure();
    AddVertices("V0", text, 0, "/Engine/Device");
    AddVertices("V99", text, 99, "/Engine/Device");
    AddVertices("V100", text, 100, "/Engine/Device");
    AddVertices("Colored", GetColoredVertexStructure(), 100, "/Engine/Device");
    AddVertices("VOther", text, 100, "/Other/Device");

    // The highest index 99 needs 99 + 1 = 100 vertices, so V100 is just enough and V99 is one
    // short. The first three indices are 0, 99 and 50, so a subset over [0, 3) needs 100 vertices
    // as well. J100 holds equal indices, which makes the identity of the source the only
    // difference between B100 and BJ100.
    for (const char *name : {"I100", "J100"})
      AddChildTo(*m_parts,
                 std::make_unique<CFakeIndexSource>(
                     name, std::vector<std::uint32_t>{0, 99, 50, 1, 2, 3}));
    AddIndexBuffer("B100", "I100", "/Engine/Device");
    AddIndexBuffer("BJ100", "J100", "/Engine/Device");
    AddIndexBuffer("BOther", "I100", "/Other/Device");

    AddSets("Sets3", 3, 0, 3);
    // The begin 6 lies beyond the end 3, a reversed range that has to count as empty rather than
    // as an error.
    AddSets("Empty", 1, 6, 3);
    // With the three subsets of Sets3 the valid indices are 0 to 2, so 0 is the first valid one
    // and 3 the first one beyond.
    for (std::int32_t value : {0, 3}) {
      CScalarValue<1> index;
      index.Get() = value;
      AddChildTo(*m_parts, std::make_unique<CDefine<CScalarValue<1>>>(
                               "Index" + std::to_string(value), index));
    }
  }

  // Builds a chain of three components linked by path. For "V99" these are V99Source with the
  // vertices, V99Buffer with the source and the device, and the collection V99 with the buffer as
  // its entry 0. A batch binds only the last one, under the plain name. The device is a reference
  // of the buffer alone, so a collection is on another device only through its buffer.
  void AddVertices(const std::string &name, const CVertexStructure &structure,
                   std::uint32_t count, const std::string &device) {
    AddChildTo(*m_parts, std::make_unique<CFakeVertexSource>(name + "Source",
                                                             structure, count));
    auto buffer = std::make_unique<CVertexBuffer>(name + "Buffer");
    buffer->AddReferenceString("VertexSource", "/Parts/" + name + "Source");
    buffer->AddReferenceString("Device", device);
    // The references have to be set before this line, since the move leaves the local pointer
    // null.
    AddChildTo(*m_parts, std::move(buffer));
    auto collection = std::make_unique<CVertexBufferCollection>(name);
    collection->AddReferenceString("VertexBuffer0",
                                   "/Parts/" + name + "Buffer");
    AddChildTo(*m_parts, std::move(collection));
  }

  // The source is shared by path and not owned by the buffer, which lets B100 and BOther use I100
  // on two different devices.
  void AddIndexBuffer(const std::string &name, const std::string &source,
                      const std::string &device) {
    auto buffer = std::make_unique<CIndexBuffer>(name);
    buffer->AddReferenceString("IndexSource", "/Parts/" + source);
    buffer->AddReferenceString("Device", device);
    AddChildTo(*m_parts, std::move(buffer));
  }

  // Gives all subsets the same range and numbers them from 0, one for each entry the collection
  // was made with. The source is fixed to I100, so such a collection matches B100 and mismatches
  // BJ100.
  void AddSets(const std::string &name, std::uint32_t count,
               std::uint32_t begin, std::uint32_t end) {
    auto sets = std::make_unique<CIndexSetCollection>(name, count);
    sets->AddReferenceString("IndexSource", "/Parts/I100");
    for (std::uint32_t k = 0; k < count; ++k)
      sets->AddChild(std::make_unique<CIndexSet>(k, begin, end));
    AddChildTo(*m_parts, std::move(sets));
  }

  // The component tree hangs from this root; m_parts and m_batches only point into it and own
  // nothing.
  CRoot m_root;
  CPlainParentComponent *m_parts = nullptr;
  CPlainParentComponent *m_batches = nullptr;
  SFakeBatchScaffold m_scaffold;
};

// Each case adds a batch of its own, compiles it and then takes one of two ways: a case with a
// reason checks the failure text and the state left behind, a case without one checks what the
// batch would draw.
TEST_F(BatchCompile, PiecesThatFitCompileAndMisfitsNameTheirReason) {
  struct SCase {
    // Also the name of the batch and the last part of its path, so it must be unique among the
    // cases and usable in a path.
    std::string Title;
    // Parts under /Parts by binding; an empty name binds nothing.
    std::string VertexBufferCollection;
    std::string IndexBuffer;
    std::string IndexSetCollection;
    std::string SubsetIndex;
    // The reason of the failure; empty for a compile.
    std::string Reason;
    // Read only for the cases that compile; the failing ones carry false as a filler.
    bool NothingToDraw;
  };
  // Shared start of two messages. The cases append what is known of the index buffer: none is
  // used, or which source it has.
  const std::string setMismatch =
      "The index array bound to the index set does not match the index "
      "buffer. The index set uses the index source context at /Parts/I100.";
  // The first seven cases compile and the other nine fail. The optional parts are not symmetric: a
  // set collection without a subset index compiles and selects no set, while a subset index
  // without a collection is an error.
  const std::vector<SCase> cases = {
      {"AllVertices", "V100", "", "", "", "", false},
      {"NoVertices", "V0", "", "", "", "", true},
      {"FormatAsCollection", "", "", "", "", "", false},
      {"IndexBuffer", "V100", "B100", "", "", "", false},
      {"Subset", "V100", "B100", "Sets3", "Index0", "", false},
      {"CollectionWithoutIndex", "V100", "B100", "Sets3", "", "", false},
      {"EmptyRange", "V100", "B100", "Empty", "Index0", "", true},
      {"IndexWithoutCollection", "V100", "B100", "", "Index0",
       "A subset index is bound, but no index set collection to use this "
       "subset index is bound.",
       false},
      {"SubsetBeyond", "V100", "B100", "Sets3", "Index3",
       "The bound subset index is 3, but the bound index set collection "
       "provides only 3 subsets.",
       false},
      {"SetWithoutBuffer", "V100", "", "Sets3", "Index0",
       setMismatch + " No index buffer is used.", false},
      {"SetOverOtherSource", "V100", "BJ100", "Sets3", "Index0",
       setMismatch +
           " The index buffer uses the index source context at /Parts/J100.",
       false},
      {"TooFewForIndices", "V99", "B100", "", "",
       "According to the used index buffer or index set 100 vertices are "
       "needed, but the bound vertex buffer collection can only provide 99.",
       false},
      {"TooFewForSubset", "V99", "B100", "Sets3", "Index0",
       "According to the used index buffer or index set 100 vertices are "
       "needed, but the bound vertex buffer collection can only provide 99.",
       false},
      {"OtherLayout", "Colored", "", "", "",
       "The vertex format context at /Engine/VertexFormat is incompatible "
       "with the vertex buffer context at /Parts/Colored due to differing "
       "vertex structures.",
       false},
      {"CollectionOnOtherDevice", "VOther", "", "", "",
       "The vertex buffer collection bound to the batch does not use the "
       "same device context as the shader manager.",
       false},
      {"IndexBufferOnOtherDevice", "V100", "BOther", "", "",
       "The index buffer bound to the batch does not use the same device "
       "context as the shader manager.",
       false},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Title);
    auto batch = std::make_unique<CBatch>(
        each.Title, CComponentPath(m_scaffold.VertexFormatPath));
    batch->AddReferenceString("Shader", m_scaffold.ShaderPackPath);
    const std::pair<const char *, std::string> bindings[] = {
        {"VertexBufferCollection", each.VertexBufferCollection},
        {"IndexBuffer", each.IndexBuffer},
        {"IndexSetCollection", each.IndexSetCollection},
        {"SubsetIndex", each.SubsetIndex}};
    // An unused binding is left without any reference, since "/Parts/" with an empty name would be
    // a reference too.
    for (const auto &[binding, part] : bindings)
      if (!part.empty())
        batch->AddReferenceString(binding, "/Parts/" + part);
    AddChildTo(*m_batches, std::move(batch));
    auto *context = dynamic_cast<CBatchContext *>(
        testsupport::FindContextAt(m_root, "/Batches/" + each.Title));
    // A missing context ends the whole test, not just this case, because the lines below
    // dereference it.
    ASSERT_TRUE(context);
    const std::string causes = CompileFailure(context);
    if (!each.Reason.empty()) {
      // The text is searched for within the causes, which may hold more. The closing line break
      // pins the end of the reason, so a message that goes on after the expected words does not
      // match.
      EXPECT_NE(causes.find("Failed to compile the batch context at /Batches/" +
                            each.Title + ".\nReason: " + each.Reason + "\n"),
                std::string::npos)
          << causes;
      EXPECT_LT(context->GetState(), ORVCS_COMPILED);
      EXPECT_EQ(context->GetBatchSetupData(), nullptr);
      continue;
    }
    ASSERT_EQ(causes, "");
    // Having nothing to draw is a successful compile: V0 and the reversed range still yield setup
    // data below.
    EXPECT_EQ(context->HasNothingToDraw(), each.NothingToDraw);
    EXPECT_EQ(context->GetDevice(),
              testsupport::FindContextAt(m_root, m_scaffold.DevicePath));
    EXPECT_NE(context->GetBatchSetupData(), nullptr);
    const bool selects = !each.SubsetIndex.empty();
    EXPECT_EQ(context->GetIndexSet() != nullptr, selects);
    if (selects) {
      // The fixed "/Subset0" holds because the compiling cases with a subset index all bind
      // Index0. A new one with another index needs its own expected name.
      EXPECT_EQ(context->GetIndexSet()->GetPathString(),
                "/Parts/" + each.IndexSetCollection + "/Subset0");
    }
  }
}

// CompareVertexLayouts returns whether two layouts are equal and, if not, reports through its
// second argument whether the first orders before the other. The order of the compiles is part of
// the test, as each comparison depends on the states reached so far.
TEST(VertexLayouts, OrderByStateThenElementCount) {
  // Compared below ORVCS_COMPILED, the lower state orders first.
  CRoot root("Root");
  auto *engine =
      AddChildTo(root, std::make_unique<CPlainParentComponent>("Engine"));
  SFakeBatchScaffold scaffold = AddFakeBatchScaffold(
      *engine, MakeFakeDevice<CFakeD3D9BatchSetupFactoryContext>("Device"));
  auto *format = dynamic_cast<CVertexFormatContext *>(
      testsupport::FindContextAt(root, scaffold.VertexFormatPath));
  auto *empty = dynamic_cast<CVertexBufferCollectionContext *>(
      testsupport::FindContextAt(root, scaffold.EmptyCollectionPath));
  ASSERT_TRUE(format && empty);
  // Only the collection is compiled here. The format has to stay below that state for the next
  // comparison to be decided by state.
  ASSERT_EQ(CompileFailure(empty), "");
  bool less = false;
  EXPECT_FALSE(CompareVertexLayouts(format, less, empty));
  EXPECT_TRUE(less);
  ASSERT_EQ(CompileFailure(format), "");
  EXPECT_TRUE(CompareVertexLayouts(format, less, format));
  // Equal structures on other vertex data are equal.
  EXPECT_TRUE(CompareVertexLayouts(format, less, empty));

  // Both entries use the same buffer, so the collection differs from the format by its additional
  // element and needs no new vertex data.
  auto two = std::make_unique<CVertexBufferCollection>("Two", 2);
  for (const char *binding : {"VertexBuffer0", "VertexBuffer1"})
    two->AddReferenceString(binding, "/Engine/VertexBuffer");
  AddChildTo(*engine, std::move(two));
  auto *twoContext = dynamic_cast<CVertexBufferCollectionContext *>(
      testsupport::FindContextAt(root, "/Engine/Two"));
  ASSERT_EQ(CompileFailure(twoContext), "");
  // Reset because the first comparison set it to true, which would let the last check pass without
  // a new result.
  less = false;
  EXPECT_FALSE(CompareVertexLayouts(format, less, twoContext));
  EXPECT_TRUE(less);
}

} // namespace
