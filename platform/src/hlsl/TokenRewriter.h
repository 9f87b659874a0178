// TokenRewriter.h: the frame of the rewriters that edit an HLSL text
// token by token before glslang reads it: the tokens, the brackets that
// match, and edits of byte ranges made at the end in the order of their
// places.
#ifndef GV_PLATFORM_SRC_HLSL_TOKENREWRITER_H
#define GV_PLATFORM_SRC_HLSL_TOKENREWRITER_H

#include "platform/src/hlsl/HlslTokens.h"

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

namespace platform::hlsl {

class CTokenRewriter {
protected:
  // `text` must outlive the rewriter.
  explicit CTokenRewriter(const std::string &text);

  bool Is(std::size_t i, const char *text) const {
    return i < m_t.size() &&
           m_s.compare(m_t[i].begin, m_t[i].end - m_t[i].begin, text) == 0;
  }
  bool IsIdent(std::size_t i) const {
    return i < m_t.size() && m_t[i].kind == TokenKind::Identifier;
  }
  std::string Text(std::size_t i) const {
    return m_s.substr(m_t[i].begin, m_t[i].end - m_t[i].begin);
  }
  // Bytes [begin, end) of the text become `text`.
  void Edit(std::size_t begin, std::size_t end, std::string text) {
    m_edits.emplace_back(begin, end, std::move(text));
  }
  // Tokens `first` to `last` taken out, the line breaks between kept.
  void Blank(std::size_t first, std::size_t last);
  // The text with the edits made, in the order of their places (of their
  // ends, then of their texts, where places are the same); an edit that
  // begins inside an earlier one is left out.
  std::string Edited();

  const std::string &m_s;
  const std::vector<Token> m_t;
  // The token that closes each (, [ or {; the token count when none does.
  std::vector<std::size_t> m_match;

private:
  std::vector<std::tuple<std::size_t, std::size_t, std::string>> m_edits;
};

} // namespace platform::hlsl

#endif
