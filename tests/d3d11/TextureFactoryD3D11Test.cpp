// TextureFactoryD3D11Test.cpp: the 2D and volume texture factory contexts
// on a device of the recording executor: textures from images with their
// CPU mip chains, colour, depth-stencil and volume textures, refused input
// and failed Direct3D calls. Contents are read through the device.
#include "d3d11/MipChainGenerator.h"
#include "d3d11/TextureContextDataD3D11.h"
#include "d3d11/TextureFactoryContextsD3D11.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/ResourceContents.h"

#include "tests/platform/support/ImageCompare.h"

#include "foundation/ImageData.h"

#include "framework/ParentComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using d3d11test::AsD3D11;
using d3d11test::CountCalls;
using d3d11test::ReadTexture2DLevel;
using d3d11test::Texture2DDescOf;
using d3d11test::Texture3DDescOf;
using platform::testing::LiveD3D11Objects;

// The factories hand back raw pointers that the caller owns. Wrapping each result here releases it
// at the end of its scope, or at the end of the statement for a temporary inside an EXPECT, and
// the live-object counts below rely on that.
template <class T> using Owned = std::unique_ptr<T>;

// An image of the format whose texel i holds the given element values
// (little-endian), cycling through `texels`.
template <class TElement>
std::unique_ptr<CImageData> MakeImage(SSize size, SVectorType format,
                                      const std::vector<TElement> &elements) {
  // The elements are channels or packed words, not whole texels, so `elements` must not be empty
  // and its length should divide evenly into texels. A 4 x 4 image of four bytes per texel filled
  // from {1, 2, 3, 4} takes 64 byte elements, and every texel reads 1, 2, 3, 4.
  auto image = std::make_unique<CImageData>();
  image->Resize(size, format);
  const std::size_t count = image->GetByteSize() / sizeof(TElement);
  for (std::size_t i = 0; i < count; ++i) {
    const TElement value = elements[i % elements.size()];
    // Copying by memcpy keeps this valid for element types wider than the byte buffer, whatever
    // its alignment.
    std::memcpy(image->Pixels.get() + i * sizeof(TElement), &value,
                sizeof(TElement));
  }
  return image;
}

// Reads the i-th 32-bit word at byte offset i * 4 without a bounds check, so the tests assert the
// size of the level before calling it.
std::uint32_t Word(const std::vector<std::uint8_t> &bytes, std::size_t i) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes.data() + i * 4, 4);
  return word;
}

// Compares two RGBA8 levels; on a difference the expected, actual and
// difference images are written for the failing test.
void ExpectRgba8Equal(unsigned width, unsigned height,
                      const std::vector<std::uint8_t> &expected,
                      const std::vector<std::uint8_t> &actual) {
  // A fatal assertion leaves only this helper, not the calling test. It has to come first because
  // the comparison below takes its size from width and height and needs both buffers to be equally
  // long.
  ASSERT_EQ(actual.size(), expected.size());
  std::vector<float> e(expected.begin(), expected.end());
  std::vector<float> a(actual.begin(), actual.end());
  for (float &v : e)
    v /= 255.0f;
  for (float &v : a)
    v /= 255.0f;
  reftest::SCompareOptions options;
  // Zero tolerance demands identical bytes. It is not upset by rounding, since both sides go
  // through the same division by 255 and equal bytes give equal floats.
  options.tolerance = 0.0f;
  EXPECT_EQ(reftest::CompareImages(static_cast<int>(width),
                                   static_cast<int>(height), e, a, nullptr,
                                   options),
            "");
}

// Shared fixture: it adds the device and wraps the factory calls in helpers that return owned
// results. Tests that need another hardware setup either delete the device and add a new one, or
// derive from this class and defer it.
class TextureFactoryD3D11 : public d3d11test::D3D11DeviceTest {
protected:
  // The base set-up must run before a device can be added. DeferDevice is virtual and is called
  // here rather than in a constructor, so an override in a derived fixture takes effect.
  void SetUp() override {
    D3D11DeviceTest::SetUp();
    if (!DeferDevice())
      AddDevice();
  }
  // Tests that set the hardware first add the device themselves.
  virtual bool DeferDevice() const { return false; }

  // The factory is looked up by its child name on every call instead of being cached, so the
  // helpers still work after a test has deleted the device and added another.
  C2DTextureFactoryContextD3D11 *Factory2D() const {
    return apptest::ContextAs<C2DTextureFactoryContextD3D11>(
        FindChild(m_device, "_2DTextureFactory"));
  }
  C3DTextureFactoryContextD3D11 *Factory3D() const {
    return apptest::ContextAs<C3DTextureFactoryContextD3D11>(
        FindChild(m_device, "_3DTextureFactory"));
  }

  // Takes the texel type apart from the image, which lets a test ask for a type that does not suit
  // the pixels, such as a depth-stencil type. The overload below derives the type from the image's
  // own format.
  Owned<C2DTextureContextData> FromImage(CTexelType type,
                                         const CImageData &image) {
    return Owned<C2DTextureContextData>(
        Factory2D()->CreateTextureData(type, image));
  }
  Owned<C2DTextureContextData> FromImage(const CImageData &image) {
    return FromImage(CTexelType::Color(image.Format), image);
  }
  // All colour requests are 16 x 8 texels, so a full chain has five levels: 16 x 8, 8 x 4, 4 x 2,
  // 2 x 1 and 1 x 1. Passing 0 for mips asks for that chain, and msView asks for a shader view of
  // the multisampled texture itself instead of a resolved copy.
  Owned<C2DTextureContextData> Color(SVectorType format, std::uint32_t samples,
                                     std::uint32_t mips, bool msView,
                                     bool rendering, bool readWrite) {
    return Owned<C2DTextureContextData>(Factory2D()->CreateColorTextureData(
        CTexelType::Color(format), SSize{16, 8}, samples, mips, msView,
        rendering, readWrite));
  }
  // Depth requests use the same 16 x 8 size but have no mip argument; the textures are expected to
  // have one level. `readable` decides whether a shader-resource view is made.
  Owned<C2DTextureContextData> Depth(CTexelType type, std::uint32_t samples,
                                     bool msView, bool readable) {
    return Owned<C2DTextureContextData>(Factory2D()->CreateDepthTextureData(
        type, SSize{16, 8}, samples, msView, readable));
  }
  // The slices are borrowed and must outlive the call. Their number is passed on unchecked, so
  // tests can give too few or too many for the depth.
  Owned<C3DTextureContextData>
  Volume(SVolumeSize size, const std::vector<const CImageData *> &slices,
         CTexelType type = CTexelType::Color(SVectorType(3, 4))) {
    return Owned<C3DTextureContextData>(
        Factory3D()->CreateVolumeTextureData(type, size, slices));
  }

