// 2DTextureTest.cpp: 2D textures made from file images on the fake back
// end: the texel type asked for, sharing between equivalent contexts, the
// compile's failures, recompiles on a new file and the archive form.
#include "image/2DTexture.h"
#include "image/SceneImageBudget.h"

#include "application/Stream.h"

#include "tests/image/TextureTestSupport.h"
#include "tests/render/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using imagetest::AddChildTo;
using imagetest::SaveRgbPng;

// Runs 2D textures through their whole life on a fake back end that records each creation call and
// counts the live data objects. AddTexture puts a texture under the engine, finds its context by
// path and raises it to compiled; the tests then look at the factory's calls, the shared texture
// cache, the image's state and the log. Lowering a context or changing its file has to release
// what the compile made, so several tests check the cache's entries and the live count together.
// The last test needs no engine and covers the archive form alone.
class Textures : public imagetest::TextureTreeTest {
protected:
  C2DTextureContext *AddTexture(std::unique_ptr<C2DTexture> texture) {
    // Copied before the move below, after which the texture pointer is empty; the context's path
    // is built from it.
    const std::string name = texture->GetName();
    {
      // The inner block ends this scope before the context is looked up and compiled.
      CUpdateScope scope;
      AddChildTo(*engine, std::move(texture));
    }
    auto *context = ContextAs<C2DTextureContext>("/Engine/" + name);
    // The result is dropped on purpose: a context whose compile failed is still returned, so that
    // a test can examine its state.
    Compile(context);
    return context;
  }
  // Textures compile when a user raises them; false when that fails.
  static bool Compile(CContext *context) {
    // A null context, a state other than compiled and a CCausalException all give false; any other
    // exception passes on and fails the test.
    try {
      return context && context->RaiseState(ORVCS_COMPILED) == ORVCS_COMPILED;
    } catch (const CCausalException &) {
      return false;
    }
  }
  // Gives null when the context has no data or data of another type. The context itself must not
  // be null, so callers assert it first.
  CFakeTextureData *DataOf(const C2DTextureContext *context) {
    return dynamic_cast<CFakeTextureData *>(context->GetContextData());
  }
};

TEST_F(Textures, BindingsFollowTheTextureBaseAndTheImageRecompiles) {
  const CBindingTable &table = C2DTexture::GetStaticBindingTable();
  // A default-constructed texture must return the same table object as the static call, not an
  // equal copy.
  EXPECT_EQ(&C2DTexture().GetBindingTable(), &table);
  // An assertion, because the lines below use the bindings by index: the two of the base come
  // first, then the texture's own.
  ASSERT_EQ(table.GetBindingCount(), 3u);
  EXPECT_EQ(table.GetBinding(0)->GetName(), "Device");
  EXPECT_EQ(table.GetBinding(1)->GetName(), "SamplerSetup");
  const CContextBinding &image = C2DTexture::GetStaticBindingTable().Image;
  // Compares pointers, so the table has to refer to the Image member itself.
  EXPECT_EQ(table.GetBinding(2), &image);
  EXPECT_EQ(image.GetName(), "Image");
  EXPECT_FALSE(image.IsOptional());
  // The image need only be resolved for the texture to stand; the tests below find it back in this
  // state after each compile.
  EXPECT_EQ(image.GetRequiredState(), ORVCS_RESOLVED);
  EXPECT_TRUE(image.PropagatesChanges());
  EXPECT_FALSE(C2DTexture().RequiresRegistration());
  EXPECT_FALSE(C2DTexture().GetTextureFlag());
}

