// GlyphTextBackEndsTest.cpp: a line of the HUD's characters drawn through
// the glyph text template of the default tree, with the data's function
// libraries, on the GL executor: once by the Direct3D 11 device and once by
// the Direct3D 9 device. Each glyph's pixels on Direct3D 9 are those of
// Direct3D 11, so no texel of a neighbouring glyph reaches its quad.
#include "tests/data/support/ComposedLibraries.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/platform/support/ImageCompare.h"

#include "library/ApplicationData.h"

#include "text/GlyphLayout.h"
#include "text/PixelRounding.h"
#include "text/TextBlock.h"

#include "image/GlyphTexture.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "image/TextureBase.h"

#include "render/DeviceContext.h"
#include "render/TextureContextData.h"

#include "foundation/ImageData.h"

#include "framework/Component.h"
#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace glyphtextbackendstest {

namespace pt = platform::testing;

constexpr std::uint32_t kWidth = 480;
constexpr std::uint32_t kHeight = 32;
constexpr float kLeft = 4.0f, kTop = 6.0f;
// What the HUD lines hold: colons beside full stops and digits, brackets,
// slashes, bars and letters with dots and ticks.
const char kLine[] = "Shadow: PCF 3x3; bias 0.05 % [1/4] |ij| fps:60.0 'q'";

struct SDrawnLine {
  std::vector<float> Pixels; // RGBA, rows from the top
  std::vector<SPositionedGlyph> Glyphs;
  std::shared_ptr<const CGlyphImageMetaData> Meta;
};

// Adds the line's glyph texture (the HUD's 14 points over DejaVu Sans),
// the text block and a target that the HUD renderer clears to black and
// draws into.
void AddLine(CRoot &root) {
  auto &world = *static_cast<CParentComponent *>(
      ResolveComponentPath(&root, CComponentPath("/World")));
  world.AddChild(std::make_unique<CGlyphTexture>(
      "GlyphTexture", 14.0f, SSize{96, 96}, "DejaVuSans.ttf",
      CComponentPath("/Resource/FontDirectory"), kLine,
      CComponentPath("/Engine/Device")));
  world.AddChild(std::make_unique<CTextBlock>(
      "Text", kLine, CComponentPath("/World/GlyphTexture"),
      CVectorValue<2, 4>{kLeft, kTop}, SSize{kWidth, kHeight}, 0));
  auto target = std::make_unique<CSmart2DRenderTarget>(
      "HUDTarget", SSize{kWidth, kHeight}, SVectorType::FromWord(0x0403), 1,
      true, false);
  target->AddReferenceString("Workload", "/View/Renderer/HUD");
  world.AddChild(std::move(target));
  auto &hud = *static_cast<CParentComponent *>(
      ResolveComponentPath(&root, CComponentPath("/View/Renderer/HUD")));
  auto targets =
      std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
  targets->AddReferenceString("RenderTarget0", "/World/HUDTarget");
  hud.AddChild(std::move(targets));
  hud.AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
      "BackgroundColor", CVectorValue<4, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
}

