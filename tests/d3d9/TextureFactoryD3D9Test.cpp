// TextureFactoryD3D9Test.cpp: the Direct3D 9 2D and volume texture factory
// contexts: textures from images with generated levels, render targets,
// depth-stencil surfaces and readable depth textures, volume textures, the
// refusals and failures that give no data, and the parent check.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "d3d9/TexelFormatsD3D9.h"
#include "d3d9/TextureFactoryContextD3D9.h"

#include "foundation/ImageData.h"
#include "shader/Pipeline.h"

#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeDevice.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace pt = platform::testing;
using pt::FailNextCall;
using pt::HasPendingFailure;
using pt::LiveD3D9Objects;

// The conversion of a float channel into an unsigned normalised byte:
// scaled in double precision, truncated toward zero through a 64-bit
// integer and stored by its low byte, so that values outside [0, 1] wrap.
std::uint8_t FloatToByte(float value) {
  // The step through a 64-bit integer matters, because converting a floating-point value straight
  // to a byte is undefined when it does not fit, while integer narrowing keeps the low byte. 1.5
  // gives 382.5, then 382, which is 256 + 126 and so 126; -0.2 gives -51, which is 256 - 51 = 205.
  return static_cast<std::uint8_t>(
      static_cast<std::int64_t>(static_cast<double>(value) * 255.0));
}

// A float value of each 2 x 2 block of texels (i, j) of the image, two of
// them outside [0, 1].
float BlockValue(std::uint32_t i, std::uint32_t j) {
  // Block (1, 0) covers the texels x = 2 to 3, y = 0 to 1, and block (2, 0) the texels x = 4 to 5
  // of the same rows; the float image test looks at one texel of each by its offset.
  if (i == 1 && j == 0)
    return 1.5f;
  if (i == 2 && j == 0)
    return -0.2f;
  // The remainder keeps the other blocks within [0, 1]: block (127, 127) has 889 + 381 = 1270,
  // which leaves 246 and gives 246 / 255.
  return static_cast<float>((i * 7 + j * 3) % 256) / 255.0f;
}

// The factories are the device's own children, so the tests call them directly without compiling a
// texture context. What they return goes through `Keep`, which holds it until `TearDown`; a
// pointer from `Keep` must not be deleted by a test. Kept data also stay in the count of live
// Direct3D 9 objects, so a test takes its base count with that in mind.
class TextureFactoryD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    AddDevice();
    ASSERT_NE(Device(), nullptr);
    ASSERT_NE(Factory2D(), nullptr);
    ASSERT_NE(Factory3D(), nullptr);
  }

  C2DTextureFactoryContextD3D9 *Factory2D() const {
    return apptest::ContextAs<C2DTextureFactoryContextD3D9>(
        FindChild(m_device, "_2DTextureFactory"));
  }
  C3DTextureFactoryContextD3D9 *Factory3D() const {
    return apptest::ContextAs<C3DTextureFactoryContextD3D9>(
        FindChild(m_device, "_3DTextureFactory"));
  }

  // Owns what a factory returned, as Direct3D 9 data (null for null).
  C2DTextureContextDataD3D9 *Keep(C2DTextureContextData *data) {
    // Ownership is taken before the cast, so data of an unexpected class are still freed when the
    // check below fails.
    m_kept2D.emplace_back(data);
    auto *d3d9 = dynamic_cast<C2DTextureContextDataD3D9 *>(data);
    EXPECT_TRUE(data == nullptr || d3d9 != nullptr);
    return d3d9;
  }
  C3DTextureContextDataD3D9 *Keep(C3DTextureContextData *data) {
    m_kept3D.emplace_back(data);
    auto *d3d9 = dynamic_cast<C3DTextureContextDataD3D9 *>(data);
    EXPECT_TRUE(data == nullptr || d3d9 != nullptr);
    return d3d9;
  }

  void TearDown() override {
    // The data go before the base class tears down the device. Left to the destructors of the
    // members, they would be released only after the base `TearDown` had run.
    m_kept2D.clear();
    m_kept3D.clear();
    D3D9DeviceTest::TearDown();
  }

  // A 256 x 256 image of one float channel, constant over each 2 x 2 block.
  static std::unique_ptr<CImageData> FloatImage() {
    auto image = std::make_unique<CImageData>();
    image->Resize({256, 256}, SVectorType(ORVST_FLOAT, 1));
    // The image has one float per texel, so the pixel bytes are addressed as floats and the row
    // step is 256 elements, not bytes.
    auto *texels = reinterpret_cast<float *>(image->Pixels.get());
    for (std::uint32_t y = 0; y < 256; ++y)
      for (std::uint32_t x = 0; x < 256; ++x)
        texels[y * 256 + x] = BlockValue(x / 2, y / 2);
    return image;
  }

  C2DTextureContextDataD3D9 *FromImage(const CImageData &image) {
    return Keep(
        Factory2D()->CreateTextureData(CTexelType::Color(image.Format), image));
  }

  std::vector<std::unique_ptr<C2DTextureContextData>> m_kept2D;
  std::vector<std::unique_ptr<C3DTextureContextData>> m_kept3D;
};

