// platform/testing.h: hooks that let tests observe and steer the stand-in
// platform layer.
#ifndef GV_PLATFORM_TESTING_H
#define GV_PLATFORM_TESTING_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

// One recorded MessageBoxA call.
struct MessageBoxRecord {
  std::string caption;
  std::string text;
};

// The message boxes shown since the last clear, oldest first.
std::vector<MessageBoxRecord> RecordedMessageBoxes();
void ClearMessageBoxes();

// Switches QueryPerformanceCounter to a manual clock that starts at 0 with a
// frequency of 1,000,000,000 until changed.
void UseManualClock();
// Goes back to CLOCK_MONOTONIC.
void UseRealClock();
void SetManualCounter(std::int64_t value);
void AdvanceManualCounter(std::int64_t ticks);
void SetManualFrequency(std::int64_t frequency);

// Failure injection. Makes the next call of kind `kind` fail with `code`,
// after `afterSuccesses` calls of that kind have succeeded. A kind is the
// function's name ("CreateWindowExA", "D3DCompile") or, for a COM method,
// "Interface::Method" ("ID3D11Device::CreateTexture2D"). One failure is
// queued per kind; a second request replaces the first.
void FailNextCall(const std::string &kind, HRESULT code,
                  unsigned afterSuccesses = 0);
void ClearInjectedFailures();
bool HasPendingFailure(const std::string &kind);

// Shader compiler. Makes the worker process of the next D3DCompile crash
// before it compiles, as a crash inside glslang would.
void CrashNextShaderCompilation();

} // namespace platform::testing

#endif
