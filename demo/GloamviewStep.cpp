// GloamviewStep.cpp: the demonstration's frame: camera flight, the light's
// day-night cycle and placement, the HUD texts, rendering, quick save,
// screenshots, video frames, the shadow-map history, settings with the
// shader reload, and the animation time.
#include "demo/GloamviewContext.h"

#include "demo/DirectionFromAngles.h"
#include "demo/Gloamview.h"
#include "demo/GloamviewSettingManager.h"
#include "demo/ShadowIntensityPlot.h"

#include "d3d11/DeviceContextD3D11.h"

#include "image/ImageFileOutput.h"

#include "render/BatchSetting.h"
#include "render/BatchSetup.h"

#include "function/CPUFunctionsLighting.h"
#include "function/CPUFunctionsParticipatingMedia.h"
#include "function/CPUFunctionsShadow.h"
#include "function/FXFile.h"
#include "function/SumIntegratorDefinition.h"

#include "application/Stream.h"

#include "framework/BoundContext.h"
#include "framework/Constant.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/FrameTimer.h"
#include "foundation/Logger.h"
#include "foundation/MatrixMath.h"
#include "foundation/TextFormat.h"

#include <windows.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

namespace {

using CVector3Constant = CConstant<CVectorValue<3, 4>>;
using CScalarConstant = CConstant<CScalarValue<4>>;

// Single precision, as the flight and the light's cycle compute.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

const CGloamview::CGloamviewTable &BindingTable() {
  return CGloamview::GetStaticBindingTable();
}

// The component bound at the context's binding, as T; null when nothing is
// bound or it is of another class.
template <class T>
T *BoundComponent(const CContext *context, const CContextBinding &binding) {
  return dynamic_cast<T *>(binding.GetBoundComponent(context));
}

// The local time in the form "%y-%m-%d_%H-%M-%S_".
std::string LocalTimePrefix() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  const std::size_t length =
      std::strftime(buffer, sizeof(buffer), "%y-%m-%d_%H-%M-%S_", &local);
  return std::string(buffer, length);
}

// 1000 / frames per second: the mean milliseconds of the recent frames.
float MeanFrameMilliseconds() {
  return 1000.0f / GetFrameTimer().GetFramesPerSecond();
}

// The output file stream ("File") of an image file output; null without one.
CFileStream<2> *OutputStream(CImageFileOutput *output) {
  return output ? dynamic_cast<CFileStream<2> *>(FindChild(output, "File"))
                : nullptr;
}

// A lock compiles the file output, which writes its file; the unlock drops
// the compiled data again. A failed lock throws and holds nothing.
void WriteOnce(CLockableContext &context) {
  context.Lock();
  context.Unlock();
}

void SetVector(CVector3Constant *constant, const std::array<float, 3> &value) {
  if (constant)
    constant->SetValue(CVectorValue<3, 4>{value[0], value[1], value[2]});
}

constexpr int kHeld = CInputBinding::ORVIT_HELD;
constexpr int kPressed = CInputBinding::ORVIT_PRESSED;

const char *const kFunctionLibraryFiles[] = {"Shaders/Shadow.fx",
                                             "Shaders/ParticipatingMedia.fx",
                                             "Shaders/Lighting.fx"};

} // namespace

