// TokenRewriter.cpp: the frame of the token-editing rewriters.
#include "platform/src/hlsl/TokenRewriter.h"

#include <algorithm>

namespace platform::hlsl {

CTokenRewriter::CTokenRewriter(const std::string &text)
    : m_s(text), m_t(Tokenize(text)), m_match(m_t.size(), m_t.size()) {
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < m_t.size(); ++i) {
    if (Is(i, "(") || Is(i, "[") || Is(i, "{")) {
      open.push_back(i);
    } else if ((Is(i, ")") || Is(i, "]") || Is(i, "}")) && !open.empty()) {
      // Closes the innermost open bracket, whatever its kind: in "f(a[0])" token 3 gets 5, then
      // token 1 gets 6.
      m_match[open.back()] = i;
      open.pop_back();
    }
  }
}

void CTokenRewriter::Blank(std::size_t first, std::size_t last) {
  std::string kept;
  for (std::size_t c = m_t[first].begin; c < m_t[last].end; ++c)
    if (m_s[c] == '\n')
      kept += '\n';
  // The space keeps the neighbours apart: "a+b" without its "+" becomes "a b", not the one
  // identifier "ab".
  kept += ' ';
  Edit(m_t[first].begin, m_t[last].end, std::move(kept));
}

std::string CTokenRewriter::Edited() {
  if (m_edits.empty())
    return m_s;
  // An insertion at 5 (begin and end both 5) sorts before a replacement of [5, 8); both are made,
  // since the second begins at `pos`, not before it.
  std::sort(m_edits.begin(), m_edits.end());
  std::string out;
  std::size_t pos = 0;
  for (const auto &[begin, end, text] : m_edits) {
    if (begin < pos)
      continue;
    out.append(m_s, pos, begin - pos);
    out += text;
    pos = end;
  }
  out.append(m_s, pos, std::string::npos);
  return out;
}

} // namespace platform::hlsl
