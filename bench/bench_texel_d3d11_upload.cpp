// bench_texel_d3d11_upload.cpp: whole 4096 x 4096 images through the
// Direct3D 11 2D upload, and a 256 x 256 x 256 volume through the slice
// upload one slice per call, into buffers laid out as the texture upload
// lays them out. Each benchmark reports the bytes of the larger of its two
// buffers and is held against a memcpy of that many bytes in the same run;
// RGBA8 into its own format against one memcpy between the same buffers.
#include "bench/harness/BenchHarness.h"

#include "foundation/ImageData.h"
#include "texel/D3D11TextureUpload.h"
#include "texel/D3D11VolumeUpload.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using gvbench::Memcpy;
using gvbench::SetBytes;

// 4096 and 256, smaller in the smoke run.
std::uint32_t Side() { return gvbench::SmokeSide(4096); }
std::uint32_t VolumeSide() { return gvbench::SmokeSide(256); }
constexpr ORV_SCALAR_TYPE UCN = ORVST_UNSIGNED_CHAR_NORMALIZED;

void FillRandom(std::uint8_t *bytes, std::size_t count) {
  std::mt19937 random(4711);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<std::uint8_t>(random());
}

// Floats across and beyond [0, 1], so that wrapping takes its share.
void FillFloats(std::uint8_t *bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const float value = static_cast<float>(i % 1021) / 1000.0f - 0.01f;
    std::memcpy(bytes + i * 4, &value, 4);
  }
}

void MakeImage(CImageData &image, std::uint32_t side, std::uint16_t format) {
  image.Resize({side, side}, SVectorType::FromWord(format));
  if ((format & 0xFF) == ORVST_FLOAT)
    FillFloats(image.Pixels.get(), image.GetByteSize() / 4);
  else
    FillRandom(image.Pixels.get(), image.GetByteSize());
}

// A source image of the side and format, made once, so that every
// repetition (and every run Google Benchmark makes to choose the iteration
// count) reads the same image without building it again.
const CImageData &SourceImage(std::uint32_t side, std::uint16_t format) {
  static std::map<std::pair<std::uint32_t, std::uint16_t>, CImageData> made;
  auto [position, added] = made.try_emplace({side, format});
  if (added)
    MakeImage(position->second, side, format);
  return position->second;
}

// A destination of the bytes, allocated and touched once per size.
std::vector<std::uint8_t> &Destination(std::size_t bytes) {
  static std::map<std::size_t, std::vector<std::uint8_t>> made;
  auto [position, added] = made.try_emplace(bytes);
  if (added)
    position->second.resize(bytes);
  return position->second;
}

void BM_Memcpy256MiB(benchmark::State &state) { Memcpy(state, 256u << 20); }
BENCHMARK(BM_Memcpy256MiB)->Unit(benchmark::kMillisecond);

// The whole image into four channels of foreignType, into a buffer
// allocated and touched once.
void Upload(benchmark::State &state, std::uint16_t format,
            std::uint8_t foreignType) {
  const CImageData &image = SourceImage(Side(), format);
  const std::uint32_t texelSize = 4 * GetScalarTypeSize(foreignType);
  std::vector<std::uint8_t> &texels =
      Destination(std::size_t{Side()} * Side() * texelSize);
  const STexelBuffer buffer{texelSize, Side() * texelSize, texels.data(),
                            Side(), Side()};
  const SImageRegion region{0, 0, static_cast<std::int32_t>(Side()),
                            static_cast<std::int32_t>(Side())};
  const STexelConversionRequest<STexelBuffer> request{
      image, 4, buffer, region, {}};
  if (!CopyConvertImageRegion(request, foreignType)) {
    state.SkipWithError("the buffer does not take the image");
    return;
  }
  for (auto _ : state) {
    CopyConvertImageRegion(request, foreignType);
    benchmark::DoNotOptimize(texels.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, std::max<std::size_t>(image.GetByteSize(), texels.size()));
}

void BM_UploadRGBA8(benchmark::State &state) { Upload(state, 0x0403, UCN); }
BENCHMARK(BM_UploadRGBA8)->Unit(benchmark::kMillisecond);

// The same bytes between the same two buffers by one memcpy: the least an
// upload into the image's own format can do.
void BM_MemcpyUploadRGBA8(benchmark::State &state) {
  const CImageData &image = SourceImage(Side(), 0x0403);
  std::vector<std::uint8_t> &texels = Destination(image.GetByteSize());
  for (auto _ : state) {
    std::memcpy(texels.data(), image.Pixels.get(), texels.size());
    benchmark::DoNotOptimize(texels.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, texels.size());
}
BENCHMARK(BM_MemcpyUploadRGBA8)->Unit(benchmark::kMillisecond);

void BM_UploadRGB8ToRGBA8(benchmark::State &state) {
  Upload(state, 0x0303, UCN);
}
BENCHMARK(BM_UploadRGB8ToRGBA8)->Unit(benchmark::kMillisecond);

void BM_UploadFloatToRGBA8(benchmark::State &state) {
  Upload(state, 0x040F, UCN);
}
BENCHMARK(BM_UploadFloatToRGBA8)->Unit(benchmark::kMillisecond);

// 256 slices of 0x0403, one call per slice, into one volume buffer.
void BM_UploadVolumeRGBA8(benchmark::State &state) {
  static const std::vector<CImageData> slices = [] {
    std::vector<CImageData> made(VolumeSide());
    for (CImageData &slice : made)
      MakeImage(slice, VolumeSide(), 0x0403);
    return made;
  }();
  const std::uint32_t rowPitch = VolumeSide() * 4;
  const std::uint32_t slicePitch = rowPitch * VolumeSide();
  std::vector<std::uint8_t> &volume =
      Destination(std::size_t{slicePitch} * VolumeSide());
  const SImageRegion region{0, 0, static_cast<std::int32_t>(VolumeSide()),
                            static_cast<std::int32_t>(VolumeSide())};
  for (auto _ : state) {
    for (std::uint32_t z = 0; z < VolumeSide(); ++z) {
      const SVolumeSliceDestination destination{4, rowPitch, slicePitch,
                                                volume.data(), z};
      CopyConvertImageRegion(
          STexelConversionRequest<SVolumeSliceDestination>{
              slices[z], 4, destination, region, {}},
          UCN);
    }
    benchmark::DoNotOptimize(volume.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, volume.size());
}
BENCHMARK(BM_UploadVolumeRGBA8)->Unit(benchmark::kMillisecond);

const bool g_targets[] = {
    // The same bytes between the same buffers: measured 1.42 (1.38-1.55
    // over three processes, tools/bench.sh on an idle machine, 2026-12-15),
    // the target 1.5 times that.
    gvbench::DeclareTarget("BM_UploadRGBA8", "BM_MemcpyUploadRGBA8", 2.1),
    gvbench::DeclareTarget("BM_UploadRGB8ToRGBA8", gvbench::kMemcpyBaseline,
                           4.0),
    gvbench::DeclareTarget("BM_UploadFloatToRGBA8", "BM_Memcpy256MiB", 2.5),
    gvbench::DeclareTarget("BM_UploadVolumeRGBA8", gvbench::kMemcpyBaseline,
                           1.5),
};

} // namespace
