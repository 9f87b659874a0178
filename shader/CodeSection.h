// CodeSection.h: the named sections of a generated program, filled piece by
// piece and joined into program text, and the declaration of a variable.
#ifndef GV_SHADER_CODESECTION_H
#define GV_SHADER_CODESECTION_H

#include <map>
#include <string>

class CType;

// Section name to code piece. Sections order byte by byte; the pieces of
// one section keep the order in which they were inserted.
using CodeSectionMap = std::multimap<std::string, std::string>;

// Appends the piece after all pieces already in the section.
void InsertCode(CodeSectionMap &map, const std::string &section,
                const std::string &piece);

// Each piece of the section framed by prefix and suffix, the pieces apart by
// the separator; "" for a section without pieces.
std::string JoinCodeSection(const CodeSectionMap &map,
                            const std::string &section,
                            const std::string &separator,
                            const std::string &prefix,
                            const std::string &suffix);

// The type name, a blank, the name and the type's name suffix
// ("float4 Weights[4]").
std::string FormatVariableDeclaration(const CType &type,
                                      const std::string &name);

#endif