  // Level `mip` of the texture behind the shader-resource view.
  std::vector<std::uint8_t> Level(CTextureBaseContextData *data, unsigned mip,
                                  unsigned rowBytes) {
    // The lookup returns a counted reference, released below once the level is read. Without that
    // release the texture would outlive its context data and still be counted as live. rowBytes is
    // the row size of the requested level, not of level 0: level 1 of a 4-wide RGBA8 texture needs
    // 2 * 4 = 8.
    ID3D11Texture2D *texture =
        d3d11test::Texture2DOf(AsD3D11(data)->GetShaderResourceView());
    std::vector<std::uint8_t> bytes =
        ReadTexture2DLevel(Device(), texture, mip, rowBytes);
    if (texture)
      texture->Release();
    return bytes;
  }
};

// ---- Textures from images ----------------------------------------------

TEST_F(TextureFactoryD3D11, ImageBecomesAnImmutableChainOfItsStorageFormat) {
  // Makes 48 different bytes: 37 is odd, so i * 37 + 11 modulo 256 does not repeat within 256
  // steps. For example i = 7 gives 270, stored as 14. A swapped channel or a shifted texel
  // therefore changes the result.
  std::vector<std::uint8_t> texels;
  for (unsigned i = 0; i < 16 * 3; ++i)
    texels.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  const auto image = MakeImage(SSize{4, 4}, SVectorType(3, 3), texels);
  const Owned<C2DTextureContextData> data = FromImage(*image);
  ASSERT_NE(data, nullptr);
  // Direct3D 11 has no 24-bit RGB8 format, so the three channels are stored as four and the data
  // reports the storage type, not the type that was asked for.
  EXPECT_EQ(data->TexelType, CTexelType::Color(SVectorType(3, 4)));
  EXPECT_EQ(data->Resolution, (SSize{4, 4}));
  EXPECT_EQ(data->SampleCount, 1u);
  CTextureContextDataD3D11 *views = AsD3D11(data.get());
  ASSERT_NE(views->GetShaderResourceView(), nullptr);
  EXPECT_EQ(views->GetRenderTargetView(), nullptr);
  EXPECT_EQ(views->GetUnorderedAccessView(), nullptr);
  EXPECT_EQ(views->GetDepthStencilView(), nullptr);
  const D3D11_TEXTURE2D_DESC desc =
      Texture2DDescOf(views->GetShaderResourceView());
  EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  // 4 x 4, 2 x 2 and 1 x 1 make three levels. An immutable texture must receive all of them at
  // creation, which is why the chain is computed on the CPU and neither the render-target bind nor
  // the generate-mips flag is expected.
  EXPECT_EQ(desc.MipLevels, 3u);
  EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
  EXPECT_EQ(desc.BindFlags, UINT{D3D11_BIND_SHADER_RESOURCE});
  EXPECT_EQ(desc.MiscFlags, 0u);
  EXPECT_EQ(desc.SampleDesc.Count, 1u);

  // Level 0 is the image with alpha 255; the smaller levels are the mip
  // generator's chain of the same texels.
  std::vector<std::uint8_t> top(16 * 4);
  // Widens three bytes to four: texel 5 is read from bytes 15 to 17 and written to bytes 20 to 22,
  // with its alpha at byte 23.
  for (unsigned i = 0; i < 16; ++i) {
    std::memcpy(&top[i * 4], &texels[i * 3], 3);
    top[i * 4 + 3] = 255;
  }
  ExpectRgba8Equal(4, 4, top, Level(data.get(), 0, 16));
  // The pitches are those of tightly packed rows: 4 texels of 4 bytes give 16, and 4 rows give 64.
  // The struct points into `top`, which must stay alive while the chain is generated.
  const MipImage image0{4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 16, 64, top.data()};
  const MipImageDesc chainDesc{
      4, 4, 1, 1, 1, 0, 0, DXGI_FORMAT_R8G8B8A8_UNORM, MIP_DIMENSION_2D};
  MipImageSet chain;
  ASSERT_EQ(GenerateMipChain2D(&image0, 1, chainDesc, 0, 0, chain), S_OK);
  for (unsigned mip = 1; mip < 3; ++mip) {
    SCOPED_TRACE(mip);
    const MipImage *level = chain.FindImage(mip, 0, 0);
    ASSERT_NE(level, nullptr);
    // Levels 1 and 2 are 2 and 1 texels wide, so their rows are 8 and 4 bytes. Taking slicePitch
    // as the length works because the generated levels have no row padding; padding would show up
    // as a size mismatch in the comparison.
    const unsigned size = 4u >> mip;
    const std::vector<std::uint8_t> expected(level->pixels,
                                             level->pixels + level->slicePitch);
    ExpectRgba8Equal(size, size, expected, Level(data.get(), mip, size * 4));
  }
}

