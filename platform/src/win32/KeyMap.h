// KeyMap.h: DirectInput key codes of X keysyms.
#ifndef GV_PLATFORM_SRC_WIN32_KEYMAP_H
#define GV_PLATFORM_SRC_WIN32_KEYMAP_H

namespace platform::win32 {

// The DirectInput key code of an unshifted keysym (level 0 of its key), or
// 0 for a key DirectInput does not know. Keypad keys map by position,
// whether the keysym is the digit or the navigation function.
unsigned DikFromKeysym(unsigned long keysym);

} // namespace platform::win32

#endif
