// DemoDriver.cpp: the child process, the X events and the bounded waits.
#include "tests/demo/screenshot/DemoDriver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char **environ;

namespace demoshot {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Environment(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

std::string Tail(const std::string &text, std::size_t length) {
  return text.size() > length ? "..." + text.substr(text.size() - length)
                              : text;
}

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Runs a shell command (xdotool under timeout) and returns its output.
std::string Run(const std::string &command) {
  std::string output;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
      output += buffer;
    pclose(pipe);
  }
  return output;
}

// Whether a PNG file is written to its end: its last chunk, IEND, is there.
bool PngComplete(const fs::path &file) {
  static const unsigned char kEnd[12] = {0,   0,   0,    0,    'I',  'E',
                                         'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() < std::streamoff(sizeof kEnd))
    return false;
  in.seekg(-std::streamoff(sizeof kEnd), std::ios::end);
  unsigned char tail[sizeof kEnd] = {};
  in.read(reinterpret_cast<char *>(tail), sizeof tail);
  return in && std::equal(std::begin(tail), std::end(tail), kEnd);
}

} // namespace

SDemoPaths SDemoPaths::FromEnvironment() {
  SDemoPaths paths;
  paths.program = Environment("GV_DEMO_PROGRAM");
  paths.data = Environment("GV_DEMO_DATA");
  paths.sourceData = Environment("GV_DEMO_SOURCE_DATA");
  paths.references = Environment("GV_DEMO_REFERENCES");
  paths.failures = Environment("GV_DEMO_FAILURES");
  paths.xvfbScript = Environment("GV_XVFB_SCRIPT");
  return paths;
}

bool SDemoPaths::Complete() const {
  return !program.empty() && !data.empty() && !sourceData.empty() &&
         !xvfbScript.empty();
}

CXvfbServer::~CXvfbServer() {
  if (m_state.empty())
    return;
  Run("sh '" + m_script.string() + "' stop '" + m_state.string() +
      "' >/dev/null 2>&1");
  std::error_code ignored;
  fs::remove(m_state.string() + ".log", ignored);
}

std::string CXvfbServer::Start(const fs::path &script) {
  std::string pattern =
      (fs::temp_directory_path() / "gloamview-xvfb-XXXXXX").string();
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0)
    return "";
  close(descriptor);
  m_script = script;
  m_state = pattern;
  // A server only this test's clients can reach: a stray key of another
  // client on a shared display never reaches the program.
  Run("sh '" + script.string() + "' start '" + pattern +
      "' private >/dev/null 2>&1");
  std::ifstream state(m_state);
  std::string number;
  std::string pid;
  std::string authority;
  if (!(state >> number >> pid >> authority))
    return "";
  // The program, xdotool and this process's own connections use it.
  setenv("XAUTHORITY", authority.c_str(), 1);
  return ":" + number;
}

