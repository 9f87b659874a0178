// X11Presenter.cpp: puts frames into X windows.
//
// Each window keeps what its presents need: a GC, the scaling tables, and
// its images, made at the first present and again when the client size
// changes, freed when the window is destroyed or the display closes. Where
// the server offers MIT-SHM and lets this client attach, frames go through
// two shared-memory segments in turn (XShmPutImage), so the server reads
// the pixels without a copy through the socket and a frame never writes a
// segment the server may still read; otherwise through XPutImage. X errors
// go to the layer's recording error handler, except those of the attach
// probe, which only decide the fallback.
#include "platform/src/dxgi/X11Presenter.h"

#include "platform/src/dxgi/PixelPacker.h"
#include "platform/src/win32/WindowAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace platform::dxgi {
namespace {

bool g_sharedMemoryAllowed = true;

// One shared-memory image and whether the server may still read it.
struct SSegment {
  XImage *image = nullptr;
  XShmSegmentInfo info{};
  bool busy = false;
};

// What the presents into one window keep between frames.
struct SWindowImages {
  Display *display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  int width = 0; // the client size the images are made for
  int height = 0;
  bool shared = false;
  SSegment segments[2];
  unsigned next = 0;
  XImage *plain = nullptr; // the XPutImage fallback
  std::vector<char> plainPixels;
  // Nearest mapping for a source of tableWidth x tableHeight.
  UINT tableWidth = 0;
  UINT tableHeight = 0;
  std::vector<std::uint32_t> columns;
  std::vector<std::uint32_t> rows;
};

int g_probeErrors = 0;

int CountProbeError(Display *, XErrorEvent *) {
  ++g_probeErrors;
  return 0;
}

SPixelFormat FormatOf(Visual *visual, const XImage *image) {
  SPixelFormat format;
  format.redMask = visual->red_mask;
  format.greenMask = visual->green_mask;
  format.blueMask = visual->blue_mask;
  format.bitsPerPixel = image->bits_per_pixel;
  format.msbFirst = image->byte_order == MSBFirst;
  return format;
}

class CPresenter final : public win32::NativeResourceOwner {
public:
  static CPresenter &Get() {
    // Lives as long as the process: the window system may tell it about
    // windows during static destruction.
    static CPresenter *const presenter = [] {
      auto *p = new CPresenter;
      win32::AddNativeResourceOwner(p);
      return p;
    }();
    return *presenter;
  }

  bool Present(HWND window, const BYTE *rgba, UINT width, UINT height);

  void ReleaseWindow(HWND window) override {
    const auto it = m_windows.find(window);
    if (it == m_windows.end())
      return;
    FreeImages(*it->second);
    if (it->second->gc)
      XFreeGC(it->second->display, it->second->gc);
    m_windows.erase(it);
  }

  void ReleaseDisplay(Display *display) override {
    for (auto it = m_windows.begin(); it != m_windows.end();) {
      if (it->second->display != display) {
        ++it;
        continue;
      }
      FreeImages(*it->second);
      if (it->second->gc)
        XFreeGC(display, it->second->gc);
      it = m_windows.erase(it);
    }
    m_canShare.erase(display);
  }

private:
  SWindowImages *Prepare(HWND window, const win32::XWindowTarget &target,
                         int clientWidth, int clientHeight);
  bool MakeImages(SWindowImages &w, Visual *visual, int depth);
  bool MakeSegment(SWindowImages &w, Visual *visual, int depth, SSegment &s);
  bool CanShare(Display *display);
  void FreeImages(SWindowImages &w);
  void TakeCompletions(Display *display);
  void Fill(SWindowImages &w, XImage *image, const CPixelPacker &packer,
            const BYTE *rgba, UINT width, UINT height);