// ---- Textures from images.

TEST_F(TextureFactoryD3D9, AFloatImageBecomesBytesWithGeneratedLevels) {
  const std::unique_ptr<CImageData> image = FloatImage();
  C2DTextureContextDataD3D9 *data = FromImage(*image);
  ASSERT_NE(data, nullptr);
  // One float channel becomes four unsigned normalised bytes: the texel type describes what the
  // texture stores, not what the image held.
  EXPECT_EQ(data->TexelType, CTexelType::Color(SVectorType::FromWord(0x0403)));
  EXPECT_EQ(data->Resolution, (SSize{256, 256}));
  EXPECT_EQ(data->SampleCount, 1u);
  EXPECT_FALSE(data->RenderTarget);
  EXPECT_EQ(data->DepthStencilSurface, nullptr);
  ASSERT_NE(data->Get2DTexture(), nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(data->Get2DTexture()->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  // The exact comparison also rules out D3DUSAGE_DYNAMIC. A default-pool texture without that flag
  // cannot be locked, so its texels have to arrive through a second, lockable texture and
  // `UpdateTexture`.
  EXPECT_EQ(desc.Usage, DWORD{D3DUSAGE_AUTOGENMIPMAP});

  // Level 0 holds the staging texels, blue first in memory; level 1 the
  // generated average of each block, which is the block's own value.
  std::vector<BYTE> texels;
  UINT levels = 0;
  ASSERT_TRUE(pt::ReadD3D9TextureLevel(data->Texture, 0, &texels, &levels));
  // 256 halves eight times down to 1, which makes nine levels with level 0.
  EXPECT_EQ(levels, 9u);
  ASSERT_EQ(texels.size(), 256u * 256u * 4u);
  unsigned wrong = 0;
  for (std::uint32_t y = 0; y < 256; ++y)
    for (std::uint32_t x = 0; x < 256; ++x) {
      // The single source channel lands in red, at byte 2; the channels the image lacks are filled
      // with 0 for blue and green and 255 for alpha.
      const BYTE *t = &texels[(y * 256 + x) * 4];
      const BYTE red = FloatToByte(BlockValue(x / 2, y / 2));
      if (t[0] != 0 || t[1] != 0 || t[2] != red || t[3] != 255)
        ++wrong;
    }
  EXPECT_EQ(wrong, 0u);
  // Texel (2, 0) lies in block (1, 0), and its red byte is at offset 2 * 4 + 2 = 10.
  EXPECT_EQ(texels[(0 * 256 + 2) * 4 + 2], 126) << "1.5 wraps";
  EXPECT_EQ(texels[(0 * 256 + 4) * 4 + 2], 205) << "-0.2 wraps";
  ASSERT_TRUE(pt::ReadD3D9TextureLevel(data->Texture, 1, &texels));
  ASSERT_EQ(texels.size(), 128u * 128u * 4u);
  wrong = 0;
  // Level 1 has one texel per block, so (i, j) is the block's own index here. Averaging four equal
  // bytes changes nothing, which is why the comparison can be exact even for the wrapped blocks.
  for (std::uint32_t j = 0; j < 128; ++j)
    for (std::uint32_t i = 0; i < 128; ++i)
      if (texels[(j * 128 + i) * 4 + 2] != FloatToByte(BlockValue(i, j)))
        ++wrong;
  EXPECT_EQ(wrong, 0u);
}

TEST_F(TextureFactoryD3D9, RefusalsAndFailuresGiveNoTextureAndLeakNothing) {
  CImageData image;
  image.Resize({16, 8}, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  std::memset(image.Pixels.get(), 0x40, image.GetByteSize());
  // The base count is taken before the first call, so whatever a refused or failed creation leaves
  // behind shows up as a difference.
  const unsigned live = LiveD3D9Objects();
  EXPECT_EQ(Keep(Factory2D()->CreateTextureData(
                CTexelType::DepthStencil(ORVDST_D16_UNORM), image)),
            nullptr);

  struct SCase {
    const char *Kind;
    // The number of calls of this kind that still succeed before one fails. With 1,
    // `CreateTexture` makes its first texture and fails on the second, so the first one has to be
    // released on the way out.
    unsigned AfterSuccesses;
  };
  const SCase failures[] = {{"IDirect3DDevice9::GetDirect3D", 0},
                            {"IDirect3DDevice9::GetCreationParameters", 0},
                            {"IDirect3D9::GetAdapterDisplayMode", 0},
                            {"IDirect3DDevice9::CreateTexture", 0},
                            {"IDirect3DDevice9::CreateTexture", 1},
                            {"IDirect3DTexture9::LockRect", 0},
                            {"IDirect3DDevice9::UpdateTexture", 0}};
  for (const SCase &c : failures) {
    SCOPED_TRACE(std::string(c.Kind) + " after " +
                 std::to_string(c.AfterSuccesses));
    FailNextCall(c.Kind, E_FAIL, c.AfterSuccesses);
    EXPECT_EQ(FromImage(image), nullptr);
    // A failure that is no longer pending proves that the factory reached this call; without the
    // check, a null result from an earlier step would pass for the case under test.
    EXPECT_FALSE(HasPendingFailure(c.Kind));
    pt::ClearInjectedFailures();
    EXPECT_EQ(LiveD3D9Objects(), live);
  }

  // A device that rounds sizes to powers of two changes 100 x 60.
  pt::SetD3D9RoundToPowersOfTwo(true);
  CImageData odd;
  odd.Resize({100, 60}, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  std::memset(odd.Pixels.get(), 0, odd.GetByteSize());
  EXPECT_EQ(FromImage(odd), nullptr);
  EXPECT_EQ(LiveD3D9Objects(), live);
  // This texture is kept and raises the live count, so it has to come after the last comparison
  // with `live`.
  EXPECT_NE(FromImage(image), nullptr) << "16 x 8 keeps its size";
}

// A device that cannot generate the levels of D3DFMT_A8R8G8B8 keeps it: the
// fall-back of 8-bit unsigned normalised channels is the type itself. The
// success code D3DOK_NOAUTOGEN keeps it too.
TEST_F(TextureFactoryD3D9, ARefusedAutomaticChainKeepsTheByteFormat) {
  CImageData image;
  image.Resize({8, 8}, SVectorType(ORVST_FLOAT, 4));
  std::memset(image.Pixels.get(), 0, image.GetByteSize());
  for (int refusal = 0; refusal < 2; ++refusal) {
    SCOPED_TRACE(refusal ? "refused" : "no automatic generation");
    // The reset drops the answer set in the previous round, so each round meets just one of the
    // two.
    pt::ResetD3D9Testing();
    if (refusal)
      pt::RefuseD3D9Format(D3DFMT_A8R8G8B8, D3DUSAGE_AUTOGENMIPMAP);
    else
      pt::AnswerD3D9NoAutoGen(D3DFMT_A8R8G8B8);
    C2DTextureContextDataD3D9 *data = FromImage(image);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->TexelType.VectorType.ToWord(), 0x0403u);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(data->Get2DTexture()->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  }
}

// ---- Colour targets.

TEST_F(TextureFactoryD3D9, ColorTargetsRefuseWhatDirect3D9CannotRender) {
  const CTexelType bytes =
      CTexelType::Color(SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  struct SCase {
    const char *What;
    CTexelType Type;
    std::uint32_t Samples;
    bool Multisampled, Rendering, ReadWrite;
  };
  // Every case departs in one point from a plain request: four byte channels, one sample, no
  // multisampled view, rendering on, read-write off.
  const SCase cases[] = {{"four samples", bytes, 4, false, true, false},
                         {"a multisampled view", bytes, 1, true, true, false},
                         {"read-write", bytes, 1, false, true, true},
                         {"no rendering", bytes, 1, false, false, false},
                         {"depth-stencil",
                          CTexelType::DepthStencil(ORVDST_D16_UNORM), 1, false,
                          true, false}};
  const unsigned live = LiveD3D9Objects();
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    // The armed failure works as a tripwire: it stays pending only if `CreateTexture` is not
    // called. A null result alone could not tell a refusal from a failed creation.
    FailNextCall("IDirect3DDevice9::CreateTexture", E_FAIL);
    EXPECT_EQ(Keep(Factory2D()->CreateColorTextureData(
                  c.Type, {16, 16}, c.Samples, 0, c.Multisampled, c.Rendering,
                  c.ReadWrite)),
              nullptr);
    EXPECT_TRUE(HasPendingFailure("IDirect3DDevice9::CreateTexture"))
        << "no call";
    // The unused failure has to be disarmed, or it would still be pending in later calls.
    pt::ClearInjectedFailures();
  }
  EXPECT_EQ(LiveD3D9Objects(), live);
}

TEST_F(TextureFactoryD3D9, ThreeByteChannelsRenderIntoA8R8G8B8) {
  C2DTextureContextDataD3D9 *data = Keep(Factory2D()->CreateColorTextureData(
      CTexelType::Color(SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 3)),
      {64, 32}, 1, 0, false, true, false));
  ASSERT_NE(data, nullptr);
  // Three channels are stored as four, so the recorded type is 0x0403 and not the 0x0303 that was
  // asked for.
  EXPECT_EQ(data->TexelType, CTexelType::Color(SVectorType::FromWord(0x0403)));
  EXPECT_TRUE(data->RenderTarget);
  EXPECT_EQ(data->Resolution, (SSize{64, 32}));
  EXPECT_EQ(data->SampleCount, 1u);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(data->Get2DTexture()->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Usage, DWORD{D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP});
  UINT levels = 0;
  std::vector<BYTE> texels;
  ASSERT_TRUE(pt::ReadD3D9TextureLevel(data->Texture, 0, &texels, &levels));
  // The longer side sets the length of the chain: 64, 32, 16, 8, 4, 2, 1 are seven levels, the
  // shorter side staying at 1 from level 5 on.
  EXPECT_EQ(levels, 7u) << "mip level count 0 asks for the whole chain";

  FailNextCall("IDirect3DDevice9::CreateTexture", E_FAIL);
  EXPECT_EQ(Keep(Factory2D()->CreateColorTextureData(
                CTexelType::Color(SVectorType(ORVST_FLOAT, 4)), {8, 8}, 1, 0,
                false, true, false)),
            nullptr);
}

// ---- Depth.

TEST_F(TextureFactoryD3D9, DepthSurfacesTakeTheirFormatFromTheType) {
  struct SCase {
    std::uint8_t Type;
    std::uint32_t Samples;
    D3DFORMAT Format;
    D3DMULTISAMPLE_TYPE MultiSample;
  };
  // The rows cover the edges of the mapping. Zero samples count as one; D32_FLOAT_S8 has no format
  // of its own and gets D24S8; 9, a value outside the named types in this table, falls to D24S8 as
  // well.
  const SCase cases[] = {
      {ORVDST_D16_UNORM, 4, D3DFMT_D16, D3DMULTISAMPLE_4_SAMPLES},
      {ORVDST_D32_FLOAT, 1, D3DFMT_D32F_LOCKABLE, D3DMULTISAMPLE_NONE},
      {ORVDST_D24_UNORM_S8_DEPTH, 0, D3DFMT_D24S8, D3DMULTISAMPLE_NONE},
      {ORVDST_D32_FLOAT_S8_STENCIL, 2, D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES},
      {9, 1, D3DFMT_D24S8, D3DMULTISAMPLE_NONE}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(int{c.Type});
    C2DTextureContextDataD3D9 *data = Keep(Factory2D()->CreateDepthTextureData(
        CTexelType::DepthStencil(c.Type), {48, 24}, c.Samples, false, false));
    ASSERT_NE(data, nullptr);
    // A depth target that need not be readable is a bare surface, so users of the data have to
    // expect a null `Texture`.
    EXPECT_EQ(data->Texture, nullptr);
    EXPECT_FALSE(data->RenderTarget);
    ASSERT_NE(data->DepthStencilSurface, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(data->DepthStencilSurface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, c.Format);
    EXPECT_EQ(desc.MultiSampleType, c.MultiSample);
    EXPECT_EQ(desc.Width, 48u);
    // The data record what they are (mended: nothing was recorded).
    EXPECT_EQ(data->TexelType, CTexelType::DepthStencil(c.Type));
    EXPECT_EQ(data->Resolution, (SSize{48, 24}));
    EXPECT_EQ(data->SampleCount, c.Samples <= 1 ? 1u : c.Samples);
    // Samples do not count as texels: the first row has four samples and still gives 48 * 24 =
    // 1152.
    EXPECT_EQ(data->GetTexelCount(), 48u * 24u);
  }
  // A colour type is refused by the depth path, the mirror of the depth type refused by the colour
  // path.
  EXPECT_EQ(Keep(Factory2D()->CreateDepthTextureData(
                CTexelType::Color(SVectorType()), {8, 8}, 1, false, false)),
            nullptr);
  FailNextCall("IDirect3DDevice9::CreateDepthStencilSurface", E_FAIL);
  EXPECT_EQ(
      Keep(Factory2D()->CreateDepthTextureData(
          CTexelType::DepthStencil(ORVDST_D16_UNORM), {8, 8}, 1, false, false)),
      nullptr);
}

// Mended: a readable request of one sample is an INTZ depth texture whose
// level 0 is the depth-stencil surface; the device context binds it and a
// sampler stage takes it.
TEST_F(TextureFactoryD3D9, ReadableDepthIsAnIntzTexture) {
  C2DTextureContextDataD3D9 *data = Keep(Factory2D()->CreateDepthTextureData(
      CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH), {64, 64}, 1, false,
      true));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->IsValid());
  EXPECT_FALSE(data->RenderTarget);
  EXPECT_EQ(data->TexelType,
            CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH));
  EXPECT_EQ(data->Resolution, (SSize{64, 64}));
  EXPECT_EQ(data->SampleCount, 1u);
  ASSERT_NE(data->Get2DTexture(), nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(data->Get2DTexture()->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_INTZ);
  EXPECT_EQ(desc.Usage, DWORD{D3DUSAGE_DEPTHSTENCIL});
  IDirect3DSurface9 *level = nullptr;
  ASSERT_EQ(data->Get2DTexture()->GetSurfaceLevel(0, &level), D3D_OK);
  // The surface is level 0 of the texture itself and not a copy, so depth drawn through the
  // surface is what a sampler reads. `GetSurfaceLevel` adds a reference, hence the `Release` after
  // the comparison.
  EXPECT_EQ(level, data->DepthStencilSurface);
  level->Release();

  CDeviceContextD3D9 &context = *DeviceContext();
  std::vector<C2DTextureContextData *> none;
  ASSERT_TRUE(context.SetRenderTargets(&none, data));
  IDirect3DSurface9 *bound = nullptr;
  ASSERT_EQ(Device()->GetDepthStencilSurface(&bound), D3D_OK);
  EXPECT_EQ(bound, data->DepthStencilSurface);
  // `GetDepthStencilSurface` also adds a reference; kept, it would hold the surface alive beyond
  // the data that own it.
  bound->Release();
  // This comes before the texture goes to stage 0, so the same storage is not handed over as depth
  // target and sampler source at once.
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));
  EXPECT_EQ(Device()->SetTexture(0, data->Texture), D3D_OK);
  Device()->SetTexture(0, nullptr);
  // Its depth reads back through a draw (DepthOnlyDrawD3D9 checks the
  // texels): one channel of 24-bit depth as 32-bit normalised.
  CImageData image;
  EXPECT_TRUE(context.ReadBack(image, data));
  EXPECT_EQ(image.Format, SVectorType(ORVST_UNSIGNED_LONG_NORMALIZED, 1));
  EXPECT_EQ(image.Size, (SSize{64, 64}));
}

