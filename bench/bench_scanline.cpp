// bench_scanline.cpp: decoding and encoding one 4096-pixel row with the row
// codec of mip-chain generation, against a memcpy of the four-float row.
#include "bench/harness/BenchHarness.h"

#include "d3d11/ScanlineCodec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// One row of 4096 pixels serves every benchmark here, so the times compare row for row; at four
// 4-byte floats a pixel, the float row is 4096 * 16 = 65536 bytes.
constexpr std::uint64_t kPixels = 4096;
constexpr std::int64_t kFloat4RowBytes = kPixels * sizeof(SFloat4Pixel);

// Pixels of a photograph-like row: colour in [0, 1], mostly opaque alpha.
std::vector<SFloat4Pixel> MakePixels() {
  // The fixed seed gives each call the same pixels, so the copy, the decoders and the encoders all
  // work from one row and repeated runs stay comparable.
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<SFloat4Pixel> pixels(kPixels);
  // Braces evaluate left to right, so the draws keep a fixed order: three for colour, a fourth to
  // choose the alpha, and a fifth only when the fourth is 0.8 or more. About four pixels in five
  // thus get an alpha of exactly 1.
  for (SFloat4Pixel &p : pixels)
    p = {unit(random), unit(random), unit(random),
         unit(random) < 0.8f ? 1.0f : unit(random)};
  return pixels;
}

// Size of the encoded row: 4096 * 8 = 32768 bytes for the half-float format and 4096 * 4 = 16384
// for the others. A format that is not 4 bytes a pixel needs its own case here, since both codec
// benchmarks size their buffers by this.
std::uint64_t RowBytes(DXGI_FORMAT format) {
  return format == DXGI_FORMAT_R16G16B16A16_FLOAT ? kPixels * 8 : kPixels * 4;
}

// Every benchmark reports the bytes of the four-float row, so that the
// harness compares time per row.
void BM_MemcpyFloat4Row(benchmark::State &state) {
  std::vector<SFloat4Pixel> source = MakePixels();
  std::vector<SFloat4Pixel> destination(kPixels);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), kFloat4RowBytes);
    // Nothing reads the destination, so these two calls keep the compiler from dropping the copy
    // as dead.
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFloat4RowBytes);
}
BENCHMARK(BM_MemcpyFloat4Row);

void BM_DecodeRow(benchmark::State &state, DXGI_FORMAT format) {
  const std::vector<SFloat4Pixel> pixels = MakePixels();
  std::vector<std::uint8_t> row(RowBytes(format));
  // The input is encoded once before the loop, so only decoding is timed.
  EncodePixelRow(row.data(), row.size(), format, pixels.data(), kPixels, 0.0f);
  std::vector<SFloat4Pixel> destination(kPixels);
  for (auto _ : state) {
    bool ok = DecodePixelRow(destination.data(), kPixels, row.data(),
                             row.size(), format);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFloat4RowBytes);
}
// The second argument becomes the suffix of the benchmark's name, as in
// "BM_DecodeRow/R8G8B8A8_UNORM", which the targets below must spell the same way.
BENCHMARK_CAPTURE(BM_DecodeRow, R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM);
BENCHMARK_CAPTURE(BM_DecodeRow, R16G16B16A16_FLOAT,
                  DXGI_FORMAT_R16G16B16A16_FLOAT);
BENCHMARK_CAPTURE(BM_DecodeRow, R10G10B10A2_UNORM,
                  DXGI_FORMAT_R10G10B10A2_UNORM);

void BM_EncodeRow(benchmark::State &state, DXGI_FORMAT format) {
  const std::vector<SFloat4Pixel> pixels = MakePixels();
  // Allocated once and overwritten by each iteration, so the timing holds no allocation of the
  // row.
  std::vector<std::uint8_t> row(RowBytes(format));
  for (auto _ : state) {
    bool ok = EncodePixelRow(row.data(), row.size(), format, pixels.data(),
                             kPixels, 0.0f);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFloat4RowBytes);
}
BENCHMARK_CAPTURE(BM_EncodeRow, R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM);
BENCHMARK_CAPTURE(BM_EncodeRow, R16G16B16A16_FLOAT,
                  DXGI_FORMAT_R16G16B16A16_FLOAT);
BENCHMARK_CAPTURE(BM_EncodeRow, R10G10B10A2_UNORM,
                  DXGI_FORMAT_R10G10B10A2_UNORM);

// The 8-bit codec within 4 times the copy of the four-float row, the others
// within 10 times.
const bool g_targets[] = {
    gvbench::DeclareTarget("BM_DecodeRow/R8G8B8A8_UNORM", "BM_MemcpyFloat4Row",
                           4.0),
    gvbench::DeclareTarget("BM_EncodeRow/R8G8B8A8_UNORM", "BM_MemcpyFloat4Row",
                           4.0),
    gvbench::DeclareTarget("BM_DecodeRow/R16G16B16A16_FLOAT",
                           "BM_MemcpyFloat4Row", 10.0),
    gvbench::DeclareTarget("BM_EncodeRow/R16G16B16A16_FLOAT",
                           "BM_MemcpyFloat4Row", 10.0),
    gvbench::DeclareTarget("BM_DecodeRow/R10G10B10A2_UNORM",
                           "BM_MemcpyFloat4Row", 10.0),
    gvbench::DeclareTarget("BM_EncodeRow/R10G10B10A2_UNORM",
                           "BM_MemcpyFloat4Row", 10.0),
};

} // namespace
