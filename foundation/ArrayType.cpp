// ArrayType.cpp: the shader type of an HLSL array.
#include "foundation/ArrayType.h"
#include "persistence/Archive.h"
#include <boost/serialization/unique_ptr.hpp>

#include "foundation/TextFormat.h"

#include <boost/regex.hpp>

#include <climits>
#include <stdexcept>

namespace {

// Describes an array by an owned element type and a bracket text, and derives everything else from
// these two. The constructors reduce the given text to one declarator or to an empty suffix.
// GetElementCount parses the number back out of that suffix on each call, and the register count
// and the mapping build on it together with the element's own answers. A result of -1 means
// unknown and is passed upwards. The element pointer may be null, so the methods test it before
// use.
CString MakeSuffix(const std::string &arrayText) {
  // The lazy group leaves trailing blanks to the pattern after it, so "[ 4 ]" yields "4". As the
  // whole text must match, "[2][3]" is accepted too, with "2][3" as the group.
  static const boost::regex declarator(R"(\[\s*(.+?)\s*\])");
  boost::smatch match;
  try {
    if (!boost::regex_match(arrayText, match, declarator))
      return CString();
  } catch (const std::runtime_error &) {
    // The expression gives up on pathological texts: no declarator.
    return CString();
  }
  return CString("[" + match.str(1) + "]");
}

} // namespace

CArrayType::CArrayType(std::unique_ptr<CType> entryType,
                       const std::string &arrayText)
    : m_pEntryType(std::move(entryType)), m_ArraySuffix(MakeSuffix(arrayText)) {
}

// The number is kept only as text: 4 becomes "[4]", which GetElementCount reads back.
CArrayType::CArrayType(std::unique_ptr<CType> entryType, std::uint32_t count)
    : CArrayType(std::move(entryType), FormatString(true, "[%u]", count)) {}

// The element type has a single owner, so a copy needs its own clone of it.
CArrayType::CArrayType(const CArrayType &other)
    : CType(other),
      m_pEntryType(other.m_pEntryType ? other.m_pEntryType->Clone() : nullptr),
      m_ArraySuffix(other.m_ArraySuffix) {}

std::int64_t CArrayType::GetElementCount() const {
  // Only "[digits]" at the front counts; "[2][3]" has 2 elements.
  const std::string &suffix = m_ArraySuffix;
  // The shortest text that can pass is one digit in brackets, such as "[0]".
  if (suffix.size() < 3 || suffix[0] != '[')
    return -1;
  std::uint64_t count = 0;
  std::size_t i = 1;
  for (; i < suffix.size() && suffix[i] >= '0' && suffix[i] <= '9'; ++i) {
    count = count * 10 + static_cast<std::uint64_t>(suffix[i] - '0');
    // Testing after each digit keeps the 64-bit sum from wrapping on long digit strings;
    // "[4294967296]" ends here with -1.
    if (count > UINT32_MAX)
      return -1;
  }
  // Rejects "[N]", where no digit was read, and "[4*N]", where the digits stop before something
  // other than the bracket.
  if (i == 1 || i >= suffix.size() || suffix[i] != ']')
    return -1;
  return static_cast<std::int64_t>(count);
}

std::string CArrayType::GetName() const {
  return m_pEntryType ? m_pEntryType->GetName() : std::string();
}

// Only this array's own brackets; a suffix of the element type is not joined to it.
std::string CArrayType::GetNameSuffix() const { return m_ArraySuffix; }

bool CArrayType::IsUserDefined() const {
  return m_pEntryType && m_pEntryType->IsUserDefined();
}

std::string CArrayType::GetDeclaration() const {
  return m_pEntryType ? m_pEntryType->GetDeclaration() : std::string();
}

std::unique_ptr<CType> CArrayType::Clone() const {
  return std::make_unique<CArrayType>(*this);
}

ORV_SHADER_SCALAR_TYPE CArrayType::GetScalarType() const {
  return m_pEntryType ? m_pEntryType->GetScalarType() : ORVSST_VOID;
}

std::int32_t CArrayType::GetRegisterCount() const {
  if (!m_pEntryType)
    return -1;
  const std::int64_t count = GetElementCount();
  const std::int32_t entryRegisters = m_pEntryType->GetRegisterCount();
  if (count < 0 || entryRegisters < 0)
    return -1;
  // Both factors are non-negative here, and even their largest values, below 2^32 and 2^31, give a
  // product that fits in 64 bits.
  const std::int64_t total = count * entryRegisters;
  return total > INT32_MAX ? -1 : static_cast<std::int32_t>(total);
}

