// bench_geometry.cpp: throughput of vertex array conversion on 1,000,000
// vertices, against memcpy of the same bytes into a new buffer and against a
// plain, well-written loop of the same float-to-byte conversion. Loading a
// vertex-array file (100,000 vertices of the default model layout) and an
// index-array file (300,000 32-bit indices) end to end through their file
// sources (the stream, the archive, the shared array cache; compiled, then
// decompiled, which gives the array back), each against reading the file's
// bytes into a new buffer.
#include "bench/harness/BenchHarness.h"
#include "bench/harness/FileLoad.h"

#include "geometry/IndexFileSource.h"
#include "geometry/VertexConversion.h"
#include "geometry/VertexFileSource.h"

#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"
#include "tests/support/TempDir.h"

#include <boost/archive/binary_oarchive.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// glibc's allocator held steady for this process: blocks up to 32 MiB come
// from the heap, whose top is never given back. Left to adapt, its
// thresholds follow the largest block freed so far, so whether a run's
// fresh 30.5 MiB destination reused pages or faulted in new ones (about
// 20 us a page on these machines: 3 ms or 180 ms a conversion, ratios of
// 0.01 to 127) depended on which benchmarks had run before.
const bool g_steadyHeap = [] {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, -1);
  return true;
}();

constexpr std::uint32_t kVertices = 1000000;

// An array whose bytes are floats across and beyond [0, 1].
CVertexArray MakeFloatArray(const CVertexStructure &structure) {
  CVertexArray array(structure, kVertices);
  const std::size_t count = array.GetByteSize() / sizeof(float);
  for (std::size_t i = 0; i < count; ++i) {
    const float value = static_cast<float>(i % 1021) / 1000.0f - 0.01f;
    std::memcpy(array.GetVertexData() + i * sizeof(float), &value,
                sizeof value);
  }
  return array;
}

CVertexStructure MakeStructure(std::uint16_t word, const char *name) {
  CVertexStructure structure;
  structure.AddMember(SVectorType::FromWord(word), name);
  return structure;
}

// The sources, made once rather than on every call of a benchmark.
const CVertexArray &ModelFloatArray() {
  static const CVertexArray array =
      MakeFloatArray(MakeDefaultModelVertexStructure());
  return array;
}

const CVertexArray &ColorFloatArray() {
  static const CVertexArray array =
      MakeFloatArray(MakeStructure(0x040F, "Color"));
  return array;
}

