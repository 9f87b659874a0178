// CodeSection.cpp: insertion into and joining of code sections.
#include "shader/CodeSection.h"

#include "foundation/Type.h"

void InsertCode(CodeSectionMap &map, const std::string &section,
                const std::string &piece) {
  // A multimap inserts after the equal keys already present.
  map.emplace(section, piece);
}

std::string JoinCodeSection(const CodeSectionMap &map,
                            const std::string &section,
                            const std::string &separator,
                            const std::string &prefix,
                            const std::string &suffix) {
  const auto [begin, end] = map.equal_range(section);
  if (begin == end)
    return std::string();
  std::size_t length = 0;
  std::size_t count = 0;
  for (auto it = begin; it != end; ++it, ++count)
    length += it->second.size();
  length +=
      count * (prefix.size() + suffix.size()) + (count - 1) * separator.size();

  std::string text;
  text.reserve(length);
  for (auto it = begin; it != end; ++it) {
    if (it != begin)
      text += separator;
    text += prefix;
    text += it->second;
    text += suffix;
  }
  return text;
}

std::string FormatVariableDeclaration(const CType &type,
                                      const std::string &name) {
  return type.GetName() + " " + name + type.GetNameSuffix();
}