TEST_F(TextureFactoryD3D11, ImageOfAFormatWithoutTexturesTakesTheFallback) {
  // SetUp has already made a device. It is replaced so that the new one meets the missing format
  // from its start.
  DeleteDevice();
  platform::testing::DenyD3D11Format(DXGI_FORMAT_R32G32B32A32_FLOAT,
                                     D3D11_FORMAT_SUPPORT_TEXTURE2D);
  AddDevice();
  const auto image = MakeImage<float>(SSize{2, 2}, SVectorType(ORVST_FLOAT, 4),
                                      {0.5f, 1.0f, -2.0f, 0.25f});
  const Owned<C2DTextureContextData> data = FromImage(*image);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->TexelType, CTexelType::Color(SVectorType(ORVST_HALF, 4)));
  EXPECT_EQ(
      Texture2DDescOf(AsD3D11(data.get())->GetShaderResourceView()).Format,
      DXGI_FORMAT_R16G16B16A16_FLOAT);
  // Two texels of four 16-bit channels make a 16-byte row, and two rows give the 32 bytes
  // expected.
  const std::vector<std::uint8_t> level = Level(data.get(), 0, 2 * 8);
  ASSERT_EQ(level.size(), 32u);
  // The source values are exactly representable as half floats, so no rounding is involved: 0.5 is
  // 0x3800, 1.0 is 0x3C00, -2.0 is 0xC000 (sign bit plus 0x4000) and 0.25 is 0x3400.
  const std::uint16_t halves[] = {0x3800, 0x3C00, 0xC000, 0x3400};
  for (unsigned i = 0; i < 16; ++i) {
    std::uint16_t half = 0;
    std::memcpy(&half, &level[i * 2], 2);
    EXPECT_EQ(half, halves[i % 4]) << i;
  }
}

TEST_F(TextureFactoryD3D11, RefusedImagesGiveNullAndLeaveNothing) {
  const auto image =
      MakeImage<std::uint8_t>(SSize{4, 4}, SVectorType(3, 4), {1, 2, 3, 4});
  const auto empty = std::make_unique<CImageData>();
  // The baseline for the leak check. Results of the calls below are temporaries that are gone
  // before the second count, so any rise comes from objects left behind by a refused request.
  const unsigned live = LiveD3D11Objects();

  platform::testing::FailNextCall("ID3D11Device::CheckFormatSupport", E_FAIL);
  EXPECT_EQ(FromImage(*image), nullptr);
  // The injected failure must have been used up. If it were still pending, the null above would
  // have had another cause and a later call would fail in its place.
  EXPECT_FALSE(
      platform::testing::HasPendingFailure("ID3D11Device::CheckFormatSupport"));
  EXPECT_EQ(FromImage(*empty), nullptr);
  EXPECT_EQ(FromImage(CTexelType::DepthStencil(ORVDST_D32_FLOAT), *image),
            nullptr);
  EXPECT_EQ(LiveD3D11Objects(), live);
  // The same image is accepted afterwards, which shows that the earlier refusals left no failed
  // state in the factory.
  EXPECT_NE(FromImage(*image), nullptr);
}

// Sizes are computed in 64 bits: an image whose staging copy would not fit
// 32-bit pitches is refused before any texel is read (its pixels are never
// touched here, so the test gives it none).
TEST_F(TextureFactoryD3D11, ImagesBeyondThirtyTwoBitPitchesAreRefused) {
  CImageData huge;
  // One row is 65536 * 4 = 262144 bytes and fits, but 65537 rows come to 17180131328 bytes. Cut to
  // 32 bits that would be 262144 again and look like a small image. Size and Format are set
  // directly because Resize would allocate the pixels.
  huge.Size = SSize{65536, 65537};
  huge.Format = SVectorType(3, 4);
  const unsigned live = LiveD3D11Objects();
  EXPECT_EQ(FromImage(huge), nullptr);
  // Here the row itself is too long: 0x40000001 * 4 is 0x100000004, which 32 bits would shorten to
  // 4.
  huge.Size = SSize{0x40000001, 1};
  EXPECT_EQ(FromImage(huge), nullptr);
  EXPECT_EQ(LiveD3D11Objects(), live);
}

// A full chain of one level is uploaded as it is (the mip generator refuses
// to make one).
TEST_F(TextureFactoryD3D11, OneTexelImagesAndVolumesHaveOneLevel) {
  const auto image =
      MakeImage<std::uint8_t>(SSize{1, 1}, SVectorType(3, 4), {10, 20, 30, 40});
  const Owned<C2DTextureContextData> data = FromImage(*image);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(
      Texture2DDescOf(AsD3D11(data.get())->GetShaderResourceView()).MipLevels,
      1u);
  EXPECT_EQ(Level(data.get(), 0, 4),
            (std::vector<std::uint8_t>{10, 20, 30, 40}));

  // The same image serves as the one slice of a volume, so both factories are checked for the case
  // where there is no smaller level to generate.
  const Owned<C3DTextureContextData> volume =
      Volume(SVolumeSize{1, 1, 1}, {image.get()});
  ASSERT_NE(volume, nullptr);
  ID3D11ShaderResourceView *view =
      AsD3D11(volume.get())->GetShaderResourceView();
  EXPECT_EQ(Texture3DDescOf(view).MipLevels, 1u);
  // This reference is counted too and has to be released after the read, as in Level.
  ID3D11Texture3D *texture = d3d11test::Texture3DOf(view);
  EXPECT_EQ(d3d11test::ReadTexture3DLevel(Device(), texture, 0, 4),
            (std::vector<std::uint8_t>{10, 20, 30, 40}));
  if (texture)
    texture->Release();
}

