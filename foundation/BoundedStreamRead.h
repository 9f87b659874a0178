// BoundedStreamRead.h: the bytes of a stream, read at most so far.
#ifndef GV_FOUNDATION_BOUNDEDSTREAMREAD_H
#define GV_FOUNDATION_BOUNDEDSTREAMREAD_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>

// At most `limit` bytes of `stream` from its start, as ReadWholeStream
// reads them; *longer tells whether the stream holds more (it is then not
// read further: a stream that says it is longer is not read at all). The
// stream's state is cleared and it is left at its start.
template <class TBytes>
TBytes ReadStreamUpTo(std::istream &stream, std::size_t limit, bool *longer) {
  TBytes bytes;
  *longer = false;
  stream.clear();
  stream.seekg(0, std::ios::end);
  const std::streamoff size = stream.tellg();
  stream.clear();
  stream.seekg(0);
  if (size > 0 && static_cast<std::uint64_t>(size) > limit) {
    *longer = true;
    return bytes;
  }
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  while (bytes.size() <= limit) {
    const std::size_t had = bytes.size();
    bytes.resize(had + std::min(kPiece, limit + 1 - had));
    stream.read(reinterpret_cast<char *>(bytes.data() + had),
                static_cast<std::streamsize>(bytes.size() - had));
    bytes.resize(had + static_cast<std::size_t>(stream.gcount()));
    if (!stream)
      break;
  }
  if (bytes.size() > limit) {
    *longer = true;
    bytes.resize(limit);
  }
  stream.clear();
  stream.seekg(0);
  return bytes;
}

#endif