bool CGloamviewContext::Step() {
  // 1 to 3: base step, input, exit key.
  if (!CApplicationContext::Step())
    return false;
  if (m_pInputManager)
    m_pInputManager->Update();
  if (m_aBindings[ORVGI_EXIT].Test(kPressed)) {
    EndRun(0, FormatString(true,
                           "Escape was pressed: DirectInput key 0x01 "
                           "(DIK_ESCAPE) went down before frame %llu",
                           static_cast<unsigned long long>(m_nFrame)));
    return false;
  }
  ++m_nFrame;
  // Taken now, before anything this frame may compile the context again.
  if (m_aBindings[ORVGI_F5].Test(kPressed))
    m_bScreenshotPending = true;

  // 4: once per compile.
  if (!m_bWarned)
    WarnAboutTheBackEnd();

  // 5: a new video restarts from the quick save under a new prefix.
  const bool videoHeld = m_aBindings[ORVGI_F10].Test(kHeld);
  if (m_aBindings[ORVGI_F10].Test(kPressed)) {
    LoadQuicksaveFile();
    m_nVideoFrame = 0;
    m_videoPrefix = LocalTimePrefix();
  }

  // 6: a video frame is one thirtieth of a second, whatever the frame rate.
  const float dt =
      videoHeld ? 1.0f : GetFrameTimer().GetAverageFrameTime(30.0f);

  // 7 to 14.
  FlyCamera(dt);
  if (!WriteCamera()) {
    // Not the user's ending: a failure, with its status.
    EndRun(1, "the camera's view-to-world matrix could not be written (no "
              "camera constant is bound)");
    return false;
  }
  RunDayNightCycle(dt);
  PlaceLights();
  if (auto *plot = GetBoundContextAs<CShadowIntensityPlotContext>(
          this, BindingTable().ShadowIntensityPlot))
    plot->UpdateCursorPosition();
  RefreshFrameTimeText();

  // A shadow technique that the device could not set up, at the start or
  // in the last frame's settings, gives way to hard shadows before the
  // frame is drawn. The rebuild may compile this context again.
  if (m_pSettingManager)
    m_pSettingManager->FallBackToHardShadows(this);
  // The frame shows the settings it is drawn with, the first one too (the
  // text is set again after this frame's selections, below).
  RefreshSettingsText();

  // 15. Rendering may compile this context again (a device reset): what
  // follows reads the members and bindings afresh.
  // A frame the device could not begin, end or present is retried a frame
  // interval later from the phase that failed, and the log tells of it
  // once; when none can be drawn for long, the run ends with status 1.
  DrawFrame();
  if (GaveUp())
    return false;

  // 16: F3 wins over F4 in the same frame.
  if (m_aBindings[ORVGI_F3].Test(kPressed))
    StoreQuicksaveFile();
  else if (m_aBindings[ORVGI_F4].Test(kPressed))
    LoadQuicksaveFile();

  // 17 to 19.
  TakeScreenshotsAndShadowMaps();
  if (videoHeld)
    CaptureVideoFrame();
  StoreShadowMapHistory();

  // 20: selections and a reload recompile together when the scope closes.
  {
    // Runs after the scope has closed, on every way out: a released cache
    // hold is taken again.
    struct SCacheHoldRestore {
      CGloamviewContext &Context;
      ~SCacheHoldRestore() {
        if (!Context.m_pShaderCache)
          Context.m_pShaderCache = TakeShaderCacheHold();
      }
    } restore{*this};
    CUpdateScope scope;
    if (m_pSettingManager) {
      m_pSettingManager->Update();
      if (auto *application =
              dynamic_cast<CWindowApplication *>(GetComponent()))
        application->SetStoredSettings(*m_pSettingManager);
    }
    if (m_aBindings[ORVGI_F8].Test(kPressed))
      ReloadShaderLibraries();
  }

  // 21 and 22.
  RefreshSettingsText();
  if (m_pSettingManager) {
    if (IsTimeAnimated(*m_pSettingManager))
      if (auto *time =
              BoundComponent<CScalarConstant>(this, BindingTable().Time))
        time->SetValue(CScalarValue<4>(time->GetCurrentValue().Get() + dt));
  }
  return true;
}

void CGloamviewContext::WarnAboutTheBackEnd() {
  const auto *device =
      GetBoundContextAs<CDeviceContextD3D11>(this, BindingTable().Device);
  if (!device) {
    GetLogger().LogError(
        "You are not using Direct3D 11 as backend. Please change your config "
        "file accordingly.\nYou can still run the demo but features relying "
        "on compute shaders will not work.");
  } else if (device->GetFeatureLevel() != D3D_FEATURE_LEVEL_11_0 &&
             device->GetFeatureLevel() != D3D_FEATURE_LEVEL_11_1) {
    GetLogger().LogError(
        "It seems that your graphics device does not support Direct3D "
        "feature level 11.0 or above. Try updating the drivers or using a "
        "different graphics adapter.\nYou can still run the demo but "
        "features relying on compute shaders will not work.");
  }
  m_bWarned = true;
}

