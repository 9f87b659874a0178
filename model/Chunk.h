// Chunk.h: the chunk container of model files: chunk ids, peeking, the
// chunk base class that reads, writes and sizes its data sets, and the
// process-wide stack that collects a chunk's data sets while it is
// constructed.
//
// A chunk is its tag text, one zero byte, a 32-bit little-endian payload
// size and the payload: the chunk's data sets back to back, without
// headers or padding. A model file is a plain sequence of chunks.
//
// All of it runs on the main thread; the construction stack is not locked,
// so two chunk objects must never be constructed at once on two threads.
#ifndef GV_MODEL_CHUNK_H
#define GV_MODEL_CHUNK_H

#include "model/ModelFileTypes.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

class CDataSet;

// The id of a chunk tag, compared exactly (case-sensitive): 1
// "$ORV_FILE_HEADER", 2 "$ORV_SHADER_PACK", 3 "$ORV_MODEL_HEADER", 4
// "$ORV_MESH", 5 "$ORV_TEXTURE", 6 "$ORV_MATERIAL", 7 "$ORV_BONE", 8
// "$ORV_D3D_SETTINGS"; 0 for any other text.
std::uint32_t GetChunkId(const std::string &tag);

// The longest tag PeekChunk accepts, without its zero byte.
inline constexpr std::uint32_t kMaxChunkTagLength = 64;

// Reads the head of the next chunk without consuming it: its tag and the
// position just after its payload. False, with the stream's state cleared
// and its position restored, when the stream ends or fails inside the head
// or the tag is longer than kMaxChunkTagLength; false without touching a
// stream whose bad bit is set.
bool PeekChunk(std::istream &stream, std::string &tag, std::streampos &end);

// Reads bytes up to a zero byte, which is consumed and not stored, into
// the text and returns true. When the stream ends or fails first, or no
// zero byte comes within nMaxBytes bytes (the zero byte counted), returns
// false and leaves the text unchanged; the bytes looked at are consumed.
bool ReadZeroTerminatedString(std::istream &stream, std::string &text,
                              std::uint64_t nMaxBytes = UINT64_MAX);

// A chunk of a model file. Its data sets are members of the derived class,
// declared in file order and followed by a CChunkEnd member; each data set
// adds itself to the chunk while the object is constructed. The derived
// constructor's body then sets presence flags, counts and version ranges.
// Chunks are neither copyable nor movable: their data sets point into them.
class CChunk {
public:
  CChunk(const CChunk &) = delete;
  CChunk &operator=(const CChunk &) = delete;
  virtual ~CChunk();

  // The tag text, without the zero byte.
  virtual const char *GetIdentifier() const = 0;

  // The sum of the sizes of the data sets valid for the version (modulo
  // 2^32). Nested chunks count their payload only, so for a chunk with
  // nested chunks the payload Write stores is larger by their heads.
  virtual std::uint32_t GetSize(const SVersion &version) const;

  // Writes tag, zero byte, size and the data sets valid for the version.
  // False, writing nothing, when the stream's bad bit is set; false also
  // when writing failed or the payload does not fit the 32-bit size field.
  virtual bool Write(std::ostream &stream, const SVersion &version) const;

  // Reads the chunk at the stream's position with the data sets valid for
  // the version. A stream whose bad bit is set is not touched: false. A
  // head that the stream cannot supply: false. A wrong tag: the chunk is
  // skipped with a warning, the data sets keep their values, false.
  // Otherwise the data sets are read in order and the stream is left just
  // behind the chunk; the result is true. A data set is read only within
  // the declared payload and within the stream: one that needs more bytes
  // than remain is not read at all (nor allocated for), the "too small"
  // warning is logged, the later data sets keep their values and the chunk
  // is incomplete. Payload bytes that no data set takes are skipped.
  virtual bool Read(std::istream &stream, const SVersion &version);

  // Whether the last Read read every data set in full (nested chunks
  // included). False before the first Read.
  bool IsComplete() const { return m_bComplete; }

  // The data sets in file order (not owned).
  const std::vector<CDataSet *> &GetDataSets() const { return m_vDataSet; }

protected:
  // Pushes the chunk onto the construction stack.
  CChunk();

private:
  friend class CDataSet;
  template <class T> friend class CChunkDataSet;

  // Reads the chunk taking at most nLimit bytes, head included, from the
  // stream's position; the stream is left at most nLimit bytes further.
  // bFits tells whether the declared chunk lies within nLimit; nConsumed
  // gives the bytes the stream moved forward. The result is that of Read.
  // Used by Read (with the bytes left in the stream) and by nested chunks
  // (with the bytes left in the enclosing payload).
  bool ReadWithin(std::istream &stream, const SVersion &version,
                  std::uint64_t nLimit, bool &bFits, std::uint64_t &nConsumed);

  std::vector<CDataSet *> m_vDataSet;
  bool m_bComplete = false;
};

// The last member of every chunk class: its construction ends the
// collection of data sets for the chunk being constructed.
class CChunkEnd {
public:
  CChunkEnd();
  CChunkEnd(const CChunkEnd &) = delete;
  CChunkEnd &operator=(const CChunkEnd &) = delete;
};

// The chunks under construction, innermost last. Created on first use;
// ReleaseChunkConstructionStack runs at process exit.
std::deque<CChunk *> &GetChunkConstructionStack();

// Frees the construction stack. A stack that is not empty first logs the
// warning "<n> instances of CChunkEnd are missing. Please make sure that
// all classes derived from CChunk have an instance of CChunkEnd as last
// member.". The next GetChunkConstructionStack makes a new one.
void ReleaseChunkConstructionStack();

#endif