TEST_F(TextureFactoryD3D9, ReadableDepthNeedsOneSampleAndIntz) {
  const unsigned live = LiveD3D9Objects();
  // Direct3D 9 textures have no sample count, so a depth target of two samples cannot also be a
  // readable texture.
  EXPECT_EQ(
      Keep(Factory2D()->CreateDepthTextureData(
          CTexelType::DepthStencil(ORVDST_D32_FLOAT), {64, 64}, 2, true, true)),
      nullptr);
  // The refusal covers only INTZ with depth-stencil usage. The armed failure after it shows that
  // support is queried first and that no other format is tried by creating it.
  pt::RefuseD3D9Format(D3DFMT_INTZ, D3DUSAGE_DEPTHSTENCIL);
  FailNextCall("IDirect3DDevice9::CreateTexture", E_FAIL);
  EXPECT_EQ(Keep(Factory2D()->CreateDepthTextureData(
                CTexelType::DepthStencil(ORVDST_D32_FLOAT), {64, 64}, 1, false,
                true)),
            nullptr);
  EXPECT_TRUE(HasPendingFailure("IDirect3DDevice9::CreateTexture"))
      << "nothing is created";
  pt::ClearInjectedFailures();
  EXPECT_EQ(LiveD3D9Objects(), live);
}

