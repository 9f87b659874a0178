// TextureSizeTest.cpp: the size of a 2D texture as a float4 data source:
// its value from the texture data, its type before any compile, the parent
// it needs, a recompile of the texture and the archive form.
#include "image/TextureSize.h"

#include "framework/CustomDataContext.h"

#include "foundation/VectorType.h"

#include "tests/image/TextureTestSupport.h"
#include "tests/render/ArchiveRoundTrip.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace {

using imagetest::AddChildTo;
using imagetest::CBlankImage;
using imagetest::CDatalessTexture;
using imagetest::MakeBlankTexture;

typedef CVectorValue<4, 4> CFloat4;
typedef CCustomDataContext<CFloat4> CSizeContext;

// A null type or a type that is no vector gives false, so callers may pass the result of
// CreateValueType unchecked.
bool IsFloat4(const CType *type) {
  const auto *vector = dynamic_cast<const CVectorType *>(type);
  return vector && vector->GetName() == "float4";
}

class TextureSizes : public imagetest::TextureTreeTest {
protected:
  // "/Engine/Texture" over a blank image of the size, with the child
  // "TextureSize".
  CSizeContext *AddMeasuredTexture(SSize size) {
    CUpdateScope scope;
    auto texture = MakeBlankTexture(
        "Texture", size, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 1));
    // The size has to be added before the texture is moved into the tree, because the local
    // pointer is null afterwards.
    texture->AddChild(std::make_unique<C2DTextureSize>());
    AddChildTo(*engine, std::move(texture));
    return ContextAs<CSizeContext>("/Engine/Texture/TextureSize");
  }
  // Copies the components into an array so that one comparison covers all four and prints them
  // together.
  static std::array<float, 4> Floats(const CFloat4 &value) {
    return {value[0], value[1], value[2], value[3]};
  }
};