std::string ReadText(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ShowsIndices(const SScreenshotName &name, const SIndices &expected) {
  bool agrees = name.indices.size() == 24;
  for (const auto &[position, index] : expected)
    agrees = agrees && name.indices[position] == index;
  return agrees;
}

CDemoProgram::CDemoProgram(const SDemoPaths &paths, int backend)
    : m_paths(paths) {
  std::string pattern =
      (fs::temp_directory_path() / "gloamview-demo-XXXXXX").string();
  if (mkdtemp(pattern.data()))
    m_folder = pattern;
  // The prepared data, the shaders and a configuration of this run.
  fs::copy(paths.data, m_folder, fs::copy_options::recursive);
  for (const char *folder : {"Shaders", "ShaderIncludes"})
    fs::copy(paths.sourceData / folder, m_folder / folder,
             fs::copy_options::recursive);
  std::ifstream in(paths.sourceData / "ShadowSettings.cfg");
  std::ofstream out(m_folder / "ShadowSettings.cfg", std::ios::trunc);
  std::string line;
  while (std::getline(in, line))
    out << (line.rfind("backend", 0) == 0
                ? "backend = " + std::to_string(backend)
                : line)
        << "\n";
  // The program writes its captures here but creates no folder.
  for (const char *folder :
       {"ShadowScreenshots", "Output", "Video/Scene", "Video/ShadowMap"})
    fs::create_directories(m_folder / folder);
}

CDemoProgram::~CDemoProgram() {
  if (Running())
    Kill();
  if (m_display)
    XCloseDisplay(m_display);
  std::error_code ignored;
  if (!m_folder.empty())
    fs::remove_all(m_folder, ignored);
}

std::string CDemoProgram::Start(std::chrono::seconds limit) {
  m_started = Clock::now();
  const Clock::time_point deadline = m_started + limit;
  setenv("DISPLAY", m_paths.display.c_str(), 1);
  m_display = XOpenDisplay(m_paths.display.c_str());
  if (!m_display)
    return "cannot open the X display " + m_paths.display;
  // Keys are held for many seconds while slow frames go by: the server's
  // autorepeat would queue a press and a release every few milliseconds,
  // which the program reads frames late.
  XAutoRepeatOff(m_display);
  XSync(m_display, False);

  // The environment of the test (sanitizer options among it) and the
  // OpenGL executor, which draws real pixels.
  std::vector<std::string> variables;
  for (char **v = environ; *v; ++v)
    if (std::string(*v).rfind("GV_D3D_EXECUTOR=", 0) != 0)
      variables.emplace_back(*v);
  variables.emplace_back("GV_D3D_EXECUTOR=gl");
  std::vector<char *> envp;
  for (std::string &v : variables)
    envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, m_folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1,
                                   (m_folder / "stdout.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2,
                                   (m_folder / "stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = m_paths.program.string();
  char *argv[] = {program.data(), nullptr};
  const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr,
                                  argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    m_pid = -1;
    return "cannot start " + program;
  }

  // The window, found by its title while the program lives.
  while (!m_window && Clock::now() < deadline && Running()) {
    const std::string found =
        Run("DISPLAY=" + m_paths.display +
            " timeout 10 xdotool search --sync --name '^Window$' 2>/dev/null");
    m_window = std::strtoul(found.c_str(), nullptr, 10);
  }
  if (!m_window)
    return "no window appeared\n" + Diagnostics();
  // Without a window manager the focus is given by hand; the program's
  // keyboard reads nothing otherwise.
  Run("DISPLAY=" + m_paths.display + " timeout 10 xdotool windowfocus --sync " +
      std::to_string(m_window) + " 2>/dev/null");

  // The first screenshot marks the end of start-up, which compiles every
  // shader.
  while (Clock::now() < deadline && Running())
    if (Screenshot())
      return "";
  return "no screenshot before the time limit\n" + Diagnostics();
}

std::string CDemoProgram::StandardError() const {
  return ReadText(m_folder / "stderr.txt");
}

std::string CDemoProgram::Diagnostics() const {
  return "--- LogFile.txt ---\n" +
         Tail(ReadText(m_folder / "LogFile.txt"), 6000) +
         "\n--- standard error ---\n" + Tail(StandardError(), 6000);
}

double CDemoProgram::Elapsed() const {
  return std::chrono::duration<double>(Clock::now() - m_started).count();
}

void CDemoProgram::Key(const std::string &name, bool down) {
  if (down) {
    // The release must have been seen by a frame before the next press.
    const auto released = m_released.find(name);
    if (released != m_released.end()) {
      const Clock::time_point ready =
          released->second + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(
                                     std::max(0.1, 1.5 * m_frameSeconds)));
      std::this_thread::sleep_until(ready);
    }
  } else {
    m_released[name] = Clock::now();
  }
  const KeySym symbol = XStringToKeysym(name.c_str());
  const KeyCode code = XKeysymToKeycode(m_display, symbol);
  XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
  XSync(m_display, False);
}

void CDemoProgram::WaitFrames(int frames) {
  Sleep(std::max(0.1, frames * m_frameSeconds));
}

void CDemoProgram::Hold(const std::vector<std::string> &keys, int frames) {
  for (const std::string &key : keys)
    Key(key, true);
  WaitFrames(frames);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key)
    Key(*key, false);
}

bool CDemoProgram::PressUntil(const std::string &key,
                              const std::function<bool()> &answered,
                              std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  double period = std::max(0.2, 2.0 * m_frameSeconds);
  bool done = answered();
  while (!done && Clock::now() < deadline) {
    Key(key, true);
    const Clock::time_point up = std::min(
        deadline, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(period)));
    while (!(done = answered()) && Clock::now() < up)
      Sleep(0.05);
    Key(key, false);
    // Up for as long as it was down, so that a frame polls it up.
    if (!done)
      Sleep(period);
    done = done || answered();
    period = std::min(2.0 * period, 20.0);
  }
  return done;
}

