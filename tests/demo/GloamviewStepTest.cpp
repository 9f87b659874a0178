// GloamviewStepTest.cpp: the demonstration's frame step on its own tree
// (fixture libraries, recording Direct3D 11 device, headless window),
// scripted with the headless input queue and the manual clock at 30 ticks
// per second, one tick per frame: camera flight, the light's cycle and
// placement, HUD texts, animation time, captures, the shadow-map history,
// the shader reload and when the step ends the program.
#include "demo/DirectionFromAngles.h"
#include "demo/Gloamview.h"
#include "demo/GloamviewContext.h"
#include "demo/GloamviewSettingManager.h"

#include "tests/application/AppTestSupport.h"
#include "tests/demo/support/CompilingCamera.h"
#include "tests/demo/support/DemoApplicationTree.h"
#include "tests/demo/support/GloamviewTree.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "platform/testing.h"

#include "library/Model.h"
#include "library/ShaderLibraryBuilding.h"

#include "d3d11/DeviceD3D11.h"

#include "image/ImageFileOutput.h"

#include "shader/ShaderCache.h"

#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/Renderer.h"

#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include "application/Stream.h"
#include "application/Window.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/FrameTimer.h"
#include "foundation/TextFormat.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

using CVector3Constant = CConstant<CVectorValue<3, 4>>;
using CInput = CGloamviewContext::ORV_GLOAMVIEW_INPUT;

// The default option indices of the setting table.
const std::vector<std::int32_t> kStepDefaults = {
    0, 3, 0, 7, -1, 5, 0, 2, 1, 2, 3, 1, 1, 6, 1, 0, 1, 0, 2, 4, 4, 0, 3, 0};

const char *const kLightDirection =
    "/World/DefaultRoom/DirectionalLight/WorldSpaceLightDirection";
const char *const kShadowMapFile = "/Resource/DirectionalLightShadowMapFile";
const char *const kShadowMapPath = "Output/DirectionalLightShadowMap.tif";
const float kHalfPi = 1.5707964f;
const float kPi = 3.1415927f;

// Every key and button the step reads, released after each case.
const unsigned kKeys[] = {
    DIK_ESCAPE, DIK_UP,     DIK_DOWN,     DIK_PRIOR, DIK_NEXT, DIK_LEFT,
    DIK_RIGHT,  DIK_RSHIFT, DIK_RCONTROL, DIK_F3,    DIK_F4,   DIK_F5,
    DIK_F6,     DIK_F7,     DIK_F8,       DIK_F9,    DIK_F10};

std::array<float, 3> Vector(const CVectorValue<3, 4> &v) {
  return {v[0], v[1], v[2]};
}

// The light's angle from (1, 0, 0) in its plane, for a light that points
// down.
float LightAngle(const std::array<float, 3> &v) {
  return std::atan2(std::sqrt(v[1] * v[1] + v[2] * v[2]), v[0]);
}

// A downward light at the angle from (1, 0, 0), in the plane of (1, 0, 0)
// and (0, -0.8, 0.6).
CVectorValue<3, 4> LightAt(float angle) {
  return {std::cos(angle), -0.8f * std::sin(angle), 0.6f * std::sin(angle)};
}

std::tuple<int, int, int, bool, bool, bool, std::uint32_t>
StencilFields(const CStencilSetting &s) {
  return {s.StencilFailOutput,    s.DepthFailOutput, s.PassOutput,
          s.PassIfLess,           s.PassIfEqual,     s.PassIfGreater,
          s.StencilReferenceValue};
}

// A local time as the captures write it, with every digit as '9'.
const std::string kTimeShape = "99-99-99_99-99-99_";

// The name with the digits of its leading time replaced by '9'.
std::string TimeShape(std::string name) {
  for (std::size_t i = 0; i < std::min(name.size(), kTimeShape.size()); ++i)
    if (std::isdigit(static_cast<unsigned char>(name[i])))
      name[i] = '9';
  return name;
}

