// FreeImageStream.cpp: the stream callbacks of FreeImage's user I/O.
#include "image/FreeImageStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

std::ios_base::seekdir SeekDirection(int origin) {
  switch (origin) {
  case SEEK_CUR:
    return std::ios_base::cur;
  case SEEK_END:
    return std::ios_base::end;
  default:
    return std::ios_base::beg;
  }
}

// A seek starts from a clear state, so that a short read before it does not
// keep it from moving. 0 when the seek itself succeeded, else 1; the state
// is clear afterwards either way.
template <class Stream, class FSeek>
int SeekAndClear(Stream &stream, FSeek seek) {
  stream.clear();
  seek();
  const bool failed = stream.fail();
  stream.clear();
  return failed ? 1 : 0;
}

} // namespace

CFreeImageStream::~CFreeImageStream() = default;

// ---- input ----

CFreeImageInputStream::~CFreeImageInputStream() = default;

void CFreeImageInputStream::FillIO(FreeImageIO &io) {
  io.read_proc = &Read;
  io.write_proc = nullptr;
  io.seek_proc = &Seek;
  io.tell_proc = &Tell;
}

void CFreeImageInputStream::ResetReads() {
  m_bShortRead = false;
  m_bReadPastEnd = false;
}

void CFreeImageInputStream::StopAtEnd(std::function<void()> stop,
                                      bool shortReadEnds) {
  m_stop = std::move(stop);
  m_bShortReadEnds = shortReadEnds;
}

unsigned CFreeImageInputStream::Read(void *buffer, unsigned size,
                                     unsigned count, fi_handle handle) {
  if (size == 0)
    return count;
  auto &adapter = *static_cast<CFreeImageInputStream *>(handle);
  std::istream &stream = *adapter.m_pStream;
  const std::uint64_t bytes = std::uint64_t{size} * count;
  stream.read(static_cast<char *>(buffer), static_cast<std::streamsize>(bytes));
  const auto got = static_cast<std::uint64_t>(stream.gcount());
  // The decoders do not always check the count: what a short read leaves
  // out reads as zeros, not as whatever the caller's buffer held before
  // (a damaged Targa file's sizes, read past its end, came from there),
  // and the loader is told (HasReadPastEnd).
  std::memset(static_cast<char *>(buffer) + got, 0, bytes - got);
  if (bytes == 0)
    return count;
  if (adapter.m_bShortRead || got == 0)
    adapter.m_bReadPastEnd = true;
  if (got < bytes)
    adapter.m_bShortRead = true;
  if (adapter.m_stop && (adapter.m_bReadPastEnd ||
                         (adapter.m_bShortReadEnds && adapter.m_bShortRead)))
    adapter.m_stop();
  return static_cast<unsigned>(got / size);
}

int CFreeImageInputStream::Seek(fi_handle handle, long offset, int origin) {
  std::istream &stream =
      *static_cast<CFreeImageInputStream *>(handle)->m_pStream;
  return SeekAndClear(stream,
                      [&] { stream.seekg(offset, SeekDirection(origin)); });
}

long CFreeImageInputStream::Tell(fi_handle handle) {
  return static_cast<long>(
      static_cast<CFreeImageInputStream *>(handle)->m_pStream->tellg());
}

// ---- output ----

CFreeImageOutputStream::~CFreeImageOutputStream() = default;

void CFreeImageOutputStream::FillIO(FreeImageIO &io) {
  io.read_proc = nullptr;
  io.write_proc = &Write;
  io.seek_proc = &Seek;
  io.tell_proc = &Tell;
}

// Whole elements written: all of them, or none once the stream has failed,
// so that a writer that checks the count sees the failure.
unsigned CFreeImageOutputStream::Write(void *buffer, unsigned size,
                                       unsigned count, fi_handle handle) {
  std::ostream &stream =
      *static_cast<CFreeImageOutputStream *>(handle)->m_pStream;
  const std::uint64_t bytes = std::uint64_t{size} * count;
  stream.write(static_cast<const char *>(buffer),
               static_cast<std::streamsize>(bytes));
  return stream.fail() ? 0 : count;
}

int CFreeImageOutputStream::Seek(fi_handle handle, long offset, int origin) {
  std::ostream &stream =
      *static_cast<CFreeImageOutputStream *>(handle)->m_pStream;
  return SeekAndClear(stream,
                      [&] { stream.seekp(offset, SeekDirection(origin)); });
}

long CFreeImageOutputStream::Tell(fi_handle handle) {
  return static_cast<long>(
      static_cast<CFreeImageOutputStream *>(handle)->m_pStream->tellp());
}

namespace {

thread_local std::vector<std::string> t_freeImageMessages;

void DLL_CALLCONV KeepFreeImageMessage(FREE_IMAGE_FORMAT /*format*/,
                                       const char *message) {
  if (!message || t_freeImageMessages.size() >= 16)
    return;
  t_freeImageMessages.emplace_back(message, strnlen(message, 512));
}

} // namespace

std::vector<std::string> TakeFreeImageMessages() {
  return std::exchange(t_freeImageMessages, {});
}

void InitialiseFreeImageOnce() {
  static const bool initialised = [] {
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(&KeepFreeImageMessage);
    std::atexit([] { FreeImage_DeInitialise(); });
    return true;
  }();
  (void)initialised;
}
