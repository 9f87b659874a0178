// X11Backend.cpp: windows on an X display through Xlib. The X window of a
// layer window is its client area; events are read only when some are
// pending, so a frame costs no round trip.
#include "platform/src/win32/Backend.h"
#include "platform/src/win32/KeyMap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace platform::win32 {

namespace {

std::atomic<unsigned long> g_errorCount{0};

// X errors (BadWindow after a window died, BadMatch, ...) are recorded and
// never end the process.
int RecordXError(::Display *, XErrorEvent *) {
  ++g_errorCount;
  return 0;
}

// A lost connection is reported by the backend's next Poll; Xlib's own
// handler would print its text and end the process.
int IgnoreIOError(::Display *) { return 0; }

// Called after the handler above instead of Xlib's exit: the connection is
// marked lost and every later call on it does nothing.
void MarkLost(::Display *, void *lost) {
  *static_cast<std::atomic<bool> *>(lost) = true;
}

constexpr long kTopLevelEvents =
    KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
    PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
    KeymapStateMask | StructureNotifyMask;
// Input events of children reach the top-level window by propagation.
constexpr long kChildEvents = StructureNotifyMask;

constexpr auto kMapTimeout = std::chrono::seconds(2);

// Xft.dpi from the server's resource string, or 0.
int XftDpi(::Display *display) {
  const char *resources = XResourceManagerString(display);
  if (!resources)
    return 0;
  const char *key = "Xft.dpi:";
  for (const char *line = resources; line && *line;) {
    if (std::strncmp(line, key, std::strlen(key)) == 0) {
      double dpi = std::strtod(line + std::strlen(key), nullptr);
      if (dpi >= 1.0 && dpi <= 10000.0)
        return static_cast<int>(std::lround(dpi));
      return 0;
    }
    line = std::strchr(line, '\n');
    if (line)
      ++line;
  }
  return 0;
}

// The text of the last refusal of a display, "" when the last display
// opened or no server answered.
std::mutex g_refusalMutex;
std::string g_refusal;

// Opens the display with standard error caught: a server that refuses the
// connection sends its reason, which libxcb writes straight to descriptor
// 2 (no Xlib handler reaches it) and Xlib follows with a line break. What
// was written meanwhile becomes the refusal's text when the display did
// not open, and goes on to standard error when it did.
::Display *OpenDisplayCatchingItsWords(const char *name,
                                       std::string *words) {
  std::fflush(stderr);
  const int caught = ::memfd_create("gv-x11-open", MFD_CLOEXEC);
  const int saved = caught >= 0 ? ::fcntl(2, F_DUPFD_CLOEXEC, 3) : -1;
  if (saved < 0 || ::dup2(caught, 2) < 0) {
    if (saved >= 0)
      ::close(saved);
    if (caught >= 0)
      ::close(caught);
    return XOpenDisplay(name);
  }
  ::Display *display = XOpenDisplay(name);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text(4096, '\0');
  const ssize_t got = ::pread(caught, text.data(), text.size(), 0);
  ::close(caught);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  if (display) {
    if (!text.empty() && ::write(2, text.data(), text.size()) < 0) {
    }
    return display;
  }
  // One line: the server's words without their line breaks and padding.
  std::string line;
  for (const char c : text)
    if (c == '\n' || c == '\r' || c == '\0')
      line += ' ';
    else
      line += c;
  const auto first = line.find_first_not_of(' ');
  const auto last = line.find_last_not_of(' ');
  *words = first == std::string::npos ? std::string()
                                      : line.substr(first, last - first + 1);
  return nullptr;
}

class X11Backend final : public Backend {
public:
  explicit X11Backend(::Display *display) : m_display(display) {
    XSetIOErrorExitHandler(m_display, MarkLost, &m_lost);
    const char *name = DisplayString(m_display);
    m_name = name ? name : "";
    m_screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, m_screen);
    m_wmProtocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_wmDeleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    // Held keys send one press and one release, not a stream of pairs.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(m_display, True, &supported);
    m_dpi = XftDpi(m_display);
    if (m_dpi == 0)
      m_dpi = 96;
  }

  ~X11Backend() override { XCloseDisplay(m_display); }

  bool IsX11() const override { return true; }