// ---- Volumes.

class VolumeFactoryD3D9 : public TextureFactoryD3D9 {
protected:
  // Slice z: texel (x, y) holds (8x, 8y, 32z) as three bytes.
  void MakeSlices(std::uint32_t width, std::uint32_t height,
                  std::uint32_t depth) {
    // The old slices are freed here, so pointers from an earlier `Slices()` call dangle after a
    // second `MakeSlices`.
    m_slices.clear();
    for (std::uint32_t z = 0; z < depth; ++z) {
      auto image = std::make_unique<CImageData>();
      image->Resize({width, height},
                    SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 3));
      for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
          std::uint8_t *t = &image->Pixels[(y * width + x) * 3];
          // The values fit a byte up to a width and height of 32 and a depth of 8: 8 * 31 = 248
          // and 32 * 7 = 224. Larger sizes would wrap, and different texels would then share a
          // value.
          t[0] = static_cast<std::uint8_t>(8 * x);
          t[1] = static_cast<std::uint8_t>(8 * y);
          t[2] = static_cast<std::uint8_t>(32 * z);
        }
      m_slices.push_back(std::move(image));
    }
  }
  // The pointers do not own the slices; `m_slices` has to outlive their use. Each call gives a
  // fresh list, which a test can shorten or alter without touching the images.
  std::vector<const CImageData *> Slices() const {
    std::vector<const CImageData *> slices;
    for (const auto &slice : m_slices)
      slices.push_back(slice.get());
    return slices;
  }
  C3DTextureContextDataD3D9 *Volume(CTexelType type, SVolumeSize size,
                                    const std::vector<const CImageData *> &s) {
    return Keep(Factory3D()->CreateVolumeTextureData(type, size, s));
  }

  std::vector<std::unique_ptr<CImageData>> m_slices;
};