  std::map<HWND, std::unique_ptr<SWindowImages>> m_windows;
  std::map<Display *, bool> m_canShare; // the probe's answer per display
  std::map<Display *, int> m_completionType;
  std::unique_ptr<CPixelPacker> m_packer; // for m_packerFormat
  SPixelFormat m_packerFormat;
};

bool CPresenter::CanShare(Display *display) {
  const auto known = m_canShare.find(display);
  if (known != m_canShare.end())
    return known->second;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  const bool offered = XShmQueryExtension(display) &&
                       XShmQueryVersion(display, &major, &minor, &pixmaps);
  m_canShare[display] = offered;
  if (offered)
    m_completionType[display] = XShmGetEventBase(display) + ShmCompletion;
  return offered;
}

// Attaches under a temporary error handler: a server that lists MIT-SHM
// may still refuse (a remote display answers BadAccess), which is the
// fallback, not an error.
bool CPresenter::MakeSegment(SWindowImages &w, Visual *visual, int depth,
                             SSegment &s) {
  s.image = XShmCreateImage(
      w.display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
      &s.info, static_cast<unsigned>(w.width), static_cast<unsigned>(w.height));
  if (!s.image)
    return false;
  const std::size_t size = std::size_t(s.image->bytes_per_line) * w.height;
  s.info.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (s.info.shmid < 0) {
    XDestroyImage(s.image);
    s.image = nullptr;
    return false;
  }
  s.info.shmaddr = static_cast<char *>(shmat(s.info.shmid, nullptr, 0));
  if (s.info.shmaddr == reinterpret_cast<char *>(-1)) {
    shmctl(s.info.shmid, IPC_RMID, nullptr);
    XDestroyImage(s.image);
    s.image = nullptr;
    return false;
  }
  s.image->data = s.info.shmaddr;
  s.info.readOnly = True;
  XSync(w.display, False);
  g_probeErrors = 0;
  const auto previous = XSetErrorHandler(CountProbeError);
  const bool attached = XShmAttach(w.display, &s.info);
  XSync(w.display, False);
  XSetErrorHandler(previous);
  // Attached or not, the segment goes when the last user detaches.
  shmctl(s.info.shmid, IPC_RMID, nullptr);
  if (!attached || g_probeErrors > 0) {
    shmdt(s.info.shmaddr);
    s.image->data = nullptr;
    XDestroyImage(s.image);
    s.image = nullptr;
    s.info = {};
    return false;
  }
  s.busy = false;
  return true;
}

bool CPresenter::MakeImages(SWindowImages &w, Visual *visual, int depth) {
  w.shared = false;
  if (g_sharedMemoryAllowed && CanShare(w.display)) {
    w.shared = MakeSegment(w, visual, depth, w.segments[0]) &&
               MakeSegment(w, visual, depth, w.segments[1]);
    if (!w.shared) {
      FreeImages(w);
      m_canShare[w.display] = false;
    }
  }
  if (w.shared)
    return true;
  w.plain = XCreateImage(w.display, visual, static_cast<unsigned>(depth),
                         ZPixmap, 0, nullptr, static_cast<unsigned>(w.width),
                         static_cast<unsigned>(w.height), 32, 0);
  if (!w.plain)
    return false;
  w.plainPixels.assign(std::size_t(w.plain->bytes_per_line) * w.height, 0);
  w.plain->data = w.plainPixels.data();
  return true;
}

void CPresenter::FreeImages(SWindowImages &w) {
  for (SSegment &s : w.segments) {
    if (!s.image)
      continue;
    XShmDetach(w.display, &s.info);
    shmdt(s.info.shmaddr);
    s.image->data = nullptr;
    XDestroyImage(s.image);
    s = SSegment{};
  }
  if (w.plain) {
    w.plain->data = nullptr; // the pixels are ours
    XDestroyImage(w.plain);
    w.plain = nullptr;
  }
  w.plainPixels = {};
  w.shared = false;
  w.next = 0;
}

SWindowImages *CPresenter::Prepare(HWND window,
                                   const win32::XWindowTarget &target,
                                   int clientWidth, int clientHeight) {
  auto &slot = m_windows[window];
  // A handle is not reused, but its X window and display may change.
  if (slot &&
      (slot->display != target.display || slot->window != target.window)) {
    ReleaseWindow(window);
    return Prepare(window, target, clientWidth, clientHeight);
  }
  if (!slot) {
    slot = std::make_unique<SWindowImages>();
    slot->display = target.display;
    slot->window = target.window;
  }
  SWindowImages &w = *slot;
  Display *display = w.display;
  const int screen = DefaultScreen(display);
  if (!w.gc) {
    XGCValues values{};
    values.graphics_exposures = False;
    w.gc = XCreateGC(display, w.window, GCGraphicsExposures, &values);
  }
  const bool sized = w.width == clientWidth && w.height == clientHeight;
  const bool made = w.shared ? g_sharedMemoryAllowed : w.plain != nullptr;
  if (!sized || !made) {
    // The server detaches old segments after it has read them.
    FreeImages(w);
    w.width = clientWidth;
    w.height = clientHeight;
    w.tableWidth = w.tableHeight = 0;
    if (!MakeImages(w, DefaultVisual(display, screen),
                    DefaultDepth(display, screen))) {
      w.width = w.height = 0;
      return nullptr;
    }
  }
  return &w;
}

void CPresenter::TakeCompletions(Display *display) {
  const int type = m_completionType[display];
  XEvent event;
  while (XCheckTypedEvent(display, type, &event)) {
    const auto &done = reinterpret_cast<const XShmCompletionEvent &>(event);
    for (auto &[handle, w] : m_windows)
      for (SSegment &s : w->segments)
        if (s.image && s.info.shmseg == done.shmseg)
          s.busy = false;
  }
}

void CPresenter::Fill(SWindowImages &w, XImage *image,
                      const CPixelPacker &packer, const BYTE *rgba, UINT width,
                      UINT height) {
  const int cw = w.width, ch = w.height;
  const bool copy = UINT(cw) == width && UINT(ch) == height;
  if (!copy && (w.tableWidth != width || w.tableHeight != height)) {
    // Exactly the mapping of every present before: sx = x * width / cw.
    w.columns.resize(std::size_t(cw));
    for (int x = 0; x < cw; ++x)
      w.columns[std::size_t(x)] =
          static_cast<std::uint32_t>(std::uint64_t(x) * width / UINT(cw));
    w.rows.resize(std::size_t(ch));
    for (int y = 0; y < ch; ++y)
      w.rows[std::size_t(y)] =
          static_cast<std::uint32_t>(std::uint64_t(y) * height / UINT(ch));
    w.tableWidth = width;
    w.tableHeight = height;
  }
  const std::uint32_t *columns = copy ? nullptr : w.columns.data();
  const std::size_t pitch = std::size_t(width) * 4;
  const std::size_t line = std::size_t(image->bytes_per_line);
  for (int y = 0; y < ch; ++y) {
    const std::uint32_t sy = copy ? std::uint32_t(y) : w.rows[std::size_t(y)];
    char *out = image->data + line * std::size_t(y);
    if (y > 0 && !copy && sy == w.rows[std::size_t(y) - 1]) {
      std::memcpy(out, out - line, line); // a row scaled up repeats
      continue;
    }
    const BYTE *row = rgba + pitch * sy;
    if (packer.PacksRows()) {
      packer.PackRow(row, columns, UINT(cw), out);
      continue;
    }
    for (int x = 0; x < cw; ++x)
      XPutPixel(image, x, y,
                packer.Pixel(row + 4 * std::size_t(columns ? columns[x] : x)));
  }
}

bool CPresenter::Present(HWND window, const BYTE *rgba, UINT width,
                         UINT height) {
  win32::XWindowTarget target;
  if (!win32::GetXWindowTarget(window, &target) || !target.display)
    return false;
  int clientWidth = 0, clientHeight = 0;
  if (!win32::GetClientSize(window, &clientWidth, &clientHeight) ||
      clientWidth <= 0 || clientHeight <= 0)
    return false;
  Display *display = target.display;
  Visual *visual = DefaultVisual(display, DefaultScreen(display));
  if (!visual || visual->c_class != TrueColor)
    return false;
  SWindowImages *w = Prepare(window, target, clientWidth, clientHeight);
  if (!w)
    return false;
  XImage *image = w->plain;
  SSegment *segment = nullptr;
  if (w->shared) {
    segment = &w->segments[w->next];
    w->next ^= 1u;
    if (segment->busy)
      TakeCompletions(display);
    if (segment->busy) {
      // The event did not come, or the window system's pump took it: once
      // the server answered a round trip, it has read the segment.
      XSync(display, False);
      TakeCompletions(display);
      segment->busy = false;
    }
    image = segment->image;
  }
  const SPixelFormat format = FormatOf(visual, image);
  if (!m_packer || !(m_packerFormat == format)) {
    m_packer = std::make_unique<CPixelPacker>(format);
    m_packerFormat = format;
  }
  Fill(*w, image, *m_packer, rgba, width, height);
  if (segment) {
    XShmPutImage(display, w->window, w->gc, image, 0, 0, 0, 0,
                 static_cast<unsigned>(w->width),
                 static_cast<unsigned>(w->height), True);
    segment->busy = true;
  } else {
    XPutImage(display, w->window, w->gc, image, 0, 0, 0, 0,
              static_cast<unsigned>(w->width),
              static_cast<unsigned>(w->height));
  }
  XFlush(display);
  return true;
}

} // namespace

bool PresentToWindow(HWND window, const BYTE *rgba, UINT width, UINT height) {
  if (!win32::IsLiveWindow(window) || width == 0 || height == 0)
    return false;
  return CPresenter::Get().Present(window, rgba, width, height);
}

} // namespace platform::dxgi

namespace platform::testing {

void SetPresentSharedMemory(bool allowed) {
  platform::dxgi::g_sharedMemoryAllowed = allowed;
}

} // namespace platform::testing
