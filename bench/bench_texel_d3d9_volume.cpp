// bench_texel_d3d9_volume.cpp: a 256 x 256 x 256 volume filled slice by slice
// through the Direct3D 9 volume upload, as the volume texture's context data
// fill their locked staging box: 8-bit colour slices into A8R8G8B8, float
// slices into four-channel float storage and float slices into A8R8G8B8.
// Each benchmark is held against a baseline in the same run that reads and
// writes as many bytes as it does: a memcpy of the volume where both sides
// have one size, and for float slices into A8R8G8B8 (256 MiB read, 64 MiB
// written) gvbench::MoveBytes of those sizes; both then report the bytes
// read plus those written.
#include "bench/harness/BenchHarness.h"

#include "foundation/ImageData.h"
#include "texel/D3D9VolumeUpload.h"

#include <benchmark/benchmark.h>

#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using gvbench::Memcpy;
using gvbench::SetBytes;

// 256, smaller in the smoke run.
std::uint32_t Side() { return gvbench::SmokeSide(256); }
std::size_t Texels() { return std::size_t{Side()} * Side() * Side(); }

// The baseline of the float volumes: their images hold 256 MiB.
void BM_D3D9VolumeMemcpy256MiB(benchmark::State &state) {
  Memcpy(state, Texels() * 16);
}
BENCHMARK(BM_D3D9VolumeMemcpy256MiB)->Unit(benchmark::kMillisecond);

// The baseline of float slices into A8R8G8B8.
void BM_D3D9VolumeMove256MiBTo64MiB(benchmark::State &state) {
  gvbench::MoveBytes(state, Texels() * 16, Texels() * 4);
}
BENCHMARK(BM_D3D9VolumeMove256MiBTo64MiB)->Unit(benchmark::kMillisecond);

// Side() slice images of Side() x Side() texels in `format`.
std::vector<CImageData> MakeSlices(std::uint16_t format) {
  std::vector<CImageData> slices(Side());
  std::mt19937 random(4711);
  std::uint32_t counter = 0;
  for (CImageData &slice : slices) {
    slice.Resize({Side(), Side()}, SVectorType::FromWord(format));
    std::uint8_t *bytes = slice.Pixels.get();
    if (slice.Format.ScalarType == ORVST_FLOAT) {
      // Across and beyond [0, 1], so that wrapping takes its share.
      for (std::size_t i = 0; i < slice.GetByteSize() / 4; ++i) {
        const float value =
            static_cast<float>(counter++ % 1021) / 1000.0f - 0.01f;
        std::memcpy(bytes + i * 4, &value, 4);
      }
    } else {
      for (std::size_t i = 0; i < slice.GetByteSize(); ++i)
        bytes[i] = static_cast<std::uint8_t>(random());
    }
  }
  return slices;
}

// The slices of the format, made once per format, and a volume of the
// texel size, touched once per size as the memcpy baseline's buffers are,
// so that every repetition (and every run Google Benchmark makes to choose
// the iteration count) uses them without building them again.
const std::vector<CImageData> &Slices(std::uint16_t format) {
  static std::map<std::uint16_t, std::vector<CImageData>> made;
  auto position = made.find(format);
  if (position == made.end())
    position = made.emplace(format, MakeSlices(format)).first;
  return position->second;
}

std::vector<std::uint8_t> &Volume(std::uint32_t texelSize) {
  static std::map<std::uint32_t, std::vector<std::uint8_t>> made;
  auto [position, added] = made.try_emplace(texelSize);
  if (added)
    position->second.resize(Texels() * texelSize);
  return position->second;
}

// The box locked once, one call per slice with the same map and texel size.
void FillVolume(benchmark::State &state, std::uint16_t imageFormat,
                std::uint8_t elementType, std::uint32_t texelSize,
                SChannelMap map) {
  const std::vector<CImageData> &slices = Slices(imageFormat);
  std::vector<std::uint8_t> &volume = Volume(texelSize);
  SLockedVolumeSlice slice;
  slice.TexelSize = texelSize;
  slice.Data = volume.data();
  slice.Box.RowPitch = static_cast<INT>(Side() * texelSize);
  slice.Box.SlicePitch = static_cast<INT>(Side() * Side() * texelSize);
  slice.Box.pBits = volume.data();
  const SImageRegion region{0, 0, static_cast<std::int32_t>(Side()),
                            static_cast<std::int32_t>(Side())};
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < Side(); ++i) {
      slice.SliceIndex = i;
      CopyConvertImageRegion(
          STexelConversionRequest<SLockedVolumeSlice>{slices[i], 4, slice,
                                                      region, map},
          elementType);
    }
    benchmark::DoNotOptimize(volume.data());
    benchmark::ClobberMemory();
  }
  const std::size_t read = Texels() * slices[0].Format.GetSize();
  // One size on both sides: the bytes of one side, as its memcpy reports;
  // otherwise the bytes read plus those written, as MoveBytes reports.
  SetBytes(state, read == volume.size() ? read : read + volume.size());
}

// D3DFMT_A8R8G8B8: four unsigned normalised bytes, blue first.
constexpr std::uint32_t kArgbTexelSize = 4;

void BM_D3D9VolumeBgra8FromRgba8(benchmark::State &state) {
  FillVolume(state, 0x0403, ORVST_UNSIGNED_CHAR_NORMALIZED, kArgbTexelSize,
             SChannelMap(2, 1, 0, 3));
}
BENCHMARK(BM_D3D9VolumeBgra8FromRgba8)->Unit(benchmark::kMillisecond);

void BM_D3D9VolumeFloat4FromFloat4(benchmark::State &state) {
  FillVolume(state, 0x040F, ORVST_FLOAT, 16, SChannelMap());
}
BENCHMARK(BM_D3D9VolumeFloat4FromFloat4)->Unit(benchmark::kMillisecond);

void BM_D3D9VolumeBgra8FromFloat4(benchmark::State &state) {
  FillVolume(state, 0x040F, ORVST_UNSIGNED_CHAR_NORMALIZED, kArgbTexelSize,
             SChannelMap(2, 1, 0, 3));
}
BENCHMARK(BM_D3D9VolumeBgra8FromFloat4)->Unit(benchmark::kMillisecond);

const bool kTargets[] = {
    gvbench::DeclareTarget("BM_D3D9VolumeBgra8FromRgba8",
                           gvbench::kMemcpyBaseline, 2.0),
    // Measured 1.57 and 1.62 (two runs of tools/bench.sh, 2026-12-15): 256
    // slice calls of a MiB each, every one a request of its own, against
    // one memcpy of the 256 MiB; the higher plus 30 %.
    gvbench::DeclareTarget("BM_D3D9VolumeFloat4FromFloat4",
                           "BM_D3D9VolumeMemcpy256MiB", 2.1),
    // Measured 1.22, 1.18 and 1.80 (three runs, 2026-12-13, release build,
    // load average 24 on 8 cores); against the memcpy of 256 MiB, which
    // moves 512 MiB to its 320, it read 0.82 in the same hour.
    gvbench::DeclareTarget("BM_D3D9VolumeBgra8FromFloat4",
                           "BM_D3D9VolumeMove256MiBTo64MiB", 2.5),
};

} // namespace
