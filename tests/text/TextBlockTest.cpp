// TextBlockTest.cpp: the children of a text block and its colour, the
// pre-wired 2D shader, and float4 colours from RGBA bytes.
#include "text/TextBlock.h"
#include "text/2DShader.h"
#include "text/TextBlockLayout.h"

#include "image/TexturePipeline.h"

#include "application/Stream.h"

#include "framework/Constant.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"

#include "tests/image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

using imagetest::ChildNames;
using imagetest::ReferencePath;

// SetTextColor accepts an existing TextColor child of exactly this type; a dynamic_cast to it
// yields null for a constant of another vector size.
typedef CConstant<CVectorValue<4, 4>> CColorConstant;

// Colours are compared by bit pattern because float comparison is wrong for two of the values used
// below: a NaN is unequal to itself, and -0.0f equals 0.0f, so a lost sign would pass.
std::array<std::uint32_t, 4> Bits(const CVectorValue<4, 4> &value) {
  return {std::bit_cast<std::uint32_t>(value[0]),
          std::bit_cast<std::uint32_t>(value[1]),
          std::bit_cast<std::uint32_t>(value[2]),
          std::bit_cast<std::uint32_t>(value[3])};
}

// A float4 source built from bytes, as the callers of the byte constructor
// make one.
class CByteColor : public CValueDataSource<CVectorValue<4, 4>> {
public:
  // The conversion happens in the base constructor, which takes a bare pointer without a length;
  // the arrays passed here hold four bytes in the order R, G, B, A.
  CByteColor(const std::string &name, const std::uint8_t *rgba)
      : CValueDataSource(name, rgba) {}
};

class TextBlocks : public imagetest::ImageTreeTest {};

TEST_F(TextBlocks, ANewBlockHasTheChildrenOfTheDefinition) {
  // Name and text differ on purpose, so that swapping the two arguments shows. The bytes C3 A9 are
  // one two-byte UTF-8 character, which the text stream must hold unchanged.
  const CTextBlock block("Hello", "H\xC3\xA9llo", "Parent/Glyphs",
                         CVectorValue<2, 4>{12.5f, -3.0f}, SSize{300, 50}, 1);
  // No TextColor is listed: that child first appears when SetTextColor is called, as the next test
  // checks.
  EXPECT_EQ(ChildNames(block),
            (std::vector<std::string>{"GlyphTexture", "Text", "TextBlockLayout",
                                      "TextPosition"}));
  EXPECT_EQ(block.GetPath().ToString(), "/Definition/Text/GlyphText");
  EXPECT_TRUE(block.GetPath().IsAbsolute());

  const auto *text =
      dynamic_cast<const CInputStringStream *>(FindChild(&block, "Text"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GetString(), "H\xC3\xA9llo");
  // A relative path is given as seen from the block, but the reference is stored one level below
  // it, so it gains one "Parent/". The absolute path of the second block further down stays as it
  // is.
  EXPECT_EQ(ReferencePath(block, "GlyphTexture"), "Parent/Parent/Glyphs");

  const auto *layout = dynamic_cast<const CTextBlockLayout *>(
      FindChild(&block, "TextBlockLayout"));
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->TargetSize, (SSize{300, 50}));
  EXPECT_EQ(layout->Alignment, 1);
  EXPECT_TRUE(layout->UseAbsoluteOffset);
  EXPECT_EQ(layout->OffsetY, 0.0f);
  EXPECT_EQ(ChildNames(*layout), (std::vector<std::string>{"Size", "Text"}));
  // Counted from the reference inside the layout, the first Parent is the layout and the second
  // the block, so this reaches the block's own Text stream and the string is stored once.
  EXPECT_EQ(ReferencePath(*layout, "Text"), "Parent/Parent/Text");

  const auto *position = dynamic_cast<const CConstant<CVectorValue<2, 4>> *>(
      FindChild(&block, "TextPosition"));
  ASSERT_TRUE(position);
  EXPECT_EQ(position->GetCurrentValue()[0], 12.5f);
  EXPECT_EQ(position->GetCurrentValue()[1], -3.0f);

  // An empty string must still produce a Text stream, since the layout's reference points to it.
  const CTextBlock empty("Empty", "", "/Engine/Glyphs",
                         CVectorValue<2, 4>{0, 0}, SSize{1, 1}, 0);
  const auto *emptyText =
      dynamic_cast<const CInputStringStream *>(FindChild(&empty, "Text"));
  ASSERT_TRUE(emptyText);
  EXPECT_EQ(emptyText->GetString(), "");
  EXPECT_EQ(ReferencePath(empty, "GlyphTexture"), "/Engine/Glyphs");

  // Default construction sets the name and nothing else: no children and no definition path.
  const CTextBlock loaded;
  EXPECT_EQ(loaded.GetName(), "TextBlock");
  EXPECT_TRUE(loaded.GetChildren().empty());
  EXPECT_EQ(loaded.GetPath().ToString(), "");
  EXPECT_FALSE(loaded.GetPath().IsAbsolute());
}