// Baseline of the first two: the bytes of the default model layout copied
// into a newly allocated buffer, as the conversion allocates its own.
void BM_MemcpyModelVertices(benchmark::State &state) {
  const CVertexArray &source = ModelFloatArray();
  const std::size_t bytes = source.GetByteSize();
  for (auto _ : state) {
    auto destination = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    std::memcpy(destination.get(), source.GetVertexData(), bytes);
    benchmark::DoNotOptimize(destination.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyModelVertices)->Unit(benchmark::kMillisecond);

// Equal structures: one block copy.
void BM_ConvertEqualStructures(benchmark::State &state) {
  const CVertexStructure model = MakeDefaultModelVertexStructure();
  const CVertexArray &source = ModelFloatArray();
  for (auto _ : state) {
    CVertexArray destination;
    benchmark::DoNotOptimize(ConvertVertexArray(destination, source, model));
    benchmark::DoNotOptimize(destination.GetVertexData());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertEqualStructures)->Unit(benchmark::kMillisecond);

// The three float members in reversed order: plain copies, member by member.
void BM_ConvertReversedMembers(benchmark::State &state) {
  const CVertexArray &source = ModelFloatArray();
  CVertexStructure reversed;
  reversed.AddMember(SVectorType(ORVST_FLOAT, 2), "TexCoord0");
  reversed.AddMember(SVectorType(ORVST_FLOAT, 3), "MeshSpaceNormal");
  reversed.AddMember(SVectorType(ORVST_FLOAT, 3), "MeshSpacePosition");
  for (auto _ : state) {
    CVertexArray destination;
    benchmark::DoNotOptimize(ConvertVertexArray(destination, source, reversed));
    benchmark::DoNotOptimize(destination.GetVertexData());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertReversedMembers)->Unit(benchmark::kMillisecond);

// Baseline of the third: the same conversion as a plain, well-written loop
// (scale, truncate, keep the low byte) over a contiguous array of as many
// floats as the vertices hold, into a newly allocated buffer as the
// conversion allocates its own. Exact for the values here, whose scaled
// magnitudes stay far below 2^31.
void BM_FloatToUcnPlainLoop(benchmark::State &state) {
  const std::size_t count = std::size_t{kVertices} * 4;
  std::vector<float> in(count);
  for (std::size_t i = 0; i < count; ++i)
    in[i] = static_cast<float>(i % 1021) / 1000.0f - 0.01f;
  for (auto _ : state) {
    auto out = std::make_unique_for_overwrite<std::uint8_t[]>(count);
    const float *__restrict from = in.data();
    std::uint8_t *__restrict to = out.get();
    for (std::size_t i = 0; i < count; ++i)
      to[i] = static_cast<std::uint8_t>(
          static_cast<std::int32_t>(from[i] * 255.0f));
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloatToUcnPlainLoop)->Unit(benchmark::kMillisecond);

// A float4 member into 4 x UCN.
void BM_ConvertFloat4ToUcn4(benchmark::State &state) {
  const CVertexArray &source = ColorFloatArray();
  const CVertexStructure target = MakeStructure(0x0403, "Color");
  for (auto _ : state) {
    CVertexArray destination;
    benchmark::DoNotOptimize(ConvertVertexArray(destination, source, target));
    benchmark::DoNotOptimize(destination.GetVertexData());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertFloat4ToUcn4)->Unit(benchmark::kMillisecond);

const bool g_targets[] = {
    gvbench::DeclareTarget("BM_ConvertEqualStructures",
                           "BM_MemcpyModelVertices", 2.0),
    gvbench::DeclareTarget("BM_ConvertReversedMembers",
                           "BM_MemcpyModelVertices", 4.0),
    // Measured 1.43, 1.18 and 1.21 (medians of five, three idle runs of
    // tools/bench.sh, 2026-12-14, load average below 2); the highest plus 30 %.
    gvbench::DeclareTarget("BM_ConvertFloat4ToUcn4", "BM_FloatToUcnPlainLoop",
                           1.85),
};

constexpr std::uint32_t kFileVertices = 100000;
constexpr std::uint32_t kFileIndices = 300000;

// A temporary directory with a vertex-array file and an index-array file,
// and a tree with the working directory and a file source of each (their
// paths are absolute).
class CFileTree {
public:
  CFileTree()
      : vertexPath(m_dir.File("Mesh.vtx")), indexPath(m_dir.File("Mesh.idx")) {
    {
      CVertexArray vertices(MakeDefaultModelVertexStructure(), kFileVertices);
      for (std::size_t i = 0; i < vertices.GetByteSize() / sizeof(float); ++i) {
        const float value = static_cast<float>(i % 1021) / 1000.0f;
        std::memcpy(vertices.GetVertexData() + i * sizeof(float), &value,
                    sizeof value);
      }
      std::ofstream file(vertexPath, std::ios::binary);
      boost::archive::binary_oarchive archive(file);
      SaveCVertexArrayBinary(archive, vertices);
    }
    {
      CIndexArray indices(kFileIndices, true);
      for (std::uint32_t i = 0; i < kFileIndices; ++i)
        indices.Get32BitIndices()[i] = (i * 7919) % kFileVertices;
      std::ofstream file(indexPath, std::ios::binary);
      boost::archive::binary_oarchive archive(file);
      SaveCIndexArrayBinary(archive, indices);
    }
    CUpdateScope scope;
    m_pVertexSource =
        m_tree.Add(std::make_unique<CVertexFileSource>("Vertices", vertexPath));
    m_pIndexSource =
        m_tree.Add(std::make_unique<CIndexFileSource>("Indices", indexPath));
  }
  CContext *VertexSource() { return testsupport::ContextOf(m_pVertexSource); }
  CContext *IndexSource() { return testsupport::ContextOf(m_pIndexSource); }

private:
  testsupport::TempDir m_dir;
  gvbench::CFileComponentTree m_tree;
  CComponent *m_pVertexSource = nullptr;
  CComponent *m_pIndexSource = nullptr;

public:
  const std::string vertexPath;
  const std::string indexPath;
};

CFileTree &FileTree() {
  static CFileTree tree;
  return tree;
}

void BM_LoadVertexFile(benchmark::State &state) {
  gvbench::LoadThroughContext(state, FileTree().VertexSource(),
                              FileTree().vertexPath, "the file source");
}
BENCHMARK(BM_LoadVertexFile)->Unit(benchmark::kMicrosecond);

void BM_ReadVertexFileBytes(benchmark::State &state) {
  gvbench::ReadFileBytes(state, FileTree().vertexPath);
}
BENCHMARK(BM_ReadVertexFileBytes)->Unit(benchmark::kMicrosecond);

void BM_LoadIndexFile(benchmark::State &state) {
  gvbench::LoadThroughContext(state, FileTree().IndexSource(),
                              FileTree().indexPath, "the file source");
}
BENCHMARK(BM_LoadIndexFile)->Unit(benchmark::kMicrosecond);

void BM_ReadIndexFileBytes(benchmark::State &state) {
  gvbench::ReadFileBytes(state, FileTree().indexPath);
}
BENCHMARK(BM_ReadIndexFileBytes)->Unit(benchmark::kMicrosecond);

// Measured, since the loader reads a block the file can hold in one piece:
// 1.28, 1.29, 1.21, 1.29, 1.13 (vertices) and 1.49, 1.42, 1.57, 1.20, 1.37
// (indices), medians of five, five runs, 2026-12-13, release build, load
// average 9-14 on 8 cores; plus 30 %. Before, the vertex file loaded in
// 0.26 ms or 37-130 ms by the state of the heap (a ratio of 2.1-2.3 or of
// 300-440).
const bool g_fileTargets[] = {
    gvbench::DeclareTarget("BM_LoadVertexFile", "BM_ReadVertexFileBytes", 1.7),
    // Indices again: 1.60, 1.51 and 1.62 (three idle runs of tools/bench.sh,
    // 2026-12-14, load average below 2); the highest plus 30 %.
    gvbench::DeclareTarget("BM_LoadIndexFile", "BM_ReadIndexFileBytes", 2.1),
};

} // namespace