// Three 10-bit channels are packed into 32-bit 10:10:10:2 texels, and the
// chain is made of the packed texels.
TEST_F(TextureFactoryD3D11, TenBitImagesArePackedIntoTheirTexels) {
  // Channels holds one texel as three 16-bit values, and Texel is the packed word expected for it,
  // with red in the lowest ten bits and the two alpha bits on top.
  struct SRow {
    SVectorType Format;
    std::vector<std::uint16_t> Channels;
    DXGI_FORMAT Expected;
    std::uint32_t Texel;
  } rows[] = {
      {SVectorType(ORVST_UNSIGNED_INT_10BIT_NORMALIZED, 3),
       {65535, 32768, 0},
       DXGI_FORMAT_R10G10B10A2_UNORM,
       0xC00803FFu},
      {SVectorType(ORVST_UNSIGNED_INT_10BIT, 3),
       {5, 1023, 1024},
       DXGI_FORMAT_R10G10B10A2_UINT,
       0x400FFC05u},
  };
  // In the normalised row, 65535 scales to 1023 (0x3FF), 32768 to 512 (0x80000 after the shift by
  // 10) and alpha to 3, giving 0xC00803FF. In the integer row 5 and 1023 are kept, 1024 loses its
  // eleventh bit and becomes 0, and alpha is 1, giving 0x400FFC05.
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Expected);
    const auto image = MakeImage(SSize{2, 2}, row.Format, row.Channels);
    const Owned<C2DTextureContextData> data = FromImage(*image);
    ASSERT_NE(data, nullptr);
    // Unlike three 8-bit channels, this type is reported as it was requested, although the texels
    // carry alpha bits.
    EXPECT_EQ(data->TexelType, CTexelType::Color(row.Format));
    const D3D11_TEXTURE2D_DESC desc =
        Texture2DDescOf(AsD3D11(data.get())->GetShaderResourceView());
    EXPECT_EQ(desc.Format, row.Expected);
    EXPECT_EQ(desc.MipLevels, 2u);
    const std::vector<std::uint8_t> top = Level(data.get(), 0, 8);
    ASSERT_EQ(top.size(), 16u);
    for (unsigned i = 0; i < 4; ++i)
      EXPECT_EQ(Word(top, i), row.Texel) << i;

    // The reference chain is built from the level just read back and checked, so the input is the
    // packed words. The copy exists because the generator's image takes a pointer to non-const
    // pixels and `top` is const.
    std::vector<std::uint8_t> packed = top;
    const MipImage image0{2, 2, row.Expected, 8, 16, packed.data()};
    const MipImageDesc chainDesc{
        2, 2, 1, 1, 1, 0, 0, row.Expected, MIP_DIMENSION_2D};
    MipImageSet chain;
    ASSERT_EQ(GenerateMipChain2D(&image0, 1, chainDesc, 0, 0, chain), S_OK);
    const MipImage *level1 = chain.FindImage(1, 0, 0);
    ASSERT_NE(level1, nullptr);
    const std::vector<std::uint8_t> bottom = Level(data.get(), 1, 4);
    ASSERT_EQ(bottom.size(), 4u);
    // Level 1 of a 2 x 2 image is a single texel, so comparing one word covers the whole level.
    EXPECT_EQ(Word(bottom, 0), Word({level1->pixels, level1->pixels + 4}, 0));
  }
}

// Normalised 32-bit integers keep their integers in the plain 32-bit
// formats, where a value conversion would leave 0 or 1.
TEST_F(TextureFactoryD3D11, NormalisedThirtyTwoBitTexelsKeepTheirBits) {
  // Type is the normalised scalar type of the image, and Storage the plain integer type the
  // texture data should report in its place.
  struct SRow {
    std::uint8_t Type;
    SVectorType Storage;
    DXGI_FORMAT Expected;
  } rows[] = {
      {ORVST_LONG_NORMALIZED, SVectorType(ORVST_LONG, 1), DXGI_FORMAT_R32_SINT},
      {ORVST_UNSIGNED_LONG_NORMALIZED, SVectorType(ORVST_UNSIGNED_LONG, 1),
       DXGI_FORMAT_R32_UINT},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Expected);
    // 1073741824 is 2 to the power of 30. It is about 0.5 as a signed and 0.25 as an unsigned
    // normalised value, so converting by value would lose it. It is positive in both readings,
    // which lets one unsigned element type fill both images.
    const auto image = MakeImage<std::uint32_t>(
        SSize{2, 2}, SVectorType(row.Type, 1), {1073741824u});
    const Owned<C2DTextureContextData> data = FromImage(*image);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->TexelType, CTexelType::Color(row.Storage));
    EXPECT_EQ(
        Texture2DDescOf(AsD3D11(data.get())->GetShaderResourceView()).Format,
        row.Expected);
    const std::vector<std::uint8_t> top = Level(data.get(), 0, 8);
    ASSERT_EQ(top.size(), 16u);
    for (unsigned i = 0; i < 4; ++i)
      EXPECT_EQ(Word(top, i), 1073741824u) << i;
  }
}

// ---- Colour textures -----------------------------------------------------

TEST_F(TextureFactoryD3D11, MultisampledTargetIsSampledThroughAResolve) {
  // Four samples without a multisampled view need two textures: the one drawn to, which has just
  // the render-target bind, and a single-sampled one behind the shader view. The checks below look
  // at each through its own view.
  const Owned<C2DTextureContextData> data =
      Color(SVectorType(ORVST_FLOAT, 4), 4, 1, false, true, false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->SampleCount, 4u);
  CTextureContextDataD3D11 *views = AsD3D11(data.get());
  ASSERT_NE(views->GetRenderTargetView(), nullptr);
  const D3D11_TEXTURE2D_DESC drawn =
      Texture2DDescOf(views->GetRenderTargetView());
  EXPECT_EQ(drawn.SampleDesc.Count, 4u);
  EXPECT_EQ(drawn.MipLevels, 1u);
  EXPECT_EQ(drawn.BindFlags, UINT{D3D11_BIND_RENDER_TARGET});
  const D3D11_TEXTURE2D_DESC sampled =
      Texture2DDescOf(views->GetShaderResourceView());
  EXPECT_EQ(sampled.SampleDesc.Count, 1u);
  EXPECT_EQ(sampled.BindFlags, UINT{D3D11_BIND_SHADER_RESOURCE});

  // Bound as a target, it is resolved before the next sampling.
  std::vector<C2DTextureContextData *> targets{data.get()};
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(&targets, nullptr));
  EXPECT_TRUE(views->NeedsPreparation());
  // Clearing the log after the target is bound leaves just the calls made by the preparation, so
  // the count of one refers to this resolve.
  ClearCalls();
  views->PrepareForSampling(DeviceContext()->GetImmediateContext());
  EXPECT_EQ(CountCalls(Calls(), "ResolveSubresource"), 1);
  // Unbinds the target while its context data still exists, since `data` is destroyed at the end
  // of the test.
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(nullptr, nullptr));
}

