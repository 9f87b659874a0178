// WicScalerTest.cpp: the bitmap scaler's four modes, its state rules, its log,
// and the mip-chain use the engine makes of it.
#include "tests/platform/WicTestSupport.h"

#include "platform/src/com/ComObject.h"

#include <cmath>
#include <random>

using namespace wictest;

namespace {

class WicScaler : public WicTest {
protected:
  // A width x 1 128bppRGBAFloat bitmap whose four channels hold `values`.
  void MakeRamp(const std::vector<float> &values, CRef<IWICBitmap> &out) {
    // Each value is repeated for R, G, B and A, because the bitmap takes four floats per pixel.
    std::vector<float> rgba;
    for (float v : values)
      rgba.insert(rgba.end(), {v, v, v, v});
    MakeFloatBitmap(static_cast<UINT>(values.size()), 1, rgba, out);
  }

  // Channel R of each pixel of a scaled ramp; all channels must agree.
  std::vector<float> ScaleRamp(const std::vector<float> &values, UINT width,
                               WICBitmapInterpolationMode mode) {
    CRef<IWICBitmap> ramp;
    MakeRamp(values, ramp);
    CRef<IWICBitmapScaler> scaler;
    Scale(ramp.Get(), width, 1, mode, scaler);
    std::vector<float> all = ReadFloats(scaler.Get()), r;
    // Steps by one pixel of four floats, so the result has one entry per target pixel.
    for (std::size_t i = 0; i < all.size(); i += 4) {
      EXPECT_EQ(all[i], all[i + 3]);
      r.push_back(all[i]);
    }
    return r;
  }
};

// A source made outside the layer: 8bppGray, pixel (x, y) = 10 * y + x. It
// counts the rows it was asked for.
class CForeignSource : public platform::com::ComObject<IWICBitmapSource> {
public:
  CForeignSource() : ComObject({IID_IWICBitmapSource}) {}
  HRESULT STDMETHODCALLTYPE GetSize(UINT *w, UINT *h) override {
    *w = 4;
    *h = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID *f) override {
    *f = GUID_WICPixelFormat8bppGray;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect *rc, UINT stride,
                                       UINT size, BYTE *out) override {
    // A null rectangle or a partial row is refused, so a reader must ask for full rows explicitly.
    // The last row needs only its 4 bytes, not a whole stride: two rows at stride 16 need 16 + 4 =
    // 20 bytes.
    if (!rc || rc->X != 0 || rc->Width != 4 || stride < 4 ||
        size < stride * (rc->Height - 1) + 4)
      return E_INVALIDARG;
    // `rowsRead` grows by the height of each request, so rows fetched twice are counted twice.
    for (INT y = 0; y < rc->Height; ++y, ++rowsRead)
      for (INT x = 0; x < 4; ++x)
        out[y * stride + x] = BYTE(10 * (rc->Y + y) + x);
    return S_OK;
  }
  int rowsRead = 0;
};

} // namespace

TEST_F(WicScaler, ReadsASourceMadeElsewhere) {
  // A new object starts with one reference, owned by this test. `foreign` stays usable after the
  // Release below only because the scaler still holds it.
  auto *foreign = new CForeignSource;
  CRef<IWICBitmapScaler> scaler;
  Scale(foreign, 2, 1, WICBitmapInterpolationModeFant, scaler);
  EXPECT_EQ(foreign->Release(), 1u); // the scaler's reference
  // The left pixel averages 0, 1, 10 and 11 to 5.5, the right one 2, 3, 12 and 13 to 7.5. Both are
  // ties and round up to 6 and 8.
  EXPECT_EQ(ReadAll(scaler.Get(), 2), (std::vector<BYTE>{6, 8})); // 5.5, 7.5
  // The source has two rows, so a count of 2 means that each was fetched once.
  EXPECT_EQ(foreign->rowsRead, 2);
}

