// DemoScreenshotTest.cpp: the demonstration as its user meets it, on Xvfb:
// started as a program, driven by X key and pointer events, judged by the
// screenshots it writes, the window's pixels and the files on disk.
#include "tests/demo/screenshot/DemoDriver.h"
#include "tests/demo/support/ScatteringStateNames.h"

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

using demotest::kScatteringStates;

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
  // The features whose shadows the state keeps (JudgeFrame).
  std::vector<std::string> kept{};
};

// Holds a key that writes a file every frame until `count` new files are
// below `folder` (bounded: frames that write files are slow), then lets it
// go and waits for the frame that sees it released.
void HoldForFiles(CDemoProgram &program, const std::string &key,
                  const std::string &folder, std::size_t count) {
  const std::set<fs::path> before = program.Files(folder);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  program.Key(key, true);
  while (std::chrono::steady_clock::now() < deadline && program.Running()) {
    std::size_t added = 0;
    for (const fs::path &file : program.Files(folder))
      added += before.count(file) ? 0 : 1;
    if (added >= count)
      break;
    std::this_thread::sleep_for(100ms);
  }
  program.Key(key, false);
  program.WaitFrames(2);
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
    // A server of its own: the cases run side by side.
    m_paths.display = m_xvfb.Start(m_paths.xvfbScript);
    ASSERT_NE(m_paths.display, "") << "Xvfb did not start";
  }

  // Starts the program on `backend` (1: Direct3D 11, 0: Direct3D 9) and
  // turns the HUD off.
  std::unique_ptr<CDemoProgram> StartProgram(int backend = 1) {
    m_backend = backend == 0 ? "d3d9" : "d3d11";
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
                   const std::string &state, float meanFloor = 0.05f,
                   const std::vector<std::string> &kept = {}) {
    const std::vector<SProbe> probes =
        ReadProbes(program.Folder() / "models" / "Probes.txt", environment);
    ASSERT_FALSE(probes.empty()) << environment;
    const std::string verdict =
        JudgeFrame(capture.image, probes, check, meanFloor, kept);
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
  void ExpectReference(const SCapture &capture, const std::string &state) {
    const std::string &backend = m_backend;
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
    std::optional<SCapture> confirmed;
    for (const auto &[letter, index] : state.selections) {
      const auto position = unsigned(std::string(kHotkeys).find(letter));
      const auto shown = state.expected.find(position);
      confirmed = program.SelectAndConfirm(
          letter, index, shown == state.expected.end() ? index : shown->second);
      if (!confirmed)
        ADD_FAILURE() << state.name << ": selecting " << letter << " " << index
                      << " shows no effect";
    }
    // The last confirmation serves when it shows the whole state; a
    // reference is taken five frames later.
    std::optional<SCapture> capture;
    if (confirmed && ShowsIndices(confirmed->name, state.expected)) {
      capture = confirmed;
      if (state.reference) {
        program.WaitFrames(5);
        capture = program.Screenshot();
      }
    } else {
      capture = program.CaptureWhen(state.expected, state.reference);
    }
    if (!capture) {
      ADD_FAILURE() << state.name << ": no screenshot with the expected "
                    << "indices\n"
                    << program.Diagnostics();
      return capture;
    }
    ExpectFrame(program, *capture, environment, state.check, state.name,
                state.meanFloor, state.kept);
    if (state.reference)
      ExpectReference(*capture, state.name);
    return capture;
  }

  // Ends the program with Escape or by closing the window; its exit
  // status, its log (no error unless `errorsExpected`) and sanitizers.
  void ExpectCleanExit(CDemoProgram &program, bool closeWindow,
                       bool errorsExpected = false) {
    const std::string log = ReadText(program.Folder() / "LogFile.txt");
    // Escape is held until the program has ended: a press that falls
    // between two reads of a slow frame's keyboard is not seen.
    if (closeWindow)
      program.CloseWindow();
    else
      EXPECT_TRUE(program.PressUntil(
          "Escape", [&program] { return !program.Running(); }, 180s))
          << program.Diagnostics();
    EXPECT_EQ(program.WaitForExit(120s), 0) << program.Diagnostics();
    if (!errorsExpected) {
      EXPECT_EQ(log.find("** Error"), std::string::npos) << log;
    }
    const std::string errors = program.StandardError();
    for (const char *report :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
      EXPECT_EQ(errors.find(report), std::string::npos) << errors;
  }

  // Another client destroys the window: the program ends with status 0,
  // its log naming that ending, and the sanitizers quiet.
  void ExpectEndWhenDestroyed(CDemoProgram &program) {
    program.DestroyWindow();
    EXPECT_EQ(program.WaitForExit(120s), 0) << program.Diagnostics();
    const std::string log = ReadText(program.Folder() / "LogFile.txt");
    EXPECT_NE(log.find("\nThe program ends: the window at /Engine/Window was "
                       "destroyed: it received WM_DESTROY without "
                       "WM_CLOSE.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("** Error"), std::string::npos) << log;
    const std::string errors = program.StandardError();
    for (const char *report :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
      EXPECT_EQ(errors.find(report), std::string::npos) << errors;
  }

  // Walks `table` on Direct3D 11, then on Direct3D 9, one program run
  // each, and compares the two frames of every state.
  void CompareDirect3D9With11(const std::vector<SState> &table);

  SDemoPaths m_paths;
  fs::path m_failures;
  std::string m_backend = "d3d11";
  CXvfbServer m_xvfb;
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
  // The default filter keeps the thin caster's shadow.
  ExpectFrame(*program, *first, "Harbour", EProbeCheck::Strict, "Start", 0.05f,
              {"thin"});
  ExpectReference(*first, "HamburgerFourMoments");
  // One state captured twice gives the same pixels.
  std::optional<SCapture> again = program->Screenshot();
  ASSERT_TRUE(again) << program->Diagnostics();
  EXPECT_EQ(LargestDifference(first->image, again->image), 0.0f);

  // Technique options: 0 Hard, 1 PCF, 2 Variance, 3 Exponential,
  // 4 Exponential variance, 5 Hamburger, 6 Hausdorff, 7 PCSS,
  // 8 Variance soft, 9 4 moment soft. Hard, PCF and PCSS write back
  // antialiasing Off, Hard the 1x1 kernel; the order keeps every state at
  // the defaults otherwise.
  const std::vector<SState> walk = {
      {"Variance", {{"t", 2}}, {{kTechnique, 2}, {kAntialiasing, 2}}, {}, true},
      // Exponential maps keep 32-bit floats when 16 bits are selected.
      {"Exponential",
       {{"t", 3}},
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
       {{kTechnique, 8}, {kQuantization, 1}, {kAntialiasing, 2}},
       {},
       true},
      {"FourMomentSoft", {{"t", 9}}, {{kTechnique, 9}}, {}, true},
      {"FourMomentSoftNearest",
       {{"j", 0}},
       {{kTechnique, 9}, {kInterpolation, 0}}},
      // Hard keeps every feature's shadow, the gap's too.
      {"Hard",
       {{"t", 0}, {"q", 1}, {"j", 1}},
       {{kTechnique, 0},
        {kAntialiasing, 0},
        {kKernel, 0},
        {kQuantization, 1},
        {kInterpolation, 1}},
       {},
       true,
       0.05f,
       {"contact", "thin", "gap"}},
      // PCF with its preset's depth bias 0.5 %.
      {"PCF",
       {{"t", 1}, {"k", 3}, {"d", 4}},
       {{kTechnique, 1}, {kAntialiasing, 0}, {kKernel, 3}, {kDepthBias, 4}},
       {},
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
  ASSERT_TRUE(black) << program->Diagnostics();
  float brightest = 0.0f;
  for (std::size_t i = 0; i < black->image.rgb.size(); ++i)
    brightest = std::max(brightest, black->image.rgb[i]);
  EXPECT_EQ(brightest, 0.0f);
  ExpectReference(*black, "Black");
  std::optional<SCapture> intensity = program->SelectAndConfirm("u", 1, 1);
  ASSERT_TRUE(intensity) << program->Diagnostics();
  const std::vector<SProbe> probes =
      ReadProbes(program->Folder() / "models" / "Probes.txt", "Harbour");
  EXPECT_LT(MeanProbeLuminance(intensity->image, probes, true),
            MeanProbeLuminance(intensity->image, probes, false));
  // This output writes the intensity into the alpha too, which the window
  // does not show: neither does the screenshot.
  EXPECT_LE(LargestDifference(intensity->image, program->WindowPixels()),
            1.0f / 255.0f + 1e-6f);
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
      // The start camera looks into the light through the forest: it sees
      // the unlit sides of trunks and leaves, and the sun reaches only 4 %
      // of its pixels (the content's own ray caster: directly lit solid
      // surfaces, cosine-weighted 0.036), so its mean luminance is about
      // 0.035, right for a frame without ambient light.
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
  for (unsigned option = 1; option <= 8; ++option) {
    const SState state = {kScatteringStates[option - 1],
                          {{"c", option}},
                          {{kScattering, option}, {kSampling, 0}},
                          EProbeCheck::MeansOnly,
                          true};
    std::optional<SCapture> shot = Visit(*program, state);
    ASSERT_TRUE(shot) << program->Diagnostics();
    EXPECT_GT(meanLuminance(shot->image), disabled) << state.name;
  }
  ASSERT_TRUE(program->SelectAndConfirm("p", 1, 1));
  ASSERT_TRUE(program->CaptureWhen({{kScattering, 0}, {kTechnique, 5}}));

  // F3 stores the view; after the camera moves, F4 brings it back.
  // Written beside and then renamed: the new file may be the one beside.
  EXPECT_FALSE(program->PressForNewFiles("F3", "Output").empty());
  program->WaitFrames(1);
  EXPECT_TRUE(fs::exists(program->Folder() / "Output" / "Quicksave.txt"));
  std::optional<SCapture> stored = program->Screenshot();
  ASSERT_TRUE(stored) << program->Diagnostics();
  // Up is held until a screenshot shows the camera moved.
  std::optional<SCapture> moved;
  program->Key("Up", true);
  for (int shot = 0; shot < 4; ++shot) {
    moved = program->Screenshot();
    if (moved && LargestDifference(stored->image, moved->image) > 0.1f)
      break;
  }
  program->Key("Up", false);
  program->WaitFrames(2);
  ASSERT_TRUE(moved) << program->Diagnostics();
  EXPECT_GT(LargestDifference(stored->image, moved->image), 0.1f);
  // The program reads the keyboard's state once per frame: a hold that
  // falls wholly between two reads of a slow frame is not seen. Loading is
  // idempotent, so F4 is pressed again, at most three times, until the
  // stored view is back.
  std::optional<SCapture> loaded;
  for (int press = 0; press < 3; ++press) {
    program->Hold({"F4"});
    loaded = program->Screenshot();
    ASSERT_TRUE(loaded) << program->Diagnostics();
    if (LargestDifference(stored->image, loaded->image) <= 1.0f / 255.0f)
      break;
  }
  EXPECT_LE(LargestDifference(stored->image, loaded->image), 1.0f / 255.0f);

  // F6: the shadow map at its resolution, not constant.
  const std::vector<fs::path> map = program->PressForNewFiles("F6", "Output");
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
  const std::set<fs::path> output = program->Files("Output");
  HoldForFiles(*program, "F9", "Output", 3);
  std::vector<fs::path> history;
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
  HoldForFiles(*program, "F10", "Video/ShadowMap", 3);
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
  ASSERT_TRUE(beforeReload) << program->Diagnostics();
  const std::set<fs::path> dumps = program->Files("CreatedShaders");
  EXPECT_TRUE(program->PressUntil(
      "F8",
      [&] {
        for (const fs::path &file : program->Files("CreatedShaders"))
          if (!dumps.count(file))
            return true;
        return false;
      },
      240s));
  std::optional<SCapture> afterReload = program->Screenshot();
  ASSERT_TRUE(afterReload) << program->Diagnostics();
  EXPECT_EQ(LargestDifference(beforeReload->image, afterReload->image), 0.0f);

  // The mouse turns the view; the left button moves the light.
  program->MoveMouse(40, 0);
  program->WaitFrames(2);
  program->MoveMouse(40, 0);
  std::optional<SCapture> turned = program->Screenshot();
  ASSERT_TRUE(turned) << program->Diagnostics();
  EXPECT_GT(LargestDifference(afterReload->image, turned->image), 0.1f);
  program->Button(1, true);
  program->WaitFrames(3);
  program->Button(1, false);
  std::optional<SCapture> relit = program->Screenshot();
  ASSERT_TRUE(relit) << program->Diagnostics();
  EXPECT_NE(MeanProbeLuminance(turned->image, harbour, true),
            MeanProbeLuminance(relit->image, harbour, true));

  // "All animations": the picture changes from one second to the next.
  std::optional<SCapture> animated = program->SelectAndConfirm("i", 3, 3);
  ASSERT_TRUE(animated) << program->Diagnostics();
  std::this_thread::sleep_for(1s);
  std::optional<SCapture> later = program->Screenshot();
  ASSERT_TRUE(later) << program->Diagnostics();
  EXPECT_GT(LargestDifference(animated->image, later->image), 0.0f);

  ExpectCleanExit(*program, true);
}

// Item 7: Direct3D 9 at its limits. The back-end error once; "Hard" and
// "PCF" with their references; every technique it cannot run stops at a
// limit the README names, with the reason in the log, while the program
// goes on presenting frames that are not black; "Hard" again after a limit.
TEST_F(DemoScreenshot, Direct3D9) {
  std::unique_ptr<CDemoProgram> program = StartProgram(0);
  ASSERT_TRUE(program);
  const fs::path logFile = program->Folder() / "LogFile.txt";

  // `logged` null: the technique passes item 3; else a limit, and the log
  // holds that reason and `fallback`, what is drawn instead, from the
  // selection on.
  struct SOutcome {
    SState state;
    const char *logged;
    const char *fallback = nullptr;
    // The frame after the selection differs from the one before it.
    bool changes = false;
  };
  // The soft techniques and the prefiltered scattering techniques need
  // compute passes.
  const char *const compute = "(it needs compute passes)";
  const char *const hardShadows = "hard shadows are shown until another one "
                                  "is selected";
  const char *const rayMarching = "ray marching is shown until another one "
                                  "is selected";
  // A state under a limit: the program draws hard shadows instead, with
  // the hard preset's depth bias, and shows "Hard" and that bias; not black
  // is all item 3 asks.
  using SSelections = std::vector<std::pair<const char *, unsigned>>;
  const auto limit = [](const char *name, SSelections selections,
                        SIndices expected) {
    return SState{name, std::move(selections), std::move(expected),
                  EProbeCheck::None};
  };
  // "Hard" and its reference, reached twice with the same indices.
  const auto hard = [](SSelections selections) {
    return SState{"Hard",
                  std::move(selections),
                  {{kTechnique, 0},
                   {kAntialiasing, 0},
                   {kKernel, 0},
                   {kQuantization, 1},
                   {kDepthBias, 1},
                   {kScattering, 0}},
                  EProbeCheck::Strict,
                  true};
  };
  const std::vector<SOutcome> outcomes = {
      {limit("VarianceSoft", {{"t", 8}}, {{kTechnique, 0}, {kQuantization, 1}}),
       compute, hardShadows},
      {limit("FourMomentSoft", {{"t", 9}}, {{kTechnique, 0}}), compute,
       hardShadows},
      // Hard after a limit, then PCF, a limit and Hard again.
      {hard({{"t", 0}, {"q", 1}, {"d", 1}}), nullptr},
      {{"PCF",
        {{"t", 1}, {"k", 3}, {"d", 4}},
        {{kTechnique, 1}, {kAntialiasing, 0}, {kKernel, 3}, {kDepthBias, 4}},
        EProbeCheck::Strict,
        true},
       nullptr},
      {limit("VarianceSoftAgain", {{"t", 8}},
             {{kTechnique, 0}, {kQuantization, 1}, {kDepthBias, 4}}),
       compute, hardShadows},
      {hard({{"t", 0}, {"q", 1}, {"d", 1}}), nullptr},
      // A prefiltered scattering technique: ray marching is drawn in its
      // place from the next frame on, the air brightens, and "Hard" stays.
      {{"PrefilteredMomentsFour",
        {{"c", 5}},
        {{kTechnique, 0}, {kScattering, 2}},
        EProbeCheck::MeansOnly},
       compute,
       rayMarching,
       true},
      {{"ScatteringDisabled", {{"c", 0}}, {{kTechnique, 0}, {kScattering, 0}}},
       nullptr,
       nullptr,
       true},
  };
  std::optional<SCapture> previous;
  for (const SOutcome &outcome : outcomes) {
    const std::size_t logged = ReadText(logFile).size();
    const std::optional<SCapture> capture = Visit(*program, outcome.state);
    ASSERT_TRUE(program->Running()) << outcome.state.name << "\n"
                                    << program->Diagnostics();
    if (outcome.changes && capture && previous) {
      EXPECT_GT(LargestDifference(capture->image, previous->image), 0.0f)
          << outcome.state.name << ": the frame did not change";
    }
    if (capture)
      previous = capture;
    if (outcome.logged) {
      // The options show what is drawn before and after a limit: the log
      // tells when the fallback has come, before the next selection.
      std::string added;
      for (int frame = 0; frame < 60; ++frame) {
        added = ReadText(logFile).substr(logged);
        if (added.find(outcome.logged) != std::string::npos &&
            added.find(outcome.fallback) != std::string::npos)
          break;
        program->WaitFrames(1);
      }
      EXPECT_NE(added.find(outcome.fallback), std::string::npos)
          << outcome.state.name << ": no fallback";
      EXPECT_NE(added.find(outcome.logged), std::string::npos)
          << outcome.state.name << ": the log does not name " << outcome.logged
          << ":\n"
          << added.substr(0, 3000);
      // A technique of a limit is never built: its refusal writes a few
      // lines, not a failure chain per batch.
      EXPECT_LT(std::count(added.begin(), added.end(), '\n'), 200)
          << outcome.state.name << ":\n"
          << added.substr(0, 3000);
    }
  }

  // The back end's error, once on standard error (the message box) and
  // once in the log.
  const auto count = [](const std::string &text, const std::string &part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + 1))
      ++found;
    return found;
  };
  const std::string warning = "You are not using Direct3D 11 as backend.";
  EXPECT_EQ(count(program->StandardError(), warning), 1u);
  EXPECT_EQ(count(ReadText(logFile), "** Error: " + warning), 1u);
  ExpectCleanExit(*program, false, true);
}

// The Direct3D 9 table: every shadow and scattering technique Direct3D 9
// runs (PCSS and the 8-bit maps among them), with antialiasing Off, passes
// item 3 with its probes (the 8-bit maps: not black) without
// falling back, and its frame lies within 6/255 per channel (mean absolute
// difference) of the same state on Direct3D 11, with at most 5 % of the
// pixels more than 32/255 off: Direct3D 9's pixel centres and its 8-bit
// animation image are all that differ. One program run per back end walks
// every state; the figures of each row are printed. The table runs as two
// tests, its moment and exponential half and its filtering and scattering
// half, so that neither holds up the test run alone.
void DemoScreenshot::CompareDirect3D9With11(const std::vector<SState> &table) {
  const std::string fallback = "cannot run on this device";

  // Each state's capture five frames after it shows, on one back end; the
  // references are taken on Direct3D 9 only.
  const auto walk = [&](int backend) {
    std::vector<SImage> frames;
    std::unique_ptr<CDemoProgram> program = StartProgram(backend);
    if (!program)
      return frames;
    const fs::path logFile = program->Folder() / "LogFile.txt";
    for (SState state : table) {
      state.reference = state.reference && backend == 0;
      const std::optional<SCapture> capture = Visit(*program, state);
      if (!capture)
        return frames;
      frames.push_back(capture->image);
      if (!state.reference) {
        program->WaitFrames(5);
        if (const std::optional<SCapture> settled = program->Screenshot())
          frames.back() = settled->image;
      }
      EXPECT_EQ(ReadText(logFile).find(fallback), std::string::npos)
          << m_backend << " " << state.name << " fell back:\n"
          << ReadText(logFile).substr(0, 3000);
    }
    ExpectCleanExit(*program, false, backend == 0);
    return frames;
  };
  const std::vector<SImage> direct3D11 = walk(1);
  ASSERT_EQ(direct3D11.size(), table.size());
  const std::vector<SImage> direct3D9 = walk(0);
  ASSERT_EQ(direct3D9.size(), table.size());

  const SDifferenceLimits limits{6.0, 32, 0.05};
  for (std::size_t i = 0; i < table.size(); ++i) {
    SImageDifference figures;
    const std::string name = table[i].name;
    EXPECT_EQ(CompareImages(direct3D9[i], direct3D11[i], limits, m_failures,
                            name + ".d3d9-d3d11", &figures),
              "")
        << name;
    std::printf("Direct3D 9 against 11, %s: mean difference %.2f, %.2f, "
                "%.2f /255 (R, G, B), %.2f %% of the pixels more than "
                "32/255 off\n",
                name.c_str(), figures.ChannelMeans[0] * 255.0,
                figures.ChannelMeans[1] * 255.0,
                figures.ChannelMeans[2] * 255.0, figures.FarShare * 100.0);
  }
}

TEST_F(DemoScreenshot, Direct3D9TableMomentsAndExponential) {
  // From the start state ("Hamburger 4 moments", 4x): antialiasing Off
  // first, which every later technique keeps; Exponential writes back 32-bit
  // floats.
  const std::vector<SState> table = {
      {"HamburgerFourMoments",
       {{"a", 0}},
       {{kTechnique, 5}, {kAntialiasing, 0}},
       {},
       true},
      // The four moments split into two targets of two channels. (At 8
      // bits their blotches, a limit the README lists, move with Direct3D
      // 9's pixel centres: 9/255 apart on average; the data tests draw
      // them.)
      {"HamburgerSplit",
       {{"o", 1}},
       {{kTechnique, 5}, {kTranslucent, 1}, {kQuantization, 1}}},
      // 8-bit maps of two channels, Variance, and of one, Exponential,
      // whose 8-bit map shades everything as shadow (a limit the README
      // lists): Direct3D 9 renders them into A8R8G8B8.
      {"Variance",
       {{"o", 0}, {"t", 2}},
       {{kTechnique, 2}, {kTranslucent, 0}, {kQuantization, 1}},
       {},
       true},
      {"Variance8Bit",
       {{"q", 0}},
       {{kTechnique, 2}, {kQuantization, 0}},
       EProbeCheck::None},
      {"Exponential8Bit",
       {{"t", 3}},
       {{kTechnique, 3}, {kQuantization, 0}},
       EProbeCheck::None,
       false,
       0.0f},
      {"Exponential",
       {{"q", 1}},
       {{kTechnique, 3}, {kQuantization, 2}, {kAntialiasing, 0}}},
      {"ExponentialVariance",
       {{"t", 4}, {"q", 1}},
       {{kTechnique, 4}, {kQuantization, 1}, {kAntialiasing, 0}}},
      {"HausdorffFourMoments",
       {{"t", 6}},
       {{kTechnique, 6}, {kAntialiasing, 0}}},
  };
  CompareDirect3D9With11(table);
}

// The table's filtering and scattering half, from the start state with
// antialiasing Off; ray marching writes back PCF. The scattering states
// brighten the air, so their probes judge the means only.
TEST_F(DemoScreenshot, Direct3D9TableFilteredAndScattering) {
  const EProbeCheck means = EProbeCheck::MeansOnly;
  const std::vector<SState> table = {
      // Hard with its preset's depth bias 0.5 %, as PCF.
      {"Hard",
       {{"a", 0}, {"t", 0}, {"d", 4}},
       {{kTechnique, 0}, {kAntialiasing, 0}, {kKernel, 0}, {kDepthBias, 4}}},
      {"PCF",
       {{"t", 1}, {"k", 3}},
       {{kTechnique, 1}, {kAntialiasing, 0}, {kKernel, 3}, {kDepthBias, 4}}},
      // Compared in the shader on Direct3D 9.
      {"PCSS",
       {{"t", 7}, {"d", 1}},
       {{kTechnique, 7}, {kAntialiasing, 0}, {kDepthBias, 1}},
       {},
       true},
      {"NoOcclusion",
       {{"t", 5}, {"d", 1}, {"c", 1}},
       {{kTechnique, 5}, {kScattering, 1}, {kAntialiasing, 0}, {kDepthBias, 1}},
       means,
       true},
      {"RayMarching",
       {{"c", 2}},
       {{kTechnique, 1}, {kScattering, 2}, {kAntialiasing, 0}},
       means,
       true},
  };
  CompareDirect3D9With11(table);
}

// Item 5, the shadow map's own settings from the defaults: the four
// quantizations with "Hamburger 4 moments", antialiasing Off, 2x and 8x
// (4x is the start state), and every kernel with "4 moment soft", whose
// kernels are not limited to 15.
TEST_F(DemoScreenshot, WalksQuantizationsAntialiasingAndKernels) {
  std::unique_ptr<CDemoProgram> program = StartProgram();
  ASSERT_TRUE(program);
  std::vector<SState> walk = {
      // 8-bit moments, a limit the README lists: the lit floor shadows
      // itself in blotches. The moment bias options (at most 1e-4) lie far
      // below the rounding of 8-bit moments; biases 64 to 257 times the
      // default remove the blotches but let light into the shadows past
      // the darkest lit probe. Not black, and nothing logged as an error.
      {"Hamburger8Bit",
       {{"q", 0}},
       {{kTechnique, 5}, {kQuantization, 0}},
       EProbeCheck::None},
      {"Hamburger32BitFloat", {{"q", 2}}, {{kQuantization, 2}}},
      {"Hamburger32BitUint", {{"q", 3}}, {{kQuantization, 3}}},
      {"Hamburger16Bit", {{"q", 1}}, {{kQuantization, 1}}},
      {"AntialiasingOff", {{"a", 0}}, {{kAntialiasing, 0}}},
      {"Antialiasing2x", {{"a", 1}}, {{kAntialiasing, 1}}},
      {"Antialiasing8x", {{"a", 3}}, {{kAntialiasing, 3}}},
      {"FourMomentSoft",
       {{"a", 2}, {"t", 9}},
       {{kTechnique, 9}, {kAntialiasing, 2}, {kQuantization, 1}}},
  };
  // Kernels 1 to 129; above 15 the penumbrae are wide.
  const char *kernels[] = {"1",  "5",  "7",  "9",  "15", "21",
                           "27", "33", "49", "65", "129"};
  std::vector<std::string> names;
  for (unsigned option = 0; option < std::size(kernels); ++option)
    names.push_back(std::string("Kernel") + kernels[option]);
  for (unsigned option = 0; option < std::size(kernels); ++option)
    walk.push_back({names[option].c_str(),
                    {{"k", option}},
                    {{kTechnique, 9}, {kKernel, option}},
                    option > 4 ? EProbeCheck::MeansOnly : EProbeCheck::Strict});
  for (const SState &state : walk)
    Visit(*program, state);
  ExpectCleanExit(*program, false);
}

// Item 5, every scattering technique with "Linear rectification" (with
// "Fitting" they are walked beside the files).
TEST_F(DemoScreenshot, ScatteringWithLinearRectification) {
  std::unique_ptr<CDemoProgram> program = StartProgram();
  ASSERT_TRUE(program);
  std::vector<std::string> names;
  for (const char *name : kScatteringStates)
    names.push_back(std::string(name) + "Rectified");
  // Without scattering the scene's shadows read the rectified map, whose
  // texels grow with the distance from the camera: only the means hold.
  std::vector<SState> walk = {
      {"Rectified", {{"x", 1}}, {{kSampling, 1}}, EProbeCheck::MeansOnly}};
  for (unsigned option = 1; option <= 8; ++option)
    walk.push_back({names[option - 1].c_str(),
                    {{"c", option}},
                    {{kScattering, option}, {kSampling, 1}},
                    EProbeCheck::MeansOnly});
  for (const SState &state : walk)
    Visit(*program, state);
  ExpectEndWhenDestroyed(*program);
}

// Item 5, every option of the hard and soft shadow presets, with the
// settings each prescribes (write-backs included).
TEST_F(DemoScreenshot, WalksTheShadowPresets) {
  std::unique_ptr<CDemoProgram> program = StartProgram();
  ASSERT_TRUE(program);
  const EProbeCheck means = EProbeCheck::MeansOnly;
  // Hard shadow presets: technique, quantization, antialiasing, depth
  // bias, moment bias ("Shadow mapping" writes back the 1x1 kernel).
  const std::vector<SState> presets = {
      {"PresetShadowMapping",
       {{"s", 1}},
       {{kHardPreset, 1},
        {kTechnique, 0},
        {kQuantization, 1},
        {kAntialiasing, 0},
        {kDepthBias, 4},
        {kKernel, 0}}},
      {"PresetPCF",
       {{"s", 2}},
       {{kHardPreset, 2},
        {kTechnique, 1},
        {kQuantization, 1},
        {kAntialiasing, 0},
        {kDepthBias, 4}},
       means},
      // With the 1x1 kernel "Shadow mapping" left and no moment bias.
      {"PresetVariance16",
       {{"s", 3}},
       {{kHardPreset, 3},
        {kTechnique, 2},
        {kQuantization, 1},
        {kAntialiasing, 2},
        {kDepthBias, 1},
        {kMomentBias, 0}}},
      {"PresetVariance32",
       {{"s", 4}},
       {{kHardPreset, 4},
        {kTechnique, 2},
        {kQuantization, 2},
        {kAntialiasing, 2},
        {kDepthBias, 1},
        {kMomentBias, 0}}},
      {"PresetExponential",
       {{"s", 5}},
       {{kHardPreset, 5},
        {kTechnique, 3},
        {kQuantization, 2},
        {kAntialiasing, 2},
        {kDepthBias, 0}}},
      {"PresetExponentialVariance",
       {{"s", 6}},
       {{kHardPreset, 6},
        {kTechnique, 4},
        {kQuantization, 1},
        {kAntialiasing, 2},
        {kDepthBias, 3}}},
      {"PresetHamburger16",
       {{"s", 7}},
       {{kHardPreset, 7},
        {kTechnique, 5},
        {kQuantization, 1},
        {kAntialiasing, 2},
        {kDepthBias, 1},
        {kMomentBias, 6}}},
      {"PresetHamburger32",
       {{"s", 8}},
       {{kHardPreset, 8},
        {kTechnique, 5},
        {kQuantization, 2},
        {kAntialiasing, 2},
        {kDepthBias, 1},
        {kMomentBias, 3}}},
      {"PresetHausdorff16",
       {{"s", 9}},
       {{kHardPreset, 9},
        {kTechnique, 6},
        {kQuantization, 1},
        {kAntialiasing, 2},
        {kDepthBias, 1},
        {kMomentBias, 6}}},
      // Soft shadow presets: also the kernel, the interpolation and the
      // thread group size.
      {"PresetPCSS9",
       {{"f", 1}},
       {{kSoftPreset, 1},
        {kTechnique, 7},
        {kQuantization, 1},
        {kAntialiasing, 0},
        {kKernel, 3},
        {kInterpolation, 1},
        {kDepthBias, 5}}},
      {"PresetPCSS15",
       {{"f", 2}},
       {{kSoftPreset, 2},
        {kTechnique, 7},
        {kQuantization, 1},
        {kAntialiasing, 0},
        {kKernel, 4},
        {kInterpolation, 1},
        {kDepthBias, 6}}},
      {"PresetVarianceSoft",
       {{"f", 3}},
       {{kSoftPreset, 3},
        {kTechnique, 8},
        {kQuantization, 3},
        {kAntialiasing, 2},
        {kKernel, 6},
        {kInterpolation, 1},
        {kDepthBias, 1},
        {kMomentBias, 1},
        {kThreadGroupSize, 4}},
       means},
      {"PresetMomentSoftNearest",
       {{"f", 4}},
       {{kSoftPreset, 4},
        {kTechnique, 9},
        {kQuantization, 3},
        {kAntialiasing, 2},
        {kKernel, 6},
        {kInterpolation, 0},
        {kDepthBias, 2},
        {kMomentBias, 3},
        {kThreadGroupSize, 4}},
       means},
      {"PresetMomentSoftBilinear",
       {{"f", 5}},
       {{kSoftPreset, 5},
        {kTechnique, 9},
        {kQuantization, 3},
        {kAntialiasing, 2},
        {kKernel, 6},
        {kInterpolation, 1},
        {kDepthBias, 1},
        {kMomentBias, 3},
        {kThreadGroupSize, 4}},
       means},
  };
  for (const SState &state : presets)
    Visit(*program, state);
  ExpectCleanExit(*program, false);
}

// Item 5, every option of the single scattering preset from the defaults.
TEST_F(DemoScreenshot, WalksTheScatteringPresets) {
  std::unique_ptr<CDemoProgram> program = StartProgram();
  ASSERT_TRUE(program);
  const EProbeCheck means = EProbeCheck::MeansOnly;
  // Also the scattering technique, its quantization (after the
  // write-back), moment bias and thread group size; the prefiltered ones
  // build PCF and show it. A preset applies its settings one by one in
  // the order of the list, each rebuild writing back what it built into
  // the current option only: the next rebuild starts from the options the
  // user chose, so "Filtered and prefiltered 6 moments" ends at 4x again.
  const std::vector<SState> presets = {
      {"PresetNoScattering",
       {{"p", 1}},
       {{kScatteringPreset, 1},
        {kTechnique, 5},
        {kQuantization, 1},
        {kAntialiasing, 2},
        {kDepthBias, 1},
        {kMomentBias, 6},
        {kScattering, 0}}},
      {"PresetPrefilteredConvolution16",
       {{"p", 2}},
       {{kScatteringPreset, 2},
        {kTechnique, 1},
        {kQuantization, 1},
        {kAntialiasing, 0},
        {kDepthBias, 4},
        {kScattering, 4},
        {kScatteringQuantization, 0},
        {kThreadGroupSize, 4}},
       means},
      {"PresetPrefilteredMoments4",
       {{"p", 3}},
       {{kScatteringPreset, 3},
        {kTechnique, 1},
        {kQuantization, 1},
        {kAntialiasing, 0},
        {kDepthBias, 4},
        {kScattering, 5},
        {kScatteringQuantization, 2},
        {kScatteringMomentBias, 2},
        {kThreadGroupSize, 4}},
       means},
      {"PresetPrefilteredMoments6",
       {{"p", 4}},
       {{kScatteringPreset, 4},
        {kTechnique, 1},
        {kQuantization, 1},
        {kAntialiasing, 0},
        {kDepthBias, 4},
        {kScattering, 7},
        {kScatteringQuantization, 1},
        {kScatteringMomentBias, 8},
        {kThreadGroupSize, 4}},
       means},
      {"PresetFilteredPrefilteredMoments6",
       {{"p", 5}},
       {{kScatteringPreset, 5},
        {kTechnique, 5},
        {kQuantization, 1},
        {kAntialiasing, 2},
        {kDepthBias, 1},
        {kMomentBias, 6},
        {kScattering, 8},
        {kScatteringQuantization, 1},
        {kScatteringMomentBias, 8},
        {kThreadGroupSize, 4}},
       means},
      {"PresetRayMarching",
       {{"p", 6}},
       {{kScatteringPreset, 6},
        {kTechnique, 1},
        {kQuantization, 1},
        {kAntialiasing, 0},
        {kDepthBias, 4},
        {kScattering, 2},
        {kScatteringQuantization, 2}},
       means},
  };
  for (const SState &state : presets)
    Visit(*program, state);
  ExpectCleanExit(*program, false);
}

} // namespace
} // namespace demoshot
