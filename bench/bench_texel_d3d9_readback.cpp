// bench_texel_d3d9_readback.cpp: whole 4096 x 4096 Direct3D 9 surfaces, rows
// padded by 256 bytes, read back into image data of their own texel format.
// Each benchmark reports the bytes of the larger buffer, the surface, and is
// held against a memcpy of that many bytes in the same run.
#include "bench/harness/BenchHarness.h"

#include "foundation/ImageData.h"
#include "texel/D3D9ReadBack.h"

#include <benchmark/benchmark.h>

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
constexpr std::uint32_t kPadding = 256;

std::size_t SurfaceBytes(std::uint32_t bytesPerTexel) {
  return std::size_t{Side()} * (Side() * bytesPerTexel + kPadding);
}

void BM_MemcpySurface32(benchmark::State &state) {
  Memcpy(state, SurfaceBytes(4));
}
BENCHMARK(BM_MemcpySurface32)->Unit(benchmark::kMillisecond);

void BM_MemcpySurface128(benchmark::State &state) {
  Memcpy(state, SurfaceBytes(16));
}
BENCHMARK(BM_MemcpySurface128)->Unit(benchmark::kMillisecond);

// The surface of the format, filled once per format, so that every
// repetition (and every run Google Benchmark makes to choose the iteration
// count) reads the same surface without building it again.
const std::vector<std::uint8_t> &Surface(std::uint16_t texelFormat,
                                         std::uint32_t bytesPerTexel) {
  static std::map<std::uint16_t, std::vector<std::uint8_t>> made;
  auto [position, added] = made.try_emplace(texelFormat);
  std::vector<std::uint8_t> &surface = position->second;
  if (!added)
    return surface;
  surface.resize(SurfaceBytes(bytesPerTexel));
  if ((texelFormat & 0xFF) == ORVST_FLOAT) {
    for (std::size_t i = 0; i < surface.size() / 4; ++i) {
      const float value = static_cast<float>(i % 1021) / 1000.0f;
      std::memcpy(surface.data() + i * 4, &value, 4);
    }
  } else {
    std::mt19937 random(4711);
    for (std::uint8_t &byte : surface)
      byte = static_cast<std::uint8_t>(random());
  }
  return surface;
}

// The image of the format, sized and touched once per format, as the
// read-back sizes it before it converts.
CImageData &Destination(const SVectorType &texel, std::uint16_t texelFormat) {
  static std::map<std::uint16_t, CImageData> made;
  auto [position, added] = made.try_emplace(texelFormat);
  if (added) {
    position->second.Resize({Side(), Side()}, texel);
    std::memset(position->second.Pixels.get(), 0,
                position->second.GetByteSize());
  }
  return position->second;
}

void ReadBack(benchmark::State &state, std::uint16_t texelFormat,
              std::uint32_t bytesPerTexel, const SChannelMap &maps) {
  const std::vector<std::uint8_t> &surface =
      Surface(texelFormat, bytesPerTexel);
  const SVectorType texel = SVectorType::FromWord(texelFormat);
  CImageData &image = Destination(texel, texelFormat);
  const SForeignTexelBuffer buffer{surface.data(), texel.GetSize(),
                                   bytesPerTexel,
                                   Side() * bytesPerTexel + kPadding};
  const SImageRegion region{0, 0, static_cast<std::int32_t>(Side()),
                            static_cast<std::int32_t>(Side())};
  const SCopyConvertRequest request{image, texel.EntrySet, buffer, region,
                                    maps};
  for (auto _ : state) {
    CopyConvertImageRegion(request, texel);
    benchmark::DoNotOptimize(image.Pixels.get());
    benchmark::ClobberMemory();
  }
  SetBytes(state, surface.size());
}

void BM_ReadBackA8R8G8B8(benchmark::State &state) {
  ReadBack(state, 0x0403, 4, SChannelMap::BlueRedExchange());
}
BENCHMARK(BM_ReadBackA8R8G8B8)->Unit(benchmark::kMillisecond);

void BM_ReadBackX8R8G8B8(benchmark::State &state) {
  ReadBack(state, 0x0303, 4, SChannelMap::BlueRedExchange());
}
BENCHMARK(BM_ReadBackX8R8G8B8)->Unit(benchmark::kMillisecond);

void BM_ReadBackA32B32G32R32F(benchmark::State &state) {
  ReadBack(state, 0x040F, 16, {});
}
BENCHMARK(BM_ReadBackA32B32G32R32F)->Unit(benchmark::kMillisecond);

const bool g_targets[] = {
    gvbench::DeclareTarget("BM_ReadBackA8R8G8B8", "BM_MemcpySurface32", 2.0),
    gvbench::DeclareTarget("BM_ReadBackX8R8G8B8", "BM_MemcpySurface32", 4.0),
    gvbench::DeclareTarget("BM_ReadBackA32B32G32R32F", "BM_MemcpySurface128",
                           1.5),
};

} // namespace
