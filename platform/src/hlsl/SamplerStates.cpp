// SamplerStates.cpp: sampler state blocks and legacy texture objects taken
// out of a text.
#include "platform/src/hlsl/SamplerStates.h"

#include "platform/src/hlsl/HlslTokens.h"

#include <cstddef>
#include <set>
#include <vector>

namespace platform::hlsl {

namespace {

class CDropper {
public:
  explicit CDropper(const std::string &text)
      : m_s(text), m_t(Tokenize(text)), m_match(m_t.size(), m_t.size()) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < m_t.size(); ++i) {
      if (Is(i, "(") || Is(i, "[") || Is(i, "{")) {
        open.push_back(i);
      } else if ((Is(i, ")") || Is(i, "]") || Is(i, "}")) && !open.empty()) {
        m_match[open.back()] = i;
        open.pop_back();
      }
    }
  }

  std::string Run() {
    static const std::set<std::string> textures = {"texture",   "Texture",
                                                   "texture1D", "texture2D",
                                                   "texture3D", "textureCUBE"};
    static const std::set<std::string> samplers = {"sampler",
                                                   "sampler1D",
                                                   "sampler2D",
                                                   "sampler3D",
                                                   "samplerCUBE",
                                                   "SamplerState",
                                                   "SamplerComparisonState"};
    for (std::size_t k = 0; k < m_t.size(); ++k) {
      if (Is(k, "{")) {
        // Bodies of functions, structures and buffers are not looked at;
        // namespaces are.
        if (!(k >= 2 && Is(k - 2, "namespace")))
          k = m_match[k] < m_t.size() ? m_match[k] : m_t.size();
        continue;
      }
      const bool statementStart =
          k == 0 || Is(k - 1, ";") || Is(k - 1, "}") || Is(k - 1, "{");
      if (!statementStart || m_t[k].kind != TokenKind::Identifier ||
          k + 1 >= m_t.size() || m_t[k + 1].kind != TokenKind::Identifier)
        continue;
      const std::string type = Text(k);
      // The end of the name's declarator: a register or semantic, then
      // an initializer or a block.
      std::size_t j = k + 2;
      while (j < m_t.size() && Is(j, ":")) {
        j += 2;
        if (Is(j, "("))
          j = m_match[j] < m_t.size() ? m_match[j] + 1 : m_t.size();
      }
      if (textures.count(type)) {
        if (j < m_t.size() && Is(j, ";")) {
          Blank(k, j);
          k = j;
        }
        continue;
      }
      if (!samplers.count(type))
        continue;
      std::size_t from = j;
      if (Is(j, "=") && Is(j + 1, "sampler_state"))
        j += 2;
      if (!Is(j, "{") || m_match[j] >= m_t.size())
        continue;
      Blank(from, m_match[j]);
      k = m_match[j];
    }
    if (m_edits.empty())
      return m_s;
    std::string out;
    std::size_t pos = 0;
    for (const auto &[begin, end] : m_edits) {
      out.append(m_s, pos, begin - pos);
      for (std::size_t c = begin; c < end; ++c)
        if (m_s[c] == '\n')
          out += '\n';
      out += ' ';
      pos = end;
    }
    out.append(m_s, pos, std::string::npos);
    return out;
  }

private:
  bool Is(std::size_t i, const char *text) const {
    return i < m_t.size() &&
           m_s.compare(m_t[i].begin, m_t[i].end - m_t[i].begin, text) == 0;
  }
  std::string Text(std::size_t i) const {
    return m_s.substr(m_t[i].begin, m_t[i].end - m_t[i].begin);
  }
  // Takes tokens `first` to `last` out, the line breaks between kept.
  void Blank(std::size_t first, std::size_t last) {
    m_edits.push_back({m_t[first].begin, m_t[last].end});
  }

  const std::string &m_s;
  const std::vector<Token> m_t;
  std::vector<std::size_t> m_match;
  std::vector<std::pair<std::size_t, std::size_t>> m_edits;
};

} // namespace

std::string DropSamplerStates(const std::string &text) {
  if (text.find("ampler") == std::string::npos &&
      text.find("exture") == std::string::npos)
    return text;
  return CDropper(text).Run();
}

} // namespace platform::hlsl
