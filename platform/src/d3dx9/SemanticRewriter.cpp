// SemanticRewriter.cpp: Direct3D 9 semantics of the entry function.
#include "platform/src/d3dx9/SemanticRewriter.h"

#include "platform/src/hlsl/HlslTokens.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace platform::d3dx9 {

namespace {

using hlsl::Token;
using hlsl::TokenKind;

// Rewrites shader source by token position, without parsing it into a tree: the text is tokenized
// once, replacements gather in a map keyed by byte position, and a last step splices them into a
// copy. Run drives the passes in a fixed order, the return value and the parameters first and the
// structures after them, because the structure pass needs the type names the first two have put in
// the input and output sets. If no definition of the entry is found, the text comes back
// unchanged. The text is held by reference and has to outlive the object.
class Rewriter {
public:
  Rewriter(const std::string &text, hlsl::ShaderStage stage)
      : m_text(text), m_tokens(hlsl::Tokenize(text)), m_stage(stage) {}

  std::string Run(const std::string &entryPoint) {
    const std::size_t open = FindEntry(entryPoint);
    if (open == kNone)
      return m_text;
    const std::size_t close = Matching(open);
    if (close == kNone)
      return m_text;
    // The return type: the tokens before the name.
    const std::size_t nameIndex = open - 1;
    if (nameIndex > 0 && IsIdentifier(nameIndex - 1))
      m_outputStructs.insert(Text(nameIndex - 1));
    // The return semantic.
    if (close + 2 < m_tokens.size() && Is(close + 1, ":") &&
        IsIdentifier(close + 2))
      Rename(close + 2, true);
    // With a return semantic, as in `) : COLOR0 {`, the body's brace is two tokens past the colon;
    // without one it directly follows the closing parenthesis.
    std::size_t body = close + 1;
    if (Is(body, ":"))
      body += 2;
    RewriteParameters(open, close);
    RewriteStructures();
    // The locals that stand for rewritten parameters start the body, on
    // its line.
    if (!m_prologue.empty() && Is(body, "{"))
      m_replacements[m_tokens[body].begin] = {m_tokens[body].end,
                                              "{" + m_prologue};
    return Apply();
  }

private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // An index past the last token gives false, so callers can look ahead with i + 1 or i + 2
  // without a range check of their own.
  bool Is(std::size_t i, const char *text) const {
    return i < m_tokens.size() && Text(i) == text;
  }
  bool IsIdentifier(std::size_t i) const {
    return i < m_tokens.size() && m_tokens[i].kind == TokenKind::Identifier;
  }
  // Does no range check, unlike Is and IsIdentifier; the index must already be known to be valid.
  std::string Text(std::size_t i) const {
    return m_text.substr(m_tokens[i].begin,
                         m_tokens[i].end - m_tokens[i].begin);
  }

  // The "(" after the entry's name in its definition at file scope.
  std::size_t FindEntry(const std::string &entryPoint) const {
    int depth = 0;
    for (std::size_t i = 0; i + 1 < m_tokens.size(); ++i) {
      const std::string t = Text(i);
      if (t == "{")
        ++depth;
      else if (t == "}")
        depth = std::max(0, depth - 1);
      else if (depth == 0 && t == entryPoint && Is(i + 1, "(") && i > 0 &&
               IsIdentifier(i - 1)) {
        const std::size_t close = Matching(i + 1);
        // A definition: a body follows, perhaps after a semantic.
        std::size_t after = close == kNone ? kNone : close + 1;
        if (after != kNone && Is(after, ":"))
          after += 2;
        // A prototype such as `float4 main(float4 p);` fails here, and the scan goes on to a later
        // definition of the same name.
        if (after != kNone && Is(after, "{"))
          return i + 1;
      }
    }
    return kNone;
  }

  // The token at `open` must be the "(" itself: it raises the depth to 1, and the ")" that brings
  // it back to 0 is the match. Gives kNone when the text ends first.
  std::size_t Matching(std::size_t open) const {
    int depth = 0;
    for (std::size_t i = open; i < m_tokens.size(); ++i) {
      if (Is(i, "("))
        ++depth;
      else if (Is(i, ")") && --depth == 0)
        return i;
    }
    return kNone;
  }

