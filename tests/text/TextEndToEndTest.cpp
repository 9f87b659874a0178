// TextEndToEndTest.cpp: text on the fake device: a text block layout laid
// out over DejaVu Sans, its failures, text vertices over a layout with a
// bad record, and a text block drawn through a stand-in of the glyph text
// definition into a vertex buffer.
#include "text/TextBlock.h"
#include "text/TextBlockGlyphLayout.h"
#include "text/TextBlockLayout.h"
#include "text/TextVertexSource.h"

#include "geometry/VertexBuffer.h"

#include "render/TextureContextData.h"

#include "application/Stream.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"

#include "tests/support/ContextTree.h"
#include "tests/text/GlyphTextureTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// A glyph layout that hands out the records its component holds.
class CFixedGlyphLayoutContext : public CGlyphLayoutContext {
public:
  bool DoCompile() override;
};

// Stands in for a real layout so that a test can feed the vertex source records of its choice,
// including indices the glyph image does not have.
class CFixedGlyphLayout : public CGlyphLayout {
public:
  explicit CFixedGlyphLayout(const std::string &name) : CGlyphLayout(name) {}
  CContext *CreateContext() override { return new CFixedGlyphLayoutContext(); }
  // Contexts copy this list when they compile. After changing it, call MarkChanged, or a compiled
  // context keeps its old glyphs.
  std::vector<SPositionedGlyph> Records;
};

bool CFixedGlyphLayoutContext::DoCompile() {
  const auto *layout = dynamic_cast<const CFixedGlyphLayout *>(GetComponent());
  // Returning false makes the compile fail when the context is attached to some other kind of
  // component.
  if (!layout)
    return false;
  Glyphs = layout->Records;
  return true;
}

// The argument is a position in the meta-data's Glyphs array, not a character code. The pen stands
// at (20, 20) in a 100 x 100 clip, and fields not set here keep their defaults.
SPositionedGlyph Inside(std::uint32_t glyph) {
  SPositionedGlyph record;
  record.Glyph = glyph;
  record.X = 20.0f;
  record.Y = 20.0f;
  record.ClipWidth = 100;
  record.ClipHeight = 100;
  return record;
}

// x, y, u, v of each vertex.
std::vector<std::array<float, 4>> Vertices(const CVertexArray &array) {
  // Four floats per element match a stride of 16 bytes. The copy below takes its length from the
  // array, so a larger stride would write past the end of this vector.
  std::vector<std::array<float, 4>> vertices(array.GetVertexCount());
  if (!vertices.empty())
    std::memcpy(vertices.data(), array.GetVertexData(), array.GetByteSize());
  return vertices;
}

// Expects each record after the first to stand at the kerned advance (or
// the advance) from the one before, except after the record skipped (the
// last of a word); returns the number of kerned pairs.
int ExpectAdvances(const std::vector<SPositionedGlyph> &glyphs,
                   const CGlyphImageMetaData &meta, std::size_t skipped) {
  int kerned = 0;
  // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
  // list.
  for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
    // After the last letter of a word comes a space, which has no record of its own, so the
    // distance to the next record is more than one glyph's advance.
    if (i == skipped)
      continue;
    // Two numberings meet here: a record's Glyph selects an entry of meta.Glyphs, while
    // KernedAdvances is keyed by the GlyphIndex stored in that entry.
    const SGlyph &left = meta.Glyphs[glyphs[i].Glyph];
    const SGlyph &right = meta.Glyphs[glyphs[i + 1].Glyph];
    const auto pair = left.KernedAdvances.find(right.GlyphIndex);
    kerned += pair != left.KernedAdvances.end();
    // A kerned advance replaces the plain one; it is the full distance for the pair, not a
    // correction to be added.
    const float advance =
        pair != left.KernedAdvances.end() ? pair->second : left.Advance;
    EXPECT_EQ(glyphs[i + 1].X - glyphs[i].X, advance) << i;
  }
  return kerned;
}

