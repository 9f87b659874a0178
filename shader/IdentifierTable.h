// IdentifierTable.h: the table of one stage that hands out the numbers and
// unique names of the stage's variables and remembers which data source
// each variable holds.
#ifndef GV_SHADER_IDENTIFIERTABLE_H
#define GV_SHADER_IDENTIFIERTABLE_H

#include "shader/Identifier.h"

#include "framework/NumberedName.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CContext;
class CDataSourceContext;
class CType;

// Lives for one shader description build. Every identifier it hands out is
// appended to the stage's identifier list passed in, so a number is the
// position of its identifier there; the list must be the same one on every
// call.
struct SIdentifierTable {
  // Appends an identifier named after the context's component, of the data
  // source's type, and maps the context to its number unless the context
  // has one already. Returns the number.
  int AddIdentifier(std::vector<SIdentifier> &identifiers,
                    CDataSourceContext *dataSource, int kind);
  // Appends an identifier of the type (null allowed) under the wanted name
  // made unique within the stage; an empty name becomes "Temporary" for
  // kind 1 and "Parameter" otherwise. Maps no context. Returns the number.
  int AddTypedIdentifier(std::vector<SIdentifier> &identifiers,
                         std::unique_ptr<CType> type, int kind,
                         const std::string &wanted);
  // When other has a number, context gets the same one (unless it has one).
  void ShareIdentifier(const CContext *context, const CContext *other);
  // The number of the context's variable; -1 when it has none.
  int FindIdentifier(const CContext *context) const;

  int nIdentifier = 0;
  std::unordered_map<const CContext *, int> mIdentifierByContext;
  CUniqueNameTable Names;
};

#endif