// The files of the folder whose names start with the prefix, sorted.
std::vector<std::string> FilesIn(const std::string &folder,
                                 const std::string &prefix = "") {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The FreeImage type and bits per pixel of an image file.
std::pair<FREE_IMAGE_TYPE, unsigned> ImageKind(const std::string &path) {
  FIBITMAP *bitmap =
      FreeImage_Load(FreeImage_GetFileType(path.c_str()), path.c_str(), 0);
  if (!bitmap)
    return {FIT_UNKNOWN, 0};
  const std::pair<FREE_IMAGE_TYPE, unsigned> kind{
      FreeImage_GetImageType(bitmap), FreeImage_GetBPP(bitmap)};
  FreeImage_Unload(bitmap);
  return kind;
}

class GloamviewStep : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // One tick per frame at 30 ticks per second: a frame time of exactly
    // one thirtieth of a second. The process-wide timer reads the
    // frequency when made.
    pt::UseManualClock();
    pt::SetManualFrequency(30);
    GetFrameTimer() = CFrameTimer();
    s_pShared = demotest::NewGloamviewTree([] {
      for (const char *folder :
           {"Output", "ShadowScreenshots", "Video/Scene", "Video/ShadowMap"})
        fs::create_directories(folder);
    });
    // The frame-time text of a new context waits for the first second.
    if (librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                             ORVCS_COMPILED) != "")
      return;
    // A small shadow map keeps the files of the captures small.
    {
      CUpdateScope scope;
      Settings().SelectOption(Settings().ShadowMapResolution, 0, true);
    }
    for (std::int64_t ticks : {1, 1, 27, 2}) {
      Frame(ticks);
      s_vFirstTexts.push_back(FrameRateText());
    }
  }
  static void TearDownTestSuite() {
    delete s_pShared;
    s_pShared = nullptr;
    pt::UseRealClock();
    GetFrameTimer() = CFrameTimer();
  }
  void SetUp() override {
    ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                   ORVCS_COMPILED),
              "");
    ASSERT_TRUE(Settings().SetCurrentOptionIndices(kStepDefaults, false));
    if (pt::ForegroundWindow() != Window())
      pt::QueueFocus(Window());
    // Two frames of one tick make the frame time exactly 1 again.
    if (GetFrameTimer().GetAverageFrameTime(30.0f) != 1.0f) {
      GetFrameTimer() = CFrameTimer();
      Frame();
      Frame();
    }
    ASSERT_EQ(GetFrameTimer().GetAverageFrameTime(30.0f), 1.0f);
    for (const char *folder :
         {"ShadowScreenshots", "Video/Scene", "Video/ShadowMap", "Output"}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    // Each video starts from a quick save.
    Context()->StoreQuicksaveFile();
    m_camera = {Context()->GetYaw(), Context()->GetPitch(),
                Context()->GetRoll()};
    m_position = Context()->GetPosition();
    m_light = Light()->GetCurrentValue();
    s_pShared->NewReports();
    pt::ClearMessageBoxes();
  }
  void TearDown() override {
    for (unsigned key : kKeys)
      pt::QueueKey(key, false);
    for (unsigned button : {0u, 1u, 2u})
      pt::QueueButton(button, false);
    Frame();
    Context()->SetCamera(m_camera[0], m_camera[1], m_camera[2], m_position);
    Context()->WriteCamera();
    Light()->SetValue(m_light);
  }

  template <class T> static T *At(const std::string &path) {
    return dynamic_cast<T *>(ResolveComponentPath(s_pShared->Data.pRoot.get(),
                                                  CComponentPath(path)));
  }
  template <class T> static T *ContextAs(const std::string &path) {
    return dynamic_cast<T *>(librarytest::ContextAt(s_pShared->Data, path));
  }
  static CGloamviewContext *Context() {
    return ContextAs<CGloamviewContext>("/Engine/Application");
  }
  static CGloamviewSettingManager &Settings() {
    return *Context()->GetSettingManager();
  }
  static HWND Window() {
    return ContextAs<CWindowContextWindows>("/Engine/Window")
        ->GetNativeHandle();
  }
  static CVector3Constant *Light() {
    return At<CVector3Constant>(kLightDirection);
  }
  static float Time() {
    return At<CConstant<CScalarValue<4>>>("/Engine/Application/Time")
        ->GetCurrentValue()
        .Get();
  }
  static std::string FrameRateText() {
    return At<CInputStringStream>("/View/FrameRateText/Text")->GetString();
  }
  static CImageFileOutput &ShadowMapFile() {
    return *At<CImageFileOutput>(kShadowMapFile);
  }
  static std::string ShadowMapFilePath() {
    return At<CFileStream<2>>(std::string(kShadowMapFile) + "/File")
        ->GetFilePath()
        .string();
  }
  static const CStencilSetting *StencilSetting() {
    return At<CBatchSetup>("/View/BatchSet/PlainScene/BatchSetup")
        ->GetSetting<CStencilSetting>();
  }
  // One frame of the given ticks; the input is queued before it.
  static bool Frame(std::int64_t ticks = 1) {
    pt::AdvanceManualCounter(ticks);
    return Context()->Step();
  }
  static void Keys(std::initializer_list<unsigned> keys, bool down) {
    for (unsigned key : keys)
      pt::QueueKey(key, down);
  }
  // The keys held for exactly one frame.
  static bool Tap(std::initializer_list<unsigned> keys) {
    Keys(keys, true);
    const bool result = Frame();
    Keys(keys, false);
    return result;
  }
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const pt::MessageBoxRecord &box : pt::RecordedMessageBoxes())
      texts.push_back(box.text);
    return texts;
  }

  static librarytest::SSharedTree *s_pShared;
  static std::vector<std::string> s_vFirstTexts;
  std::array<float, 3> m_camera{};
  std::array<float, 3> m_position{};
  CVectorValue<3, 4> m_light;
};

librarytest::SSharedTree *GloamviewStep::s_pShared = nullptr;
std::vector<std::string> GloamviewStep::s_vFirstTexts;

