// TextureComponentTest.cpp: constructors, checks without a tree, the
// read-write value, render-target collections and archive copies of the
// texture components.
#include "image/DepthStencilTexture.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "render/BatchSet.h"
#include "render/TextureContextData.h"

#include "framework/ComponentArchive.h"
#include "framework/UpdateManager.h"

#include "foundation/ReadWriteTextureType.h"
#include "foundation/VectorValue.h"

#include "tests/render/fakes/FakeTextureData.h"
#include "tests/support/ContextTree.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exercises texture components mostly on their own: constructors are judged by public fields,
// child names and binding tables. Archive tests send a component through CopyThroughBinary, which
// writes it through a base-class pointer, reads it back and hands the caller the new object for
// comparison with its source. Writer and reader register types through the same call, because
// Boost numbers registered classes by order and both sides must agree. Tests that build components
// open a CUpdateScope first, while those on contexts and values do without one.
std::unique_ptr<CComponent> CopyThroughBinary(const CComponent *component) {
  std::stringstream stream;
  {
    // The inner block destroys the writer before the reader is made, so the whole archive has
    // reached the stream by then.
    boost::archive::binary_oarchive archive(stream);
    RegisterAllTypes(archive);
    // Saving through a base pointer makes Boost record the dynamic class too, which is what lets
    // the reader rebuild the derived component.
    archive << component;
  }
  boost::archive::binary_iarchive archive(stream);
  RegisterAllTypes(archive);
  // The loaded object comes back as a raw pointer, so it is wrapped at once and the caller owns
  // it.
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

using testsupport::ChildNames;

// Names come out in index order, so comparing with a list checks the order of the bindings as well
// as their presence.
std::vector<std::string> TableBindingNames(const CBindingTable &table) {
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i)
    names.push_back(table.GetBinding(i)->GetName());
  return names;
}

// A 2D texture context whose data can be set from outside.
class CTestTextureContext : public C2DTextureBaseContext {};

