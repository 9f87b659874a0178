// bench_mips.cpp: CPU mip chains as image textures get them at load time,
// each against a baseline over the same working set in the same run (a new
// buffer of the chain's bytes, the top level copied in, the rest filled):
// - own box and linear chains of a 1024x1024 RGBA8 image, and the scaler
//   chain it gets with flags 0;
// - the box chain of a 128^3 RGBA8 volume and the triangle chain of a 96^3
//   one (the two paths volumes take with flags 0);
// - the four-float round trip of a 1024x1024 R16G16_UNORM image;
// - the mips the executors filter into render targets every frame
//   (CResourceMemory::GenerateMips) of a 1024x1024 R16G16B16A16_UNORM
//   moment map and a 1024x768 R8G8B8A8_UNORM scene, against moving as many
//   bytes (every level but the last read once, every level but the top
//   written once).
#include "bench/harness/BenchHarness.h"

#include "d3d11/MipChainGenerator.h"
#include "d3d11/ScanlineCodec.h"
#include "platform/src/d3d11/ResourceMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::mt19937 random(7);
  for (std::uint8_t &b : bytes)
    b = static_cast<std::uint8_t>(random());
  return bytes;
}

constexpr std::uint64_t kImage = 1024;
constexpr std::uint64_t kBoxVolume = 128;
constexpr std::uint64_t kTriangleVolume = 96;

// The bytes of a full RGBA8 chain from a square (or cube, `dimensions` 3)
// top level of side `side`.
std::size_t ChainBytes(std::uint64_t side, int dimensions) {
  std::size_t bytes = 0;
  for (std::uint64_t s = side;; s = s > 1 ? s / 2 : 1) {
    std::size_t texels = s * s;
    if (dimensions == 3)
      texels *= s;
    bytes += texels * 4;
    if (s == 1)
      break;
  }
  return bytes;
}

// The baseline of a chain over the same working set: a new buffer of the
// chain's bytes each time, as the chain allocates its set, the top level
// copied into it and the rest filled.
void AllocateAndFill(benchmark::State &state, std::size_t top,
                     std::size_t total) {
  const std::vector<std::uint8_t> source = RandomBytes(top);
  for (auto _ : state) {
    auto target = std::make_unique_for_overwrite<std::uint8_t[]>(total);
    std::memcpy(target.get(), source.data(), top);
    std::memset(target.get() + top, 1, total - top);
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
  }
}

void BM_FillChain1024(benchmark::State &state) {
  AllocateAndFill(state, kImage * kImage * 4, ChainBytes(kImage, 2));
}
void BM_FillChainVolume128(benchmark::State &state) {
  AllocateAndFill(state, kBoxVolume * kBoxVolume * kBoxVolume * 4,
                  ChainBytes(kBoxVolume, 3));
}
void BM_FillChainVolume96(benchmark::State &state) {
  AllocateAndFill(state,
                  kTriangleVolume * kTriangleVolume * kTriangleVolume * 4,
                  ChainBytes(kTriangleVolume, 3));
}
// The round trip's floats (16 bytes a texel) and its result (4).
void BM_FillRoundTrip1024(benchmark::State &state) {
  AllocateAndFill(state, kImage * kImage * 4, kImage * kImage * 20);
}
// The earlier baselines, in cache, kept for comparison; no target uses them.
void BM_MemcpyImage1024(benchmark::State &state) {
  gvbench::Memcpy(state, kImage * kImage * 4);
}
void BM_MemcpyVolume128(benchmark::State &state) {
  gvbench::Memcpy(state, kBoxVolume * kBoxVolume * kBoxVolume * 4);
}
BENCHMARK(BM_MemcpyImage1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyVolume128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillChain1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillChainVolume128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillChainVolume96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRoundTrip1024)->Unit(benchmark::kMillisecond);

