// Type.cpp: the defaults of the shader type interface, component accessors
// and the order on types.
#include "foundation/Type.h"
#include "persistence/Archive.h"

#include "foundation/Logger.h"
#include "foundation/MatrixType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include <algorithm>
#include <string_view>
#include <typeinfo>

// Supplies the defaults that concrete shader types override, and the order on types. Component
// counts, component accessors and register pairing are computed from the virtual register methods,
// so overriding those changes these results as well. CompareTypes first tries a shortcut for
// arithmetic types, then validity, then the texts of name and declaration. The destructor is pure
// virtual yet needs this body, because every derived destructor calls it; it hands the object to
// ForgetLoadedObject.
CType::~CType() { ForgetLoadedObject(this); }

std::string CType::GetNameSuffix() const { return std::string(); }

bool CType::IsUserDefined() const { return false; }

std::string CType::GetDeclaration() const { return std::string(); }

bool CType::IsCopyable() const { return true; }

std::uint32_t CType::GetRegisterSize(std::uint32_t /*index*/) const {
  return 4;
}

std::string CType::GetRegisterAccessor(std::uint32_t /*index*/) const {
  return std::string();
}

std::unique_ptr<SLayoutNode> CType::CreateRegisterLayout() const {
  return nullptr;
}

bool CType::MapRegisters(RegisterPairList &pairs, std::uint32_t &count,
                         const CType &other, std::int32_t shaderBase,
                         std::int32_t sourceBase) const {
  const std::int32_t sourceCount = GetRegisterCount();
  const std::int32_t shaderCount = other.GetRegisterCount();
  if (sourceCount != shaderCount)
    GetLogger().LogWarning(
        "A data source of type " + GetName() +
        " is bound to a shader input, whose type is " + other.GetName() +
        ". These types have different numbers of registers, so the "
        "engine does not know how to pass the data correctly. This "
        "might lead to problems.");
  // A count of -1 sets no limit of its own; two of them pair nothing.
  std::int32_t limit;
  // A source with 4 registers and a shader input with 2 pair 2; counts of -1 and 3 pair 3. Both
  // cases also log the warning above, while two counts of -1 are equal and log nothing.
  if (sourceCount < 0)
    limit = shaderCount < 0 ? 0 : shaderCount;
  else
    limit = shaderCount < 0 ? sourceCount : std::min(sourceCount, shaderCount);
  for (std::int32_t i = 0; i < limit; ++i)
    pairs.emplace_back(sourceBase + i, shaderBase + i);
  // Counts this call's pairs only, since the list may already hold others. A mismatch is still
  // reported as success.
  count = static_cast<std::uint32_t>(limit);
  return true;
}

std::uint32_t CType::CountComponents() const {
  const std::int32_t registers = GetRegisterCount();
  std::uint32_t total = 0;
  for (std::int32_t i = 0; i < registers; ++i)
    total += GetRegisterSize(static_cast<std::uint32_t>(i));
  return total;
}

std::string CType::GetComponentAccessor(std::uint32_t component) const {
  static constexpr const char *kSwizzles[4] = {".x", ".y", ".z", ".w"};
  const std::int32_t registers = GetRegisterCount();
  // 64 bits keep first + size from wrapping around.
  std::uint64_t first = 0; // first component of the current register
  for (std::int32_t i = 0; i < registers; ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    const std::uint32_t size = GetRegisterSize(index);
    // With two registers of size 3, component 4 fails 4 < 3, first becomes 3, and position 1 gives
    // the second register's accessor followed by ".y".
    if (component < first + size) {
      const auto position = static_cast<std::uint32_t>(component - first);
      // There are only four swizzle letters, so a position past them yields no accessor.
      if (position >= 4)
        return std::string();
      return GetRegisterAccessor(index) + kSwizzles[position];
    }
    first += size;
  }
  return std::string();
}

namespace {

// Byte-wise comparison as unsigned characters; a prefix orders first.
int CompareBytes(std::string_view a, std::string_view b) {
  const std::size_t length = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y)
      return x < y ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Scalars, vectors and matrices of the same class, scalar type and shape
// have the same name and declaration. Shader descriptions compare many such
// pairs; this spares formatting both names.
bool IsSameArithmeticType(const CType &a, const CType &b) {
  // typeid of a reference to a polymorphic object gives its dynamic class. The exact match makes
  // the static casts below valid; a class derived from one of these three is left to the text
  // comparison.
  const std::type_info &type = typeid(a);
  if (type != typeid(b) || a.GetScalarType() != b.GetScalarType())
    return false;
  // Vectors are the commonest.
  if (type == typeid(CVectorType))
    return static_cast<const CVectorType &>(a).GetComponentCount() ==
           static_cast<const CVectorType &>(b).GetComponentCount();
  if (type == typeid(CScalarType))
    return true;
  if (type == typeid(CMatrixType)) {
    const auto &x = static_cast<const CMatrixType &>(a);
    const auto &y = static_cast<const CMatrixType &>(b);
    return x.GetRowCount() == y.GetRowCount() &&
           x.GetColumnCount() == y.GetColumnCount();
  }
  // False here means undecided, not different: CompareTypes goes on to compare the texts.
  return false;
}

} // namespace

bool CompareTypes(const CType &a, bool &less, const CType &b) {
  if (IsSameArithmeticType(a, b)) {
    less = false;
    return true;
  }
  const bool validA = a.IsValid();
  const bool validB = b.IsValid();
  if (!validA || !validB) {
    // An invalid type orders before a valid one, and the texts of invalid types are never
    // compared.
    less = !validA && validB;
    return !validA && !validB;
  }
  int order = CompareBytes(a.GetName(), b.GetName());
  // Declarations are built only for equal names; they separate, for instance, two structures that
  // share a name but differ in members.
  if (order == 0)
    order = CompareBytes(a.GetDeclaration(), b.GetDeclaration());
  less = order < 0;
  return order == 0;
}

// The class has no data members, so its archive part is empty.
template <class Archive>
void CType::serialize(Archive & /*archive*/, const unsigned int /*version*/) {}

GV_INSTANTIATE_ARCHIVES(CType);
