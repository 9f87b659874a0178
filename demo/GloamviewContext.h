// GloamviewContext.h: the runtime object of the demonstration's application
// component: its setting manager, its keyboard and mouse bindings and the
// state of the free-flying camera.
#ifndef GV_DEMO_GLOAMVIEWCONTEXT_H
#define GV_DEMO_GLOAMVIEWCONTEXT_H

#include "application/InputBinding.h"
#include "application/WindowApplication.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

class CGloamviewSettingManager;
class CInputStringStream;

// The manager and the bindings are made again by every compile; the camera
// state survives a release and is read again from the camera's
// "ViewToWorldSpace" constant by the next compile.
class CGloamviewContext : public CWindowApplicationContext {
public:
  // The input bindings, in the order the context holds them.
  enum ORV_GLOAMVIEW_INPUT : std::uint32_t {
    ORVGI_EXIT,
    ORVGI_MOUSE_Y_POSITIVE,
    ORVGI_MOUSE_Y_NEGATIVE,
    ORVGI_MOUSE_X_POSITIVE,
    ORVGI_MOUSE_X_NEGATIVE,
    ORVGI_UP,
    ORVGI_DOWN,
    ORVGI_PAGE_UP,
    ORVGI_PAGE_DOWN,
    ORVGI_LEFT,
    ORVGI_RIGHT,
    ORVGI_RIGHT_SHIFT,
    ORVGI_RIGHT_CONTROL,
    ORVGI_MOUSE_BUTTON_0,
    ORVGI_MOUSE_BUTTON_2,
    ORVGI_MOUSE_BUTTON_1,
    ORVGI_F8,
    ORVGI_F3,
    ORVGI_F4,
    ORVGI_F5,
    ORVGI_F10,
    ORVGI_F6,
    ORVGI_F7,
    ORVGI_F9,
    ORVGI_COUNT
  };

  // No manager, unbound bindings, the camera at (0, 2, 0) without a turn.
  CGloamviewContext();
  ~CGloamviewContext() override;

  // The base compile (window and input manager), then a fresh setting
  // manager, the stored option indices selected without applying (the
  // defaults when none are stored; a list that does not fit is ignored),
  // the camera read from the camera's view-to-world value and written back,
  // and the bindings on the input manager. False when the base fails or
  // the value is not a 4 x 4 float matrix.
  bool DoCompile() override;
  // Deletes the setting manager and the input manager.
  void DoDecompile() override;

  // One frame: input, exit key, the back-end warning once per compile, the
  // video key, camera flight, day-night light and light placement, plot
  // cursor, frame-time text, rendering, quick save, captures, the shadow-map
  // history, settings with the shader reload, the settings text and the
  // animation time. False ends the program: the base step's quit flag, a
  // newly pressed Escape, or a failed camera write or render.
  bool Step() override;

  // The base's answer, or the exit key held now (read from the keyboard
  // without making it this frame's state), which also sets the quit flag
  // and the run's ending ("Escape was pressed: ... while the program
  // waited before frame <n>"): a press while the start or a frame waits on
  // the image decoder or the compile server ends the program once the
  // frame is done, even when the key is let go before the next step reads
  // it.
  bool IsEndRequestedWhileWaiting() override;

  // Writes the camera state into the view-to-world constant of the bound
  // camera: the rotation of yaw, pitch and roll in the upper 3 x 3 block
  // and the position in row 3 (row vectors). False when that constant is
  // missing or of another class. The sky's model ("/World/DefaultRoom/Sky",
  // where there is one) moves with the camera: its placement takes the
  // camera's position, so it surrounds the camera wherever it flies.
  bool WriteCamera();

  CGloamviewSettingManager *GetSettingManager() const {
    return m_pSettingManager.get();
  }
  const CInputBinding &GetInputBinding(ORV_GLOAMVIEW_INPUT input) const {
    return m_aBindings[input];
  }

  float GetYaw() const { return m_fYaw; }
  float GetPitch() const { return m_fPitch; }
  float GetRoll() const { return m_fRoll; }
  const std::array<float, 3> &GetPosition() const { return m_aPosition; }
  void SetCamera(float yaw, float pitch, float roll,
                 const std::array<float, 3> &position);

  // The quick save: the camera angles and position, the directional and
  // spot light constants and the animation time, as a text archive
  // (demo/GloamviewQuicksave.cpp). An unbound light is written as zeros and
  // skipped on loading. Loading applies nothing unless all values were read.
  // Both throw what the stream or the archive throws.
  void SaveQuicksave(std::ostream &stream);
  void LoadQuicksave(std::istream &stream);
  // The F3 and F4 (and F10) file handling around them on
  // "Output/Quicksave.txt": a failure is logged as a warning and the frame
  // goes on; a failed save keeps the previous file.
  void StoreQuicksaveFile();
  void LoadQuicksaveFile();

protected:
  std::unique_ptr<CGloamviewSettingManager> m_pSettingManager;
  CInputBinding m_aBindings[ORVGI_COUNT];
  // Radians.
  float m_fYaw = 0.0f;
  float m_fPitch = 0.0f;
  float m_fRoll = 0.0f;
  std::array<float, 3> m_aPosition{0.0f, 2.0f, 0.0f};
  // Seconds.
  double m_dLastFrameTimeRefresh = 0.0;
  std::uint32_t m_nVideoFrame = 0;
  std::string m_videoPrefix;
  std::uint32_t m_nShadowMapHistoryIndex = 0;
  bool m_bWarned = false;
  // Frames stepped past the exit key, for the log's ending.
  std::uint64_t m_nFrame = 0;
  // F5 went down and its capture waits for a drawn frame: a frame that
  // rebuilds the tree (and this context with its input manager) or cannot
  // be drawn does not lose the press of a key that stays held.
  bool m_bScreenshotPending = false;

private:
  // The context of the camera's "ViewToWorldSpace" binding; null when the
  // camera or that binding is not bound.
  CContext *ViewToWorldSpaceContext() const;
  // Puts the sky's placement at the camera's position.
  void PlaceSky();

  // The stages of Step, in the order it runs them (GloamviewStep.cpp).
  void WarnAboutTheBackEnd();
  void FlyCamera(float dt);
  void RunDayNightCycle(float dt);
  void PlaceLights();
  // The settings text from the setting manager (unchanged text is not
  // marked changed).
  void RefreshSettingsText();
  // Empty until the frame timer has run for a second (no frame time is
  // shown before one was measured), then refreshed once a second.
  void RefreshFrameTimeText();
  void TakeScreenshotsAndShadowMaps();
  void CaptureVideoFrame();
  void StoreShadowMapHistory();
  // Replaces the three function libraries from their files; the old ones
  // stay, with a warning, when one of the files cannot be read.
  void ReloadShaderLibraries();
};

// True for the animation modes "Animated dragon" and "All animations".
bool IsTimeAnimated(const CGloamviewSettingManager &settingManager);

// Replaces a different text and marks the component changed; the same text
// changes nothing. A null component is ignored.
void SetStreamText(CInputStringStream *component, const std::string &text);

#endif