void Chain2D(benchmark::State &state, MipFilterFlags flags) {
  std::vector<std::uint8_t> pixels = RandomBytes(kImage * kImage * 4);
  const MipImage image{kImage,
                       kImage,
                       DXGI_FORMAT_R8G8B8A8_UNORM,
                       kImage * 4,
                       kImage * kImage * 4,
                       pixels.data()};
  MipImageDesc desc{};
  desc.width = desc.height = kImage;
  desc.depth = desc.arraySize = desc.mipLevels = 1;
  desc.format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.dimension = MIP_DIMENSION_2D;
  for (auto _ : state) {
    MipImageSet chain;
    if (FAILED(GenerateMipChain2D(&image, 1, desc, flags, 0, chain)))
      state.SkipWithError("GenerateMipChain2D failed");
    benchmark::DoNotOptimize(chain.GetPixels());
  }
}

void BM_BoxChain1024(benchmark::State &state) {
  Chain2D(state, MIP_FILTER_OWN_ONLY | MIP_FILTER_BOX);
}
void BM_LinearChain1024(benchmark::State &state) {
  Chain2D(state, MIP_FILTER_OWN_ONLY | MIP_FILTER_LINEAR);
}
void BM_ScalerChain1024(benchmark::State &state) { Chain2D(state, 0); }
BENCHMARK(BM_BoxChain1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearChain1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalerChain1024)->Unit(benchmark::kMillisecond);

void VolumeChain(benchmark::State &state, std::uint64_t size) {
  const std::uint64_t slicePitch = size * size * 4;
  std::vector<std::uint8_t> pixels = RandomBytes(slicePitch * size);
  std::vector<MipImage> slices;
  for (std::uint64_t z = 0; z < size; ++z)
    slices.push_back({size, size, DXGI_FORMAT_R8G8B8A8_UNORM, size * 4,
                      slicePitch, pixels.data() + z * slicePitch});
  for (auto _ : state) {
    MipImageSet chain;
    if (FAILED(GenerateMipChain3D(slices.data(), size, 0, 0, chain)))
      state.SkipWithError("GenerateMipChain3D failed");
    benchmark::DoNotOptimize(chain.GetPixels());
  }
}

void BM_BoxChainVolume128(benchmark::State &state) {
  VolumeChain(state, kBoxVolume);
}
void BM_TriangleChainVolume96(benchmark::State &state) {
  VolumeChain(state, kTriangleVolume);
}
BENCHMARK(BM_BoxChainVolume128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleChainVolume96)->Unit(benchmark::kMillisecond);

void BM_Float4RoundTrip1024(benchmark::State &state) {
  std::vector<std::uint8_t> pixels = RandomBytes(kImage * kImage * 4);
  const MipImage image{kImage,
                       kImage,
                       DXGI_FORMAT_R16G16_UNORM,
                       kImage * 4,
                       kImage * kImage * 4,
                       pixels.data()};
  for (auto _ : state) {
    MipImageSet floats, back;
    if (FAILED(ConvertImageToFloat4(image, floats)) ||
        FAILED(ConvertImagesFromFloat4(floats.GetImages(),
                                       floats.GetImageCount(), floats.GetDesc(),
                                       DXGI_FORMAT_R16G16_UNORM, back)))
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(back.GetPixels());
  }
}
BENCHMARK(BM_Float4RoundTrip1024)->Unit(benchmark::kMillisecond);

// A render target with its full mip chain, its top level random, and the
// bytes a rebuild of the chain reads and writes.
struct SMipTarget {
  std::unique_ptr<platform::d3d11::CResourceMemory> memory;
  platform::d3d11::SViewDesc view;
  std::size_t read = 0;
  std::size_t written = 0;
};

SMipTarget MipTarget(std::uint32_t width, std::uint32_t height,
                     DXGI_FORMAT format, std::size_t texelBytes) {
  platform::d3d11::SResourceDesc desc;
  desc.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
  desc.width = gvbench::SmokeSide(width);
  desc.height = gvbench::SmokeSide(height);
  desc.format = format;
  desc.usage = D3D11_USAGE_STAGING;
  desc.mipLevels = 1;
  while ((std::max(desc.width, desc.height) >> desc.mipLevels) != 0)
    ++desc.mipLevels;
  SMipTarget target;
  target.memory = platform::d3d11::CResourceMemory::Create(desc);
  if (!target.memory)
    return target;
  target.view.format = format;
  target.view.dimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  target.view.mipCount = desc.mipLevels;
  for (UINT mip = 0; mip < desc.mipLevels; ++mip) {
    const auto &layout = target.memory->Layout(mip);
    const std::size_t bytes =
        std::size_t(layout.width) * layout.height * texelBytes;
    if (mip + 1 < desc.mipLevels)
      target.read += bytes;
    if (mip > 0)
      target.written += bytes;
  }
  const auto &top = target.memory->Layout(0);
  const std::vector<std::uint8_t> row =
      RandomBytes(std::size_t(top.width) * texelBytes + 64);
  for (UINT y = 0; y < top.height; ++y)
    std::memcpy(target.memory->Data(0) + std::size_t(y) * top.rowPitch,
                row.data() + (y * 61) % 64, top.width * texelBytes);
  return target;
}

