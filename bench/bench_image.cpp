// bench_image.cpp: loading an image file end to end through a file image
// (the stream, FreeImage's decoder, the image data, the shared image cache;
// compiled, then decompiled, which gives the image back), against reading
// the file's bytes into a new buffer: a 1024 x 1024 RGBA PNG of a smooth
// pattern with some noise, as textures are, and the same pixels as an
// uncompressed 32-bit BMP, where the decoder does little.
#include "bench/harness/BenchHarness.h"
#include "bench/harness/FileLoad.h"

#include "image/FileImageContext.h"
#include "image/Image.h"

#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"
#include "tests/support/TempDir.h"

#include <FreeImage.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kSide = 1024;

// The image written once in each format, and a tree with the working
// directory and a file image of each file (their paths are absolute).
class CImageTree {
public:
  CImageTree()
      : pngPath(m_dir.File("Texture.png")), bmpPath(m_dir.File("Texture.bmp")) {
    FIBITMAP *bitmap = FreeImage_Allocate(kSide, kSide, 32);
    std::mt19937 random(4711);
    for (int y = 0; y < kSide; ++y) {
      BYTE *row = FreeImage_GetScanLine(bitmap, y);
      for (int x = 0; x < kSide; ++x) {
        const int noise = static_cast<int>(random() % 16);
        row[4 * x + 0] = static_cast<BYTE>((x / 4 + noise) & 0xFF);
        row[4 * x + 1] = static_cast<BYTE>((y / 4 + noise) & 0xFF);
        row[4 * x + 2] = static_cast<BYTE>(((x + y) / 8) & 0xFF);
        row[4 * x + 3] = 255;
      }
    }
    const bool saved =
        FreeImage_Save(FIF_PNG, bitmap, pngPath.c_str(), PNG_DEFAULT) &&
        FreeImage_Save(FIF_BMP, bitmap, bmpPath.c_str(), BMP_DEFAULT);
    FreeImage_Unload(bitmap);
    if (!saved)
      std::abort();
    CUpdateScope scope;
    m_pPng = m_tree.Add(std::make_unique<CFileImage>("Png", pngPath));
    m_pBmp = m_tree.Add(std::make_unique<CFileImage>("Bmp", bmpPath));
  }
  CContext *Png() { return testsupport::ContextOf(m_pPng); }
  CContext *Bmp() { return testsupport::ContextOf(m_pBmp); }

private:
  testsupport::TempDir m_dir;
  gvbench::CFileComponentTree m_tree;
  CComponent *m_pPng = nullptr;
  CComponent *m_pBmp = nullptr;

public:
  const std::string pngPath;
  const std::string bmpPath;
};

CImageTree &ImageTree() {
  static CImageTree tree;
  return tree;
}

void BM_LoadPngFile(benchmark::State &state) {
  gvbench::LoadThroughContext(state, ImageTree().Png(), ImageTree().pngPath,
                              "the file image");
}
BENCHMARK(BM_LoadPngFile)->Unit(benchmark::kMillisecond);

void BM_ReadPngFileBytes(benchmark::State &state) {
  gvbench::ReadFileBytes(state, ImageTree().pngPath);
}
BENCHMARK(BM_ReadPngFileBytes)->Unit(benchmark::kMillisecond);

void BM_LoadBmpFile(benchmark::State &state) {
  gvbench::LoadThroughContext(state, ImageTree().Bmp(), ImageTree().bmpPath,
                              "the file image");
}
BENCHMARK(BM_LoadBmpFile)->Unit(benchmark::kMillisecond);

void BM_ReadBmpFileBytes(benchmark::State &state) {
  gvbench::ReadFileBytes(state, ImageTree().bmpPath);
}
BENCHMARK(BM_ReadBmpFileBytes)->Unit(benchmark::kMillisecond);

// Measured 182 and 164 (PNG), 491 and 391 (BMP): medians of five, two
// runs, 2026-12-13, release build, load average 11-14 on 8 cores; plus
// 30 %. Reading the bytes from the page cache takes 0.1-0.2 ms, the loads
// 20-30 ms (PNG) and 70-100 ms (BMP). The PNG read took 0.063 or 0.100 ms
// for its 1.1 MiB, by whether the process's heap already held a freed
// block that size; with the harness's fixed allocator thresholds it always
// does, and the ratio reads 245-295 (idle, 2026-12-14) where the slower
// read gave 175-200: the target is the higher plus 30 %. The BMP load now
// reads 9.5 on a loaded machine and 42.6 on an idle one, whose page-cache
// read is faster (medians of tools/bench.sh, 2026-12-15): 1.5 times the
// idle figure.
const bool g_targets[] = {
    gvbench::DeclareTarget("BM_LoadPngFile", "BM_ReadPngFileBytes", 380.0),
    gvbench::DeclareTarget("BM_LoadBmpFile", "BM_ReadBmpFileBytes", 64.0),
};

} // namespace
