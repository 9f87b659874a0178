// bench_texel_d3d9_upload.cpp: whole 4096 x 4096 images uploaded into a
// locked A8R8G8B8 level, blue first, whose pitch is padded by 256 bytes, as
// the Direct3D 9 2D texture upload does it. Each benchmark reports the bytes
// of the larger of its two buffers and is held against a memcpy of that
// many bytes in the same run.
#include "bench/harness/BenchHarness.h"

#include "foundation/ImageData.h"
#include "texel/D3D9TextureUpload.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using gvbench::Memcpy;
using gvbench::SetBytes;

// 4096, smaller in the smoke run.
std::uint32_t Side() { return gvbench::SmokeSide(4096); }
std::uint32_t Pitch() { return Side() * 4 + 256; }

// The float image is the larger buffer of its upload.
void BM_Memcpy256MiB(benchmark::State &state) { Memcpy(state, 256u << 20); }
BENCHMARK(BM_Memcpy256MiB)->Unit(benchmark::kMillisecond);

void FillImage(CImageData &image) {
  std::uint8_t *bytes = image.Pixels.get();
  const std::size_t count = image.GetByteSize();
  if (image.Format.ScalarType == ORVST_FLOAT) {
    // Floats across and beyond [0, 1], so that wrapping takes its share.
    for (std::size_t i = 0; i < count / 4; ++i) {
      const float value = static_cast<float>(i % 1021) / 1000.0f - 0.01f;
      std::memcpy(bytes + i * 4, &value, 4);
    }
    return;
  }
  std::mt19937 random(4711);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<std::uint8_t>(random());
}

// The image of the format, made once per format, so that every repetition
// (and every run Google Benchmark makes to choose the iteration count)
// reads the same image without building it again.
const CImageData &SourceImage(std::uint16_t format) {
  static std::map<std::uint16_t, CImageData> made;
  auto [position, added] = made.try_emplace(format);
  if (added) {
    position->second.Resize({Side(), Side()}, SVectorType::FromWord(format));
    FillImage(position->second);
  }
  return position->second;
}

void Upload(benchmark::State &state, std::uint16_t format) {
  const CImageData &image = SourceImage(format);
  // Touched once, as the memcpy baseline's buffers are.
  static std::vector<std::uint8_t> level(std::size_t{Pitch()} * Side(), 0);
  const D3DLOCKED_RECT locked{static_cast<INT>(Pitch()), level.data()};
  const SLockedTexelTarget target{nullptr, 4, locked.pBits, locked.Pitch};
  SImageRegion region{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  ClampRectToImage(image, region);
  const STexelConversionRequest<SLockedTexelTarget> request{
      image, 4, target, region, SChannelMap::BlueRedExchange()};
  for (auto _ : state) {
    CopyConvertImageRegion(request, ORVST_UNSIGNED_CHAR_NORMALIZED);
    benchmark::DoNotOptimize(level.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, std::max<std::size_t>(image.GetByteSize(), level.size()));
}

void BM_UploadRGBA8(benchmark::State &state) { Upload(state, 0x0403); }
BENCHMARK(BM_UploadRGBA8)->Unit(benchmark::kMillisecond);

void BM_UploadRGB8(benchmark::State &state) { Upload(state, 0x0303); }
BENCHMARK(BM_UploadRGB8)->Unit(benchmark::kMillisecond);

void BM_UploadRGBAFloat(benchmark::State &state) { Upload(state, 0x040F); }
BENCHMARK(BM_UploadRGBAFloat)->Unit(benchmark::kMillisecond);

const bool g_targets[] = {
    gvbench::DeclareTarget("BM_UploadRGBA8", gvbench::kMemcpyBaseline, 2.0),
    gvbench::DeclareTarget("BM_UploadRGB8", gvbench::kMemcpyBaseline, 4.0),
    gvbench::DeclareTarget("BM_UploadRGBAFloat", "BM_Memcpy256MiB", 2.5),
};

} // namespace
