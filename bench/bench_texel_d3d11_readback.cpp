// bench_texel_d3d11_readback.cpp: the Direct3D 11 read-back instance over
// 4096 x 4096 mapped textures whose rows carry 256 bytes of padding: RGBA8
// into its own format, R32G32B32A32 float into its own format and into
// RGBA8. Each benchmark reports the bytes of the larger of its two buffers
// (the mapping) and is held against a memcpy of that many bytes in the same
// run; RGBA8 into its own format against the same rows copied between the
// same two buffers.
#include "bench/harness/BenchHarness.h"

#include "foundation/ImageData.h"
#include "texel/D3D11ReadBack.h"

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
constexpr std::uint32_t kPadding = 256;

std::size_t MappedBytes(std::uint32_t texelSize) {
  return (std::size_t{Side()} * texelSize + kPadding) * Side();
}

void BM_MemcpyMappedRGBA32F(benchmark::State &state) {
  Memcpy(state, MappedBytes(16));
}
BENCHMARK(BM_MemcpyMappedRGBA32F)->Unit(benchmark::kMillisecond);

// A mapping of 4096 rows of texels of the texture format, each row followed
// by the padding; made once per format, so that every repetition (and every
// run Google Benchmark makes to choose the iteration count) reads the same
// mapping without building it again.
const std::vector<std::uint8_t> &Mapping(const SVectorType &texture) {
  static std::map<std::uint32_t, std::vector<std::uint8_t>> made;
  auto [position, added] = made.try_emplace(texture.GetSize());
  std::vector<std::uint8_t> &mapped = position->second;
  if (!added)
    return mapped;
  mapped.resize(MappedBytes(texture.GetSize()));
  if (texture.ScalarType == ORVST_FLOAT) {
    // Floats across and beyond [0, 1], so that wrapping takes its share.
    for (std::size_t i = 0; i < mapped.size() / 4; ++i) {
      const float value = static_cast<float>(i % 1021) / 1000.0f - 0.01f;
      std::memcpy(mapped.data() + 4 * i, &value, 4);
    }
  } else {
    std::mt19937 random(35);
    for (std::uint8_t &byte : mapped)
      byte = static_cast<std::uint8_t>(random());
  }
  return mapped;
}

// An image of the format, sized once and touched once, as the memcpy's
// buffers are; made once per format.
CImageData &Destination(std::uint16_t imageFormat) {
  static std::map<std::uint16_t, CImageData> made;
  auto [position, added] = made.try_emplace(imageFormat);
  if (added) {
    position->second.Resize({Side(), Side()},
                            SVectorType::FromWord(imageFormat));
    std::memset(position->second.Pixels.get(), 0,
                position->second.GetByteSize());
  }
  return position->second;
}

// The mapping read into the image.
void ReadBack(benchmark::State &state, std::uint16_t textureFormat,
              std::uint16_t imageFormat) {
  const SVectorType texture = SVectorType::FromWord(textureFormat);
  const std::uint32_t texelSize = texture.GetSize();
  const std::vector<std::uint8_t> &mapped = Mapping(texture);
  const SMappedTexture source{mapped.data(), texelSize,
                              Side() * texelSize + kPadding, Side(), Side()};

  CImageData &image = Destination(imageFormat);
  const SImageRegion region{0, 0, static_cast<std::int32_t>(Side()),
                            static_cast<std::int32_t>(Side())};
  const STexelConversionRequest<SMappedTexture> request{
      image, texture.EntrySet, source, region, {}};
  if (!CopyConvertImageRegion(request, texture.ScalarType)) {
    state.SkipWithError("the mapping does not give the image");
    return;
  }
  for (auto _ : state) {
    CopyConvertImageRegion(request, texture.ScalarType);
    benchmark::DoNotOptimize(image.Pixels.get());
    benchmark::ClobberMemory();
  }
  SetBytes(state, std::max<std::size_t>(mapped.size(), image.GetByteSize()));
}

void BM_ReadBackRGBA8(benchmark::State &state) {
  ReadBack(state, 0x0403, 0x0403);
}
BENCHMARK(BM_ReadBackRGBA8)->Unit(benchmark::kMillisecond);

// The same rows between the same two buffers, one memcpy per row: the
// least a read-back into the texture's own format can do.
void BM_MemcpyRowsRGBA8(benchmark::State &state) {
  const std::vector<std::uint8_t> &mapped =
      Mapping(SVectorType::FromWord(0x0403));
  CImageData &image = Destination(0x0403);
  const std::size_t row = std::size_t{Side()} * 4;
  for (auto _ : state) {
    for (std::uint32_t y = 0; y < Side(); ++y)
      std::memcpy(image.Pixels.get() + y * row,
                  mapped.data() + y * (row + kPadding), row);
    benchmark::DoNotOptimize(image.Pixels.get());
    benchmark::ClobberMemory();
  }
  SetBytes(state, std::max<std::size_t>(mapped.size(), image.GetByteSize()));
}
BENCHMARK(BM_MemcpyRowsRGBA8)->Unit(benchmark::kMillisecond);

void BM_ReadBackRGBA32F(benchmark::State &state) {
  ReadBack(state, 0x040F, 0x040F);
}
BENCHMARK(BM_ReadBackRGBA32F)->Unit(benchmark::kMillisecond);

void BM_ReadBackRGBA32FToRGBA8(benchmark::State &state) {
  ReadBack(state, 0x040F, 0x0403);
}
BENCHMARK(BM_ReadBackRGBA32FToRGBA8)->Unit(benchmark::kMillisecond);

const bool g_targets[] = {
    // The same rows between the same buffers: a first target, to be set
    // again from a measured median.
    gvbench::DeclareTarget("BM_ReadBackRGBA8", "BM_MemcpyRowsRGBA8", 1.3),
    gvbench::DeclareTarget("BM_ReadBackRGBA32F", "BM_MemcpyMappedRGBA32F", 1.5),
    gvbench::DeclareTarget("BM_ReadBackRGBA32FToRGBA8",
                           "BM_MemcpyMappedRGBA32F", 2.5),
};

} // namespace
