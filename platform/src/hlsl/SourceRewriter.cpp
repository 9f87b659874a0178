// SourceRewriter.cpp: token-level rewriting of HLSL text for glslang.
#include "platform/src/hlsl/SourceRewriter.h"

#include "platform/src/hlsl/ElseIfLadder.h"
#include "platform/src/hlsl/HlslTokens.h"
#include "platform/src/hlsl/NamespaceNames.h"
#include "platform/src/hlsl/SamplerStates.h"
#include "platform/src/hlsl/StructConstants.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace platform::hlsl {

namespace {

struct Edit {
  std::size_t begin;
  std::size_t end;
  std::string text;
  int order; // among edits at one position, lower goes first
};

class Rewriter {
public:
  explicit Rewriter(const std::string &text) : m_s(text), m_t(Tokenize(text)) {
    // Brackets of each kind matched once, so that no search reads the text
    // to its end at every bracket.
    m_match.assign(m_t.size(), m_t.size());
    std::map<char, std::vector<std::size_t>> open;
    for (std::size_t i = 0; i < m_t.size(); ++i) {
      if (m_t[i].kind != TokenKind::Punct || m_t[i].end != m_t[i].begin + 1)
        continue;
      const char c = m_s[m_t[i].begin];
      const char *kinds = "([{)]}";
      const char *at = std::strchr(kinds, c);
      if (!at || c == 0)
        continue;
      const std::size_t kind = static_cast<std::size_t>(at - kinds);
      if (kind < 3) {
        open[c].push_back(i);
      } else if (std::vector<std::size_t> &stack = open[kinds[kind - 3]];
                 !stack.empty()) {
        m_match[i] = stack.back();
        m_match[stack.back()] = i;
        stack.pop_back();
      }
    }
  }

  std::string Run(std::map<std::string, ResourceKind> *bufferKinds);

private:
  std::string Text(std::size_t i) const {
    return m_s.substr(m_t[i].begin, m_t[i].end - m_t[i].begin);
  }
  bool Is(std::size_t i, const char *text) const {
    return i < m_t.size() && Text(i) == text;
  }
  bool IsIdent(std::size_t i) const {
    return i < m_t.size() && m_t[i].kind == TokenKind::Identifier;
  }
  // Index of the bracket that matches the one at `i`, searching in
  // direction `step`; m_t.size() when there is none.
  std::size_t Match(std::size_t i, int step) const;

  // Every line break of the replaced text stays: the ones the new text
  // lacks follow it, so that messages keep their line numbers.
  void Replace(std::size_t begin, std::size_t end, std::string text,
               int order = 0) {
    const auto breaks = [](auto first, auto last) {
      return std::count(first, last, '\n');
    };
    const auto lost = breaks(m_s.begin() + static_cast<long>(begin),
                             m_s.begin() + static_cast<long>(end)) -
                      breaks(text.begin(), text.end());
    if (lost > 0)
      text.append(static_cast<std::size_t>(lost), '\n');
    m_edits.push_back({begin, end, std::move(text), order});
  }
  // Inserts the opening of a rewritten expression at `at`, before the
  // token there. An opening made later belongs to an expression that
  // encloses the one of an earlier opening at the same position, and goes
  // first.
  void Open(std::size_t at, std::string text) {
    Replace(at, at, std::move(text), -1 - static_cast<int>(m_edits.size()));
  }
  // The tokens [first, last) on one line, without comments: what a copy of
  // an expression repeats.
  std::string Flattened(std::size_t first, std::size_t last) const {
    std::string text;
    for (std::size_t k = first; k < last; ++k) {
      if (k > first && m_t[k].begin > m_t[k - 1].end)
        text += ' ';
      text += Text(k);
    }
    return text;
  }
  // The elements (row, column) of the matrix swizzle after the dot at
  // token `dot`, with the vector swizzles that follow folded in, and in
  // `last` its last token; empty when there is none to rewrite.
  std::vector<std::pair<int, int>> SwizzleElements(std::size_t dot,
                                                   std::size_t &last) const;
  // Rewrites tokens [i, ...) when they form a matrix swizzle; returns the
  // index of the last token consumed, or i when nothing was done.
  std::size_t MatrixSwizzle(std::size_t dot);
  // Whether token k may be repeated in a copy of an expression: it changes
  // nothing and is a part of an expression.
  bool IsRepeatable(std::size_t k) const;
  // First token of the postfix expression that ends at token `last`, or
  // m_t.size() when it cannot be found.
  std::size_t ExpressionStart(std::size_t last) const;
  void ScanBufferDeclaration(std::size_t i,
                             std::map<std::string, ResourceKind> *kinds) const;
  void EmptySamplerBlock(std::size_t i);

