// VertexStructure.cpp: member layout, ordering, the model layout, the
// built-in structures and the archive layout of vertex structures.
#include "foundation/VertexStructure.h"

#include "foundation/TextFormat.h"
#include "foundation/VertexArchiveException.h"

#include "persistence/Archive.h"
#include "persistence/Vector.h"

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>

#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// Lays out the members of a vertex one after the other and keeps offsets, stride and a name index
// in agreement with the member list. AddMember maintains these derived values step by step, while
// UpdateLayout rebuilds them in one pass after a list was read from an archive. Loading therefore
// runs in a fixed order: read the list, check it, rebuild the layout, then replace the old
// structure. The model layout and the built-in structures are assembled through AddMember.
constexpr std::uint8_t kMaxEntryCount = 4;

bool IsValidEntryCount(std::uint32_t entryCount) {
  return entryCount >= 1 && entryCount <= kMaxEntryCount;
}

// Three-way comparison of two values: negative, 0 or positive.
template <class T> int CompareValues(const T &a, const T &b) {
  // Using only the less-than operator keeps unsigned values right: subtracting a stride of 12 from
  // one of 8 would wrap to a huge positive number.
  return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

CVertexStructure::CVertexStructure() = default;

bool CVertexStructure::AddMember(SVectorType type, const std::string &name) {
  return AddMember(SMember(type, name));
}

// The Offset of the passed member is ignored; the current stride takes its place. For a structure
// of 2 floats and then 4 unsigned chars, the first member gets offset 0 and raises the stride to
// 8, the second gets offset 8 and raises it to 12.
bool CVertexStructure::AddMember(const SMember &member) {
  if (!IsValidEntryCount(member.Type.EntrySet))
    return false;
  const auto index = static_cast<std::uint32_t>(m_vMembers.size());
  // Inserting doubles as the test for a taken name, so it comes before the list grows. The index
  // is the list's size before the append.
  if (!m_mNameMap.emplace(member.Name, index).second)
    return false;
  m_vMembers.push_back(member);
  m_vMembers.back().Offset = m_nStride;
  m_nStride += member.GetSize();
  return true;
}

CVertexStructure::CMemberList::const_iterator
CVertexStructure::FindMember(const std::string &name) const {
  const auto found = m_mNameMap.find(name);
  if (found == m_mNameMap.end())
    return m_vMembers.end();
  // The map holds indices because iterators would be invalidated when the vector grows. For the
  // same reason, a result should not be kept across AddMember.
  return m_vMembers.begin() + found->second;
}

bool CVertexStructure::RenameMember(const std::string &oldName,
                                    const std::string &newName) {
  const auto found = m_mNameMap.find(oldName);
  // Renaming a member to the name it already has also returns false, since that name counts as
  // taken.
  if (found == m_mNameMap.end() || m_mNameMap.count(newName) != 0)
    return false;
  const std::uint32_t index = found->second;
  // Inserting into a std::map leaves other iterators valid, so found can still be erased
  // afterwards.
  m_mNameMap.emplace(newName, index);
  m_mNameMap.erase(found);
  m_vMembers[index].Name = newName;
  return true;
}

bool CVertexStructure::Compare(const CVertexStructure &other,
                               bool &less) const {
  int order = CompareValues(m_nStride, other.m_nStride);
  if (order == 0)
    order = CompareValues(m_vMembers.size(), other.m_vMembers.size());
  // Equal member counts are established before the loop starts, so the same index is valid in both
  // lists. The first difference ends the loop and decides the order; later members no longer
  // matter.
  for (std::size_t i = 0; order == 0 && i < m_vMembers.size(); ++i) {
    const SMember &a = m_vMembers[i];
    const SMember &b = other.m_vMembers[i];
    order = CompareValues(a.Type.ScalarType, b.Type.ScalarType);
    if (order == 0)
      order = CompareValues(a.Type.EntrySet, b.Type.EntrySet);
    // The result of a string comparison may have any magnitude, so only its sign is used below.
    if (order == 0)
      order = a.Name.compare(b.Name);
  }
  if (order == 0)
    return true;
  less = order < 0;
  return false;
}

// Sums in 32 bits and checks nothing, so the list must already have passed CheckLoadedMembers or
// come from AddMember. Members of 12, 12 and 8 bytes get offsets 0, 12 and 24 and a stride of 32.
void CVertexStructure::UpdateLayout() {
  m_mNameMap.clear();
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < m_vMembers.size(); ++i) {
    SMember &member = m_vMembers[i];
    member.Offset = offset;
    // emplace does not overwrite an existing entry, which is what lets the first of several equal
    // names win.
    m_mNameMap.emplace(member.Name, static_cast<std::uint32_t>(i));
    offset += member.GetSize();
  }
  m_nStride = offset;
}

