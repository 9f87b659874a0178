// Structure.cpp: the shader type of an HLSL structure.
#include "foundation/Structure.h"
#include "persistence/Archive.h"
#include <boost/serialization/unique_ptr.hpp>
#include <boost/serialization/utility.hpp>

#include "foundation/HLSLTypeName.h"
#include "foundation/Logger.h"
#include "persistence/Vector.h"

#include <boost/regex.hpp>

#include <stdexcept>

namespace {

// A structure holds at most this many members and a member at most this
// many registers.
constexpr std::uint32_t kMaxMembers = 255;
constexpr std::int32_t kMaxMemberRegisters = 255;

} // namespace

// Collects members by searching the body for one declaration after another. In "float4 Color;
// float Weights[3];" the first match gives "float4", "Color" and no brackets, the second "float",
// "Weights" and "[3]". A declaration that is refused is skipped with a warning, so the structure
// can end up with fewer members than the text declares.
CStructure::CStructure(const std::string &name, const std::string &body,
                       const CTypeLibrary *library)
    : m_Name(name) {
  // Groups: 7 the type, 8 the member name, 9 the optional brackets. A
  // declaration with a semantic matches nowhere and is passed over. A name
  // is written [\l\u_]\w*, which matches what [\l\u_]+\w* matches but
  // without its ambiguity, whose backtracking makes long words exceed the
  // matcher's complexity bound.
  static const boost::regex member(
      R"(((linear)|(centroid)|(nointerpolation)|(noperspective)|(sample)\s+?)?)"
      R"(([\l\u_]\w*)\s+?([\l\u_]\w*)\s*?(\[.+?\])?\s*?;)");
  auto start = body.cbegin();
  boost::smatch match;
  for (;;) {
    try {
      if (!boost::regex_search(start, body.cend(), match, member))
        break;
    } catch (const std::runtime_error &) {
      // The expression gives up on pathological texts.
      GetLogger().LogWarning("Failed to parse the members of the structure " +
                             m_Name + ". The remaining members are ignored.");
      break;
    }
    // The next search starts just behind the matched semicolon; text that fits no declaration is
    // stepped over by the search itself.
    start = match[0].second;
    const std::string typeText = match.str(7);
    const std::string memberName = match.str(8);
    const std::string arrayText = match[9].matched ? match.str(9) : "";
    std::unique_ptr<CType> type =
        ParseHLSLTypeName(typeText, arrayText, library);
    // The null test must come before IsValid is called. When a name occurs twice, the member
    // accepted first stays.
    if (!type || HasMember(memberName) || !type->IsValid()) {
      GetLogger().LogWarning("Failed to parse the type " + typeText +
                             " for the member " + memberName +
                             " of the structure " + m_Name +
                             ". The member will be ignored.");
      continue;
    }
    // The result is not needed here, since AcceptMember logs its own refusals and the loop goes on
    // either way.
    AcceptMember(std::move(type), memberName);
  }
  RebuildRegisterMap();
}

CStructure::CStructure(const std::string &name, std::uint32_t capacity)
    : m_Name(name) {
  m_vMember.reserve(capacity);
}

// Members are cloned because each structure owns its types. A member without a type is copied as
// such, which keeps the member indexes equal in both structures.
CStructure::CStructure(const CStructure &other)
    : CType(other), m_Name(other.m_Name), m_ScalarType(other.m_ScalarType) {
  m_vMember.reserve(other.m_vMember.size());
  for (const SMember &member : other.m_vMember)
    m_vMember.emplace_back(member.first ? member.first->Clone() : nullptr,
                           member.second);
  RebuildRegisterMap();
}

// Checks what AcceptMember takes for granted, a usable name not yet taken and a valid type, and
// refuses without a log entry. The caller keeps its type, as the structure stores a clone.
bool CStructure::AddMember(const CType &type, const std::string &name) {
  if (name.empty() || HasMember(name) || !type.IsValid())
    return false;
  return AcceptMember(type.Clone(), name);
}

bool CStructure::HasMember(const std::string &name) const {
  for (const SMember &member : m_vMember)
    if (member.second == name)
      return true;
  return false;
}

