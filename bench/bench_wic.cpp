// bench_wic.cpp: the bitmap scaler on a mip chain's top level: a 2048x2048
// 32bppBGRA bitmap scaled with Fant to 1024x1024 and to 64x64, each against
// a memcpy of the 16 MiB source.
#include "bench/harness/BenchHarness.h"

#include <wincodec.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr UINT kSize = 2048;
constexpr std::size_t kBytes = std::size_t(kSize) * kSize * 4;

void BM_Memcpy16MiB(benchmark::State &state) {
  std::vector<char> src(kBytes, 1), dst(kBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy16MiB)->Unit(benchmark::kMillisecond);

void ScaleFant(benchmark::State &state, UINT target) {
  IWICImagingFactory *factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr,
                              CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void **>(&factory)))) {
    state.SkipWithError("no imaging factory");
    return;
  }
  std::vector<BYTE> pixels(kBytes);
  std::mt19937 random(1);
  for (BYTE &b : pixels)
    b = static_cast<BYTE>(random());
  IWICBitmap *source = nullptr;
  factory->CreateBitmapFromMemory(kSize, kSize, GUID_WICPixelFormat32bppBGRA,
                                  kSize * 4, static_cast<UINT>(kBytes),
                                  pixels.data(), &source);
  std::vector<BYTE> out(std::size_t(target) * target * 4);
  for (auto _ : state) {
    IWICBitmapScaler *scaler = nullptr;
    factory->CreateBitmapScaler(&scaler);
    scaler->Initialize(source, target, target, WICBitmapInterpolationModeFant);
    if (FAILED(scaler->CopyPixels(nullptr, target * 4,
                                  static_cast<UINT>(out.size()), out.data())))
      state.SkipWithError("CopyPixels failed");
    scaler->Release();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  source->Release();
  factory->Release();
}

void BM_WicFant2048To1024(benchmark::State &state) { ScaleFant(state, 1024); }
void BM_WicFant2048To64(benchmark::State &state) { ScaleFant(state, 64); }
BENCHMARK(BM_WicFant2048To1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WicFant2048To64)->Unit(benchmark::kMillisecond);

// Measured 9.5 (to 1024) and 8.9 (to 64): medians of five, 2026-12-13,
// release build, load average 12 on 8 cores; plus 30 %.
const bool g_to1024 =
    gvbench::DeclareTarget("BM_WicFant2048To1024", "BM_Memcpy16MiB", 12.5);
const bool g_to64 =
    gvbench::DeclareTarget("BM_WicFant2048To64", "BM_Memcpy16MiB", 11.6);

} // namespace