TEST_F(VolumeFactoryD3D9, SlicesFillTheVolumeAndItsChainIsGenerated) {
  MakeSlices(32, 32, 8);
  const CTexelType type =
      CTexelType::Color(SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 3));
  C3DTextureContextDataD3D9 *data = Volume(type, {32, 32, 8}, Slices());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->TexelType, CTexelType::Color(SVectorType::FromWord(0x0403)));
  // Mended: the size is recorded.
  EXPECT_EQ(data->Width, 32u);
  EXPECT_EQ(data->Height, 32u);
  EXPECT_EQ(data->Depth, 8u);
  EXPECT_EQ(data->GetTexelCount(), 32u * 32u * 8u);
  auto *volume = static_cast<IDirect3DVolumeTexture9 *>(data->Texture);
  D3DVOLUME_DESC desc{};
  ASSERT_EQ(volume->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Usage, DWORD{D3DUSAGE_AUTOGENMIPMAP});
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);

  std::vector<BYTE> texels;
  UINT levels = 0;
  ASSERT_TRUE(pt::ReadD3D9TextureLevel(volume, 0, &texels, &levels));
  // The largest side decides, 32 halving five times to 1; the depth of 8 reaches 1 at level 3 and
  // stays there.
  EXPECT_EQ(levels, 6u);
  ASSERT_EQ(texels.size(), 32u * 32u * 8u * 4u);
  unsigned wrong = 0;
  for (std::uint32_t z = 0; z < 8; ++z)
    for (std::uint32_t y = 0; y < 32; ++y)
      for (std::uint32_t x = 0; x < 32; ++x) {
        // Slices follow one another, then rows, then texels. Texel (3, 2) of slice 1 starts at ((1
        // * 32 + 2) * 32 + 3) * 4 = 4364 and holds 32, 16, 24, 255: blue from z, green from y, red
        // from x.
        const BYTE *t = &texels[((z * 32 + y) * 32 + x) * 4];
        if (t[0] != 32 * z || t[1] != 8 * y || t[2] != 8 * x || t[3] != 255)
          ++wrong;
      }
  EXPECT_EQ(wrong, 0u) << "every slice converted at its slice pitch";
  ASSERT_TRUE(pt::ReadD3D9TextureLevel(volume, 5, &texels));
  EXPECT_EQ(texels.size(), 4u) << "the last level, 1 x 1 x 1";
}

