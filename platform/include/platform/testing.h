// platform/testing.h: hooks that let tests observe and steer the stand-in
// platform layer.
#ifndef GV_PLATFORM_TESTING_H
#define GV_PLATFORM_TESTING_H

#include <wincodec.h>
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

// ---- WIC imaging (platform/src/wic) ----
//
// Failure-injection kinds: "CoCreateInstance" (any class) and
// "CoCreateInstance(CLSID_WICImagingFactory1)", "...(CLSID_WICImagingFactory2)"
// for one class; "IWICImagingFactory::CreateBitmapFromMemory",
// "::CreateComponentInfo", "::CreateBitmapScaler", "::CreateFormatConverter",
// "::CreateBitmapFromSource"; "IWICBitmapSource::CopyPixels" (every
// source); "IWICBitmapScaler::Initialize"; "IWICFormatConverter::Initialize";
// "IWICBitmap::Lock"; "IWICFormatConverter::CanConvert", which then answers
// FALSE and returns the given code (S_OK gives a plain "cannot convert").

enum ORV_WIC_OBJECT {
  WO_FACTORY,
  WO_BITMAP,
  WO_BITMAP_LOCK,
  WO_BITMAP_SCALER,
  WO_FORMAT_CONVERTER,
  WO_COMPONENT_INFO,
  WO_COUNT
};

// WIC objects alive now, of one kind or of all kinds.
unsigned LiveWicObjects(ORV_WIC_OBJECT kind);
unsigned LiveWicObjects();

// One successful IWICBitmapScaler::Initialize.
struct SWicScaleRecord {
  UINT sourceWidth;
  UINT sourceHeight;
  UINT width;
  UINT height;
  GUID format;
  WICBitmapInterpolationMode mode;
};

// The scaler initialisations since the last clear, oldest first.
std::vector<SWicScaleRecord> RecordedWicScales();
void ClearWicScales();

// ---- end of WIC imaging ----

} // namespace platform::testing

#endif
