// SamplerStates.cpp: sampler state blocks and legacy texture objects taken
// out of a text.
#include "platform/src/hlsl/SamplerStates.h"

#include "platform/src/hlsl/TokenRewriter.h"

#include <cstddef>
#include <set>
#include <vector>

namespace platform::hlsl {

namespace {

// Walks the tokens once at global scope and blanks two things: whole declarations of untyped
// texture objects, and the state block of a sampler, whose name and register stay.
// DropSamplerStates runs it only on texts that could hold either. Each branch moves k to the last
// token it dealt with, so that the loop's increment lands on the next one.
class CDropper : private CTokenRewriter {
public:
  explicit CDropper(const std::string &text) : CTokenRewriter(text) {}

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
      // Type and name count as a declaration only right after a statement's end or an opening
      // bracket, so the same words inside an expression are passed over.
      const bool statementStart =
          k == 0 || Is(k - 1, ";") || Is(k - 1, "}") || Is(k - 1, "{");
      if (!statementStart || m_t[k].kind != TokenKind::Identifier ||
          k + 1 >= m_t.size() || m_t[k + 1].kind != TokenKind::Identifier)
        continue;
      const std::string type = Text(k);
      // The end of the name's declarator: a register or semantic, then
      // an initializer or a block.
      std::size_t j = k + 2;
      // In `S : register(s0) = sampler_state {`, j goes from `:` past `register` to `(`, then
      // behind its match to `=`.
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
      // Blanking starts here, behind the register, so the binding survives.
      std::size_t from = j;
      if (Is(j, "=") && Is(j + 1, "sampler_state"))
        j += 2;
      if (!Is(j, "{") || m_match[j] >= m_t.size())
        continue;
      Blank(from, m_match[j]);
      k = m_match[j];
    }
    return Edited();
  }
};

} // namespace

std::string DropSamplerStates(const std::string &text) {
  // Without their first letters the words match in both spellings, `sampler` and `Sampler`.
  if (text.find("ampler") == std::string::npos &&
      text.find("exture") == std::string::npos)
    return text;
  return CDropper(text).Run();
}

} // namespace platform::hlsl