// Last step of adding a member, shared by the parsing constructor and AddMember. Every test runs
// before the first change, so a refusal leaves the members, the register map and the scalar type
// as they were. The type must not be null.
bool CStructure::AcceptMember(std::unique_ptr<CType> type,
                              const std::string &name) {
  const ORV_SHADER_SCALAR_TYPE scalarType = type->GetScalarType();
  // Sampler and read-write texture types report ORVSST_VOID and are turned away here; the cast
  // makes negative codes fail too.
  if (static_cast<std::uint32_t>(scalarType) >= ORVSST_VOID) {
    GetLogger().LogWarning(
        "Trying to give a HLSL structure a member, which is not based "
        "upon scalars (e.g. a sampler). This is not allowed. The "
        "attempt has failed.");
    return false;
  }
  // The structure takes the scalar type of its first accepted member.
  if (m_ScalarType != ORVSST_VOID && m_ScalarType != scalarType) {
    GetLogger().LogWarning(
        "The structure \"" + m_Name +
        "\" is about to get an inconsistent type. All members need to "
        "be based upon a single scalar type. The new member has been "
        "ignored.");
    return false;
  }
  const std::int32_t registers = type->GetRegisterCount();
  if (registers < 0) {
    GetLogger().LogWarning(
        "The type " + type->GetName() + type->GetNameSuffix() +
        " of the member " + name + " of the structure \"" + m_Name +
        "\" has a size that depends on a define. A structure member "
        "whose size depends on a define is not possible. The member "
        "has been ignored.");
    return false;
  }
  if (registers > 0 &&
      (m_vMember.size() > kMaxMembers || registers > kMaxMemberRegisters)) {
    GetLogger().LogWarning(
        "The structure \"" + m_Name +
        "\" uses too many members or registers. The maximum is 256.");
    return false;
  }
  // The size before the insertion is the index the new member will get. As second member, a type
  // of three registers adds (1,0), (1,1) and (1,2) to the map.
  const auto index = static_cast<std::uint32_t>(m_vMember.size());
  for (std::int32_t r = 0; r < registers; ++r)
    m_RegisterMap.emplace_back(index, static_cast<std::uint32_t>(r));
  m_vMember.emplace_back(std::move(type), name);
  m_ScalarType = scalarType;
  return true;
}

// Lists one pair of member index and register within that member for each register, in member
// order. Members of one and three registers give (0,0), (1,0), (1,1), (1,2), so register 2 of the
// structure is register 1 of member 1. A missing type or a negative count adds no pair. The map
// has to be rebuilt whenever the member list is replaced as a whole.
void CStructure::RebuildRegisterMap() {
  m_RegisterMap.clear();
  for (std::uint32_t i = 0; i < m_vMember.size(); ++i) {
    const CType *type = m_vMember[i].first.get();
    const std::int32_t registers = type ? type->GetRegisterCount() : 0;
    for (std::int32_t r = 0; r < registers; ++r)
      m_RegisterMap.emplace_back(i, static_cast<std::uint32_t>(r));
  }
}

std::uint32_t CStructure::GetMemberCount() const {
  return static_cast<std::uint32_t>(m_vMember.size());
}

std::string CStructure::GetMemberName(std::uint32_t index) const {
  if (index >= m_vMember.size())
    return std::string();
  return m_vMember[index].second;
}

// The caller gets its own clone, so changing it does not affect the structure or its register map.
std::unique_ptr<CType> CStructure::GetMemberType(std::uint32_t index) const {
  if (index >= m_vMember.size() || !m_vMember[index].first)
    return nullptr;
  return m_vMember[index].first->Clone();
}

std::string CStructure::GetName() const { return m_Name; }

bool CStructure::IsUserDefined() const { return true; }

// Declarations of member types are placed ahead of the structure, since HLSL needs a type declared
// before it is used. The guard, "__Light__" for a structure named "Light", lets the same
// declaration occur more than once in a shader.
std::string CStructure::GetDeclaration() const {
  std::string declaration = "#ifndef __" + m_Name + "__\n#define __" + m_Name +
                            "__\nstruct " + m_Name + "{\n";
  std::string dependencies;
  for (const SMember &member : m_vMember) {
    if (!member.first)
      continue;
    const std::string inner = member.first->GetDeclaration();
    // Two members of the same structure type return identical text, which is added once. The
    // search also finds text already brought in as part of another member's dependencies.
    if (!inner.empty() && dependencies.find(inner) == std::string::npos)
      dependencies += inner;
    // The suffix follows the member name because HLSL writes array brackets there, as in "float
    // Weights[3];".
    declaration += "\t" + member.first->GetName() + " " + member.second +
                   member.first->GetNameSuffix() + ";\n";
  }
  return dependencies + declaration + "};\n#endif\n";
}

