// bench_texel_template.cpp: whole images through the texel conversion
// template: the FreeImage import and export of 4096 x 4096 images, and a
// 1024 x 1024 RGBA8 image exported as floats. Each benchmark reports the
// bytes it reads plus those it writes and is held against a baseline that
// reads and writes as many bytes in the same run (gvbench::MoveBytes), so
// that the ratio is the cost per byte over the same working set.
#include "bench/harness/BenchHarness.h"

#include "foundation/ImageData.h"
#include "texel/FreeImageExport.h"
#include "texel/FreeImageImport.h"

#include <benchmark/benchmark.h>

#include <FreeImage.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

using gvbench::Memcpy;
using gvbench::SetBytes;

// 4096 and 1024, smaller in the smoke run.
std::uint32_t Side() { return gvbench::SmokeSide(4096); }
std::uint32_t SmallSide() { return gvbench::SmokeSide(1024); }
constexpr ORV_SCALAR_TYPE UCN = ORVST_UNSIGNED_CHAR_NORMALIZED;

struct SUnload {
  void operator()(FIBITMAP *bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, SUnload>;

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

Bitmap MakeBitmap(FREE_IMAGE_TYPE type, std::uint32_t side, int bpp,
                  bool floats = false) {
  Bitmap bitmap(FreeImage_AllocateT(type, static_cast<int>(side),
                                    static_cast<int>(side), bpp));
  const std::size_t bytes =
      std::size_t{FreeImage_GetPitch(bitmap.get())} * side;
  if (floats)
    FillFloats(FreeImage_GetBits(bitmap.get()), bytes / 4);
  else
    FillRandom(FreeImage_GetBits(bitmap.get()), bytes);
  return bitmap;
}

std::vector<const std::uint8_t *> RowTable(FIBITMAP *bitmap) {
  const std::uint32_t height = FreeImage_GetHeight(bitmap);
  std::vector<const std::uint8_t *> rows;
  for (std::uint32_t y = 0; y < height; ++y)
    rows.push_back(
        FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - y)));
  return rows;
}

// The bitmaps, made once per type, side and depth, and the images, made
// once per side and format, so that every repetition (and every run Google
// Benchmark makes to choose the iteration count) uses them without building
// them again. Sources are filled, destinations touched once.
FIBITMAP *MadeBitmap(FREE_IMAGE_TYPE type, std::uint32_t side, int bpp) {
  static std::map<std::tuple<int, std::uint32_t, int>, Bitmap> made;
  auto [position, added] = made.try_emplace({type, side, bpp});
  if (added)
    position->second = MakeBitmap(type, side, bpp, type == FIT_RGBAF);
  return position->second.get();
}

CImageData &MadeImage(std::uint32_t side, std::uint16_t format, bool fill) {
  static std::map<std::tuple<std::uint32_t, std::uint16_t, bool>, CImageData>
      made;
  auto [position, added] = made.try_emplace({side, format, fill});
  CImageData &image = position->second;
  if (added) {
    image.Resize({side, side}, SVectorType::FromWord(format));
    if (!fill)
      std::memset(image.Pixels.get(), 0, image.GetByteSize());
    else if ((format & 0xFF) == ORVST_FLOAT)
      FillFloats(image.Pixels.get(), image.GetByteSize() / 4);
    else
      FillRandom(image.Pixels.get(), image.GetByteSize());
  }
  return image;
}

// The larger buffers of the float images.
// Kept for comparison with earlier figures; no target uses it.
void BM_Memcpy256MiB(benchmark::State &state) { Memcpy(state, 256u << 20); }
BENCHMARK(BM_Memcpy256MiB)->Unit(benchmark::kMillisecond);

// The baselines: `read` bytes read and `written` bytes written.
void BM_Move(benchmark::State &state, std::size_t read, std::size_t written) {
  gvbench::MoveBytes(state, read, written);
}
constexpr std::size_t kMiB = std::size_t{1} << 20;
BENCHMARK_CAPTURE(BM_Move, 64MiBTo64MiB, 64 * kMiB, 64 * kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Move, 48MiBTo64MiB, 48 * kMiB, 64 * kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Move, 256MiBTo256MiB, 256 * kMiB, 256 * kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Move, 256MiBTo64MiB, 256 * kMiB, 64 * kMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Move, 4MiBTo16MiB, 4 * kMiB, 16 * kMiB)
    ->Unit(benchmark::kMillisecond);

// Import: the reader's dispatcher over image data sized once, as the loader
// sizes it before the reader runs.
void ImportBitmap(benchmark::State &state, FREE_IMAGE_TYPE type, int bpp,
                  std::uint16_t format, ORV_SCANLINE_LAYOUT layout) {
  FIBITMAP *bitmap = MadeBitmap(type, Side(), bpp);
  const std::vector<const std::uint8_t *> rows = RowTable(bitmap);
  // Touched once, as the memcpy baseline's buffers are: the first touch of
  // fresh pages is the allocation's cost, not the conversion's.
  CImageData &image = MadeImage(Side(), format, false);
  const SImageRegion region{0, 0, static_cast<std::int32_t>(Side()),
                            static_cast<std::int32_t>(Side())};
  const STexelConversionRequest<SScanlineTable> request{
      image, 4, SScanlineTable{rows, Side()}, region, {}};
  for (auto _ : state) {
    ConvertFreeImageScanlines(request, layout);
    benchmark::DoNotOptimize(image.Pixels.get());
    benchmark::ClobberMemory();
  }
  SetBytes(state, image.GetByteSize() +
                      std::size_t{FreeImage_GetLine(bitmap)} * Side());
}

