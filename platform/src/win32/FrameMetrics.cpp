// FrameMetrics.cpp: the fixed window-frame sizes of 96 DPI.
#include "platform/src/win32/FrameMetrics.h"

#include <algorithm>

namespace platform::win32 {

namespace {

// Turns window style bits into border widths and insets an outer rectangle by them to find the
// client area.
constexpr LONG kSizingFrame = 8;
constexpr LONG kDialogFrame = 3;
constexpr LONG kThinBorder = 1;
constexpr LONG kCaption = 23;
constexpr LONG kMenuBar = 20;

} // namespace

FrameInsets FrameInsetsOf(DWORD style, bool menu) {
  LONG border = 0;
  if (style & WS_THICKFRAME)
    border = kSizingFrame;
  else if (style & WS_DLGFRAME)
    border = kDialogFrame;
  else if (style & WS_BORDER)
    border = kThinBorder;
  FrameInsets insets{border, border, border, border};
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so one of the two bits alone adds no
  // caption. A sizing frame with caption has a top of 8 + 23 = 31.
  if ((style & WS_CAPTION) == WS_CAPTION)
    insets.top += kCaption;
  if (menu)
    insets.top += kMenuBar;
  return insets;
}

RECT ClientRectOf(const RECT &outer, const FrameInsets &insets) {
  RECT client{outer.left + insets.left, outer.top + insets.top,
              outer.right - insets.right, outer.bottom - insets.bottom};
  // With 8 px borders a 10 px wide window would get left 8 and right 2; right is raised to 8.
  client.right = std::max(client.right, client.left);
  client.bottom = std::max(client.bottom, client.top);
  return client;
}

} // namespace platform::win32
