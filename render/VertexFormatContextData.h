// VertexFormatContextData.h: the back-end neutral part of vertex format
// data: the members by name with their declarations and formats.
#ifndef GV_RENDER_VERTEXFORMATCONTEXTDATA_H
#define GV_RENDER_VERTEXFORMATCONTEXTDATA_H

#include "shader/ParameterDeclaration.h"

#include "foundation/ElementFormat.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CVertexFormatContextData {
public:
  struct SMember {
    std::vector<std::unique_ptr<CParameterDeclaration>> Declarations;
    SVectorType Format;
  };
  using CMemberMap = std::map<std::string, SMember>;

  virtual ~CVertexFormatContextData();
  virtual bool IsValid() const = 0;

  // Adds a member without declarations; false, changing nothing, when the
  // name is taken.
  bool AddMember(const std::string &name, SVectorType format);
  // Moves the declaration into the named member; false when there is no
  // such member, and the declaration then stays with the caller.
  bool
  AddMemberDeclaration(const std::string &name,
                       std::unique_ptr<CParameterDeclaration> &declaration);
  void ClearMembers() { m_Members.clear(); }

  const CMemberMap &GetMembers() const { return m_Members; }

private:
  CMemberMap m_Members;
};

#endif
