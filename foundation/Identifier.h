// Identifier.h: IsIdentifier, whether a text is a name of the pattern
// GetIdentifierPattern (foundation/Path.h) gives, without a regular
// expression: component names and path elements are checked often.
#ifndef GV_FOUNDATION_IDENTIFIER_H
#define GV_FOUNDATION_IDENTIFIER_H

#include <string_view>

// True for "[a-zA-Z_][a-zA-Z0-9_]*": a letter or underscore of the ASCII
// range first, then letters, digits and underscores.
inline bool IsIdentifier(std::string_view text) {
  if (text.empty())
    return false;
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (!letter(text[0]))
    return false;
  for (char c : text.substr(1))
    if (!letter(c) && !(c >= '0' && c <= '9'))
      return false;
  return true;
}

#endif