TEST_F(TextureFactoryD3D11, MipLevelsChooseTheGenerateMipsFlag) {
  // Direct3D 11 accepts the generate-mips flag only together with both the shader-resource and the
  // render-target bind. With mips 0 the texture therefore has the render-target bind even when no
  // rendering was asked for.
  struct SRow {
    std::uint32_t Mips;
    bool Rendering;
    UINT Misc;
    UINT Binds;
  } rows[] = {
      {0, false, D3D11_RESOURCE_MISC_GENERATE_MIPS,
       D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET},
      {0, true, D3D11_RESOURCE_MISC_GENERATE_MIPS,
       D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET},
      {1, false, 0, D3D11_BIND_SHADER_RESOURCE},
      {1, true, 0, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(testing::Message() << row.Mips << " " << row.Rendering);
    const Owned<C2DTextureContextData> data =
        Color(SVectorType(3, 4), 1, row.Mips, false, row.Rendering, false);
    ASSERT_NE(data, nullptr);
    CTextureContextDataD3D11 *views = AsD3D11(data.get());
    // The view follows the request and not the bind flags: a texture that is bindable as a target
    // just for mip generation offers no render-target view.
    EXPECT_EQ(views->GetRenderTargetView() != nullptr, row.Rendering);
    const D3D11_TEXTURE2D_DESC desc =
        Texture2DDescOf(views->GetShaderResourceView());
    EXPECT_EQ(desc.MiscFlags, row.Misc);
    EXPECT_EQ(desc.BindFlags, row.Binds);
    EXPECT_EQ(desc.MipLevels, row.Mips == 0 ? 5u : 1u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
  }
}

// The render-target manager asks for a full chain for every single-sampled
// target. Integer formats cannot generate mips, so they keep one level and
// the flag is never asked of the device, which would refuse it.
TEST_F(TextureFactoryD3D11, IntegerTargetsKeepOneLevel) {
  // Levels is the outcome for a request of 0 mips, either 1 or the five levels of 16 x 8. The
  // four-sample rows leave ReadWrite off because that combination is refused.
  struct SRow {
    SVectorType Format;
    std::uint32_t Samples;
    bool ReadWrite;
    UINT Levels;
  } rows[] = {
      {SVectorType(ORVST_UNSIGNED_LONG, 4), 1, true, 1},
      {SVectorType(ORVST_UNSIGNED_LONG, 2), 1, false, 1},
      {SVectorType(ORVST_LONG, 1), 1, true, 1},
      {SVectorType(ORVST_UNSIGNED_CHAR, 4), 1, false, 1},
      {SVectorType(ORVST_UNSIGNED_LONG, 4), 4, false, 1},
      // Formats that can generate mips keep the full chain.
      {SVectorType(ORVST_FLOAT, 4), 1, true, 5},
      {SVectorType(ORVST_HALF, 2), 4, false, 5},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.Format.ScalarType) << "x"
                                    << int(row.Format.EntrySet) << ", "
                                    << row.Samples << " samples");
    const Owned<C2DTextureContextData> data =
        Color(row.Format, row.Samples, 0, false, true, row.ReadWrite);
    ASSERT_NE(data, nullptr);
    CTextureContextDataD3D11 *views = AsD3D11(data.get());
    ASSERT_NE(views->GetRenderTargetView(), nullptr);
    EXPECT_EQ(views->GetUnorderedAccessView() != nullptr, row.ReadWrite);
    const D3D11_TEXTURE2D_DESC sampled =
        Texture2DDescOf(views->GetShaderResourceView());
    EXPECT_EQ(sampled.MipLevels, row.Levels);
    EXPECT_EQ(sampled.MiscFlags,
              row.Levels == 1 ? 0u : UINT{D3D11_RESOURCE_MISC_GENERATE_MIPS});
    // Builds the expected binds of the sampled texture. With one sample it is also the drawn
    // texture and needs the render-target bind. With four samples it is the resolve destination
    // and needs that bind just for generating mips, so the four-sample half-float row has it and
    // the four-sample integer row does not.
    UINT binds = D3D11_BIND_SHADER_RESOURCE;
    if (row.Samples == 1)
      binds |= D3D11_BIND_RENDER_TARGET;
    if (row.ReadWrite)
      binds |= D3D11_BIND_UNORDERED_ACCESS;
    if (row.Levels != 1)
      binds |= D3D11_BIND_RENDER_TARGET;
    EXPECT_EQ(sampled.BindFlags, binds);
  }
}

TEST_F(TextureFactoryD3D11, ReadWriteTexturesHaveAnUnorderedAccessView) {
  const Owned<C2DTextureContextData> single =
      Color(SVectorType(ORVST_FLOAT, 4), 1, 1, false, true, true);
  ASSERT_NE(single, nullptr);
  ASSERT_NE(AsD3D11(single.get())->GetUnorderedAccessView(), nullptr);
  // With one sample a single texture serves all three uses, so the texture found behind the
  // unordered-access view carries all three binds.
  EXPECT_EQ(Texture2DDescOf(AsD3D11(single.get())->GetUnorderedAccessView())
                .BindFlags,
            UINT{D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET |
                 D3D11_BIND_UNORDERED_ACCESS});
  // The multisampled drawing texture cannot be written by compute shaders.
  const unsigned live = LiveD3D11Objects();
  // `single` is alive at both counts, so the comparison isolates what the refused request leaves
  // behind.
  EXPECT_EQ(Color(SVectorType(ORVST_FLOAT, 4), 4, 1, false, true, true),
            nullptr);
  EXPECT_EQ(LiveD3D11Objects(), live);
}

