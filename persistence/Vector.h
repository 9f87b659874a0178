// Vector.h: the archive layout of std::vector, Boost's own, read without
// trusting the stored count. Engine sources include this header instead of
// <boost/serialization/vector.hpp>.
#ifndef GV_PERSISTENCE_VECTOR_H
#define GV_PERSISTENCE_VECTOR_H

#include "persistence/ArchiveBounds.h"

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace persistence_detail {

// Entries of raw arrays arrive in pieces of this many bytes at most.
constexpr std::size_t kVectorReadPiece = 64 * 1024;

// Reads what Boost's vector writer wrote for the archive kind, with the
// same framing ("count", "item_version" where the library version has it,
// then the entries), but lets the vector grow only with the entries read:
// a damaged count runs into the end of the input and fails with
// CArchiveBoundException (kind, "a list", count, "entries").
template <class Archive, class U, class A>
void LoadVectorBounded(Archive &archive, std::vector<U, A> &items,
                       const std::string &kind) {
  using boost::serialization::collection_size_type;
  using boost::serialization::item_version_type;
  using boost::serialization::library_version_type;
  using boost::serialization::make_nvp;
  constexpr bool raw =
      boost::serialization::use_array_optimization<Archive>::template apply<
          typename std::remove_const<U>::type>::type::value;
  collection_size_type count(0);
  archive >> make_nvp("count", count);
  std::vector<U, A> loaded;
  try {
    if constexpr (raw) {
      unsigned int itemVersion = 0;
      if (BOOST_SERIALIZATION_VECTOR_VERSIONED(archive.get_library_version()))
        archive >> make_nvp("item_version", itemVersion);
      const std::size_t perPiece =
          std::max<std::size_t>(1, kVectorReadPiece / sizeof(U));
      while (loaded.size() < count) {
        const std::size_t done = loaded.size();
        const std::size_t piece = std::min<std::size_t>(count - done, perPiece);
        loaded.resize(done + piece);
        archive.load_binary(loaded.data() + done, piece * sizeof(U));
      }
    } else {
      item_version_type itemVersion(0);
      if (library_version_type(3) < archive.get_library_version())
        archive >> make_nvp("item_version", itemVersion);
      for (std::size_t i = 0; i < count; ++i) {
        loaded.emplace_back();
        if constexpr (std::is_same_v<U, std::string> &&
                      std::is_same_v<Archive, boost::archive::binary_iarchive>)
          LoadBinaryStringBounded(archive, loaded.back(), "item");
        else
          archive >> make_nvp("item", loaded.back());
      }
    }
  } catch (const CArchiveBoundException &) {
    throw;
  } catch (const boost::archive::archive_exception &error) {
    if (error.code != boost::archive::archive_exception::input_stream_error)
      throw;
    throw CArchiveBoundException(kind, "a list", count, "entries");
  }
  items = std::move(loaded);
}

} // namespace persistence_detail

namespace boost {
namespace serialization {

// Preferred to Boost's generic vector reader for the two input archive
// interfaces the engine's layouts are instantiated for.
template <class U, class A>
void load(boost::archive::binary_iarchive &archive, std::vector<U, A> &items,
          const unsigned int /*version*/) {
  persistence_detail::LoadVectorBounded(archive, items, "binary");
}

template <class U, class A>
void load(boost::archive::polymorphic_iarchive &archive,
          std::vector<U, A> &items, const unsigned int /*version*/) {
  persistence_detail::LoadVectorBounded(archive, items,
                                        GetArchiveKind(archive));
}

} // namespace serialization
} // namespace boost

#endif