  void RewriteParameters(std::size_t open, std::size_t close) {
    std::size_t begin = open + 1;
    int depth = 0;
    // The loop includes `close`, since the last parameter has no comma after it. Commas within
    // parentheses or angle brackets do not split, so `vector<float, 4> v` stays one parameter. An
    // empty list passes an empty range on, which changes nothing.
    for (std::size_t i = open + 1; i <= close; ++i) {
      if (Is(i, "(") || Is(i, "<"))
        ++depth;
      else if ((Is(i, ")") || Is(i, ">")) && depth > 0)
        --depth;
      else if ((Is(i, ",") && depth == 0) || i == close) {
        RewriteParameter(begin, i);
        begin = i + 1;
      }
    }
  }

  // The parameter in tokens [begin, end).
  void RewriteParameter(std::size_t begin, std::size_t end) {
    bool output = false, uniform = false;
    std::size_t typeToken = kNone;
    std::size_t semantic = kNone;
    // The first identifier that is not one of the qualifiers tested here is taken as the type. An
    // inout parameter counts as an output, for its own semantic and for its structure.
    for (std::size_t i = begin; i < end; ++i) {
      const std::string t = Text(i);
      if (t == "out" || t == "inout")
        output = true;
      else if (t == "uniform")
        uniform = true;
      else if (t == ":" && IsIdentifier(i + 1) && i + 1 < end)
        semantic = i + 1;
      else if (typeToken == kNone && IsIdentifier(i) && t != "in" &&
               t != "const")
        typeToken = i;
    }
    // A uniform parameter is no stage input or output, so its type must not reach either set.
    if (uniform)
      return;
    // Recorded before the semantic is looked at, because a structure parameter usually has none of
    // its own; its members carry them.
    if (typeToken != kNone)
      (output ? m_outputStructs : m_inputStructs).insert(Text(typeToken));
    if (semantic == kNone)
      return;
    // In `float2 pos : VPOS` the type is token 0, the name 1, the colon 2 and the semantic 3. Only
    // this plain shape can be turned into a hidden parameter and a local; others go to Rename.
    if (!output && typeToken != kNone && semantic == typeToken + 3 &&
        IsIdentifier(typeToken + 1) && ReplaceInput(typeToken, semantic))
      return;
    Rename(semantic, output);
  }

