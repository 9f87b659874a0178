// GlyphTextureTest.cpp: glyph textures on the fake device: their children,
// their second "Image" binding, the meta data they take from the glyph
// image at their compile, failures of the glyph image and their archive
// form.
#include "image/GlyphTexture.h"

#include "image/TextureSize.h"

#include "text/GlyphImage.h"
#include "text/GlyphImageContext.h"

#include "framework/ContextBinding.h"

#include "persistence/RegisteredType.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/support/ContextTree.h"
#include "tests/text/GlyphTextureTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <typeindex>

namespace {

using ::testing::HasSubstr;

// Builds, compiles, breaks and copies glyph textures in a component tree whose factory records the
// textures asked of it. The tests put a texture below the engine and raise its context through
// CompileFailure, which gives the failure text or an empty string. They then compare states, lock
// counts and meta data of the texture's context and of the glyph image's context below it. Edits
// to components already in the tree are made in a CUpdateScope block, and the compile follows only
// after that block has closed.
class GlyphTextures : public texttest::GlyphTextureTreeTest {
protected:
  // The path follows from the tree: "Glyphs" gives "/Engine/Glyphs/Image". The texture must have
  // been added before, and callers assert the result before they use it.
  CGlyphImageContext *ImageContext(const std::string &texture) {
    return ContextAs<CGlyphImageContext>("/Engine/" + texture + "/Image");
  }
};

TEST_F(GlyphTextures, ChildrenAndBindings) {
  // The two resolutions differ, so the comparison below would notice them being swapped.
  const CGlyphTexture texture("Glyphs", 10.0f, SSize{96, 72}, L"Font.ttf",
                              "/Resource/Fonts", "abc", "/Engine/Device");
  EXPECT_EQ(imagetest::ChildNames(texture),
            (std::vector<std::string>{"Device", "Image", "TextureSize"}));
  EXPECT_EQ(imagetest::ReferencePath(texture, "Device"), "/Engine/Device");
  EXPECT_TRUE(
      dynamic_cast<C2DTextureSize *>(FindChild(&texture, "TextureSize")));
  const auto *image = dynamic_cast<CGlyphImage *>(FindChild(&texture, "Image"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->FontSize, 10.0f);
  EXPECT_EQ(image->DotsPerInch, (SSize{96, 72}));
  EXPECT_EQ(image->CharacterSet, "abc");
  EXPECT_FALSE(texture.TexelType.IsSpecified());

  // Without arguments the texture takes its class's default name and adds no children, unlike the
  // constructor above, which makes all three.
  const CGlyphTexture loaded;
  EXPECT_EQ(loaded.GetName(), "GlyphTexture");
  EXPECT_TRUE(loaded.GetChildren().empty());

  // The table of C2DTexture and a second "Image" for the glyph image.
  const CBindingTable &table = texture.GetBindingTable();
  const CBindingTable &base = C2DTexture::GetStaticBindingTable();
  EXPECT_EQ(table.GetBaseTable(), &base);
  // The derived table counts the inherited bindings too. With n of them, indices 0 to n - 1 are
  // taken and the new binding gets n.
  ASSERT_EQ(table.GetBindingCount(), base.GetBindingCount() + 1);
  const CContextBinding &own = CGlyphTexture::GetStaticBindingTable().Image;
  EXPECT_EQ(own.GetIndex(), base.GetBindingCount());
  EXPECT_EQ(own.GetName(), "Image");
  EXPECT_FALSE(own.IsOptional());
  // Resolved is enough for the binding: the compile itself takes the glyph image higher for as
  // long as it needs it, as the next test shows.
  EXPECT_EQ(own.GetRequiredState(), ORVCS_RESOLVED);
  EXPECT_TRUE(own.PropagatesChanges());
  // Both bindings have the same name, so one child serves both. They differ in the context type
  // they accept.
  EXPECT_EQ(C2DTexture::GetStaticBindingTable().Image.GetName(), "Image");
}

TEST_F(GlyphTextures, TheCompileTakesTheGlyphImagesMetaData) {
  CGlyphTextureContext *texture = AddGlyphTexture("Glyphs");
  ASSERT_TRUE(texture);
  CGlyphImageContext *image = ImageContext("Glyphs");
  ASSERT_TRUE(image);
  EXPECT_EQ(texture->GetMetaData(), nullptr);

  // With the glyph image held compiled, both hold the same object.
  image->Lock();
  ASSERT_EQ(testsupport::CompileFailure(texture), "");
  ASSERT_TRUE(texture->GetMetaData());
  EXPECT_EQ(texture->GetMetaData(), image->GetMetaData());
  // Asserted, since back() on an empty container is undefined.
  ASSERT_FALSE(Factory()->TextureCalls.empty());
  const SFake2DTextureCall &call = Factory()->TextureCalls.back();
  EXPECT_EQ(call.TexelType.VectorType.ToWord(), 0x0103);
  EXPECT_EQ(call.Resolution, image->GetImageData()->Size);
  EXPECT_EQ(call.Resolution.Width, 128u);
  image->Unlock();
  // The last unlock makes the image drop its reference, yet the texture's object stays alive and
  // can still be read: ownership is shared, not borrowed.
  EXPECT_EQ(image->GetMetaData(), nullptr);
  EXPECT_EQ(texture->GetMetaData()->Glyphs.size(), 96u);

  texture->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(texture->GetMetaData(), nullptr);

  // Compiled again without a lock of its own: the glyph image gives its
  // reference up, the texture keeps the one it took.
  ASSERT_EQ(testsupport::CompileFailure(texture), "");
  EXPECT_EQ(image->GetLockCount(), 0u);
  EXPECT_EQ(image->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(image->GetMetaData(), nullptr);
  ASSERT_TRUE(texture->GetMetaData());
  EXPECT_EQ(texture->GetMetaData()->LineHeight, 19.0f);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

TEST_F(GlyphTextures, AnImageThatIsNoGlyphImageFailsTheOwnBinding) {
  AddGlyphTexture("Glyphs");
  {
    CUpdateScope scope;
    auto *texture = dynamic_cast<CGlyphTexture *>(FindChild(engine, "Glyphs"));
    auto file = std::make_unique<CFileImage>("Image", "image.png");
    file->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    // The file image has the name of the glyph image made with the texture, so the texture's own
    // binding now meets a CFileImageContext.
    texture->AddChild(std::move(file));
  }
  auto *context = ContextAs<CGlyphTextureContext>("/Engine/Glyphs");
  ASSERT_TRUE(context);
  const std::string failure = testsupport::CompileFailure(context);
  // The fixed start of the message and the two class names are checked separately, which leaves
  // the wording between them free.
  EXPECT_THAT(failure,
              HasSubstr("The context bound to the binding Image does not "
                        "match the type requirements: "));
  EXPECT_THAT(failure, HasSubstr("CGlyphImageContext"));
  EXPECT_THAT(failure, HasSubstr("CFileImageContext"));
  // A binding of the wrong type stops the context before it is resolved, earlier than a glyph
  // image that fails to compile.
  EXPECT_LT(context->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(context->GetMetaData(), nullptr);

  // The same tree under a plain 2D texture accepts the file image.
  auto plain = std::make_unique<C2DTexture>("Plain");
  auto file = std::make_unique<CFileImage>("Image", "image.png");
  file->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  plain->AddChild(std::move(file));
  plain->AddReferenceString("Device", "/Engine/Device");
  imagetest::AddChildTo(*engine, std::move(plain));
  CContext *plainContext = ContextAt("/Engine/Plain");
  ASSERT_TRUE(plainContext);
  // Resolving is the step the glyph texture failed at, so reaching it here shows that the file
  // image and its directory reference were not the cause.
  plainContext->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(plainContext->GetState(), ORVCS_RESOLVED);
}

TEST_F(GlyphTextures, AFailingGlyphImageLeavesTheTextureUncompiled) {
  // A font size of 0 leaves the tree well formed, so the bindings hold and the error arises only
  // when the glyph image is compiled.
  CGlyphTextureContext *texture = AddGlyphTexture("Glyphs", 0.0f);
  ASSERT_TRUE(texture);
  const std::string failure = testsupport::CompileFailure(texture);
  EXPECT_THAT(failure, HasSubstr("The glyph image context at "
                                 "/Engine/Glyphs/Image could not be "
                                 "compiled.\nReason: Setting the size"));
  EXPECT_LT(texture->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(texture->GetMetaData(), nullptr);
  CGlyphImageContext *image = ImageContext("Glyphs");
  ASSERT_TRUE(image);
  // The failed attempt must leave no lock behind, or the count would never return to 0 and the
  // image could not be released.
  EXPECT_EQ(image->GetLockCount(), 0u);
  EXPECT_LT(image->GetState(), ORVCS_COMPILED);
  // The glyph image is compiled before the device is asked for a texture, so its failure leaves no
  // call recorded.
  EXPECT_TRUE(Factory()->TextureCalls.empty());

  // Mended, it compiles.
  {
    CUpdateScope scope;
    auto *glyphs =
        dynamic_cast<CParentComponent *>(FindChild(engine, "Glyphs"));
    auto *glyphImage = dynamic_cast<CGlyphImage *>(FindChild(glyphs, "Image"));
    glyphImage->FontSize = 12.0f;
    // FontSize is a plain field whose assignment tells nobody. MarkChanged has to follow it for
    // the contexts to learn of the new size.
    glyphImage->MarkChanged();
  }
  // The context pointer from before the edit is used again: it outlives the change, and an earlier
  // failure does not stick.
  EXPECT_EQ(testsupport::CompileFailure(texture), "");
  EXPECT_TRUE(texture->GetMetaData());
}

TEST_F(GlyphTextures, CopiesKeepTheClassAndItsChildren) {
  int registrations = 0;
  // Each comparison adds 0 or 1, so the sum tells a missing registration (0) from a doubled one (2
  // or more).
  for (const CRegisteredTypeBase *entry : CRegisteredTypeBase::GetRegistry())
    registrations += std::type_index(entry->GetRegisteredType()) ==
                     std::type_index(typeid(CGlyphTexture));
  EXPECT_EQ(registrations, 1);

  const CGlyphTexture texture("Glyphs", 12.0f, SSize{96, 96}, L"Font.ttf",
                              "/Resource/Fonts", "", "/Engine/Device");
  // The five nested base class elements open before the name is written. The "<" after the 3 keeps
  // a count such as 30 from matching.
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&texture),
      {"<BaseType", "<BaseType", "<BaseType", "<BaseType", "<BaseType", "<Name",
       "<StandardString>Glyphs</StandardString>", "<ChildCount>3<"}));
  // The copies are held by base class pointer, so the cast in the loop proves that the concrete
  // class survived. XML is only written in this test; text, binary and cloning give the copies.
  std::vector<std::unique_ptr<CComponent>> copies;
  copies.push_back(archivetest::ReadText(archivetest::WriteText(&texture)));
  copies.push_back(archivetest::ReadBinary(archivetest::WriteBinary(&texture)));
  copies.emplace_back(CloneComponent(&texture));
  for (const std::unique_ptr<CComponent> &copy : copies) {
    const auto *read = dynamic_cast<const CGlyphTexture *>(copy.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetName(), "Glyphs");
    // The exact list also rules out doubled children, as would arise if reading added to a set the
    // constructor had already made.
    EXPECT_EQ(imagetest::ChildNames(*read),
              (std::vector<std::string>{"Device", "Image", "TextureSize"}));
    EXPECT_TRUE(dynamic_cast<CGlyphImage *>(FindChild(read, "Image")));
    EXPECT_TRUE(dynamic_cast<C2DTextureSize *>(FindChild(read, "TextureSize")));
    EXPECT_FALSE(read->TexelType.IsSpecified());
  }
}

} // namespace
