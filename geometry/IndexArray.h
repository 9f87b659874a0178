// IndexArray.h: the CPU-side vertex indices of a mesh, 16 or 32 bits wide,
// and the index-array file that holds one.
#ifndef GV_GEOMETRY_INDEXARRAY_H
#define GV_GEOMETRY_INDEXARRAY_H

#include "persistence/Serializable.h"

#include <cstdint>
#include <memory>

namespace boost {
namespace archive {
class binary_oarchive;
class binary_iarchive;
} // namespace archive
} // namespace boost

// count indices, each an unsigned 16-bit or 32-bit vertex number; the
// buffer of the array's width holds exactly count values and is absent for
// count 0. A buffer the array allocates is not cleared. A 16-bit array never
// holds a value above 0xFFFF: producers widen it first (ConvertTo32Bit).
//
// Movable, not copyable.
class CIndexArray {
public:
  // 16-bit, no indices, no buffer.
  CIndexArray();
  // As Resize(count, is32Bit) on an empty array.
  CIndexArray(std::uint32_t count, bool is32Bit);
  virtual ~CIndexArray();

  CIndexArray(CIndexArray &&other) noexcept;
  CIndexArray &operator=(CIndexArray &&other) noexcept;
  CIndexArray(const CIndexArray &) = delete;
  CIndexArray &operator=(const CIndexArray &) = delete;

  // The buffer as 32-bit values; null for a 16-bit array or without
  // indices.
  virtual const std::uint32_t *Get32BitIndices() const;
  // The buffer as 16-bit values; null for a 32-bit array or without
  // indices.
  virtual const std::uint16_t *Get16BitIndices() const;
  std::uint32_t *Get32BitIndices() { return m_p32Bit.get(); }
  std::uint16_t *Get16BitIndices() { return m_p16Bit.get(); }

  bool Is32Bit() const { return m_b32Bit; }
  std::uint32_t GetCount() const { return m_nCount; }
  // Index i (below the count) in either width.
  std::uint32_t GetIndex(std::uint32_t i) const {
    return m_b32Bit ? m_p32Bit[i] : m_p16Bit[i];
  }

  // When count and width are the current ones nothing happens and the
  // indices stay. Otherwise the array takes them with a new, uncleared
  // buffer (none for count 0). Throws std::bad_alloc, leaving the array as
  // it was.
  void Resize(std::uint32_t count, bool is32Bit);
  // Makes a 16-bit array 32-bit with the same values; nothing for a 32-bit
  // array. Throws std::bad_alloc, leaving the array as it was.
  void ConvertTo32Bit();

  // Clamps end to the count, then begin to the count. For begin < end,
  // writes the smallest and the greatest of the indices begin to end - 1
  // and returns true; otherwise returns false and leaves both untouched.
  bool GetIndexRange(std::uint32_t &smallest, std::uint32_t &greatest,
                     std::uint32_t begin, std::uint32_t end) const;

private:
  // Binary archives only: see SaveCIndexArrayBinary.
  GV_DECLARE_SERIALIZE();

  bool m_b32Bit = false;
  std::uint32_t m_nCount = 0;
  // At most one of the two is set.
  std::unique_ptr<std::uint16_t[]> m_p16Bit;
  std::unique_ptr<std::uint32_t[]> m_p32Bit;
};

// The number of vertices that indices up to the greatest one address:
// greatest + 1, saturated at 0xFFFFFFFF so that the index 0xFFFFFFFF does
// not ask for none.
inline std::uint32_t VertexCountFor(std::uint32_t greatestIndex) {
  return greatestIndex == 0xFFFFFFFF ? greatestIndex : greatestIndex + 1;
}

// Writes the array as the content of an index-array file: one byte 1 for
// 32-bit and 0 for 16-bit indices, the count as 4 bytes little-endian, then
// the indices raw (count x 4 or count x 2 bytes). A short write raises
// Boost's archive_exception.
void SaveCIndexArrayBinary(boost::archive::binary_oarchive &archive,
                           const CIndexArray &array);

// Reads what SaveCIndexArrayBinary wrote into `array`; any non-zero flag
// byte means 32-bit. A stream that ends early (also one that holds fewer
// indices than the count claims, found without allocating the claimed size
// first) raises Boost's archive_exception, and `array` keeps its old
// contents.
void LoadCIndexArrayBinary(boost::archive::binary_iarchive &archive,
                           CIndexArray &array);

#endif
