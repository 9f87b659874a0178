// MacroBudget.h: how many tokens and bytes the macros of a compilation's
// texts expand to, bounded before glslang's preprocessor expands them:
// macros that double at every level make a short text expand without end,
// and a long name used often enough makes gigabytes of a short text.
//
// The texts are added as the preprocessor reads them (the main text, then
// each include), their lines ended by a line feed or a lone carriage return
// and their numbers split as glslang's scanner splits them (`0B40` is `0`
// and `B40`): their own tokens count with their bytes, so that what the
// includes bring in counts too. Each text's own uses are expanded with the
// definitions known when it is added, arguments of function-like macros
// included; when a later text defines or changes a macro that earlier texts
// use, the next check expands the uses of every text again. Expansions and
// arguments nest at most 256 deep (deeper ones are refused: the count
// recurses once per level), and the checks of a compilation take a bounded
// number of steps. Conditions are not evaluated: the
// definitions and uses of every branch count, the largest definition of a
// name wins. A token counts its characters and one blank. `#` makes one
// token of its argument as written; `##` makes one of the tokens beside
// it, and when that names a macro, the macro's expansion counts (when the
// name cannot be known, the largest expansion of a macro it could name).
// An expansion or an argument that ends in the name of a function-like
// macro calls it with the brackets that follow it.
#ifndef GV_PLATFORM_SRC_HLSL_MACROBUDGET_H
#define GV_PLATFORM_SRC_HLSL_MACROBUDGET_H

#include "platform/src/hlsl/GlobalDeclarations.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace platform::hlsl {

class CMacroBudget {
public:
  CMacroBudget(std::uint64_t tokens, std::uint64_t bytes);

  // A macro the compilation defines, as `#define name value`.
  void Define(const std::string &name, const std::string &value);
  // The definitions and uses of `text`, named `file` in messages.
  void Add(const std::string &text, const std::string &file);
  // The use at which the texts added so far pass the budget, if any.
  std::optional<LocatedMessage> Check();

  std::uint64_t Budget() const { return m_budget; }
  std::uint64_t ByteBudget() const { return m_byteBudget; }

private:
  struct Macro {
    bool function = false;
    std::vector<std::string> parameters;
    std::vector<std::string> body;
  };
  // A text's tokens outside directives (and those of its conditions), with
  // their lines.
  struct Text {
    std::string file;
    std::vector<std::string> code;
    std::vector<int> lines;
  };
  // What a piece of text expands to.
  struct Amount {
    std::uint64_t tokens = 0;
    std::uint64_t bytes = 0;
  };
  // An argument of a function-like macro: expanded (where it is replaced
  // plainly), as written (beside # and ##), and its first and last tokens
  // as written, where they are known.
  struct Argument {
    Amount expanded;
    Amount written;
    std::optional<std::string> first;
    std::optional<std::string> last;
  };
  using Tokens = std::vector<std::string>;

  static Argument Unit();
  using Parameters = std::map<std::string, Argument>;
  using ArgumentKey =
      std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                 std::optional<std::string>, std::optional<std::string>>;

  void Store(const std::string &name, Macro macro);
  Amount Cost(const Tokens &tokens, std::size_t first, std::size_t last,
              const Parameters &parameters);
  Amount CostAtDepth(const Tokens &tokens, std::size_t first, std::size_t last,
                     const Parameters &parameters);
  void BeginCount();
  // `total` with the uses of `text` added; sets m_exceeded at the use
  // that passes the budget.
  Amount Walk(const Text &text, Amount total);
  Amount MacroCost(const std::string &name,
                   const std::vector<Argument> &arguments);
  std::size_t Arguments(const Tokens &tokens, std::size_t open,
                        std::size_t last, const Parameters &parameters,
                        std::vector<Argument> *arguments);
  std::vector<std::string> Tails(const std::string &name,
                                 const std::vector<Argument> &arguments);
  // The function-like macros that `token` may name once expanded (all of
  // them when it is not known).
  std::vector<std::string> NamedBy(const std::optional<std::string> &token);
  std::size_t TailCall(const std::vector<std::string> &candidates,
                       const Tokens &tokens, std::size_t open, std::size_t last,
                       const Parameters &parameters, Amount *total);
  Amount PastedCost(const std::optional<std::string> &left,
                    const std::optional<std::string> &right);
  Argument ArgumentOf(const Tokens &tokens, std::size_t first, std::size_t last,
                      const Parameters &parameters);
  std::optional<std::string> Edge(const std::string &token,
                                  const Parameters &parameters, bool front);
  Amount TokenCost(const std::string &token) const;
  Amount Add(Amount a, Amount b) const;
  bool Over(Amount a) const;
  LocatedMessage Exceeded(const std::string &file, int line,
                          const std::string &name, Amount total) const;

  const std::uint64_t m_budget;
  const std::uint64_t m_byteBudget;
  std::map<std::string, Macro> m_macros;
  // Names used outside directives, by the texts added so far, and the
  // texts themselves.
  std::set<std::string> m_uses;
  std::vector<Text> m_texts;
  // Names the macros' bodies refer to; whether a definition since the last
  // check changed what earlier uses cost.
  std::set<std::string> m_referenced;
  bool m_dirty = false;
  // The expansion of the texts' uses.
  Amount m_expanded;
  std::optional<LocatedMessage> m_exceeded;
  // Per expansion: the costs computed, the macros being expanded, the
  // steps taken.
  std::map<std::pair<std::string, std::vector<ArgumentKey>>, Amount> m_memo;
  std::map<std::pair<std::string, std::string>, Amount> m_pastedMemo;
  std::map<std::string, int> m_active;
  std::uint64_t m_steps = 0;
  // Steps of the counts before this one; the nesting of the count's
  // recursion, and whether it went deeper than allowed.
  std::uint64_t m_totalSteps = 0;
  int m_depth = 0;
  bool m_tooDeep = false;
};

} // namespace platform::hlsl

#endif
