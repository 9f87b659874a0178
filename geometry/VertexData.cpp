// VertexData.cpp: vertex data taking their type and declarations from the
// vertex format data, and their archive layout.
#include "geometry/VertexData.h"

#include "geometry/VertexFormat.h"

#include "render/VertexFormatContextData.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include "foundation/CausalException.h"
#include "foundation/VectorType.h"

#include <boost/serialization/unique_ptr.hpp>

#include <algorithm>

namespace {

// Gives vertex data a value type and shader parameter declarations, taken from the vertex format
// bound at "Parent". Compiling finds the format's member by the component's name, clones its
// declarations, sorts them by language name and refuses duplicates; the lookup by language depends
// on that order for its binary search. A type held by the component itself takes precedence over
// one derived from the member's element format. Types and declarations are handed out as clones,
// so callers own what they receive.
bool LanguageLess(const std::unique_ptr<CParameterDeclaration> &a,
                  const std::unique_ptr<CParameterDeclaration> &b) {
  return a->GetLanguageName() < b->GetLanguageName();
}

} // namespace

CVertexData::CVertexDataTable::CVertexDataTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Parent("Parent", false, ORVCS_COMPILED, false) {
  AddBinding(&Parent);
}

CVertexData::CVertexData(const std::string &name, std::unique_ptr<CType> type)
    : CDataSource(name), m_pType(std::move(type)) {}

CVertexData::~CVertexData() = default;

CVertexData::CVertexDataTable &CVertexData::GetStaticBindingTable() {
  static CVertexDataTable table;
  return table;
}

const CBindingTable &CVertexData::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CVertexData::CreateContext() { return new CVertexDataContext(); }

// Null stands for automatic typing: the context then derives the type from the format member.
std::unique_ptr<CType> CVertexData::CreateValueType() const {
  return m_pType ? m_pType->Clone() : nullptr;
}

template <class Archive>
void CVertexData::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDataSource>(*this));
  archive &boost::serialization::make_nvp("Type", m_pType);
}

GV_REGISTER_COMPONENT("VertexData", CVertexData);

CVertexDataContext::~CVertexDataContext() = default;

bool CVertexDataContext::DoCompile() {
  // Cleared first, so that a compile that throws leaves no declarations of an earlier one behind.
  m_vDeclarations.clear();
  const std::string failure = "The vertex data context at " + GetPathString() +
                              " could not be compiled.";
  const auto *format = GetBoundContextAs<CVertexFormatContext>(
      this, CVertexData::GetStaticBindingTable().Parent);
  const CVertexFormatContextData *data =
      format ? format->GetVertexFormatData() : nullptr;
  const CVertexFormatContextData::SMember *member = nullptr;
  if (data) {
    // The component's name is the key, so vertex data must be named exactly like its format
    // member. A missing format, missing data and an unknown name all end in the same exception.
    const auto found = data->GetMembers().find(GetComponentName());
    if (found != data->GetMembers().end())
      member = &found->second;
  }
  if (!member)
    throw CCausalException(failure,
                           "The context data of the associated vertex format "
                           "does not provide declarations for corresponding "
                           "shader parameters.");

  // Collected in a local list, since the checks below can still throw. Null entries and clones
  // that come back null are skipped.
  std::vector<std::unique_ptr<CParameterDeclaration>> declarations;
  for (const auto &declaration : member->Declarations)
    if (declaration)
      if (std::unique_ptr<CParameterDeclaration> copy = declaration->Clone())
        declarations.push_back(std::move(copy));
  std::stable_sort(declarations.begin(), declarations.end(), LanguageLess);
  // In sorted order a neighbour that is not less must be equal: for the names A, B, B the second
  // pair is reported, as B is not less than B.
  const auto twice = std::adjacent_find(
      declarations.begin(), declarations.end(),
      [](const auto &a, const auto &b) { return !LanguageLess(a, b); });
  if (twice != declarations.end())
    throw CCausalException(failure,
                           "The context data of the associated vertex format "
                           "provides multiple declarations for a single "
                           "shading language which leads to ambiguities.");

  // A type of the component's own needs no element format.
  const auto *vertexData = dynamic_cast<const CVertexData *>(GetComponent());
  std::unique_ptr<CType> type =
      vertexData ? vertexData->CreateValueType() : nullptr;
  // An entry count of 0 offers no format to derive from, so the type stays null and the compile
  // fails below.
  if (!type && member->Format.EntrySet != 0)
    type = CreateTypeFromVectorType(member->Format);
  if (!type)
    throw CCausalException(failure,
                           "The context data of the associated vertex format "
                           "does not provide a type, but the vertex data uses "
                           "automatic typing.");

  // Reached only when every check has passed, so declarations and type are replaced together.
  m_vDeclarations = std::move(declarations);
  m_pType = std::move(type);
  return true;
}

// Only the declarations go; the type stays until the next successful compile replaces it.
void CVertexDataContext::DoDecompile() { m_vDeclarations.clear(); }

std::unique_ptr<CType> CVertexDataContext::CreateValueType() const {
  return m_pType ? m_pType->Clone() : nullptr;
}

std::unique_ptr<CParameterDeclaration>
CVertexDataContext::CreateDeclaration(const std::string &language) const {
  const auto found = std::lower_bound(
      m_vDeclarations.begin(), m_vDeclarations.end(), language,
      [](const std::unique_ptr<CParameterDeclaration> &declaration,
         const std::string &name) {
        return declaration->GetLanguageName() < name;
      });
  // The search stops at the first name not less than the wanted one, which may be another
  // language: with A and C stored, asking for B lands on C, and this comparison turns it into
  // null.
  if (found == m_vDeclarations.end() || (*found)->GetLanguageName() != language)
    return nullptr;
  return (*found)->Clone();
}