TEST_F(WicScaler, FantBlockMeansOfBgra) {
  // Each 2x2 block holds 10, 20, 30, 40 + block offsets: integral means.
  std::vector<BYTE> pixels(4 * 4 * 4);
  // These four average 25. The offsets per channel and block are constant within a block, so they
  // pass straight into the mean: channel 1 of the top right block gives 25 + 50 + 8 = 83. The
  // largest input is 40 + 150 + 4 + 8 = 202, which fits a byte.
  const BYTE base[4] = {10, 20, 30, 40};
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x)
      for (UINT c = 0; c < 4; ++c)
        pixels[(y * 4 + x) * 4 + c] = BYTE(base[(y % 2) * 2 + x % 2] + 50 * c +
                                           4 * (y / 2) + 8 * (x / 2));
  CRef<IWICBitmap> bitmap;
  MakeBitmap(4, 4, GUID_WICPixelFormat32bppBGRA, pixels.data(), 16, bitmap);
  CRef<IWICBitmapScaler> scaler;
  Scale(bitmap.Get(), 2, 2, WICBitmapInterpolationModeFant, scaler);
  std::vector<BYTE> out = ReadAll(scaler.Get(), 8);
  for (UINT y = 0; y < 2; ++y)
    for (UINT x = 0; x < 2; ++x)
      for (UINT c = 0; c < 4; ++c)
        EXPECT_EQ(out[(y * 2 + x) * 4 + c], 25 + 50 * c + 4 * y + 8 * x)
            << x << "," << y << " channel " << c;
  WICPixelFormatGUID format;
  ASSERT_EQ(scaler->GetPixelFormat(&format), S_OK);
  EXPECT_TRUE(IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA));
}

TEST_F(WicScaler, FantBlockMeansOfFloats) {
  std::vector<float> rgba(16 * 4);
  // Steps of 3/8 from -7 up to 16.625 are exact in binary, and so are the sums and quarters of
  // four such values. That is why the means can be compared without a tolerance.
  for (std::size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = static_cast<float>(i) * 0.375f - 7.0f;
  CRef<IWICBitmap> bitmap;
  MakeFloatBitmap(4, 4, rgba, bitmap);
  CRef<IWICBitmapScaler> scaler;
  Scale(bitmap.Get(), 2, 2, WICBitmapInterpolationModeFant, scaler);
  std::vector<float> out = ReadFloats(scaler.Get());
  for (UINT y = 0; y < 2; ++y)
    for (UINT x = 0; x < 2; ++x)
      for (UINT c = 0; c < 4; ++c) {
        // Reads channel `c` of source pixel (sx, sy); a row holds 4 pixels of 4 floats.
        auto at = [&](UINT sx, UINT sy) { return rgba[(sy * 4 + sx) * 4 + c]; };
        float mean = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) +
                      at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) /
                     4;
        EXPECT_EQ(out[(y * 2 + x) * 4 + c], mean) << x << "," << y << "," << c;
      }
}

