// HlslTokens.cpp: splitting HLSL text into tokens.
#include "platform/src/hlsl/HlslTokens.h"

#include <cctype>
#include <set>
#include <string>

namespace platform::hlsl {

namespace {

// The casts matter where char is signed: a byte above 127 would reach the cctype functions as a
// negative value, which is undefined behaviour.
bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

// Operators longer than one character, longest first.
constexpr const char *kOperators[] = {
    "<<=", ">>=", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=",
    "&=",  "|=",  "^=", "++", "--", "&&", "||", "<<", ">>", "::", "->"};

} // namespace

// The set is built once, on the first call; the match is on the whole word and case-sensitive.
bool IsDeclarationModifier(const std::string &word) {
  static const std::set<std::string> words = {
      "row_major",   "column_major",  "const",           "static",
      "uniform",     "extern",        "precise",         "volatile",
      "shared",      "groupshared",   "nointerpolation", "linear",
      "centroid",    "noperspective", "sample",          "in",
      "out",         "inout",         "snorm",           "unorm",
      "point",       "line",          "triangle",        "lineadj",
      "triangleadj", "inline",        "export",          "globallycoherent"};
  return words.count(word) != 0;
}

// Tokens hold half-open byte ranges into `s`, not copies, so they mean nothing without that same
// text.
std::vector<Token> Tokenize(const std::string &s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const std::size_t n = s.size();
  // Stays true through leading blanks and comments, so an indented `#include` is still recognised.
  bool lineStart = true;
  while (i < n) {
    const char c = s[i];
    // Must come before the isspace test, which also accepts '\n' and would skip it without setting
    // lineStart.
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n')
        ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const std::size_t close = s.find("*/", i + 2);
      i = close == std::string::npos ? n : close + 2;
      continue;
    }
    // The file name of an include directive is not code.
    if (c == '#' && lineStart) {
      std::size_t j = i + 1;
      while (j < n && (s[j] == ' ' || s[j] == '\t'))
        ++j;
      if (s.compare(j, 7, "include") == 0) {
        while (i < n && s[i] != '\n')
          ++i;
        continue;
      }
    }
    lineStart = false;
    const std::size_t begin = i;
    if (IsIdentStart(c)) {
      while (i < n && IsIdentChar(s[i]))
        ++i;
      tokens.push_back({TokenKind::Identifier, begin, i});
      continue;
    }
    if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(s[i + 1]))) {
      // A sign belongs to the number only after an exponent: `1.5e-3f` is one token, but `0x1E+2`
      // gives `0x1E`, `+` and `2`, as E is a hex digit there.
      while (i < n) {
        if (IsIdentChar(s[i]) || s[i] == '.') {
          ++i;
        } else if ((s[i] == '+' || s[i] == '-') &&
                   (s[i - 1] == 'e' || s[i - 1] == 'E') &&
                   !(s.size() > begin + 1 && s[begin] == '0' &&
                     (s[begin + 1] == 'x' || s[begin + 1] == 'X'))) {
          ++i;
        } else {
          break;
        }
      }
      tokens.push_back({TokenKind::Number, begin, i});
      continue;
    }
    if (c == '"' || c == '\'') {
      ++i;
      // An unclosed string ends before the line break, so one stray quote cannot swallow the
      // following lines.
      while (i < n && s[i] != c && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n)
          ++i;
        ++i;
      }
      if (i < n && s[i] == c)
        ++i;
      tokens.push_back({TokenKind::String, begin, i});
      continue;
    }
    std::size_t length = 1;
    // The first match wins, hence the table's order: `<<=` must be tried before `<<`. Any other
    // byte becomes a token of length 1, so the loop always advances.
    for (const char *op : kOperators) {
      const std::size_t len = std::char_traits<char>::length(op);
      if (s.compare(i, len, op) == 0) {
        length = len;
        break;
      }
    }
    i += length;
    tokens.push_back({TokenKind::Punct, begin, i});
  }
  return tokens;
}

} // namespace platform::hlsl
