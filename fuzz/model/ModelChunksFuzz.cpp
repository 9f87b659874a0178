// ModelChunksFuzz.cpp: model files through the chunk reader, as the model
// loader reads them: the file header first, then every chunk that
// PeekChunk finds, a mesh bound to the last model header read. Every chunk
// read complete must come out of Write and Read again unchanged.
#include "model/ORVBone.h"
#include "model/ORVFileHeader.h"
#include "model/ORVMaterial.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"
#include "model/ORVTexture.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

void Fail(const char *what, const CChunk &chunk) {
  std::fprintf(stderr, "model_chunks: %s: %s\n", chunk.GetIdentifier(), what);
  std::abort();
}

// Writes the chunk, reads the bytes into a new chunk from make and writes
// that: the new chunk must be complete and both writes equal.
template <class TMake>
void CheckRoundTrip(const CChunk &chunk, const SVersion &version, TMake make) {
  if (!chunk.IsComplete())
    return;
  std::ostringstream first;
  if (!chunk.Write(first, version))
    Fail("write failed", chunk);
  const std::string bytes = first.str();
  std::istringstream in(bytes);
  const std::unique_ptr<CChunk> copy = make();
  if (!copy->Read(in, version) || !copy->IsComplete())
    Fail("its own bytes do not read back complete", chunk);
  if (in.tellg() != std::streampos(static_cast<std::streamoff>(bytes.size())))
    Fail("its own bytes are not read to their end", chunk);
  std::ostringstream second;
  copy->Write(second, version);
  if (second.str() != bytes)
    Fail("a write and read changed the chunk", chunk);
}

// Reads the chunk at the stream's position and checks its round trip.
template <class TChunk, class TMake>
void ReadAndCheck(std::istream &stream, const SVersion &version, TMake make) {
  const std::unique_ptr<TChunk> chunk = make();
  chunk->Read(stream, version);
  CheckRoundTrip(*chunk, version, make);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  std::istringstream stream = fuzzsupport::InputStream(data, size);

  CORVFileHeader fileHeader;
  fileHeader.Read(stream, kGreatestVersion);
  CheckRoundTrip(fileHeader, kGreatestVersion,
                 [] { return std::make_unique<CORVFileHeader>(); });
  const SVersion version = fileHeader.Version.Get();

  auto header = std::make_unique<CORVModelHeader>();
  std::string tag;
  std::streampos end;
  while (PeekChunk(stream, tag, end)) {
    const std::streampos start = stream.tellg();
    switch (GetChunkId(tag)) {
    case 3: {
      auto next = std::make_unique<CORVModelHeader>();
      next->Read(stream, version);
      CheckRoundTrip(*next, version,
                     [] { return std::make_unique<CORVModelHeader>(); });
      header = std::move(next);
      break;
    }
    case 4: {
      const CORVModelHeader &bound = *header;
      ReadAndCheck<CORVMesh>(stream, version, [&bound] {
        return std::make_unique<CORVMesh>(bound);
      });
      break;
    }
    case 5:
      ReadAndCheck<CORVTexture>(stream, version,
                                [] { return std::make_unique<CORVTexture>(); });
      break;
    case 6:
      ReadAndCheck<CORVMaterial>(
          stream, version, [] { return std::make_unique<CORVMaterial>(); });
      break;
    case 7:
      ReadAndCheck<CORVBone>(stream, version,
                             [] { return std::make_unique<CORVBone>(); });
      break;
    default:
      stream.seekg(end);
      break;
    }
    // Every chunk moves the reader forward (its head alone is 5 bytes).
    if (stream.tellg() <= start && stream)
      std::abort();
  }
  return 0;
}