std::vector<fs::path>
CDemoProgram::PressForNewFiles(const std::string &key,
                               const std::string &folder) {
  const std::set<fs::path> before = Files(folder);
  // Reading back and writing 1024 x 768 takes a few frames; a change of
  // settings recompiles shaders first.
  const Clock::time_point deadline =
      Clock::now() +
      std::chrono::milliseconds(60000 + int(20 * m_frameSeconds * 1000.0));
  double period = std::max(0.2, 2.0 * m_frameSeconds);
  std::vector<fs::path> added;
  while (added.empty() && Clock::now() < deadline && Running()) {
    Key(key, true);
    added = WaitForNewFiles(
        folder, before,
        std::chrono::milliseconds(int(std::min(
            period * 1000.0,
            std::chrono::duration<double, std::milli>(deadline - Clock::now())
                .count()))));
    Key(key, false);
    // Up for as long as it was down, so that a frame polls it up.
    if (added.empty())
      Sleep(period);
    period = std::min(2.0 * period, 20.0);
  }
  // Every frame that saw the key down may write a file of its own name
  // again, and the last of them may still be writing when the key comes
  // up: other files than PNGs (whose names tell the frames apart) count
  // as written once two readings some frames apart agree.
  for (const fs::path &file : added) {
    if (file.extension() == ".png")
      continue;
    std::string last = ReadText(file);
    for (const Clock::time_point settle =
             Clock::now() + std::chrono::seconds(20);
         Clock::now() < settle;) {
      Sleep(std::max(0.3, 3.0 * m_frameSeconds));
      std::string again = ReadText(file);
      if (!again.empty() && again == last)
        break;
      last = std::move(again);
    }
  }
  return added;
}

std::optional<SCapture>
CDemoProgram::SelectAndConfirm(const std::string &letter, unsigned index,
                               unsigned shown) {
  const std::size_t position = std::string(kHotkeys).find(letter);
  if (position == std::string::npos)
    return std::nullopt;
  std::vector<std::string> keys = {letter};
  if (index >= 10)
    keys.push_back("Shift_L");
  keys.push_back(std::to_string((index + 1) % 10));
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Held while the screenshots confirm it. A screenshot asked for in
    // the frame that sees the press shows the state before it, since
    // captures precede settings: F5 follows two frames later.
    for (const std::string &key : keys)
      Key(key, true);
    WaitFrames(2);
    std::optional<SCapture> capture =
        CaptureWhen({{unsigned(position), shown}});
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      Key(*key, false);
    if (capture)
      return capture;
  }
  return std::nullopt;
}

void CDemoProgram::MoveMouse(int dx, int dy) {
  XTestFakeRelativeMotionEvent(m_display, dx, dy, CurrentTime);
  XSync(m_display, False);
}

void CDemoProgram::Button(int button, bool down) {
  XTestFakeButtonEvent(m_display, unsigned(button), down ? True : False,
                       CurrentTime);
  XSync(m_display, False);
}

std::set<fs::path> CaptureFiles(const fs::path &folder) {
  std::set<fs::path> files;
  std::error_code ignored;
  for (const auto &entry : fs::directory_iterator(folder, ignored))
    if (entry.path().extension() != ".tmp")
      files.insert(entry.path());
  return files;
}

std::vector<fs::path> WaitForNewFiles(const fs::path &folder,
                                      const std::set<fs::path> &before,
                                      std::chrono::milliseconds limit,
                                      const std::function<bool()> &running) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::vector<fs::path> added;
  do {
    for (const fs::path &file : CaptureFiles(folder))
      if (!before.count(file))
        added.push_back(file);
    if (!added.empty()) {
      // The program renames a capture into place once written, but a file
      // of another writer may still grow: wait until each PNG ends in its
      // last chunk and other files hold their size (for up to ten seconds,
      // whatever the limit).
      const bool png =
          std::all_of(added.begin(), added.end(), [](const fs::path &file) {
            return file.extension() == ".png";
          });
      const Clock::time_point written = Clock::now() + std::chrono::seconds(10);
      std::uintmax_t size = 0, last = 1;
      while (Clock::now() < written) {
        if (png && std::all_of(added.begin(), added.end(), PngComplete))
          break;
        if (!png && size == last)
          break;
        last = size;
        Sleep(png ? 0.02 : 0.2);
        std::error_code ignored;
        size = 0;
        for (const fs::path &file : added)
          size += fs::file_size(file, ignored);
      }
      return added;
    }
    Sleep(0.05);
  } while (Clock::now() < deadline && running());
  return added;
}

