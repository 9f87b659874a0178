// RawArchiveData.h: counts and raw element blocks in binary archives, read
// without trusting the count a damaged file claims.
#ifndef GV_PERSISTENCE_RAWARCHIVEDATA_H
#define GV_PERSISTENCE_RAWARCHIVEDATA_H

#include <cstdint>
#include <memory>

namespace boost {
namespace archive {
class binary_oarchive;
class binary_iarchive;
} // namespace archive
} // namespace boost

// The value as 4 bytes, little-endian.
void SaveLittleEndian32(boost::archive::binary_oarchive &archive,
                        std::uint32_t value);
std::uint32_t LoadLittleEndian32(boost::archive::binary_iarchive &archive);

// Reads count raw elements of T (std::uint8_t, std::uint16_t or
// std::uint32_t) into a new buffer, null for 0. From a
// CBoundedBinaryIArchive whose stream holds at least the claimed bytes, the
// buffer is made at once and read in one piece. Otherwise it grows in
// chunks as the stream delivers them, so a count beyond the stream's end
// fails with Boost's archive_exception after allocating at most twice what
// the stream held.
template <class T>
std::unique_ptr<T[]> LoadRawElements(boost::archive::binary_iarchive &archive,
                                     std::uint32_t count);

#endif