TEST_F(GloamviewStep, FlightSpeedsAndDirections) {
  const float yaw = 0.7f;
  Context()->SetCamera(yaw, 0.4f, 0.0f, {1.0f, 2.0f, 3.0f});
  const std::array<float, 3> forward{std::sin(yaw), 0.0f, std::cos(yaw)};
  const std::array<float, 3> left{std::sin(yaw - kHalfPi), 0.0f,
                                  std::cos(yaw - kHalfPi)};
  const float diagonal = 1.0f / std::sqrt(2.0f);
  struct Case {
    const char *what;
    std::initializer_list<unsigned> keys;
    std::array<float, 3> direction;
    float distance;
  } cases[] = {
      {"up", {DIK_UP}, forward, 0.16f},
      {"right shift", {DIK_UP, DIK_RSHIFT}, forward, 1.6f},
      {"right control", {DIK_UP, DIK_RCONTROL}, forward, 0.016f},
      {"both", {DIK_UP, DIK_RSHIFT, DIK_RCONTROL}, forward, 1.456f},
      {"down", {DIK_DOWN}, forward, -0.16f},
      {"left", {DIK_LEFT}, left, 0.16f},
      {"right", {DIK_RIGHT}, left, -0.16f},
      {"page up, whatever the pitch", {DIK_PRIOR}, {0, 1, 0}, 0.16f},
      {"page down", {DIK_NEXT}, {0, 1, 0}, -0.16f},
      {"up and left, normalised",
       {DIK_UP, DIK_LEFT},
       {diagonal * (forward[0] + left[0]), 0.0f,
        diagonal * (forward[2] + left[2])},
       0.16f},
      {"up and down cancel", {DIK_UP, DIK_DOWN}, forward, 0.0f},
  };
  for (const Case &c : cases) {
    const std::array<float, 3> before = Context()->GetPosition();
    ASSERT_TRUE(Tap(c.keys)) << c.what;
    for (int i = 0; i != 3; ++i)
      EXPECT_NEAR(Context()->GetPosition()[i] - before[i],
                  c.direction[i] * c.distance, 2e-6f)
          << c.what << ", axis " << i;
  }
  // The camera constant follows the flight.
  const CMatrixValue<4, 4, 4> &camera =
      At<CConstant<CMatrixValue<4, 4, 4>>>(
          "/World/DefaultRoom/Camera/ViewToWorldSpace")
          ->GetCurrentValue();
  for (int i = 0; i != 3; ++i)
    EXPECT_EQ(camera.At(3, i), Context()->GetPosition()[i]);
  EXPECT_EQ(Context()->GetYaw(), yaw);
  EXPECT_EQ(Context()->GetPitch(), 0.4f);
}

// The room's sky (the scene's own, where its model was loaded) moves with
// the camera, rotation left as it is, so that it surrounds the camera
// wherever it flies; far flights included.
TEST_F(GloamviewStep, TheSkyFollowsTheCamera) {
  CMatrix4x4 placement;
  placement.At(3, 0) = 7.0f;
  {
    CUpdateScope scope;
    At<CParentComponent>("/World/DefaultRoom")
        ->AddChild(
            std::make_unique<CModel>(CComponentPath(), placement, "Sky"));
  }
  const auto sky = [] {
    return At<CConstant<CMatrixValue<4, 4, 4>>>(
               "/World/DefaultRoom/Sky/ModelToWorldSpace")
        ->GetCurrentValue();
  };
  for (const std::array<float, 3> &position :
       {std::array<float, 3>{1.0f, 2.0f, 3.0f},
        std::array<float, 3>{-300.0f, 40.0f, 250.0f}}) {
    Context()->SetCamera(0.7f, 0.4f, 0.0f, position);
    ASSERT_TRUE(Tap({DIK_UP}));
    const CMatrixValue<4, 4, 4> value = sky();
    for (int c = 0; c != 3; ++c)
      EXPECT_EQ(value.At(3, c), Context()->GetPosition()[c]) << c;
    for (int r = 0; r != 3; ++r)
      for (int c = 0; c != 4; ++c)
        EXPECT_EQ(value.At(r, c), r == c ? 1.0f : 0.0f) << r << " " << c;
    EXPECT_EQ(value.At(3, 3), 1.0f);
  }
  {
    CUpdateScope scope;
    RemoveChild(*At<CParentComponent>("/World/DefaultRoom"), "Sky");
  }
}

TEST_F(GloamviewStep, MouseTurnsPitchToThePolesAndYawWithoutBound) {
  Context()->SetCamera(0.5f, 0.0f, 0.25f, m_position);
  const std::array<float, 3> position = Context()->GetPosition();
  struct Motion {
    int dx, dy;
    float pitch, yaw;
  } motions[] = {
      {0, 100, 0.2f, 0.5f},
      {0, 1000, kHalfPi, 0.5f},
      {0, -1000, kHalfPi - 2.0f, 0.5f},
      {0, -1000, -kHalfPi, 0.5f},
      {1000, 0, -kHalfPi, 2.5f},
      {1000, 0, -kHalfPi, 4.5f},
      {1000, -300, -kHalfPi, 6.5f},
      {-250, 0, -kHalfPi, 6.0f},
  };
  for (const Motion &m : motions) {
    pt::QueuePointerMotion(m.dx, m.dy);
    ASSERT_TRUE(Frame());
    EXPECT_FLOAT_EQ(Context()->GetPitch(), m.pitch) << m.dx << ", " << m.dy;
    EXPECT_GE(Context()->GetPitch(), -kHalfPi);
    EXPECT_LE(Context()->GetPitch(), kHalfPi);
    EXPECT_FLOAT_EQ(Context()->GetYaw(), m.yaw) << m.dx << ", " << m.dy;
    EXPECT_EQ(Context()->GetRoll(), 0.25f);
  }
  // A pitch that is no number goes to the lower pole.
  Context()->SetCamera(0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f,
                       position);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Context()->GetPitch(), -kHalfPi);
  EXPECT_EQ(Context()->GetPosition(), position);
}