void CGloamviewContext::FlyCamera(float dt) {
  auto value = [this](ORV_GLOAMVIEW_INPUT input) {
    return m_aBindings[input].GetValue();
  };
  // Forward and sideways stay in the horizontal plane whatever the pitch.
  const float f = value(ORVGI_UP) - value(ORVGI_DOWN);
  const float s = value(ORVGI_LEFT) - value(ORVGI_RIGHT);
  const float u = value(ORVGI_PAGE_UP) - value(ORVGI_PAGE_DOWN);
  const float side = m_fYaw - kHalfPi;
  float motion[3] = {f * std::sin(m_fYaw) + s * std::sin(side), u,
                     f * std::cos(m_fYaw) + s * std::cos(side)};
  NormalizeVector3(motion);
  const float speed = (value(ORVGI_RIGHT_SHIFT) * 9.0f + 1.0f -
                       value(ORVGI_RIGHT_CONTROL) * 0.9f) *
                      0.16f * dt;
  for (int i = 0; i != 3; ++i)
    m_aPosition[i] += motion[i] * speed;

  // The pitch stops at the poles (a NaN goes to the lower one); the yaw
  // grows without bound.
  m_fPitch +=
      (value(ORVGI_MOUSE_Y_POSITIVE) - value(ORVGI_MOUSE_Y_NEGATIVE)) * 2.0f;
  if (!(m_fPitch > -kHalfPi))
    m_fPitch = -kHalfPi;
  else if (!(m_fPitch < kHalfPi))
    m_fPitch = kHalfPi;
  m_fYaw +=
      (value(ORVGI_MOUSE_X_POSITIVE) - value(ORVGI_MOUSE_X_NEGATIVE)) * 2.0f;
}

void CGloamviewContext::RunDayNightCycle(float dt) {
  if (!m_pSettingManager)
    return;
  const ORV_ANIMATION_MODE mode =
      m_pSettingManager->AnimationMode.GetCurrentValue();
  if (mode != ORVAM_DAY_NIGHT_CYCLE && mode != ORVAM_ALL)
    return;
  auto *light = BoundComponent<CVector3Constant>(
      this, BindingTable().DirectionalLightDirection);
  if (!light)
    return;
  const CVectorValue<3, 4> &v = light->GetCurrentValue();
  // (1, 0, 0) and b span the plane of v; the angle is measured from the
  // first towards b.
  float a[3] = {0.0f, v[2], -v[1]};
  if (!NormalizeVector3(a)) {
    a[0] = 0.0f;
    a[1] = 0.0f;
    a[2] = 1.0f;
  }
  float b[3] = {a[0] * a[1], a[1] * a[1] - 1.0f, a[2] * a[1]};
  NormalizeVector3(b);
  const float angle = std::atan2(b[0] * v[0] + b[1] * v[1] + b[2] * v[2], v[0]);
  // Advances by 0.005 per thirtieth of a second and wraps from 165° back to
  // 15°; the fraction keeps the sign of its argument.
  float whole = 0.0f;
  const float advanced =
      (std::modf((angle + dt * 0.005f) * 1.2f / kPi - 0.1f, &whole) + 0.1f) *
      kPi / 1.2f;
  const float c = std::cos(advanced);
  const float s = std::sin(advanced);
  SetVector(light, {c + s * b[0], s * b[1], s * b[2]});
}

void CGloamviewContext::PlaceLights() {
  const std::array<float, 3> direction = DirectionFromAngles(m_fPitch, m_fYaw);
  if (m_aBindings[ORVGI_MOUSE_BUTTON_0].Test(kHeld))
    SetVector(BoundComponent<CVector3Constant>(
                  this, BindingTable().DirectionalLightDirection),
              direction);
  if (m_aBindings[ORVGI_MOUSE_BUTTON_2].Test(kHeld))
    SetVector(BoundComponent<CVector3Constant>(
                  this, BindingTable().PointLightPosition),
              m_aPosition);
  if (m_aBindings[ORVGI_MOUSE_BUTTON_1].Test(kHeld)) {
    SetVector(BoundComponent<CVector3Constant>(
                  this, BindingTable().SpotLightDirection),
              direction);
    SetVector(BoundComponent<CVector3Constant>(
                  this, BindingTable().SpotLightPosition),
              m_aPosition);
  }
}