// Tests change the components returned by Layout and LayoutText and read the results from the
// contexts, which pick up a change at their next compile.
class TextEndToEnd : public texttest::GlyphTextureTreeTest {
protected:
  // /Resource/Layout (with its text stream) and /Resource/GlyphLayout
  // over the glyph texture /Engine/Glyphs.
  CTextBlockGlyphLayoutContext *
  AddTextLayout(const std::string &text, SSize size, std::int32_t alignment) {
    AddGlyphTexture("Glyphs");
    CUpdateScope scope;
    auto layout = std::make_unique<CTextBlockLayout>("Layout", size, alignment);
    layout->AddChild(std::make_unique<CInputStringStream>("Text", text));
    imagetest::AddChildTo(*resource, std::move(layout));
    auto glyphLayout = std::make_unique<CTextBlockGlyphLayout>("GlyphLayout");
    // The glyph layout gets its metrics through the first reference, and text, size and alignment
    // through the second.
    glyphLayout->AddReferenceString("GlyphTexture", "/Engine/Glyphs");
    glyphLayout->AddReferenceString("TextBlockLayout", "/Resource/Layout");
    imagetest::AddChildTo(*resource, std::move(glyphLayout));
    // The context is handed back unlocked, so a caller has to lock it before reading Glyphs.
    return ContextAs<CTextBlockGlyphLayoutContext>("/Resource/GlyphLayout");
  }
  CTextBlockLayout *Layout() {
    return dynamic_cast<CTextBlockLayout *>(FindChild(resource, "Layout"));
  }
  CInputStringStream *LayoutText() {
    return dynamic_cast<CInputStringStream *>(FindChild(Layout(), "Text"));
  }
  // Both callers first lock a context that uses the texture. The shared pointer then keeps the
  // meta-data, and the glyph references taken from it, alive independently of later unlocks.
  std::shared_ptr<const CGlyphImageMetaData> MetaData() {
    auto *texture = ContextAs<CGlyphTextureContext>("/Engine/Glyphs");
    return texture ? texture->GetMetaData() : nullptr;
  }
};

TEST_F(TextEndToEnd, ALayoutOverDejaVuSans) {
  CTextBlockGlyphLayoutContext *context =
      AddTextLayout("Hello world", SSize{300, 50}, 1);
  ASSERT_TRUE(context);
  context->Lock();
  ASSERT_EQ(context->GetState(), ORVCS_COMPILED);
  const std::shared_ptr<const CGlyphImageMetaData> meta = MetaData();
  ASSERT_TRUE(meta);
  const std::vector<SPositionedGlyph> &glyphs = context->Glyphs;
  // Eleven characters give ten records, because the space produces none.
  ASSERT_EQ(glyphs.size(), 10u);
  // Leaving out the space keeps letter i aligned with record i.
  const std::u32string letters = U"Helloworld";
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(glyphs[i].Y, 15.0f) << i;
    // Comparing addresses works because FindGlyph returns a pointer into the same Glyphs array; it
    // shows that the very entry was chosen, not one with equal metrics.
    EXPECT_EQ(&meta->Glyphs[glyphs[i].Glyph], meta->FindGlyph(letters[i])) << i;
    EXPECT_EQ(glyphs[i].ClipWidth, 300);
    EXPECT_EQ(glyphs[i].ClipHeight, 50);
  }
  // Within a word each pen moves by its advance.
  EXPECT_EQ(ExpectAdvances(glyphs, *meta, 4), 0);
  // Centred: as much room left of the first bitmap as right of the last.
  const SGlyph &first = meta->Glyphs[glyphs.front().Glyph];
  const SGlyph &last = meta->Glyphs[glyphs.back().Glyph];
  // The pen stands at the glyph's origin, so subtracting OriginX gives the left edge of the
  // bitmap. The right edge below is that edge plus Width.
  const float leftRoom = glyphs.front().X - first.OriginX;
  const float rightRoom = 300.0f - (glyphs.back().X - last.OriginX +
                                    static_cast<float>(last.Width));
  // One pixel of tolerance leaves room for a line start rounded to a whole pixel.
  EXPECT_NEAR(leftRoom, rightRoom, 1.0f);

  // A new text sends the layout back; the next lock lays it out again.
  LayoutText()->SetString("AVATAR To");
  // The change takes effect while the context is still locked: the state drops back and the glyphs
  // are gone at once, so Glyphs must not be read again before another lock.
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);
  EXPECT_TRUE(context->Glyphs.empty());
  // The first lock still counts although the state fell back, so it is released before the next
  // one; otherwise the final Unlock would not be the last.
  context->Unlock();
  context->Lock();
  // Six letters of "AVATAR" and two of "To". Index 5, passed as the skipped record below, is the
  // "R" before the space.
  ASSERT_EQ(context->Glyphs.size(), 8u);
  EXPECT_EQ(&meta->Glyphs[context->Glyphs[1].Glyph], meta->FindGlyph('V'));
  // Kerned pairs advance by their kerned advances.
  EXPECT_GT(ExpectAdvances(context->Glyphs, *meta, 5), 0);
  context->Unlock();
  EXPECT_TRUE(context->Glyphs.empty());
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

