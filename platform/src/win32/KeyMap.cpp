// KeyMap.cpp: DirectInput key codes of X keysyms.
#include "platform/src/win32/KeyMap.h"

#include <dinput.h>

#include <X11/keysym.h>

namespace platform::win32 {

namespace {

// Translates X keysyms into DirectInput key codes through one constant table that is searched from
// the top. The lookup first folds capital letters to small ones, because the table lists letters
// only in lower case, and gives 0 when no row matches. It keeps no state, so calls may come in any
// order and from any thread.
struct KeyPair {
  unsigned long keysym;
  unsigned dik;
};

// Several keysyms may share one key code, but a keysym should have one row, since the first match
// wins. XK_KP_7 and XK_KP_Home both give DIK_NUMPAD7, so the state of Num Lock does not change
// which key is reported. In the same way Tab and ISO_Left_Tab, which X reports for Shift+Tab, are
// one key.
constexpr KeyPair kKeys[] = {
    // Main block.
    {XK_Escape, DIK_ESCAPE},
    {XK_1, DIK_1},
    {XK_2, DIK_2},
    {XK_3, DIK_3},
    {XK_4, DIK_4},
    {XK_5, DIK_5},
    {XK_6, DIK_6},
    {XK_7, DIK_7},
    {XK_8, DIK_8},
    {XK_9, DIK_9},
    {XK_0, DIK_0},
    {XK_minus, DIK_MINUS},
    {XK_equal, DIK_EQUALS},
    {XK_BackSpace, DIK_BACK},
    {XK_Tab, DIK_TAB},
    {XK_ISO_Left_Tab, DIK_TAB},
    {XK_q, DIK_Q},
    {XK_w, DIK_W},
    {XK_e, DIK_E},
    {XK_r, DIK_R},
    {XK_t, DIK_T},
    {XK_y, DIK_Y},
    {XK_u, DIK_U},
    {XK_i, DIK_I},
    {XK_o, DIK_O},
    {XK_p, DIK_P},
    {XK_bracketleft, DIK_LBRACKET},
    {XK_bracketright, DIK_RBRACKET},
    {XK_Return, DIK_RETURN},
    {XK_a, DIK_A},
    {XK_s, DIK_S},
    {XK_d, DIK_D},
    {XK_f, DIK_F},
    {XK_g, DIK_G},
    {XK_h, DIK_H},
    {XK_j, DIK_J},
    {XK_k, DIK_K},
    {XK_l, DIK_L},
    {XK_semicolon, DIK_SEMICOLON},
    {XK_apostrophe, DIK_APOSTROPHE},
    {XK_grave, DIK_GRAVE},
    {XK_backslash, DIK_BACKSLASH},
    {XK_z, DIK_Z},
    {XK_x, DIK_X},
    {XK_c, DIK_C},
    {XK_v, DIK_V},
    {XK_b, DIK_B},
    {XK_n, DIK_N},
    {XK_m, DIK_M},
    {XK_comma, DIK_COMMA},
    {XK_period, DIK_PERIOD},
    {XK_slash, DIK_SLASH},
    {XK_space, DIK_SPACE},
    {XK_Caps_Lock, DIK_CAPITAL},
    {XK_less, DIK_OEM_102},
    // Modifiers.
    {XK_Shift_L, DIK_LSHIFT},
    {XK_Shift_R, DIK_RSHIFT},
    {XK_Control_L, DIK_LCONTROL},
    {XK_Control_R, DIK_RCONTROL},
    {XK_Alt_L, DIK_LMENU},
    {XK_Meta_L, DIK_LMENU},
    {XK_Alt_R, DIK_RMENU},
    {XK_Meta_R, DIK_RMENU},
    {XK_ISO_Level3_Shift, DIK_RMENU},
    {XK_Super_L, DIK_LWIN},
    {XK_Super_R, DIK_RWIN},
    {XK_Menu, DIK_APPS},
    // Function keys.
    {XK_F1, DIK_F1},
    {XK_F2, DIK_F2},
    {XK_F3, DIK_F3},
    {XK_F4, DIK_F4},
    {XK_F5, DIK_F5},
    {XK_F6, DIK_F6},
    {XK_F7, DIK_F7},
    {XK_F8, DIK_F8},
    {XK_F9, DIK_F9},
    {XK_F10, DIK_F10},
    {XK_F11, DIK_F11},
    {XK_F12, DIK_F12},
    // Arrows and navigation.
    {XK_Up, DIK_UP},
    {XK_Down, DIK_DOWN},
    {XK_Left, DIK_LEFT},
    {XK_Right, DIK_RIGHT},
    {XK_Home, DIK_HOME},
    {XK_End, DIK_END},
    {XK_Prior, DIK_PRIOR},
    {XK_Next, DIK_NEXT},
    {XK_Insert, DIK_INSERT},
    {XK_Delete, DIK_DELETE},
    {XK_Print, DIK_SYSRQ},
    {XK_Scroll_Lock, DIK_SCROLL},
    {XK_Pause, DIK_PAUSE},
    // Keypad, by digit and by navigation function.
    {XK_Num_Lock, DIK_NUMLOCK},
    {XK_KP_Divide, DIK_DIVIDE},
    {XK_KP_Multiply, DIK_MULTIPLY},
    {XK_KP_Subtract, DIK_SUBTRACT},
    {XK_KP_Add, DIK_ADD},
    {XK_KP_Enter, DIK_NUMPADENTER},
    {XK_KP_Equal, DIK_NUMPADEQUALS},
    {XK_KP_0, DIK_NUMPAD0},
    {XK_KP_Insert, DIK_NUMPAD0},
    {XK_KP_1, DIK_NUMPAD1},
    {XK_KP_End, DIK_NUMPAD1},
    {XK_KP_2, DIK_NUMPAD2},
    {XK_KP_Down, DIK_NUMPAD2},
    {XK_KP_3, DIK_NUMPAD3},
    {XK_KP_Next, DIK_NUMPAD3},
    {XK_KP_4, DIK_NUMPAD4},
    {XK_KP_Left, DIK_NUMPAD4},
    {XK_KP_5, DIK_NUMPAD5},
    {XK_KP_Begin, DIK_NUMPAD5},
    {XK_KP_6, DIK_NUMPAD6},
    {XK_KP_Right, DIK_NUMPAD6},
    {XK_KP_7, DIK_NUMPAD7},
    {XK_KP_Home, DIK_NUMPAD7},
    {XK_KP_8, DIK_NUMPAD8},
    {XK_KP_Up, DIK_NUMPAD8},
    {XK_KP_9, DIK_NUMPAD9},
    {XK_KP_Prior, DIK_NUMPAD9},
    {XK_KP_Decimal, DIK_DECIMAL},
    {XK_KP_Delete, DIK_DECIMAL},
};

} // namespace

// Shifted symbols have no rows: XK_exclam gives 0 although XK_1 gives DIK_1. Only letters are
// folded, so callers must pass the unshifted keysym of other keys.
unsigned DikFromKeysym(unsigned long keysym) {
  // Letters may come in either case, depending on the keymap.
  if (keysym >= XK_A && keysym <= XK_Z)
    keysym += XK_a - XK_A;
  // XK_A is 0x41 and becomes 0x61, XK_a, before this search and so finds DIK_A. The scan is
  // linear, which is cheap for a table of this size.
  for (const KeyPair &pair : kKeys)
    if (pair.keysym == keysym)
      return pair.dik;
  // No DirectInput key has code 0, so callers can tell this from a real key.
  return 0;
}

} // namespace platform::win32
