// VertexFormatContextData.cpp: members of vertex format data.
#include "render/VertexFormatContextData.h"

// Keeps the members of a vertex format in a map by name: a member is added with its format first,
// and declarations are attached afterwards, because attaching one does not create the member.
CVertexFormatContextData::~CVertexFormatContextData() = default;

bool CVertexFormatContextData::AddMember(const std::string &name,
                                         SVectorType format) {
  return m_Members.try_emplace(name, SMember{{}, format}).second;
}

bool CVertexFormatContextData::AddMemberDeclaration(
    const std::string &name,
    std::unique_ptr<CParameterDeclaration> &declaration) {
  const auto found = m_Members.find(name);
  if (found == m_Members.end() || declaration == nullptr)
    return false;
  found->second.Declarations.push_back(std::move(declaration));
  return true;
}