void CGloamviewContext::RefreshSettingsText() {
  if (m_pSettingManager)
    SetStreamText(
        BoundComponent<CInputStringStream>(this, BindingTable().SettingsText),
        m_pSettingManager->BuildSettingsText());
}

void CGloamviewContext::RefreshFrameTimeText() {
  if (!m_pSettingManager)
    return;
  auto *text =
      BoundComponent<CInputStringStream>(this, BindingTable().FrameRateText);
  if (m_pSettingManager->Hud.GetCurrentValue() == ORVHM_NONE) {
    SetStreamText(text, "");
    return;
  }
  const CFrameTimer &timer = GetFrameTimer();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const double elapsed =
      static_cast<double>(counter.QuadPart - timer.GetStart()) /
      static_cast<double>(timer.GetFrequency());
  if (elapsed > m_dLastFrameTimeRefresh + 1.0) {
    m_dLastFrameTimeRefresh = std::floor(elapsed);
    SetStreamText(text,
                  FormatString(true, "%.2f ms",
                               static_cast<double>(MeanFrameMilliseconds())));
  }
}

void CGloamviewContext::TakeScreenshotsAndShadowMaps() {
  try {
    if (m_bScreenshotPending && LastFrameDrawn()) {
      // One capture per press, whether it can be written or not.
      m_bScreenshotPending = false;
      auto *context = GetBoundContextAs<CImageFileOutputContext>(
          this, BindingTable().ScreenshotFile);
      if (CFileStream<2> *stream =
              OutputStream(GetBoundImageFileOutput(context))) {
        std::string name = LocalTimePrefix();
        if (m_pSettingManager)
          for (const CSetting *setting : m_pSettingManager->GetSettings())
            name += FormatString(
                true, "%u.",
                static_cast<unsigned>(setting->GetActiveOptionIndex()));
        name += FormatString(true, "_%.2f",
                             static_cast<double>(MeanFrameMilliseconds()));
        RECT client{};
        if (const auto *window = GetBoundContextAs<CWindowContextWindows>(
                this, CWindowApplication::GetStaticBindingTable().Window))
          GetClientRect(window->GetNativeHandle(), &client);
        name += FormatString(true, "_%ux%u",
                             static_cast<unsigned>(client.right - client.left),
                             static_cast<unsigned>(client.bottom - client.top));
        stream->SetFilePath("ShadowScreenshots/" + name + ".png");
      }
      if (context)
        WriteOnce(*context);
    }
    if (m_aBindings[ORVGI_F6].Test(kPressed))
      if (auto *context = GetBoundContextAs<CImageFileOutputContext>(
              this, BindingTable().DirectionalLightShadowMapFile))
        WriteOnce(*context);
    if (m_aBindings[ORVGI_F7].Test(kPressed))
      if (auto *context = GetBoundContextAs<CImageFileOutputContext>(
              this, BindingTable().SpotLightShadowMapFile))
        WriteOnce(*context);
  } catch (const CCausalException &exception) {
    GetLogger().LogWarning("Failed to take a screenshot or store a shadow "
                           "map. The exception is:\n" +
                           exception.FormatCauses());
  }
}

void CGloamviewContext::CaptureVideoFrame() {
  const std::string number = FormatString(true, "%04u.png", m_nVideoFrame);
  ++m_nVideoFrame;
  try {
    auto *screenshot = GetBoundContextAs<CImageFileOutputContext>(
        this, BindingTable().ScreenshotFile);
    if (CFileStream<2> *stream =
            OutputStream(GetBoundImageFileOutput(screenshot))) {
      stream->SetFilePath("Video/Scene/" + m_videoPrefix + number);
      WriteOnce(*screenshot);
    }

    auto *context = GetBoundContextAs<CImageFileOutputContext>(
        this, BindingTable().DirectionalLightShadowMapFile);
    CImageFileOutput *output = GetBoundImageFileOutput(context);
    if (!output)
      return;
    // The file's format and path go back on every way out. The path is
    // restored only once the context is unlocked: a locked context would
    // write the frame again, into the restored file, at once.
    auto setFormat = [output](const char *extension, SVectorType pixelType) {
      bool changed = false;
      if (!(output->PixelType == pixelType)) {
        output->PixelType = pixelType;
        changed = true;
      }
      if (output->FileFormatExtension != extension) {
        output->FileFormatExtension = extension;
        changed = true;
      }
      if (changed)
        output->MarkChanged();
    };
    CFileStream<2> *stream = OutputStream(output);
    const boost::filesystem::path path =
        stream ? stream->GetFilePath() : boost::filesystem::path();
    auto restore = [&] {
      if (stream)
        stream->SetFilePath(path);
      setFormat("tif", SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 0));
    };
    setFormat("png", SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
    try {
      if (stream) {
        stream->SetFilePath("Video/ShadowMap/" + m_videoPrefix + number);
        WriteOnce(*context);
      }
    } catch (...) {
      restore();
      throw;
    }
    restore();
  } catch (const CCausalException &exception) {
    GetLogger().LogWarning(
        "Failed to capture frames for a video. The exception is:\n" +
        exception.FormatCauses());
  }
}

