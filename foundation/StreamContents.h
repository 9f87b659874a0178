// StreamContents.h: every byte of a stream, read in one piece where the
// stream tells its size.
#ifndef GV_FOUNDATION_STREAMCONTENTS_H
#define GV_FOUNDATION_STREAMCONTENTS_H

#include <cstddef>
#include <istream>
#include <iterator>

// Every byte of `stream` from its start, as a contiguous container of
// bytes (std::string, std::vector<unsigned char>, ...): read at once where
// the stream tells its size, byte by byte where it cannot. Clears the
// stream's state first and leaves it at the end.
template <class TBytes> TBytes ReadWholeStream(std::istream &stream) {
  TBytes bytes;
  stream.clear();
  stream.seekg(0, std::ios::end);
  const std::streamoff size = stream.tellg();
  stream.seekg(0);
  if (size > 0 && stream) {
    bytes.resize(static_cast<std::size_t>(size));
    stream.read(reinterpret_cast<char *>(bytes.data()), size);
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    if (stream.gcount() == size)
      return bytes;
  }
  stream.clear();
  stream.seekg(0);
  bytes.assign(std::istreambuf_iterator<char>(stream),
               std::istreambuf_iterator<char>());
  return bytes;
}

#endif
