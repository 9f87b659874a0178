// StructConstants.cpp: static constants of structures moved into
// namespaces.
#include "platform/src/hlsl/StructConstants.h"

#include "platform/src/hlsl/TokenRewriter.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

namespace platform::hlsl {

namespace {

class Hoister : private CTokenRewriter {
public:
  explicit Hoister(const std::string &text) : CTokenRewriter(text) {}

  std::string Run() {
    // Structures at the global scope or in namespaces; other blocks are
    // skipped whole.
    for (std::size_t k = 0; k < m_t.size(); ++k) {
      if (Is(k, "{")) {
        const bool space = k >= 2 && Is(k - 2, "namespace") && IsIdent(k - 1);
        if (!space && m_match[k] < m_t.size())
          k = m_match[k];
        continue;
      }
      if ((Is(k, "struct") || Is(k, "class")) && IsIdent(k + 1) &&
          Is(k + 2, "{") && m_match[k + 2] < m_t.size()) {
        Structure(k);
        k = m_match[k + 2];
      }
    }
    return Edited();
  }

private:
  // The structure whose keyword is at `keyword`.
  void Structure(std::size_t keyword) {
    const std::string name = Text(keyword + 1);
    const std::size_t close = m_match[keyword + 2];
    std::string hoisted;
    std::set<std::string> constants;
    std::vector<std::pair<std::size_t, std::size_t>> methods;
    // Members that are neither methods nor hoisted: their array sizes may
    // name the constants.
    std::vector<std::pair<std::size_t, std::size_t>> fields;
    for (std::size_t s = keyword + 3; s < close;) {
      bool assigned = false;
      bool method = false;
      std::size_t j = s;
      for (; j < close; ++j) {
        if (Is(j, ";"))
          break;
        if (Is(j, "(") || Is(j, "[") || (Is(j, "{") && assigned)) {
          j = std::min(m_match[j], close);
          continue;
        }
        if (Is(j, "{")) {
          j = std::min(m_match[j], close);
          method = true;
          break;
        }
        assigned = assigned || Is(j, "=");
      }
      if (method)
        methods.push_back({s, j});
      else if (!(assigned && j < close && Member(s, j, hoisted, constants)))
        fields.push_back({s, std::min(j, close)});
      s = j + 1;
    }
    if (constants.empty())
      return;
    const std::size_t at = keyword > 0 && Is(keyword - 1, "typedef")
                               ? m_t[keyword - 1].begin
                               : m_t[keyword].begin;
    Edit(at, at, "namespace " + name + "{" + hoisted + "}");
    for (const auto &[first, last] : methods)
      Qualify(first, last, name, constants);
    for (const auto &[first, last] : fields)
      QualifySizes(first, last, name, constants);
  }

  // The uses of the constants within the brackets of the member from
  // `first` to `last` (`float W[Taps];`).
  void QualifySizes(std::size_t first, std::size_t last,
                    const std::string &type,
                    const std::set<std::string> &constants) {
    int depth = 0;
    for (std::size_t t = first; t < last; ++t) {
      depth += Is(t, "[") - Is(t, "]");
      if (depth > 0 && IsIdent(t) && constants.count(Text(t)) &&
          !(t > 0 && (Is(t - 1, ".") || Is(t - 1, "::"))))
        Edit(m_t[t].begin, m_t[t].end, type + "::" + Text(t));
    }
  }

  // The member from `s` to its `;` at `end`: hoisted when it is a static
  // constant of one name (true then).
  bool Member(std::size_t s, std::size_t end, std::string &hoisted,
              std::set<std::string> &constants) {
    bool isStatic = false;
    bool isConst = false;
    std::size_t k = s;
    for (; IsIdent(k) && IsDeclarationModifier(Text(k)); ++k) {
      isStatic = isStatic || Is(k, "static");
      isConst = isConst || Is(k, "const");
    }
    if (!isStatic || !isConst)
      return false;
    std::size_t assign = k;
    for (; assign < end && !Is(assign, "="); ++assign) {
      if (Is(assign, ",") || Is(assign, ":"))
        return false; // several names, or a semantic
      if (Is(assign, "[") || Is(assign, "("))
        assign = m_match[assign];
    }
    for (std::size_t t = assign; t < end; ++t) {
      if (Is(t, ","))
        return false;
      if (Is(t, "(") || Is(t, "[") || Is(t, "{"))
        t = m_match[t];
    }
    std::size_t name = assign - 1;
    while (name > k && Is(name, "]"))
      for (std::size_t o = name; o-- > k;)
        if (Is(o, "[") && m_match[o] == name) {
          name = o - 1;
          break;
        }
    if (name <= k || !IsIdent(name))
      return false;
    constants.insert(Text(name));
    std::string keep;
    for (std::size_t t = s; t <= end; ++t) {
      hoisted += Text(t);
      hoisted += ' ';
    }
    for (std::size_t c = m_t[s].begin; c < m_t[end].end; ++c)
      if (m_s[c] == '\n')
        keep += '\n';
    Edit(m_t[s].begin, m_t[end].end, keep);
    return true;
  }

  // The uses of the constants in the method from `first` to `last`, unless
  // it declares one of their names.
  void Qualify(std::size_t first, std::size_t last, const std::string &type,
               const std::set<std::string> &constants) {
    static const std::set<std::string> notTypes = {
        "return", "case", "else", "do", "in", "out", "inout"};
    for (std::size_t t = first + 1; t <= last; ++t)
      if (IsIdent(t) && constants.count(Text(t)) &&
          ((IsIdent(t - 1) && !notTypes.count(Text(t - 1))) || Is(t - 1, ">")))
        return;
    for (std::size_t t = first; t <= last; ++t)
      if (IsIdent(t) && constants.count(Text(t)) &&
          !(t > 0 && (Is(t - 1, ".") || Is(t - 1, "::"))))
        Edit(m_t[t].begin, m_t[t].end, type + "::" + Text(t));
  }
};

} // namespace

std::string HoistStructConstants(const std::string &text) {
  if (text.find("static") == std::string::npos)
    return text;
  return Hoister(text).Run();
}

} // namespace platform::hlsl
