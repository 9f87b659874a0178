// TextureEndToEndD3D9Test.cpp: the engine's texture and render-target
// contexts on the Direct3D 9 device with its real texture factories: a PNG
// through a file image and a 2D texture, the render-target manager's colour
// and depth targets bound, filled and read back, and a manager holding a
// readable depth-stencil texture of one sample.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "foundation/ImageData.h"
#include "image/2DTexture.h"
#include "image/DepthStencilTexture.h"
#include "image/Image.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"

#include "render/BatchSet.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"

#include "application/Directory.h"

#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/support/ContextTree.h"
#include "tests/support/RampImage.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace pt = platform::testing;

// Each test gets a tree with a live device and adds its own contexts by path: first the textures
// or renderers, then a compile through `CompileFailure`, where an empty string means success, and
// only then a look at the Direct3D 9 data. A test that asks the manager for entries has to call
// `AddRenderer` first, since `SetUp` adds neither renderer nor manager.
class TextureEndToEndD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    AddDevice();
    // A fatal failure here keeps googletest from running the test body, so the tests use
    // `Device()` without checking it again.
    ASSERT_NE(Device(), nullptr);
    CUpdateScope scope;
    auto resource = std::make_unique<CPlainParentComponent>("Resource");
    resource->AddChild(std::make_unique<CWorkingDirectory>());
    m_tree->Root->AddChild(std::move(resource));
  }

  template <class T> T *At(const std::string &path) {
    // A context of another class gives null just as a missing one does, so callers assert the
    // result before they use it.
    return dynamic_cast<T *>(testsupport::FindContextAt(*m_tree->Root, path));
  }

  // The renderer "/Engine/A" drawing into the smart target
  // "/Engine/Target" (64 x 32, four bytes), listed by the manager
  // "/Engine/RenderTargetManager"; with `depthTexture` it holds the smart
  // depth-stencil texture "DepthStencilTexture" of one sample, else the
  // manager gives it a depth buffer.
  void AddRenderer(bool depthTexture) {
    CUpdateScope scope;
    CParentComponent &engine = *m_tree->Engine;
    AddSetsAndManager(engine, "/Engine/Device", "/Engine/A");
    // The renderer names "/Engine/Target" before that context exists, and the target names
    // "/Engine/A" in turn; both are path strings, so neither has to be added first.
    auto renderer =
        MakeSetsRenderer("A", "/Engine", "/Engine/Device", "/Engine/Target");
    if (depthTexture) {
      auto depth = std::make_unique<CSmart2DDepthStencilTexture>(
          "DepthStencilTexture", SSize{64, 32}, 1, "/Engine/A",
          "/Engine/RenderTargetManager", "/Engine/Device");
      // The depth texture has to be attached before the renderer is moved into the engine, because
      // `renderer` is null after that move.
      renderer->AddChild(std::move(depth));
    }
    engine.AddChild(std::move(renderer));
    auto target = std::make_unique<CSmart2DRenderTarget>(
        "Target", SSize{64, 32}, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4),
        1, true, false);
    target->AddReferenceString("Workload", "/Engine/A");
    engine.AddChild(std::move(target));
  }
  CRenderTargetManagerContext *Manager() {
    return At<CRenderTargetManagerContext>("/Engine/RenderTargetManager");
  }
};

TEST_F(TextureEndToEndD3D9, APngBecomesSampledDataOfTheDevice) {
  testsupport::AddRampTexture(*m_tree->Engine, "/Engine/Device");
  auto *texture = At<C2DTextureContext>("/Engine/Texture");
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(testsupport::CompileFailure(texture), "");
  auto *data =
      dynamic_cast<C2DTextureContextDataD3D9 *>(texture->GetContextData());
  ASSERT_NE(data, nullptr);
  // The word holds the channel count in its high byte and the element type in its low byte: 0x0403
  // is four channels of unsigned normalised bytes.
  EXPECT_EQ(data->TexelType, CTexelType::Color(SVectorType::FromWord(0x0403)));
  EXPECT_EQ(data->Resolution, (SSize{8, 4}));
  ASSERT_NE(data->Get2DTexture(), nullptr);
  IDirect3DDevice9 *owner = nullptr;
  ASSERT_EQ(data->Get2DTexture()->GetDevice(&owner), D3D_OK);
  // `GetDevice` adds a reference, which is given back at once; the pointer is then only compared,
  // not used.
  owner->Release();
  EXPECT_EQ(owner, Device());
  EXPECT_EQ(Device()->SetTexture(0, data->Texture), D3D_OK);
  // A bound texture stays referenced by the device, so stage 0 is emptied again.
  Device()->SetTexture(0, nullptr);

  std::vector<BYTE> texels;
  UINT levels = 0;
  ASSERT_TRUE(pt::ReadD3D9TextureLevel(data->Texture, 0, &texels, &levels));
  // The chain halves down to one texel: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
  EXPECT_EQ(levels, 4u);
  ASSERT_EQ(texels.size(), 128u);
  for (unsigned i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    // Texel i of the ramp has red i, green 2i and blue 3i, and D3DFMT_A8R8G8B8 lies in memory as
    // blue, green, red, alpha. The last texel, i = 31, is therefore 93, 62, 31, 255, and no value
    // overflows its byte.
    EXPECT_EQ(texels[i * 4], 3 * i) << "blue first";
    EXPECT_EQ(texels[i * 4 + 1], 2 * i);
    EXPECT_EQ(texels[i * 4 + 2], i);
    EXPECT_EQ(texels[i * 4 + 3], 255);
  }
}