void CGloamviewContext::StoreShadowMapHistory() {
  auto *context = GetBoundContextAs<CImageFileOutputContext>(
      this, BindingTable().DirectionalLightShadowMapFile);
  if (!context)
    return;
  CFileStream<2> *stream = OutputStream(GetBoundImageFileOutput(context));
  auto *setup =
      BoundComponent<CBatchSetup>(this, BindingTable().ShadowMapBatchSetup);
  if (!m_aBindings[ORVGI_F9].Test(kHeld)) {
    if (stream)
      stream->SetFilePath("Output/DirectionalLightShadowMap.tif");
    m_nShadowMapHistoryIndex = 0;
    if (setup)
      setup->RemoveStencilSetting();
    return;
  }
  // File k holds the shadow map rendered with stencil reference k.
  if (stream) {
    stream->SetFilePath(FormatString(true,
                                     "Output/DirectionalLightShadowMap%02u.tif",
                                     m_nShadowMapHistoryIndex));
    try {
      WriteOnce(*context);
    } catch (const CCausalException &exception) {
      GetLogger().LogWarning("Failed to store a layer of a shadow map "
                             "history. The exception is:\n" +
                             exception.FormatCauses());
    }
  }
  m_nShadowMapHistoryIndex = m_nShadowMapHistoryIndex % 45 + 1;
  if (setup)
    setup->SetSetting(new CStencilSetting(ORVSO_INCREMENT, ORVSO_INCREMENT,
                                          ORVSO_INCREMENT, false, true, false,
                                          m_nShadowMapHistoryIndex));
}

void CGloamviewContext::ReloadShaderLibraries() {
  CComponent *component = GetComponent();
  auto *functions =
      component ? dynamic_cast<CParentComponent *>(ResolveComponentPath(
                      component, CComponentPath("/Definition/Function")))
                : nullptr;
  if (!functions)
    return;
  // Without a holder the cache may empty itself before the libraries
  // recompile, so that every shader is generated again from the new files.
  GiveBackShaderCacheHold(m_pShaderCache);
  try {
    std::unique_ptr<CFXFile> files[std::size(kFunctionLibraryFiles)];
    for (std::size_t i = 0; i != std::size(files); ++i) {
      const char *path = kFunctionLibraryFiles[i];
      if (!std::ifstream(path))
        throw CCausalException(std::string("Failed to open the FX file at \"") +
                                   path + "\".",
                               std::strerror(errno));
      files[i] = std::make_unique<CFXFile>(path);
    }
    CFXFile &lighting = *files[2];
    for (unsigned count = 0; count != 14; ++count)
      lighting.AddChild(std::make_unique<CSumIntegratorDefinition>(count, ""));
    for (std::unique_ptr<CFXFile> &file : files)
      functions->AddChild(std::move(file));
  } catch (const CCausalException &exception) {
    GetLogger().LogWarning(
        "Failed to reload the shader libraries. The exception is:\n" +
        exception.FormatCauses());
    return;
  }
  CRoot *root = component->GetRoot();
  DeclareCPUFunctionsShadow(root);
  DeclareCPUFunctionsParticipatingMedia(root);
  DeclareCPUFunctionsLighting(root);
}