  // A pixel input VPOS (float2 in Direct3D 9) or VFACE (a float, negative
  // on back faces) becomes a hidden parameter of the system value's own
  // type, and a local of the declared type and name takes its value.
  bool ReplaceInput(std::size_t typeToken, std::size_t semantic) {
    if (m_stage != hlsl::ShaderStage::Pixel)
      return false;
    std::string upper = Text(semantic);
    for (char &c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string type = Text(typeToken);
    const std::string name = Text(typeToken + 1);
    const std::string hidden = "gvSystemValue_" + name;
    std::string declaration, value;
    if (upper == "VPOS") {
      declaration = "float4 " + hidden + " : SV_Position";
      value = "(" + type + ")" + hidden;
    } else if (upper == "VFACE") {
      declaration = "bool " + hidden + " : SV_IsFrontFace";
      value = "(" + type + ")(" + hidden + " ? 1.0 : -1.0)";
    } else {
      return false;
    }
    // One replacement spans type to semantic. `float2 pos : VPOS` becomes `float4
    // gvSystemValue_pos : SV_Position`, and the prologue gains ` float2 pos =
    // (float2)gvSystemValue_pos;`, so the body's uses of `pos` still work.
    m_replacements[m_tokens[typeToken].begin] = {m_tokens[semantic].end,
                                                 declaration};
    m_prologue += " " + type + " " + name + " = " + value + ";";
    return true;
  }

  // Rewrites the semantic at token `i` of an output (or input).
  void Rename(std::size_t i, bool output) {
    std::string upper = Text(i);
    for (char &c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t digits = upper.size();
    while (digits > 0 &&
           std::isdigit(static_cast<unsigned char>(upper[digits - 1])))
      --digits;
    // COLOR2 splits into COLOR and 2 and, as a pixel output, becomes SV_Target2; a bare COLOR has
    // an empty index and becomes SV_Target0. For POSITION and DEPTH the index is dropped.
    const std::string base = upper.substr(0, digits);
    const std::string index = upper.substr(digits);
    std::string to;
    if (m_stage == hlsl::ShaderStage::Vertex) {
      if (output && base == "POSITION")
        to = "SV_Position";
    } else if (m_stage == hlsl::ShaderStage::Pixel) {
      if (!output && upper == "VPOS")
        to = "SV_Position";
      else if (!output && upper == "VFACE")
        to = "SV_IsFrontFace";
      else if (output && base == "DEPTH")
        to = "SV_Depth";
      else if (output && base == "COLOR")
        to = "SV_Target" + (index.empty() ? std::string("0") : index);
    }
    // An empty `to` means the semantic has no counterpart for this stage and direction, as with
    // TEXCOORD0, and stays as written.
    if (!to.empty())
      m_replacements[m_tokens[i].begin] = {m_tokens[i].end, to};
  }

  // Member semantics of the structures the entry reads or writes.
  void RewriteStructures() {
    for (std::size_t i = 0; i + 2 < m_tokens.size(); ++i) {
      if (!Is(i, "struct") || !IsIdentifier(i + 1) || !Is(i + 2, "{"))
        continue;
      const std::string name = Text(i + 1);
      const bool in = m_inputStructs.count(name) != 0;
      const bool out = m_outputStructs.count(name) != 0;
      // Equal flags mean the entry uses the structure in neither direction or in both. In the
      // second case no single name would suit a member both as input and as output.
      if (in == out)
        continue;
      int depth = 0;
      // Starts on the opening brace, so the depth returns to 0 at the structure's own closing
      // brace. Rename ignores names it does not know, so other uses of a colon do no harm.
      for (std::size_t j = i + 2; j < m_tokens.size(); ++j) {
        if (Is(j, "{"))
          ++depth;
        else if (Is(j, "}") && --depth == 0)
          break;
        else if (Is(j, ":") && IsIdentifier(j + 1))
          Rename(j + 1, out);
      }
    }
  }

  std::string Apply() const {
    std::string out;
    out.reserve(m_text.size() + 16 * m_replacements.size());
    std::size_t at = 0;
    // The map yields positions in ascending order, so one forward pass is enough. The spans must
    // not overlap: `begin - at` would wrap if one started before the end of the previous one.
    for (const auto &[begin, replacement] : m_replacements) {
      out.append(m_text, at, begin - at);
      out += replacement.second;
      at = replacement.first;
    }
    out.append(m_text, at, std::string::npos);
    return out;
  }

  const std::string &m_text;
  std::vector<Token> m_tokens;
  hlsl::ShaderStage m_stage;
  // Type names gathered from the signature, built-in types included; those match no structure and
  // have no effect.
  std::set<std::string> m_inputStructs;
  std::set<std::string> m_outputStructs;
  // Byte position to (end, new text).
  std::map<std::size_t, std::pair<std::size_t, std::string>> m_replacements;
  // Declarations gathered by ReplaceInput, which Run puts right after the body's "{".
  std::string m_prologue;
};

} // namespace

std::map<std::string, std::uint32_t>
FindBoolRegisters(const std::string &text) {
  const std::vector<Token> tokens = hlsl::Tokenize(text);
  // Past the end this gives an empty string, which equals none of the expected tokens, so a
  // declaration cut short simply does not match.
  auto at = [&](std::size_t i) {
    return i < tokens.size()
               ? text.substr(tokens[i].begin, tokens[i].end - tokens[i].begin)
               : std::string();
  };
  std::map<std::string, std::uint32_t> registers;
  int depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string t = at(i);
    if (t == "{") {
      ++depth;
      continue;
    }
    if (t == "}") {
      depth = std::max(0, depth - 1);
      continue;
    }
    // Name : register ( bN )
    if (depth != 0 || tokens[i].kind != TokenKind::Identifier ||
        at(i + 1) != ":" || at(i + 2) != "register" || at(i + 3) != "(" ||
        at(i + 5) != ")")
      continue;
    const std::string reg = at(i + 4);
    // A "b" and one to three digits: b12 passes, b1234 does not. The limit also keeps std::stoul
    // below from throwing on an empty or overflowing number.
    if (reg.size() < 2 || (reg[0] != 'b' && reg[0] != 'B') || reg.size() > 4 ||
        !std::all_of(reg.begin() + 1, reg.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        }))
      continue;
    // If a name occurs twice, the later register replaces the earlier one.
    registers[at(i)] = static_cast<std::uint32_t>(std::stoul(reg.substr(1)));
  }
  return registers;
}

std::string RewriteDirect3D9Semantics(const std::string &text,
                                      const std::string &entryPoint,
                                      hlsl::ShaderStage stage) {
  return Rewriter(text, stage).Run(entryPoint);
}

} // namespace platform::d3dx9