// The stored element type falls back with four channels: one short channel
// becomes four halves when the device cannot generate the first format's
// levels.
TEST_F(VolumeFactoryD3D9, ARefusedFormatFallsBackThroughTheStoredType) {
  SVectorType first(ORVST_SHORT, 1);
  SChannelMap maps;
  // The lookup rewrites its argument to the stored type, so it works on the throwaway `first`. One
  // short channel is stored as two in D3DFMT_V16U16, and that is the format refused below.
  const D3DFORMAT refused = GetD3D9TextureFormat(first, maps);
  ASSERT_NE(refused, D3DFMT_UNKNOWN);
  pt::RefuseD3D9Format(refused, D3DUSAGE_AUTOGENMIPMAP);
  std::vector<std::unique_ptr<CImageData>> slices;
  std::vector<const CImageData *> pointers;
  for (int z = 0; z < 2; ++z) {
    slices.push_back(std::make_unique<CImageData>());
    slices.back()->Resize({4, 4}, SVectorType(ORVST_SHORT, 1));
    std::memset(slices.back()->Pixels.get(), 0, slices.back()->GetByteSize());
    pointers.push_back(slices.back().get());
  }
  C3DTextureContextDataD3D9 *data = Volume(
      CTexelType::Color(SVectorType(ORVST_SHORT, 1)), {4, 4, 2}, pointers);
  ASSERT_NE(data, nullptr);
  // The count of four comes from the fall-back, not from the image: short, 1 channel, is stored as
  // short, 2 channels, and falls back to half, 4 channels.
  EXPECT_EQ(data->TexelType, CTexelType::Color(SVectorType(ORVST_HALF, 4)));
  D3DVOLUME_DESC desc{};
  ASSERT_EQ(static_cast<IDirect3DVolumeTexture9 *>(data->Texture)
                ->GetLevelDesc(0, &desc),
            D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_A16B16G16R16F);
}