  const std::string &m_s;
  std::vector<Token> m_t;
  std::vector<std::size_t> m_match; // of each bracket; m_t.size() for none
  std::vector<Edit> m_edits;
};

std::size_t Rewriter::Match(std::size_t i, int step) const {
  if (i >= m_t.size())
    return m_t.size();
  const std::size_t other = m_match[i];
  // Only a search in the bracket's own direction finds its match.
  if (other == m_t.size() || (step > 0) != (other > i))
    return m_t.size();
  return other;
}

bool IsControlKeyword(const std::string &word) {
  static const std::set<std::string> words = {"return", "if", "else",   "while",
                                              "for",    "do", "switch", "case"};
  return words.count(word) != 0;
}

std::size_t Rewriter::ExpressionStart(std::size_t k) const {
  const std::size_t none = m_t.size();
  while (true) {
    if (k >= m_t.size())
      return none;
    const std::string t = Text(k);
    if (t == "]") {
      const std::size_t open = Match(k, -1);
      if (open == none || open == 0)
        return none;
      k = open - 1;
      continue;
    }
    if (t == ")") {
      const std::size_t open = Match(k, -1);
      if (open == none)
        return none;
      if (open == 0 || !IsIdent(open - 1) || IsControlKeyword(Text(open - 1)))
        return open; // a parenthesised primary expression
      k = open - 1;  // a call: continue at the function's name
    }
    if (!IsIdent(k) || IsControlKeyword(Text(k)))
      return none;
    if (k >= 2 && Is(k - 1, ".")) {
      k -= 2;
      continue;
    }
    return k;
  }
}

// Elements (row, column) of a matrix swizzle word, zero-based; empty when
// the word is not one.
std::vector<std::pair<int, int>> MatrixSwizzleElements(const std::string &w) {
  std::vector<std::pair<int, int>> out;
  if (w.size() >= 4 && w[1] == 'm') {
    if (w.size() % 4 != 0)
      return {};
    for (std::size_t i = 0; i < w.size(); i += 4) {
      if (w[i] != '_' || w[i + 1] != 'm' || w[i + 2] < '0' || w[i + 2] > '3' ||
          w[i + 3] < '0' || w[i + 3] > '3')
        return {};
      out.emplace_back(w[i + 2] - '0', w[i + 3] - '0');
    }
    return out;
  }
  if (w.size() % 3 != 0 || w.empty())
    return {};
  for (std::size_t i = 0; i < w.size(); i += 3) {
    if (w[i] != '_' || w[i + 1] < '1' || w[i + 1] > '4' || w[i + 2] < '1' ||
        w[i + 2] > '4')
      return {};
    out.emplace_back(w[i + 1] - '1', w[i + 2] - '1');
  }
  return out;
}

// Component indices of a vector swizzle word, empty when it is not one.
std::vector<int> ParseVectorSwizzle(const std::string &w) {
  static const std::string xyzw = "xyzw", rgba = "rgba";
  if (w.empty() || w.size() > 4)
    return {};
  const std::string &set = xyzw.find(w[0]) != std::string::npos ? xyzw : rgba;
  std::vector<int> out;
  for (char c : w) {
    const std::size_t p = set.find(c);
    if (p == std::string::npos)
      return {};
    out.push_back(static_cast<int>(p));
  }
  return out;
}

std::string Components(const std::vector<int> &indices) {
  std::string out;
  for (int i : indices)
    out += "xyzw"[i];
  return out;
}

std::string ZeroBased(const std::vector<std::pair<int, int>> &elements) {
  std::string out;
  for (auto [r, c] : elements)
    out += "_m" + std::to_string(r) + std::to_string(c);
  return out;
}

bool IsAssignment(const std::string &t) {
  static const std::set<std::string> ops = {
      "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^="};
  return ops.count(t) != 0;
}

bool Rewriter::IsRepeatable(std::size_t k) const {
  switch (m_t[k].kind) {
  case TokenKind::Identifier:
  case TokenKind::Number:
    return true;
  case TokenKind::String:
    return false;
  case TokenKind::Punct:
    break;
  }
  const std::string t = Text(k);
  if (t == "++" || t == "--" || IsAssignment(t))
    return false;
  static const std::string operators = "()[].,+-*/%<>=!~&|^?:";
  return operators.find(t[0]) != std::string::npos;
}

bool InOneRow(const std::vector<std::pair<int, int>> &elements) {
  return std::all_of(elements.begin(), elements.end(),
                     [&](auto e) { return e.first == elements[0].first; });
}

bool InOneColumn(const std::vector<std::pair<int, int>> &elements) {
  return std::all_of(elements.begin(), elements.end(),
                     [&](auto e) { return e.second == elements[0].second; });
}

std::vector<std::pair<int, int>>
Rewriter::SwizzleElements(std::size_t dot, std::size_t &last) const {
  const std::size_t word = dot + 1;
  if (dot == 0 || !IsIdent(word))
    return {};
  const std::string before = Text(dot - 1);
  if (!(IsIdent(dot - 1) || before == "]" || before == ")"))
    return {};
  std::vector<std::pair<int, int>> elements = MatrixSwizzleElements(Text(word));
  if (elements.empty() || elements.size() > 4)
    return {};

  // Fold the vector swizzles that follow into the element list.
  last = word;
  while (Is(last + 1, ".") && IsIdent(last + 2)) {
    const std::vector<int> pick = ParseVectorSwizzle(Text(last + 2));
    if (pick.empty())
      break;
    std::vector<std::pair<int, int>> picked;
    for (int i : pick) {
      if (i >= static_cast<int>(elements.size()))
        return {}; // out of range: leave it to the compiler's message
      picked.push_back(elements[i]);
    }
    elements = picked;
    last += 2;
  }
  return elements;
}

std::size_t Rewriter::MatrixSwizzle(std::size_t dot) {
  std::size_t last = dot;
  const std::vector<std::pair<int, int>> elements = SwizzleElements(dot, last);
  if (elements.empty())
    return dot;

  const std::size_t begin = m_t[dot].begin;
  const std::size_t end = m_t[last].end;
  const bool write = (last + 1 < m_t.size() && IsAssignment(Text(last + 1))) ||
                     Is(last + 1, "++") || Is(last + 1, "--");

  if (elements.size() == 1) {
    Replace(begin, end, "." + ZeroBased(elements));
    return last;
  }
  const bool oneRow = InOneRow(elements);
  const bool oneColumn = InOneColumn(elements);
  if (oneRow) {
    std::vector<int> columns;
    for (auto e : elements)
      columns.push_back(e.second);
    Replace(begin, end,
            "[" + std::to_string(elements[0].first) + "]." +
                Components(columns));
    return last;
  }
  if (write) {
    Replace(begin, end, "." + ZeroBased(elements));
    return last;
  }
  const std::size_t start = ExpressionStart(dot - 1);
  if (start == m_t.size())
    return dot;
  const std::size_t exprBegin = m_t[start].begin;
  if (oneColumn) {
    std::vector<int> rows;
    for (auto e : elements)
      rows.push_back(e.first);
    Open(exprBegin, "transpose(");
    Replace(begin, end,
            ")[" + std::to_string(elements[0].second) + "]." +
                Components(rows));
    return last;
  }
  // Any other read: a vector made of single elements, which repeats the
  // matrix expression. One that changes something (i++, a = b) would then
  // change it once per element, and one with a token that is no part of an
  // expression (a string, whose text the check cannot see into, a brace, a
  // stray character) is not one the rewriter can vouch for: those are left
  // to the compiler as written.
  for (std::size_t k = start; k < dot; ++k)
    if (!IsRepeatable(k))
      return dot;
  // Nor is one holding another read of this kind: each would copy the
  // copies inside it, and a chain of them would grow exponentially.
  for (std::size_t k = start; k < dot; ++k) {
    std::size_t innerLast = k;
    const std::vector<std::pair<int, int>> inner =
        Is(k, ".") ? SwizzleElements(k, innerLast)
                   : std::vector<std::pair<int, int>>();
    if (inner.size() > 1 && !InOneRow(inner) && !InOneColumn(inner))
      return dot;
  }
  const std::string expr = RewriteHlslSource(Flattened(start, dot), nullptr);
  std::string text;
  for (std::size_t i = 0; i < elements.size(); ++i)
    text +=
        (i ? ",(" + expr + ")." : std::string(").")) + ZeroBased({elements[i]});
  Open(exprBegin, "float" + std::to_string(elements.size()) + "((");
  Replace(begin, end, text + ")");
  return last;
}

void Rewriter::ScanBufferDeclaration(
    std::size_t i, std::map<std::string, ResourceKind> *kinds) const {
  static const std::map<std::string, ResourceKind> types = {
      {"StructuredBuffer", ResourceKind::Structured},
      {"RWStructuredBuffer", ResourceKind::ReadWriteStructured},
      {"AppendStructuredBuffer", ResourceKind::AppendStructured},
      {"ConsumeStructuredBuffer", ResourceKind::ConsumeStructured},
      {"ByteAddressBuffer", ResourceKind::ByteAddress},
      {"RWByteAddressBuffer", ResourceKind::ReadWriteByteAddress},
      {"tbuffer", ResourceKind::TextureBuffer}};
  const auto type = types.find(Text(i));
  if (type == types.end())
    return;
  std::size_t j = i + 1;
  if (Is(j, "<")) {
    int depth = 0;
    // The element type is a few tokens (`vector<float, 4>`): a `<` not
    // closed within kTemplateTokens is no buffer's.
    constexpr std::size_t kTemplateTokens = 32;
    for (const std::size_t end = std::min(m_t.size(), j + kTemplateTokens);
         j < end; ++j) {
      if (Is(j, "<"))
        ++depth;
      else if (Is(j, ">") && --depth == 0)
        break;
      else if (Is(j, ">>") && (depth -= 2) <= 0)
        break;
    }
    if (!Is(j, ">") && !Is(j, ">>"))
      return;
    ++j;
  }
  if (IsIdent(j))
    (*kinds)[Text(j)] = type->second;
}

void Rewriter::EmptySamplerBlock(std::size_t i) {
  if (!(Is(i, "SamplerState") || Is(i, "SamplerComparisonState")) ||
      !IsIdent(i + 1))
    return;
  std::size_t j = i + 2;
  if (Is(j, "[")) {
    j = Match(j, 1);
    if (j == m_t.size())
      return;
    ++j;
  }
  if (Is(j, ":") && Is(j + 1, "register") && Is(j + 2, "(")) {
    j = Match(j + 2, 1);
    if (j == m_t.size())
      return;
    ++j;
  }
  if (Is(j, "{") && Is(j + 1, "}")) {
    Replace(m_t[j].begin, m_t[j].end, " ");
    Replace(m_t[j + 1].begin, m_t[j + 1].end, " ");
  }
}

std::string ScalarOfVector1(const std::string &word) {
  static const std::set<std::string> scalars = {
      "float", "int",        "uint",       "bool",     "half",     "double",
      "dword", "min16float", "min10float", "min16int", "min12int", "min16uint"};
  if (word.size() < 2 || word.back() != '1')
    return {};
  std::string base = word.substr(0, word.size() - 1);
  return scalars.count(base) ? base : std::string();
}

// SV_xxx0 of a system value that takes no index: its name without the 0.
std::string UnindexedSystemValue(const std::string &word) {
  if (word.size() < 5 || word.back() != '0' ||
      (word[0] != 'S' && word[0] != 's') ||
      (word[1] != 'V' && word[1] != 'v') || word[2] != '_')
    return {};
  std::string base;
  for (std::size_t i = 3; i + 1 < word.size(); ++i) {
    if (!std::isalpha(static_cast<unsigned char>(word[i])))
      return {};
    base +=
        static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
  }
  if (base == "TARGET" || base == "CLIPDISTANCE" || base == "CULLDISTANCE")
    return {};
  return word.substr(0, word.size() - 1);
}

std::string Rewriter::Run(std::map<std::string, ResourceKind> *bufferKinds) {
  int braceDepth = 0;
  int parenDepth = 0;
  bool blockPending = false;
  int blockDepth = -1; // brace depth outside the cbuffer body being read
  for (std::size_t i = 0; i < m_t.size(); ++i) {
    const Token &tok = m_t[i];
    if (tok.kind == TokenKind::Punct) {
      const std::string t = Text(i);
      if (t == "{") {
        if (blockPending && blockDepth < 0)
          blockDepth = braceDepth;
        blockPending = false;
        ++braceDepth;
      } else if (t == "}") {
        --braceDepth;
        if (braceDepth == blockDepth)
          blockDepth = -1;
      } else if (t == "(") {
        ++parenDepth;
      } else if (t == ")") {
        --parenDepth;
      } else if (t == ";") {
        blockPending = false;
      } else if (t == ".") {
        i = MatrixSwizzle(i);
      }
      continue;
    }
    if (tok.kind != TokenKind::Identifier)
      continue;
    const std::string word = Text(i);
    if (word == "cbuffer" || word == "tbuffer")
      blockPending = true;
    if (bufferKinds && braceDepth == 0 && parenDepth == 0)
      ScanBufferDeclaration(i, bufferKinds);
    EmptySamplerBlock(i);
    if (blockDepth < 0) {
      const std::string scalar = ScalarOfVector1(word);
      if (!scalar.empty()) {
        Replace(tok.begin, tok.end, scalar);
        continue;
      }
    }
    // A read-write resource passed inout is the same handle on both sides;
    // glslang copies it back out, into the global, which is read-only.
    if (word == "inout" && parenDepth > 0 && IsIdent(i + 1) &&
        Text(i + 1).rfind("RW", 0) == 0) {
      Replace(tok.begin, tok.end, "");
      continue;
    }
    const std::string sv = UnindexedSystemValue(word);
    if (!sv.empty())
      Replace(tok.begin, tok.end, sv);
  }

  std::stable_sort(m_edits.begin(), m_edits.end(),
                   [](const Edit &a, const Edit &b) {
                     if (a.begin != b.begin)
                       return a.begin < b.begin;
                     return a.order < b.order;
                   });
  std::string out;
  out.reserve(m_s.size() + 16 * m_edits.size());
  std::size_t pos = 0;
  for (const Edit &e : m_edits) {
    if (e.begin < pos)
      continue; // overlapping edit; cannot happen for well-formed input
    out.append(m_s, pos, e.begin - pos);
    out += e.text;
    pos = e.end;
  }
  out.append(m_s, pos, std::string::npos);
  return out;
}

} // namespace

std::string
RewriteHlslSource(const std::string &text,
                  std::map<std::string, ResourceKind> *bufferKinds) {
  return FlattenElseIfLadders(QualifyNamespaceNames(HoistStructConstants(
      DropSamplerStates(Rewriter(text).Run(bufferKinds)))));
}

} // namespace platform::hlsl
