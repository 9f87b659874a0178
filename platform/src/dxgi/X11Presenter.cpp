// X11Presenter.cpp: XPutImage of a stretched image in the visual's pixel
// format. X errors go to the layer's recording error handler.
#include "platform/src/dxgi/X11Presenter.h"

#include "platform/src/win32/WindowAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::dxgi {
namespace {

struct SMask {
  unsigned shift = 0;
  unsigned bits = 0;
};

SMask MaskOf(unsigned long mask) {
  SMask m;
  if (!mask)
    return m;
  while (!(mask & 1)) {
    mask >>= 1;
    ++m.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++m.bits;
  }
  return m;
}

unsigned long Scale(BYTE value, const SMask &m) {
  if (m.bits == 0)
    return 0;
  unsigned long v = m.bits >= 8
                        ? static_cast<unsigned long>(value) << (m.bits - 8)
                        : static_cast<unsigned long>(value) >> (8 - m.bits);
  return v << m.shift;
}

} // namespace

bool PresentToWindow(HWND window, const BYTE *rgba, UINT width, UINT height) {
  if (!win32::IsLiveWindow(window) || width == 0 || height == 0)
    return false;
  win32::XWindowTarget target;
  if (!win32::GetXWindowTarget(window, &target) || !target.display)
    return false;
  int clientWidth = 0, clientHeight = 0;
  if (!win32::GetClientSize(window, &clientWidth, &clientHeight) ||
      clientWidth <= 0 || clientHeight <= 0)
    return false;
  Display *display = target.display;
  const int screen = DefaultScreen(display);
  Visual *visual = DefaultVisual(display, screen);
  if (!visual || visual->c_class != TrueColor)
    return false;
  XImage *image =
      XCreateImage(display, visual, DefaultDepth(display, screen), ZPixmap, 0,
                   nullptr, static_cast<unsigned>(clientWidth),
                   static_cast<unsigned>(clientHeight), 32, 0);
  if (!image)
    return false;
  static std::vector<char> pixels;
  pixels.resize(std::size_t(image->bytes_per_line) * clientHeight);
  image->data = pixels.data();
  const SMask red = MaskOf(visual->red_mask);
  const SMask green = MaskOf(visual->green_mask);
  const SMask blue = MaskOf(visual->blue_mask);
  const bool direct =
      image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int y = 0; y < clientHeight; ++y) {
    const UINT sy = static_cast<UINT>(std::uint64_t(y) * height / clientHeight);
    const BYTE *row = rgba + std::size_t(sy) * width * 4;
    char *out = pixels.data() + std::size_t(y) * image->bytes_per_line;
    for (int x = 0; x < clientWidth; ++x) {
      const UINT sx = static_cast<UINT>(std::uint64_t(x) * width / clientWidth);
      const BYTE *p = row + std::size_t(sx) * 4;
      const unsigned long pixel =
          Scale(p[0], red) | Scale(p[1], green) | Scale(p[2], blue);
      if (direct) {
        const auto v = static_cast<std::uint32_t>(pixel);
        std::memcpy(out + std::size_t(x) * 4, &v, 4);
      } else {
        XPutPixel(image, x, y, pixel);
      }
    }
  }
  GC gc = XCreateGC(display, target.window, 0, nullptr);
  XPutImage(display, target.window, gc, image, 0, 0, 0, 0,
            static_cast<unsigned>(clientWidth),
            static_cast<unsigned>(clientHeight));
  XFreeGC(display, gc);
  XFlush(display);
  image->data = nullptr; // the pixels are ours
  XDestroyImage(image);
  return true;
}

} // namespace platform::dxgi
