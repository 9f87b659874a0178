// X11Presenter.h: shows an image in the X window of a layer window.
#ifndef GV_PLATFORM_SRC_DXGI_X11PRESENTER_H
#define GV_PLATFORM_SRC_DXGI_X11PRESENTER_H

#include <windows.h>

namespace platform::dxgi {

// Puts `rgba` (rows of width * 4 bytes, R8G8B8A8) into the client area of
// `window`, stretched to it by nearest sampling, through the layer's X
// connection; the request is flushed, not waited for. Returns false, and
// touches nothing, when the window is dead, the layer runs headless or the
// visual is not true colour. Main thread only.
bool PresentToWindow(HWND window, const BYTE *rgba, UINT width, UINT height);

} // namespace platform::dxgi

#endif