TEST_F(TextureSizes, TheValueFollowsTheTextureData) {
  CSizeContext *size = AddMeasuredTexture(SSize{1024, 768});
  ASSERT_TRUE(size);

  // Before the compile: no value, a zero store and the type already.
  EXPECT_EQ(size->GetValue(), nullptr);
  // The store can be read in any state and holds zeros here, while GetValue gives null until a
  // compile has succeeded.
  EXPECT_EQ(Floats(size->GetComputedValue()),
            (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(IsFloat4(size->CreateValueType().get()));
  const auto *component = dynamic_cast<CDataSource *>(size->GetComponent());
  ASSERT_TRUE(component);
  // The component answers for its type as well, without going through a context.
  EXPECT_TRUE(IsFloat4(component->CreateValueType().get()));

  ASSERT_EQ(testsupport::CompileFailure(size), "");
  const auto *value = dynamic_cast<const CFloat4 *>(size->GetValue());
  ASSERT_TRUE(value);
  // The components are width, height, 1 / width and 1 / height. 1 / 1024 = 0.0009765625 is exact
  // in a float. 1 / 768 is not, so its bits are compared: it is 4/3 * 2^-10, whose nearest float
  // is 0x3AAAAAAB.
  EXPECT_EQ((*value)[0], 1024.0f);
  EXPECT_EQ((*value)[1], 768.0f);
  EXPECT_EQ((*value)[2], 0.0009765625f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>((*value)[3]), 0x3AAAAAABu);

  // A new image size: the texture and then the size compile again.
  auto *image = dynamic_cast<CBlankImage *>(FindChild(
      dynamic_cast<CParentComponent *>(FindChild(engine, "Texture")), "Image"));
  ASSERT_TRUE(image);
  {
    CUpdateScope scope;
    image->SetSize(SSize{640, 480});
  }
  // The change travels from the image through the texture to the size, which drops its value until
  // the next compile.
  EXPECT_EQ(size->GetValue(), nullptr);
  // Compiling the size is enough, because its binding requires a compiled parent and so brings the
  // texture up to date first.
  ASSERT_EQ(testsupport::CompileFailure(size), "");
  // The value must be fetched again: GetValue gave null in between, so the earlier pointer is not
  // to be relied on.
  value = dynamic_cast<const CFloat4 *>(size->GetValue());
  ASSERT_TRUE(value);
  EXPECT_EQ(Floats(*value), (std::array<float, 4>{640.0f, 480.0f, 1.0f / 640.0f,
                                                  1.0f / 480.0f}));
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

TEST_F(TextureSizes, AParentWithoutTextureDataFailsTheCompile) {
  // Not a 2D texture: the typed binding refuses it.
  auto *plain =
      AddChildTo(*engine, std::make_unique<CPlainParentComponent>("Plain"));
  // This one is a 2D texture by type, so the binding accepts it and the failure has to come from
  // the compile of the size itself.
  auto *empty =
      AddChildTo(*engine, std::make_unique<CDatalessTexture>("Empty"));
  {
    CUpdateScope scope;
    plain->AddChild(std::make_unique<C2DTextureSize>("Size"));
    empty->AddChild(std::make_unique<C2DTextureSize>("Size"));
  }
  auto *underPlain = ContextAs<CSizeContext>("/Engine/Plain/Size");
  ASSERT_TRUE(underPlain);
  EXPECT_NE(testsupport::CompileFailure(underPlain)
                .find("does not match the type requirements"),
            std::string::npos);
  // The refused binding stops the context before it is resolved, so its own compile step is not
  // reached.
  EXPECT_LT(underPlain->GetState(), ORVCS_RESOLVED);

  // A texture context without data: a failed compile, no value.
  auto *underEmpty = ContextAs<CSizeContext>("/Engine/Empty/Size");
  ASSERT_TRUE(underEmpty);
  // The different message tells the two cases apart: here the parent was bound, but it had no
  // texture data to measure.
  EXPECT_NE(testsupport::CompileFailure(underEmpty).find("has failed"),
            std::string::npos);
  EXPECT_EQ(underEmpty->GetValue(), nullptr);
}

TEST_F(TextureSizes, ArchivesAndCopiesKeepTheClass) {
  const C2DTextureSize loaded;
  EXPECT_EQ(loaded.GetName(), "TextureSize");
  EXPECT_FALSE(loaded.RequiresRegistration());
  EXPECT_FALSE(loaded.IsDefine());
  EXPECT_EQ(loaded.GetValue(), nullptr);
  const CBindingTable &table = loaded.GetBindingTable();
  ASSERT_EQ(table.GetBindingCount(), 1u);
  EXPECT_EQ(table.GetBinding(0)->GetName(), "Parent");
  // The parent is mandatory, which is why the size under the plain component above could not be
  // resolved.
  EXPECT_FALSE(table.GetBinding(0)->IsOptional());
  // The texture data exists only after the texture has compiled, so a lower required state would
  // let the size read it too early.
  EXPECT_EQ(table.GetBinding(0)->GetRequiredState(), ORVCS_COMPILED);
  EXPECT_FALSE(table.GetBinding(0)->PropagatesChanges());

  const C2DTextureSize size("Size");
  // The name is written four base class levels down. Taking a level out of the class chain changes
  // the archive form and fails this check.
  EXPECT_TRUE(
      archivetest::InOrder(archivetest::WriteXml(&size),
                           {"<BaseType", "<BaseType", "<BaseType", "<BaseType",
                            "<Name", "<StandardString>Size</StandardString>"}));
  for (const std::unique_ptr<CComponent> &copy :
       {std::unique_ptr<CComponent>(CloneComponent(&size)),
        archivetest::ReadBinary(archivetest::WriteBinary(&size))}) {
    // The cast checks that a copy has the concrete class again and not just a base class with the
    // same name.
    ASSERT_TRUE(dynamic_cast<C2DTextureSize *>(copy.get()));
    EXPECT_EQ(copy->GetName(), "Size");
  }
}

} // namespace