TEST_F(GloamviewStep, DayNightCycleAndTheLeftButton) {
  const float start = 1.0f;
  // Modes 1 and 3 turn the light by 0.005 per frame; 0 and 2 leave it.
  const bool turns[] = {false, true, false, true};
  for (std::uint32_t mode = 0; mode != 4; ++mode) {
    ASSERT_TRUE(Settings().SelectOption(Settings().AnimationMode, mode, false));
    Light()->SetValue(LightAt(start));
    ASSERT_TRUE(Frame());
    const std::array<float, 3> v = Vector(Light()->GetCurrentValue());
    EXPECT_NEAR(LightAngle(v), turns[mode] ? start + 0.005f : start, 2e-6f)
        << "mode " << mode;
    // The light stays in its plane.
    EXPECT_NEAR(v[2] / v[1], -0.75f, 1e-5f) << "mode " << mode;
  }

  // From 165° it wraps to 15° and stays in [15°, 165°); so does a light
  // that starts outside that range.
  ASSERT_TRUE(Settings().SelectOption(Settings().AnimationMode, 1, false));
  for (const float first : {11.0f * kPi / 12.0f - 0.012f, 3.1f}) {
    Light()->SetValue(LightAt(first));
    float previous = first;
    int wraps = 0;
    for (int frame = 0; frame != 4; ++frame) {
      ASSERT_TRUE(Frame());
      const float angle = LightAngle(Vector(Light()->GetCurrentValue()));
      EXPECT_GE(angle, kPi / 12.0f - 1e-5f) << first << ", frame " << frame;
      EXPECT_LT(angle, 11.0f * kPi / 12.0f) << first << ", frame " << frame;
      if (angle < previous)
        ++wraps;
      else
        EXPECT_NEAR(angle - previous, 0.005f, 2e-5f);
      previous = angle;
    }
    EXPECT_EQ(wraps, 1) << first;
    EXPECT_LT(previous, 0.6f) << first;
  }
  // Below 15° the angle only advances until it reaches the range.
  Light()->SetValue(LightAt(0.05f));
  ASSERT_TRUE(Frame());
  EXPECT_NEAR(LightAngle(Vector(Light()->GetCurrentValue())), 0.055f, 2e-6f);

  // A held left button puts the light at the camera's direction in the
  // same frame, the cycle notwithstanding.
  Light()->SetValue(LightAt(start));
  pt::QueueButton(0, true);
  pt::QueuePointerMotion(0, 100);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Vector(Light()->GetCurrentValue()),
            DirectionFromAngles(Context()->GetPitch(), Context()->GetYaw()));
}

TEST_F(GloamviewStep, TimeRunsInModesTwoAndThreeAndAVideoFrameIsAThirtieth) {
  for (std::uint32_t mode = 0; mode != 4; ++mode) {
    ASSERT_TRUE(Settings().SelectOption(Settings().AnimationMode, mode, false));
    const float before = Time();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Time() - before, mode >= 2 ? 1.0f : 0.0f) << "mode " << mode;
  }

  // Slow frames: the mean frame time rises above 1, but a held F10 makes
  // every frame one thirtieth of a second for camera, light and time.
  ASSERT_TRUE(Settings().SelectOption(Settings().AnimationMode, 3, false));
  float before = Time();
  ASSERT_TRUE(Frame(4));
  const float dt = GetFrameTimer().GetAverageFrameTime(30.0f);
  EXPECT_GT(dt, 1.0f);
  EXPECT_EQ(Time(), before + dt);

  // The video starts from the quick save of this state.
  Context()->SetCamera(0.0f, 0.0f, 0.0f, {0.0f, 2.0f, 0.0f});
  Light()->SetValue(LightAt(1.0f));
  Context()->StoreQuicksaveFile();
  Keys({DIK_F10, DIK_UP}, true);
  for (int frame = 0; frame != 2; ++frame) {
    before = Time();
    const float z = Context()->GetPosition()[2];
    const float angle = LightAngle(Vector(Light()->GetCurrentValue()));
    ASSERT_TRUE(Frame(4));
    EXPECT_EQ(Time(), before + 1.0f);
    EXPECT_FLOAT_EQ(Context()->GetPosition()[2] - z, 0.16f);
    EXPECT_NEAR(LightAngle(Vector(Light()->GetCurrentValue())) - angle, 0.005f,
                2e-6f);
  }
  At<CConstant<CScalarValue<4>>>("/Engine/Application/Time")
      ->SetValue(CScalarValue<4>(0.0f));
}

