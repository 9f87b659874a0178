// HeadlessDemo.h: the demonstration as its program runs it, on the headless
// window system: its own tree built in a working folder that the content
// script prepared, stepped frame by frame, its options selected through its
// setting manager. Used by the benchmarks and by the tests that judge the
// frames of the sample scenes.
#ifndef GV_TESTS_DEMO_SUPPORT_HEADLESSDEMO_H
#define GV_TESTS_DEMO_SUPPORT_HEADLESSDEMO_H

#include "library/TechniqueTable.h"

#include "platform/testing.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CGloamviewContext;
class CGloamviewData;

namespace benchgl {
class CGlFrame;
}

namespace demotest {

// The options a frame runs with: these, the HUD off, and every other
// setting at its default (the start camera, no animation).
struct SDemoOptions {
  std::string Environment = "Harbour";
  ORV_SHADOW_MAPPING_TECHNIQUE Technique = ORVSMT_HAMBURGER_4_MOMENTS;
  std::uint32_t Antialiasing = 4;
  std::uint32_t Kernel = 9;
  ORV_SCATTERING_INTEGRATION_TECHNIQUE Scattering = ORVSIT_DISABLED;
};

// Runs tools/prepare-data.sh with this build's content generator into the
// folder (which does nothing when the folder is current) and copies the
// function libraries, include files and settings file of data/ into it.
// Returns why the folder could not be prepared; empty when it was.
std::string PrepareDemoFolder(const std::filesystem::path &folder);

// The tree of one process at a time: the window class of "/Engine/Window"
// exists once.
class CHeadlessDemo {
public:
  // Makes the prepared folder the working directory, opens "LogFile.txt"
  // there, sets the back end of its "ShadowSettings.cfg" (Direct3D 11 or
  // Direct3D 9), selects the headless window system, unpaced presents and
  // the executor, then starts up as the program does (output folders, the
  // tree and the CPU functions in one update scope) without entering the
  // run loop.
  CHeadlessDemo(const std::filesystem::path &folder,
                platform::testing::D3DExecutor executor,
                bool direct3D11 = true);
  // Deletes the tree and restores the working directory, the window
  // system, the executor selection, present pacing and the logger's
  // message-box threshold.
  ~CHeadlessDemo();
  CHeadlessDemo(const CHeadlessDemo &) = delete;
  CHeadlessDemo &operator=(const CHeadlessDemo &) = delete;

  // Why the demonstration cannot go on; empty while it can.
  const std::string &Error() const { return m_error; }

  // Selects, with the change applied, each option of the setting manager
  // that differs from `options`, all in one update scope as a frame's
  // settings stage selects them; the shaders compile when it closes.
  // False (with the error set) when an option is missing or a selection
  // fails.
  bool Select(const SDemoOptions &options);
  // One frame of the program; false (with the error set) when it fails.
  bool Step();
  // Frames with the keys (DirectInput codes) held, as the program's user
  // holds them over its window: down before the first, up after the last.
  // False (with the error set) when a frame fails.
  bool StepWithKeys(const std::vector<unsigned> &keys, unsigned frames = 1);
  // Puts the camera at the position, turned by yaw and pitch (radians), as
  // flying there would; the next frame draws from it. False (with the
  // error set) without an application context.
  bool PlaceCamera(float yaw, float pitch,
                   const std::array<float, 3> &position);
  // Sets the phase function times albedo of the medium
  // "/World/ParticipatingMedia" in every channel; the next frame scatters
  // with it. False (with the error set) without that medium.
  bool SetPhaseTimesAlbedo(float value);
  // The frame the device presented last, 8 bits a channel, red, green,
  // blue and alpha, rows from the top; false before the first present.
  bool PresentedImage(std::vector<std::uint8_t> &rgba, unsigned &width,
                      unsigned &height);
  // What the Direct3D 11 device's executor has counted so far; false on
  // another device.
  bool ExecutorCounters(platform::testing::SD3DExecutorCounters &counters);
  // One frame of the program on the GL executor with its OpenGL calls
  // captured, the capture's replay checked once; null with `error` set when
  // it cannot be had. A frame that did what a replay cannot repeat is
  // followed by another, up to three. Defined with the capture, which only
  // the benchmarks link.
  std::unique_ptr<benchgl::CGlFrame> CaptureStep(std::string &error);
  // The error lines and the warning lines of the log so far.
  std::vector<std::string> LoggedErrors() const;
  std::vector<std::string> LoggedWarnings() const;

private:
  // The lines of the log so far that start with `prefix`.
  static std::vector<std::string> LoggedLines(const char *prefix);
  // The application context of "/Engine/Application", found afresh: a
  // frame or a selection may compile it again.
  CGloamviewContext *Context();
  bool Fail(const std::string &error);

  std::filesystem::path m_previous;
  std::unique_ptr<CGloamviewData> m_pData;
  platform::testing::D3DExecutor m_previousExecutor;
  int m_nPreviousBoxThreshold;
  std::string m_error;
};

} // namespace demotest

#endif
