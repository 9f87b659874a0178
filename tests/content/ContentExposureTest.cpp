// ContentExposureTest.cpp: the sample scenes as the program draws them at
// their start views on the GL executor: with "Hard" no more than 1 % of a
// frame clips to white, every lit probe stays visible and every feature's
// shadow is kept, with the default technique the thin caster's shadow
// too; the sky surrounds every view, also far outside the box; in the
// Harbour, every scattering technique leaves at least 95 % of the frame's
// surfaces unclipped, and ray marching darkens the pixels whose view rays
// lie mostly in the light's shadow clearly more than those whose rays lie
// mostly in light, against "No occlusion"; on both back ends the sky is
// equally bright from every place with scattering disabled, and with the
// medium on gets what the integrators' formula gives at the far plane,
// clipping where it exceeds 1 and no more of the whole frame than the far
// plane's background does without a sky. The figures are printed;
// GV_CONTENT_FRAMES=<folder> keeps the frames.
#include "tests/content/PreparedContent.h"
#include "tests/demo/support/HeadlessDemo.h"
#include "tests/demo/support/ScatteringStateNames.h"

#include "tools/content/ContentGenerator.h"
#include "tools/content/ContentRayCaster.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace contenttest {
namespace {

namespace fs = std::filesystem;

// A presented frame, 8 bits a channel.
struct SFrame {
  std::vector<std::uint8_t> Rgba;
  unsigned Width = 0, Height = 0;
  const std::uint8_t *At(unsigned x, unsigned y) const {
    return &Rgba[(std::size_t(y) * Width + x) * 4];
  }
  float Luminance(unsigned x, unsigned y) const {
    const std::uint8_t *p = At(x, y);
    return (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.0f;
  }
  // The share of the pixels whose every channel is 254 or 255.
  double SaturatedShare() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < Rgba.size(); i += 4)
      count += Rgba[i] >= 254 && Rgba[i + 1] >= 254 && Rgba[i + 2] >= 254;
    return double(count) / (double(Width) * Height);
  }
};

// With GV_CONTENT_FRAMES set, the frame is written there as "<name>.png",
// to look at.
void KeepFrame(const SFrame &frame, const std::string &name) {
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
      row[x * 3 + FI_RGBA_RED] = frame.At(x, y)[0];
      row[x * 3 + FI_RGBA_GREEN] = frame.At(x, y)[1];
      row[x * 3 + FI_RGBA_BLUE] = frame.At(x, y)[2];
    }
  }
  fs::create_directories(folder);
  FreeImage_Save(FIF_PNG, bitmap, (fs::path(folder) / (name + ".png")).c_str(),
                 0);
  FreeImage_Unload(bitmap);
}

// A sampled pixel for the shaft test: the share of its view ray in the
// light's shadow, and its luminance with the technique and with "No
// occlusion".
struct SShaftPixel {
  float Share;
  double Occluded, Unoccluded;
};

struct SShaftVerdict {
  std::size_t Shadowed = 0, Lit = 0;
  // 1 - (mean with the technique) / (mean with no occlusion), per group.
  double ShadowedDarker = 0.0, LitDarker = 0.0;
  bool Shows = false;
};

// Shafts show when the technique darkens the pixels whose view ray lies
// mostly in shadow (at least 60 %) clearly more than those whose ray lies
// mostly in light (at most 30 %): by at least 10 % of their brightness
// and by half as much again as the lit ones. A frame dimmed alike
// everywhere darkens both groups the same and shows no shafts; so does a
// frame without both groups.
SShaftVerdict JudgeShafts(const std::vector<SShaftPixel> &pixels) {
  double shadowed[2] = {0.0, 0.0}, lit[2] = {0.0, 0.0};
  SShaftVerdict verdict;
  for (const SShaftPixel &pixel : pixels) {
    if (pixel.Share >= 0.6f) {
      ++verdict.Shadowed;
      shadowed[0] += pixel.Occluded;
      shadowed[1] += pixel.Unoccluded;
    } else if (pixel.Share <= 0.3f) {
      ++verdict.Lit;
      lit[0] += pixel.Occluded;
      lit[1] += pixel.Unoccluded;
    }
  }
  constexpr std::size_t kLeast = 20;
  if (verdict.Shadowed < kLeast || verdict.Lit < kLeast || shadowed[1] <= 0.0 ||
      lit[1] <= 0.0)
    return verdict;
  verdict.ShadowedDarker = 1.0 - shadowed[0] / shadowed[1];
  verdict.LitDarker = 1.0 - lit[0] / lit[1];
  verdict.Shows = verdict.ShadowedDarker - verdict.LitDarker >= 0.1 &&
                  verdict.ShadowedDarker >= 1.5 * verdict.LitDarker;
  return verdict;
}