TEST_F(GloamviewStep, FrameTimeTextRefreshesOncePerSecond) {
  // A new context showed no frame time before the first second had passed
  // (none had been measured), then the mean of the frames so far.
  ASSERT_EQ(s_vFirstTexts.size(), 4u);
  EXPECT_EQ(s_vFirstTexts[0], "");
  EXPECT_EQ(s_vFirstTexts[2], "");
  EXPECT_EQ(s_vFirstTexts[3].size() > 3 ? s_vFirstTexts[3].substr(
                                              s_vFirstTexts[3].size() - 3)
                                        : std::string(),
            " ms");

  // "None" empties it every frame.
  ASSERT_TRUE(Settings().SelectOption(Settings().Hud, ORVHM_NONE, false));
  for (std::int64_t ticks : {1, 45}) {
    ASSERT_TRUE(Frame(ticks));
    EXPECT_EQ(FrameRateText(), "");
  }

  // Back on, it shows at the next whole second after its last refresh and
  // then at most once per second, while the frame time keeps changing.
  ASSERT_TRUE(
      Settings().SelectOption(Settings().Hud, ORVHM_ACTIVE_OPTIONS, false));
  auto expected = [] {
    return FormatString(true, "%.2f ms",
                        1000.0f / GetFrameTimer().GetFramesPerSecond());
  };
  auto seconds = [] {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart - GetFrameTimer().GetStart()) /
           30.0;
  };
  int frames = 0;
  while (FrameRateText().empty() && frames++ != 10)
    ASSERT_TRUE(Frame(15));
  ASSERT_EQ(FrameRateText(), expected());
  double last = std::floor(seconds());
  int refreshes = 0;
  for (int frame = 0; frame != 6; ++frame) {
    const std::string before = FrameRateText();
    ASSERT_TRUE(Frame(10 + frame));
    if (seconds() > last + 1.0) {
      EXPECT_EQ(FrameRateText(), expected()) << "frame " << frame;
      last = std::floor(seconds());
      ++refreshes;
    } else {
      EXPECT_EQ(FrameRateText(), before) << "frame " << frame;
      EXPECT_NE(FrameRateText(), expected()) << "frame " << frame;
    }
  }
  EXPECT_GE(refreshes, 2);
}

TEST_F(GloamviewStep, AQuietFrameMarksNothingChanged) {
  // The frame-time text stays empty and the settings text unchanged.
  ASSERT_TRUE(Settings().SelectOption(Settings().Hud, ORVHM_NONE, false));
  ASSERT_TRUE(Frame());
  {
    CUpdateScope outer;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 0u);
    // A new settings text is a change.
    ASSERT_TRUE(
        Settings().SelectOption(Settings().Hud, ORVHM_ACTIVE_OPTIONS, false));
    ASSERT_TRUE(Frame());
    EXPECT_GT(GetUpdateManager().GetHeldTaskCount(), 0u);
  }
  EXPECT_EQ(At<CInputStringStream>("/View/SettingsText/Text")->GetString(),
            Settings().BuildSettingsText());
}

TEST_F(GloamviewStep, EscapeOrCameraWriteEndTheStepAFailedPresentDoesNot) {
  pt::QueueKey(DIK_ESCAPE, true);
  EXPECT_FALSE(Frame());
  // The ending says which key event ended it, with status 0.
  EXPECT_EQ(Context()->GetExitStatus(), 0);
  EXPECT_EQ(Context()->GetEndReason().rfind(
                "Escape was pressed: DirectInput key 0x01 (DIK_ESCAPE) went "
                "down before frame ",
                0),
            0u)
      << Context()->GetEndReason();
  // Held is not newly pressed.
  EXPECT_TRUE(Frame());
  pt::QueueKey(DIK_ESCAPE, false);
  EXPECT_TRUE(Frame());

  // A failed present is told once and retried; the program goes on.
  const testsupport::TempDir logFolder;
  const testsupport::LogCapture log(logFolder);
  const auto LogText = [&log] {
    std::string text;
    for (const std::string &line : log.Messages())
      text += line + "\n";
    return text;
  };
  const std::string undrawn = "* Warning: A frame could not be drawn: the "
                              "device could not present it.";
  pt::QueuePresentResult(E_FAIL);
  pt::QueuePresentResult(E_FAIL);
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(Frame());
  EXPECT_EQ(testsupport::CountOccurrences(LogText(), undrawn), 1u) << LogText();
  pt::QueuePresentResult(E_FAIL);
  EXPECT_TRUE(Frame());
  EXPECT_EQ(testsupport::CountOccurrences(LogText(), undrawn), 2u) << LogText();

  // A context without tree: no camera to write, which ends the run with
  // status 1 and its reason; and no Direct3D 11 device, which is reported
  // once.
  testsupport::ReleasedContext<CGloamviewContext> loose(
      new CGloamviewContext());
  pt::AdvanceManualCounter(1);
  EXPECT_FALSE(loose->Step());
  EXPECT_EQ(loose->GetExitStatus(), 1);
  EXPECT_EQ(loose->GetEndReason(),
            "the camera's view-to-world matrix could not be written (no "
            "camera constant is bound)");
  pt::AdvanceManualCounter(1);
  EXPECT_FALSE(loose->Step());
  std::vector<std::string> boxes = Boxes();
  std::erase_if(boxes, [](const std::string &box) {
    return box.rfind("A frame could not be drawn:", 0) == 0;
  });
  EXPECT_EQ(boxes,
            std::vector<std::string>{
                "You are not using Direct3D 11 as backend. Please change your "
                "config file accordingly.\nYou can still run the demo but "
                "features relying on compute shaders will not work."});
}