TEST_F(TextBlocks, TheColourIsMadeOnceAndReachesEveryContext) {
  // One block in a folder instantiated twice: two contexts of its colour.
  auto block =
      std::make_unique<CTextBlock>("Block", "Hi", "/Engine/Glyphs",
                                   CVectorValue<2, 4>{0, 0}, SSize{10, 10}, 0);
  // The pointer is taken before std::move empties the unique_ptr; the rest of the test changes the
  // component through it while the tree owns it.
  CTextBlock *raw = block.get();
  AddInstances(std::move(block), {"One", "Two"});
  EXPECT_EQ(FindChild(raw, "TextColor"), nullptr);

  // A quiet NaN with payload bits of its own, so the bit comparison also notices a NaN that was
  // replaced by another one.
  const float nan = std::bit_cast<float>(0x7FC01234u);
  ASSERT_TRUE(raw->SetTextColor(CVectorValue<4, 4>{1.0f, 0.7f, 0.0f, 1.0f}));
  auto *color = dynamic_cast<CColorConstant *>(FindChild(raw, "TextColor"));
  ASSERT_TRUE(color);
  EXPECT_EQ(Bits(color->GetCurrentValue()),
            Bits(CVectorValue<4, 4>{1.0f, 0.7f, 0.0f, 1.0f}));

  // Each context of the colour marks its readers out of date.
  std::vector<CConstantContext<CVectorValue<4, 4>> *> contexts;
  for (const char *instance : {"One", "Two"})
    contexts.push_back(dynamic_cast<CConstantContext<CVectorValue<4, 4>> *>(
        ContextAt(std::string("/") + instance + "/Block/TextColor")));
  // The flags are set by hand, so finding them false later proves that the colour change reached
  // the reader through its context.
  SFunctionEvaluation readers[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(contexts[i]);
    readers[i].Evaluated = true;
    contexts[i]->AddDependent(&readers[i]);
  }
  // If both paths led to one context, the loop below would check it twice and miss an instance
  // that was not notified.
  ASSERT_NE(contexts[0], contexts[1]);
  const CVectorValue<4, 4> second{-0.0f, nan, 0.25f, 1.0f};
  ASSERT_TRUE(raw->SetTextColor(second));
  // The second call must write into the existing constant. The contexts collected above belong to
  // it, and a replacement child would leave them showing the old colour.
  EXPECT_EQ(FindChild(raw, "TextColor"), color);
  EXPECT_EQ(Bits(color->GetCurrentValue()), Bits(second));
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(readers[i].Evaluated);
    const auto *seen =
        dynamic_cast<const CVectorValue<4, 4> *>(contexts[i]->GetValue());
    ASSERT_TRUE(seen);
    EXPECT_EQ(Bits(*seen), Bits(second));
  }
}

