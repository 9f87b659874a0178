// bench_model.cpp: reading and writing a large mesh chunk through in-memory
// streams, against a memcpy of the chunk's bytes. The mesh has 1,000,000
// vertices (positions, normals and one set of 2 texture coordinates) and
// 2,000,000 triangles with 32-bit indices and a material index each.
// Loading a whole static model from memory, with its vertex and index
// array files written, against writing the same bytes with fwrite.
#include "bench/harness/BenchHarness.h"

#include "library/ModelDefinition.h"
#include "library/ModelLoader.h"

#include "model/ORVFileHeader.h"
#include "model/ORVMaterial.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"

#include "framework/UpdateManager.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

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

// The static model of the loader's benchmark: 500,000 vertices with two
// sets of 2 texture coordinates, 1,000,000 triangles, the first half of
// material 0 on the first half of the vertices and the second half of
// material 1 on the others (smaller with --gv_smoke).
const std::string &ModelFileBytes() {
  static const std::string *const bytes = [] {
    const std::uint32_t vertices = gvbench::Smoke() ? 5000 : 500000;
    const std::uint32_t triangles = 2 * vertices;
    std::ostringstream stream;
    CORVFileHeader file;
    file.Version.Set(kVersion);
    file.Write(stream, kGreatestVersion);
    CORVModelHeader header;
    header.PartCount.Set(1);
    header.FrameCount.Set(1);
    header.LODCount.Set(1);
    header.LODValues.Get() = {0.0f};
    header.MaterialCount.Set(2);
    header.TexCoordSetSizes.Get()[0] = 2;
    header.TexCoordSetSizes.Get()[1] = 2;
    header.Write(stream, kVersion);
    for (std::uint32_t m = 0; m < 2; ++m) {
      CORVMaterial material;
      material.MaterialIndex.Set(m);
      material.Name.Set(m == 0 ? "Stone" : "Wood");
      material.DiffuseColor.Set(SColor128Bit{0.5f, 0.5f, 0.5f, 1.0f});
      material.Write(stream, kVersion);
    }
    CORVMesh mesh(header);
    mesh.VertexCount.Set(vertices);
    mesh.TriangleCount.Set(triangles);
    mesh.HasIndices.Set(true);
    auto &positions = mesh.Positions.Get();
    positions.resize(vertices);
    mesh.Normals.Get().resize(vertices);
    for (std::uint32_t set = 0; set < 2; ++set)
      mesh.TexCoords[set].Get().resize(2 * std::size_t{vertices});
    for (std::uint32_t v = 0; v < vertices; ++v) {
      const float f = static_cast<float>(v);
      positions[v] = C3DVector(f, -f, 0.5f * f);
      mesh.Normals.Get()[v] = SCompressedNormal{
          static_cast<std::int16_t>(v), static_cast<std::int16_t>(v >> 3)};
      mesh.TexCoords[0].Get()[2 * v] = f / vertices;
      mesh.TexCoords[1].Get()[2 * v + 1] = 1.0f - f / vertices;
    }
    const std::uint32_t half = vertices / 2;
    // 32-bit indices from 65536 vertices on, as files store them.
    const bool wide = vertices > 65535;
    auto &indices = mesh.Indices32.Get();
    auto &narrowIndices = mesh.Indices16.Get();
    (wide ? indices.resize(3 * std::size_t{triangles})
          : narrowIndices.resize(3 * std::size_t{triangles}));
    auto &materials = mesh.MaterialIndices.Get();
    materials.resize(triangles);
    for (std::uint32_t t = 0; t < triangles; ++t) {
      const bool second = t >= triangles / 2;
      materials[t] = second ? 1 : 0;
      for (std::uint32_t c = 0; c < 3; ++c) {
        const std::uint32_t index =
            (second ? half : 0) +
            static_cast<std::uint32_t>((3 * std::uint64_t{t} + c) % half);
        if (wide)
          indices[3 * std::size_t{t} + c] = index;
        else
          narrowIndices[3 * std::size_t{t} + c] =
              static_cast<std::uint16_t>(index);
      }
    }
    mesh.Write(stream, kVersion);
    return new std::string(stream.str());
  }();
  return *bytes;
}

// The benchmark's temporary directory, removed at exit.
const std::filesystem::path &TemporaryDirectory() {
  static const struct SDirectory {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() /
        ("gv_bench_model_" + std::to_string(::getpid()));
    SDirectory() { std::filesystem::create_directories(Path); }
    ~SDirectory() {
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  } directory;
  return directory.Path;
}

// Loads the model into a new definition that belongs to no tree.
bool LoadModel(std::istringstream &stream) {
  stream.clear();
  stream.seekg(0);
  CUpdateScope scope;
  CModelDefinition definition("Bench");
  return LoadModelFile(definition, stream,
                       (TemporaryDirectory() / "Model").wstring(), L"Textures");
}

void BM_LoadStaticModel(benchmark::State &state) {
  static std::istringstream stream(ModelFileBytes());
  for (auto _ : state) {
    if (!LoadModel(stream)) {
      state.SkipWithError("the model did not load");
      break;
    }
  }
}
BENCHMARK(BM_LoadStaticModel)->Unit(benchmark::kMillisecond);

// The two array files a load writes, read back once.
const std::vector<std::string> &ArrayFileBytes() {
  static const std::vector<std::string> *const files = [] {
    std::istringstream stream(ModelFileBytes());
    LoadModel(stream);
    auto *made = new std::vector<std::string>;
    for (const char *name : {"VertexData", "IndexData"}) {
      std::ifstream file(TemporaryDirectory() / "Model/Part0/LOD0/Frame0" /
                             name,
                         std::ios::binary);
      made->emplace_back(std::istreambuf_iterator<char>(file),
                         std::istreambuf_iterator<char>());
    }
    return made;
  }();
  return *files;
}

// The baseline: the same two files' bytes written with fwrite into the
// same directory.
void BM_FwriteArrayFiles(benchmark::State &state) {
  const std::vector<std::string> &files = ArrayFileBytes();
  for (auto _ : state) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::filesystem::path path =
          TemporaryDirectory() / ("Copy" + std::to_string(i));
      std::FILE *file = std::fopen(path.c_str(), "wb");
      if (!file || std::fwrite(files[i].data(), 1, files[i].size(), file) !=
                       files[i].size()) {
        state.SkipWithError("the files were not written");
      }
      if (file)
        std::fclose(file);
    }
  }
}
BENCHMARK(BM_FwriteArrayFiles)->Unit(benchmark::kMillisecond);

const bool g_targets[] = {
    gvbench::DeclareTarget("BM_ReadMeshChunk", "BM_MemcpyMeshChunk", 4.0),
    gvbench::DeclareTarget("BM_WriteMeshChunk", "BM_MemcpyMeshChunk", 4.0),
    // Measured 3.05, 2.03 and 3.64 (medians of five, three idle runs of
    // tools/bench.sh, 2026-12-14, load average below 2); the highest plus 30 %.
    gvbench::DeclareTarget("BM_LoadStaticModel", "BM_FwriteArrayFiles", 4.7),
};

} // namespace