// A device that cannot draw is asked again a frame interval later at the
// earliest, never at once; frames that fail for 5 s end the run with
// status 1 and a reason that names the step that failed.
TEST_F(GloamviewStep, AFailingDeviceIsPacedAndGivenUpAfterFiveSeconds) {
  const testsupport::TempDir logFolder;
  const testsupport::LogCapture log(logFolder);
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  const std::int64_t second = frequency.QuadPart;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point begin = Clock::now();
  for (int i = 0; i < 4; ++i)
    pt::QueuePresentResult(E_FAIL);
  // Four failed frames within the 5 s: three retries, each paced.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Frame(second)) << i;
  EXPECT_GE(Clock::now() - begin,
            std::chrono::duration<double>(
                3 * CWindowApplicationContext::kFrameInterval));
  EXPECT_FALSE(Context()->GaveUp());
  // The fifth second without a drawn frame: the run gives up.
  for (int i = 0; i < 2; ++i)
    pt::QueuePresentResult(E_FAIL);
  EXPECT_TRUE(Frame(second));
  EXPECT_FALSE(Frame(second));
  EXPECT_TRUE(Context()->GaveUp());
  EXPECT_EQ(Context()->GetExitStatus(), 1);
  EXPECT_EQ(Context()->GetEndReason(),
            "5.0 s of frames could not be drawn: the device could not "
            "present the frame")
      << Context()->GetEndReason();
  std::size_t warnings = 0;
  for (const std::string &line : log.Messages())
    warnings += line.rfind("* Warning: A frame could not be drawn", 0) == 0;
  EXPECT_EQ(warnings, 1u);
  // A drawn frame starts again: the run goes on.
  EXPECT_TRUE(Frame());
  EXPECT_FALSE(Context()->GaveUp());
  Context()->EndRun(0, "");
}

