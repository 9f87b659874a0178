// Win32LayoutTest.cpp: the LP64 layouts of the structures the engine sizes
// or fills.
#include <dinput.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>

// Holds the platform headers to the sizes, offsets and constant values of 64-bit Windows. The
// first test walks a table of layouts, and the second checks how message words are packed and what
// combined flags add up to.
TEST(Win32Layout, StructuresKeepTheirWindowsLayouts) {
  struct Case {
    const char *what;
    std::size_t actual;
    std::size_t expected;
  } cases[] = {
      {"WNDCLASSEXA", sizeof(WNDCLASSEXA), 80},
      {"WNDCLASSEXA.lpfnWndProc", offsetof(WNDCLASSEXA, lpfnWndProc), 8},
      {"WNDCLASSEXA.hInstance", offsetof(WNDCLASSEXA, hInstance), 24},
      {"WNDCLASSEXA.lpszClassName", offsetof(WNDCLASSEXA, lpszClassName), 64},
      {"WNDCLASSEXA.hIconSm", offsetof(WNDCLASSEXA, hIconSm), 72},
      {"MSG", sizeof(MSG), 48},
      {"MSG.message", offsetof(MSG, message), 8},
      {"MSG.wParam", offsetof(MSG, wParam), 16},
      {"MSG.time", offsetof(MSG, time), 32},
      {"MSG.pt", offsetof(MSG, pt), 36},
      {"RECT", sizeof(RECT), 16},
      {"POINT", sizeof(POINT), 8},
      {"MINMAXINFO", sizeof(MINMAXINFO), 40},
      {"MINMAXINFO.ptMaxTrackSize", offsetof(MINMAXINFO, ptMaxTrackSize), 32},
      {"CREATESTRUCTA", sizeof(CREATESTRUCTA), 80},
      {"CREATESTRUCTA.cy", offsetof(CREATESTRUCTA, cy), 32},
      {"CREATESTRUCTA.lpszName", offsetof(CREATESTRUCTA, lpszName), 56},
      {"GUID", sizeof(GUID), 16},
      {"DIMOUSESTATE2", sizeof(DIMOUSESTATE2), 20},
      {"DIMOUSESTATE2.rgbButtons", offsetof(DIMOUSESTATE2, rgbButtons), 12},
      {"DIDATAFORMAT", sizeof(DIDATAFORMAT), 32},
      {"LONG", sizeof(LONG), 4},
      {"DWORD", sizeof(DWORD), 4},
      {"UINT", sizeof(UINT), 4},
      {"BOOL", sizeof(BOOL), 4},
      {"HRESULT", sizeof(HRESULT), 4},
      {"WPARAM", sizeof(WPARAM), sizeof(void *)},
      {"LPARAM", sizeof(LPARAM), sizeof(void *)},
      {"LRESULT", sizeof(LRESULT), sizeof(void *)},
  };
  // The row's name is printed on failure, as the numbers alone would not tell which layout moved.
  for (const Case &c : cases)
    EXPECT_EQ(c.actual, c.expected) << c.what;
  // The keyboard format covers 256 bytes; the mouse format must equal sizeof(DIMOUSESTATE2), 20.
  EXPECT_EQ(c_dfDIKeyboard.dwDataSize, 256u);
  EXPECT_EQ(c_dfDIMouse2.dwDataSize, 20u);
}

TEST(Win32Layout, MessageWordsAndValues) {
  // The low word keeps its top bit, and masking with 0x7FFF then leaves 1.
  EXPECT_EQ(LOWORD(MAKELPARAM(0x8001, 600)), 0x8001);
  EXPECT_EQ(LOWORD(MAKELPARAM(0x8001, 600)) & 0x7FFF, 1);
  EXPECT_EQ(HIWORD(MAKELPARAM(800, 600)), 600);
  // The cast makes the comparison unsigned, since the top bit is set: 0x80000000 | 0x10000000.
  EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_VISIBLE), 0x90000000u);
  // 0x10000000 + 0x00C00000 + 0x00080000 + 0x00020000.
  EXPECT_EQ(
      static_cast<DWORD>(WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
      0x10CA0000u);
  // 0x01000000 + 0x00040000 + 0x00010000.
  EXPECT_EQ(static_cast<DWORD>(WS_MAXIMIZE | WS_THICKFRAME | WS_MAXIMIZEBOX),
            0x01050000u);
  // 2 | 4.
  EXPECT_EQ(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 6);
  // 1 | 2 | 0x20.
  EXPECT_EQ(CS_VREDRAW | CS_HREDRAW | CS_OWNDC, 0x23);
}