// One frame of the default tree on the back end of the flag.
SDrawnLine DrawLine(bool direct3D11) {
  SDrawnLine drawn;
  pt::SelectD3DExecutor(pt::D3DExecutor::Gl);
  {
    librarytest::SSharedTree shared;
    CApplicationData &data = shared.Data;
    data.bDirect3D11 = direct3D11;
    data.OutputSize = SSize{kWidth, kHeight};
    librarytest::PrepareWorkingDirectory(
        std::filesystem::current_path(),
        datatest::ComposeLibraries(shared.Dir.Path() / "Composed"));
    {
      CUpdateScope scope;
      librarytest::BuildTree(data);
      AddLine(*data.pRoot);
    }
    EXPECT_EQ(shared.NewReports(), std::vector<std::string>{});
    apptest::CTestWindowApplicationContext *application =
        librarytest::ApplicationContextOf(data);
    auto *device = dynamic_cast<CDeviceContext *>(
        librarytest::ContextAt(data, "/Engine/Device"));
    if (!application || !device) {
      ADD_FAILURE() << "no application or device";
      pt::SelectD3DExecutor(pt::D3DExecutor::Recording);
      return drawn;
    }
    EXPECT_TRUE(application->RenderFrame());
    EXPECT_EQ(shared.NewReports(), std::vector<std::string>{});
    auto *target = dynamic_cast<C2DTextureBaseContext *>(
        librarytest::ContextAt(data, "/World/HUDTarget"));
    CImageData image;
    if (target && device->ReadBack(image, target->GetContextData()) &&
        image.GetByteSize() == std::size_t{kWidth} * kHeight * 4) {
      const std::uint8_t *bytes = image.Pixels.get();
      for (std::size_t i = 0; i < image.GetByteSize(); ++i)
        drawn.Pixels.push_back(bytes[i] / 255.0f);
    }
    EXPECT_EQ(
        librarytest::RaiseAt(data, "/World/Text/GlyphLayout", ORVCS_COMPILED),
        "");
    if (auto *layout = dynamic_cast<CGlyphLayoutContext *>(
            librarytest::ContextAt(data, "/World/Text/GlyphLayout")))
      drawn.Glyphs = layout->Glyphs;
    if (auto *texture = dynamic_cast<CGlyphTextureContext *>(
            librarytest::ContextAt(data, "/World/GlyphTexture")))
      drawn.Meta = texture->GetMetaData();
  }
  pt::SelectD3DExecutor(pt::D3DExecutor::Recording);
  return drawn;
}

// The character of a record of the meta data.
std::string CharacterOf(const CGlyphImageMetaData &meta, std::uint32_t index) {
  for (const auto &[codePoint, record] : meta.CodePointGlyphs)
    if (record == index && codePoint < 0x80)
      return std::string(1, static_cast<char>(codePoint));
  return "#" + std::to_string(index);
}

TEST(GlyphTextOnBackEnds, Direct3D9DrawsEveryGlyphAsDirect3D11Does) {
  const SDrawnLine expected = DrawLine(true);
  const SDrawnLine actual = DrawLine(false);
  ASSERT_EQ(expected.Pixels.size(), std::size_t{kWidth} * kHeight * 4);
  ASSERT_EQ(actual.Pixels.size(), expected.Pixels.size());
  ASSERT_TRUE(expected.Meta);
  ASSERT_GT(expected.Glyphs.size(), 40u);
  // Each glyph's quad: its atlas rectangle at the rounded pen position.
  std::string differing;
  std::size_t lit = 0;
  for (const SPositionedGlyph &record : expected.Glyphs) {
    const SGlyph &glyph = expected.Meta->Glyphs.at(record.Glyph);
    const std::int32_t left =
        RoundToInt32(record.X - glyph.OriginX) + std::int32_t(kLeft);
    const std::int32_t top =
        RoundToInt32(record.Y - glyph.OriginY) + std::int32_t(kTop);
    std::size_t wrong = 0; // colour values more than 1/255 off
    for (std::int32_t y = top; y < top + std::int32_t(glyph.Height); ++y)
      for (std::int32_t x = left; x < left + std::int32_t(glyph.Width); ++x) {
        if (x < 0 || y < 0 || x >= std::int32_t(kWidth) ||
            y >= std::int32_t(kHeight))
          continue;
        const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
        lit += expected.Pixels[at] > 0.5f;
        for (int c = 0; c < 3; ++c)
          wrong += std::fabs(actual.Pixels[at + c] - expected.Pixels[at + c]) >
                   1.5f / 255.0f;
      }
    if (wrong)
      differing += " '" + CharacterOf(*expected.Meta, record.Glyph) + "' (" +
                   std::to_string(wrong) + " values)";
  }
  EXPECT_GT(lit, 200u) << "the Direct3D 11 line shows no text";
  EXPECT_EQ(differing, "") << "glyphs that differ on Direct3D 9";
  // The whole line, with expected, actual and difference images. Colour
  // only: Direct3D 9 blends alpha with the colour's factors, Direct3D 11
  // adds it (the HUD's alpha is never shown).
  reftest::SCompareOptions options;
  options.tolerance = 1.5f / 255.0f;
  options.channels = 3;
  options.prefix = "GlyphTextOnDirect3D9-";
  EXPECT_EQ(reftest::CompareImages(int(kWidth), int(kHeight), expected.Pixels,
                                   actual.Pixels, nullptr, options),
            "");
}

} // namespace glyphtextbackendstest