TEST_F(WicScaler, FantAreaWeightsOfFiveByThree) {
  // Target pixel 0 covers columns [0, 2.5), pixel 1 [2.5, 5); both cover all
  // three rows.
  std::vector<float> rgba;
  float v[3][5];
  for (UINT y = 0; y < 3; ++y)
    for (UINT x = 0; x < 5; ++x) {
      // Squares along x make the steps between columns unequal, so a misplaced column weight
      // changes the result.
      v[y][x] = float((x + 1) * (x + 1) + 10 * y);
      rgba.insert(rgba.end(), {v[y][x], 0.0f, 1.0f, 0.5f});
    }
  CRef<IWICBitmap> bitmap;
  MakeFloatBitmap(5, 3, rgba, bitmap);
  CRef<IWICBitmapScaler> scaler;
  Scale(bitmap.Get(), 2, 1, WICBitmapInterpolationModeFant, scaler);
  std::vector<float> out = ReadFloats(scaler.Get());
  double left = 0, right = 0;
  for (UINT y = 0; y < 3; ++y) {
    // A target pixel is 2.5 columns wide, so a whole column weighs 1 / 2.5 = 0.4 and the shared
    // middle one 0.5 / 2.5 = 0.2. In the top row the left side is 0.4 * 1 + 0.4 * 4 + 0.2 * 9 =
    // 3.8; the rows add 0, 10 and 20, so the mean is 13.8. The right side works out to 28.2.
    left += (0.4 * v[y][0] + 0.4 * v[y][1] + 0.2 * v[y][2]) / 3;
    right += (0.2 * v[y][2] + 0.4 * v[y][3] + 0.4 * v[y][4]) / 3;
  }
  EXPECT_NEAR(out[0], left, 1e-4);  // 14.8
  EXPECT_NEAR(out[4], right, 1e-4); // 27.8
  // A constant channel must keep its value, which holds only if the weights add up to 1.
  EXPECT_NEAR(out[2], 1.0f, 1e-6);
  EXPECT_NEAR(out[3], 0.5f, 1e-6);
}