// The image's own format unless the texture forces one; the image is back
// at ORVCS_RESOLVED once the data are made.
TEST_F(Textures, TheTexelTypeIsTheTexturesOwnOrTheImagesFormat) {
  // Two texels in one row, three bytes each.
  ASSERT_TRUE(SaveRgbPng("rgb.png", 2, 1, {1, 2, 3, 4, 5, 6}));
  // The texture's own type, then the type the factory must be asked for. An unspecified type falls
  // back to the file's format, three entries of type 3 for this RGB file, while a color or depth
  // type is passed on as it is.
  struct Case {
    const char *name;
    CTexelType own;
    CTexelType asked;
  } cases[] = {
      {"Plain", CTexelType(), CTexelType::Color(SVectorType::FromWord(0x0303))},
      {"Half", CTexelType::Color(SVectorType(ORVST_HALF, 4)),
       CTexelType::Color(SVectorType(ORVST_HALF, 4))},
      {"Depth", CTexelType::DepthStencil(ORVDST_D16_UNORM),
       CTexelType::DepthStencil(ORVDST_D16_UNORM)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto texture = MakeTexture(c.name, "rgb.png");
    texture->TexelType = c.own;
    C2DTextureContext *context = AddTexture(std::move(texture));
    ASSERT_TRUE(context);
    EXPECT_GE(context->GetState(), ORVCS_COMPILED);
    // The last call belongs to this round, as each texture is compiled as soon as it is added.
    const SFake2DTextureCall &call = Factory()->TextureCalls.back();
    EXPECT_EQ(call.Operation, "CreateTextureData");
    EXPECT_EQ(call.TexelType, c.asked);
    EXPECT_EQ(call.Resolution, (SSize{2, 1}));
    ASSERT_TRUE(DataOf(context));
    EXPECT_EQ(DataOf(context)->TexelType, c.asked);
    EXPECT_EQ(
        ContextAt("/Engine/" + std::string(c.name) + "/Image")->GetState(),
        ORVCS_RESOLVED);
  }
  // One call for each case: no texture was created twice.
  EXPECT_EQ(Factory()->TextureCalls.size(), 3u);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

// Two instances of one texture definition share one data object; the
// data outlive the first decompile and go with the second.
TEST_F(Textures, EquivalentContextsShareTheirDataUntilTheLastGoes) {
  ASSERT_TRUE(SaveRgbPng("rgb.png", 1, 1, {1, 2, 3}));
  AddInstances(MakeTexture("Texture", "rgb.png"), {"A", "B"});
  auto *a = InstanceContextAs<C2DTextureContext>("A", "Texture");
  auto *b = InstanceContextAs<C2DTextureContext>("B", "Texture");
  ASSERT_TRUE(a && b);
  // The contexts must differ, or the equal data pointers below would prove nothing about sharing.
  ASSERT_NE(a, b);
  ASSERT_TRUE(Compile(a) && Compile(b));
  ASSERT_TRUE(a->GetContextData());
  EXPECT_EQ(a->GetContextData(), b->GetContextData());
  // Two compiles but one creation: the second context took the data the first had made.
  EXPECT_EQ(Factory()->TextureCalls.size(), 1u);
  // The cache counts one entry per context, so the same data object appears twice.
  EXPECT_EQ(GetSharedTextureCache().CountEntries(a->GetContextData()), 2u);

  // Taken before any lowering and kept as a plain pointer, to compare with after the first context
  // has let go.
  CFakeTextureData *shared = DataOf(b);
  a->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(a->GetContextData(), nullptr);
  EXPECT_EQ(b->GetContextData(), shared);
  EXPECT_EQ(CFakeTextureData::LiveCount(), 1);
  // May be dereferenced because the live count above has just shown that the object still exists.
  EXPECT_TRUE(shared->IsValid());
  // The last holder lets go, which destroys the data and empties the cache.
  b->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(CFakeTextureData::LiveCount(), 0);
  EXPECT_EQ(GetSharedTextureCache().GetEntryCount(), 0u);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

// Null or invalid data, and data already held, fail the compile without
// leaving an entry or data behind.
TEST_F(Textures, AFailedCompileLeavesNoEntry) {
  ASSERT_TRUE(SaveRgbPng("rgb.png", 1, 1, {1, 2, 3}));
  for (EFakeResult result : {EFakeResult::Null, EFakeResult::Invalid}) {
    SCOPED_TRACE(static_cast<int>(result));
    // Sets what the factory will hand out for the texture added next; the names differ so that
    // both textures can sit under the engine.
    Factory()->Result = result;
    const std::string name =
        result == EFakeResult::Null ? "NullData" : "InvalidData";
    C2DTextureContext *context = AddTexture(MakeTexture(name, "rgb.png"));
    ASSERT_TRUE(context);
    EXPECT_LT(context->GetState(), ORVCS_COMPILED);
    EXPECT_EQ(context->GetContextData(), nullptr);
    // The entry count and the live count must both be zero: an entry without data or data without
    // an entry would be left over for later textures.
    EXPECT_EQ(GetSharedTextureCache().GetEntryCount(), 0u);
    EXPECT_EQ(CFakeTextureData::LiveCount(), 0);
    EXPECT_EQ(ContextAt("/Engine/" + name + "/Image")->GetState(),
              ORVCS_RESOLVED);
  }

  // Back to valid data, so that the next texture really compiles and has something to hold.
  Factory()->Result = EFakeResult::Valid;
  C2DTextureContext *context = AddTexture(MakeTexture("Held", "rgb.png"));
  ASSERT_TRUE(context);
  C2DTextureContextData *held = context->GetContextData();
  ASSERT_TRUE(held);
  // Calls the compile step directly on a context that already has data. It must refuse and leave
  // the held data and its single cache entry as they were.
  EXPECT_FALSE(context->DoCompile());
  EXPECT_EQ(context->GetContextData(), held);
  EXPECT_EQ(GetSharedTextureCache().GetEntryCount(), 1u);
  EXPECT_EQ(CFakeTextureData::LiveCount(), 1);
}

// An image that cannot be loaded (a missing file, bytes that are no image)
// leaves the image unlocked and the texture made all the same, from one
// opaque white texel in the texel type asked for, so that what is drawn
// with it stays; one warning names the file with the system's reason and
// the stand-in.
TEST_F(Textures, AnImageThatFailsToLoadGivesAWhiteStandIn) {
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // texture reads it.
  std::ofstream("garbage.png") << "no image at all";
  const struct {
    const char *Name;
    const char *File;
    CTexelType Own;
    CTexelType Asked;
    std::string Cause;
  } cases[] = {
      {"Missing", "none.png", CTexelType(),
       CTexelType::Color(SVectorType::FromWord(0x0403)),
       "Failed to open the file at path \"none.png\" for reading.\nReason: "
       "The exception is:\nNo such file or directory\n"},
      {"Garbage", "garbage.png", CTexelType::Color(SVectorType(ORVST_HALF, 4)),
       CTexelType::Color(SVectorType(ORVST_HALF, 4)),
       "The image file format of the file provided by the context at "
       "/Engine/Garbage/Image/File could not be determined.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // The log grows over the cases, so only the lines after this point belong to the current one.
    const std::size_t seen = Log().Messages().size();
    auto texture = MakeTexture(c.Name, c.File);
    texture->TexelType = c.Own;
    C2DTextureContext *context = AddTexture(std::move(texture));
    ASSERT_TRUE(context);
    EXPECT_GE(context->GetState(), ORVCS_COMPILED);
    auto *image =
        ContextAs<CImageContext>("/Engine/" + std::string(c.Name) + "/Image");
    ASSERT_TRUE(image);
    // A lock left behind by the failed load would show here as a count above zero.
    EXPECT_EQ(image->GetLockCount(), 0u);
    EXPECT_EQ(image->GetState(), ORVCS_RESOLVED);
    // Guards the call to back() below, which is undefined on an empty vector.
    ASSERT_FALSE(Factory()->TextureCalls.empty());
    const SFake2DTextureCall &call = Factory()->TextureCalls.back();
    EXPECT_EQ(call.Operation, "CreateTextureData");
    EXPECT_EQ(call.TexelType, c.Asked);
    EXPECT_EQ(call.Resolution, (SSize{1, 1}));
    ASSERT_TRUE(DataOf(context));
    const std::vector<std::string> lines = Log().Messages();
    std::string log;
    for (std::size_t i = seen; i < lines.size(); ++i)
      log += lines[i] + "\n";
    EXPECT_EQ(testsupport::CountOccurrences(log, "* Warning: "), 1u) << log;
    EXPECT_NE(log.find("* Warning: The texture at /Engine/" +
                       std::string(c.Name) +
                       " is drawn with a plain white stand-in.\nReason: Its "
                       "image could not be loaded.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(c.Cause), std::string::npos) << log;
    // The text of the standard library's own stream exception must not stand in for the system's
    // reason.
    EXPECT_EQ(log.find("basic_ios"), std::string::npos) << log;
  }
}

// Past the scene's total, the textures that remain are drawn with the
// stand-in, their files not decoded: the first tells why in one warning,
// the others add none, and the next scene's start says how many there
// were.
TEST_F(Textures, TexturesPastTheScenesTotalWarnOnce) {
  BeginSceneImageBudget();
  // Uses up all the bytes at once and none of the decoding time, so the byte total alone causes
  // the refusals.
  ChargeSceneImageBudget(kSceneImageBudgetBytes, 0);
  const std::size_t seen = Log().Messages().size();
  // All three files are valid images of one texel; nothing but the spent total keeps them from
  // being loaded.
  for (const char *name : {"First", "Second", "Third"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SaveRgbPng(std::string(name) + ".png", 1, 1, {1, 2, 3}));
    C2DTextureContext *context =
        AddTexture(MakeTexture(name, std::string(name) + ".png"));
    ASSERT_TRUE(context && DataOf(context));
    EXPECT_EQ(Factory()->TextureCalls.back().Resolution, (SSize{1, 1}));
  }
  const std::vector<std::string> lines = Log().Messages();
  std::string log;
  for (std::size_t i = seen; i < lines.size(); ++i)
    log += lines[i] + "\n";
  // One warning for three refused textures, and the text checked next shows that it belongs to the
  // first.
  EXPECT_EQ(testsupport::CountOccurrences(log, "* Warning: "), 1u) << log;
  EXPECT_NE(log.find("/Engine/First is drawn with a plain white stand-in.\n"
                     "Reason: Its image was not loaded: the scene's remaining "
                     "textures are drawn so."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("have used their total of 2048 MB"), std::string::npos)
      << log;
  // Searching backwards from position 0 matches only at the start, so this tests a prefix. The
  // call also opens a new total, which keeps the spent one from reaching later tests.
  EXPECT_EQ(BeginSceneImageBudget().rfind("3 image files of the scene before "
                                          "were refused",
                                          0),
            0u);
}

TEST_F(Textures, ANewFilePathMakesNewData) {
  ASSERT_TRUE(SaveRgbPng("one.png", 1, 1, {1, 2, 3}));
  // 3 x 2 texels of three bytes make the 18 values. The size differs from the first file's, so the
  // resolution tells which file was read.
  ASSERT_TRUE(SaveRgbPng("two.png", 3, 2, std::vector<std::uint8_t>(18, 7)));
  C2DTextureContext *context = AddTexture(MakeTexture("Texture", "one.png"));
  ASSERT_TRUE(context && DataOf(context));
  EXPECT_EQ(DataOf(context)->Resolution, (SSize{1, 1}));

  // Walks from the engine through the texture and its image down to the file stream, asserting
  // each step before the next one uses it.
  auto *texture =
      dynamic_cast<CParentComponent *>(FindChild(engine, "Texture"));
  ASSERT_TRUE(texture);
  auto *image = dynamic_cast<CParentComponent *>(FindChild(texture, "Image"));
  ASSERT_TRUE(image);
  auto *file = dynamic_cast<CFileStream<1> *>(FindChild(image, "File"));
  ASSERT_TRUE(file);
  {
    // The change takes effect by the end of this block; the checks after it expect the context to
    // have dropped its data already.
    CUpdateScope scope;
    file->SetFilePath("two.png");
  }
  // Back at ORVCS_RESOLVED without data until a user raises it again.
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(context->GetContextData(), nullptr);
  EXPECT_EQ(CFakeTextureData::LiveCount(), 0);
  ASSERT_TRUE(Compile(context));
  ASSERT_TRUE(DataOf(context));
  EXPECT_EQ(DataOf(context)->Resolution, (SSize{3, 2}));
  // One creation for each file. The live and entry counts of 1 show that the first file's data did
  // not stay behind.
  EXPECT_EQ(Factory()->TextureCalls.size(), 2u);
  EXPECT_EQ(CFakeTextureData::LiveCount(), 1);
  EXPECT_EQ(GetSharedTextureCache().GetEntryCount(), 1u);
}

TEST_F(Textures, GivingBackAnUnknownReferenceIsLogged) {
  ASSERT_TRUE(SaveRgbPng("rgb.png", 1, 1, {1, 2, 3}));
  C2DTextureContext *context = AddTexture(MakeTexture("Texture", "rgb.png"));
  ASSERT_TRUE(context && context->GetContextData());
  // Takes the reference out of the cache behind the context's back, so the context's own attempt
  // has nothing left to remove.
  ASSERT_TRUE(GetSharedTextureCache().RemoveReference(
      context, context->GetContextData()));
  // Lowering must still finish and clear the context's pointer; the missing reference costs one
  // warning and no exception.
  context->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(context->GetContextData(), nullptr);
  EXPECT_EQ(Log().Messages(),
            std::vector<std::string>{
                "* Warning: Failed to remove a reference to shared context "
                "data for the context at /Engine/Texture."});
}

TEST(TextureArchive, CopiesKeepTheTexelTypeAndLoadingStartsUnspecified) {
  CUpdateScope scope;
  C2DTexture fresh;
  EXPECT_EQ(fresh.GetName(), "_2DTexture");
  EXPECT_FALSE(fresh.TexelType.IsSpecified());
  // An unspecified type is marked by an entry count of 0, which no usable vector type has.
  EXPECT_EQ(fresh.TexelType.VectorType,
            SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 0));

  C2DTexture texture("Albedo");
  texture.TexelType = CTexelType::Color(SVectorType(ORVST_HALF, 4));
  // The reference is stored as a child named Device, which the copies are searched for below.
  texture.AddReferenceString("Device", "/Engine/Device");
  const std::string text = archivetest::WriteText(&texture);
  // The list owns both copies until the loop ends, so the plain pointer taken from each one stays
  // valid in the body.
  for (const std::unique_ptr<CComponent> &copy :
       {archivetest::ReadText(text),
        archivetest::ReadBinary(archivetest::WriteBinary(&texture))}) {
    auto *read = dynamic_cast<C2DTexture *>(copy.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetName(), "Albedo");
    EXPECT_EQ(read->TexelType, texture.TexelType);
    EXPECT_TRUE(FindChild(read, "Device"));
    // Writing the copy again must give the same text, which also covers the fields not compared
    // one by one.
    EXPECT_EQ(archivetest::WriteText(read), text);
  }
  // C2DTexture, C2DTextureBase, CTextureBase, then the parent component.
  EXPECT_TRUE(archivetest::InOrder(archivetest::WriteXml(&texture),
                                   {"<Component", "<BaseType", "<BaseType",
                                    "<BaseType", "<BaseType", "<ChildCount",
                                    "</BaseType>", "<TexelType", "<Category"}));
}

} // namespace
