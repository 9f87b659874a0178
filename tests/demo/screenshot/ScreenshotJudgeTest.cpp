// ScreenshotJudgeTest.cpp: the screenshot tests' own judgement on images
// the test computes: names, pixel checks and reference comparison.
#include "tests/demo/screenshot/ScreenshotJudge.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace demoshot {
namespace {

namespace fs = std::filesystem;

SImage Flat(int width, int height, float value) {
  SImage image;
  image.width = width;
  image.height = height;
  image.rgb.assign(std::size_t(width) * height * 3, value);
  return image;
}

void Set(SImage &image, int x, int y, float value) {
  float *p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
  p[0] = p[1] = p[2] = value;
}

TEST(ScreenshotJudge, ParsesTheScreenshotNameAndRefusesOtherShapes) {
  const auto parsed = ParseScreenshotName(
      "26-12-14_09-03-00_0.3.0.7.0.5.0.2.1.2.3.1.1.6.1.0.1.0.2.4.4.0.3.10."
      "_1791.50_1024x768.png");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->time, "26-12-14_09-03-00");
  EXPECT_EQ(parsed->indices,
            (std::vector<unsigned>{0, 3, 0, 7, 0, 5, 0, 2, 1, 2, 3, 1,
                                   1, 6, 1, 0, 1, 0, 2, 4, 4, 0, 3, 10}));
  EXPECT_DOUBLE_EQ(parsed->frameMilliseconds, 1791.5);
  EXPECT_EQ(parsed->width, 1024u);
  EXPECT_EQ(parsed->height, 768u);
  const char *wrong[] = {
      // 23 indices, 25 indices, one decimal, no size, another extension,
      // a one-digit month.
      "26-12-14_09-03-00_0.3.0.7.0.5.0.2.1.2.3.1.1.6.1.0.1.0.2.4.4.0.3._1.00_"
      "1024x768.png",
      "26-12-14_09-03-00_0.3.0.7.0.5.0.2.1.2.3.1.1.6.1.0.1.0.2.4.4.0.3.0.0._"
      "1.00_1024x768.png",
      "26-12-14_09-03-00_0.3.0.7.0.5.0.2.1.2.3.1.1.6.1.0.1.0.2.4.4.0.3.0._1.0_"
      "1024x768.png",
      "26-12-14_09-03-00_0.3.0.7.0.5.0.2.1.2.3.1.1.6.1.0.1.0.2.4.4.0.3.0._1.00"
      ".png",
      "26-12-14_09-03-00_0.3.0.7.0.5.0.2.1.2.3.1.1.6.1.0.1.0.2.4.4.0.3.0._1.00_"
      "1024x768.tif",
      "26-2-14_09-03-00_0.3.0.7.0.5.0.2.1.2.3.1.1.6.1.0.1.0.2.4.4.0.3.0._1.00_"
      "1024x768.png",
  };
  for (const char *name : wrong)
    EXPECT_FALSE(ParseScreenshotName(name)) << name;
}

TEST(ScreenshotJudge, FramesAreBlackFlatOrShadowedWhereTheProbesSay) {
  // A floor of 0.6 with a shadow of 0.05 on its left half and a bright
  // square of 0.9: lit probes right, shadowed probes left.
  SImage frame = Flat(64, 48, 0.6f);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 32; ++x)
      Set(frame, x, y, 0.05f);
  const std::vector<SProbe> probes = {
      {40, 10, true}, {50, 30, true}, {5, 5, false}, {20, 40, false}};
  EXPECT_EQ(JudgeFrame(frame, probes, EProbeCheck::Strict), "");
  // A lit probe in the shadow: strict fails, the means still order.
  std::vector<SProbe> swapped = probes;
  swapped.push_back({10, 10, true});
  swapped.push_back({41, 11, false});
  swapped.push_back({42, 12, false});
  swapped.push_back({60, 40, true});
  swapped.push_back({61, 41, true});
  EXPECT_NE(JudgeFrame(frame, swapped, EProbeCheck::Strict), "");
  EXPECT_EQ(JudgeFrame(frame, swapped, EProbeCheck::MeansOnly), "");
  // Black and flat frames fail whatever the probes.
  for (const SImage &image : {Flat(64, 48, 0.0f), Flat(64, 48, 0.5f)})
    EXPECT_NE(JudgeFrame(image, probes, EProbeCheck::None), "");
}

TEST(ScreenshotJudge, FeatureProbesAreJudgedOnlyWhereTheStateKeepsThem) {
  testsupport::TempDir dir;
  const fs::path folder = dir.Path();
  {
    std::ofstream table(folder / "Probes.txt");
    table << "Harbour 40 10 lit\nHarbour 5 5 shadow\nPlanes 1 1 lit\n"
          << "Harbour 50 30 shadow gap\nHarbour 20 40 penumbra high\n"
          << "Harbour 10 20 shadow thin\n";
  }
  const std::vector<SProbe> probes =
      ReadProbes(folder / "Probes.txt", "Harbour");
  ASSERT_EQ(probes.size(), 5u);
  EXPECT_EQ(probes[2].feature, "gap");
  EXPECT_FALSE(probes[2].lit);
  EXPECT_TRUE(probes[3].penumbra);
  EXPECT_EQ(probes[4].feature, "thin");
  // The left half in shadow: the gap's probe lies in the light, the thin
  // caster's in the shadow, and neither counts among the plain probes.
  SImage frame = Flat(64, 48, 0.6f);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 32; ++x)
      Set(frame, x, y, 0.05f);
  EXPECT_EQ(JudgeFrame(frame, probes, EProbeCheck::Strict), "");
  EXPECT_EQ(JudgeFrame(frame, probes, EProbeCheck::Strict, 0.05f, {"thin"}),
            "");
  const std::string leak =
      JudgeFrame(frame, probes, EProbeCheck::Strict, 0.05f, {"thin", "gap"});
  EXPECT_NE(leak.find("gap"), std::string::npos) << leak;
}