TEST_F(GloamviewStep, BackEndWarningOncePerCompileByFeatureLevel) {
  const std::string levelText =
      "It seems that your graphics device does not support Direct3D feature "
      "level 11.0 or above. Try updating the drivers or using a different "
      "graphics adapter.\nYou can still run the demo but features relying on "
      "compute shaders will not work.";
  struct Case {
    D3D_FEATURE_LEVEL level;
    bool warned;
  } cases[] = {{D3D_FEATURE_LEVEL_10_1, true},
               {D3D_FEATURE_LEVEL_11_1, false},
               {D3D_FEATURE_LEVEL_11_0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.level);
    pt::SetD3D11FeatureLevel(c.level);
    {
      CUpdateScope scope;
      auto device =
          std::make_unique<CDeviceD3D11>("LevelDevice", DXGI_SAMPLE_DESC{1, 0});
      device->AddReferenceString("Window", "/Engine/Window");
      At<CParentComponent>("/Engine")->AddChild(std::move(device));
      At<CGloamview>("/Engine/Application")
          ->AddReferenceString("Device", "/Engine/LevelDevice");
    }
    ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/LevelDevice",
                                   ORVCS_COMPILED),
              "");
    ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                   ORVCS_COMPILED),
              "");
    pt::ClearMessageBoxes();
    for (int frame = 0; frame != 2; ++frame)
      ASSERT_TRUE(Frame());
    EXPECT_EQ(Boxes(), c.warned ? std::vector<std::string>{levelText}
                                : std::vector<std::string>{});
    // A compile warns again.
    {
      CUpdateScope scope;
      Context()->LowerState(ORVCS_RESOLVED);
    }
    ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                   ORVCS_COMPILED),
              "");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Boxes().size(), c.warned ? 2u : 0u);
    {
      CUpdateScope scope;
      At<CGloamview>("/Engine/Application")
          ->AddReferenceString("Device", "/Engine/Device");
      delete At<CComponent>("/Engine/LevelDevice");
    }
    ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                   ORVCS_COMPILED),
              "");
    ASSERT_TRUE(Settings().SetCurrentOptionIndices(kStepDefaults, false));
  }
  pt::ClearMessageBoxes();
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(GloamviewStep, ScreenshotNameAndShadowMapFile) {
  ASSERT_TRUE(Tap({DIK_F5, DIK_F6}));
  const std::vector<std::string> shots = FilesIn("ShadowScreenshots");
  ASSERT_EQ(shots.size(), 1u);
  // Time, every setting's active option, the frame time, the client size.
  std::string indices;
  for (const CSetting *setting : Settings().GetSettings())
    indices += std::to_string(setting->GetActiveOptionIndex()) + ".";
  RECT client{};
  GetClientRect(Window(), &client);
  EXPECT_EQ(TimeShape(shots[0]), kTimeShape + indices + "_33.33_" +
                                     std::to_string(client.right) + "x" +
                                     std::to_string(client.bottom) + ".png");
  EXPECT_EQ(ImageKind("ShadowScreenshots/" + shots[0]).first, FIT_BITMAP);
  EXPECT_TRUE(fs::exists(kShadowMapPath));
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// F5 that goes down in a frame that is not drawn stays one press while it
// is held: the capture comes with the first frame drawn, once.
TEST_F(GloamviewStep, F5HeldAcrossAnUndrawnFrameGivesOneCapture) {
  pt::QueuePresentResult(E_FAIL);
  pt::QueueKey(DIK_F5, true);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(FilesIn("ShadowScreenshots").size(), 0u);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(FilesIn("ShadowScreenshots").size(), 1u);
  ASSERT_TRUE(Frame());
  pt::QueueKey(DIK_F5, false);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(FilesIn("ShadowScreenshots").size(), 1u);
}

TEST_F(GloamviewStep, VideoFramesAndTheShadowMapFileAfterwards) {
  pt::QueueKey(DIK_F10, true);
  for (int frame = 0; frame != 3; ++frame)
    ASSERT_TRUE(Frame());
  pt::QueueKey(DIK_F10, false);
  ASSERT_TRUE(Frame());

  const std::vector<std::string> scene = FilesIn("Video/Scene");
  ASSERT_EQ(scene.size(), 3u);
  const std::string prefix = scene[0].substr(0, scene[0].size() - 8);
  EXPECT_EQ(TimeShape(prefix), kTimeShape);
  const std::vector<std::string> numbered = {
      prefix + "0000.png", prefix + "0001.png", prefix + "0002.png"};
  EXPECT_EQ(scene, numbered);
  EXPECT_EQ(FilesIn("Video/ShadowMap"), numbered);
  for (const std::string &file : numbered) {
    EXPECT_EQ(ImageKind("Video/ShadowMap/" + file),
              std::make_pair(FIT_BITMAP, 32u))
        << file;
    EXPECT_EQ(ImageKind("Video/Scene/" + file).first, FIT_BITMAP) << file;
  }

  // The shadow-map output is back to its own format and path, and the
  // video wrote nothing into its file.
  EXPECT_EQ(ShadowMapFile().FileFormatExtension, "tif");
  EXPECT_EQ(ShadowMapFile().PixelType.ToWord(), 0x0003);
  EXPECT_EQ(ShadowMapFilePath(), kShadowMapPath);
  EXPECT_FALSE(fs::exists(kShadowMapPath));
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(GloamviewStep, ShadowMapHistoryWithStencilReferences) {
  pt::QueueKey(DIK_F9, true);
  for (std::uint32_t frame = 1; frame <= 47; ++frame) {
    if (frame == 47)
      fs::remove("Output/DirectionalLightShadowMap01.tif");
    ASSERT_TRUE(Frame());
    const std::uint32_t reference = (frame - 1) % 45 + 1;
    const CStencilSetting *stencil = StencilSetting();
    ASSERT_NE(stencil, nullptr) << "frame " << frame;
    EXPECT_EQ(StencilFields(*stencil),
              StencilFields(CStencilSetting(ORVSO_INCREMENT, ORVSO_INCREMENT,
                                            ORVSO_INCREMENT, false, true, false,
                                            reference)))
        << "frame " << frame;
    EXPECT_EQ(ShadowMapFilePath(),
              FormatString(true, "Output/DirectionalLightShadowMap%02u.tif",
                           frame - 1 == 45 ? 45u : (frame - 1) % 45))
        << "frame " << frame;
  }
  std::vector<std::string> expected;
  for (unsigned index = 0; index <= 45; ++index)
    expected.push_back(
        FormatString(true, "DirectionalLightShadowMap%02u.tif", index));
  EXPECT_EQ(FilesIn("Output", "DirectionalLightShadowMap"), expected);

  // Released: the path is back and the stencil setting gone.
  pt::QueueKey(DIK_F9, false);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(StencilSetting(), nullptr);
  EXPECT_EQ(ShadowMapFilePath(), kShadowMapPath);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(GloamviewStep, AFailedScreenshotWarnsOnceAndTheFrameGoesOn) {
  fs::remove_all("ShadowScreenshots");
  Keys({DIK_F5, DIK_F9, DIK_F10}, true);
  ASSERT_TRUE(Frame());
  Keys({DIK_F5, DIK_F9, DIK_F10}, false);
  ASSERT_TRUE(Frame());
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Failed to take a screenshot or store a shadow "
                           "map. The exception is:\n",
                           0),
            0u)
      << boxes[0];
  EXPECT_EQ(FilesIn("Video/Scene").size(), 1u);
  EXPECT_EQ(FilesIn("Video/ShadowMap").size(), 1u);
  EXPECT_TRUE(fs::exists("Output/DirectionalLightShadowMap00.tif"));
}

TEST_F(GloamviewStep, F3SavesAndF4AndANewVideoLoadTheQuickSave) {
  const std::array<float, 3> position = Context()->GetPosition();
  Context()->SetCamera(0.25f, 0.0f, 0.0f, position);
  fs::remove("Output/Quicksave.txt");
  ASSERT_TRUE(Tap({DIK_F3}));
  EXPECT_TRUE(fs::exists("Output/Quicksave.txt"));
  // F4, and the first frame of a video, before it renders.
  for (unsigned key : {DIK_F4, DIK_F10}) {
    Context()->SetCamera(1.0f, 0.0f, 0.0f, position);
    ASSERT_TRUE(Tap({key}));
    EXPECT_EQ(Context()->GetYaw(), 0.25f) << key;
    ASSERT_TRUE(Frame());
  }
  // Saved in the same frame, not loaded.
  Context()->SetCamera(1.0f, 0.0f, 0.0f, position);
  ASSERT_TRUE(Tap({DIK_F3, DIK_F4}));
  EXPECT_EQ(Context()->GetYaw(), 1.0f);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(GloamviewStep, ShaderReloadReplacesTheLibrariesAndKeepsTheCacheHold) {
  const char *const names[] = {"Shadow", "ParticipatingMedia", "Lighting"};
  auto library = [](const std::string &name) {
    return At<CFXFile>("/Definition/Function/" + name);
  };
  auto implemented = [](const char *path) {
    const auto *definition =
        At<CFunctionDefinition>(std::string("/Definition/Function/") + path);
    return definition && definition->GetCPUImplementation();
  };
  const std::uint32_t holders = GetShaderCache().nHolder;
  std::vector<CFXFile *> before;
  for (const char *name : names)
    before.push_back(library(name));

  ASSERT_TRUE(Tap({DIK_F8}));
  ASSERT_TRUE(Frame());
  for (std::size_t i = 0; i != std::size(names); ++i) {
    ASSERT_NE(library(names[i]), nullptr) << names[i];
    EXPECT_NE(library(names[i]), before[i]) << names[i];
  }
  // Integrators for 0 to 13 terms, named after their count.
  for (unsigned count = 0; count != 14; ++count)
    EXPECT_NE(
        At<CFunctionDefinition>(FormatString(
            true, "/Definition/Function/Lighting/SumIntegrator%u", count)),
        nullptr)
        << count;
  EXPECT_TRUE(implemented("Shadow/ComputeDirectionalLightCamera"));
  EXPECT_TRUE(implemented(
      "ParticipatingMedia/ComputeRectificationToWorldSpaceDirectional"));
  EXPECT_TRUE(implemented("Lighting/ScaleRadiance"));
  EXPECT_EQ(GetShaderCache().nHolder, holders);
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});

  // A library file that cannot be read keeps the old libraries.
  before.clear();
  for (const char *name : names)
    before.push_back(library(name));
  fs::rename("Shaders/Lighting.fx", "Shaders/Lighting.moved");
  ASSERT_TRUE(Tap({DIK_F8}));
  fs::rename("Shaders/Lighting.moved", "Shaders/Lighting.fx");
  for (std::size_t i = 0; i != std::size(names); ++i)
    EXPECT_EQ(library(names[i]), before[i]) << names[i];
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Failed to reload the shader libraries. The "
                           "exception is:\nFailed to open the FX file at "
                           "\"Shaders/Lighting.fx\".",
                           0),
            0u)
      << boxes[0];
  EXPECT_EQ(GetShaderCache().nHolder, holders);
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
  EXPECT_TRUE(Frame());
}