std::set<fs::path> CDemoProgram::Files(const std::string &folder) const {
  return CaptureFiles(m_folder / folder);
}

std::vector<fs::path>
CDemoProgram::WaitForNewFiles(const std::string &folder,
                              const std::set<fs::path> &before,
                              std::chrono::milliseconds limit) {
  return demoshot::WaitForNewFiles(m_folder / folder, before, limit,
                                   [this] { return Running(); });
}

std::optional<SCapture> CDemoProgram::Screenshot() {
  const std::vector<fs::path> added =
      PressForNewFiles("F5", "ShadowScreenshots");
  if (added.empty())
    return std::nullopt;
  SCapture capture;
  const fs::path written = *std::max_element(added.begin(), added.end());
  const auto name = ParseScreenshotName(written.filename().string());
  if (!name)
    return std::nullopt;
  // Moved aside: two screenshots of one state within a second have the
  // same name, and the second must count as a new file.
  fs::create_directories(m_folder / "Taken");
  capture.file =
      m_folder / "Taken" /
      (std::to_string(++m_screenshots) + "_" + written.filename().string());
  std::error_code moved;
  fs::rename(written, capture.file, moved);
  if (moved)
    return std::nullopt;
  capture.name = *name;
  capture.image = ReadImage(capture.file);
  m_frameSeconds = std::clamp(name->frameMilliseconds / 1000.0, 0.05, 5.0);
  std::printf("[%7.1f s] %s\n", Elapsed(), written.filename().c_str());
  std::fflush(stdout);
  return capture;
}

std::optional<SCapture> CDemoProgram::CaptureWhen(const SIndices &expected,
                                                  bool settle) {
  for (int attempt = 0; attempt < 4 && Running(); ++attempt) {
    std::optional<SCapture> capture = Screenshot();
    if (!capture)
      continue;
    if (!ShowsIndices(capture->name, expected))
      continue;
    if (!settle)
      return capture;
    WaitFrames(5);
    return Screenshot();
  }
  return std::nullopt;
}

SImage CDemoProgram::WindowPixels() {
  SImage image;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(m_display, m_window, &attributes))
    return image;
  XImage *shown = XGetImage(m_display, m_window, 0, 0, attributes.width,
                            attributes.height, AllPlanes, ZPixmap);
  if (!shown)
    return image;
  image.width = attributes.width;
  image.height = attributes.height;
  image.rgb.resize(std::size_t(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const unsigned long pixel = XGetPixel(shown, x, y);
      float *p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
      p[0] = float((pixel & shown->red_mask) >> 16) / 255.0f;
      p[1] = float((pixel & shown->green_mask) >> 8) / 255.0f;
      p[2] = float(pixel & shown->blue_mask) / 255.0f;
    }
  XDestroyImage(shown);
  return image;
}

std::string CDemoProgram::WindowTitle() {
  char *name = nullptr;
  std::string title;
  if (XFetchName(m_display, m_window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

std::pair<int, int> CDemoProgram::WindowSize() {
  XWindowAttributes attributes{};
  XGetWindowAttributes(m_display, m_window, &attributes);
  return {attributes.width, attributes.height};
}

void CDemoProgram::CloseWindow() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = m_window;
  event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(m_display, m_window, False, NoEventMask, &event);
  XSync(m_display, False);
}

void CDemoProgram::DestroyWindow() {
  XDestroyWindow(m_display, m_window);
  XSync(m_display, False);
}

bool CDemoProgram::Running() {
  if (m_pid <= 0)
    return false;
  int status = 0;
  const pid_t done = waitpid(m_pid, &status, WNOHANG);
  if (done == 0)
    return true;
  m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  m_pid = -1;
  return false;
}

int CDemoProgram::WaitForExit(std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (Running() && Clock::now() < deadline)
    Sleep(0.1);
  if (Running()) {
    Kill();
    return -1;
  }
  return m_status;
}

void CDemoProgram::Kill() {
  if (m_pid <= 0)
    return;
  kill(m_pid, SIGKILL);
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_pid = -1;
  m_status = -1;
}

} // namespace demoshot
