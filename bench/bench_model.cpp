// bench_model.cpp: reading and writing a large mesh chunk through in-memory
// streams, against a memcpy of the chunk's bytes. The mesh has 1,000,000
// vertices (positions, normals and one set of 2 texture coordinates) and
// 2,000,000 triangles with 32-bit indices and a material index each.
#include "bench/harness/BenchHarness.h"

#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr std::uint32_t kVertices = 1000000;
constexpr std::uint32_t kTriangles = 2000000;
constexpr SVersion kVersion{2, 1, 0};

// The model header of the mesh: texture-coordinate set 0 of 2 floats, no
// skin.
const CORVModelHeader &Header() {
  static const CORVModelHeader *const header = [] {
    auto *made = new CORVModelHeader();
    made->TexCoordSetSizes.Get()[0] = 2;
    return made;
  }();
  return *header;
}

void Fill(CORVMesh &mesh) {
  mesh.Name.Set("Large");
  mesh.VertexCount.Set(kVertices);
  mesh.TriangleCount.Set(kTriangles);
  mesh.HasIndices.Set(true);
  auto &positions = mesh.Positions.Get();
  auto &normals = mesh.Normals.Get();
  auto &coordinates = mesh.TexCoords[0].Get();
  positions.resize(kVertices);
  normals.resize(kVertices);
  coordinates.resize(2 * std::size_t{kVertices});
  for (std::uint32_t v = 0; v < kVertices; ++v) {
    const float f = static_cast<float>(v);
    positions[v] = C3DVector(f, -f, 0.5f * f);
    normals[v] = SCompressedNormal{static_cast<std::int16_t>(v),
                                   static_cast<std::int16_t>(v >> 3)};
    coordinates[2 * v] = f / kVertices;
    coordinates[2 * v + 1] = 1.0f - f / kVertices;
  }
  auto &indices = mesh.Indices32.Get();
  indices.resize(3 * std::size_t{kTriangles});
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<std::uint32_t>((i * 7919) % kVertices);
  mesh.MaterialIndices.Get().assign(kTriangles, 3);
}

// The filled mesh, made once: Google Benchmark calls a benchmark several
// times a repetition, and every fresh 50 MB costs a page fault a page.
const CORVMesh &FilledMesh() {
  static const CORVMesh *const mesh = [] {
    auto *made = new CORVMesh(Header());
    Fill(*made);
    return made;
  }();
  return *mesh;
}

// The written chunk, made once.
const std::string &ChunkBytes() {
  static const std::string *const bytes = [] {
    std::ostringstream stream;
    FilledMesh().Write(stream, kVersion);
    return new std::string(stream.str());
  }();
  return *bytes;
}

// A stream over the chunk, made once; each read seeks to its start.
std::istringstream &ChunkStream() {
  static std::istringstream *const stream =
      new std::istringstream(ChunkBytes());
  return *stream;
}

void BM_MemcpyMeshChunk(benchmark::State &state) {
  gvbench::Memcpy(state, ChunkBytes().size());
}
BENCHMARK(BM_MemcpyMeshChunk)->Unit(benchmark::kMillisecond);

// Reads the chunk into the mesh; false when it did not read back complete.
bool ReadInto(CORVMesh &mesh, std::istream &stream) {
  stream.seekg(0);
  return mesh.Read(stream, kVersion) && mesh.IsComplete();
}

// Into a mesh whose arrays already have room, as the memcpy baseline
// copies into memory touched before: the reader's own cost.
void BM_ReadMeshChunk(benchmark::State &state) {
  std::istringstream &stream = ChunkStream();
  static CORVMesh mesh(Header());
  ReadInto(mesh, stream);
  for (auto _ : state) {
    if (!ReadInto(mesh, stream)) {
      state.SkipWithError("the mesh chunk did not read back complete");
      break;
    }
    benchmark::DoNotOptimize(mesh.Indices32.Get().data());
    benchmark::ClobberMemory();
  }
  gvbench::SetBytes(state, ChunkBytes().size());
}
BENCHMARK(BM_ReadMeshChunk)->Unit(benchmark::kMillisecond);

// Into a new mesh per read, as the loader makes one per chunk: adds the
// allocation and first touch of 52 MB of arrays. Not judged; on machines
// with costly page faults it is far above the reader's own cost.
void BM_ReadMeshChunkIntoNewMesh(benchmark::State &state) {
  std::istringstream &stream = ChunkStream();
  for (auto _ : state) {
    CORVMesh mesh(Header());
    if (!ReadInto(mesh, stream)) {
      state.SkipWithError("the mesh chunk did not read back complete");
      break;
    }
    benchmark::DoNotOptimize(mesh.Indices32.Get().data());
    benchmark::ClobberMemory();
  }
  gvbench::SetBytes(state, ChunkBytes().size());
}
BENCHMARK(BM_ReadMeshChunkIntoNewMesh)->Unit(benchmark::kMillisecond);

// Into a stream whose buffer already holds a chunk of that size (made
// once).
void BM_WriteMeshChunk(benchmark::State &state) {
  const CORVMesh &mesh = FilledMesh();
  static std::ostringstream &stream = *[&mesh] {
    auto *made = new std::ostringstream;
    mesh.Write(*made, kVersion);
    return made;
  }();
  for (auto _ : state) {
    stream.seekp(0);
    if (!mesh.Write(stream, kVersion)) {
      state.SkipWithError("the mesh chunk was not written");
      break;
    }
    benchmark::ClobberMemory();
  }
  if (static_cast<std::size_t>(stream.tellp()) != ChunkBytes().size())
    state.SkipWithError("the mesh chunk changed its size");
  gvbench::SetBytes(state, ChunkBytes().size());
}
BENCHMARK(BM_WriteMeshChunk)->Unit(benchmark::kMillisecond);

const bool g_targets[] = {
    gvbench::DeclareTarget("BM_ReadMeshChunk", "BM_MemcpyMeshChunk", 4.0),
    gvbench::DeclareTarget("BM_WriteMeshChunk", "BM_MemcpyMeshChunk", 4.0),
};

} // namespace