// Defers the device so that the multisample quality levels can be set before it is created.
class TextureQualityD3D11 : public TextureFactoryD3D11 {
protected:
  bool DeferDevice() const override { return true; }
};

TEST_F(TextureQualityD3D11, SampleQualityComesFromTheDeviceTable) {
  // Four samples get nine quality levels. Valid qualities run from 0 to one less than that count,
  // so the 8 used in the tables is the highest one the device accepts.
  platform::testing::SetD3D11QualityLevels(4, 9);
  AddDevice();
  // The table is indexed by sample count, and a count past its end means quality 0. With five
  // entries, 4 samples read entry 4 and get 8, while 8 samples fall outside and get 0; with three
  // entries, 4 samples fall outside as well.
  struct SRow {
    std::vector<std::uint32_t> Table;
    std::uint32_t Samples;
    bool Depth;
    UINT Quality;
  } rows[] = {
      {{0, 0, 0}, 4, false, 0},       {{0, 0, 0, 0, 8}, 4, false, 8},
      {{0, 0, 0, 0, 8}, 8, false, 0}, {{0, 0, 0}, 4, true, 0},
      {{0, 0, 0, 0, 8}, 4, true, 8},  {{0, 0, 0, 0, 8}, 8, true, 0},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.Table.size() << " entries, " << row.Samples
                 << " samples, " << (row.Depth ? "depth" : "colour"));
    // The table is replaced on the live device for each row, so the factory has to read it at
    // every creation and must not keep a copy.
    m_device->vTextureSampleCountQuality = row.Table;
    // Both requests ask for a multisampled view, which is the form a multisampled depth texture
    // needs and which leaves out the resolve texture for colour.
    const Owned<C2DTextureContextData> data =
        row.Depth ? Depth(CTexelType::DepthStencil(ORVDST_D32_FLOAT),
                          row.Samples, true, true)
                  : Color(SVectorType(ORVST_FLOAT, 4), row.Samples, 1, true,
                          true, false);
    ASSERT_NE(data, nullptr);
    CTextureContextDataD3D11 *views = AsD3D11(data.get());
    // The two branches have different view types, so one is cast to the common base to give the
    // conditional expression a single type.
    ID3D11View *view =
        row.Depth ? static_cast<ID3D11View *>(views->GetDepthStencilView())
                  : views->GetRenderTargetView();
    const D3D11_TEXTURE2D_DESC desc = Texture2DDescOf(view);
    EXPECT_EQ(desc.SampleDesc.Count, row.Samples);
    EXPECT_EQ(desc.SampleDesc.Quality, row.Quality);
  }
}

// ---- Depth-stencil textures ---------------------------------------------

TEST_F(TextureFactoryD3D11, DepthStencilTypesChooseTheirFormats) {
  // A depth texture that shaders also read is created typeless, because its two views interpret
  // the same bits in different formats. Types 1 and 2 share texture and depth view and differ in
  // the shader view, which exposes depth for one and stencil for the other; types 3 and 4 do the
  // same for the 24-bit format.
  struct SRow {
    std::uint8_t Type;
    DXGI_FORMAT Texture, DepthView, ShaderView;
  } rows[] = {
      {0, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT,
       DXGI_FORMAT_R32_FLOAT},
      {1, DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
       DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS},
      {2, DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
       DXGI_FORMAT_X32_TYPELESS_G8X24_UINT},
      {3, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT,
       DXGI_FORMAT_R24_UNORM_X8_TYPELESS},
      {4, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT,
       DXGI_FORMAT_X24_TYPELESS_G8_UINT},
      {5, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM,
       DXGI_FORMAT_R16_UNORM},
      {7, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT,
       DXGI_FORMAT_R24_UNORM_X8_TYPELESS},
  };
  for (const SRow &row : rows) {
    for (const std::uint32_t samples : {1u, 4u}) {
      SCOPED_TRACE(testing::Message() << "type " << unsigned(row.Type) << ", "
                                      << samples << " samples");
      const CTexelType type = CTexelType::DepthStencil(row.Type);
      // The multisampled view is requested exactly when there are several samples, since depth
      // textures have no resolve path and a one-sample view of four samples is refused.
      const Owned<C2DTextureContextData> data =
          Depth(type, samples, samples > 1, true);
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->TexelType, type);
      EXPECT_EQ(data->SampleCount, samples);
      CTextureContextDataD3D11 *views = AsD3D11(data.get());
      ASSERT_NE(views->GetDepthStencilView(), nullptr);
      ASSERT_NE(views->GetShaderResourceView(), nullptr);
      EXPECT_EQ(views->GetRenderTargetView(), nullptr);
      const D3D11_TEXTURE2D_DESC desc =
          Texture2DDescOf(views->GetDepthStencilView());
      EXPECT_EQ(desc.Format, row.Texture);
      EXPECT_EQ(desc.MipLevels, 1u);
      EXPECT_EQ(desc.BindFlags,
                UINT{D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE});
      D3D11_DEPTH_STENCIL_VIEW_DESC depthView{};
      views->GetDepthStencilView()->GetDesc(&depthView);
      EXPECT_EQ(depthView.Format, row.DepthView);
      // The view dimension has to match the sample count of the texture, so the depth view and the
      // shader view both switch to their multisampled form.
      EXPECT_EQ(depthView.ViewDimension, samples > 1
                                             ? D3D11_DSV_DIMENSION_TEXTURE2DMS
                                             : D3D11_DSV_DIMENSION_TEXTURE2D);
      D3D11_SHADER_RESOURCE_VIEW_DESC shaderView{};
      views->GetShaderResourceView()->GetDesc(&shaderView);
      EXPECT_EQ(shaderView.Format, row.ShaderView);
      EXPECT_EQ(shaderView.ViewDimension, samples > 1
                                              ? D3D11_SRV_DIMENSION_TEXTURE2DMS
                                              : D3D11_SRV_DIMENSION_TEXTURE2D);
    }
  }
  // Without shader access there is no shader-resource view.
  const Owned<C2DTextureContextData> hidden =
      Depth(CTexelType::DepthStencil(3), 1, false, false);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(AsD3D11(hidden.get())->GetShaderResourceView(), nullptr);
  EXPECT_EQ(
      Texture2DDescOf(AsD3D11(hidden.get())->GetDepthStencilView()).BindFlags,
      UINT{D3D11_BIND_DEPTH_STENCIL});
}

