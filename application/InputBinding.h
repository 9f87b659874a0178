// InputBinding.h: a key combination or analog control read through the
// input manager, copied by value.
#ifndef GV_APPLICATION_INPUTBINDING_H
#define GV_APPLICATION_INPUTBINDING_H

#include "application/InputManager.h"

#include <cstdint>

// Up to 8 alternative sources; the first nSourceCount are in use. Without
// an input manager (unbound) or without sources the binding is never
// active.
class CInputBinding {
public:
  // Test modes: held; held in this and the previous frame; newly pressed;
  // newly released.
  enum ORV_INPUT_TEST {
    ORVIT_HELD = 0,
    ORVIT_HELD_BEFORE = 1,
    ORVIT_PRESSED = 2,
    ORVIT_RELEASED = 3
  };

  // True when one of the sources in use meets the mode, comparing its
  // current and previous value strictly with 0.5; false for any other mode
  // and without an input manager.
  bool Test(int mode) const;
  // The sum of the current values of the sources in use, capped at 1; 0
  // without an input manager.
  float GetValue() const;

  // Binds the manager with the one source.
  void SetSingleSource(CInputManager *inputManager, const SInputSource &source);

  CInputManager *pInputManager = nullptr;
  SInputSource aSources[8];
  std::uint16_t nSourceCount = 0;
};

#endif
