// CodeSection.cpp: insertion into and joining of code sections.
#include "shader/CodeSection.h"

#include "foundation/Type.h"

// Keeps generated program text as pieces under section names, joins one section's pieces in
// insertion order, with JoinCodeSection handing an empty string to AppendCodeSection, which
// measures before it writes, and formats variable declarations.
void InsertCode(CodeSectionMap &map, std::string_view section,
                std::string piece) {
  // A multimap inserts after the equal keys already present.
  map.emplace(section, std::move(piece));
}

std::string JoinCodeSection(const CodeSectionMap &map, std::string_view section,
                            std::string_view separator, std::string_view prefix,
                            std::string_view suffix) {
  std::string text;
  AppendCodeSection(text, map, section, separator, prefix, suffix);
  return text;
}

void AppendCodeSection(std::string &text, const CodeSectionMap &map,
                       std::string_view section, std::string_view separator,
                       std::string_view prefix, std::string_view suffix) {
  const auto [begin, end] = map.equal_range(section);
  // An empty section adds nothing, not even prefix or suffix. Past this point count is at least 1,
  // so the unsigned count - 1 below cannot wrap.
  if (begin == end)
    return;
  std::size_t length = 0;
  std::size_t count = 0;
  for (auto it = begin; it != end; ++it, ++count)
    length += it->second.size();
  // Pieces of 3 and 5 characters with a one-character suffix and separator need 8 + 2 * 1 + 1 * 1
  // = 11.
  length +=
      count * (prefix.size() + suffix.size()) + (count - 1) * separator.size();

  text.reserve(text.size() + length);
  for (auto it = begin; it != end; ++it) {
    if (it != begin)
      text += separator;
    text += prefix;
    text += it->second;
    text += suffix;
  }
}

std::string FormatVariableDeclaration(const CType &type,
                                      const std::string &name) {
  std::string text = type.GetName();
  text += ' ';
  text += name;
  text += type.GetNameSuffix();
  return text;
}