  bool CreateNative(unsigned long parent, const RECT &client,
                    const std::string &title, bool resizable,
                    unsigned long *native) override {
    if (m_lost)
      return false;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(m_display, m_screen);
    attributes.event_mask = parent ? kChildEvents : kTopLevelEvents;
    const unsigned width = ClampedExtent(client.right - client.left);
    const unsigned height = ClampedExtent(client.bottom - client.top);
    ::Window window =
        XCreateWindow(m_display, parent ? parent : m_root, client.left,
                      client.top, width, height, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    if (!window)
      return false;
    if (!parent) {
      XStoreName(m_display, window, title.c_str());
      XSetWMProtocols(m_display, window, &m_wmDeleteWindow, 1);
      SetSizeHints(window, client, resizable);
    }
    XFlush(m_display);
    *native = window;
    return true;
  }

  bool ShowNative(unsigned long native, bool topLevel) override {
    XMapWindow(m_display, native);
    XFlush(m_display);
    if (!topLevel)
      return false;
    // Focusing a window that is not yet viewable fails with BadMatch.
    if (!WaitForMap(native))
      return false;
    // Focus events from before this request describe an older state.
    m_focusSerial = NextRequest(m_display);
    XSetInputFocus(m_display, native, RevertToParent, CurrentTime);
    // Processed before the window counts as the foreground one: another
    // client's focus request made after this call must come after it.
    XSync(m_display, False);
    return true;
  }

  void DestroyNative(unsigned long native) override {
    if (!native)
      return;
    m_reparented.erase(native);
    XDestroyWindow(m_display, native);
    XFlush(m_display);
  }

  void PlaceNative(unsigned long native, const RECT &client) override {
    if (!native)
      return;
    XMoveResizeWindow(m_display, native, client.left, client.top,
                      ClampedExtent(client.right - client.left),
                      ClampedExtent(client.bottom - client.top));
    XFlush(m_display);
  }

  void Poll(EventSink &sink) override {
    // XPending flushes and reads what has arrived; it never waits.
    while (!m_lost && XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
      Handle(event, sink);
    }
    // Told once, whichever call found the connection broken.
    if (m_lost && !m_lostReported) {
      m_lostReported = true;
      sink.OnDisplayLost(m_name);
    }
  }

  bool QueryPointer(int *x, int *y) override {
    if (m_lost)
      return false;
    ::Window root = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned mask = 0;
    // False when the pointer is on another screen of the display.
    return XQueryPointer(m_display, m_root, &root, &child, x, y, &windowX,
                         &windowY, &mask) != False;
  }

  bool ScreenToNative(unsigned long native, int x, int y, int *nativeX,
                      int *nativeY) override {
    ::Window child = 0;
    return native && XTranslateCoordinates(m_display, m_root, native, x, y,
                                           nativeX, nativeY, &child) != False;
  }

  int ScreenWidth() const override { return DisplayWidth(m_display, m_screen); }
  int ScreenHeight() const override {
    return DisplayHeight(m_display, m_screen);
  }
  int DotsPerInch() const override { return m_dpi; }
  _XDisplay *Display() const override { return m_display; }

private:
  static unsigned ClampedExtent(LONG extent) {
    return static_cast<unsigned>(std::clamp<LONG>(extent, 1, 32767));
  }

  void SetSizeHints(::Window window, const RECT &client, bool resizable) {
    XSizeHints *hints = XAllocSizeHints();
    if (!hints)
      return;
    hints->flags = USPosition | USSize;
    hints->x = client.left;
    hints->y = client.top;
    hints->width = ClampedExtent(client.right - client.left);
    hints->height = ClampedExtent(client.bottom - client.top);
    if (!resizable) {
      hints->flags |= PMinSize | PMaxSize;
      hints->min_width = hints->max_width = hints->width;
      hints->min_height = hints->max_height = hints->height;
    }
    XSetWMNormalHints(m_display, window, hints);
    XFree(hints);
  }

  // Waits, bounded, for the MapNotify of `window`; other events stay queued.
  bool WaitForMap(::Window window) {
    const auto deadline = std::chrono::steady_clock::now() + kMapTimeout;
    XEvent event;
    while (!XCheckTypedWindowEvent(m_display, window, MapNotify, &event)) {
      if (m_lost)
        return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return false;
      pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
    return true;
  }

  void Handle(XEvent &event, EventSink &sink) {
    switch (event.type) {
    case KeyPress:
    case KeyRelease: {
      // The unshifted keysym names the key whatever the modifiers.
      KeySym keysym = XkbKeycodeToKeysym(
          m_display, static_cast<KeyCode>(event.xkey.keycode), 0, 0);
      if (unsigned dik = DikFromKeysym(keysym))
        sink.OnKey(dik, event.type == KeyPress);
      break;
    }
    case KeymapNotify:
      sink.OnKeyboardState(KeysDown(event.xkeymap.key_vector));
      break;
    case ButtonPress:
    case ButtonRelease:
      HandleButton(event.xbutton, sink);
      break;
    case MotionNotify:
      Pointer(event.xmotion.x_root, event.xmotion.y_root, sink);
      break;
    case EnterNotify:
      Pointer(event.xcrossing.x_root, event.xcrossing.y_root, sink);
      break;
    case LeaveNotify:
      // Leaving for a child window keeps the pointer in sight.
      if (event.xcrossing.detail != NotifyInferior &&
          event.xcrossing.mode == NotifyNormal)
        m_havePointer = false;
      break;
    case FocusIn:
      if (event.xfocus.detail == NotifyPointer ||
          event.xfocus.serial < m_focusSerial)
        break;
      if (HWND window = sink.WindowFromNative(event.xfocus.window))
        sink.OnFocusGained(window);
      break;
    case FocusOut:
      if (event.xfocus.detail == NotifyPointer ||
          event.xfocus.detail == NotifyInferior ||
          event.xfocus.serial < m_focusSerial)
        break;
      if (HWND window = sink.WindowFromNative(event.xfocus.window)) {
        sink.OnFocusLost(window);
        // Key releases no longer reach us; KeymapNotify restores the state
        // when the focus comes back.
        sink.OnKeyboardState({});
      }
      break;
    case ConfigureNotify:
      HandleConfigure(event.xconfigure, sink);
      break;
    case ReparentNotify:
      if (event.xreparent.parent == m_root)
        m_reparented.erase(event.xreparent.window);
      else
        m_reparented.insert(event.xreparent.window);
      break;
    case ClientMessage:
      if (event.xclient.message_type == m_wmProtocols &&
          event.xclient.format == 32 &&
          static_cast<Atom>(event.xclient.data.l[0]) == m_wmDeleteWindow)
        if (HWND window = sink.WindowFromNative(event.xclient.window))
          sink.OnCloseRequest(window);
      break;
    case DestroyNotify:
      // Windows destroyed by the layer are forgotten before their
      // notification arrives: a window still known was destroyed by
      // another client.
      if (event.xdestroywindow.window == event.xdestroywindow.event) {
        m_reparented.erase(event.xdestroywindow.window);
        if (HWND window = sink.WindowFromNative(event.xdestroywindow.window))
          sink.OnNativeDestroyed(window);
      }
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(&event.xmapping);
      break;
    default:
      break;
    }
  }

  std::array<bool, 256> KeysDown(const char *vector) {
    std::array<bool, 256> down{};
    for (int keycode = 8; keycode < 256; ++keycode) {
      if (!(vector[keycode / 8] & (1 << (keycode % 8))))
        continue;
      KeySym keysym =
          XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(keycode), 0, 0);
      if (unsigned dik = DikFromKeysym(keysym))
        down[dik] = true;
    }
    return down;
  }

  void HandleButton(const XButtonEvent &event, EventSink &sink) {
    const bool down = event.type == ButtonPress;
    switch (event.button) {
    case 1:
      sink.OnButton(0, down);
      break;
    case 3:
      sink.OnButton(1, down);
      break;
    case 2:
      sink.OnButton(2, down);
      break;
    case 8:
      sink.OnButton(3, down);
      break;
    case 9:
      sink.OnButton(4, down);
      break;
    case 4:
      if (down)
        sink.OnWheel(1);
      break;
    case 5:
      if (down)
        sink.OnWheel(-1);
      break;
    default:
      break;
    }
  }

  // The first position seen after the pointer came in gives no delta.
  void Pointer(int x, int y, EventSink &sink) {
    if (m_havePointer && (x != m_pointerX || y != m_pointerY))
      sink.OnPointerMotion(x - m_pointerX, y - m_pointerY);
    else if (!m_havePointer)
      sink.OnPointerPosition(x, y);
    m_pointerX = x;
    m_pointerY = y;
    m_havePointer = true;
  }

  void HandleConfigure(const XConfigureEvent &event, EventSink &sink) {
    HWND window = sink.WindowFromNative(event.window);
    if (!window)
      return;
    // A window manager's frame makes real events relative to the frame;
    // only synthetic ones then carry screen coordinates.
    if (event.send_event || !m_reparented.count(event.window))
      sink.OnClientMoved(window, event.x, event.y);
    sink.OnClientResized(window, event.width, event.height);
  }

  ::Display *m_display;
  std::string m_name;
  std::atomic<bool> m_lost{false};
  bool m_lostReported = false;
  int m_screen = 0;
  ::Window m_root = 0;
  Atom m_wmProtocols = 0;
  Atom m_wmDeleteWindow = 0;
  int m_dpi = 96;
  unsigned long m_focusSerial = 0;
  bool m_havePointer = false;
  int m_pointerX = 0;
  int m_pointerY = 0;
  std::set<unsigned long> m_reparented;
};

} // namespace

std::unique_ptr<Backend> OpenX11Backend(const char *name) {
  // The handlers are in place before the first connection, so that Xlib's
  // own, which print and end the process, never run.
  XSetErrorHandler(RecordXError);
  XSetIOErrorHandler(IgnoreIOError);
  std::string refusal;
  ::Display *display = OpenDisplayCatchingItsWords(name, &refusal);
  {
    const std::lock_guard<std::mutex> lock(g_refusalMutex);
    g_refusal = refusal;
  }
  if (!display)
    return nullptr;
  return std::make_unique<X11Backend>(display);
}

std::string X11Refusal() {
  const std::lock_guard<std::mutex> lock(g_refusalMutex);
  return g_refusal;
}

unsigned long X11ErrorCount() { return g_errorCount; }

} // namespace platform::win32
