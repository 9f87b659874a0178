// VertexArray.h: a block of vertices of one vertex structure in one byte
// buffer, and the vertex-array file that holds one.
#ifndef GV_FOUNDATION_VERTEXARRAY_H
#define GV_FOUNDATION_VERTEXARRAY_H

#include "foundation/VertexStructure.h"

#include "persistence/Serializable.h"

#include <cstdint>
#include <memory>

namespace boost {
namespace archive {
class binary_oarchive;
class binary_iarchive;
} // namespace archive
} // namespace boost

// Vertex i starts at byte i * stride of the buffer, and member m of it at
// i * stride + offset(m); elements are little-endian in their element type's
// native form. The buffer holds exactly count * stride bytes, at most
// 4294967295, and is absent when that is 0. A buffer the array allocates is
// not cleared: its bytes are undefined until written.
//
// Movable, not copyable.
class CVertexArray {
public:
  // Empty structure, no vertices, no buffer.
  CVertexArray();
  // As Reset(structure, vertexCount) on an empty array.
  CVertexArray(const CVertexStructure &structure, std::uint32_t vertexCount);
  virtual ~CVertexArray();

  CVertexArray(CVertexArray &&other) noexcept;
  CVertexArray &operator=(CVertexArray &&other) noexcept;
  CVertexArray(const CVertexArray &) = delete;
  CVertexArray &operator=(const CVertexArray &) = delete;

  // Gives the array a structure and a vertex count. When the structure is
  // equal to the current one (CVertexStructure::Compare) and the count is
  // unchanged, nothing happens and the bytes stay. Otherwise the structure
  // is copied, the old buffer freed and a new, uncleared one of
  // count * stride bytes allocated (none for 0). Throws std::length_error
  // when count * stride exceeds 4294967295, and std::bad_alloc; either way
  // the array is left as it was.
  void Reset(const CVertexStructure &structure, std::uint32_t vertexCount);

  // Exchanges structure, count and buffer with the other array.
  void Swap(CVertexArray &other) noexcept;

  const CVertexStructure &GetVertexStructure() const { return m_Structure; }
  std::uint32_t GetVertexCount() const { return m_nVertexCount; }
  // count * stride.
  std::uint32_t GetByteSize() const {
    return m_nVertexCount * m_Structure.GetStride();
  }
  // The vertex bytes; null when there are none.
  std::uint8_t *GetVertexData() { return m_pVertexData.get(); }
  const std::uint8_t *GetVertexData() const { return m_pVertexData.get(); }

private:
  // Binary archives only: the structure, then the count (4 bytes) and the
  // vertex bytes, both raw. See LoadCVertexArrayBinary for the checks.
  GV_DECLARE_SERIALIZE();

  CVertexStructure m_Structure;
  std::uint32_t m_nVertexCount = 0;
  std::unique_ptr<std::uint8_t[]> m_pVertexData; // null when no bytes
};

// Writes the array as the content of a vertex-array file: the structure's
// "MemberList", the vertex count as 4 bytes little-endian, then the vertex
// bytes exactly as held.
void SaveCVertexArrayBinary(boost::archive::binary_oarchive &archive,
                            const CVertexArray &array);

// Reads what SaveCVertexArrayBinary wrote into `array`. The stored content
// is checked before it is taken: an element type above 16, an entry count
// outside 1 to 4 or count * stride beyond 32 bits raise
// CVertexArchiveException; a stream that ends early (also one that holds
// fewer vertex bytes than the count claims, which is found without
// allocating the claimed size first) or damaged framing raise Boost's
// archive_exception. On any failure `array` keeps its old contents.
void LoadCVertexArrayBinary(boost::archive::binary_iarchive &archive,
                            CVertexArray &array);

#endif
