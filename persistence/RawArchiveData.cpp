// RawArchiveData.cpp: bounded reads of raw element blocks.
#include "persistence/RawArchiveData.h"

#include "persistence/BoundedBinaryIArchive.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <algorithm>

namespace {

// The first chunk holds this many bytes; each further chunk doubles the
// buffer.
constexpr std::uint32_t kFirstReadBytes = 1u << 20;

} // namespace

// Shifting fixes the byte order whatever the host's own: 0x01020304 is stored as 04 03 02 01.
void SaveLittleEndian32(boost::archive::binary_oarchive &archive,
                        std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value),
                                 static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 24)};
  archive.save_binary(bytes, sizeof bytes);
}

std::uint32_t LoadLittleEndian32(boost::archive::binary_iarchive &archive) {
  std::uint8_t bytes[4];
  archive.load_binary(bytes, sizeof bytes);
  // Each byte is widened to 32 unsigned bits before its shift, so the top byte never shifts into
  // the sign of a promoted int.
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
         std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
}

template <class T>
std::unique_ptr<T[]> LoadRawElements(boost::archive::binary_iarchive &archive,
                                     std::uint32_t count) {
  if (count == 0)
    return nullptr;
  // A claim the stream can hold is read in one piece: growing a buffer of
  // megabytes costs a copy and allocations of several sizes per load.
  const auto *bounded = dynamic_cast<const CBoundedBinaryIArchive *>(&archive);
  // The product is taken in 64 bits so that a large count cannot wrap to a small size. The limit
  // is the whole stream, not what is left of it, so load_binary can still throw here; the
  // unique_ptr then frees the block.
  if (bounded &&
      std::uint64_t{count} * sizeof(T) <= bounded->GetStreamBytes()) {
    auto whole = std::make_unique_for_overwrite<T[]>(count);
    archive.load_binary(whole.get(), std::size_t{count} * sizeof(T));
    return whole;
  }
  // Counted in elements: 262144 for std::uint32_t. As count is not 0, capacity is at least 1 and
  // doubling always advances.
  std::uint32_t capacity =
      std::min<std::uint32_t>(count, kFirstReadBytes / sizeof(T));
  auto buffer = std::make_unique_for_overwrite<T[]>(capacity);
  std::uint32_t loaded = 0;
  // For 600000 std::uint32_t elements the passes read 262144, 262144 and 75712. The buffer grows
  // only after load_binary has filled it.
  for (;;) {
    archive.load_binary(buffer.get() + loaded, (capacity - loaded) * sizeof(T));
    loaded = capacity;
    if (loaded == count)
      return buffer;
    // Doubled in 64 bits, since a capacity of 2^31 or more would wrap; the minimum with count fits
    // 32 bits again.
    capacity = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(count, std::uint64_t{capacity} * 2));
    auto grown = std::make_unique_for_overwrite<T[]>(capacity);
    std::copy_n(buffer.get(), loaded, grown.get());
    buffer = std::move(grown);
  }
}

// The template's body is visible only in this source file, so another element type needs its own
// instantiation here to link.
template std::unique_ptr<std::uint8_t[]>
LoadRawElements<std::uint8_t>(boost::archive::binary_iarchive &, std::uint32_t);
template std::unique_ptr<std::uint16_t[]>
LoadRawElements<std::uint16_t>(boost::archive::binary_iarchive &,
                               std::uint32_t);
template std::unique_ptr<std::uint32_t[]>
LoadRawElements<std::uint32_t>(boost::archive::binary_iarchive &,
                               std::uint32_t);
