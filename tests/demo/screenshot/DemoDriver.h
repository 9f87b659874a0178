// DemoDriver.h: runs the demonstration program as a child process on the
// Xvfb server of the CTest fixture, in a working folder of its own, and
// acts as its user: real X key and pointer events, screenshots by F5, the
// window's pixels by XGetImage. Every wait is bounded; a program that does
// not answer is killed by its process id.
#ifndef GV_TESTS_DEMO_SCREENSHOT_DEMODRIVER_H
#define GV_TESTS_DEMO_SCREENSHOT_DEMODRIVER_H

#include "tests/demo/screenshot/ScreenshotJudge.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct _XDisplay;

namespace demoshot {

// The folders and files the tests need, from the environment CTest gives
// them; empty when a test runs outside CTest.
struct SDemoPaths {
  std::filesystem::path program;    // GV_DEMO_PROGRAM
  std::filesystem::path data;       // GV_DEMO_DATA, prepared by the fixture
  std::filesystem::path sourceData; // GV_DEMO_SOURCE_DATA: shaders, config
  std::filesystem::path references; // GV_DEMO_REFERENCES
  std::filesystem::path failures;   // GV_DEMO_FAILURES
  std::filesystem::path xvfbScript; // GV_XVFB_SCRIPT: starts and stops Xvfb
  std::string display;              // of the test's own server
  static SDemoPaths FromEnvironment();
  bool Complete() const;
};

// An Xvfb server of one test, started through the X11 tests' script and
// stopped by its process id, so that tests run side by side.
class CXvfbServer {
public:
  CXvfbServer() = default;
  ~CXvfbServer();
  CXvfbServer(const CXvfbServer &) = delete;
  CXvfbServer &operator=(const CXvfbServer &) = delete;
  // The display (":N"), or an empty string when the server did not start
  // or is not the test's own. The server takes only clients with its
  // cookie, whose file XAUTHORITY names from then on.
  std::string Start(const std::filesystem::path &script);

private:
  std::filesystem::path m_script;
  std::filesystem::path m_state;
};

// A screenshot written by F5: its file, its parsed name and its pixels.
struct SCapture {
  std::filesystem::path file;
  SScreenshotName name;
  SImage image;
};

// A whole file as text; empty when it cannot be read.
std::string ReadText(const std::filesystem::path &file);

// The files of `folder` as the program's user sees them: without the
// temporary files ("<name>.<pid>.<n>.tmp") that the program writes a capture
// into beside its place and renames once whole, which a listing can catch
// in between.
std::set<std::filesystem::path>
CaptureFiles(const std::filesystem::path &folder);
// New files of `folder` (as CaptureFiles lists them) that were not in
// `before`, waiting up to `limit` for at least one while `running` holds; a
// PNG is returned once it ends in its last chunk, another file once its
// size holds (for up to ten seconds, whatever the limit).
std::vector<std::filesystem::path>
WaitForNewFiles(const std::filesystem::path &folder,
                const std::set<std::filesystem::path> &before,
                std::chrono::milliseconds limit,
                const std::function<bool()> &running);

// Expected option indices: setting position to index.
using SIndices = std::map<unsigned, unsigned>;
// The name lists 24 indices and holds every expected one.
bool ShowsIndices(const SScreenshotName &name, const SIndices &expected);

class CDemoProgram {
public:
  // Prepares the working folder; `backend` goes into "ShadowSettings.cfg"
  // (1: Direct3D 11, 0: Direct3D 9).
  CDemoProgram(const SDemoPaths &paths, int backend);
  ~CDemoProgram();
  CDemoProgram(const CDemoProgram &) = delete;
  CDemoProgram &operator=(const CDemoProgram &) = delete;

  // Starts the program and waits for its window and its first frame; an
  // empty string on success, else what went wrong with the diagnostics.
  std::string Start(std::chrono::seconds limit = std::chrono::seconds(420));
  const std::filesystem::path &Folder() const { return m_folder; }
  unsigned long Window() const { return m_window; }
  _XDisplay *Display() const { return m_display; }
  // The program's log file and the end of its standard error, for a
  // failure message.
  std::string Diagnostics() const;