void CVertexStructure::BuildModelLayout(
    std::uint8_t skinWeightCount, bool skinned,
    const std::array<std::uint8_t, 8> &texCoordEntryCounts) {
  // Both count checks come before the clearing below; a throw after it would lose the old members.
  if (skinWeightCount > kMaxEntryCount)
    throw std::invalid_argument(FormatString(
        true, "A model vertex holds at most 4 skin weights, not %u.",
        static_cast<unsigned>(skinWeightCount)));
  for (std::size_t slot = 0; slot < texCoordEntryCounts.size(); ++slot)
    if (texCoordEntryCounts[slot] > kMaxEntryCount)
      throw std::invalid_argument(FormatString(
          true, "Texture coordinates %u have %u entries; at most 4 fit.",
          static_cast<unsigned>(slot),
          static_cast<unsigned>(texCoordEntryCounts[slot])));

  m_vMembers.clear();
  m_mNameMap.clear();
  m_nStride = 0;
  // The results of AddMember can be ignored here: the names are distinct, the map was just
  // emptied, and the counts passed are between 1 and 4.
  AddMember(SVectorType(ORVST_FLOAT, 3), "MeshSpacePosition");
  AddMember(SVectorType(ORVST_FLOAT, 3), "MeshSpaceNormal");
  if (skinWeightCount != 0)
    AddMember(SVectorType(ORVST_FLOAT, skinWeightCount), "SkinWeights");
  if (skinned)
    AddMember(SVectorType(ORVST_UNSIGNED_CHAR, 4), "SkinIndices");
  // Names carry the slot number, not a running one: counts of 0 and 2 in the first two slots give
  // only "TexCoord1". With 4 weights, skinning and 2 entries in slot 0, the stride is 12 + 12 + 16
  // + 4 + 8 = 52.
  for (std::size_t slot = 0; slot < texCoordEntryCounts.size(); ++slot)
    if (texCoordEntryCounts[slot] != 0)
      AddMember(SVectorType(ORVST_FLOAT, texCoordEntryCounts[slot]),
                "TexCoord" + std::to_string(slot));
}

const CVertexStructure &GetColoredVertexStructure() {
  // The lambda allows a const object to be filled through AddMember. C++ runs the initialisation
  // of a local static once, even when several threads arrive together.
  static const CVertexStructure structure = [] {
    CVertexStructure s;
    s.AddMember(SVectorType(ORVST_FLOAT, 2), "Position");
    s.AddMember(SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4), "Color");
    return s;
  }();
  return structure;
}

const CVertexStructure &GetGraphVertexStructure() {
  static const CVertexStructure structure = [] {
    CVertexStructure s;
    s.AddMember(SVectorType(ORVST_FLOAT, 1), "XCoordinate");
    s.AddMember(SVectorType(ORVST_FLOAT, 1), "YOffset");
    return s;
  }();
  return structure;
}

const CVertexStructure &GetTextVertexStructure() {
  static const CVertexStructure structure = [] {
    CVertexStructure s;
    s.AddMember(SVectorType(ORVST_FLOAT, 2), "Position");
    s.AddMember(SVectorType(ORVST_FLOAT, 2), "TexCoord0");
    return s;
  }();
  return structure;
}

// Returned by value, unlike the shared built-in structures, so the caller may add or rename
// members.
CVertexStructure MakeDefaultModelVertexStructure() {
  CVertexStructure structure;
  structure.BuildModelLayout(0, false, {2, 0, 0, 0, 0, 0, 0, 0});
  return structure;
}

template <class Archive>
void CVertexStructure::SMember::serialize(Archive &archive,
                                          const unsigned int /*version*/) {
  // A member that was just read still has its default offset of 0 until the owning structure runs
  // UpdateLayout.
  archive &boost::serialization::make_nvp("Type", Type);
  SerializeStringField(archive, "Name", Name);
}

GV_INSTANTIATE_ARCHIVES(CVertexStructure::SMember);

namespace {

// Refuses a member list that AddMember could not have built: an entry count
// outside 1 to 4, or members whose sizes add up beyond 32 bits.
void CheckLoadedMembers(const CVertexStructure::CMemberList &members) {
  // A 64-bit sum can exceed the 32-bit limit without wrapping, so the test after the loop sees the
  // true total. Element types above 16 are not refused here; they add 0 bytes.
  std::uint64_t stride = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const CVertexStructure::SMember &member = members[i];
    if (!IsValidEntryCount(member.Type.EntrySet))
      throw CVertexArchiveException(
          "Failed to read a vertex structure.",
          FormatString(true,
                       "Member %u (\"%s\") has %u entries; a member has 1 "
                       "to 4.",
                       static_cast<unsigned>(i), member.Name.c_str(),
                       static_cast<unsigned>(member.Type.EntrySet)));
    stride += member.GetSize();
  }
  if (stride > std::numeric_limits<std::uint32_t>::max())
    throw CVertexArchiveException(
        "Failed to read a vertex structure.",
        FormatString(true,
                     "Its %u members take %llu bytes per vertex, more than "
                     "4294967295.",
                     static_cast<unsigned>(members.size()),
                     static_cast<unsigned long long>(stride)));
}

} // namespace

// Member lists are read by the bounded vector reader of persistence/Vector.h:
// a damaged count runs into the end of the stream instead of reserving room
// for all the members it claims.

template <class Archive>
void CVertexStructure::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  if constexpr (Archive::is_saving::value) {
    archive &boost::serialization::make_nvp("MemberList", m_vMembers);
  } else {
    // Reading into a separate object keeps the current members when the stream or the check
    // throws.
    CVertexStructure loaded;
    archive &boost::serialization::make_nvp("MemberList", loaded.m_vMembers);
    CheckLoadedMembers(loaded.m_vMembers);
    // Must follow the check, because the 32-bit sum in UpdateLayout relies on a total that fits.
    loaded.UpdateLayout();
    *this = std::move(loaded);
  }
}

GV_INSTANTIATE_ARCHIVES(CVertexStructure);
