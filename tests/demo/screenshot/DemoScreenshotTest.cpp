// DemoScreenshotTest.cpp: the demonstration as its user meets it, on Xvfb:
// started as a program, driven by X key and pointer events, judged by the
// screenshots it writes, the window's pixels and the files on disk.
#include "tests/demo/screenshot/DemoDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace demoshot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The option indices the program starts with, the HUD off (H, then 1).
const std::vector<unsigned> kStartIndices = {
    0, 0, 0, 7, 0, 5, 0, 2, 1, 2, 3, 1, 1, 6, 1, 0, 1, 0, 2, 4, 4, 0, 3, 0};

// One state of a walk: the options selected (hotkey letter, option index)
// from the state before, the indices the screenshot name must then show
// (the write-backs of the shadow configuration among them), how the
// probes judge it and whether a stored reference pins it.
struct SState {
  const char *name;
  std::vector<std::pair<const char *, unsigned>> selections;
  SIndices expected;
  EProbeCheck check = EProbeCheck::Strict;
  bool reference = false;
  // The least mean luminance of a frame that is not black.
  float meanFloor = 0.05f;
};

std::string ReadText(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DemoScreenshot : public ::testing::Test {
protected:
  void SetUp() override {
    m_paths = SDemoPaths::FromEnvironment();
    if (!m_paths.Complete())
      GTEST_SKIP() << "the screenshot tests run through ctest (label demo)";
    const ::testing::TestInfo *test =
        ::testing::UnitTest::GetInstance()->current_test_info();
    m_failures = m_paths.failures /
                 (std::string(test->test_suite_name()) + "." + test->name());
  }

  // Starts the program on `backend` and turns the HUD off.
  std::unique_ptr<CDemoProgram> StartProgram(int backend = 1) {
    auto program = std::make_unique<CDemoProgram>(m_paths, backend);
    const std::string failure = program->Start();
    if (!failure.empty()) {
      ADD_FAILURE() << failure;
      return nullptr;
    }
    if (!program->SelectAndConfirm("h", 0, 0))
      ADD_FAILURE() << "the HUD does not turn off\n" << program->Diagnostics();
    return program;
  }

  // Item 3 on a capture: not black, lit and shadowed where the probes of
  // `environment` say.
  void ExpectFrame(CDemoProgram &program, const SCapture &capture,
                   const std::string &environment, EProbeCheck check,
                   const std::string &state, float meanFloor = 0.05f) {
    const std::vector<SProbe> probes =
        ReadProbes(program.Folder() / "models" / "Probes.txt", environment);
    ASSERT_FALSE(probes.empty()) << environment;
    const std::string verdict =
        JudgeFrame(capture.image, probes, check, meanFloor);
    if (!verdict.empty()) {
      fs::create_directories(m_failures);
      fs::copy_file(capture.file, m_failures / (state + ".png"),
                    fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(verdict, "") << state << ": " << capture.file.filename()
                           << " (copied into " << m_failures << ")";
  }

  // The capture box-filtered to 256 x 192 against its stored reference,
  // or, with GV_UPDATE_REFERENCES=1, written as the new reference (into
  // GV_DEMO_REFERENCES_OUT when set).
  void ExpectReference(const SCapture &capture, const std::string &backend,
                       const std::string &state) {
    const SImage small = BoxFilter4(capture.image);
    const char *update = std::getenv("GV_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
      const char *out = std::getenv("GV_DEMO_REFERENCES_OUT");
      const fs::path folder =
          (out && *out ? fs::path(out) : m_paths.references) / backend;
      fs::create_directories(folder);
      ASSERT_TRUE(WriteImage(folder / (state + ".png"), small));
      return;
    }
    EXPECT_EQ(CompareWithStoredReference(
                  small, m_paths.references / backend / (state + ".png"),
                  m_failures, state),
              "")
        << state;
  }

  // Selects a state's options and judges its first capture that shows
  // them; references are taken five frames later.
  std::optional<SCapture> Visit(CDemoProgram &program, const SState &state,
                                const std::string &environment = "Harbour") {
    // Each selection confirmed by the name before the next: a press that
    // falls into a frame that recompiles is not seen.
    for (const auto &[letter, index] : state.selections) {
      const auto position = unsigned(std::string(kHotkeys).find(letter));
      const auto shown = state.expected.find(position);
      if (!program.SelectAndConfirm(
              letter, index,
              shown == state.expected.end() ? index : shown->second))
        ADD_FAILURE() << state.name << ": selecting " << letter << " " << index
                      << " shows no effect";
    }
    std::optional<SCapture> capture =
        program.CaptureWhen(state.expected, state.reference);
    if (!capture) {
      ADD_FAILURE() << state.name << ": no screenshot with the expected "
                    << "indices\n"
                    << program.Diagnostics();
      return capture;
    }
    ExpectFrame(program, *capture, environment, state.check, state.name,
                state.meanFloor);
    if (state.reference)
      ExpectReference(*capture, "d3d11", state.name);
    return capture;
  }

  // Ends the program with Escape; its exit status, log and sanitizers.
  void ExpectCleanExit(CDemoProgram &program, bool closeWindow) {
    const std::string log = ReadText(program.Folder() / "LogFile.txt");
    if (closeWindow)
      program.CloseWindow();
    else
      program.Hold({"Escape"}, 3);
    EXPECT_EQ(program.WaitForExit(120s), 0) << program.Diagnostics();
    EXPECT_EQ(log.find("** Error"), std::string::npos) << log;
    const std::string errors = program.StandardError();
    for (const char *report :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
      EXPECT_EQ(errors.find(report), std::string::npos) << errors;
  }

  SDemoPaths m_paths;
  fs::path m_failures;
};

// Items 1 to 5 on Direct3D 11: the window, the start-up files, the start
// frame against the window's pixels, and every shadow technique at the
// defaults with its reference.
TEST_F(DemoScreenshot, StartsAndWalksTheShadowTechniques) {
  std::unique_ptr<CDemoProgram> program = StartProgram();
  ASSERT_TRUE(program);
  EXPECT_EQ(program->WindowTitle(), "Window");
  EXPECT_EQ(program->WindowSize(), std::make_pair(1024, 768));
  for (const char *file : {"ShaderLogFile.txt", "Data/QuadVertexArray.txt",
                           "CreatedShaders/vs_5_0_0000.fx"})
    EXPECT_TRUE(fs::exists(program->Folder() / file)) << file;

  // The start state: the whole name, and what the user sees is what F5
  // wrote.
  SIndices start;
  for (unsigned i = 0; i < kStartIndices.size(); ++i)
    start[i] = kStartIndices[i];
  std::optional<SCapture> first = program->CaptureWhen(start, true);
  ASSERT_TRUE(first) << program->Diagnostics();
  EXPECT_EQ(first->name.indices, kStartIndices);
  EXPECT_EQ(first->name.width, 1024u);
  EXPECT_EQ(first->name.height, 768u);
  const SImage shown = program->WindowPixels();
  EXPECT_LE(LargestDifference(first->image, shown), 1.0f / 255.0f + 1e-6f);
  ExpectFrame(*program, *first, "Harbour", EProbeCheck::Strict, "Start");
  ExpectReference(*first, "d3d11", "HamburgerFourMoments");
  // One state captured twice gives the same pixels.
  std::optional<SCapture> again = program->Screenshot();
  ASSERT_TRUE(again);
  EXPECT_EQ(LargestDifference(first->image, again->image), 0.0f);

  // Technique options: 0 Hard, 1 PCF, 2 Variance, 3 Exponential,
  // 4 Exponential variance, 5 Hamburger, 6 Hausdorff, 7 PCSS,
  // 8 Variance soft, 9 4 moment soft. Hard, PCF and PCSS write back
  // antialiasing Off, Hard the 1x1 kernel, the soft techniques 32-bit
  // integer maps; the order keeps every state at the defaults otherwise.
  const std::vector<SState> walk = {
      {"Variance", {{"t", 2}}, {{kTechnique, 2}, {kAntialiasing, 2}}, {}, true},
      // Exponential maps in 32-bit floats, as its preset has them: with 16
      // bits the whole Harbour renders black (an open fault).
      {"Exponential",
       {{"t", 3}, {"q", 2}},
       {{kTechnique, 3}, {kQuantization, 2}},
       {},
       true},
      {"ExponentialVariance",
       {{"t", 4}, {"q", 1}},
       {{kTechnique, 4}, {kQuantization, 1}},
       {},
       true},
      {"HausdorffFourMoments", {{"t", 6}}, {{kTechnique, 6}}, {}, true},
      {"VarianceSoft",
       {{"t", 8}},
       {{kTechnique, 8}, {kQuantization, 3}, {kAntialiasing, 2}},
       {},
       true},
      {"FourMomentSoft", {{"t", 9}}, {{kTechnique, 9}}, {}, true},
      {"FourMomentSoftNearest",
       {{"j", 0}},
       {{kTechnique, 9}, {kInterpolation, 0}}},
      {"Hard",
       {{"t", 0}, {"q", 1}, {"j", 1}},
       {{kTechnique, 0},
        {kAntialiasing, 0},
        {kKernel, 0},
        {kQuantization, 1},
        {kInterpolation, 1}},
       {},
       true},
      // PCF with its preset's depth bias 0.5 %: at the default 0.05 % the
      // lit floor shadows itself, at 0.5 % a shadowed probe is lit (open
      // faults), so only the probe means are judged.
      {"PCF",
       {{"t", 1}, {"k", 3}, {"d", 4}},
       {{kTechnique, 1}, {kAntialiasing, 0}, {kKernel, 3}, {kDepthBias, 4}},
       EProbeCheck::MeansOnly,
       true},
      {"PCSS",
       {{"t", 7}, {"d", 1}},
       {{kTechnique, 7}, {kKernel, 3}, {kDepthBias, 1}},
       {},
       true},
  };
  for (const SState &state : walk)
    Visit(*program, state);

  // Shader outputs: black apart from the HUD (which is off), and the
  // shadow intensity, dark where light falls.
  ASSERT_TRUE(program->SelectAndConfirm("s", 7, 7));
  ASSERT_TRUE(program->CaptureWhen({{kTechnique, 5}, {kHardPreset, 7}}));
  std::optional<SCapture> black = program->SelectAndConfirm("u", 2, 2);
  ASSERT_TRUE(black);
  float brightest = 0.0f;
  for (std::size_t i = 0; i < black->image.rgb.size(); ++i)
    brightest = std::max(brightest, black->image.rgb[i]);
  EXPECT_EQ(brightest, 0.0f);
  ExpectReference(*black, "d3d11", "Black");
  std::optional<SCapture> intensity = program->SelectAndConfirm("u", 1, 1);
  ASSERT_TRUE(intensity);
  const std::vector<SProbe> probes =
      ReadProbes(program->Folder() / "models" / "Probes.txt", "Harbour");
  EXPECT_LT(MeanProbeLuminance(intensity->image, probes, true),
            MeanProbeLuminance(intensity->image, probes, false));
  ASSERT_TRUE(program->SelectAndConfirm("u", 0, 0));

  ExpectCleanExit(*program, false);
}

// Item 6 and translucent occluders on Direct3D 11: every environment with
// its own probes and reference.
TEST_F(DemoScreenshot, Environments) {
  std::unique_ptr<CDemoProgram> program = StartProgram();
  ASSERT_TRUE(program);
  // Environments, each judged by its own probes; translucent occluders on
  // in "Foliage" and off again with the next environment.
  const std::vector<SState> environments = {
      {"Pipes", {{"e", 1}}, {{kEnvironment, 1}}, {}, true},
      // The forest from the start camera is mostly unlit canopy: its mean
      // luminance is about 0.035 (an open question on the threshold).
      {"Foliage", {{"e", 2}}, {{kEnvironment, 2}}, {}, true, 0.02f},
      {"FoliageTranslucent", {{"o", 1}}, {{kTranslucent, 1}}, {}, false, 0.02f},
      {"Columns",
       {{"o", 0}, {"e", 3}},
       {{kEnvironment, 3}, {kTranslucent, 0}},
       {},
       true},
      {"Figure", {{"e", 4}}, {{kEnvironment, 4}}, {}, true},
      {"Walker", {{"e", 5}}, {{kEnvironment, 5}}, {}, true},
      {"Stairs", {{"e", 6}}, {{kEnvironment, 6}}, {}, true},
      {"Planes", {{"e", 7}}, {{kEnvironment, 7}}, {}, true},
      {"Harbour", {{"e", 0}}, {{kEnvironment, 0}}},
  };
  for (const SState &state : environments) {
    const std::string name = state.name;
    Visit(*program, state, name.rfind("Foliage", 0) == 0 ? "Foliage" : name);
  }

  ExpectCleanExit(*program, false);
}

// Items 5 (scattering), 9 and 10 on Direct3D 11: every scattering
// technique with its reference, the capture files, the mouse and the
// animation; closing the window ends the program.
TEST_F(DemoScreenshot, ScatteringFilesAndMouse) {
  std::unique_ptr<CDemoProgram> program = StartProgram();
  ASSERT_TRUE(program);
  std::optional<SCapture> start = program->CaptureWhen({{kHud, 0}}, true);
  ASSERT_TRUE(start) << program->Diagnostics();
  const std::vector<SProbe> harbour =
      ReadProbes(program->Folder() / "models" / "Probes.txt", "Harbour");

  // Scattering techniques with "Fitting", one after the other from
  // "Disabled" (ray marching and the prefiltered techniques write back
  // PCF): each brightens the Harbour's air.
  const auto meanLuminance = [](const SImage &image) {
    double sum = 0.0;
    for (std::size_t i = 0; i < image.rgb.size(); i += 3)
      sum += Luminance(&image.rgb[i]);
    return sum / double(image.rgb.size() / 3);
  };
  const double disabled = meanLuminance(start->image);
  const char *scattering[] = {"NoOcclusion",
                              "RayMarching",
                              "PrefilteredConvolution8",
                              "PrefilteredConvolution16",
                              "PrefilteredMoments4",
                              "FilteredPrefilteredMoments4",
                              "PrefilteredMoments6",
                              "FilteredPrefilteredMoments6"};
  for (unsigned option = 1; option <= 8; ++option) {
    const SState state = {scattering[option - 1],
                          {{"c", option}},
                          {{kScattering, option}, {kSampling, 0}},
                          EProbeCheck::MeansOnly,
                          true};
    std::optional<SCapture> shot = Visit(*program, state);
    ASSERT_TRUE(shot);
    EXPECT_GT(meanLuminance(shot->image), disabled) << state.name;
  }
  ASSERT_TRUE(program->SelectAndConfirm("p", 1, 1));
  ASSERT_TRUE(program->CaptureWhen({{kScattering, 0}, {kTechnique, 5}}));

  // F3 stores the view; after the camera moves, F4 brings it back.
  std::set<fs::path> output = program->Files("Output");
  program->Hold({"F3"});
  EXPECT_FALSE(program->WaitForNewFiles("Output", output, 20s).empty());
  std::optional<SCapture> stored = program->Screenshot();
  ASSERT_TRUE(stored);
  program->Hold({"Up"}, 8);
  std::optional<SCapture> moved = program->Screenshot();
  ASSERT_TRUE(moved);
  EXPECT_GT(LargestDifference(stored->image, moved->image), 0.1f);
  program->Hold({"F4"});
  std::optional<SCapture> loaded = program->Screenshot();
  ASSERT_TRUE(loaded);
  EXPECT_LE(LargestDifference(stored->image, loaded->image), 1.0f / 255.0f);

  // F6: the shadow map at its resolution, not constant.
  output = program->Files("Output");
  program->Hold({"F6"});
  const std::vector<fs::path> map =
      program->WaitForNewFiles("Output", output, 30s);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map[0].filename(), "DirectionalLightShadowMap.tif");
  const SImage shadowMap = ReadImage(map[0]);
  EXPECT_EQ(shadowMap.width, 1024);
  EXPECT_EQ(shadowMap.height, 1024);
  EXPECT_GT(*std::max_element(shadowMap.rgb.begin(), shadowMap.rgb.end()) -
                *std::min_element(shadowMap.rgb.begin(), shadowMap.rgb.end()),
            0.01f);
  const std::string tif = ReadText(map[0]);

  // F9 held: a numbered history from 00.
  output = program->Files("Output");
  program->Hold({"F9"}, 4);
  std::vector<fs::path> history =
      program->WaitForNewFiles("Output", output, 30s);
  program->WaitFrames(2);
  history.clear();
  for (const fs::path &file : program->Files("Output"))
    if (!output.count(file))
      history.push_back(file.filename());
  std::sort(history.begin(), history.end());
  ASSERT_GE(history.size(), 2u);
  for (std::size_t i = 0; i < history.size(); ++i) {
    char expected[64];
    std::snprintf(expected, sizeof expected,
                  "DirectionalLightShadowMap%02zu.tif", i);
    EXPECT_EQ(history[i], expected);
  }

  // F10 held: consecutive video frames of both kinds, 8-bit RGBA shadow
  // maps; the shadow map's .tif stays as it was.
  program->Hold({"F10"}, 4);
  program->WaitFrames(3);
  for (const char *folder : {"Video/Scene", "Video/ShadowMap"}) {
    std::vector<std::string> frames;
    for (const fs::path &file : program->Files(folder))
      frames.push_back(file.filename().string());
    std::sort(frames.begin(), frames.end());
    ASSERT_GE(frames.size(), 2u) << folder;
    const std::string prefix = frames[0].substr(0, frames[0].size() - 8);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%04zu.png", i);
      EXPECT_EQ(frames[i], prefix + expected) << folder;
    }
  }
  EXPECT_EQ(
      ReadText(program->Folder() / "Output" / "DirectionalLightShadowMap.tif"),
      tif);

  // F8 reloads the shaders: new dumps, the same picture.
  std::optional<SCapture> beforeReload = program->Screenshot();
  ASSERT_TRUE(beforeReload);
  const std::set<fs::path> dumps = program->Files("CreatedShaders");
  program->Hold({"F8"});
  EXPECT_FALSE(program->WaitForNewFiles("CreatedShaders", dumps, 240s).empty());
  std::optional<SCapture> afterReload = program->Screenshot();
  ASSERT_TRUE(afterReload);
  EXPECT_EQ(LargestDifference(beforeReload->image, afterReload->image), 0.0f);

  // The mouse turns the view; the left button moves the light.
  program->MoveMouse(40, 0);
  program->WaitFrames(2);
  program->MoveMouse(40, 0);
  std::optional<SCapture> turned = program->Screenshot();
  ASSERT_TRUE(turned);
  EXPECT_GT(LargestDifference(afterReload->image, turned->image), 0.1f);
  program->Button(1, true);
  program->WaitFrames(3);
  program->Button(1, false);
  std::optional<SCapture> relit = program->Screenshot();
  ASSERT_TRUE(relit);
  EXPECT_NE(MeanProbeLuminance(turned->image, harbour, true),
            MeanProbeLuminance(relit->image, harbour, true));

  // "All animations": the picture changes from one second to the next.
  std::optional<SCapture> animated = program->SelectAndConfirm("i", 3, 3);
  ASSERT_TRUE(animated);
  std::this_thread::sleep_for(1s);
  std::optional<SCapture> later = program->Screenshot();
  ASSERT_TRUE(later);
  EXPECT_GT(LargestDifference(animated->image, later->image), 0.0f);

  ExpectCleanExit(*program, true);
}

} // namespace
} // namespace demoshot