// Mended: the slice list is checked before anything is made.
TEST_F(VolumeFactoryD3D9, ShortOrWrongSliceListsMakeNothing) {
  // The type has four channels while the slices made below have three. The volumes created further
  // down succeed all the same, so the list is checked for count, nulls and size but not for a
  // matching channel count.
  const CTexelType type =
      CTexelType::Color(SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  MakeSlices(8, 8, 4);
  CImageData small;
  // Only the height differs, 4 against 8, so a check of the width alone would let this slice
  // through.
  small.Resize({8, 4}, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 3));
  std::vector<const CImageData *> shorter = Slices();
  shorter.pop_back();
  std::vector<const CImageData *> withNull = Slices();
  withNull[2] = nullptr;
  std::vector<const CImageData *> withSmall = Slices();
  withSmall[1] = &small;
  struct SCase {
    const char *What;
    CTexelType Type;
    std::vector<const CImageData *> List;
  };
  const SCase cases[] = {
      {"three slices for four", type, shorter},
      {"a null slice", type, withNull},
      {"a slice of another size", type, withSmall},
      {"no slices", type, {}},
      {"depth-stencil", CTexelType::DepthStencil(ORVDST_D16_UNORM), Slices()}};
  const unsigned live = LiveD3D9Objects();
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    // The failure must still be pending after the call, which shows that the list was turned down
    // before any volume was created.
    FailNextCall("IDirect3DDevice9::CreateVolumeTexture", E_FAIL);
    EXPECT_EQ(Volume(c.Type, {8, 8, 4}, c.List), nullptr);
    EXPECT_TRUE(HasPendingFailure("IDirect3DDevice9::CreateVolumeTexture"));
    pt::ClearInjectedFailures();
  }
  EXPECT_EQ(LiveD3D9Objects(), live);
  // More slices than the depth: the first ones are used.
  EXPECT_NE(Volume(type, {8, 8, 3}, Slices()), nullptr);

  for (const char *kind :
       {"IDirect3DDevice9::CreateVolumeTexture",
        "IDirect3DVolumeTexture9::LockBox", "IDirect3DDevice9::UpdateTexture",
        "IDirect3D9::CheckDeviceFormat"}) {
    SCOPED_TRACE(kind);
    // The count is taken anew in each round, because the volumes kept so far are alive and
    // included in it.
    const unsigned before = LiveD3D9Objects();
    FailNextCall(kind, E_FAIL);
    C3DTextureContextDataD3D9 *data = Volume(type, {8, 8, 4}, Slices());
    // A failed format check falls back to the type itself and goes on.
    EXPECT_EQ(data != nullptr,
              std::string(kind) == "IDirect3D9::CheckDeviceFormat");
    pt::ClearInjectedFailures();
    // With data returned, the count has rightly grown, so only the failed rounds are compared.
    if (!data) {
      EXPECT_EQ(LiveD3D9Objects(), before);
    }
  }
}

