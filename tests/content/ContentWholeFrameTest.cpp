// ContentWholeFrameTest.cpp: every sample scene at its start view with
// every shadow technique a back end runs, judged over the whole frame
// against the content's ray caster: the share of the truth's shadow shown
// dark and of its light shown lit, leaving out a band around every truth
// edge as wide as the technique reaches across the light; and the probes
// of the prepared table (lit, shadowed and the features') for every
// technique, with the features each one is expected to miss named. One
// process per scene and back end; the figures are printed, and
// GV_CONTENT_FRAMES=<folder> keeps the frames and the truth's picture.
#include "tests/content/FrameTruth.h"
#include "tests/content/PreparedContent.h"
#include "tests/demo/support/HeadlessDemo.h"

#include "tools/content/ContentGenerator.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>

#include <unistd.h>

namespace contenttest {
namespace {

namespace fs = std::filesystem;

// Every sixth pixel in x and y: 2,000 to 5,000 samples a scene of either
// kind.
constexpr int kTruthSpacing = 6;

// What a technique is expected to do at the start views.
struct STechniqueRow {
  ORV_SHADOW_MAPPING_TECHNIQUE Technique;
  const char *Name;
  // The index into kTruthReaches of how far the technique reaches across
  // the light: one texel for "Hard", the 9 x 9 kernel's half width and
  // the taps' own texel (five texels) for every filter and soft shadow
  // (whose search and penumbra the kernel's half width bounds).
  int Reach;
  // The probes whose shadow the technique need not keep (below a quarter
  // of the darkest lit probe), by feature ("" for the plain shadowed
  // probes), as measured at the start views: every filter leaks light
  // into the gap between the plates (PCF through its depth bias), PCSS at
  // the Stairs, whose upper plate is under three texels across (0.168
  // against 0.079 on Direct3D 11); exponential maps at the block's foot in
  // the large scenes, whose depth ranges flatten the exponential (0.177
  // against 0.093 at the Harbour), and variance maps there too in the
  // Walker; variance maps between overlapping occluders (the Foliage's
  // leaf cards over the ground), where plain probes fade, and under the
  // Pipes' rod (0.161 against 0.139).
  std::vector<std::string> Misses;
};

const std::vector<STechniqueRow> &TechniqueRows() {
  // The techniques the demonstration's menu offers.
  static const std::vector<STechniqueRow> rows = {
      {ORVSMT_HARD, "Hard", 0, {}},
      {ORVSMT_PCF, "PCF", 1, {"gap"}},
      {ORVSMT_VARIANCE, "Variance", 1, {"gap", "contact", "thin", ""}},
      {ORVSMT_EXPONENTIAL, "Exponential", 1, {"gap", "contact", ""}},
      {ORVSMT_EXPONENTIAL_VARIANCE, "Exp. variance", 1, {"gap", "contact", ""}},
      {ORVSMT_HAMBURGER_4_MOMENTS, "Hamburger 4", 1, {"gap"}},
      {ORVSMT_HAUSDORFF_4_MOMENTS, "Hausdorff 4", 1, {"gap"}},
      {ORVSMT_PCSS, "PCSS", 1, {"gap"}},
      {ORVSMT_VARIANCE_SOFT,
       "Variance soft",
       1,
       {"gap", "contact", "thin", ""}},
      {ORVSMT_4_MOMENT_SOFT, "4 moment soft", 1, {"gap"}},
  };
  return rows;
}

// The floors of the shares over the whole frame, in per cent, outside the
// bands: see the table of measured figures in the README.
struct SFloors {
  double ShadowDark, LitLit;
};
SFloors Floors(const STechniqueRow &row) {
  // Measured on both back ends (lowest of the eight scenes): "Hard" shows
  // 99.8 % or more of the shadow outside a texel's band; the light 97.2 %
  // or more (the Pipes, where the depth bias tips on the pipes' flanks).
  if (row.Reach == 0)
    return {99.0, 96.0};
  // Variance maps (plain, exponential and soft) leak light under the
  // Foliage's overlapping leaf cards: 79.2, 90.0 and 84.5 % of its shadow
  // shown dark.
  if (row.Technique == ORVSMT_VARIANCE ||
      row.Technique == ORVSMT_EXPONENTIAL_VARIANCE ||
      row.Technique == ORVSMT_VARIANCE_SOFT)
    return {75.0, 94.0};
  // Exponential maps leak light where a caster stands close to its
  // receiver, the more the deeper the scene's depth range: 59.2 % of the
  // Stairs' shadow, around the feet of its block and rod, on both back
  // ends (98.7 % or more elsewhere).
  if (row.Technique == ORVSMT_EXPONENTIAL)
    return {55.0, 94.0};
  // The rest (PCF, the moment techniques, PCSS): 99.7 % of the shadow or
  // more, 94.8 % of the light (the Stairs on Direct3D 9).
  return {99.0, 94.0};
}

// The frame the demonstration presents, and its luminance.
struct SDrawnFrame {
  std::vector<std::uint8_t> Rgba;
  unsigned Width = 0, Height = 0;
  float Luminance(int x, int y) const {
    const std::uint8_t *p = &Rgba[(std::size_t(y) * Width + x) * 4];
    return (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.0f;
  }
};

void KeepDrawnFrame(const SDrawnFrame &frame, const std::string &name) {
  const char *folder = std::getenv("GV_CONTENT_FRAMES");
  if (!folder || !*folder)
    return;
  FIBITMAP *bitmap =
      FreeImage_Allocate(int(frame.Width), int(frame.Height), 24);
  if (!bitmap)
    return;
  for (unsigned y = 0; y < frame.Height; ++y) {
    BYTE *row = FreeImage_GetScanLine(bitmap, int(frame.Height - 1 - y));
    for (unsigned x = 0; x < frame.Width; ++x) {
      const std::uint8_t *p = &frame.Rgba[(std::size_t(y) * frame.Width + x) * 4];
      row[x * 3 + FI_RGBA_RED] = p[0];
      row[x * 3 + FI_RGBA_GREEN] = p[1];
      row[x * 3 + FI_RGBA_BLUE] = p[2];
    }
  }
  fs::create_directories(folder);
  FreeImage_Save(FIF_PNG, bitmap, (fs::path(folder) / (name + ".png")).c_str(),
                 0);
  FreeImage_Unload(bitmap);
}

// A probe line of the prepared table.
struct SProbe {
  int X = 0, Y = 0;
  std::string Kind, Feature;
};

std::vector<SProbe> ReadProbes(const fs::path &folder,
                               const std::string &environment) {
  std::vector<SProbe> probes;
  std::ifstream in(folder / "models" / "Probes.txt");
  for (std::string text; std::getline(in, text);) {
    std::istringstream words(text);
    std::string name;
    SProbe probe;
    if (words >> name >> probe.X >> probe.Y >> probe.Kind &&
        name == environment) {
      words >> probe.Feature;
      probes.push_back(probe);
    }
  }
  return probes;
}

// The case: Direct3D 11 or 9, and the scene.
class ContentWholeFrame
    : public ::testing::TestWithParam<std::tuple<bool, const char *>> {};

TEST_P(ContentWholeFrame, EveryTechniqueAgainstTheTruth) {
  const auto [direct3D11, scene] = GetParam();
  const std::string backEnd = direct3D11 ? "D3D11" : "D3D9";
  const fs::path folder = fs::path(::testing::TempDir()) /
                          ("gv-content-whole-frame-" + std::to_string(::getpid()));
  ASSERT_EQ(demotest::PrepareDemoFolder(folder), "");
  const std::vector<SProbe> probes = ReadProbes(folder, scene);
  ASSERT_FALSE(probes.empty());

  const CContentRayCaster caster = BuildContentCaster(scene);
  const std::vector<STruthSample> truth = ClassifyStartView(
      caster, ContentShadowMapTexel(FindContentScene(scene)), kTruthSpacing);
  if (const char *frames = std::getenv("GV_CONTENT_FRAMES"); frames && *frames) {
    fs::create_directories(frames);
    for (int reach = 0; reach < kTruthReachCount; ++reach)
      WriteTruthImage(truth, reach, kTruthSpacing,
                      (fs::path(frames) / (std::string("Truth-") + scene +
                                           "-" + std::to_string(reach) + ".png"))
                          .string());
  }

  demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl,
                               direct3D11);
  ASSERT_EQ(demo.Error(), "");
  for (const STechniqueRow &row : TechniqueRows()) {
    const SShadowTechnique &technique = GetShadowTechnique(row.Technique);
    if (!(direct3D11 ? technique.Direct3D11 : technique.Direct3D9))
      continue;
    demotest::SDemoOptions options;
    options.Environment = scene;
    options.Technique = row.Technique;
    if (!direct3D11)
      options.Antialiasing = 1;
    SDrawnFrame frame;
    // The second frame after the selection: the first compiles and draws
    // the new technique's map, the second draws with the settled one.
    ASSERT_TRUE(demo.Select(options) && demo.Step() && demo.Step() &&
                demo.PresentedImage(frame.Rgba, frame.Width, frame.Height))
        << row.Name << ": " << demo.Error();
    ASSERT_EQ(frame.Width, 1024u);
    ASSERT_EQ(frame.Height, 768u);
    KeepDrawnFrame(frame, std::string(scene) + "-" + backEnd + "-" + row.Name);
    const auto luminance = [&](int x, int y) { return frame.Luminance(x, y); };
    const SFrameVerdict verdict = JudgeFrame(truth, row.Reach, luminance);
    const SFloors floors = Floors(row);
    std::printf("%-8s %-5s %-18s shadow shown dark %6.2f %% of %5zu, light "
                "shown lit %6.2f %% of %5zu (threshold %.3f)\n",
                scene, backEnd.c_str(), row.Name, verdict.ShadowShownDark(),
                verdict.Shadowed, verdict.LitShownLit(), verdict.Lit,
                verdict.Threshold);
    EXPECT_GT(verdict.Shadowed, 0u) << row.Name;
    EXPECT_GE(verdict.ShadowShownDark(), floors.ShadowDark) << row.Name;
    EXPECT_GE(verdict.LitShownLit(), floors.LitLit) << row.Name;

    // The probes: the lit ones shown lit, the shadowed ones and the
    // features' below a quarter of the darkest lit probe, but for the
    // features the technique is expected to miss.
    float darkestLit = 1.0f;
    for (const SProbe &probe : probes)
      if (probe.Kind == "lit")
        darkestLit = std::min(darkestLit, frame.Luminance(probe.X, probe.Y));
    EXPECT_GE(darkestLit, 0.1f) << row.Name;
    std::string features;
    for (const SProbe &probe : probes) {
      if (probe.Kind != "shadow")
        continue;
      const float value = frame.Luminance(probe.X, probe.Y);
      if (!probe.Feature.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, " %s %.3f", probe.Feature.c_str(),
                      value);
        features += text;
      }
      const bool missed =
          std::find(row.Misses.begin(), row.Misses.end(), probe.Feature) !=
          row.Misses.end();
      if (!missed) {
        EXPECT_LT(value, 0.25f * darkestLit)
            << row.Name << " probe (" << probe.X << ", " << probe.Y << ") "
            << probe.Feature;
      }
    }
    std::printf("%-8s %-5s %-18s darkest lit probe %.3f, features%s\n", scene,
                backEnd.c_str(), row.Name, darkestLit, features.c_str());
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

std::vector<const char *> SceneNames() {
  std::vector<const char *> names;
  for (const SContentExtents &scene : ContentScenes())
    names.push_back(scene.Name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    StartViews, ContentWholeFrame,
    ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(SceneNames())),
    [](const ::testing::TestParamInfo<std::tuple<bool, const char *>> &info) {
      return std::string(std::get<1>(info.param)) +
             (std::get<0>(info.param) ? "Direct3D11" : "Direct3D9");
    });

} // namespace
} // namespace contenttest