TEST_F(WicScaler, HandWorkedValuesOfEachMode) {
  // Each value equals its own index, so an interpolated result reads directly as a position in the
  // source.
  const std::vector<float> ramp = {0, 1, 2, 3};
  struct Case {
    WICBitmapInterpolationMode mode;
    UINT width;
    // Nearest takes pixel floor((i + 0.5) * 4 / width): for width 3 the positions 0.67, 2 and 3.33
    // give 0, 2 and 3. Linear uses the centre (i + 0.5) * 4 / width - 0.5, so the first of 3
    // pixels lies at 1/6. Cubic at width 2 has its first centre at 0.5 with taps 0, 0, 1, 2,
    // giving 9/16 - 2/16 = 0.4375. Fant repeats pixels when it enlarges.
    std::vector<float> expected;
  } cases[] = {
      {WICBitmapInterpolationModeNearestNeighbor, 2, {1, 3}},
      {WICBitmapInterpolationModeNearestNeighbor, 3, {0, 2, 3}},
      {WICBitmapInterpolationModeNearestNeighbor, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
      {WICBitmapInterpolationModeLinear, 2, {0.5f, 2.5f}},
      {WICBitmapInterpolationModeLinear, 3, {1 / 6.0f, 1.5f, 17 / 6.0f}},
      {WICBitmapInterpolationModeLinear,
       8,
       {0, 0.25f, 0.75f, 1.25f, 1.75f, 2.25f, 2.75f, 3}},
      // Catmull-Rom at the half-way point weighs -1/16, 9/16, 9/16, -1/16;
      // edge taps repeat the edge pixel.
      {WICBitmapInterpolationModeCubic, 2, {0.4375f, 2.5625f}},
      {WICBitmapInterpolationModeCubic, 4, {0, 1, 2, 3}},
      {WICBitmapInterpolationModeFant, 2, {0.5f, 2.5f}},
      {WICBitmapInterpolationModeFant, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
  };
  for (const Case &c : cases) {
    std::vector<float> got = ScaleRamp(ramp, c.width, c.mode);
    // Stops the test on a wrong size, because the loop below indexes both vectors.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.expected[i], 1e-6)
          << "mode " << c.mode << " width " << c.width << " pixel " << i;
  }
}

TEST_F(WicScaler, CubicResultsStayWithinTheirTaps) {
  // Enlarging the ramp: near the edges Catmull-Rom would undershoot 0 and
  // overshoot 3; a step would ring.
  std::vector<float> got =
      ScaleRamp({0, 1, 2, 3}, 8, WICBitmapInterpolationModeCubic);
  // The first target centre is at -0.25, where the taps are 0, 0, 0, 1 and the last weighs about
  // -0.07. The plain sum would be negative; limiting it to the range of its taps gives exactly 0.
  // The right end mirrors this at 3.
  EXPECT_EQ(got.front(), 0.0f);
  EXPECT_EQ(got.back(), 3.0f);
  // A rising ramp must not dip anywhere after scaling.
  for (std::size_t i = 1; i < got.size(); ++i)
    EXPECT_GE(got[i], got[i - 1]);
  // A hard step is where the negative cubic weights would push results below 0 or above 1.
  for (float v : ScaleRamp({0, 0, 1, 1}, 7, WICBitmapInterpolationModeCubic)) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST_F(WicScaler, EnlargingInTwoDimensions) {
  BYTE gray[4] = {0, 100, 200, 40}; // 2x2
  CRef<IWICBitmap> bitmap;
  MakeBitmap(2, 2, GUID_WICPixelFormat8bppGray, gray, 2, bitmap);
  CRef<IWICBitmapScaler> fant, linear;
  // Fant repeats pixels when enlarging, so each source pixel must fill a 2x2 block, whereas linear
  // blends across the same area.
  Scale(bitmap.Get(), 4, 4, WICBitmapInterpolationModeFant, fant);
  Scale(bitmap.Get(), 4, 4, WICBitmapInterpolationModeLinear, linear);
  std::vector<BYTE> f = ReadAll(fant.Get(), 4), l = ReadAll(linear.Get(), 4);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x)
      EXPECT_EQ(f[y * 4 + x], gray[(y / 2) * 2 + x / 2]) << x << "," << y;
  // Linear: centres at -0.25, 0.25, 0.75, 1.25 along each axis.
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(l[1], 25); // 0.75 * 0 + 0.25 * 100
  // (1, 1): rows give 0.75*0 + 0.25*100 = 25 and 0.75*200 + 0.25*40 = 160,
  // then 0.75*25 + 0.25*160 = 58.75.
  EXPECT_EQ(l[5], 59);
  // The last centre, 1.25, lies beyond the last source pixel on both axes, so the edge is repeated
  // and the corner value comes out unblended.
  EXPECT_EQ(l[15], 40);
}

TEST_F(WicScaler, StateRules) {
  BYTE pixels[16] = {};
  CRef<IWICBitmap> bitmap;
  MakeBitmap(2, 2, GUID_WICPixelFormat32bppBGRA, pixels, 8, bitmap);
  CRef<IWICBitmapScaler> scaler;
  ASSERT_EQ(factory->CreateBitmapScaler(scaler.Out()), S_OK);
  BYTE out[16];
  UINT width, height;
  WICPixelFormatGUID format;
  // Until Initialize succeeds there is no source to describe or read, so all three calls must
  // refuse.
  EXPECT_EQ(scaler->CopyPixels(nullptr, 8, 16, out),
            WINCODEC_ERR_NOTINITIALIZED);
  EXPECT_EQ(scaler->GetSize(&width, &height), WINCODEC_ERR_NOTINITIALIZED);
  EXPECT_EQ(scaler->GetPixelFormat(&format), WINCODEC_ERR_NOTINITIALIZED);
  const auto fant = WICBitmapInterpolationModeFant;
  EXPECT_EQ(scaler->Initialize(bitmap.Get(), 0, 1, fant), E_INVALIDARG);
  EXPECT_EQ(scaler->Initialize(bitmap.Get(), 1, 0, fant), E_INVALIDARG);
  EXPECT_EQ(scaler->Initialize(nullptr, 1, 1, fant), E_INVALIDARG);
  // The valid modes run from 0 to 3, so 7 is not a mode.
  EXPECT_EQ(scaler->Initialize(bitmap.Get(), 1, 1,
                               static_cast<WICBitmapInterpolationMode>(7)),
            E_INVALIDARG);
  // Only the test's own reference may exist: none of the refused Initialize calls may hold on to
  // the bitmap. They must also leave the scaler unused, as the next call has to succeed.
  EXPECT_EQ(RefCount(bitmap.Get()), 1u);
  ASSERT_EQ(scaler->Initialize(bitmap.Get(), 3, 1, fant), S_OK);
  // A scaler can be set up once. The size read afterwards is still 3 x 1, so the refused second
  // call changed nothing.
  EXPECT_EQ(scaler->Initialize(bitmap.Get(), 1, 1, fant),
            WINCODEC_ERR_WRONGSTATE);
  ASSERT_EQ(scaler->GetSize(&width, &height), S_OK);
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(height, 1u);

  // A scaler over a scaler that was never initialised.
  CRef<IWICBitmapScaler> bare, outer;
  ASSERT_EQ(factory->CreateBitmapScaler(bare.Out()), S_OK);
  ASSERT_EQ(factory->CreateBitmapScaler(outer.Out()), S_OK);
  // Initialize needs facts about its source, and the error from the bare scaler is handed on
  // unchanged.
  EXPECT_EQ(outer->Initialize(bare.Get(), 1, 1, fant),
            WINCODEC_ERR_NOTINITIALIZED);
  platform::testing::FailNextCall("IWICBitmapScaler::Initialize",
                                  E_OUTOFMEMORY);
  // The arguments are valid this time, so E_OUTOFMEMORY can come only from the injected failure.
  EXPECT_EQ(outer->Initialize(bitmap.Get(), 1, 1, fant), E_OUTOFMEMORY);
}

TEST_F(WicScaler, HoldsItsSourceUntilReleased) {
  BYTE gray[4] = {10, 20, 30, 40};
  CRef<IWICBitmap> bitmap;
  MakeBitmap(4, 1, GUID_WICPixelFormat8bppGray, gray, 4, bitmap);
  CRef<IWICBitmapScaler> scaler;
  Scale(bitmap.Get(), 2, 1, WICBitmapInterpolationModeFant, scaler);
  // One reference belongs to the test and one to the scaler.
  EXPECT_EQ(RefCount(bitmap.Get()), 2u);
  bitmap.Reset();
  // The pixels are read after the test has let go of the bitmap, through the scaler's reference:
  // (10 + 20) / 2 = 15 and (30 + 40) / 2 = 35.
  EXPECT_EQ(ReadAll(scaler.Get(), 2), (std::vector<BYTE>{15, 35}));
  EXPECT_EQ(platform::testing::LiveWicObjects(platform::testing::WO_BITMAP),
            1u);
  // Ending the scaler drops the last reference to the bitmap, so both disappear and only the
  // factory is left.
  scaler.Reset();
  EXPECT_EQ(platform::testing::LiveWicObjects(), 1u);
}

TEST_F(WicScaler, RgbFloatFormatsGiveIdenticalChannels) {
  const UINT w = 7, h = 5;
  // A fixed seed repeats the same pixels on every run, so a failure can be reproduced.
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> value(-2.0f, 3.0f);
  std::vector<float> rgb(w * h * 3), rgba;
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = value(random);
    rgba.push_back(rgb[i]);
    // After each third component comes an alpha of its own, so both bitmaps hold the same colours
    // while only one has alpha.
    if (i % 3 == 2)
      rgba.push_back(value(random)); // alpha must not leak into colour
  }
  CRef<IWICBitmap> three, four;
  MakeBitmap(w, h, GUID_WICPixelFormat96bppRGBFloat, rgb.data(), w * 12, three);
  MakeFloatBitmap(w, h, rgba, four);
  // Covers all four modes. Against a source width of 7, the target widths shrink, keep and enlarge
  // the row, while the height always shrinks from 5 to 3.
  for (int mode = 0; mode <= 3; ++mode)
    for (UINT tw : {3u, 7u, 11u}) {
      auto m = static_cast<WICBitmapInterpolationMode>(mode);
      CRef<IWICBitmapScaler> a, b;
      Scale(three.Get(), tw, 3, m, a);
      Scale(four.Get(), tw, 3, m, b);
      std::vector<BYTE> ra = ReadAll(a.Get(), tw * 12);
      std::vector<BYTE> rb = ReadAll(b.Get(), tw * 16);
      // Pixels are 12 bytes apart in one result and 16 in the other. Comparing the first 12 bytes
      // demands bit-identical colours, not merely close ones.
      for (UINT p = 0; p < tw * 3; ++p)
        ASSERT_EQ(std::memcmp(&ra[p * 12], &rb[p * 16], 12), 0)
            << "mode " << mode << " width " << tw << " pixel " << p;
    }
}

TEST_F(WicScaler, KeepsEveryFormat) {
  const auto &formats = kAllFormats;

  // Two constant halves, made in each format from 8-bit gray (which converts
  // to every format); scaling 4 -> 2 must give the halves back exactly.
  BYTE grayPixels[4] = {255, 255, 0, 0};
  CRef<IWICBitmap> gray;
  MakeBitmap(4, 1, GUID_WICPixelFormat8bppGray, grayPixels, 4, gray);
  for (std::size_t f = 0; f < std::size(formats); ++f) {
    CRef<IWICFormatConverter> in, unscaled, scaled;
    // The scaler reads straight from the converter, so its input is really in the format under
    // test.
    Convert(gray.Get(), *formats[f], in);
    CRef<IWICBitmapScaler> scaler;
    Scale(in.Get(), 2, 1, WICBitmapInterpolationModeFant, scaler);
    WICPixelFormatGUID got;
    ASSERT_EQ(scaler->GetPixelFormat(&got), S_OK);
    EXPECT_TRUE(IsEqualGUID(got, *formats[f])) << "format index " << f;
    // Both the scaler's input and its output go through the same conversion to float, so any loss
    // from the format itself is equal on both sides and only the scaling can cause a difference.
    Convert(in.Get(), GUID_WICPixelFormat128bppRGBAFloat, unscaled);
    Convert(scaler.Get(), GUID_WICPixelFormat128bppRGBAFloat, scaled);
    std::vector<float> before = ReadFloats(unscaled.Get());
    std::vector<float> after = ReadFloats(scaled.Get());
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(after[c], before[c])
          << "format index " << f << " channel " << c;
      // Target pixel 1 is compared with source pixel 3, whose floats start at 12, as it lies in
      // the second half.
      EXPECT_EQ(after[4 + c], before[12 + c])
          << "format index " << f << " channel " << c;
    }
  }
}

