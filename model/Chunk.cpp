// Chunk.cpp: chunk ids, peeking, the chunk's read, write and size loops and
// the construction stack.
#include "model/Chunk.h"

#include "model/DataSet.h"

#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

// Reads and writes chunks, each a zero-terminated tag, a four-byte payload size and the payload.
// Write and ReadWithin walk the list of data sets in the same order and skip those not valid for
// the version, so both sides must use the same version. During construction a CChunk pushes itself
// on a shared stack and its last member, a CChunkEnd, takes it off, which lets data sets built in
// between join it. PeekChunk returns to the start of the head, whereas ReadWithin moves behind the
// payload once the head is read.
const char *const kTags[] = {
    "$ORV_FILE_HEADER", "$ORV_SHADER_PACK",  "$ORV_MODEL_HEADER",
    "$ORV_MESH",        "$ORV_TEXTURE",      "$ORV_MATERIAL",
    "$ORV_BONE",        "$ORV_D3D_SETTINGS",
};

// Null until the first use and again after the release at exit, so a chunk destroyed later than
// that must test it first.
std::deque<CChunk *> *g_pConstructionStack = nullptr;

// Moves the read position to the offset, clearing an end-of-file or failure
// state first so that the seek is not refused.
void SeekTo(std::istream &stream, std::streamoff position) {
  stream.clear(stream.rdstate() & std::ios::badbit);
  stream.seekg(position);
}

// The bytes from the read position to the end of the stream; UINT64_MAX
// when the stream cannot tell. The position is kept.
std::uint64_t BytesLeft(std::istream &stream) {
  const std::streamoff here = stream.tellg();
  if (here < 0)
    return UINT64_MAX;
  stream.seekg(0, std::ios::end);
  const std::streamoff end = stream.tellg();
  SeekTo(stream, here);
  if (end < 0)
    return UINT64_MAX;
  if (end < here)
    return 0;
  return static_cast<std::uint64_t>(end - here);
}

// The bytes are copied as they are, in the machine's own order, just as Write stores them; value
// stays untouched on failure.
bool ReadUInt32(std::istream &stream, std::uint32_t &value) {
  char bytes[4];
  if (!stream.read(bytes, 4))
    return false;
  std::memcpy(&value, bytes, 4);
  return true;
}

} // namespace

std::uint32_t GetChunkId(const std::string &tag) {
  // The id is the position in kTags plus one, so reordering the table changes ids: $ORV_MESH at
  // index 3 gives 4. 0 is left for unknown tags.
  for (std::uint32_t i = 0; i < std::size(kTags); ++i)
    if (tag == kTags[i])
      return i + 1;
  return 0;
}

// The limit counts the terminator, so a two-letter text needs 3 bytes. Reaching the limit returns
// false without setting failbit, unlike the end of the stream, and text changes only on success.
bool ReadZeroTerminatedString(std::istream &stream, std::string &text,
                              std::uint64_t nMaxBytes) {
  std::string read;
  std::streambuf *buffer = stream.rdbuf();
  if (!stream.good() || !buffer) {
    stream.setstate(std::ios::failbit);
    return false;
  }
  for (std::uint64_t n = 0; n < nMaxBytes; ++n) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      stream.setstate(std::ios::eofbit | std::ios::failbit);
      return false;
    }
    if (c == 0) {
      text = std::move(read);
      return true;
    }
    read.push_back(static_cast<char>(c));
  }
  return false;
}

bool PeekChunk(std::istream &stream, std::string &tag, std::streampos &end) {
  if (stream.bad())
    return false;
  const std::streampos start = stream.tellg();
  if (start < 0)
    return false;
  std::string text;
  std::uint32_t size = 0;
  const bool head =
      ReadZeroTerminatedString(stream, text, kMaxChunkTagLength + 1) &&
      ReadUInt32(stream, size);
  if (!head || stream.bad()) {
    SeekTo(stream, start);
    return false;
  }
  end = stream.tellg() + static_cast<std::streamoff>(size);
  SeekTo(stream, start);
  tag = std::move(text);
  return true;
}

CChunk::CChunk() { GetChunkConstructionStack().push_back(this); }

CChunk::~CChunk() {
  // A chunk whose construction threw never reached its CChunkEnd; take it
  // off the stack so that no later data set joins it.
  if (!g_pConstructionStack)
    return;
  auto &stack = *g_pConstructionStack;
  const auto found = std::find(stack.begin(), stack.end(), this);
  if (found != stack.end())
    stack.erase(found);
}

// Counts the payload only, without the tag and the size field, like the size that Write stores.
std::uint32_t CChunk::GetSize(const SVersion &version) const {
  std::uint32_t size = 0;
  for (const CDataSet *dataSet : m_vDataSet)
    if (dataSet->IsValidForVersion(version))
      size += dataSet->GetSize(version);
  return size;
}