void BM_ImportBGRA8(benchmark::State &state) {
  ImportBitmap(state, FIT_BITMAP, 32, 0x0403, ORVSL_BGRA8);
}
BENCHMARK(BM_ImportBGRA8)->Unit(benchmark::kMillisecond);

void BM_ImportBGR8(benchmark::State &state) {
  ImportBitmap(state, FIT_BITMAP, 24, 0x0303, ORVSL_BGR8);
}
BENCHMARK(BM_ImportBGR8)->Unit(benchmark::kMillisecond);

void BM_ImportRGBAF(benchmark::State &state) {
  ImportBitmap(state, FIT_RGBAF, 128, 0x040F, ORVSL_RGBAF);
}
BENCHMARK(BM_ImportRGBAF)->Unit(benchmark::kMillisecond);

// Export: the whole image into a bitmap allocated once, as the image file
// output fills it.
void ExportImage(benchmark::State &state, std::uint32_t side,
                 std::uint16_t format, FREE_IMAGE_TYPE type, int bpp,
                 std::uint8_t foreignType, const SChannelMap &map) {
  const CImageData &image = MadeImage(side, format, true);
  FIBITMAP *bitmap = MadeBitmap(type, side, bpp);
  const SFreeImageTarget target{bitmap, 4 * GetScalarTypeSize(foreignType),
                                static_cast<std::int32_t>(side) - 1};
  const SImageRegion region{0, 0, static_cast<std::int32_t>(side),
                            static_cast<std::int32_t>(side)};
  const STexelConversionRequest<SFreeImageTarget> request{image, 4, target,
                                                          region, map};
  for (auto _ : state) {
    CopyConvertImageRegion(request, foreignType);
    benchmark::DoNotOptimize(FreeImage_GetBits(bitmap));
    benchmark::ClobberMemory();
  }
  SetBytes(state,
           image.GetByteSize() + std::size_t{FreeImage_GetLine(bitmap)} * side);
}

void BM_ExportBGRA8(benchmark::State &state) {
  ExportImage(state, Side(), 0x0403, FIT_BITMAP, 32, UCN,
              SChannelMap::BlueRedExchange());
}
BENCHMARK(BM_ExportBGRA8)->Unit(benchmark::kMillisecond);

void BM_ExportFloatToBGRA8(benchmark::State &state) {
  ExportImage(state, Side(), 0x040F, FIT_BITMAP, 32, UCN,
              SChannelMap::BlueRedExchange());
}
BENCHMARK(BM_ExportFloatToBGRA8)->Unit(benchmark::kMillisecond);

void BM_ExportRGBA8ToFloat1024(benchmark::State &state) {
  ExportImage(state, SmallSide(), 0x0403, FIT_RGBAF, 128, ORVST_FLOAT, {});
}
BENCHMARK(BM_ExportRGBA8ToFloat1024)->Unit(benchmark::kMillisecond);

const bool g_targets[] = {
    // Measured 1.53-2.14 (median of seven idle runs of tools/bench.sh 1.75,
    // 2026-12-13 and 14, each over three processes); the spread is between
    // processes (the import 5.1-9.2 ms against a move of 3.1-5.4 ms, steady
    // within a process): the median plus 37 %, above the highest.
    gvbench::DeclareTarget("BM_ImportBGRA8", "BM_Move/64MiBTo64MiB", 2.4),
    gvbench::DeclareTarget("BM_ImportBGR8", "BM_Move/48MiBTo64MiB", 4.0),
    gvbench::DeclareTarget("BM_ImportRGBAF", "BM_Move/256MiBTo256MiB", 1.5),
    // Measured 2.35, 1.77 and 1.95 (BGRA8) and 2.20, 1.84 and 2.23 (float
    // to BGRA8), medians of five, three idle runs of tools/bench.sh,
    // 2026-12-14, load average below 2; the highest plus 30 %.
    gvbench::DeclareTarget("BM_ExportBGRA8", "BM_Move/64MiBTo64MiB", 3.0),
    gvbench::DeclareTarget("BM_ExportFloatToBGRA8", "BM_Move/256MiBTo64MiB",
                           2.9),
    // Byte to float converts eight channels at a time (it went through the
    // rule's 256-entry table one element at a time: 5.0 and 7.0 on the idle
    // machine). Measured 2.1-2.8 (medians of five, 2026-12-13, release
    // build, load average 13-17 on 8 cores) against moving the same 20 MiB;
    // 2.8 plus 30 %.
    gvbench::DeclareTarget("BM_ExportRGBA8ToFloat1024", "BM_Move/4MiBTo16MiB",
                           3.6),
};

} // namespace