// The same context fails for two reasons in turn and then succeeds, which shows that a failure
// leaves nothing behind that blocks a later lock.
TEST_F(TextEndToEnd, LayoutFailuresLeaveNoGlyphs) {
  CTextBlockGlyphLayoutContext *context =
      AddTextLayout("Hello", SSize{300, 50}, 3);
  ASSERT_TRUE(context);
  EXPECT_THAT(imagetest::LockFailure(context),
              EndsWith("Failed to compile the glyph layout context at "
                       "/Resource/GlyphLayout. The used alignment method is "
                       "not supported.\n"));
  EXPECT_TRUE(context->Glyphs.empty());
  // A failed lock is not counted, so no Unlock may follow it.
  EXPECT_EQ(context->GetLockCount(), 0u);

  // The alignment is repaired first, so that the next failure can come from the text alone.
  Layout()->Alignment = 0;
  // C3 announces a two-byte character, but the string ends there, which the strict decoder
  // refuses.
  LayoutText()->SetString("Hel\xC3");
  EXPECT_THAT(imagetest::LockFailure(context),
              EndsWith("Failed to compile the glyph layout context at "
                       "/Resource/GlyphLayout.\nReason: The following "
                       "exception occurred:\nbad conversion\n"));
  EXPECT_TRUE(context->Glyphs.empty());
  // The text stream is not left locked.
  auto *text = ContextAs<CStreamContext<1>>("/Resource/Layout/Text");
  ASSERT_TRUE(text);
  // The decoding error travels as an exception, so the stream has to be released on that path too.
  EXPECT_EQ(text->GetLockCount(), 0u);

  LayoutText()->SetString("Hel");
  // LockFailure returns an empty string when the lock succeeds.
  EXPECT_EQ(imagetest::LockFailure(context), "");
}

TEST_F(TextEndToEnd, ABadGlyphIndexFailsTheVertices) {
  AddGlyphTexture("Glyphs");
  CFixedGlyphLayout *fixed = nullptr;
  {
    CUpdateScope scope;
    auto layout = std::make_unique<CFixedGlyphLayout>("Fixed");
    layout->AddReferenceString("GlyphTexture", "/Engine/Glyphs");
    // The valid record comes first, so checking just the start of the list would not find the bad
    // index.
    layout->Records = {Inside(0), Inside(1000)};
    fixed = imagetest::AddChildTo(*resource, std::move(layout));
    auto source = std::make_unique<CTextVertexSource>("Vertices");
    source->AddReferenceString("GlyphLayout", "/Resource/Fixed");
    imagetest::AddChildTo(*resource, std::move(source));
  }
  auto *vertices = ContextAs<CTextVertexSourceContext>("/Resource/Vertices");
  auto *layout = ContextAs<CGlyphLayoutContext>("/Resource/Fixed");
  ASSERT_TRUE(vertices && layout);
  const std::string reason =
      "Failed to compile the text vertex source context at path "
      "/Resource/Vertices.\nReason: The bound glyph layout intends to use the "
      "glyph with index 1000, but the meta-data indicates that the glyph "
      "image does not contain such a glyph.\n";
  // The failure is provoked once with the layout unlocked and once with a lock held by the test,
  // so held is also the lock count expected afterwards.
  for (const std::uint32_t held : {0u, 1u}) {
    SCOPED_TRACE(held);
    // This lock is not released in the loop; it lasts until the end of the test, where the layout
    // is unlocked.
    if (held)
      layout->Lock();
    EXPECT_THAT(imagetest::LockFailure(vertices), EndsWith(reason));
    EXPECT_EQ(vertices->GetVertexArray(), nullptr);
    // The failing vertices must give back their own lock on the layout and leave the test's lock
    // in place.
    EXPECT_EQ(layout->GetLockCount(), held);
  }

  // Good records: six vertices each, and the layout's lock count as it was.
  // The change sends the layout held here back to ORVCS_RESOLVED; the
  // vertices compile it again.
  fixed->Records = {Inside(0), Inside(1)};
  // Assigning Records notifies nobody; this call is what makes the contexts drop their old state.
  fixed->MarkChanged();
  EXPECT_EQ(layout->GetState(), ORVCS_RESOLVED);
  vertices->Lock();
  ASSERT_TRUE(vertices->GetVertexArray());
  EXPECT_EQ(vertices->GetVertexArray()->GetVertexCount(), 12u);
  // The count is back to the test's own lock even while the vertices are locked: they need the
  // layout during compilation and not afterwards.
  EXPECT_EQ(layout->GetLockCount(), 1u);
  vertices->Unlock();
  EXPECT_EQ(vertices->GetVertexArray(), nullptr);
  layout->Unlock();
}