std::unique_ptr<CType> CStructure::Clone() const {
  return std::make_unique<CStructure>(*this);
}

ORV_SHADER_SCALAR_TYPE CStructure::GetScalarType() const {
  return m_ScalarType;
}

std::int32_t CStructure::GetRegisterCount() const {
  return static_cast<std::int32_t>(m_RegisterMap.size());
}

std::uint32_t CStructure::GetRegisterSize(std::uint32_t index) const {
  if (index >= m_RegisterMap.size())
    return CType::GetRegisterSize(index);
  const auto &[member, registerIndex] = m_RegisterMap[index];
  // No null test is needed: the map holds entries only for members that have a type.
  return m_vMember[member].first->GetRegisterSize(registerIndex);
}

// Accessors chain through nested structures: a member "Light" whose type has a member "Color"
// gives ".Light.Color", followed by whatever accessor the type of "Color" adds.
std::string CStructure::GetRegisterAccessor(std::uint32_t index) const {
  if (index >= m_RegisterMap.size())
    return std::string();
  const auto &[member, registerIndex] = m_RegisterMap[index];
  return "." + m_vMember[member].second +
         m_vMember[member].first->GetRegisterAccessor(registerIndex);
}

// Pairs registers by member name, with this structure as the source and the other as the shader's
// layout. Take source members A, B and C with 1, 2 and 1 registers and a destination of A and C: A
// pairs at offset 0 on both sides, then C pairs at source offset 3 and shader offset 1.
bool CStructure::MapRegisters(RegisterPairList &pairs, std::uint32_t &count,
                              const CType &other, std::int32_t shaderBase,
                              std::int32_t sourceBase) const {
  const auto *destination = dynamic_cast<const CStructure *>(&other);
  if (!destination)
    return CType::MapRegisters(pairs, count, other, shaderBase, sourceBase);

  // The cursor only moves forward: the destination's members must appear
  // here in the same relative order.
  std::size_t cursor = 0;
  std::int32_t sourceOffset = 0;
  std::int32_t shaderOffset = 0;
  std::uint32_t paired = 0;
  for (const SMember &wanted : destination->m_vMember) {
    // Passing a member moves only the source offset. The cursor stays on a matched member, whose
    // registers are added when the next wanted name moves past it.
    while (cursor < m_vMember.size() &&
           m_vMember[cursor].second != wanted.second) {
      const CType *passed = m_vMember[cursor].first.get();
      if (passed && passed->GetRegisterCount() > 0)
        sourceOffset += passed->GetRegisterCount();
      ++cursor;
    }
    if (cursor == m_vMember.size() || !m_vMember[cursor].first ||
        !wanted.first) {
      GetLogger().LogWarning(
          "A destination structure contains a member called \"" +
          wanted.second +
          "\", but this member could not be found in the source "
          "structure \"" +
          m_Name +
          "\". This will probably lead to wrong constant values in "
          "your shader.");
      // Pairs appended before the failure stay in the list, and the count covers them.
      count = paired;
      return false;
    }
    // Starts at zero for each member because MapRegisters overwrites the count it is given; the
    // total is kept in paired.
    std::uint32_t memberCount = 0;
    m_vMember[cursor].first->MapRegisters(pairs, memberCount, *wanted.first,
                                          shaderBase + shaderOffset,
                                          sourceBase + sourceOffset);
    paired += memberCount;
    // Advances by the full size of the destination member, not by the number of pairs made, so
    // later members keep their place in the shader layout even if this one was paired only in
    // part.
    if (wanted.first->GetRegisterCount() > 0)
      shaderOffset += wanted.first->GetRegisterCount();
  }
  count = paired;
  return true;
}

// A named structure without members is valid. Names are required because the declaration and the
// accessors are built from them.
bool CStructure::IsValid() const {
  if (m_Name.empty())
    return false;
  for (const SMember &member : m_vMember)
    if (!member.first || !member.first->IsValid() || member.second.empty())
      return false;
  return true;
}

template <class Archive>
void CStructure::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CType>(*this));
  SerializeStringField(archive, "Name", m_Name);
  archive &boost::serialization::make_nvp("vMember", m_vMember);
  SerializeScalarTypeCode(archive, "ScalarType", m_ScalarType);
  // The register map is not archived. It follows from the members, so it can be rebuilt only once
  // they have been loaded.
  if constexpr (Archive::is_loading::value)
    RebuildRegisterMap();
}

GV_REGISTER_TYPE(CStructure);
