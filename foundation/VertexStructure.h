// VertexStructure.h: what one vertex holds, an ordered list of named members
// laid out one after the other, and the vertex structures that the engine
// builds in.
#ifndef GV_FOUNDATION_VERTEXSTRUCTURE_H
#define GV_FOUNDATION_VERTEXSTRUCTURE_H

#include "persistence/Serializable.h"
#include "persistence/String.h"

#include "foundation/ElementFormat.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Members in declaration order, each an element type with 1 to 4 entries and
// a name. Member 0 sits at offset 0 and every further member right after the
// one before it: no alignment, no padding, so elements are read and written
// with memcpy. The stride is the sum of the member sizes. Names are unique
// when added through AddMember; a structure read from an archive may repeat
// a name, and then the name map keeps the first index.
//
// Archives hold only "MemberList"; offsets, stride and name map are rebuilt
// on reading. Copyable and movable.
class CVertexStructure {
public:
  struct SMember {
    SVectorType Type;         // element type and entry count; 0x0403 by default
    CString Name;             // unique within the structure
    std::uint32_t Offset = 0; // bytes from the start of the vertex

    SMember() = default;
    SMember(SVectorType type, const std::string &name)
        : Type(type), Name(name) {}

    // Element size times entry count; 0 for an element type above 16.
    std::uint32_t GetSize() const { return Type.GetSize(); }

  private:
    // "Type" (SVectorType), then "Name" (CString). The offset stays out.
    GV_DECLARE_SERIALIZE();
  };

  typedef std::vector<SMember> CMemberList;
  typedef std::map<std::string, std::uint32_t> CNameMap;

  // No members, stride 0.
  CVertexStructure();

  // Appends a member after the last one. False, and nothing changed, when
  // the name is already taken or the entry count is 0 or above 4. Element
  // types above 16 are accepted and take no bytes.
  bool AddMember(SVectorType type, const std::string &name);
  bool AddMember(const SMember &member);

  // The member of that name (through the name map), or GetMembers().end().
  CMemberList::const_iterator FindMember(const std::string &name) const;

  // Gives the member called oldName the name newName. False, and nothing
  // changed, when no member is called oldName or newName is taken. Offsets
  // and stride stay as they are.
  bool RenameMember(const std::string &oldName, const std::string &newName);

  // True when both have the same stride, member count and, member by
  // member, the same element type, entry count and name (offsets follow).
  // Otherwise writes to `less` whether this structure orders first: by
  // stride, then member count, then per member element type, entry count
  // and name (byte-wise, a prefix first). `less` is untouched when equal.
  bool Compare(const CVertexStructure &other, bool &less) const;

  // Recomputes offsets, stride and name map from the member list; a
  // repeated name keeps its first index.
  void UpdateLayout();

  // Replaces the whole structure by the model vertex layout:
  // "MeshSpacePosition" and "MeshSpaceNormal" (3 floats each), then
  // "SkinWeights" (skinWeightCount floats) when that count is not 0,
  // "SkinIndices" (4 unsigned chars) when skinned, and "TexCoord<i>" with
  // texCoordEntryCounts[i] floats for each slot whose count is not 0.
  // Throws std::invalid_argument, leaving the structure unchanged, when a
  // count is above 4.
  void BuildModelLayout(std::uint8_t skinWeightCount, bool skinned,
                        const std::array<std::uint8_t, 8> &texCoordEntryCounts);

  const CMemberList &GetMembers() const { return m_vMembers; }
  std::uint32_t GetMemberCount() const {
    return static_cast<std::uint32_t>(m_vMembers.size());
  }
  std::uint32_t GetStride() const { return m_nStride; }
  const CNameMap &GetNameMap() const { return m_mNameMap; }

private:
  // Reading refuses entry counts outside 1 to 4 and a stride beyond 32 bits
  // with CVertexArchiveException; the structure then keeps its old members.
  GV_DECLARE_SERIALIZE();

  CMemberList m_vMembers; // "MemberList"
  std::uint32_t m_nStride = 0;
  CNameMap m_mNameMap; // name -> index into m_vMembers
};

// The built-in structures, built on first use and kept until exit.
// "Position" (2 floats), "Color" (4 unsigned chars, normalised): stride 12.
const CVertexStructure &GetColoredVertexStructure();
// "XCoordinate", "YOffset" (1 float each): stride 8.
const CVertexStructure &GetGraphVertexStructure();
// "Position", "TexCoord0" (2 floats each): stride 16.
const CVertexStructure &GetTextVertexStructure();

// The model layout without skinning and with one pair of texture
// coordinates: "MeshSpacePosition", "MeshSpaceNormal", "TexCoord0"; stride 32.
CVertexStructure MakeDefaultModelVertexStructure();

#endif
