// bench_present.cpp: a 1024 x 768 frame presented into a window of that
// size on an Xvfb server that the benchmark starts (tests/platform/xvfb.sh),
// timed on the calling thread per present in steady state, against a memcpy
// of the frame: at most 3 times as long. Steady state is a frame loop whose
// other work (2 ms here, a fraction of a rendered frame) lets the server
// read each frame before the next; only the present call is timed. Also
// reported: presents back to back, where the server's copy sets the pace,
// a present followed by XSync, and the XPutImage fallback. Medians of
// alternating runs.
#include "bench/harness/BenchHarness.h"

#include <windows.h>

#include "platform/src/dxgi/X11Presenter.h"
#include "platform/src/win32/WindowAccess.h"
#include "platform/testing.h"

#include <X11/Xlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr UINT kWidth = 1024;
constexpr UINT kHeight = 768;
constexpr int kPresents = 200;      // per run, back to back
constexpr int kFramedPresents = 40; // per run, in a frame loop
constexpr int kRepeats = 9;

// Starts Xvfb through the tests' script and stops it at exit.
class CXvfb {
public:
  CXvfb() : m_state("/tmp/gv_bench_present_xvfb." + std::to_string(getpid())) {
    const std::string script =
        std::string(GV_SOURCE_DIR) + "/tests/platform/xvfb.sh";
    if (std::system(
            ("sh " + script + " start " + m_state + " >/dev/null").c_str()) !=
        0)
      return;
    std::ifstream state(m_state);
    std::string display;
    state >> display;
    if (display.empty())
      return;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    m_started = true;
  }
  ~CXvfb() {
    const std::string script =
        std::string(GV_SOURCE_DIR) + "/tests/platform/xvfb.sh";
    std::system(("sh " + script + " stop " + m_state + " >/dev/null").c_str());
    std::remove((m_state + ".log").c_str());
  }
  bool Started() const { return m_started; }

private:
  std::string m_state;
  bool m_started = false;
};

struct SFigures {
  double present = 0.0;
  double memcpy = 0.0;
  double backToBack = 0.0;
  double synced = 0.0;
  double putImage = 0.0;
  std::string error;
};

using Clock = std::chrono::steady_clock;

// The other work of a frame.
void OtherWork() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

const SFigures &Figures() {
  static const SFigures figures = [] {
    SFigures f;
    CXvfb xvfb;
    if (!xvfb.Started() || !platform::testing::SelectWindowSystem(
                               platform::testing::WindowSystem::X11)) {
      f.error = "Xvfb could not be started";
      return f;
    }
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BenchPresent";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "BenchPresent", "", WS_POPUP | WS_VISIBLE,
                                  0, 0, kWidth, kHeight, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    std::vector<BYTE> frame(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<BYTE>(i * 2654435761u >> 24);
    std::vector<BYTE> copy(frame.size());
    platform::win32::XWindowTarget target;
    if (!window || !platform::win32::GetXWindowTarget(window, &target)) {
      f.error = "no window";
      return f;
    }
    bool ok = true;
    const auto presents = [&](bool sync) {
      for (int i = 0; i < kPresents; ++i) {
        ok = platform::dxgi::PresentToWindow(window, frame.data(), kWidth,
                                             kHeight) &&
             ok;
        if (sync)
          XSync(target.display, False);
      }
    };
    const auto copies = [&] {
      for (int i = 0; i < kPresents; ++i) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      }
    };
    // Seconds inside the present calls of a frame loop.
    double spent = 0.0;
    const auto framed = [&] {
      for (int i = 0; i < kFramedPresents; ++i) {
        OtherWork();
        const auto start = Clock::now();
        ok = platform::dxgi::PresentToWindow(window, frame.data(), kWidth,
                                             kHeight) &&
             ok;
        spent += std::chrono::duration<double>(Clock::now() - start).count();
      }
    };
    // The same number of copies, each after the same other work.
    double copying = 0.0;
    const auto framedCopies = [&] {
      for (int i = 0; i < kFramedPresents; ++i) {
        OtherWork();
        const auto start = Clock::now();
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        copying += std::chrono::duration<double>(Clock::now() - start).count();
      }
    };
    presents(false); // the images, the tables, the server's first copy
    XSync(target.display, False);
    std::vector<double> presentTimes, copyTimes;
    for (int r = 0; r < kRepeats; ++r) {
      spent = copying = 0.0;
      framed();
      framedCopies();
      presentTimes.push_back(spent / kFramedPresents);
      copyTimes.push_back(copying / kFramedPresents);
    }
    gvbench::RecordSamples("BM_Present1024x768", presentTimes);
    gvbench::RecordSamples("BM_MemcpyFrame1024x768", copyTimes);
    std::sort(presentTimes.begin(), presentTimes.end());
    std::sort(copyTimes.begin(), copyTimes.end());
    f.present = presentTimes[kRepeats / 2];
    f.memcpy = copyTimes[kRepeats / 2];
    XSync(target.display, False);
    f.backToBack =
        gvbench::AlternatingMedians([&] { presents(false); }, copies, kRepeats)
            .a /
        kPresents;
    XSync(target.display, False);
    f.synced = gvbench::Median([&] { presents(true); }, kRepeats) / kPresents;
    platform::testing::SetPresentSharedMemory(false);
    presents(true);
    f.putImage =
        gvbench::Median([&] { presents(false); }, kRepeats) / kPresents;
    XSync(target.display, False);
    platform::testing::SetPresentSharedMemory(true);
    DestroyWindow(window);
    platform::testing::SelectWindowSystem(
        platform::testing::WindowSystem::Headless);
    if (!ok)
      f.error = "a present failed";
    std::printf("per present in a frame loop: %.3f ms, memcpy of the frame "
                "%.3f ms; back to back %.3f ms, with XSync %.3f ms, XPutImage "
                "fallback %.3f ms\n",
                f.present * 1e3, f.memcpy * 1e3, f.backToBack * 1e3,
                f.synced * 1e3, f.putImage * 1e3);
    return f;
  }();
  return figures;
}

void Report(benchmark::State &state, double seconds) {
  if (!Figures().error.empty()) {
    state.SkipWithError(Figures().error.c_str());
    return;
  }
  gvbench::ReportTime(state, seconds);
}

void BM_Present1024x768(benchmark::State &state) {
  Report(state, Figures().present);
}
void BM_MemcpyFrame1024x768(benchmark::State &state) {
  Report(state, Figures().memcpy);
}
void BM_PresentBackToBack1024x768(benchmark::State &state) {
  Report(state, Figures().backToBack);
}
void BM_PresentAndSync1024x768(benchmark::State &state) {
  Report(state, Figures().synced);
}
void BM_PresentPutImage1024x768(benchmark::State &state) {
  Report(state, Figures().putImage);
}

BENCHMARK(BM_Present1024x768)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame1024x768)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentBackToBack1024x768)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentAndSync1024x768)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentPutImage1024x768)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

const bool g_target = gvbench::DeclareTarget(
    "BM_Present1024x768/iterations:1/manual_time",
    "BM_MemcpyFrame1024x768/iterations:1/manual_time", 3.0);

} // namespace
