// FailureInjection.h: the layer side of the testing API's failure injection.
#ifndef GV_PLATFORM_SRC_COMMON_FAILUREINJECTION_H
#define GV_PLATFORM_SRC_COMMON_FAILUREINJECTION_H

#include <windows.h>

namespace platform::detail {

// Called at the start of every call of kind `kind` (a function name such as
// "CreateWindowExA" or "ID3D11Device::CreateTexture2D"). Returns true, with
// the code to return in *code, when the test asked this call to fail.
bool ConsumeInjectedFailure(const char *kind, HRESULT *code);

// ConsumeInjectedFailure under a short name, and for calls that report a
// failure without a code of their own.
inline bool Fails(const char *kind, HRESULT *code) {
  return ConsumeInjectedFailure(kind, code);
}
inline bool Fails(const char *kind) {
  HRESULT code = S_OK;
  return ConsumeInjectedFailure(kind, &code);
}

} // namespace platform::detail

#endif
