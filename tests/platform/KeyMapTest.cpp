// KeyMapTest.cpp: keys reach the DirectInput keyboard at their key codes.
#include "tests/support/WindowTestSupport.h"

#include "platform/src/win32/KeyMap.h"

#include <X11/keysym.h>

using namespace wintest;

namespace {

// The main block, function keys, arrows and navigation, the keypad and both
// Shift, Control and Alt keys. Lock keys stay out, so that the server's
// lock state is left alone.
const TestKey kKeys[] = {
    {DIK_ESCAPE, XK_Escape, "Escape"},
    {DIK_1, XK_1, "1"},
    {DIK_3, XK_3, "3"},
    {DIK_0, XK_0, "0"},
    {DIK_MINUS, XK_minus, "-"},
    {DIK_EQUALS, XK_equal, "="},
    {DIK_BACK, XK_BackSpace, "BackSpace"},
    {DIK_TAB, XK_Tab, "Tab"},
    {DIK_Q, XK_q, "Q"},
    {DIK_T, XK_t, "T"},
    {DIK_P, XK_p, "P"},
    {DIK_LBRACKET, XK_bracketleft, "["},
    {DIK_RBRACKET, XK_bracketright, "]"},
    {DIK_RETURN, XK_Return, "Return"},
    {DIK_A, XK_a, "A"},
    {DIK_L, XK_l, "L"},
    {DIK_SEMICOLON, XK_semicolon, ";"},
    {DIK_APOSTROPHE, XK_apostrophe, "'"},
    {DIK_GRAVE, XK_grave, "`"},
    {DIK_BACKSLASH, XK_backslash, "\\"},
    {DIK_Z, XK_z, "Z"},
    {DIK_M, XK_m, "M"},
    {DIK_COMMA, XK_comma, ","},
    {DIK_PERIOD, XK_period, "."},
    {DIK_SLASH, XK_slash, "/"},
    {DIK_SPACE, XK_space, "Space"},
    {DIK_LSHIFT, XK_Shift_L, "Shift_L"},
    {DIK_RSHIFT, XK_Shift_R, "Shift_R"},
    {DIK_LCONTROL, XK_Control_L, "Control_L"},
    {DIK_RCONTROL, XK_Control_R, "Control_R"},
    {DIK_LMENU, XK_Alt_L, "Alt_L"},
    {DIK_RMENU, XK_Alt_R, "Alt_R"},
    {DIK_F1, XK_F1, "F1"},
    {DIK_F3, XK_F3, "F3"},
    {DIK_F10, XK_F10, "F10"},
    {DIK_F11, XK_F11, "F11"},
    {DIK_F12, XK_F12, "F12"},
    {DIK_UP, XK_Up, "Up"},
    {DIK_DOWN, XK_Down, "Down"},
    {DIK_LEFT, XK_Left, "Left"},
    {DIK_RIGHT, XK_Right, "Right"},
    {DIK_PRIOR, XK_Prior, "Prior"},
    {DIK_NEXT, XK_Next, "Next"},
    {DIK_HOME, XK_Home, "Home"},
    {DIK_END, XK_End, "End"},
    {DIK_INSERT, XK_Insert, "Insert"},
    {DIK_DELETE, XK_Delete, "Delete"},
    {DIK_NUMPAD0, XK_KP_0, "KP_0"},
    {DIK_NUMPAD5, XK_KP_5, "KP_5"},
    {DIK_NUMPAD7, XK_KP_7, "KP_7"},
    {DIK_NUMPAD9, XK_KP_9, "KP_9"},
    {DIK_DECIMAL, XK_KP_Decimal, "KP_Decimal"},
    {DIK_NUMPADENTER, XK_KP_Enter, "KP_Enter"},
    {DIK_ADD, XK_KP_Add, "KP_Add"},
    {DIK_SUBTRACT, XK_KP_Subtract, "KP_Subtract"},
    {DIK_MULTIPLY, XK_KP_Multiply, "KP_Multiply"},
    {DIK_DIVIDE, XK_KP_Divide, "KP_Divide"},
};

} // namespace

using KeyMap = WindowTest;

// Each table key is pressed and released on its own. After the press the device state must show
// that key's code and nothing else, so a key reported at a wrong code or at two codes fails, not
// just a missing one.
TEST_F(KeyMap, KeysReadDownAtTheirCode) {
  RegisterTestClass();
  HWND window = MakeWindow(kStyleSysMenu, 10, 20, 200, 100);
  Input input;
  ASSERT_EQ(input.Initialize(window), DI_OK);
  BYTE keys[256];
  // True when code dik reads 0x80 and the other codes read 0. The loop stops at 255, so only(256)
  // matches no code and means that every key is up. A failed read gives false, the same as a state
  // that does not match.
  auto only = [&](unsigned dik) {
    if (input.keyboard->GetDeviceState(256, keys) != DI_OK)
      return false;
    for (unsigned code = 0; code < 256; ++code)
      if (keys[code] != (code == dik ? 0x80 : 0))
        return false;
    return true;
  };
  for (const TestKey &key : kKeys) {
    SCOPED_TRACE(key.name);
    person().Key(key, true);
    // A wrong code is not fatal here, so one run reports every key that maps badly.
    EXPECT_TRUE(RunUntil([&] { return only(key.dik); }));
    person().Key(key, false);
    // The release is fatal when it fails: a key still down would make only() false for all the
    // keys after it and bury the real cause.
    ASSERT_TRUE(RunUntil([&] { return only(256); }));
  }
  input.Release();
}

#ifndef GV_X11_TESTS

// Keys map by their unshifted keysym: shifted symbols are not keys.
TEST(KeyMapTable, UnshiftedKeysymsOnly) {
  using platform::win32::DikFromKeysym;
  // A dik of 0 means that the keysym has no key. Both cases of a letter give one code, and the
  // keypad's navigation keysyms give the code of the digit on the same key, as XK_KP_Home gives
  // DIK_NUMPAD7.
  struct Case {
    unsigned long keysym;
    unsigned dik;
  } cases[] = {
      {XK_a, DIK_A},
      {XK_A, DIK_A},
      {XK_KP_Home, DIK_NUMPAD7},
      {XK_KP_Insert, DIK_NUMPAD0},
      {XK_KP_Delete, DIK_DECIMAL},
      {XK_ISO_Level3_Shift, DIK_RMENU},
      {XK_exclam, 0},
      {XK_plus, 0},
      {XK_VoidSymbol, 0},
      {0, 0},
  };
  // The keysym is printed in hex, the form in which the X11 headers list it.
  for (const Case &c : cases)
    EXPECT_EQ(DikFromKeysym(c.keysym), c.dik) << std::hex << c.keysym;
}

#endif