// Runs the whole chain: text stream, text layout, glyph layout, vertex source, vertex buffer. The
// block supplies the first two, the definition the rest.
TEST_F(TextEndToEnd, ATextBlockThroughTheGlyphTextDefinition) {
  AddGlyphTexture("Glyphs");
  {
    CUpdateScope scope;
    // The stand-in of the glyph text definition.
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    // The nested names must spell /Definition/Text/GlyphText, the path that CTextBlock gives as
    // its definition.
    auto *text = imagetest::AddChildTo(
        *definitions, std::make_unique<CPlainParentComponent>("Text"));
    auto *glyphText = imagetest::AddChildTo(
        *text, std::make_unique<CPlainParentComponent>("GlyphText"));
    auto glyphLayout = std::make_unique<CTextBlockGlyphLayout>("GlyphLayout");
    // The definition has no GlyphTexture or TextBlockLayout child. These references find their
    // targets in an instance, where the block's own children stand beside the definition's.
    glyphLayout->AddReferenceString("GlyphTexture", "Parent/GlyphTexture");
    glyphLayout->AddReferenceString("TextBlockLayout",
                                    "Parent/TextBlockLayout");
    glyphText->AddChild(std::move(glyphLayout));
    auto source = std::make_unique<CTextVertexSource>("TextVertexSource");
    source->AddReferenceString("GlyphLayout", "Parent/GlyphLayout");
    glyphText->AddChild(std::move(source));
    auto buffer = std::make_unique<CVertexBuffer>("VertexBuffer");
    buffer->AddReferenceString("VertexSource", "Parent/TextVertexSource");
    buffer->AddReferenceString("Device", "/Engine/Device");
    glyphText->AddChild(std::move(buffer));
    root->AddChild(std::move(definitions));

    auto *world = imagetest::AddChildTo(
        *root, std::make_unique<CPlainParentComponent>("World"));
    world->AddChild(std::make_unique<CTextBlock>(
        "Hello", "Hello", "/Engine/Glyphs", CVectorValue<2, 4>{10, 20},
        SSize{300, 50}, 0));
  }
  // The block has no VertexBuffer child of its own; finding this context under its path shows that
  // the definition was instantiated there.
  auto *buffer = ContextAs<CVertexBufferContext>("/World/Hello/VertexBuffer");
  ASSERT_TRUE(buffer);
  ASSERT_EQ(testsupport::CompileFailure(buffer), "");
  ASSERT_TRUE(buffer->GetVertexBufferData());
  // Five letters at six vertices each give 30.
  EXPECT_EQ(buffer->GetVertexBufferData()->VertexCount, 30u);
  EXPECT_EQ(buffer->GetVertexBufferData()->VertexStructure.GetStride(), 16u);

  // The texture coordinates are atlas positions over the level-0 size.
  auto *source =
      ContextAs<CTextVertexSourceContext>("/World/Hello/TextVertexSource");
  auto *texture = ContextAs<CGlyphTextureContext>("/Engine/Glyphs");
  ASSERT_TRUE(source && texture);
  // The source is locked by the test itself, because its vertex array exists only while a lock
  // holds it.
  source->Lock();
  ASSERT_TRUE(source->GetVertexArray() && texture->GetContextData());
  const SSize level0 = texture->GetContextData()->Resolution;
  const std::shared_ptr<const CGlyphImageMetaData> meta = MetaData();
  const std::vector<std::array<float, 4>> vertices =
      Vertices(*source->GetVertexArray());
  ASSERT_EQ(vertices.size(), 30u);
  for (const std::array<float, 4> &vertex : vertices) {
    EXPECT_GE(vertex[2], 0.0f);
    EXPECT_LE(vertex[2], 1.0f);
    EXPECT_GE(vertex[3], 0.0f);
    EXPECT_LE(vertex[3], 1.0f);
  }
  const SGlyph *h = meta->FindGlyph('H');
  // Vertex 0 is the top left corner of the first quad, so its coordinates are the atlas position
  // of "H" divided by the texture size.
  EXPECT_EQ(vertices[0][2],
            static_cast<float>(h->X) / static_cast<float>(level0.Width));
  EXPECT_EQ(vertices[0][3],
            static_cast<float>(h->Y) / static_cast<float>(level0.Height));
  // Vertex 5 is the bottom right corner. The difference equals the full bitmap width because the
  // 300 x 50 clip does not cut the first letter.
  EXPECT_EQ(vertices[5][0] - vertices[0][0], static_cast<float>(h->Width));
  source->Unlock();

  // A new text: layout, vertices and buffer follow.
  auto *block = dynamic_cast<CTextBlock *>(FindChild(
      dynamic_cast<CParentComponent *>(FindChild(root.get(), "World")),
      "Hello"));
  auto *blockText =
      dynamic_cast<CInputStringStream *>(FindChild(block, "Text"));
  ASSERT_TRUE(blockText);
  blockText->SetString("Hi!");
  // Only the string was changed, so the state of the buffer shows that the change passed through
  // every link of the chain.
  EXPECT_EQ(buffer->GetState(), ORVCS_RESOLVED);
  ASSERT_EQ(testsupport::CompileFailure(buffer), "");
  ASSERT_TRUE(buffer->GetVertexBufferData());
  // Three characters at six vertices each; the punctuation mark has a record like a letter.
  EXPECT_EQ(buffer->GetVertexBufferData()->VertexCount, 18u);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

} // namespace