// When the name TextColor is taken by a float3 constant, SetTextColor reports false and neither
// replaces the child nor writes into it.
TEST_F(TextBlocks, AColourOfAnotherTypeIsLeftAlone) {
  CTextBlock block("Block", "Hi", "/Engine/Glyphs", CVectorValue<2, 4>{0, 0},
                   SSize{10, 10}, 0);
  auto float3 = std::make_unique<CConstant<CVectorValue<3, 4>>>(
      "TextColor", CVectorValue<3, 4>{0.5f, 0.5f, 0.5f});
  auto *kept = float3.get();
  block.AddChild(std::move(float3));
  EXPECT_FALSE(block.SetTextColor(CVectorValue<4, 4>{1, 1, 1, 1}));
  EXPECT_EQ(FindChild(&block, "TextColor"), kept);
  EXPECT_EQ(kept->GetCurrentValue()[0], 0.5f);
}

TEST_F(TextBlocks, TheShaderComesWiredToItsTexturePipeline) {
  C2DShader shader("Shader", "/Definition/Shader/_2DShader");
  EXPECT_EQ(shader.GetPath().ToString(), "/Definition/Shader/_2DShader");
  EXPECT_EQ(ChildNames(shader),
            (std::vector<std::string>{"FragmentColor", "TexturePipeline",
                                      "UntransformedSpriteSpacePosition"}));
  // Parent is the shader here, so the position is read from a TexCoord0 looked up in the shader
  // itself.
  EXPECT_EQ(ReferencePath(shader, "UntransformedSpriteSpacePosition"),
            "Parent/TexCoord0");
  EXPECT_EQ(ReferencePath(shader, "FragmentColor"),
            "Parent/TexturePipeline/FinalStageOutput");
  CTexturePipeline *pipeline = shader.GetTexturePipeline();
  ASSERT_TRUE(pipeline);
  EXPECT_EQ(pipeline, FindChild(&shader, "TexturePipeline"));
  // Base0 sits one level deeper, inside the pipeline: its first Parent is the pipeline, its second
  // the shader.
  EXPECT_EQ(ReferencePath(*pipeline, "Base0"), "Parent/Parent");
  EXPECT_EQ(pipeline->GetFinalStageName(), "");

  // A child of that name that is no texture pipeline is not handed out.
  shader.AddChild(std::make_unique<CPlainParentComponent>("TexturePipeline"));
  // A lookup by name alone would return the plain component; null shows that the type is checked
  // as well.
  EXPECT_EQ(shader.GetTexturePipeline(), nullptr);

  const C2DShader loaded;
  EXPECT_EQ(loaded.GetName(), "_2DShader");
  EXPECT_TRUE(loaded.GetChildren().empty());
  EXPECT_EQ(loaded.GetPath().ToString(), "");
  EXPECT_EQ(loaded.GetTexturePipeline(), nullptr);
}

TEST_F(TextBlocks, ColoursFromBytes) {
  const std::uint8_t green[] = {0, 255, 0, 255};
  const CByteColor opaqueGreen("Green", green);
  // Full intensity must be exactly 1.0f. The product of 255 and the float nearest 1/255 lies
  // slightly above 1 and rounds back to it.
  EXPECT_EQ(Bits(opaqueGreen.GetCurrentValue()),
            Bits(CVectorValue<4, 4>{0.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(opaqueGreen.CreateValueType()->GetName(), "float4");
  EXPECT_EQ(opaqueGreen.GetName(), "Green");

  const std::uint8_t grey[] = {128, 1, 51, 254};
  const CByteColor half("Half", grey);
  // The float nearest 1/255, written as bits so that no compile-time rounding enters the
  // expectation. Multiplying it by 128, a power of two, only raises the exponent by 7, which gives
  // the 0x3F008081 expected next.
  const float scale = std::bit_cast<float>(0x3B808081u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(half.GetCurrentValue()[0]),
            0x3F008081u); // 0.501960814
  // For 51 the product rounds to 0x3E4CCCCE while 51.0f / 255.0f gives 0x3E4CCCCD, so replacing
  // the multiplication by a division changes the last bit.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(half.GetCurrentValue()[i], static_cast<float>(grey[i]) * scale);
  // The product, not the quotient: 51 / 255 rounds differently.
  EXPECT_NE(half.GetCurrentValue()[2], 51.0f / 255.0f);
}

} // namespace