std::uint32_t CArrayType::GetRegisterSize(std::uint32_t index) const {
  const std::int32_t entryRegisters =
      m_pEntryType ? m_pEntryType->GetRegisterCount() : -1;
  // Zero is caught along with -1, because the count is the divisor of the remainder below.
  if (entryRegisters <= 0)
    return 4;
  return m_pEntryType->GetRegisterSize(
      index % static_cast<std::uint32_t>(entryRegisters));
}

std::string CArrayType::GetRegisterAccessor(std::uint32_t index) const {
  const std::int32_t entryRegisters =
      m_pEntryType ? m_pEntryType->GetRegisterCount() : -1;
  if (entryRegisters <= 0)
    return std::string();
  const auto perEntry = static_cast<std::uint32_t>(entryRegisters);
  // With 4 registers per element, register 9 gives "[2]" followed by the element's accessor for
  // register 1. The index is not compared with the array's length.
  return FormatString(true, "[%d]", static_cast<int>(index / perEntry)) +
         m_pEntryType->GetRegisterAccessor(index % perEntry);
}

bool CArrayType::MapRegisters(RegisterPairList &pairs, std::uint32_t &count,
                              const CType &other, std::int32_t shaderBase,
                              std::int32_t sourceBase) const {
  const auto *otherArray = dynamic_cast<const CArrayType *>(&other);
  // Leaves before count is written, so the caller's value stays as it was.
  if (!otherArray || otherArray->GetRegisterCount() < 0)
    return false;
  count = 0;
  if (!m_pEntryType || !otherArray->m_pEntryType)
    return true;

  // Pair one element, then repeat the pattern for every element.
  RegisterPairList entryPairs;
  std::uint32_t entryCount = 0;
  // Bases of 0 make these pairs offsets within one element, ready to be shifted for each k below.
  // The result is not looked at: if no pairs come back, this method still returns true with a
  // count of 0.
  m_pEntryType->MapRegisters(entryPairs, entryCount, *otherArray->m_pEntryType,
                             0, 0);

  const std::int64_t shaderPerEntry =
      otherArray->m_pEntryType->GetRegisterCount();
  const std::int64_t sourcePerEntry = m_pEntryType->GetRegisterCount();
  // An element type without registers gives no elements; a source without
  // a register count sets no limit of its own.
  const std::int64_t shaderEntries =
      shaderPerEntry > 0 ? otherArray->GetRegisterCount() / shaderPerEntry : 0;
  std::int64_t sourceEntries = 0;
  if (sourcePerEntry > 0) {
    const std::int32_t sourceRegisters = GetRegisterCount();
    sourceEntries =
        sourceRegisters < 0 ? shaderEntries : sourceRegisters / sourcePerEntry;
  }

  std::uint32_t appended = 0;
  // The shorter array sets the limit. With 4 registers per element on both sides, source base 10
  // and shader base 20, the pair (1, 1) becomes (19, 29) for k = 2.
  for (std::int64_t k = 0; k < shaderEntries && k < sourceEntries; ++k) {
    for (const auto &[source, shader] : entryPairs) {
      pairs.emplace_back(
          static_cast<std::int32_t>(sourceBase + k * sourcePerEntry + source),
          static_cast<std::int32_t>(shaderBase + k * shaderPerEntry + shader));
      ++appended;
    }
  }
  // Counts this call's pairs only, since the list may already hold others.
  count = appended;
  return true;
}

bool CArrayType::IsValid() const {
  // Asks for the element's register count, not the array's, so an array sized by a define, "[N]",
  // can be valid although its own count is -1.
  return m_pEntryType && m_pEntryType->IsValid() &&
         m_pEntryType->GetRegisterCount() >= 0 && !m_ArraySuffix.empty();
}

template <class Archive>
void CArrayType::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CType>(*this));
  archive &boost::serialization::make_nvp("pEntryType", m_pEntryType);
  // Loading takes the suffix as stored, without passing it through MakeSuffix.
  archive &boost::serialization::make_nvp("ArraySuffix", m_ArraySuffix);
}

GV_REGISTER_TYPE(CArrayType);