// ---- Parent check.

TEST_F(TextureFactoryD3D9, FactoriesCompileOnlyUnderTheDirect3D9Context) {
  {
    // The inner block ends this scope before the factories are looked up and compiled below.
    CUpdateScope scope;
    // The fake device offers both factory names but is not a `CDeviceContextD3D9`, so the class of
    // the parent is what the factories stumble over.
    auto fake = std::make_unique<CFakeDevice>(
        "FakeDevice",
        std::set<std::string>{"_2DTextureFactory", "_3DTextureFactory"});
    fake->AddChild(
        std::make_unique<CFactoryTemplate<C2DTextureFactoryContextD3D9>>(
            "_2DTextureFactory"));
    fake->AddChild(
        std::make_unique<CFactoryTemplate<C3DTextureFactoryContextD3D9>>(
            "_3DTextureFactory"));
    fake->AddReferenceString("Window", "/Engine/Window");
    fake->AddReferenceString("DefaultShaderPipeline", "/Engine/Pipeline");
    m_tree->Engine->AddChild(std::make_unique<CPipeline>("Pipeline"));
    apptest::Add(*m_tree->Engine, std::move(fake));
  }
  for (const char *name : {"_2DTextureFactory", "_3DTextureFactory"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string("/Engine/FakeDevice/") + name;
    CContext *factory = apptest::MakeContextAs<CContext>(*m_tree->Root, path);
    ASSERT_NE(factory, nullptr);
    const std::string causes = testsupport::CompileFailure(factory);
    const std::string expected =
        "Failed to compile the factory context at " + path +
        ".\nReason: The parent context is not a class CDeviceContextD3D9.\n";
    // The length is asserted first because the subtraction below is unsigned: a shorter text would
    // wrap to a huge position and make `substr` throw.
    ASSERT_GE(causes.size(), expected.size()) << causes;
    // Only the end of the text is compared, so causes reported before this one do not matter, but
    // this one has to be the last.
    EXPECT_EQ(causes.substr(causes.size() - expected.size()), expected);
    EXPECT_LT(factory->GetState(), ORVCS_COMPILED);
  }
}

} // namespace