TEST_F(WicScaler, LogRecordsEachInitialisation) {
  BYTE pixels[5 * 3 * 3] = {};
  CRef<IWICBitmap> bitmap;
  MakeBitmap(5, 3, GUID_WICPixelFormat24bppBGR, pixels, 15, bitmap);
  CRef<IWICBitmapScaler> a, b, failed;
  Scale(bitmap.Get(), 2, 1, WICBitmapInterpolationModeFant, a);
  Scale(bitmap.Get(), 9, 4, WICBitmapInterpolationModeCubic, b);
  // This scaler's refused Initialize must leave no entry, so the log below holds two records, in
  // the order of the calls.
  ASSERT_EQ(factory->CreateBitmapScaler(failed.Out()), S_OK);
  EXPECT_EQ(
      failed->Initialize(bitmap.Get(), 0, 4, WICBitmapInterpolationModeLinear),
      E_INVALIDARG);
  auto log = platform::testing::RecordedWicScales();
  // Stops here on a wrong count, because the records are indexed below.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].sourceWidth, 5u);
  EXPECT_EQ(log[0].sourceHeight, 3u);
  EXPECT_EQ(log[0].width, 2u);
  EXPECT_EQ(log[0].height, 1u);
  EXPECT_TRUE(IsEqualGUID(log[0].format, GUID_WICPixelFormat24bppBGR));
  EXPECT_EQ(log[0].mode, WICBitmapInterpolationModeFant);
  EXPECT_EQ(log[1].width, 9u);
  EXPECT_EQ(log[1].height, 4u);
  EXPECT_EQ(log[1].mode, WICBitmapInterpolationModeCubic);
  platform::testing::ClearWicScales();
  EXPECT_TRUE(platform::testing::RecordedWicScales().empty());
}