TEST(SmartDepthStencilTexture, ConstructorsSetTypeFlagsAndReferences) {
  CUpdateScope scope;
  // This form takes three paths and yields D32 depth. The children are listed in a different order
  // from the path arguments, so the expected list must not be rearranged to match the call.
  CSmart2DDepthStencilTexture full("Depth", SSize{640, 480}, 4, "/R",
                                   "/Engine/RenderTargetManager",
                                   "/Engine/Device");
  EXPECT_EQ(full.TexelType.Category, ORVTC_DEPTH_STENCIL);
  EXPECT_EQ(full.TexelType.DepthStencilType, ORVDST_D32_FLOAT);
  EXPECT_EQ(full.TexelType.VectorType,
            SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  EXPECT_TRUE(full.Multisampled);
  EXPECT_EQ(full.Resolution, (SSize{640, 480}));
  EXPECT_EQ(full.nSample, 4u);
  EXPECT_EQ(
      ChildNames(full),
      (std::vector<std::string>{"Device", "RenderTargetManager", "Renderer"}));

  // The short form takes no paths and yields D16 instead of D32. Device and RenderTargetManager
  // still appear as children, but Renderer does not.
  CSmart2DDepthStencilTexture shadow("Shadow", SSize{256, 256}, 1, false);
  EXPECT_EQ(shadow.TexelType.DepthStencilType, ORVDST_D16_UNORM);
  EXPECT_FALSE(shadow.Multisampled);
  EXPECT_EQ(ChildNames(shadow),
            (std::vector<std::string>{"Device", "RenderTargetManager"}));

  // Only the argument 1 gives a suffix; its neighbours 0 and 2 both give the empty string.
  EXPECT_EQ(MomentQuantizationSuffix(1), "Optimized");
  EXPECT_EQ(MomentQuantizationSuffix(0), "");
  EXPECT_EQ(MomentQuantizationSuffix(2), "");
}

TEST(SmartRenderTarget, ReadWriteSupportAddsTheDataChild) {
  CUpdateScope scope;
  // The last two arguments are rendering support and read-write support, in that order. The two
  // targets use opposite values, so swapped flags would show up in the child lists.
  CSmart2DRenderTarget plain("A", SSize{8, 8}, SVectorType(ORVST_FLOAT, 4), 1,
                             true, false);
  EXPECT_EQ(ChildNames(plain),
            (std::vector<std::string>{"Device", "RenderTargetManager"}));
  CSmart2DRenderTarget readWrite("B", SSize{8, 8}, SVectorType(ORVST_FLOAT, 4),
                                 1, false, true);
  EXPECT_EQ(ChildNames(readWrite),
            (std::vector<std::string>{"Device", "ReadWriteTextureData",
                                      "RenderTargetManager"}));
  // The table has its own order and also holds SamplerSetup and Workload, which are missing from
  // the child list above: a binding can exist without a child of its name.
  EXPECT_EQ(TableBindingNames(readWrite.GetBindingTable()),
            (std::vector<std::string>{"Device", "SamplerSetup",
                                      "ReadWriteTextureData", "Workload",
                                      "RenderTargetManager"}));
}

TEST(TextureBaseContext, SetContextDataStoresOnceAndOnlyValidData) {
  // The fakes are declared before the context, so they outlive it; the context hands back the very
  // pointer it was given.
  CFakeTextureData first(nullptr, CTexelType(), SSize{1, 1}, 1, SFakeViews());
  CFakeTextureData second(nullptr, CTexelType(), SSize{1, 1}, 1, SFakeViews());
  CFakeTextureData invalid(nullptr, CTexelType(), SSize{1, 1}, 1, SFakeViews());
  invalid.Valid = false;
  CTestTextureContext context;
  // Null and invalid data are refused without using up the single store, which is why the first
  // valid data is still accepted afterwards.
  EXPECT_FALSE(context.SetContextData(nullptr));
  EXPECT_FALSE(context.SetContextData(&invalid));
  EXPECT_EQ(context.GetContextData(), nullptr);
  EXPECT_TRUE(context.SetContextData(&first));
  // The second fake is valid, so only the data already stored can cause this refusal. The pointer
  // check below confirms that the first stays in place.
  EXPECT_FALSE(context.SetContextData(&second));
  EXPECT_EQ(context.GetContextData(), &first);
}

TEST(ReadWriteTextureValue, TypeFollowsTheTextureDataAndCopiesOnlyItsClass) {
  // Without a context there is no texture data to derive a type from, and the result is null
  // instead of some default type.
  CReadWriteTextureValue empty;
  EXPECT_EQ(empty.GetType(), nullptr);

  CFakeTextureData data(nullptr, CTexelType::Color(SVectorType(ORVST_HALF, 4)),
                        SSize{4, 4}, 1, SFakeViews());
  CTestTextureContext context;
  ASSERT_TRUE(context.SetContextData(&data));
  CReadWriteTextureValue value(&context);
  std::unique_ptr<CType> type = value.GetType();
  ASSERT_NE(type, nullptr);
  EXPECT_NE(dynamic_cast<CReadWriteTextureType *>(type.get()), nullptr);
  // The name is built from the data's texel type: a half vector of 4 components in a 2D context
  // gives half4 inside RWTexture2D.
  EXPECT_EQ(type->GetName(), "RWTexture2D<half4>");
  EXPECT_EQ(value.GetRegisterCount(), 1u);
  EXPECT_EQ(value.ToString(), "");

  // Copying takes over the context pointer itself, so both values then refer to the same context.
  CReadWriteTextureValue copy;
  EXPECT_TRUE(copy.CopyFrom(value));
  EXPECT_EQ(copy.GetContext(), &context);
  // A value of another class is refused, and the context copied before must survive the failed
  // call.
  EXPECT_FALSE(copy.CopyFrom(CVectorValue<4, 4>()));
  EXPECT_EQ(copy.GetContext(), &context);
  // The clone is a temporary that lives until the end of this full expression, so its context has
  // to be read here and the raw pointer must not be kept.
  EXPECT_EQ(
      static_cast<CReadWriteTextureValue *>(value.Clone().get())->GetContext(),
      &context);
}

TEST(RenderTargetCollection, CountMakesAndRemovesNumberedEntries) {
  CUpdateScope scope;
  // Entries are numbered from zero, so a count of 3 gives the suffixes 0 to 2.
  CRenderTargetCollection collection("Targets", 3);
  EXPECT_EQ(TableBindingNames(collection.GetBindingTable()),
            (std::vector<std::string>{"RenderTarget0", "RenderTarget1",
                                      "RenderTarget2"}));
  // Shrinking removes entries from the end: of 0, 1 and 2 only 0 remains.
  collection.SetCount(1);
  EXPECT_EQ(TableBindingNames(collection.GetBindingTable()),
            (std::vector<std::string>{"RenderTarget0"}));
  // Growing again continues after the surviving entry, so index 2 is once more named RenderTarget2
  // and no number is skipped.
  collection.SetCount(3);
  EXPECT_EQ(collection.GetElementCount(), 3u);
  EXPECT_EQ(collection.GetEntryBinding(2)->GetName(), "RenderTarget2");
}

TEST(TextureArchive, CopiesKeepFieldsAndDefaultNames) {
  CUpdateScope scope;
  // Rendering is off and read-write on, so a copy that mixed up the two flags would fail the
  // checks below.
  CSmart2DRenderTarget target("Target", SSize{800, 600},
                              SVectorType(ORVST_FLOAT, 4), 2, false, true);
  auto copy = CopyThroughBinary(&target);
  auto *targetCopy = dynamic_cast<CSmart2DRenderTarget *>(copy.get());
  ASSERT_NE(targetCopy, nullptr);
  EXPECT_EQ(targetCopy->GetName(), "Target");
  EXPECT_EQ(targetCopy->Resolution, (SSize{800, 600}));
  EXPECT_EQ(targetCopy->nSample, 2u);
  EXPECT_FALSE(targetCopy->SupportRendering);
  EXPECT_TRUE(targetCopy->SupportReadWrite);
  EXPECT_EQ(targetCopy->TexelType, target.TexelType);
  // Comparing with the source's own list catches a child that gets lost or doubled when the
  // constructor and the archive both supply children.
  EXPECT_EQ(ChildNames(*targetCopy), ChildNames(target));

  // Depth-stencil copies keep their size (the archive holds it).
  CSmart2DDepthStencilTexture depth("Depth", SSize{320, 200}, 4, true);
  // Assigning the new copy destroys the previous one, so targetCopy dangles from here on. The same
  // holds for depthCopy at the next assignment.
  copy = CopyThroughBinary(&depth);
  auto *depthCopy = dynamic_cast<CSmart2DDepthStencilTexture *>(copy.get());
  ASSERT_NE(depthCopy, nullptr);
  EXPECT_EQ(depthCopy->Resolution, (SSize{320, 200}));
  EXPECT_EQ(depthCopy->nSample, 4u);
  EXPECT_TRUE(depthCopy->Multisampled);
  EXPECT_EQ(depthCopy->TexelType.DepthStencilType, ORVDST_D16_UNORM);

  CRenderTargetCollection collection("Targets", 3);
  copy = CopyThroughBinary(&collection);
  auto *collectionCopy = dynamic_cast<CRenderTargetCollection *>(copy.get());
  ASSERT_NE(collectionCopy, nullptr);
  EXPECT_EQ(collectionCopy->GetElementCount(), 3u);

  CSimpleBatchSet batchSet("Scene");
  copy = CopyThroughBinary(&batchSet);
  ASSERT_NE(dynamic_cast<CSimpleBatchSet *>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetName(), "Scene");
}

TEST(TextureArchive, ReadWriteDataCopies) {
  CUpdateScope scope;
  CReadWriteTextureData data("Data");
  auto copy = CopyThroughBinary(&data);
  ASSERT_NE(dynamic_cast<CReadWriteTextureData *>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetName(), "Data");
  // The default name differs from "Data", so the copy above can only have got its name from the
  // archive.
  EXPECT_EQ(CReadWriteTextureData().GetName(), "ReadWriteTextureData");

  CSmart2DRenderTarget target("Target", SSize{8, 8}, SVectorType(ORVST_HALF, 4),
                              1, true, true);
  copy = CopyThroughBinary(&target);
  auto *targetCopy = dynamic_cast<CSmart2DRenderTarget *>(copy.get());
  ASSERT_NE(targetCopy, nullptr);
  // The cast gives null both for a child that was not found and for one of another class, so one
  // check covers both.
  EXPECT_NE(dynamic_cast<CReadWriteTextureData *>(
                FindChild(targetCopy, "ReadWriteTextureData")),
            nullptr);
}

TEST(SubsetNameLess, ByteWiseWithPrefixFirst) {
  EXPECT_TRUE(SubsetNameLess("A", "B10"));
  // Digits compare as characters, not as numbers: '1' is below '2', so B10 comes before B2.
  EXPECT_TRUE(SubsetNameLess("B10", "B2"));
  EXPECT_TRUE(SubsetNameLess("B", "B2"));
  // Equal names are not less than each other, as a strict ordering for sorting requires.
  EXPECT_FALSE(SubsetNameLess("B2", "B2"));
  // Bytes must compare as unsigned: 0xC3 is 195 and lies above 'Z' at 90, whereas as a signed char
  // it would be negative and sort first.
  EXPECT_TRUE(SubsetNameLess("Z", "\xC3\x84"));
}

} // namespace
