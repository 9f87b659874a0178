// VertexArray.cpp: allocation of vertex arrays and the vertex-array file
// layout with the checks of its reader.
#include "foundation/VertexArray.h"

#include "foundation/TextFormat.h"
#include "foundation/VertexArchiveException.h"

#include "persistence/Archive.h"
#include "persistence/RawArchiveData.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// Keeps a vertex structure, a vertex count and the byte buffer they imply in step. Reset and the
// loading half of serialize both compute the size in 64 bits, prepare structure and buffer in
// locals and assign the three fields last, so a failure part way leaves the array as it was.
// Saving writes structure, count and bytes in that order because a reader can size the buffer only
// from the first two.
constexpr std::uint64_t kMaxByteSize =
    std::numeric_limits<std::uint32_t>::max();

// count * stride computed in 64 bits; nothing when it exceeds 4294967295.
bool ComputeByteSize(std::uint32_t stride, std::uint32_t count,
                     std::uint32_t &byteSize) {
  // Widening one factor first makes the multiplication 64-bit. A stride of 12 with 400000000
  // vertices gives 4800000000 and is refused; in 32 bits it would wrap to 505032704 and pass.
  const std::uint64_t bytes = std::uint64_t{stride} * count;
  if (bytes > kMaxByteSize)
    return false;
  byteSize = static_cast<std::uint32_t>(bytes);
  return true;
}

std::unique_ptr<std::uint8_t[]> AllocateBytes(std::uint32_t byteSize) {
  if (byteSize == 0)
    return nullptr;
  return std::make_unique_for_overwrite<std::uint8_t[]>(byteSize);
}

// Vertex arrays hold only the seventeen element types.
void CheckElementTypes(const CVertexStructure &structure) {
  // Reading a CVertexStructure checks entry counts but lets element types above 16 through with a
  // size of 0, so arrays need this stricter check once the structure is loaded.
  const CVertexStructure::CMemberList &members = structure.GetMembers();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const CVertexStructure::SMember &member = members[i];
    if (!IsValidScalarType(member.Type.ScalarType))
      throw CVertexArchiveException(
          "Failed to read a vertex array.",
          FormatString(true,
                       "Member %u (\"%s\") has the element type %u; element "
                       "types are 0 to 16.",
                       static_cast<unsigned>(i), member.Name.c_str(),
                       static_cast<unsigned>(member.Type.ScalarType)));
  }
}

} // namespace

CVertexArray::CVertexArray() = default;

CVertexArray::CVertexArray(const CVertexStructure &structure,
                           std::uint32_t vertexCount) {
  Reset(structure, vertexCount);
}

CVertexArray::~CVertexArray() = default;

CVertexArray::CVertexArray(CVertexArray &&other) noexcept = default;

CVertexArray &CVertexArray::operator=(CVertexArray &&other) noexcept = default;

void CVertexArray::Reset(const CVertexStructure &structure,
                         std::uint32_t vertexCount) {
  bool less = false;
  // The address test spares a member-by-member comparison when the caller passes this array's own
  // structure. The ordering that Compare writes to less is not used.
  if (vertexCount == m_nVertexCount &&
      (&structure == &m_Structure || m_Structure.Compare(structure, less)))
    return;

  std::uint32_t byteSize = 0;
  if (!ComputeByteSize(structure.GetStride(), vertexCount, byteSize))
    throw std::length_error(FormatString(
        true,
        "A vertex array of %u vertices of %u bytes exceeds 4294967295 bytes.",
        vertexCount, structure.GetStride()));
  // Everything that can fail comes first; the array changes only after.
  std::unique_ptr<std::uint8_t[]> data = AllocateBytes(byteSize);
  // Copying may throw, so it happens before a field changes. It also lets a caller pass this
  // array's own structure with a new count.
  CVertexStructure copy = structure;
  m_Structure = std::move(copy);
  m_nVertexCount = vertexCount;
  // The old buffer is freed only here, so both buffers exist for a moment, and pointers obtained
  // earlier from GetVertexData become invalid.
  m_pVertexData = std::move(data);
}

void CVertexArray::Swap(CVertexArray &other) noexcept {
  std::swap(m_Structure, other.m_Structure);
  std::swap(m_nVertexCount, other.m_nVertexCount);
  std::swap(m_pVertexData, other.m_pVertexData);
}

template <class Archive>
void CVertexArray::serialize(Archive &archive, const unsigned int /*version*/) {
  if constexpr (Archive::is_saving::value) {
    archive << m_Structure;
    SaveLittleEndian32(archive, m_nVertexCount);
    // Without bytes the buffer is null, and the file ends its array data at the count.
    if (GetByteSize() != 0)
      archive.save_binary(m_pVertexData.get(), GetByteSize());
  } else {
    // Read into locals and take them only when everything was read.
    CVertexStructure structure;
    archive >> structure;
    CheckElementTypes(structure);

    const std::uint32_t vertexCount = LoadLittleEndian32(archive);
    std::uint32_t byteSize = 0;
    // The stride was rebuilt from the loaded members rather than read from the stream. With a
    // stride of 12 and a count of 3, exactly 36 bytes must follow.
    if (!ComputeByteSize(structure.GetStride(), vertexCount, byteSize))
      throw CVertexArchiveException(
          "Failed to read a vertex array.",
          FormatString(true,
                       "It claims %u vertices of %u bytes, more than "
                       "4294967295 bytes.",
                       vertexCount, structure.GetStride()));
    std::unique_ptr<std::uint8_t[]> data =
        LoadRawElements<std::uint8_t>(archive, byteSize);

    m_Structure = std::move(structure);
    m_nVertexCount = vertexCount;
    m_pVertexData = std::move(data);
  }
}

// Vertex arrays travel in binary archives only.
template void CVertexArray::serialize<boost::archive::binary_oarchive>(
    boost::archive::binary_oarchive &, const unsigned int);
template void CVertexArray::serialize<boost::archive::binary_iarchive>(
    boost::archive::binary_iarchive &, const unsigned int);

void SaveCVertexArrayBinary(boost::archive::binary_oarchive &archive,
                            const CVertexArray &array) {
  archive << array;
}

void LoadCVertexArrayBinary(boost::archive::binary_iarchive &archive,
                            CVertexArray &array) {
  archive >> array;
}
