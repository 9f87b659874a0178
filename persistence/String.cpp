// String.cpp: the archive layout of CString.
#include "persistence/String.h"

#include "persistence/Archive.h"

#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace {

// The characters of a binary archive's string arrive in pieces of this size
// at most, so that storage grows with the bytes actually read.
constexpr std::uint64_t kStringReadPiece = 64 * 1024;

// Boost's binary string layout (the length in 8 bytes, then the characters),
// read without trusting the length: a damaged length runs into the end of
// the stream and gives the archive's stream error, never a huge allocation.
void LoadBinaryString(boost::archive::binary_iarchive &archive,
                      std::string &text) {
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
  std::uint64_t length = 0;
  archive.load_binary(&length, sizeof length);
  std::string read;
  while (read.size() < length) {
    const std::size_t done = read.size();
    const auto piece =
        static_cast<std::size_t>(std::min(length - done, kStringReadPiece));
    read.resize(done + piece);
    archive.load_binary(read.data() + done, piece);
  }
  text = std::move(read);
}

} // namespace

template <class Archive>
void CString::serialize(Archive &archive, const unsigned int /*version*/) {
  if constexpr (std::is_same_v<Archive, boost::archive::binary_iarchive>)
    LoadBinaryString(archive, GetStandardString());
  else
    archive &boost::serialization::make_nvp("StandardString",
                                            GetStandardString());
}

GV_INSTANTIATE_ARCHIVES(CString);
