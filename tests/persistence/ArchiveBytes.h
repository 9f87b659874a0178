// ArchiveBytes.h: writing a small archive in each kind the engine reads and
// damaging its bytes in place, for the tests of the input archives' checks.
#ifndef GV_TESTS_PERSISTENCE_ARCHIVEBYTES_H
#define GV_TESTS_PERSISTENCE_ARCHIVEBYTES_H

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace archivebytes {

enum class EKind { Binary, Text, PolymorphicBinary };

// Writes with write(archive), through the polymorphic interface for the
// polymorphic kinds.
template <class Write> std::string WriteArchive(EKind kind, Write write) {
  std::ostringstream stream;
  if (kind == EKind::Binary) {
    boost::archive::binary_oarchive archive(stream);
    write(archive);
  } else if (kind == EKind::Text) {
    boost::archive::polymorphic_text_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    write(archive);
  } else {
    boost::archive::polymorphic_binary_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    write(archive);
  }
  return stream.str();
}

// Replaces the first occurrence of `from` after the archive's signature.
inline std::string Patch(std::string bytes, const std::string &from,
                         const std::string &to) {
  const std::string signature = "serialization::archive";
  const std::size_t at =
      bytes.find(from, bytes.find(signature) + signature.size());
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos)
    bytes.replace(at, from.size(), to);
  return bytes;
}

// The little-endian bytes of a 16-bit and a 64-bit binary archive word.
inline std::string Word16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
inline std::string Word64(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

} // namespace archivebytes

#endif