TEST_F(TextureFactoryD3D11, RefusedDepthAndColourRequestsGiveNull) {
  const unsigned live = LiveD3D11Objects();
  // A multisampled depth texture read through a one-sample view.
  EXPECT_EQ(Depth(CTexelType::DepthStencil(0), 4, false, true), nullptr);
  // Texel types of the other category.
  EXPECT_EQ(Depth(CTexelType::Color(SVectorType(3, 4)), 1, false, true),
            nullptr);
  // Calls the factory directly because the Color helper wraps its format in a colour type and
  // could not pass a depth-stencil one.
  EXPECT_EQ(
      Owned<C2DTextureContextData>(Factory2D()->CreateColorTextureData(
          CTexelType::DepthStencil(0), SSize{16, 8}, 1, 1, false, true, false)),
      nullptr);
  // A multisampled texture with mips and a multisampled view.
  EXPECT_EQ(Color(SVectorType(3, 4), 4, 0, true, true, false), nullptr);
  // One count after all the refusals is enough, as objects left by any of them would still be
  // alive here.
  EXPECT_EQ(LiveD3D11Objects(), live);
}

// ---- Volumes ---------------------------------------------------------------

TEST_F(TextureFactoryD3D11, VolumeOfFourSlicesHasFourLevels) {
  // `images` owns the slices and `slices` borrows them. The borrowed pointers stay valid while
  // `images` grows, because moving a unique_ptr does not move the image it points to.
  std::vector<std::unique_ptr<CImageData>> images;
  std::vector<const CImageData *> slices;
  for (std::uint8_t i = 0; i < 4; ++i) {
    // Slice 2 is smaller than the volume, which is allowed. The first channel is 10 * i + 1, so
    // the slices start with 1, 11, 21 and 31 and can be told apart after reading back.
    const SSize size = i == 2 ? SSize{4, 4} : SSize{8, 8};
    images.push_back(MakeImage<std::uint8_t>(
        size, SVectorType(3, 4),
        {static_cast<std::uint8_t>(10 * i + 1), 2, 3, 255}));
    slices.push_back(images.back().get());
  }
  const Owned<C3DTextureContextData> volume =
      Volume(SVolumeSize{8, 8, 4}, slices);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->TexelType, CTexelType::Color(SVectorType(3, 4)));
  EXPECT_EQ(volume->GetTexelCount(), 256u);
  ID3D11ShaderResourceView *view =
      AsD3D11(volume.get())->GetShaderResourceView();
  ASSERT_NE(view, nullptr);
  const D3D11_TEXTURE3D_DESC desc = Texture3DDescOf(view);
  EXPECT_EQ(desc.Width, 8u);
  EXPECT_EQ(desc.Height, 8u);
  EXPECT_EQ(desc.Depth, 4u);
  // The chain runs until the largest dimension reaches 1: 8, 4, 2, 1. The depth halves along with
  // the others and stays at 1 from the third level on.
  EXPECT_EQ(desc.MipLevels, 4u);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
  EXPECT_EQ(desc.BindFlags, UINT{D3D11_BIND_SHADER_RESOURCE});

  ID3D11Texture3D *texture = d3d11test::Texture3DOf(view);
  // Level sizes 8 x 8 x 4, 4 x 4 x 2, 2 x 2 x 1, 1 x 1 x 1.
  const unsigned sizes[4][3] = {{8, 8, 4}, {4, 4, 2}, {2, 2, 1}, {1, 1, 1}};
  // At four bytes per texel the levels hold 1024, 128, 16 and 4 bytes. The row size passed to the
  // read shrinks with the level's width.
  for (unsigned mip = 0; mip < 4; ++mip)
    EXPECT_EQ(
        d3d11test::ReadTexture3DLevel(Device(), texture, mip, sizes[mip][0] * 4)
            .size(),
        std::size_t{sizes[mip][0]} * sizes[mip][1] * sizes[mip][2] * 4)
        << mip;
  // Slice 2 holds its 4 x 4 image at the origin and zeros elsewhere.
  const std::vector<std::uint8_t> top =
      d3d11test::ReadTexture3DLevel(Device(), texture, 0, 32);
  if (texture)
    texture->Release();
  ASSERT_EQ(top.size(), 8u * 8 * 4 * 4);
  // One slice of 8 x 8 texels, 256 bytes, starts as zeros. The loop writes a 4 x 4 block using the
  // row length of the volume, so the texel at x = 0, y = 1 lands at byte 32, not 16.
  std::vector<std::uint8_t> expected(8 * 8 * 4, 0);
  for (unsigned y = 0; y < 4; ++y)
    for (unsigned x = 0; x < 4; ++x) {
      const std::uint8_t texel[4] = {21, 2, 3, 255};
      std::memcpy(&expected[(y * 8 + x) * 4], texel, 4);
    }
  // Slices follow one another at 256-byte steps, so slice 2 occupies bytes 512 to 767.
  ExpectRgba8Equal(
      8, 8, expected,
      std::vector<std::uint8_t>(top.begin() + 2 * 256, top.begin() + 3 * 256));
  EXPECT_EQ(top[0], 1);
  // The last texel of the last slice: 768 + 224 + 28 is byte 1020, whose first channel is 31.
  // Together with byte 0 this shows that the slices kept their order.
  EXPECT_EQ(top[3 * 256 + 8 * 7 * 4 + 7 * 4], 31);
}

