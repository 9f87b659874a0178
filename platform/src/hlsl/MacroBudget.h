// MacroBudget.h: how many tokens the macros of a compilation's texts expand
// to, bounded before glslang's preprocessor expands them: macros that
// double at every level make a short text expand without end.
//
// The texts are added as the preprocessor reads them (the main text, then
// each include). Each text's own uses are expanded with the definitions
// known when it is added, arguments of function-like macros included; uses
// of a macro defined by a later text are counted by name and expanded again
// at the next check. Conditions are not evaluated: the definitions and uses of
// every branch count, the largest definition of a name wins. `#` and `##`
// count as one token.
#ifndef GV_PLATFORM_SRC_HLSL_MACROBUDGET_H
#define GV_PLATFORM_SRC_HLSL_MACROBUDGET_H

#include "platform/src/hlsl/GlobalDeclarations.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::hlsl {

class CMacroBudget {
public:
  explicit CMacroBudget(std::uint64_t tokens);

  // A macro the compilation defines, as `#define name value`.
  void Define(const std::string &name, const std::string &value);
  // The definitions and uses of `text`, named `file` in messages.
  void Add(const std::string &text, const std::string &file);
  // The use at which the texts added so far pass the budget, if any.
  std::optional<LocatedMessage> Check();

  std::uint64_t Budget() const { return m_budget; }

private:
  struct Macro {
    bool function = false;
    std::vector<std::string> parameters;
    std::vector<std::string> body;
  };
  struct Use {
    std::string file;
    int line = 0;
    std::uint64_t count = 0;
  };
  using Tokens = std::vector<std::string>;

  void Store(const std::string &name, Macro macro);
  std::uint64_t Cost(const Tokens &tokens, std::size_t first, std::size_t last,
                     const std::map<std::string, std::uint64_t> &parameters);
  std::uint64_t MacroCost(const std::string &name,
                          const std::vector<std::uint64_t> &arguments);
  std::uint64_t Add(std::uint64_t a, std::uint64_t b) const;
  LocatedMessage Exceeded(const std::string &file, int line,
                          const std::string &name) const;

  const std::uint64_t m_budget;
  std::map<std::string, Macro> m_macros;
  // Names used outside directives, by the texts added so far.
  std::map<std::string, Use> m_uses;
  // Names the macros' bodies refer to; whether a definition since the last
  // check changed what earlier uses cost.
  std::set<std::string> m_referenced;
  bool m_dirty = false;
  std::uint64_t m_plainTokens = 0;
  // The tokens of the texts' own uses, as each was added.
  std::uint64_t m_expanded = 0;
  std::optional<LocatedMessage> m_exceeded;
  // Per expansion: the costs computed, the macros being expanded, the
  // steps taken.
  std::map<std::pair<std::string, std::vector<std::uint64_t>>, std::uint64_t>
      m_memo;
  std::map<std::string, int> m_active;
  std::uint64_t m_steps = 0;
};

} // namespace platform::hlsl

#endif