void TargetMips(benchmark::State &state, SMipTarget target) {
  if (!target.memory) {
    state.SkipWithError("no memory");
    return;
  }
  for (auto _ : state) {
    target.memory->GenerateMips(target.view);
    benchmark::DoNotOptimize(target.memory->Data(1));
    benchmark::ClobberMemory();
  }
  gvbench::SetBytes(state, target.read + target.written);
}

void MoveTargetBytes(benchmark::State &state, const SMipTarget &target) {
  gvbench::MoveBytes(state, target.read, target.written);
}

void BM_MomentMapMips1024(benchmark::State &state) {
  TargetMips(state, MipTarget(1024, 1024, DXGI_FORMAT_R16G16B16A16_UNORM, 8));
}
void BM_MoveMomentMapMips1024(benchmark::State &state) {
  MoveTargetBytes(state,
                  MipTarget(1024, 1024, DXGI_FORMAT_R16G16B16A16_UNORM, 8));
}
void BM_SceneMips1024x768(benchmark::State &state) {
  TargetMips(state, MipTarget(1024, 768, DXGI_FORMAT_R8G8B8A8_UNORM, 4));
}
void BM_MoveSceneMips1024x768(benchmark::State &state) {
  MoveTargetBytes(state, MipTarget(1024, 768, DXGI_FORMAT_R8G8B8A8_UNORM, 4));
}
BENCHMARK(BM_MomentMapMips1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveMomentMapMips1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneMips1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSceneMips1024x768)->Unit(benchmark::kMillisecond);

// Targets: the median of tools/bench.sh on an idle machine (given after
// each with the median of a loaded one, 2026-12-15) times 1.5, the spread
// seen between runs; the Float4 round trip the larger median of two runs on
// a loaded machine (2026-12-13) plus about 30 %. The baselines fill or move
// bytes and run at the memory's speed, which other processes share; the
// filters compute: the idle ratios are the largest.
const bool g_targets[] = {
    gvbench::DeclareTarget("BM_BoxChain1024", "BM_FillChain1024",
                           15.0), // measured 9.8 idle, 3.3 loaded
    gvbench::DeclareTarget("BM_LinearChain1024", "BM_FillChain1024",
                           20.0), // measured 13.5 idle, 4.6 loaded
    // Every level is scaled from the top level: one pass over it per level.
    gvbench::DeclareTarget("BM_ScalerChain1024", "BM_FillChain1024",
                           180.0), // measured 120 idle, 44.6 loaded
    gvbench::DeclareTarget("BM_BoxChainVolume128", "BM_FillChainVolume128",
                           11.0), // measured 7.2 idle, 3.8 loaded
    gvbench::DeclareTarget("BM_TriangleChainVolume96", "BM_FillChainVolume96",
                           53.0), // measured 35.2 idle, 13 loaded
    gvbench::DeclareTarget("BM_Float4RoundTrip1024", "BM_FillRoundTrip1024",
                           2.3), // measured 1.78, 0.91
    // Throughput against moving the bytes in cache. The channel codec's
    // generic path before its table and in-order loops read about 470 and
    // 295, its row paths 36-39 and 63-64 (2026-12-14).
    gvbench::DeclareTarget("BM_MomentMapMips1024", "BM_MoveMomentMapMips1024",
                           22.0), // measured 14.7 idle, 9.2 loaded
    gvbench::DeclareTarget("BM_SceneMips1024x768", "BM_MoveSceneMips1024x768",
                           34.0), // measured 22.9 idle, 15.3 loaded
};

} // namespace