// The judge on made-up frames: shafts pass, a uniform dimming (the whole
// frame darker, as a gantry over every ray once made it) fails, and so do
// frames that lack one of the groups or darken the lit rays as much.
TEST(ContentShaftJudge, TellsShaftsFromUniformDimming) {
  const auto frame = [](float shadowedFactor, float litFactor,
                        std::size_t shadowedCount, std::size_t litCount) {
    std::vector<SShaftPixel> pixels;
    for (std::size_t i = 0; i < shadowedCount; ++i)
      pixels.push_back({0.8f, 0.5 * shadowedFactor, 0.5});
    for (std::size_t i = 0; i < litCount; ++i)
      pixels.push_back({0.1f, 0.6 * litFactor, 0.6});
    // Rays half in shadow belong to neither group.
    for (std::size_t i = 0; i < 50; ++i)
      pixels.push_back({0.45f, 0.0, 0.6});
    return pixels;
  };
  const struct {
    const char *Name;
    std::vector<SShaftPixel> Pixels;
    bool Shows;
  } cases[] = {
      {"shafts", frame(0.6f, 0.95f, 100, 100), true},
      {"shafts over a slightly dimmed frame", frame(0.55f, 0.85f, 100, 100),
       true},
      {"uniform dimming", frame(0.6f, 0.6f, 100, 100), false},
      {"uniform dimming, every ray crossing some shadow",
       frame(0.7f, 0.7f, 300, 30), false},
      {"lit rays darker", frame(0.9f, 0.6f, 100, 100), false},
      {"too little difference", frame(0.9f, 0.95f, 100, 100), false},
      {"no lit rays", frame(0.5f, 1.0f, 100, 0), false},
      {"no shadowed rays", frame(0.5f, 1.0f, 0, 100), false},
      {"nothing", {}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(JudgeShafts(c.Pixels).Shows, c.Shows);
  }
}

// Whether pixel (x, y) of the view shows the sky: its view ray meets no
// solid triangle in front of the far plane. Pixels whose first surface lies
// within 3 % of the far plane's depth may show either and count as neither
// (-1); 1 for the sky, 0 for a surface. The view looks level (pitch 0).
int SkyPixel(const CContentRayCaster &caster, const SContentCamera &camera,
             int x, int y) {
  const V3 forward(std::sin(camera.Yaw), 0.0f, std::cos(camera.Yaw));
  const float cosine = ContentPixelRay(camera, x, y).dot(forward);
  // Classify looks for surfaces up to 0.85 of the camera's far distance.
  SContentCamera beyond = camera, before = camera;
  beyond.Far = 1.03f * camera.Far / cosine / 0.85f;
  before.Far = 0.97f * camera.Far / cosine / 0.85f;
  if (caster.Classify(beyond, x, y).Kind == EContentPixel::Background)
    return 1;
  if (caster.Classify(before, x, y).Kind != EContentPixel::Background)
    return 0;
  return -1;
}

// The program's tree in one folder for every case of the process; the
// window class of the tree exists once.
class CContentFrames {
protected:
  static void SetUpTestSuite() {
    s_folder = fs::path(::testing::TempDir()) /
               ("gv-content-exposure-" + std::to_string(::getpid()));
    s_error = demotest::PrepareDemoFolder(s_folder);
    if (s_error.empty()) {
      s_demo = std::make_unique<demotest::CHeadlessDemo>(
          s_folder, platform::testing::D3DExecutor::Gl);
      s_error = s_demo->Error();
    }
  }
  static void TearDownTestSuite() {
    s_demo.reset();
    std::error_code ignored;
    fs::remove_all(s_folder, ignored);
  }

  // The frame drawn with the options, after the frames that settle the
  // shadow map and the scattering passes: `frames` in all.
  static bool Draw(const demotest::SDemoOptions &options, SFrame &frame,
                   int frames = 3) {
    if (!s_demo->Select(options))
      return false;
    for (int i = 0; i < frames; ++i)
      if (!s_demo->Step())
        return false;
    return s_demo->PresentedImage(frame.Rgba, frame.Width, frame.Height);
  }

  // The probes of the environment from the prepared table: (x, y, lit).
  static std::vector<SContentProbe> Probes(const std::string &environment) {
    std::vector<SContentProbe> probes;
    for (const SProbeLine &line : ProbeLines(environment))
      if (line.Feature.empty())
        probes.push_back({line.X, line.Y, line.Kind == "lit"});
    return probes;
  }

  struct SProbeLine {
    int X = 0, Y = 0;
    std::string Kind, Feature;
  };
  static std::vector<SProbeLine> ProbeLines(const std::string &environment) {
    std::vector<SProbeLine> lines;
    std::ifstream in(s_folder / "models" / "Probes.txt");
    for (std::string text; std::getline(in, text);) {
      std::istringstream words(text);
      std::string name;
      SProbeLine line;
      if (words >> name >> line.X >> line.Y >> line.Kind &&
          name == environment) {
        words >> line.Feature;
        lines.push_back(line);
      }
    }
    return lines;
  }

  // The luminance of the darkest lit probe clear of shadow edges.
  static float DarkestLit(const SFrame &frame, const std::string &environment) {
    float darkest = 1.0f;
    for (const SContentProbe &probe : Probes(environment))
      if (probe.Lit)
        darkest = std::min(darkest, frame.Luminance(probe.X, probe.Y));
    return darkest;
  }

  // The luminance of each shadowed feature probe against the darkest lit
  // probe: below a quarter of it for the features named in `kept`.
  static void ExpectFeatureShadows(const SFrame &frame,
                                   const std::string &environment,
                                   const std::string &technique,
                                   const std::vector<std::string> &kept) {
    const float darkestLit = DarkestLit(frame, environment);
    for (const SProbeLine &line : ProbeLines(environment)) {
      if (line.Feature.empty() || line.Kind != "shadow")
        continue;
      const float luminance = frame.Luminance(line.X, line.Y);
      std::printf("  %s %s %s: %.3f (darkest lit %.3f)\n", environment.c_str(),
                  technique.c_str(), line.Feature.c_str(), luminance,
                  darkestLit);
      if (std::find(kept.begin(), kept.end(), line.Feature) != kept.end()) {
        EXPECT_LT(luminance, 0.25f * darkestLit)
            << environment << " " << technique << " " << line.Feature;
      }
    }
  }

  static fs::path s_folder;
  static std::string s_error;
  static std::unique_ptr<demotest::CHeadlessDemo> s_demo;
};

fs::path CContentFrames::s_folder;
std::string CContentFrames::s_error;
std::unique_ptr<demotest::CHeadlessDemo> CContentFrames::s_demo;

class ContentExposure : public CContentFrames, public ::testing::Test {
protected:
  static void SetUpTestSuite() { CContentFrames::SetUpTestSuite(); }
  static void TearDownTestSuite() { CContentFrames::TearDownTestSuite(); }
};

TEST_F(ContentExposure, HardShadowsClipAtMostOnePercent) {
  ASSERT_EQ(s_error, "");
  for (const SContentExtents &scene : ContentScenes()) {
    demotest::SDemoOptions options;
    options.Environment = scene.Name;
    options.Technique = ORVSMT_HARD;
    SFrame frame;
    ASSERT_TRUE(Draw(options, frame)) << scene.Name << ": " << s_demo->Error();
    ASSERT_EQ(frame.Width, 1024u);
    ASSERT_EQ(frame.Height, 768u);
    KeepFrame(frame, std::string(scene.Name) + "-Hard");
    const double saturated = frame.SaturatedShare();
    const float darkestLit = DarkestLit(frame, scene.Name);
    std::printf("%-8s saturated %5.2f %%  darkest lit probe %.3f\n", scene.Name,
                saturated * 100.0, darkestLit);
    EXPECT_LE(saturated, 0.01) << scene.Name;
    EXPECT_GE(darkestLit, 0.1f) << scene.Name;
    // "Hard" keeps every shadow of the features, the gap's too.
    ExpectFeatureShadows(frame, scene.Name, "Hard", {"contact", "thin", "gap"});
  }
}

// The sky surrounds every view of a scene wherever the camera flies: from
// the start view, from two opposite corners of the box looking across it,
// from a third corner looking out of it, from above the box's middle, and
// from 100 and 300 units beyond a corner, looking in and out. No pixel is
// left black where the content's ray caster sees no surface in front of
// the far plane, apart from pixels within three of one where it sees a
// surface (a silhouette may differ by a pixel).
// A suite of its own: seventy-two views of the eight scenes take as long as
// the rest of the exposure suite.
class ContentSkyViews : public CContentFrames, public ::testing::Test {
protected:
  static void SetUpTestSuite() { CContentFrames::SetUpTestSuite(); }
  static void TearDownTestSuite() { CContentFrames::TearDownTestSuite(); }
};

TEST_F(ContentSkyViews, SkySurroundsEveryView) {
  ASSERT_EQ(s_error, "");
  for (const SContentExtents &scene : ContentScenes()) {
    const V3 min = scene.Min, max = scene.Max();
    const V3 middle = scene.Min + scene.Size * 0.5f;
    const float eye = SContentCamera().Position.y;
    const auto toward = [](const V3 &from, const V3 &to) {
      return std::atan2(to.x - from.x, to.z - from.z);
    };
    struct SView {
      std::string Name;
      V3 Position;
      float Yaw, Pitch;
    };
    const V3 near(min.x, eye, min.z), far(max.x, eye, max.z),
        side(max.x, eye, min.z), above(middle.x, max.y, middle.z);
    std::vector<SView> views = {
        {"start", SContentCamera().Position, SContentCamera().Yaw, 0.0f},
        {"corner", near, toward(near, middle), 0.0f},
        {"opposite-corner", far, toward(far, middle), 0.0f},
        {"corner-outwards", side, toward(middle, side), 0.0f},
        {"above", above, 0.6f, 0.0f},
    };
    // Flown out beyond the near corner, away from the middle.
    const V3 out = V3(near.x - middle.x, 0.0f, near.z - middle.z).normalized();
    for (const float distance : {100.0f, 300.0f}) {
      const V3 at = near + out * distance;
      const std::string name = "out-" + std::to_string(int(distance));
      views.push_back({name + "-looking-in", at, toward(at, middle), 0.0f});
      views.push_back({name + "-looking-out", at, toward(middle, at), 0.0f});
    }
    const CContentRayCaster caster = BuildContentCaster(scene.Name);
    demotest::SDemoOptions options;
    options.Environment = scene.Name;
    ASSERT_TRUE(s_demo->Select(options)) << s_demo->Error();
    for (const SView &view : views) {
      SCOPED_TRACE(std::string(scene.Name) + " " + view.Name);
      ASSERT_TRUE(s_demo->PlaceCamera(
          view.Yaw, view.Pitch,
          {view.Position.x, view.Position.y, view.Position.z}))
          << s_demo->Error();
      // The scene's first view settles as every selection does; after it
      // only the view moves, and one frame settles it before the one that
      // is read (the same bytes as after two).
      SFrame frame;
      ASSERT_TRUE(Draw(options, frame, &view == &views[0] ? 3 : 2))
          << s_demo->Error();
      KeepFrame(frame, std::string("Sky-") + scene.Name + "-" + view.Name);
      SContentCamera at;
      at.Position = view.Position;
      at.Yaw = view.Yaw;
      std::size_t sky = 0, black = 0;
      for (int y = 4; y < at.Height; y += 8)
        for (int x = 4; x < at.Width; x += 8) {
          if (SkyPixel(caster, at, x, y) != 1)
            continue;
          ++sky;
          const std::uint8_t *p = frame.At(x, y);
          if (p[0] != 0 || p[1] != 0 || p[2] != 0)
            continue;
          bool besideSurface = false;
          for (const auto &[dx, dy] : {std::pair{3, 0}, std::pair{-3, 0},
                                       std::pair{0, 3}, std::pair{0, -3}})
            besideSurface =
                besideSurface || SkyPixel(caster, at, x + dx, y + dy) != 1;
          black += besideSurface ? 0 : 1;
        }
      std::printf("%-8s %-22s %zu samples of sky, %zu of them black\n",
                  scene.Name, view.Name.c_str(), sky, black);
      EXPECT_GT(sky, 0u);
      EXPECT_EQ(black, 0u);
    }
    ASSERT_TRUE(s_demo->PlaceCamera(SContentCamera().Yaw, 0.0f,
                                    {SContentCamera().Position.x,
                                     SContentCamera().Position.y,
                                     SContentCamera().Position.z}))
        << s_demo->Error();
  }
}

// The default technique (four moments, a 9 x 9 filter) keeps the thin
// caster's shadow and, as the block is at least 16 texels of the map
// across, the shadow at the block's foot. It leaks light into the gap
// between the plates: what the features show.
TEST_F(ContentExposure, DefaultTechniqueKeepsThinShadows) {
  ASSERT_EQ(s_error, "");
  for (const SContentExtents &scene : ContentScenes()) {
    demotest::SDemoOptions options;
    options.Environment = scene.Name;
    SFrame frame;
    ASSERT_TRUE(Draw(options, frame)) << scene.Name << ": " << s_demo->Error();
    KeepFrame(frame, std::string(scene.Name) + "-Default");
    ExpectFeatureShadows(frame, scene.Name, "default", {"thin", "contact"});
  }
}

// What the GL executor does for a frame beside its draws: no mip level is
// filtered, as no program of these frames reads above the first level of a
// texture drawn into (the Gaussians fetch level 0, the scene reads the
// moments at level 0), and depth is cleared only for the passes that test
// it: the shadow map's and the scene's, as in the frame of hard shadows,
// which has no full-screen pass, and none for the full-screen passes.
// A suite of its own, beside the exposure cases.
class ContentFrameWork : public CContentFrames, public ::testing::Test {
protected:
  static void SetUpTestSuite() { CContentFrames::SetUpTestSuite(); }
  static void TearDownTestSuite() { CContentFrames::TearDownTestSuite(); }
};

TEST_F(ContentFrameWork, FramesFilterNoMipsAndClearOnlyTestedDepth) {
  ASSERT_EQ(s_error, "");
  struct SCase {
    const char *Name;
    demotest::SDemoOptions Options;
  };
  const SCase cases[] = {
      {"Hard", {.Technique = ORVSMT_HARD, .Antialiasing = 1}},
      {"default", {}},
      {"ray marching", {.Scattering = ORVSIT_RAY_MARCHING}},
  };
  unsigned hardClears = 0;
  for (const SCase &c : cases) {
    // The frame after the one that makes the selection's targets.
    ASSERT_TRUE(s_demo->Select(c.Options) && s_demo->Step())
        << c.Name << ": " << s_demo->Error();
    platform::testing::SD3DExecutorCounters before, after;
    ASSERT_TRUE(s_demo->ExecutorCounters(before));
    ASSERT_TRUE(s_demo->Step()) << c.Name << ": " << s_demo->Error();
    ASSERT_TRUE(s_demo->ExecutorCounters(after));
    std::printf("%-12s draws %u, mip levels %u, top levels kept %u, depth "
                "clears %u\n",
                c.Name, after.draws - before.draws,
                after.mipLevelDraws - before.mipLevelDraws,
                after.mipSourceCopies - before.mipSourceCopies,
                after.depthClears - before.depthClears);
    if (&c == &cases[0])
      hardClears = after.depthClears - before.depthClears;
    EXPECT_EQ(after.depthClears - before.depthClears, hardClears) << c.Name;
    EXPECT_EQ(after.mipLevelDraws, before.mipLevelDraws) << c.Name;
    EXPECT_EQ(after.deviceMipChains, before.deviceMipChains) << c.Name;
    EXPECT_EQ(after.memoryMipChains, before.memoryMipChains) << c.Name;
  }
}

// One scattering technique per process (each compiles its passes): the
// frame of "No occlusion" first, then the technique's.
class ContentScattering
    : public CContentFrames,
      public ::testing::TestWithParam<ORV_SCATTERING_INTEGRATION_TECHNIQUE> {
protected:
  static void SetUpTestSuite() { CContentFrames::SetUpTestSuite(); }
  static void TearDownTestSuite() { CContentFrames::TearDownTestSuite(); }
};

TEST_P(ContentScattering, ShowsShafts) {
  ASSERT_EQ(s_error, "");
  // Every eighth pixel with the share of its view ray in the light's
  // shadow, by the content's own ray caster.
  const CContentRayCaster caster = BuildContentCaster("Harbour");
  const SContentCamera camera;
  // Whether the ray meets a surface of the scene: the rest is sky, which
  // the medium in front of it may brighten to white, as fog does.
  struct SSample {
    int X, Y;
    float Share;
    bool Surface;
  };
  std::vector<SSample> samples;
  for (int y = 4; y < camera.Height; y += 8)
    for (int x = 4; x < camera.Width; x += 8)
      samples.push_back(
          {x, y, caster.ShadowedShare(camera, x, y, 32),
           caster.Classify(camera, x, y).Kind != EContentPixel::Background});

  demotest::SDemoOptions options;
  options.Scattering = ORVSIT_NO_OCCLUSION;
  SFrame unoccluded;
  ASSERT_TRUE(Draw(options, unoccluded)) << s_demo->Error();
  options.Scattering = GetParam();
  SFrame frame;
  ASSERT_TRUE(Draw(options, frame)) << s_demo->Error();
  KeepFrame(frame, "Harbour-Scattering" + std::to_string(int(GetParam())));
  std::vector<SShaftPixel> pixels;
  for (const SSample &sample : samples)
    pixels.push_back({sample.Share, frame.Luminance(sample.X, sample.Y),
                      unoccluded.Luminance(sample.X, sample.Y)});
  const SShaftVerdict verdict = JudgeShafts(pixels);
  std::size_t surfaces = 0, saturatedSurfaces = 0;
  for (const SSample &sample : samples)
    if (sample.Surface) {
      ++surfaces;
      const std::uint8_t *p = frame.At(sample.X, sample.Y);
      saturatedSurfaces += p[0] >= 254 && p[1] >= 254 && p[2] >= 254;
    }
  ASSERT_GT(surfaces, 0u);
  const double saturated = double(saturatedSurfaces) / double(surfaces);
  std::printf("scattering %d: saturated %5.2f %% of the frame, %5.2f %% of "
              "its surfaces; %zu rays mostly in shadow %.1f %% darker, %zu "
              "mostly lit %.1f %% darker than with no occlusion\n",
              int(GetParam()), frame.SaturatedShare() * 100.0,
              saturated * 100.0, verdict.Shadowed,
              verdict.ShadowedDarker * 100.0, verdict.Lit,
              verdict.LitDarker * 100.0);
  EXPECT_LE(saturated, 0.05);
  if (GetParam() == ORVSIT_RAY_MARCHING) {
    EXPECT_TRUE(verdict.Shows)
        << "ray marching must darken the rays mostly in shadow clearly more "
           "than the rays mostly lit";
  }
}

// The technique's name in the cases' names, as the screenshot tests name
// its state.
std::string TechniqueName(
    const ::testing::TestParamInfo<ORV_SCATTERING_INTEGRATION_TECHNIQUE>
        &info) {
  return demotest::kScatteringStates[info.param - 1];
}

INSTANTIATE_TEST_SUITE_P(
    Harbour, ContentScattering,
    ::testing::Values(
        ORVSIT_NO_OCCLUSION, ORVSIT_RAY_MARCHING,
        ORVSIT_PREFILTERED_CONVOLUTION_8, ORVSIT_PREFILTERED_CONVOLUTION_16,
        ORVSIT_PREFILTERED_MOMENTS_4, ORVSIT_FILTERED_PREFILTERED_MOMENTS_4,
        ORVSIT_PREFILTERED_MOMENTS_6, ORVSIT_FILTERED_PREFILTERED_MOMENTS_6),
    TechniqueName);

// The sky with the medium's techniques and without them, on either back
// end (the parameter: Direct3D 11), at the Harbour. With scattering
// disabled the sky looks the same from the start view and from corners of
// the box: every pixel that shows the sky in two views looking level shows
// the same elevation and, at the far plane whatever the camera's place,
// the same colour within 2/255 (away from silhouettes, which the frame and
// the ray caster may place a pixel apart); at the start view that colour
// is the sky band's own through the medium over the sky's distance. With
// the medium on, the sky's pixels get what the integrators compute at the
// far plane, worked out here along each sample's view ray (SSkySample):
// with the medium's phase function times albedo turned down to a tenth, so
// that nothing clips, "No occlusion" and ray marching add to the sky what
// the formula gives, within a few 255ths; with the demonstration's medium
// the formula exceeds 1 on every unshadowed ray to the far plane (2.075 at
// least), so the sky clips where the formula says it does, and no more
// than the far plane's background without any sky (the frames of a folder
// without the skies' models, cleared to black), over the sky and over the
// whole frame. The figures are printed. One process per back end.
class ContentSkyMedium : public ::testing::TestWithParam<bool> {};

struct SSkyView {
  const char *Name;
  V3 Position;
  float Yaw;
};

std::vector<SSkyView> HarbourSkyViews() {
  const SContentExtents &box = FindContentScene("Harbour");
  const V3 middle = box.Min + box.Size * 0.5f;
  const float eye = SContentCamera().Position.y;
  const V3 near(box.Min.x + 1.0f, eye, box.Min.z + 1.0f),
      side(box.Max().x - 1.0f, eye, box.Min.z + 1.0f);
  const auto toward = [](const V3 &from, const V3 &to) {
    return std::atan2(to.x - from.x, to.z - from.z);
  };
  return {{"start", SContentCamera().Position, SContentCamera().Yaw},
          {"corner-across", near, toward(near, middle)},
          {"corner-outwards", side, toward(middle, side)}};
}

// The shares of white pixels, in per cent, of one technique's frame.
struct SWhiteShares {
  double Sky = 0.0, Frame = 0.0;
};

// The demonstration's medium and light: half the light lost over 70
// units, phase function times albedo 0.5, the directional light's
// irradiance 8.3.
constexpr float kHalfOpacityDistance = 70.0f;
constexpr float kPhaseTimesAlbedo = 0.5f;
constexpr float kIrradiance = 8.3f;
// How far the prefiltered techniques' scattered light may lie from the
// marched integral's on average, in 255ths: they approximate it (measured
// 0.9 to 4.6 below it), where a factor applied twice or another ray length
// would put the sky tens of 255ths off.
constexpr double kPrefilteredBias = 8.0;

// The medium's transmittance over a distance: 2^(-d / 70).
float Transmittance(float distance) {
  return std::exp2(-distance / kHalfOpacityDistance);
}

// A sample of the start view that shows the sky, with what the
// integrators compute along its view ray, which ends at the far plane
// (70 units along the view, 70 / cos of the angle off it along the ray).
// The radiance scattered towards the camera is the irradiance times the
// phase function times albedo times the scattering integral, sigma times
// the integral of exp(-sigma t) over the ray's lit parts; over [a, b] that
// is T(a) - T(b). "No occlusion" takes the whole ray, 1 - T(length); ray
// marching cuts it into 64 equal segments, each lit or not at its middle,
// which the content's own ray caster tells here.
struct SSkySample {
  int X = 0, Y = 0;
  float Length = 0.0f;
  float Unshadowed = 0.0f, Marched = 0.0f;
  // The sky's own colour through the medium: its band's colour times the
  // transmittance over the distance of the sky's faces, which lie between
  // the polyhedron's inner distance and its vertices'.
  std::array<float, 3> Least{}, Most{};
};

std::vector<SSkySample> HarbourSkySamples(const CContentRayCaster &caster,
                                          int spacing) {
  const SContentCamera camera;
  const V3 forward(std::sin(camera.Yaw), 0.0f, std::cos(camera.Yaw));
  const SContentSky look = ContentSky("Harbour");
  const std::vector<SContentSkyBand> bands = ContentSkyBands(look);
  std::vector<SSkySample> samples;
  for (int y = spacing / 2; y < camera.Height; y += spacing)
    for (int x = spacing / 2; x < camera.Width; x += spacing) {
      if (SkyPixel(caster, camera, x, y) != 1)
        continue;
      SSkySample sample;
      sample.X = x;
      sample.Y = y;
      const V3 direction = ContentPixelRay(camera, x, y);
      sample.Length = camera.Far / direction.dot(forward);
      sample.Unshadowed = 1.0f - Transmittance(sample.Length);
      constexpr int kSegments = 64;
      for (int i = 0; i < kSegments; ++i) {
        const float a = sample.Length * float(i) / kSegments,
                    b = sample.Length * float(i + 1) / kSegments;
        if (caster.InLight(camera.Position + direction * (0.5f * (a + b))))
          sample.Marched += Transmittance(a) - Transmittance(b);
      }
      const float elevation = std::asin(std::clamp(direction.y, -1.0f, 1.0f));
      const SContentSkyBand *band = &bands.back();
      for (const SContentSkyBand &b : bands)
        if (elevation >= b.Low && elevation < b.High) {
          band = &b;
          break;
        }
      for (int c = 0; c < 3; ++c) {
        sample.Least[c] = band->Emitted[c] * Transmittance(look.Radius);
        sample.Most[c] = band->Emitted[c] * Transmittance(look.Inner);
      }
      samples.push_back(sample);
    }
  return samples;
}

TEST_P(ContentSkyMedium, SkyAtTheFarPlane) {
  const bool direct3D11 = GetParam();
  const char *backEnd = direct3D11 ? "Direct3D 11" : "Direct3D 9";
  const std::string tag = direct3D11 ? "D3D11-" : "D3D9-";
  const fs::path folder =
      fs::path(::testing::TempDir()) /
      ("gv-content-sky-medium-" + std::to_string(::getpid()));
  ASSERT_EQ(demotest::PrepareDemoFolder(folder), "");
  const CContentRayCaster caster = BuildContentCaster("Harbour");
  const SContentCamera camera;
  // Every fourth pixel of the start view that shows the sky.
  const std::vector<SSkySample> sky = HarbourSkySamples(caster, 4);
  ASSERT_FALSE(sky.empty());
  demotest::SDemoOptions options;
  if (!direct3D11)
    options.Antialiasing = 1;
  // The frame of the technique at the start view, after the frames that
  // settle the shadow map and the scattering passes.
  const auto draw = [&](demotest::CHeadlessDemo &demo, int technique,
                        SFrame &frame) {
    demotest::SDemoOptions medium = options;
    medium.Scattering =
        static_cast<ORV_SCATTERING_INTEGRATION_TECHNIQUE>(technique);
    return demo.Select(medium) && demo.Step() && demo.Step() && demo.Step() &&
           demo.PresentedImage(frame.Rgba, frame.Width, frame.Height);
  };

  // Each technique's shares at the start view, with the sky or without.
  const auto whiteShares = [&](bool withSky,
                               std::vector<SWhiteShares> &shares) {
    demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl,
                                 direct3D11);
    ASSERT_EQ(demo.Error(), "");
    for (int technique = ORVSIT_NO_OCCLUSION;
         technique <= ORVSIT_FILTERED_PREFILTERED_MOMENTS_6; ++technique) {
      SFrame frame;
      ASSERT_TRUE(draw(demo, technique, frame)) << demo.Error();
      const std::string name = demotest::kScatteringStates[technique - 1];
      KeepFrame(frame, "SkyMedium-" + tag + name + (withSky ? "" : "-NoSky"));
      const auto white = [](const std::uint8_t *p) {
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
      };
      std::size_t skyWhite = 0, frameWhite = 0;
      for (const SSkySample &sample : sky)
        skyWhite += white(frame.At(unsigned(sample.X), unsigned(sample.Y)));
      for (std::size_t i = 0; i + 3 < frame.Rgba.size(); i += 4)
        frameWhite += white(&frame.Rgba[i]);
      shares.push_back(
          {100.0 * double(skyWhite) / double(sky.size()),
           100.0 * double(frameWhite) / (double(frame.Width) * frame.Height)});
    }
  };

  {
    demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl,
                                 direct3D11);
    ASSERT_EQ(demo.Error(), "");
    // The sky of each view with scattering disabled, and which samples
    // show it.
    const std::vector<SSkyView> views = HarbourSkyViews();
    std::vector<SFrame> frames(views.size());
    std::vector<std::vector<bool>> shows(views.size());
    for (std::size_t v = 0; v < views.size(); ++v) {
      const SSkyView &view = views[v];
      ASSERT_TRUE(demo.PlaceCamera(
          view.Yaw, 0.0f, {view.Position.x, view.Position.y, view.Position.z}))
          << demo.Error();
      ASSERT_TRUE(demo.Select(options) && demo.Step() && demo.Step() &&
                  demo.Step() &&
                  demo.PresentedImage(frames[v].Rgba, frames[v].Width,
                                      frames[v].Height))
          << demo.Error();
      KeepFrame(frames[v], "SkyMedium-" + tag + view.Name);
      SContentCamera at;
      at.Position = view.Position;
      at.Yaw = view.Yaw;
      // Away from the silhouettes: three pixels around show the sky too.
      for (int y = 4; y < at.Height; y += 8)
        for (int x = 4; x < at.Width; x += 8)
          shows[v].push_back(SkyPixel(caster, at, x, y) == 1 &&
                             SkyPixel(caster, at, x + 3, y) == 1 &&
                             SkyPixel(caster, at, x - 3, y) == 1 &&
                             SkyPixel(caster, at, x, y + 3) == 1 &&
                             SkyPixel(caster, at, x, y - 3) == 1);
    }
    // Each corner's sky against the start view's, where both show it: the
    // means within 2/255 in every channel, and 99 % of the samples.
    for (std::size_t v = 1; v < views.size(); ++v) {
      std::size_t common = 0, apart = 0;
      double sum[3] = {0.0, 0.0, 0.0}, startSum[3] = {0.0, 0.0, 0.0};
      std::size_t i = 0;
      for (int y = 4; y < camera.Height; y += 8)
        for (int x = 4; x < camera.Width; x += 8, ++i) {
          if (!shows[0][i] || !shows[v][i])
            continue;
          ++common;
          int largest = 0;
          for (int c = 0; c < 3; ++c) {
            const int start = frames[0].At(x, y)[c];
            const int corner = frames[v].At(x, y)[c];
            sum[c] += corner;
            startSum[c] += start;
            largest = std::max(largest, std::abs(corner - start));
          }
          if (largest > 2) {
            ++apart;
            std::printf("  (%d, %d) differs by %d/255\n", x, y, largest);
          }
        }
      ASSERT_GT(common, 100u) << views[v].Name;
      std::printf("%s %-16s sky with scattering disabled: %zu samples "
                  "beside the start view's, mean %.1f %.1f %.1f against "
                  "%.1f %.1f %.1f, %zu apart by more than 2/255\n",
                  backEnd, views[v].Name, common, sum[0] / double(common),
                  sum[1] / double(common), sum[2] / double(common),
                  startSum[0] / double(common), startSum[1] / double(common),
                  startSum[2] / double(common), apart);
      for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::fabs(sum[c] - startSum[c]) / double(common), 2.0)
            << views[v].Name << " channel " << c;
      EXPECT_LE(apart * 100, common) << views[v].Name;
    }
  }

  // The start view's sky against the formula. With scattering disabled,
  // the sky's own colour through the medium. Then, with the medium's phase
  // function times albedo at a tenth of the demonstration's, so that
  // nothing clips, what each technique adds to that frame against 255 x
  // 8.3 x 0.05 x the scattering integral of each sample's ray: the whole
  // ray's for "No occlusion", the marched one for the others, which
  // integrate the same light with the shadow map's occlusion.
  constexpr int kTechniques = ORVSIT_FILTERED_PREFILTERED_MOMENTS_6;
  constexpr float kDimmed = 0.1f * kPhaseTimesAlbedo;
  // The technique a frame draws: Direct3D 9 draws the prefiltered ones as
  // "No occlusion" here, since ray marching would turn the default shadow
  // technique, a filtered one, into PCF.
  const auto Drawn = [&](int technique) {
    return direct3D11 || GetScatteringTechnique(
                             static_cast<ORV_SCATTERING_INTEGRATION_TECHNIQUE>(
                                 technique))
                             .Direct3D9
               ? technique
               : int(ORVSIT_NO_OCCLUSION);
  };
  SFrame disabled;
  {
    demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl,
                                 direct3D11);
    ASSERT_EQ(demo.Error(), "");
    ASSERT_TRUE(draw(demo, ORVSIT_DISABLED, disabled)) << demo.Error();
    std::size_t own = 0;
    for (const SSkySample &sample : sky) {
      bool within = true;
      for (int c = 0; c < 3; ++c) {
        const float value = disabled.At(sample.X, sample.Y)[c];
        within = within && value >= 255.0f * sample.Least[c] - 2.0f &&
                 value <= 255.0f * sample.Most[c] + 2.0f;
      }
      own += within ? 1 : 0;
    }
    std::printf("%s sky with scattering disabled: %zu of %zu samples within "
                "2/255 of their band's colour through 68.8 to 70 units of "
                "the medium\n",
                backEnd, own, sky.size());
    EXPECT_GE(own * 100, sky.size() * 99);

    ASSERT_TRUE(demo.SetPhaseTimesAlbedo(kDimmed)) << demo.Error();
    for (int technique = ORVSIT_NO_OCCLUSION; technique <= kTechniques;
         ++technique) {
      SFrame frame;
      ASSERT_TRUE(draw(demo, technique, frame)) << demo.Error();
      const std::string name = demotest::kScatteringStates[technique - 1];
      KeepFrame(frame, "SkyMedium-" + tag + name + "-Dimmed");
      const int drawn = Drawn(technique);
      double signedSum = 0.0, absoluteSum = 0.0;
      std::size_t close = 0, count = 0;
      for (const SSkySample &sample : sky) {
        const float integral =
            drawn == ORVSIT_NO_OCCLUSION ? sample.Unshadowed : sample.Marched;
        const float scattered = 255.0f * kIrradiance * kDimmed * integral;
        float largest = 0.0f;
        for (int c = 0; c < 3; ++c) {
          const float difference =
              float(frame.At(sample.X, sample.Y)[c]) -
              (float(disabled.At(sample.X, sample.Y)[c]) + scattered);
          signedSum += difference;
          absoluteSum += std::fabs(difference);
          largest = std::max(largest, std::fabs(difference));
          ++count;
        }
        close += largest <= 3.0f ? 1 : 0;
      }
      const double mean = signedSum / double(count),
                   meanAbsolute = absoluteSum / double(count),
                   closeShare = 100.0 * double(close) / double(sky.size());
      std::printf("%s %-28s medium at a tenth: the sky's scattered light "
                  "against the formula %+.2f/255 (mean), %.2f/255 (mean "
                  "absolute), %.1f %% of the samples within 3/255\n",
                  backEnd, name.c_str(), mean, meanAbsolute, closeShare);
      // The closed form and the marcher to the 8-bit rounding of two
      // frames; the prefiltered techniques approximate the marched
      // integral.
      if (drawn == ORVSIT_NO_OCCLUSION) {
        EXPECT_LE(meanAbsolute, 1.0) << name;
        EXPECT_GE(closeShare, 99.0) << name;
      } else if (drawn == ORVSIT_RAY_MARCHING) {
        EXPECT_LE(meanAbsolute, 2.0) << name;
        EXPECT_GE(closeShare, 95.0) << name;
      } else {
        EXPECT_LE(std::fabs(mean), kPrefilteredBias) << name;
      }
    }
  }

  // With the demonstration's medium the formula exceeds 1 on every ray to
  // the far plane that nothing shadows: 8.3 x 0.5 x (1 - 2^(-70 / 70)) =
  // 2.075 at the middle of the view, more towards its corners. The sky's
  // samples that the formula puts at 255, added to the disabled frame's
  // colour, for the closed form and the marched integral.
  float leastUnshadowed = 1.0f, leastMarched = 1.0f, mostShadowed = 0.0f;
  std::size_t clipsUnshadowed = 0, clipsMarched = 0;
  for (const SSkySample &sample : sky) {
    leastUnshadowed = std::min(leastUnshadowed, sample.Unshadowed);
    leastMarched = std::min(leastMarched, sample.Marched);
    mostShadowed =
        std::max(mostShadowed, 1.0f - sample.Marched / sample.Unshadowed);
    const auto clips = [&](float integral) {
      bool all = true;
      for (int c = 0; c < 3; ++c)
        all = all &&
              float(disabled.At(sample.X, sample.Y)[c]) +
                      255.0f * kIrradiance * kPhaseTimesAlbedo * integral >=
                  254.5f;
      return all;
    };
    clipsUnshadowed += clips(sample.Unshadowed) ? 1 : 0;
    clipsMarched += clips(sample.Marched) ? 1 : 0;
  }
  const double formulaUnshadowed =
      100.0 * double(clipsUnshadowed) / double(sky.size());
  const double formulaMarched =
      100.0 * double(clipsMarched) / double(sky.size());
  std::printf("%s the formula at the far plane: at least %.3f without "
              "shadows, %.3f with the marched shadows (which take at most "
              "%.1f %% of a sky sample's light); at 255 %.2f %% of the sky's "
              "samples without shadows, %.2f %% with the marched shadows\n",
              backEnd, kIrradiance * kPhaseTimesAlbedo * leastUnshadowed,
              kIrradiance * kPhaseTimesAlbedo * leastMarched,
              100.0f * mostShadowed, formulaUnshadowed, formulaMarched);
  EXPECT_GT(kIrradiance * kPhaseTimesAlbedo * leastUnshadowed, 1.0f);

  std::vector<SWhiteShares> withSky, withoutSky;
  whiteShares(true, withSky);
  // The same folder without the skies' models: the scene's background.
  for (const SContentExtents &scene : ContentScenes())
    fs::remove(folder / "models" / (ContentSkyName(scene.Name) + ".orv"));
  whiteShares(false, withoutSky);
  ASSERT_EQ(withSky.size(), withoutSky.size());
  for (std::size_t t = 0; t < withSky.size(); ++t) {
    const char *name = demotest::kScatteringStates[t];
    const double formula = Drawn(int(t) + 1) == ORVSIT_NO_OCCLUSION
                               ? formulaUnshadowed
                               : formulaMarched;
    std::printf("%s %-28s at 255: sky %6.2f %% (the formula %6.2f %%, "
                "without the sky %6.2f %%), frame %6.2f %% (without the sky "
                "%6.2f %%)\n",
                backEnd, name, withSky[t].Sky, formula, withoutSky[t].Sky,
                withSky[t].Frame, withoutSky[t].Frame);
    EXPECT_LE(std::fabs(withSky[t].Sky - formula), 1.0) << name;
    EXPECT_LE(withSky[t].Sky, withoutSky[t].Sky + 0.5) << name;
    EXPECT_LE(withSky[t].Frame, withoutSky[t].Frame + 0.5) << name;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(Harbour, ContentSkyMedium, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Direct3D11"
                                                         : "Direct3D9");
                         });

} // namespace
} // namespace contenttest
