// InputBinding.cpp: the tests of an input binding.
#include "application/InputBinding.h"

#include <algorithm>

// True as soon as one source meets the mode; the sources are tested separately, never combined. No
// sources means false.
bool CInputBinding::Test(int mode) const {
  if (!pInputManager || mode < ORVIT_HELD || mode > ORVIT_RELEASED)
    return false;
  // The cap keeps the index below 8 even if the count is larger.
  const unsigned count = std::min<unsigned>(nSourceCount, 8);
  for (unsigned i = 0; i != count; ++i) {
    const float current = pInputManager->GetValue(aSources[i]);
    const float previous = pInputManager->GetPreviousValue(aSources[i]);
    bool met = false;
    switch (mode) {
    case ORVIT_HELD:
      met = current > 0.5f;
      break;
    case ORVIT_HELD_BEFORE:
      met = current > 0.5f && previous > 0.5f;
      break;
    case ORVIT_PRESSED:
      // Both comparisons are strict: 0.2 to 0.8 is a press, but 0.5 to 0.8 is not.
      met = current > 0.5f && previous < 0.5f;
      break;
    case ORVIT_RELEASED:
      met = current < 0.5f && previous > 0.5f;
      break;
    }
    if (met)
      return true;
  }
  return false;
}

float CInputBinding::GetValue() const {
  if (!pInputManager)
    return 0.0f;
  const unsigned count = std::min<unsigned>(nSourceCount, 8);
  float sum = 0.0f;
  for (unsigned i = 0; i != count; ++i)
    sum += pInputManager->GetValue(aSources[i]);
  // Only the top is limited: 0.7 and 0.6 give 1.0, while a negative sum passes unchanged.
  return std::min(sum, 1.0f);
}

void CInputBinding::SetSingleSource(CInputManager *inputManager,
                                    const SInputSource &source) {
  // Entries after the first keep their old contents, but a count of 1 hides them from Test and
  // GetValue.
  pInputManager = inputManager;
  aSources[0] = source;
  nSourceCount = 1;
}