bool CChunk::Write(std::ostream &stream, const SVersion &version) const {
  if (stream.bad())
    return false;
  const char *tag = GetIdentifier();
  stream.write(tag, static_cast<std::streamsize>(std::strlen(tag) + 1));
  const std::streampos sizeField = stream.tellp();
  const char placeholder[4] = {0, 0, 0, 0};
  stream.write(placeholder, 4);
  for (const CDataSet *dataSet : m_vDataSet)
    if (dataSet->IsValidForVersion(version))
      dataSet->Write(stream, version);
  const std::streampos end = stream.tellp();
  if (!stream || sizeField < 0 || end < 0)
    return false;
  // The size is known only now, so the placeholder is filled in afterwards, which needs a seekable
  // stream. With the size field at 10 and the end at 114 the payload is 114 - 10 - 4 = 100.
  const std::streamoff payload = end - sizeField - 4;
  if (payload > static_cast<std::streamoff>(UINT32_MAX))
    return false;
  const std::uint32_t size = static_cast<std::uint32_t>(payload);
  char bytes[4];
  std::memcpy(bytes, &size, 4);
  stream.seekp(sizeField);
  stream.write(bytes, 4);
  stream.seekp(end);
  return static_cast<bool>(stream);
}

bool CChunk::Read(std::istream &stream, const SVersion &version) {
  if (stream.bad())
    return false;
  bool fits = false;
  std::uint64_t consumed = 0;
  return ReadWithin(stream, version, BytesLeft(stream), fits, consumed);
}

// True means that the tag matched, not that everything arrived; m_bComplete tells that. bFits says
// whether the stored size fits in nLimit, and nConsumed how much of nLimit the chunk takes up.
bool CChunk::ReadWithin(std::istream &stream, const SVersion &version,
                        std::uint64_t nLimit, bool &bFits,
                        std::uint64_t &nConsumed) {
  bFits = false;
  nConsumed = 0;
  if (stream.bad())
    return false;
  m_bComplete = false;
  const std::streampos start = stream.tellg();
  std::string tag;
  if (start < 0 || !ReadZeroTerminatedString(stream, tag, nLimit)) {
    // Without a readable head the start of the next chunk is unknown, so the whole limit counts as
    // used.
    nConsumed = nLimit;
    return false;
  }
  std::uint64_t left = nLimit - tag.size() - 1;
  std::uint32_t size = 0;
  if (left < 4 || !ReadUInt32(stream, size)) {
    nConsumed = nLimit;
    return false;
  }
  left -= 4;
  const std::streampos payloadStart = stream.tellg();
  const std::uint64_t head = tag.size() + 5;
  bFits = size <= left;
  // Cut to the limit: for $ORV_BONE with limit 100 and stored size 200, left is 100 - 9 - 1 - 4 =
  // 86, so payload is 86 and nConsumed is 14 + 86 = 100.
  const std::uint64_t payload = std::min<std::uint64_t>(size, left);
  nConsumed = head + payload;
  const std::streampos payloadEnd =
      payloadStart + static_cast<std::streamoff>(payload);

  if (tag != GetIdentifier()) {
    SeekTo(stream, payloadEnd);
    GetLogger().LogWarning(
        std::string("A chunk has been skipped since the chunk identifier was "
                    "wrong. It was supposed to be \"") +
        GetIdentifier() + "\" but it is \"" + EscapeFileText(tag) + "\".");
    return false;
  }

  std::uint64_t available = payload;
  bool whole = bFits;
  bool complete = true;
  for (CDataSet *dataSet : m_vDataSet) {
    if (!dataSet->IsValidForVersion(version))
      continue;
    if (!dataSet->Read(stream, version, available)) {
      whole = false;
      break;
    }
    complete = complete && dataSet->IsComplete();
  }
  // Placed by the size and not by what the data sets read, so bytes they leave unread are skipped.
  SeekTo(stream, payloadEnd);
  if (!whole) {
    GetLogger().LogWarning(
        std::string("Reading a chunk of type \"") + GetIdentifier() +
        "\" has been aborted. The chunk size was too small to hold all the "
        "expected data. The chunk has been partially read and the file "
        "pointer has been placed behind it.");
    return true;
  }
  m_bComplete = complete;
  return true;
}

// Members are built in declaration order, so as the last member this runs after the chunk's data
// sets, when nested chunks have already left the stack and the back is the owning chunk.
CChunkEnd::CChunkEnd() {
  std::deque<CChunk *> &stack = GetChunkConstructionStack();
  if (!stack.empty())
    stack.pop_back();
}

std::deque<CChunk *> &GetChunkConstructionStack() {
  static bool registered = false;
  if (!registered) {
    // The logger must outlive the release at exit, which may warn: make it
    // first, so that its destruction comes after the exit handler.
    GetLogger();
    std::atexit(ReleaseChunkConstructionStack);
    registered = true;
  }
  if (!g_pConstructionStack)
    g_pConstructionStack = new std::deque<CChunk *>();
  return *g_pConstructionStack;
}

void ReleaseChunkConstructionStack() {
  if (!g_pConstructionStack)
    return;
  if (!g_pConstructionStack->empty())
    GetLogger().LogWarning(FormatString(
        true,
        "%d instances of CChunkEnd are missing. Please make sure that all "
        "classes derived from CChunk have an instance of CChunkEnd as last "
        "member.",
        static_cast<int>(g_pConstructionStack->size())));
  // Only the list is deleted; the chunks it points to are not owned by it.
  delete g_pConstructionStack;
  g_pConstructionStack = nullptr;
}
