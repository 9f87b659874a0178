// FrameMetrics.h: the fixed window-frame sizes of 96 DPI, shared by
// AdjustWindowRectEx and window creation.
#ifndef GV_PLATFORM_SRC_WIN32_FRAMEMETRICS_H
#define GV_PLATFORM_SRC_WIN32_FRAMEMETRICS_H

#include <windows.h>

namespace platform::win32 {

// How far the outer rectangle of a window reaches beyond its client area.
struct FrameInsets {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

// A sizing frame is 8 px wide, a dialog frame 3 px, a thin border 1 px; a
// caption (WS_CAPTION) adds 23 px and a menu bar 20 px at the top. Styles
// without these bits (WS_POPUP, borderless children) have no frame.
FrameInsets FrameInsetsOf(DWORD style, bool menu);

// The client rectangle inside an outer rectangle, never of negative size.
RECT ClientRectOf(const RECT &outer, const FrameInsets &insets);

} // namespace platform::win32

#endif