  // Keys by X keysym name ("t", "1", "Shift_L", "F5", "Escape"). A key
  // pressed again soon after its release waits until a frame has seen it
  // up. Hold presses them in order, waits `frames` frames (at least
  // 100 ms) and releases them in reverse order.
  void Key(const std::string &name, bool down);
  void Hold(const std::vector<std::string> &keys, int frames = 3);
  // Holds `key` until `answered` holds (polled every 50 ms) or `limit` has
  // passed, and returns whether it held. A press the program did not see
  // (it reads the keyboard's state once per frame, and a frame may take
  // many seconds) is released and made again, with growing intervals.
  bool PressUntil(const std::string &key, const std::function<bool()> &answered,
                  std::chrono::seconds limit);
  // Holds `key` until new files appear below `folder` and returns them.
  // The program polls its keys once per frame and a frame may take many
  // seconds: a press it did not see as a press is released and made again,
  // with growing intervals, up to the bounded wait. Files other than PNGs
  // are returned once they hold still after the key is up.
  std::vector<std::filesystem::path>
  PressForNewFiles(const std::string &key, const std::string &folder);
  // Selects option `index` of the setting whose hotkey is `letter`: holds
  // the letter (and left Shift for 10 and up) and the digit while
  // screenshots are taken until the name shows `shown` at the setting's
  // position (pressing once more if the press was not seen); the capture,
  // or nothing after the bounded attempts.
  std::optional<SCapture> SelectAndConfirm(const std::string &letter,
                                           unsigned index, unsigned shown);
  void MoveMouse(int dx, int dy);
  void Button(int button, bool down);
  // Waits for `frames` frames.
  void WaitFrames(int frames);

  // Presses F5 and waits for the new screenshot.
  std::optional<SCapture> Screenshot();
  // Screenshots until the indices in the name hold `expected` (bounded
  // attempts, the program needs frames to compile a change); then, with
  // `settle`, waits five frames and takes the capture that is returned.
  std::optional<SCapture> CaptureWhen(const SIndices &expected,
                                      bool settle = false);
  // The files below `folder` (relative to the working folder), and the
  // new ones that were not in `before`, waiting up to `limit` for at least
  // one (CaptureFiles, WaitForNewFiles).
  std::set<std::filesystem::path> Files(const std::string &folder) const;
  std::vector<std::filesystem::path>
  WaitForNewFiles(const std::string &folder,
                  const std::set<std::filesystem::path> &before,
                  std::chrono::milliseconds limit);

  // The window's client area as the X server shows it.
  SImage WindowPixels();
  // The window's title and client size.
  std::string WindowTitle();
  std::pair<int, int> WindowSize();
  // Closes the window as a window manager would (WM_DELETE_WINDOW).
  void CloseWindow();
  // Destroys the window from this connection, as another client does
  // (`xdotool windowclose`).
  void DestroyWindow();

  bool Running();
  // Waits for the program's exit; its exit status, or -1 after the limit
  // (the program is then killed).
  int WaitForExit(std::chrono::seconds limit);
  // The seconds a frame takes, from the last screenshot name.
  double FrameSeconds() const { return m_frameSeconds; }
  std::string StandardError() const;

  // Seconds since the program started, for the test's log.
  double Elapsed() const;

private:
  void Kill();

  SDemoPaths m_paths;
  std::filesystem::path m_folder;
  pid_t m_pid = -1;
  int m_status = -1;
  _XDisplay *m_display = nullptr;
  unsigned long m_window = 0;
  double m_frameSeconds = 2.0;
  unsigned m_screenshots = 0;
  std::chrono::steady_clock::time_point m_started;
  // When each key was last released: a press follows its release only
  // after a frame has polled the key up.
  std::map<std::string, std::chrono::steady_clock::time_point> m_released;
};

// The hotkey letters of the settings in the order of the screenshot name.
inline constexpr const char *kHotkeys = "mhesftorqakjdvpcbxnwgilu";

// Positions of the settings in the screenshot name.
enum ESetting : unsigned {
  kSubmenu = 0,
  kHud = 1,
  kEnvironment = 2,
  kHardPreset = 3,
  kSoftPreset = 4,
  kTechnique = 5,
  kTranslucent = 6,
  kResolution = 7,
  kQuantization = 8,
  kAntialiasing = 9,
  kKernel = 10,
  kInterpolation = 11,
  kDepthBias = 12,
  kMomentBias = 13,
  kScatteringPreset = 14,
  kScattering = 15,
  kScatteringQuantization = 16,
  kSampling = 17,
  kScatteringMomentBias = 18,
  kThreadGroupSize = 20,
  kAnimation = 21,
  kShaderOutput = 23,
};

} // namespace demoshot

#endif
