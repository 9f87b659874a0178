// NamespaceNames.cpp: names in and into namespaces as glslang finds them.
#include "platform/src/hlsl/NamespaceNames.h"

#include "platform/src/hlsl/TokenRewriter.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace platform::hlsl {

namespace {

constexpr std::size_t kGlobal = 0;

// A namespace of the text, the global scope first.
struct SSpace {
  std::string name;
  std::size_t parent = kGlobal;
  std::map<std::string, std::size_t> children;
  std::set<std::string> values; // functions and constants
  std::set<std::string> types;  // structures and classes
};

class CQualifier : private CTokenRewriter {
public:
  explicit CQualifier(const std::string &text)
      : CTokenRewriter(text), m_spaceAt(m_t.size(), kGlobal), m_spaces(1) {}

  std::string Run() {
    Collect(0, m_t.size(), kGlobal);
    if (m_spaces.size() == 1)
      return m_s;
    Rewrite();
    return Edited();
  }

private:
  // The token after the bracket at `i`'s match, within `end`.
  std::size_t Past(std::size_t i, std::size_t end) const {
    return std::min(m_match[i], end);
  }

  // The declarations of namespace `space` in tokens [begin, end), one
  // statement at a time; function bodies and structures are not entered.
  void Collect(std::size_t begin, std::size_t end, std::size_t space) {
    for (std::size_t k = begin; k < end;) {
      if (Is(k, "namespace") && IsIdent(k + 1) && Is(k + 2, "{") &&
          m_match[k + 2] < end) {
        const std::string name = Text(k + 1);
        std::size_t child = 0;
        if (const auto found = m_spaces[space].children.find(name);
            found != m_spaces[space].children.end()) {
          child = found->second;
        } else {
          child = m_spaces.size();
          m_spaces.push_back({name, space, {}, {}, {}});
          m_spaces[space].children[name] = child;
        }
        const std::size_t close = m_match[k + 2];
        std::fill(m_spaceAt.begin() + static_cast<std::ptrdiff_t>(k + 3),
                  m_spaceAt.begin() + static_cast<std::ptrdiff_t>(close),
                  child);
        Collect(k + 3, close, child);
        k = close + 1;
        continue;
      }
      const bool structure =
          (Is(k, "struct") || Is(k, "class")) && IsIdent(k + 1);
      if (structure) {
        m_declared.insert(k + 1);
        if (space != kGlobal)
          m_spaces[space].types.insert(Text(k + 1));
      }
      std::size_t firstParen = end, ends = end, j = k;
      for (; j < end; ++j) {
        if (Is(j, ";"))
          break;
        if (ends == end && (Is(j, "=") || Is(j, "[") || Is(j, ":") ||
                            Is(j, ",") || Is(j, "(")))
          ends = j;
        if (Is(j, "(") && firstParen == end)
          firstParen = j;
        if (Is(j, "(") || Is(j, "[")) {
          j = Past(j, end);
          continue;
        }
        if (Is(j, "{")) {
          j = Past(j, end);
          if (firstParen != end && !structure)
            break; // a function's body ends its definition
        }
      }
      if (!structure && space != kGlobal && firstParen != end && j < end &&
          Is(j, "}"))
        Function(k, j);
      if (!structure && space != kGlobal) {
        const std::size_t at = ends < j ? ends : j;
        if (at > k + 1 && at <= end && IsIdent(at - 1)) {
          m_declared.insert(at - 1);
          m_spaces[space].values.insert(Text(at - 1));
        }
      }
      k = j + 1;
    }
  }

  // The names the parameters and locals of the function definition in
  // tokens [first, last] declare: they hide the namespace's names there.
  void Function(std::size_t first, std::size_t last) {
    std::set<std::string> locals;
    for (std::size_t t = first + 1; t < last; ++t)
      if (IsIdent(t) && Declares(t) &&
          (Is(t + 1, ",") || Is(t + 1, ")") || Is(t + 1, "=") ||
           Is(t + 1, ";") || Is(t + 1, "[") || Is(t + 1, ":")))
        locals.insert(Text(t));
    if (!locals.empty())
      m_functions.push_back({first, last, std::move(locals)});
  }

