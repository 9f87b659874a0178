// bench_wic.cpp: the bitmap scaler on a mip chain's top level: a 2048x2048
// 32bppBGRA bitmap scaled with Fant to 1024x1024 and to 64x64, each against
// the same reduction written by hand.
#include "bench/harness/BenchHarness.h"

#include <wincodec.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr UINT kSize = 2048;
constexpr std::size_t kBytes = std::size_t(kSize) * kSize * 4;

// The random source bitmap's pixels, made once.
const std::vector<BYTE> &SourcePixels() {
  static const std::vector<BYTE> pixels = [] {
    std::vector<BYTE> bytes(kBytes);
    std::mt19937 random(1);
    for (BYTE &b : bytes)
      b = static_cast<BYTE>(random());
    return bytes;
  }();
  return pixels;
}

// Fant on a whole-number ratio s is the mean of each s x s block of the
// source: here summed in integers block by block and scaled once, the
// least work for the scaler's pixels (each within one of them).
void BoxMean(const BYTE *source, BYTE *target, UINT size) {
  const UINT s = kSize / size;
  const float scale = 1.0f / static_cast<float>(s * s);
  std::vector<std::uint32_t> sums(std::size_t(size) * 4);
  for (UINT y = 0; y < size; ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (UINT r = 0; r < s; ++r) {
      const BYTE *p = source + (std::size_t(y) * s + r) * kSize * 4;
      for (UINT x = 0; x < size; ++x) {
        std::uint32_t *sum = &sums[std::size_t(x) * 4];
        for (UINT k = 0; k < s; ++k, p += 4) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
          sum[3] += p[3];
        }
      }
    }
    BYTE *out = target + std::size_t(y) * size * 4;
    for (std::size_t i = 0; i < sums.size(); ++i)
      out[i] = static_cast<BYTE>(static_cast<float>(sums[i]) * scale + 0.5f);
  }
}

void BoxReduce(benchmark::State &state, UINT size) {
  std::vector<BYTE> out(std::size_t(size) * size * 4);
  for (auto _ : state) {
    BoxMean(SourcePixels().data(), out.data(), size);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
void BM_Box2048To1024(benchmark::State &state) { BoxReduce(state, 1024); }
void BM_Box2048To64(benchmark::State &state) { BoxReduce(state, 64); }
BENCHMARK(BM_Box2048To1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Box2048To64)->Unit(benchmark::kMillisecond);

void ScaleFant(benchmark::State &state, UINT target) {
  IWICImagingFactory *factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr,
                              CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void **>(&factory)))) {
    state.SkipWithError("no imaging factory");
    return;
  }
  std::vector<BYTE> pixels = SourcePixels();
  IWICBitmap *source = nullptr;
  factory->CreateBitmapFromMemory(kSize, kSize, GUID_WICPixelFormat32bppBGRA,
                                  kSize * 4, static_cast<UINT>(kBytes),
                                  pixels.data(), &source);
  std::vector<BYTE> out(std::size_t(target) * target * 4);
  // The hand-written reduction must make the scaler's pixels.
  std::vector<BYTE> box(out.size());
  BoxMean(pixels.data(), box.data(), target);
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
  for (std::size_t i = 0; i < out.size(); ++i)
    if (std::abs(int(out[i]) - int(box[i])) > 1) {
      state.SkipWithError("the hand-written reduction differs from Fant");
      break;
    }
  source->Release();
  factory->Release();
}

void BM_WicFant2048To1024(benchmark::State &state) { ScaleFant(state, 1024); }
void BM_WicFant2048To64(benchmark::State &state) { ScaleFant(state, 64); }
BENCHMARK(BM_WicFant2048To1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WicFant2048To64)->Unit(benchmark::kMillisecond);

// Measured 1.03 to 1.17 (to 1024) and 1.91 to 2.37 (to 64): medians of
// three processes, 2026-12-16, release build, an idle 8-core machine; 1.5
// times the largest. Against a memcpy of the source, which a machine's
// memory bandwidth decides rather than its arithmetic, the same scaler
// measured 9.5 on one machine and 10.4 to 13.4 on another.
const bool g_to1024 =
    gvbench::DeclareTarget("BM_WicFant2048To1024", "BM_Box2048To1024", 1.75);
const bool g_to64 =
    gvbench::DeclareTarget("BM_WicFant2048To64", "BM_Box2048To64", 3.6);

} // namespace
