// MatrixValue.cpp: the archive layout of matrix values: "ppEntry", the
// entries as C columns of R entries, and the registered instances.
#include "foundation/MatrixValue.h"

#include "persistence/Archive.h"
#include "persistence/ArchiveBounds.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

template <std::uint32_t R, std::uint32_t C, std::int32_t T>
template <class Archive>
void CMatrixValue<R, C, T>::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CTypedValue<T>>(*this));
  // Boost's fixed-size array layout: a count per dimension, and a count
  // above the dimension fails with array_size_too_short. Unsigned entries
  // travel as the signed integers of the same bits.
  if constexpr (T == ORVSST_UINT)
    archive &boost::serialization::make_nvp(
        "ppEntry", reinterpret_cast<std::int32_t(&)[C][R]>(m_ppEntry));
  else
    archive &boost::serialization::make_nvp("ppEntry", m_ppEntry);
  // Binary archives read truth values as one raw block; any byte but 0 and
  // 1 is none.
  if constexpr (T == ORVSST_BOOL &&
                std::is_same_v<Archive, boost::archive::binary_iarchive>) {
    auto *bytes = reinterpret_cast<unsigned char *>(&m_ppEntry[0][0]);
    for (std::size_t i = 0; i < sizeof m_ppEntry; ++i) {
      if (bytes[i] > 1) {
        const unsigned int byte = bytes[i];
        std::fill_n(bytes, sizeof m_ppEntry, 0);
        throw CArchiveBoundException::BadTruthValue("binary", byte);
      }
    }
  }
}

GV_REGISTER_TYPE(CMatrixValue<1, 1, 0>);
GV_REGISTER_TYPE(CMatrixValue<1, 1, 1>);
GV_REGISTER_TYPE(CMatrixValue<1, 1, 2>);
GV_REGISTER_TYPE(CMatrixValue<1, 1, 4>);
GV_REGISTER_TYPE(CMatrixValue<1, 2, 1>);
GV_REGISTER_TYPE(CMatrixValue<1, 2, 4>);
GV_REGISTER_TYPE(CMatrixValue<1, 3, 2>);
GV_REGISTER_TYPE(CMatrixValue<1, 3, 4>);
GV_REGISTER_TYPE(CMatrixValue<1, 4, 4>);
GV_REGISTER_TYPE(CMatrixValue<2, 2, 4>);
GV_REGISTER_TYPE(CMatrixValue<3, 2, 4>);
GV_REGISTER_TYPE(CMatrixValue<3, 3, 4>);
GV_REGISTER_TYPE(CMatrixValue<3, 4, 4>);
GV_REGISTER_TYPE(CMatrixValue<4, 3, 4>);
GV_REGISTER_TYPE(CMatrixValue<4, 4, 4>);