// The stand-in tree of the demonstration tests on the fake back end, with a
// plot bound to the window and a cursor constant.
class GloamviewStepOnStandIns : public apptest::HeadlessTest {};

TEST_F(GloamviewStepOnStandIns, EveryFrameMovesThePlotCursor) {
  apptest::SRenderTree tree(std::vector<std::string>{});
  demotest::AddCompilingCamera(*tree.Root);
  demotest::AddDemoApplication(tree, true,
                               {{"Camera", demotest::kCompilingCameraPath}});
  CConstant<CVectorValue<2, 1>> *cursor = nullptr;
  {
    CUpdateScope scope;
    auto *view = dynamic_cast<CParentComponent *>(
        ResolveComponentPath(tree.Root.get(), CComponentPath("/View")));
    ASSERT_NE(view, nullptr);
    cursor = apptest::Add(
        *view, std::make_unique<CConstant<CVectorValue<2, 1>>>("Cursor"));
    view->AddChild(std::make_unique<CRenderer>("Scene"));
    auto *plot = dynamic_cast<CParentComponent *>(
        FindChild(view, "ShadowIntensityPlot"));
    ASSERT_NE(plot, nullptr);
    plot->AddReferenceString("Window", "/Engine/Window");
    plot->AddReferenceString("iCursorPosition", "/View/Cursor");
    plot->AddReferenceString("SceneRenderer", "/View/Scene");
  }
  auto *context = dynamic_cast<CGloamviewContext *>(
      testsupport::FindContextAt(*tree.Root, "/Engine/Demo"));
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED) << LogText();
  // The application binds the plot as defined; a plot in use is compiled
  // by its own users.
  ASSERT_EQ(testsupport::CompileFailure(testsupport::FindContextAt(
                *tree.Root, "/View/ShadowIntensityPlot")),
            "");
  pt::WindowInfo window;
  ASSERT_TRUE(pt::FindWindowInfo(tree.WindowHandle(), &window));
  const LONG width = window.clientRect.right - window.clientRect.left;
  struct Point {
    int x, y;
    std::int32_t cursorX, cursorY;
  } points[] = {{10, 20, 10, 20}, {-5, 5000, 0, 0}, {5000, 30, 0, 30}};
  points[1].cursorY = window.clientRect.bottom - window.clientRect.top - 1;
  points[2].cursorX = width - 1;
  for (const Point &p : points) {
    pt::SetPointerPosition(window.clientRect.left + p.x,
                           window.clientRect.top + p.y);
    ASSERT_TRUE(context->Step());
    const CVectorValue<2, 1> &value = cursor->GetCurrentValue();
    EXPECT_EQ(value[0], p.cursorX) << p.x << ", " << p.y;
    EXPECT_EQ(value[1], p.cursorY) << p.x << ", " << p.y;
  }
  CUpdateScope scope;
  tree.Root->DeleteAllChildren();
}

} // namespace