// Refused before anything is made: the format is not even asked for.
TEST_F(TextureFactoryD3D11, VolumeSlicesAreCheckedFirst) {
  const auto slice =
      MakeImage<std::uint8_t>(SSize{8, 8}, SVectorType(3, 4), {1, 2, 3, 4});
  const auto wide =
      MakeImage<std::uint8_t>(SSize{9, 8}, SVectorType(3, 4), {1, 2, 3, 4});
  const auto tall =
      MakeImage<std::uint8_t>(SSize{8, 9}, SVectorType(3, 4), {1, 2, 3, 4});
  // Each row breaks one rule for a volume of 8 x 8 x 3. The faulty slice sits in the middle or at
  // the end, so checking the first slice alone would not catch it.
  const struct SRow {
    const char *What;
    std::vector<const CImageData *> Slices;
  } rows[] = {
      {"too few slices", {slice.get(), slice.get()}},
      {"a null slice", {slice.get(), nullptr, slice.get()}},
      {"a wider slice", {slice.get(), wide.get(), slice.get()}},
      {"a taller slice", {slice.get(), slice.get(), tall.get()}},
  };
  const unsigned live = LiveD3D11Objects();
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.What);
    // The failure serves as a tripwire: asking for format support would use it up. That it is
    // still pending after the call shows the slices were rejected before that question.
    platform::testing::FailNextCall("ID3D11Device::CheckFormatSupport", E_FAIL);
    EXPECT_EQ(Volume(SVolumeSize{8, 8, 3}, row.Slices), nullptr);
    EXPECT_TRUE(platform::testing::HasPendingFailure(
        "ID3D11Device::CheckFormatSupport"));
    EXPECT_EQ(LiveD3D11Objects(), live);
  }
  // The failure armed in the last row is still pending and would otherwise hit the format query of
  // the accepted volume below.
  platform::testing::ClearInjectedFailures();
  EXPECT_EQ(
      Volume(SVolumeSize{8, 8, 1}, {slice.get()}, CTexelType::DepthStencil(0)),
      nullptr);
  // Slices beyond the depth are ignored, not checked: the fourth one is too wide, yet the volume
  // of depth 3 is made.
  EXPECT_NE(Volume(SVolumeSize{8, 8, 3},
                   {slice.get(), slice.get(), slice.get(), wide.get()}),
            nullptr);
}

// ---- Failed Direct3D calls -------------------------------------------------

TEST_F(TextureFactoryD3D11, FailedCreationsGiveNullAndLeaveNothing) {
  const auto image =
      MakeImage<std::uint8_t>(SSize{4, 4}, SVectorType(3, 4), {1, 2, 3, 4});
  using FMake = std::function<bool()>;
  // Each maker reports just whether a result came back. The result is destroyed before the maker
  // returns, so even a successful call brings the live count back to the baseline.
  const FMake fromImage = [&] { return FromImage(*image) != nullptr; };
  const FMake resolved = [&] {
    return Color(SVectorType(3, 4), 4, 1, false, true, false) != nullptr;
  };
  const FMake readWrite = [&] {
    return Color(SVectorType(ORVST_FLOAT, 4), 1, 1, false, true, true) !=
           nullptr;
  };
  const FMake depth = [&] {
    return Depth(CTexelType::DepthStencil(3), 1, false, true) != nullptr;
  };
  const FMake volume = [&] {
    return Volume(SVolumeSize{4, 4, 2}, {image.get(), image.get()}) != nullptr;
  };
  // After is the number of matching calls that succeed before the failing one. The resolved target
  // creates two textures, so its row with After 1 fails the second and checks that the first is
  // released.
  const struct SRow {
    const char *Kind;
    unsigned After;
    const FMake *Make;
  } rows[] = {
      {"ID3D11Device::CreateTexture2D", 0, &fromImage},
      {"ID3D11Device::CreateShaderResourceView", 0, &fromImage},
      {"ID3D11Device::CreateTexture2D", 0, &resolved},
      {"ID3D11Device::CreateTexture2D", 1, &resolved},
      {"ID3D11Device::CreateShaderResourceView", 0, &resolved},
      {"ID3D11Device::CreateRenderTargetView", 0, &resolved},
      {"ID3D11Device::CreateTexture2D", 0, &readWrite},
      {"ID3D11Device::CreateShaderResourceView", 0, &readWrite},
      {"ID3D11Device::CreateRenderTargetView", 0, &readWrite},
      {"ID3D11Device::CreateUnorderedAccessView", 0, &readWrite},
      {"ID3D11Device::CreateTexture2D", 0, &depth},
      {"ID3D11Device::CreateDepthStencilView", 0, &depth},
      {"ID3D11Device::CreateShaderResourceView", 0, &depth},
      {"ID3D11Device::CreateTexture3D", 0, &volume},
      {"ID3D11Device::CreateShaderResourceView", 0, &volume},
  };
  const unsigned live = LiveD3D11Objects();
  for (const SRow &row : rows) {
    SCOPED_TRACE(testing::Message() << row.Kind << " after " << row.After);
    platform::testing::FailNextCall(row.Kind, E_OUTOFMEMORY, row.After);
    EXPECT_FALSE((*row.Make)());
    // Confirms that the request did reach the failing call. Otherwise a row could pass for another
    // reason and its failure would carry over to the retry.
    EXPECT_FALSE(platform::testing::HasPendingFailure(row.Kind));
    EXPECT_EQ(LiveD3D11Objects(), live);
    // The same request must succeed once the failure is spent, and the count after it checks that
    // normal creation and destruction are balanced too.
    EXPECT_TRUE((*row.Make)());
    EXPECT_EQ(LiveD3D11Objects(), live);
  }
}

} // namespace