  // Whether the identifier at `t` follows a type: the name a declaration
  // declares.
  bool Declares(std::size_t t) const {
    static const std::set<std::string> notTypes = {
        "return", "case", "else", "do", "in", "out", "inout"};
    return t > 0 &&
           ((IsIdent(t - 1) && !notTypes.count(Text(t - 1))) || Is(t - 1, ">"));
  }

  // Whether a parameter or local of the function around token `t` has the
  // name `name`.
  bool Hidden(std::size_t t, const std::string &name) const {
    for (const auto &[first, last, locals] : m_functions)
      if (first <= t && t <= last)
        return locals.count(name) != 0;
    return false;
  }

  std::string PathOf(std::size_t space) const {
    std::string path;
    for (; space != kGlobal; space = m_spaces[space].parent)
      path = m_spaces[space].name + (path.empty() ? "" : "::") + path;
    return path;
  }

  // The namespace `path` names, looked up from `space` outwards (from the
  // global scope alone when `absolute`); npos when there is none.
  std::size_t Find(const std::vector<std::string> &path, std::size_t space,
                   bool absolute) const {
    if (absolute)
      space = kGlobal;
    while (true) {
      std::size_t at = space;
      for (const std::string &name : path) {
        const auto child = m_spaces[at].children.find(name);
        if (child == m_spaces[at].children.end()) {
          at = std::string::npos;
          break;
        }
        at = child->second;
      }
      if (at != std::string::npos)
        return at;
      if (space == kGlobal)
        return std::string::npos;
      space = m_spaces[space].parent;
    }
  }

  void Rewrite() {
    for (std::size_t t = 0; t < m_t.size(); ++t) {
      const bool member = t > 0 && (Is(t - 1, ".") || Is(t - 1, "->"));
      const bool absolute = Is(t, "::") && IsIdent(t + 1) &&
                            !(t > 0 && (IsIdent(t - 1) || Is(t - 1, ">")));
      if (absolute || (IsIdent(t) && Is(t + 1, "::") && IsIdent(t + 2) &&
                       !member && !(t > 0 && Is(t - 1, "::")))) {
        // A qualified name: the namespaces, then the name.
        std::size_t last = absolute ? t + 1 : t;
        std::vector<std::string> path;
        while (Is(last + 1, "::") && IsIdent(last + 2)) {
          path.push_back(Text(last));
          last += 2;
        }
        const std::string name = Text(last);
        const std::size_t space = Find(path, m_spaceAt[t], absolute);
        if (space != std::string::npos && space != kGlobal) {
          std::string to;
          if (m_spaces[space].types.count(name))
            to = name;
          else if (m_spaces[space].values.count(name))
            to = PathOf(space) + "::" + name;
          if (!to.empty() &&
              to != m_s.substr(m_t[t].begin, m_t[last].end - m_t[t].begin))
            Edit(m_t[t].begin, m_t[last].end, to);
        }
        t = last;
        continue;
      }
      if (!IsIdent(t) || member || m_spaceAt[t] == kGlobal ||
          m_declared.count(t) || (t > 0 && Is(t - 1, "::")))
        continue;
      // A declaration keeps its name, and so do the uses of a parameter
      // or local.
      const std::string name = Text(t);
      if (Declares(t) || Hidden(t, name))
        continue;
      for (std::size_t space = m_spaceAt[t]; space != kGlobal;
           space = m_spaces[space].parent) {
        if (m_spaces[space].types.count(name))
          break;
        if (m_spaces[space].values.count(name)) {
          Edit(m_t[t].begin, m_t[t].end, PathOf(space) + "::" + name);
          break;
        }
      }
    }
  }

  // The innermost namespace around each token.
  std::vector<std::size_t> m_spaceAt;
  std::vector<SSpace> m_spaces;
  // Tokens that name what a declaration declares.
  std::set<std::size_t> m_declared;
  // The namespaces' function definitions and the names of their
  // parameters and locals.
  std::vector<std::tuple<std::size_t, std::size_t, std::set<std::string>>>
      m_functions;
};

} // namespace

std::string QualifyNamespaceNames(const std::string &text) {
  if (text.find("namespace") == std::string::npos)
    return text;
  return CQualifier(text).Run();
}

} // namespace platform::hlsl