TEST_F(WicScaler, MipChainOfATextureEndToEnd) {
  // As the engine builds a mip chain: every level scaled with Fant from the
  // top level, copied into the caller's buffer at its pitch.
  const UINT width = 256, height = 64, pitch = width * 4;
  std::vector<BYTE> top(std::size_t(pitch) * height);
  std::mt19937 random(7);
  for (BYTE &b : top)
    b = static_cast<BYTE>(random() % 256);
  CRef<IWICBitmap> source;
  ASSERT_EQ(factory->CreateBitmapFromMemory(
                width, height, GUID_WICPixelFormat32bppBGRA, pitch,
                static_cast<UINT>(top.size()), top.data(), source.Out()),
            S_OK);
  // Levels 1 to 8 take the width from 128 down to 1. The height reaches 1 at level 6 and is held
  // there, since a plain halving would turn it into 0.
  for (UINT level = 1, w = width / 2, h = height / 2; level < 9;
       ++level, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
    CRef<IWICBitmapScaler> scaler;
    ASSERT_EQ(factory->CreateBitmapScaler(scaler.Out()), S_OK);
    ASSERT_EQ(
        scaler->Initialize(source.Get(), w, h, WICBitmapInterpolationModeFant),
        S_OK);
    WICPixelFormatGUID format;
    ASSERT_EQ(scaler->GetPixelFormat(&format), S_OK);
    ASSERT_TRUE(IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA));
    // Rows are packed without padding, so the buffer is exactly pitch times height.
    const UINT levelPitch = w * 4;
    std::vector<BYTE> level_(std::size_t(levelPitch) * h);
    ASSERT_EQ(scaler->CopyPixels(nullptr, levelPitch,
                                 static_cast<UINT>(level_.size()),
                                 level_.data()),
              S_OK);
    // Both sides are powers of two, so each target pixel covers a whole block of source pixels.
    // Level 7 is 2 x 1, which makes the block 128 x 64.
    const UINT bw = width / w, bh = height / h;
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x)
        for (UINT c = 0; c < 4; ++c) {
          // The sum is kept in integers and then divided by a power of two, so the expected mean
          // is exact and any deviation comes from the scaler.
          std::uint64_t sum = 0;
          for (UINT j = 0; j < bh; ++j)
            for (UINT i = 0; i < bw; ++i)
              sum += top[(y * bh + j) * pitch + (x * bw + i) * 4 + c];
          const double mean = double(sum) / (bw * bh);
          // A mean such as 2.5 may round either way once float error enters, so near a tie both
          // neighbours are accepted; elsewhere the byte must match round-half-up.
          const BYTE got = level_[y * levelPitch + x * 4 + c];
          // Exact unless the mean lies within float error of a tie.
          if (std::abs(mean - std::floor(mean) - 0.5) > 1e-3)
            ASSERT_EQ(got, static_cast<BYTE>(std::floor(mean + 0.5)))
                << "level " << level << " at " << x << "," << y << "," << c;
          else
            ASSERT_NEAR(got, mean, 0.5 + 1e-3);
        }
  }
  // The scaler of each level ended with its loop pass, so this was the last reference to the
  // source and only the factory may remain.
  source.Reset();
  EXPECT_EQ(platform::testing::LiveWicObjects(), 1u);
  EXPECT_EQ(platform::testing::LiveWicObjects(platform::testing::WO_FACTORY),
            1u);
}
