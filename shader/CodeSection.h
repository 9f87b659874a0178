// CodeSection.h: the named sections of a generated program, filled piece by
// piece and joined into program text, and the declaration of a variable.
#ifndef GV_SHADER_CODESECTION_H
#define GV_SHADER_CODESECTION_H

#include <functional>
#include <map>
#include <string>
#include <string_view>

class CType;

// Section name to code piece. Sections order byte by byte; the pieces of
// one section keep the order in which they were inserted. Sections are
// looked up without building a key string.
using CodeSectionMap = std::multimap<std::string, std::string, std::less<>>;

// Appends the piece after all pieces already in the section.
void InsertCode(CodeSectionMap &map, std::string_view section,
                std::string piece);

// Each piece of the section framed by prefix and suffix, the pieces apart by
// the separator; "" for a section without pieces.
std::string JoinCodeSection(const CodeSectionMap &map, std::string_view section,
                            std::string_view separator, std::string_view prefix,
                            std::string_view suffix);

// JoinCodeSection appended to the text.
void AppendCodeSection(std::string &text, const CodeSectionMap &map,
                       std::string_view section, std::string_view separator,
                       std::string_view prefix, std::string_view suffix);

// The type name, a blank, the name and the type's name suffix
// ("float4 Weights[4]").
std::string FormatVariableDeclaration(const CType &type,
                                      const std::string &name);

#endif