TEST(ScreenshotJudge, ReferencesAllowSmallDifferencesAndWriteImagesOtherwise) {
  testsupport::TempDir dir;
  SImage reference = Flat(256, 192, 0.5f);
  for (int x = 0; x < 256; ++x)
    Set(reference, x, x % 192, 0.9f);
  ASSERT_TRUE(WriteImage(dir.Path() / "state.png", reference));
  const fs::path failures = dir.Path() / "failures";

  struct SCase {
    const char *what;
    float offset;  // added to every pixel
    int farPixels; // pixels whose red is 0.2 off
    bool passes;
  };
  const SCase cases[] = {
      {"identical", 0.0f, 0, true},
      {"one level everywhere", 1.0f / 255.0f, 0, true},
      {"two levels everywhere", 2.0f / 255.0f, 0, false},
      {"0.4 % far off", 0.0f, 196, true},
      {"0.6 % far off", 0.0f, 295, false},
  };
  for (const SCase &c : cases) {
    SImage actual = reference;
    for (float &v : actual.rgb)
      v += c.offset;
    for (int i = 0; i < c.farPixels; ++i) {
      float *p =
          &actual.rgb[(std::size_t((i * 7) / 256 + 100) * 256 + (i * 7) % 256) *
                      3];
      p[0] -= 0.2f;
    }
    fs::remove_all(failures);
    const std::string verdict = CompareWithStoredReference(
        actual, dir.Path() / "state.png", failures, "state");
    EXPECT_EQ(verdict.empty(), c.passes) << c.what << ": " << verdict;
    for (const char *file :
         {"state.actual.png", "state.expected.png", "state.difference.png"})
      EXPECT_EQ(fs::exists(failures / file), !c.passes)
          << c.what << " " << file;
  }
  EXPECT_NE(CompareWithStoredReference(reference, dir.Path() / "missing.png",
                                       failures, "missing"),
            "");
  // The 4 x 4 box filter of a 1024 x 768 image is the reference's size.
  const SImage small = BoxFilter4(Flat(1024, 768, 0.25f));
  EXPECT_EQ(small.width, 256);
  EXPECT_EQ(small.height, 192);
  EXPECT_NEAR(small.rgb[0], 64.0f / 255.0f, 1e-6f);
}

// The limits of one back end against the other: a mean of 6/255 per
// channel, and 5 % of the pixels more than 32/255 off (a difference of
// exactly 32 levels is not); the figures come back measured.
TEST(ScreenshotJudge, BackEndLimitsMeasureMeansAndFarPixels) {
  testsupport::TempDir dir;
  const SImage expected = Flat(100, 100, 0.5f);
  const SDifferenceLimits limits{6.0, 32, 0.05};
  struct SCase {
    const char *what;
    float levels;  // added to every red value
    int farPixels; // pixels whose green is `farLevels` off
    float farLevels;
    bool passes;
  };
  const SCase cases[] = {
      {"just under six levels of red", 5.95f, 0, 0.0f, true},
      {"just over six levels of red", 6.05f, 0, 0.0f, false},
      {"5 % 40 levels off", 0.0f, 500, 40.0f, true},
      {"5.01 % 40 levels off", 0.0f, 501, 40.0f, false},
      {"10 % exactly 32 levels off", 0.0f, 1000, 32.0f, true},
  };
  for (const SCase &c : cases) {
    SImage actual = expected;
    for (std::size_t i = 0; i < actual.rgb.size(); i += 3)
      actual.rgb[i] += c.levels / 255.0f;
    for (int i = 0; i < c.farPixels; ++i)
      actual.rgb[std::size_t(i) * 3 + 1] += c.farLevels / 255.0f;
    const fs::path failures = dir.Path() / c.what;
    SImageDifference measured;
    const std::string verdict =
        CompareImages(actual, expected, limits, failures, "state", &measured);
    EXPECT_EQ(verdict.empty(), c.passes) << c.what << ": " << verdict;
    EXPECT_NEAR(measured.ChannelMeans[0] * 255.0, c.levels, 1e-3) << c.what;
    EXPECT_NEAR(measured.ChannelMeans[1] * 255.0,
                c.farPixels * c.farLevels / 10000.0, 1e-3)
        << c.what;
    EXPECT_NEAR(measured.FarShare, c.farLevels > 32.0f ? c.farPixels / 1e4 : 0,
                1e-9)
        << c.what;
    EXPECT_EQ(fs::exists(failures / "state.difference.png"), !c.passes)
        << c.what;
    const SImageDifference again = MeasureDifference(actual, expected, 32);
    EXPECT_EQ(again.FarShare, measured.FarShare) << c.what;
  }
  // Images of different sizes are as far apart as can be.
  EXPECT_EQ(MeasureDifference(expected, Flat(10, 10, 0.5f), 32).FarShare, 1.0);
}

} // namespace
} // namespace demoshot
