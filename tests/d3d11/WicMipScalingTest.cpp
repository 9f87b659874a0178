// WicMipScalingTest.cpp: mip levels scaled by the imaging component's
// bitmap scaler, as the platform's scaler log, failure injection and
// live-object counts show them.
//
// The imaging factory is cached for the life of the process and every test
// case runs in a process of its own; cases that need the first creation
// skip when a factory exists already.
#include "d3d11/WicMipScaling.h"

#include "d3d11/MipChainGenerator.h"
#include "d3d11/ScanlineCodec.h"

#include "tests/d3d11/MipTestSupport.h"

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace pt = platform::testing;

namespace {

const HRESULT kScalingNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// A top-level image with deterministic bytes, rows padded by `padding`.
struct SImage {
  // Owns the pixels that image.pixels points into. The vector must keep its size after
  // construction, and a copied SImage would still point into the original's buffer.
  std::vector<std::uint8_t> bytes;
  MipImage image{};
  SImage(DXGI_FORMAT format, std::uint64_t width, std::uint64_t height,
         std::uint64_t padding = 0) {
    // EXPECT rather than ASSERT, because a failing ASSERT returns a void expression, which a
    // constructor may not do.
    std::uint64_t rowPitch, slicePitch;
    EXPECT_TRUE(
        ComputeImagePitches(format, width, height, &rowPitch, &slicePitch));
    // Only the row pitch from the call is used. The slice size is worked out again from the padded
    // rows: 5x3 in a four-byte format with padding 4 gives rows of 20 + 4 = 24 bytes and 72 bytes
    // in all.
    rowPitch += padding;
    bytes.resize(rowPitch * height);
    // i * 37 alone would repeat every 256 bytes; the i / 7 term shifts the pattern, so byte 0 is 0
    // but byte 256 is 36. Padding bytes are filled too, so reading with the wrong pitch shows up
    // in a comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    image = {width, height, format, rowPitch, rowPitch * height, bytes.data()};
  }
  MipImageDesc Desc() const {
    MipImageDesc desc{};
    desc.width = image.width;
    desc.height = image.height;
    desc.depth = 1;
    desc.arraySize = 1;
    desc.mipLevels = 1;
    desc.format = image.format;
    desc.dimension = MIP_DIMENSION_2D;
    return desc;
  }
  HRESULT Generate(MipFilterFlags flags, MipImageSet &chain) const {
    // A level count of 0 gives the full chain down to 1x1.
    return GenerateMipChain2D(&image, 1, Desc(), flags, 0, chain);
  }
};

// Asks the live-object count instead of GetWicImagingFactory(), which would create the factory
// whose absence is being checked.
bool FactoryExists() { return pt::LiveWicObjects(pt::WO_FACTORY) > 0; }

// WIC objects alive apart from the cached factory.
unsigned LiveObjects() {
  // The cached factory outlives the calls that use it and would look like a leak. The total
  // includes it, so the unsigned subtraction cannot wrap.
  return pt::LiveWicObjects() - pt::LiveWicObjects(pt::WO_FACTORY);
}

// Makes the factory exist before a case counts live objects.
void EnsureFactory() { ASSERT_NE(GetWicImagingFactory(), nullptr); }

class WicMipScaling : public testing::Test {
protected:
  // Scale counts in the cases are absolute, so the log has to start empty. A case that generates a
  // second chain clears it again itself or counts on from the first.
  void SetUp() override {
    pt::ClearInjectedFailures();
    pt::ClearWicScales();
  }
  // A case that stops at an ASSERT may leave a failure armed; it must not reach a later WIC call.
  void TearDown() override { pt::ClearInjectedFailures(); }
};

TEST_F(WicMipScaling, FormatMap) {
  struct SCase {
    unsigned format;
    const GUID *guid; // null: none
  } cases[] = {
      {2, &GUID_WICPixelFormat128bppRGBAFloat},
      {10, &GUID_WICPixelFormat64bppRGBAHalf},
      {11, &GUID_WICPixelFormat64bppRGBA},
      {24, &GUID_WICPixelFormat32bppRGBA1010102},
      {28, &GUID_WICPixelFormat32bppBGRA},
      {29, &GUID_WICPixelFormat32bppBGRA},
      {87, &GUID_WICPixelFormat32bppBGRA},
      {91, &GUID_WICPixelFormat32bppBGRA},
      {88, &GUID_WICPixelFormat32bppBGR},
      {93, &GUID_WICPixelFormat32bppBGR},
      {89, &GUID_WICPixelFormat32bppRGBA1010102XR},
      {85, &GUID_WICPixelFormat16bppBGR565},
      {86, &GUID_WICPixelFormat16bppBGRA5551},
      {40, &GUID_WICPixelFormat32bppGrayFloat},
      {41, &GUID_WICPixelFormat32bppGrayFloat},
      {54, &GUID_WICPixelFormat16bppGrayHalf},
      {55, &GUID_WICPixelFormat16bppGray},
      {56, &GUID_WICPixelFormat16bppGray},
      {61, &GUID_WICPixelFormat8bppGray},
      {65, &GUID_WICPixelFormat8bppAlpha},
      {66, &GUID_WICPixelFormatBlackWhite},
      {35, nullptr},
      {25, nullptr},
      {115, nullptr},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    // Starts as a non-zero value so that the comparison below proves the function wrote to it. A
    // format without a mapping must return false and also set the GUID to all zeros.
    GUID guid{1, 2, 3, {4}};
    EXPECT_EQ(MapDxgiFormatToWic(static_cast<DXGI_FORMAT>(c.format), &guid),
              c.guid != nullptr);
    EXPECT_TRUE(IsEqualGUID(guid, c.guid != nullptr ? *c.guid : GUID{}));
  }
}

TEST_F(WicMipScaling, InterpolationAndDither) {
  EXPECT_EQ(WicInterpolationForMode(0), WICBitmapInterpolationModeFant);
  EXPECT_EQ(WicInterpolationForMode(MIP_FILTER_POINT),
            WICBitmapInterpolationModeNearestNeighbor);
  EXPECT_EQ(WicInterpolationForMode(MIP_FILTER_LINEAR),
            WICBitmapInterpolationModeLinear);
  EXPECT_EQ(WicInterpolationForMode(MIP_FILTER_CUBIC),
            WICBitmapInterpolationModeCubic);
  EXPECT_EQ(WicInterpolationForMode(MIP_FILTER_BOX),
            WICBitmapInterpolationModeFant);
  EXPECT_EQ(WicInterpolationForMode(MIP_FILTER_TRIANGLE),
            WICBitmapInterpolationModeFant);
  EXPECT_EQ(WicDitherForFlags(0), WICBitmapDitherTypeNone);
  EXPECT_EQ(WicDitherForFlags(MIP_FILTER_DITHER_ORDERED),
            WICBitmapDitherTypeOrdered4x4);
  EXPECT_EQ(WicDitherForFlags(MIP_FILTER_DITHER_DIFFUSION),
            WICBitmapDitherTypeErrorDiffusion);
  // A value that is neither of the two dither flags gives no dithering.
  EXPECT_EQ(WicDitherForFlags(0x30000), WICBitmapDitherTypeNone);
}

// Each level is the top level scaled once to the level's size, in Fant mode
// for flags 0 and in the format mapped from the DXGI format.
TEST_F(WicMipScaling, EveryLevelIsScaledFromTheTopLevel) {
  // Padding 4 makes the source pitch 24 while the chain's own rows take 20 bytes, so a copy that
  // ignores either pitch fails the row check below.
  SImage source(DXGI_FORMAT_R8G8B8A8_UNORM, 5, 3, 4);
  MipImageSet chain;
  ASSERT_EQ(source.Generate(0, chain), S_OK);
  // Sizes halve rounding down and stop at 1: 5x3, 2x1, 1x1.
  ASSERT_EQ(chain.GetDesc().mipLevels, 3u);
  const MipImage &top = *chain.FindImage(0, 0, 0);
  // The rows are compared one at a time because the pitches differ: row 2 starts at byte 40 in the
  // chain and at byte 48 in the source.
  for (std::uint64_t y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(top.pixels + y * 20, &source.bytes[y * 24], 20), 0);
  const std::vector<pt::SWicScaleRecord> scales = pt::RecordedWicScales();
  // Level 0 is copied, not scaled, so three levels leave two records.
  ASSERT_EQ(scales.size(), 2u);
  const UINT sizes[][2] = {{2, 1}, {1, 1}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // For the 1x1 level a source width of 2 would mean it was scaled from the level before it
    // instead of from the top.
    EXPECT_EQ(scales[i].sourceWidth, 5u);
    EXPECT_EQ(scales[i].sourceHeight, 3u);
    EXPECT_EQ(scales[i].width, sizes[i][0]);
    EXPECT_EQ(scales[i].height, sizes[i][1]);
    // RGBA data goes through a BGRA pixel format. The names differ only in channel order, which
    // does not matter to a scaler that filters every channel alike.
    EXPECT_TRUE(IsEqualGUID(scales[i].format, GUID_WICPixelFormat32bppBGRA));
    EXPECT_EQ(scales[i].mode, WICBitmapInterpolationModeFant);
  }

  pt::ClearWicScales();
  SImage large(DXGI_FORMAT_B8G8R8A8_UNORM, 256, 256);
  ASSERT_EQ(large.Generate(MIP_FILTER_CUBIC, chain), S_OK);
  const std::vector<pt::SWicScaleRecord> levels = pt::RecordedWicScales();
  // 256x256 has nine levels, eight of them scaled. Record 1 is level 2, 256 / 4 = 64 wide; scaling
  // level by level would show a source width of 128 there.
  ASSERT_EQ(levels.size(), 8u);
  EXPECT_EQ(levels[1].sourceWidth, 256u);
  EXPECT_EQ(levels[1].width, 64u);
  EXPECT_EQ(levels[1].height, 64u);
  EXPECT_EQ(levels[1].mode, WICBitmapInterpolationModeCubic);
}

TEST_F(WicMipScaling, FormatsWithoutAPixelFormatGoThroughFourFloats) {
  SImage source(DXGI_FORMAT_R16G16_UNORM, 8, 4);
  MipImageSet chain;
  ASSERT_EQ(source.Generate(0, chain), S_OK);
  EXPECT_EQ(chain.GetDesc().format, DXGI_FORMAT_R16G16_UNORM);
  EXPECT_EQ(chain.GetDesc().mipLevels, 4u);
  // Level 1 is 4 pixels wide at 4 bytes each. The four-float working format would give 64, so this
  // shows the result was converted back.
  EXPECT_EQ(chain.FindImage(1, 0, 0)->rowPitch, 16u);
  // Level 0 comes back unchanged through the four-float round trip.
  EXPECT_EQ(std::memcmp(chain.FindImage(0, 0, 0)->pixels, source.bytes.data(),
                        source.bytes.size()),
            0);
  for (const pt::SWicScaleRecord &scale : pt::RecordedWicScales()) {
    EXPECT_TRUE(IsEqualGUID(scale.format, GUID_WICPixelFormat128bppRGBAFloat));
    EXPECT_EQ(scale.sourceWidth, 8u);
  }
  // The loop above passes on an empty log, so the count is what proves that scaling took place:
  // 4x2, 2x1 and 1x1.
  EXPECT_EQ(pt::RecordedWicScales().size(), 3u);
}

// Alpha-apart scaling needs a format with transparency; others take the
// ordinary path.
TEST_F(WicMipScaling, AlphaApartScalesColourWithoutAlpha) {
  MipImageSet chain;
  SImage opaque(DXGI_FORMAT_B8G8R8X8_UNORM, 4, 4);
  ASSERT_EQ(opaque.Generate(MIP_FILTER_ALPHA_APART, chain), S_OK);
  std::vector<pt::SWicScaleRecord> scales = pt::RecordedWicScales();
  // One scaling for each of 2x2 and 1x1; the alpha-apart path would have recorded four.
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_TRUE(IsEqualGUID(scales[0].format, GUID_WICPixelFormat32bppBGR));

  // 32-bit BGRA: a colour-only scaling (24bppBGR) and a whole-pixel one per
  // level, merged into the same bytes as the ordinary scaling gives, as the
  // scaler treats every channel alike.
  SImage source(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 2);
  MipImageSet apart, whole;
  pt::ClearWicScales();
  ASSERT_EQ(source.Generate(MIP_FILTER_ALPHA_APART, apart), S_OK);
  scales = pt::RecordedWicScales();
  // 8x2 has three levels below the top (4x1, 2x1, 1x1) with two scalings each. The colour scaling
  // comes first, so it has the even indices.
  ASSERT_EQ(scales.size(), 6u);
  for (std::size_t i = 0; i < 6; i += 2) {
    EXPECT_TRUE(IsEqualGUID(scales[i].format, GUID_WICPixelFormat24bppBGR));
    EXPECT_TRUE(
        IsEqualGUID(scales[i + 1].format, GUID_WICPixelFormat32bppBGRA));
    EXPECT_EQ(scales[i].sourceWidth, 8u);
  }
  ASSERT_EQ(source.Generate(0, whole), S_OK);
  // Has to stop the case on a mismatch, because memcmp reads whole.GetSize() bytes from both
  // chains.
  ASSERT_EQ(apart.GetSize(), whole.GetSize());
  EXPECT_EQ(std::memcmp(apart.GetPixels(), whole.GetPixels(), whole.GetSize()),
            0);

  // Wider formats work in floats: colour in 96bppRGBFloat with a version-2
  // factory (128bppRGBFloat without), colour and alpha in 128bppRGBAFloat.
  SImage wide(DXGI_FORMAT_R16G16B16A16_UNORM, 2, 2);
  pt::ClearWicScales();
  ASSERT_EQ(wide.Generate(MIP_FILTER_ALPHA_APART, chain), S_OK);
  scales = pt::RecordedWicScales();
  // 2x2 has a single level below the top, so there is one colour scaling and one with alpha.
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_TRUE(
      IsEqualGUID(scales[0].format, IsWicFactoryVersion2()
                                        ? GUID_WICPixelFormat96bppRGBFloat
                                        : GUID_WICPixelFormat128bppRGBFloat));
  EXPECT_TRUE(
      IsEqualGUID(scales[1].format, GUID_WICPixelFormat128bppRGBAFloat));
}

// Every call releases what it made, on success and on each failure.
TEST_F(WicMipScaling, FailuresReleaseEveryObject) {
  EnsureFactory();
  // A null kind injects nothing. "cannot convert" injects S_OK and still expects E_UNEXPECTED: a
  // query that succeeds but does not confirm the conversion must fail the call, while a query that
  // fails passes its own code on.
  struct SCase {
    const char *what;
    const char *kind;
    HRESULT injected;
    DXGI_FORMAT format;
    MipFilterFlags flags;
    HRESULT result;
  } cases[] = {
      {"success", nullptr, S_OK, DXGI_FORMAT_R8G8B8A8_UNORM,
       MIP_FILTER_ALPHA_APART, S_OK},
      {"four floats", nullptr, S_OK, DXGI_FORMAT_R16G16_UNORM, 0, S_OK},
      {"cannot convert", "IWICFormatConverter::CanConvert", S_OK,
       DXGI_FORMAT_R8G8B8A8_UNORM, MIP_FILTER_ALPHA_APART, E_UNEXPECTED},
      {"conversion query fails", "IWICFormatConverter::CanConvert",
       WINCODEC_ERR_WRONGSTATE, DXGI_FORMAT_R8G8B8A8_UNORM,
       MIP_FILTER_ALPHA_APART, WINCODEC_ERR_WRONGSTATE},
      {"bitmap", "IWICImagingFactory::CreateBitmapFromMemory", E_OUTOFMEMORY,
       DXGI_FORMAT_R8G8B8A8_UNORM, MIP_FILTER_ALPHA_APART, E_OUTOFMEMORY},
      {"component info", "IWICImagingFactory::CreateComponentInfo",
       WINCODEC_ERR_COMPONENTNOTFOUND, DXGI_FORMAT_R8G8B8A8_UNORM, 0,
       WINCODEC_ERR_COMPONENTNOTFOUND},
      {"scaler", "IWICImagingFactory::CreateBitmapScaler", E_OUTOFMEMORY,
       DXGI_FORMAT_R8G8B8A8_UNORM, 0, E_OUTOFMEMORY},
      {"scaler set-up", "IWICBitmapScaler::Initialize",
       WINCODEC_ERR_VALUEOUTOFRANGE, DXGI_FORMAT_R16G16_UNORM, 0,
       WINCODEC_ERR_VALUEOUTOFRANGE},
      {"copy", "IWICBitmapSource::CopyPixels", E_FAIL,
       DXGI_FORMAT_R8G8B8A8_UNORM, 0, E_FAIL},
      {"lock", "IWICBitmap::Lock", WINCODEC_ERR_ALREADYLOCKED,
       DXGI_FORMAT_R8G8B8A8_UNORM, MIP_FILTER_ALPHA_APART,
       WINCODEC_ERR_ALREADYLOCKED},
      {"converter", "IWICImagingFactory::CreateFormatConverter", E_OUTOFMEMORY,
       DXGI_FORMAT_R8G8B8A8_UNORM, MIP_FILTER_ALPHA_APART, E_OUTOFMEMORY},
      {"converter set-up", "IWICFormatConverter::Initialize", E_FAIL,
       DXGI_FORMAT_R8G8B8A8_UNORM, MIP_FILTER_ALPHA_APART, E_FAIL},
      {"bitmap of a source", "IWICImagingFactory::CreateBitmapFromSource",
       E_OUTOFMEMORY, DXGI_FORMAT_R8G8B8A8_UNORM, MIP_FILTER_ALPHA_APART,
       E_OUTOFMEMORY},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    SImage source(c.format, 8, 8);
    MipImageSet chain;
    if (c.kind != nullptr)
      pt::FailNextCall(c.kind, c.injected);
    // Taken after arming and just before the call, so each case is measured on its own even if an
    // earlier one left something alive.
    const unsigned before = LiveObjects();
    EXPECT_EQ(source.Generate(c.flags, chain), c.result);
    EXPECT_EQ(LiveObjects(), before);
    EXPECT_EQ(pt::LiveWicObjects(pt::WO_FACTORY), 1u);
    // A failure part-way through must leave no half-filled chain behind for the caller to use.
    if (FAILED(c.result)) {
      EXPECT_EQ(chain.GetImages(), nullptr);
    }
    // Shows that the injected call was really reached. A kind that this format and these flags
    // never call would stay pending.
    EXPECT_FALSE(c.kind != nullptr && pt::HasPendingFailure(c.kind));
    pt::ClearInjectedFailures();
  }
}

// Without a factory the direct path releases the chain it made; the
// four-float path fails before it touches the chain. A later call makes
// the factory after all.
TEST_F(WicMipScaling, NoFactoryIsNoInterface) {
  // With a cached factory no CoCreateInstance call would be made, so the injected failures would
  // never take effect.
  if (FactoryExists())
    GTEST_SKIP() << "needs a process without an imaging factory";
  struct SCase {
    DXGI_FORMAT format;
    bool keepsChain;
  } cases[] = {{DXGI_FORMAT_R8G8B8A8_UNORM, false},
               {DXGI_FORMAT_R16G16_UNORM, true}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    // Both classes have to fail, as version 1 is the fallback for version 2. Callers see
    // E_NOINTERFACE, not either of the injected codes.
    pt::FailNextCall("CoCreateInstance(CLSID_WICImagingFactory2)", E_FAIL);
    pt::FailNextCall("CoCreateInstance(CLSID_WICImagingFactory1)",
                     REGDB_E_CLASSNOTREG);
    SImage source(c.format, 4, 4);
    MipImageSet chain;
    // Gives the chain contents to keep or lose; on an empty chain the two outcomes would look the
    // same.
    ASSERT_EQ(chain.Create2D(DXGI_FORMAT_R8_UNORM, 2, 2, 1, 0, 0), S_OK);
    const std::uint8_t *held = chain.GetPixels();
    EXPECT_EQ(source.Generate(0, chain), E_NOINTERFACE);
    EXPECT_EQ(chain.GetPixels(), c.keepsChain ? held : nullptr);
    EXPECT_EQ(pt::LiveWicObjects(), 0u);
    EXPECT_FALSE(IsWicFactoryVersion2());
  }
  // The armed failures are used up by now. Success here shows that a failed creation is not
  // remembered and is tried again on the next call.
  SImage source(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4);
  MipImageSet chain;
  EXPECT_EQ(source.Generate(0, chain), S_OK);
  EXPECT_TRUE(IsWicFactoryVersion2());
  EXPECT_EQ(pt::LiveWicObjects(), 1u);
}

TEST_F(WicMipScaling, VersionOneFactoryIsTheFallback) {
  if (FactoryExists())
    GTEST_SKIP() << "needs a process without an imaging factory";
  pt::FailNextCall("CoCreateInstance(CLSID_WICImagingFactory2)",
                   REGDB_E_CLASSNOTREG);
  IWICImagingFactory *factory = GetWicImagingFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_FALSE(IsWicFactoryVersion2());
  // The same pointer on a second call shows that the fallback factory is cached too.
  EXPECT_EQ(GetWicImagingFactory(), factory);
  // Without the version-2 flag three-float data has no pixel format.
  GUID guid;
  EXPECT_FALSE(MapDxgiFormatToWic(DXGI_FORMAT_R32G32B32_FLOAT, &guid));
  SImage source(DXGI_FORMAT_R32G32B32_FLOAT, 4, 2);
  MipImageSet chain;
  ASSERT_EQ(source.Generate(0, chain), S_OK);
  EXPECT_TRUE(IsEqualGUID(pt::RecordedWicScales()[0].format,
                          GUID_WICPixelFormat128bppRGBAFloat));
}

// R32G32B32_FLOAT is mapped before the factory is made, so the first chain
// goes through four floats and later ones through 96bppRGBFloat. The
// scaler filters every channel alike in either format, so the bytes agree.
TEST_F(WicMipScaling, ThreeFloatChainsDoNotDependOnLoadOrder) {
  // The order is the point of this case: with a factory already made, the first chain would use
  // 96bppRGBFloat as well.
  if (FactoryExists())
    GTEST_SKIP() << "needs a process without an imaging factory";
  SImage source(DXGI_FORMAT_R32G32B32_FLOAT, 6, 5);
  // One step for each of the 6 * 5 pixels, 12 bytes apart as there is no padding. Real floats
  // replace the byte pattern, which read as floats could hold NaNs. Green starts at 1.5 and blue
  // reaches 6, so values above 1 are covered.
  for (std::uint64_t i = 0; i < 30; ++i) {
    const float rgb[3] = {0.01f * float(i), 1.5f - 0.03f * float(i),
                          float(i % 7)};
    std::memcpy(&source.bytes[i * 12], rgb, sizeof rgb);
  }
  MipImageSet first, second;
  ASSERT_EQ(source.Generate(0, first), S_OK);
  ASSERT_EQ(source.Generate(0, second), S_OK);
  const std::vector<pt::SWicScaleRecord> scales = pt::RecordedWicScales();
  // 6x5 scales to 3x2 and 1x1, so records 0 and 1 belong to the first chain and 2 and 3 to the
  // second.
  ASSERT_EQ(scales.size(), 4u);
  EXPECT_TRUE(
      IsEqualGUID(scales[0].format, GUID_WICPixelFormat128bppRGBAFloat));
  EXPECT_TRUE(IsEqualGUID(scales[2].format, GUID_WICPixelFormat96bppRGBFloat));
  ASSERT_EQ(first.GetSize(), second.GetSize());
  EXPECT_EQ(std::memcmp(first.GetPixels(), second.GetPixels(), first.GetSize()),
            0);
}

// WIC takes 32-bit sizes and pitches; larger ones are refused before any
// WIC call rather than truncated.
TEST_F(WicMipScaling, SizesBeyond32BitsAreRefused) {
  EnsureFactory();
  MipImageSet chain;
  ASSERT_EQ(chain.Create2D(DXGI_FORMAT_R8_UNORM, 4, 4, 1, 0, 0), S_OK);
  std::uint8_t pixels[16] = {};
  // Each entry makes one field too large: width, height, row pitch, slice pitch. Cut to 32 bits
  // the first three would become 4 and pass for valid, and the last would become 0. The pixels are
  // only 16 bytes, so the refusal must come before they are read.
  const MipImage cases[] = {
      {(1ull << 32) + 4, 4, DXGI_FORMAT_R8_UNORM, 4, 16, pixels},
      {4, (1ull << 32) + 4, DXGI_FORMAT_R8_UNORM, 4, 16, pixels},
      {4, 4, DXGI_FORMAT_R8_UNORM, (1ull << 32) + 4, 16, pixels},
      {4, 4, DXGI_FORMAT_R8_UNORM, 4, 1ull << 32, pixels},
  };
  const unsigned before = LiveObjects();
  for (const MipImage &image : cases)
    EXPECT_EQ(ScaleMipChainWithWic(image, 0, 3, GUID_WICPixelFormat8bppGray,
                                   chain, 0),
              E_INVALIDARG);
  EXPECT_EQ(LiveObjects(), before);
  EXPECT_TRUE(pt::RecordedWicScales().empty());
}

TEST_F(WicMipScaling, MissingPixelsAndArgumentsAreRefused) {
  MipImageSet empty, chain;
  ASSERT_EQ(chain.Create2D(DXGI_FORMAT_R8_UNORM, 4, 4, 1, 0, 0), S_OK);
  std::uint8_t pixels[16] = {};
  const MipImage image{4, 4, DXGI_FORMAT_R8_UNORM, 4, 16, pixels};
  // Differs from the valid image only in its pixel pointer, so the refusal can have no other
  // cause.
  MipImage none = image;
  none.pixels = nullptr;
  EXPECT_EQ(
      ScaleMipChainWithWic(none, 0, 3, GUID_WICPixelFormat8bppGray, chain, 0),
      E_POINTER);
  EXPECT_EQ(
      ScaleMipChainWithWic(image, 0, 3, GUID_WICPixelFormat8bppGray, empty, 0),
      E_POINTER);
  // The chain has one array item, so item 1 has no level to write to.
  EXPECT_EQ(
      ScaleMipChainWithWic(image, 0, 3, GUID_WICPixelFormat8bppGray, chain, 1),
      E_POINTER);
  EXPECT_EQ(ScaleWithSeparateAlpha(nullptr, nullptr, 1, 1, 0, nullptr),
            E_POINTER);
  IWICBitmap *out = nullptr;
  // The factory is a real one, which leaves the null source bitmap as the reason for the refusal.
  EXPECT_EQ(ConvertWicBitmapFormat(GetWicImagingFactory(), nullptr, 0,
                                   GUID_WICPixelFormat8bppGray, &out),
            E_POINTER);
}

TEST_F(WicMipScaling, TriangleThroughTheScalerIsNotSupported) {
  SImage source(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4);
  MipImageSet chain;
  // WicInterpolationForMode() turns triangle into Fant, so without an explicit refusal this
  // request would quietly be filtered in another way.
  EXPECT_EQ(source.Generate(MIP_FILTER_TRIANGLE | MIP_FILTER_WIC_ONLY, chain),
            kScalingNotSupported);
  EXPECT_EQ(source.Generate(0x600000, chain), kScalingNotSupported);
  // Both requests are turned down before any scaling starts.
  EXPECT_TRUE(pt::RecordedWicScales().empty());
}

} // namespace