TEST_F(TextureEndToEndD3D9, TheManagersTargetsAreBoundFilledAndReadBack) {
  AddRenderer(false);
  CRenderTargetManagerContext *manager = Manager();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(testsupport::CompileFailure(manager), "");
  auto *targetContext = At<CContext>("/Engine/Target");
  ASSERT_EQ(testsupport::CompileFailure(targetContext), "");
  auto *color = dynamic_cast<C2DTextureContextDataD3D9 *>(
      manager->FindRenderTargetEntry(targetContext));
  ASSERT_NE(color, nullptr);
  EXPECT_TRUE(color->RenderTarget);
  EXPECT_EQ(color->Resolution, (SSize{64, 32}));
  auto *depth = dynamic_cast<C2DTextureContextDataD3D9 *>(
      manager->FindRendererDepthEntry(At<CContext>("/Engine/A")));
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(depth->DepthStencilSurface, nullptr);
  EXPECT_EQ(depth->TexelType,
            CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH));

  CDeviceContextD3D9 &context = *DeviceContext();
  std::vector<C2DTextureContextData *> targets = {color};
  ASSERT_TRUE(context.SetRenderTargets(&targets, depth));
  EXPECT_EQ(context.GetRenderTargetRect().Width, 64u);
  EXPECT_EQ(context.GetRenderTargetRect().Height, 32u);
  // The lowest byte of the fill value comes out first: 0xC0804020 reads back as 0x20, 0x40, 0x80,
  // 0xC0.
  ASSERT_TRUE(context.FillRenderTarget(0, 0xC0804020u));
  CImageData image;
  ASSERT_TRUE(context.ReadBack(image, color));
  EXPECT_EQ(image.Size, (SSize{64, 32}));
  EXPECT_EQ(image.Format.ToWord(), 0x0403u);
  // Wrong texels are counted, so a bad fill reports one failure and not up to 2048.
  unsigned wrong = 0;
  for (std::uint32_t i = 0; i < 64 * 32; ++i) {
    const std::uint8_t *t = &image.Pixels[i * 4];
    if (t[0] != 0x20 || t[1] != 0x40 || t[2] != 0x80 || t[3] != 0xC0)
      ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));
}

// The shadow map of the shadow techniques: a readable depth texture of one
// sample, which the manager makes as an INTZ texture (mended: the compile
// threw before).
TEST_F(TextureEndToEndD3D9, AReadableDepthTextureOfOneSampleCompiles) {
  AddRenderer(true);
  CRenderTargetManagerContext *manager = Manager();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(testsupport::CompileFailure(manager), "");
  CContext *smart = At<CContext>("/Engine/A/DepthStencilTexture");
  ASSERT_NE(smart, nullptr);
  ASSERT_EQ(testsupport::CompileFailure(smart), "");
  auto *depth = dynamic_cast<C2DTextureContextDataD3D9 *>(
      manager->FindDepthStencilEntry(smart));
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(depth->Get2DTexture(), nullptr);
  ASSERT_NE(depth->DepthStencilSurface, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(depth->Get2DTexture()->GetLevelDesc(0, &desc), D3D_OK);
  // The texture's format and the recorded texel type differ: the storage is INTZ while the data
  // say D32_FLOAT. Code that needs the real layout has to ask the surface description.
  EXPECT_EQ(desc.Format, D3DFMT_INTZ);
  EXPECT_EQ(depth->TexelType, CTexelType::DepthStencil(ORVDST_D32_FLOAT));
  // An empty list is not a null one: it asks for no colour target but still carries a depth
  // target, as a shadow pass does.
  std::vector<C2DTextureContextData *> none;
  EXPECT_TRUE(DeviceContext()->SetRenderTargets(&none, depth));
  EXPECT_TRUE(DeviceContext()->SetRenderTargets(nullptr, nullptr));
}

} // namespace
