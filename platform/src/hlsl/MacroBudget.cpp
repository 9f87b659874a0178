// MacroBudget.cpp: the expansion of a compilation's macros, bounded.
#include "platform/src/hlsl/MacroBudget.h"

#include "platform/src/hlsl/HlslTokens.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <utility>

namespace platform::hlsl {

namespace {

// Steps one check may take, and all checks of a compilation together: far
// more than real texts need.
constexpr std::uint64_t kStepLimit = 4'000'000;
constexpr std::uint64_t kTotalStepLimit = 16'000'000;
// How deep expansions and arguments may nest: each level is a level of the
// count's recursion (and of glslang's).
constexpr int kDepthLimit = 256;

// The text with its lone carriage returns made line feeds: glslang's
// preprocessor ends a line at either.
std::string WithLineFeeds(const std::string &text) {
  // A `\r` followed by `\n` is left alone, so a "\r\n" pair still counts as one line end.
  // Characters are replaced in place, so the text keeps its length.
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\r' && (i + 1 >= out.size() || out[i + 1] != '\n'))
      out[i] = '\n';
  return out;
}

// The cast matters: the character functions of <cctype> are undefined for negative values, which a
// plain char may hold for bytes above 127.
bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsDecimalDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

// A number token split as glslang's scanner reads it: the number with its
// suffix, then what follows it (`0B40` is `0` and the name `B40`).
void SplitNumber(const std::string &text, const Token &number,
                 std::vector<Token> &out) {
  // Each round takes at least one character, so the loop ends. For `0B40` the first round stops
  // after `0`, since `B` is neither an exponent nor a suffix, and the second takes `B40` as a
  // name.
  std::size_t i = number.begin;
  const std::size_t end = number.end;
  while (i < end) {
    const std::size_t begin = i;
    if (IsNameStart(text[i])) {
      while (i < end && IsNameChar(text[i]))
        ++i;
      out.push_back({TokenKind::Identifier, begin, i});
      continue;
    }
    // A dot belongs to a number when a digit follows it, as in `.5`; a dot or sign left over from
    // the token becomes a mark of its own.
    if (!IsDecimalDigit(text[i]) &&
        !(text[i] == '.' && i + 1 < end && IsDecimalDigit(text[i + 1]))) {
      out.push_back({TokenKind::Punct, begin, ++i});
      continue;
    }
    // `| 0x20` makes the letter lower case, so `0X` is taken too. Hex digits are read greedily:
    // the `F` in `0x1F` is a digit, not a suffix.
    if (text[i] == '0' && i + 1 < end && (text[i + 1] | 0x20) == 'x') {
      for (i += 2; i < end && std::isxdigit(static_cast<unsigned char>(text[i]));)
        ++i;
    } else {
      while (i < end && IsDecimalDigit(text[i]))
        ++i;
      if (i < end && text[i] == '.')
        for (++i; i < end && IsDecimalDigit(text[i]);)
          ++i;
      if (i < end && (text[i] | 0x20) == 'e') {
        // The exponent is looked at through `k` and taken only if a digit follows. `1e+5` is one
        // number, while in `1ex` the `i` stays on the `e`, and `ex` becomes a name in the next
        // round.
        std::size_t k = i + 1;
        if (k < end && (text[k] == '+' || text[k] == '-'))
          ++k;
        if (k < end && IsDecimalDigit(text[k]))
          for (i = k; i < end && IsDecimalDigit(text[i]);)
            ++i;
      }
    }
    // At most two suffix letters are taken: `1uLL` gives the number `1uL` and then the name `L`.
    for (int suffix = 0; suffix < 2 && i < end &&
                         std::strchr("fFhHlLuU", text[i]) != nullptr;
         ++suffix)
      ++i;
    out.push_back({TokenKind::Number, begin, i});
  }
}

// A text's tokens with their lines, split into directives and code.
struct SplitText {
  struct Line {
    std::vector<std::string> tokens;
    int line = 0;
    // For each token after the first: whether blanks come before it.
    std::vector<bool> spaced;
  };
  std::vector<Line> directives; // without the '#'
  std::vector<std::string> code;
  // Parallel to `code`, one line number for each token; Walk reads it to say where a limit was
  // passed.
  std::vector<int> codeLines;
};

// Tokenizes the text, splits its numbers again, then makes one pass in which `pos` trails behind
// the tokens and counts line breaks. Add uses the directives for definitions and conditions and
// the rest as code to be counted.
SplitText Split(const std::string &text) {
  SplitText out;
  std::vector<Token> tokens;
  for (const Token &t : Tokenize(text)) {
    if (t.kind == TokenKind::Number)
      SplitNumber(text, t, tokens);
    else
      tokens.push_back(t);
  }
  std::size_t pos = 0;
  int line = 1;
  bool lineHasCode = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // `pos` starts from the previous token's beginning, so breaks inside that token, or inside a
    // directive that was skipped as a whole, are counted here as well.
    for (; pos < tokens[i].begin; ++pos)
      if (text[pos] == '\n') {
        ++line;
        lineHasCode = false;
      }
    const auto word = [&](std::size_t k) {
      return text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin);
    };
    // A `#` opens a directive when no code token stands before it on its line; elsewhere it stays
    // an ordinary code token.
    if (!lineHasCode && tokens[i].end == tokens[i].begin + 1 &&
        text[tokens[i].begin] == '#') {
      // To the end of the line and of the lines its backslashes continue.
      std::size_t end = text.find('\n', tokens[i].end);
      // A backslash may stand before "\n" or before "\r\n"; both forms carry the directive on to
      // the next line.
      while (end != std::string::npos && end > 0 &&
             (text[end - 1] == '\\' ||
              (text[end - 1] == '\r' && end > 1 && text[end - 2] == '\\')))
        end = text.find('\n', end + 1);
      if (end == std::string::npos)
        end = text.size();
      SplitText::Line directive;
      directive.line = line;
      std::size_t k = i + 1;
      for (; k < tokens.size() && tokens[k].begin < end; ++k) {
        // The backslashes that join lines are dropped, so they don't add to the size of a macro's
        // body.
        if (word(k) == "\\")
          continue;
        // `##` is one operator.
        if (word(k) == "#" && !directive.tokens.empty() &&
            directive.tokens.back() == "#" &&
            tokens[k].begin == tokens[k - 1].end) {
          directive.tokens.back() = "##";
          continue;
        }
        // One entry is pushed with each kept token, so `spaced[k]` belongs to `tokens[k]`. Add
        // needs this to tell `F(x)`, a function-like macro, from `F (x)`, whose body starts with
        // the bracket.
        directive.spaced.push_back(tokens[k].begin > tokens[k - 1].end);
        directive.tokens.push_back(word(k));
      }
      out.directives.push_back(std::move(directive));
      // The loop's own increment then moves to the first token after the directive.
      i = k - 1;
      continue;
    }
    lineHasCode = true;
    out.code.push_back(word(i));
    out.codeLines.push_back(line);
  }
  return out;
}

bool IsName(const std::string &token) {
  return !token.empty() &&
         (std::isalpha(static_cast<unsigned char>(token[0])) ||
          token[0] == '_');
}

} // namespace

// Both limits are inclusive: an amount equal to its budget still fits, and Over reports the first
// one above it.
CMacroBudget::CMacroBudget(std::uint64_t tokens, std::uint64_t bytes)
    : m_budget(tokens), m_byteBudget(bytes) {}

// Sums stop at one past the limit, so long chains of additions can't wrap round to a small number.
// With a budget of 100, 60 + 70 gives 101, and adding more leaves it at 101. `s < x` catches a sum
// that wrapped.
CMacroBudget::Amount CMacroBudget::Add(Amount a, Amount b) const {
  const auto sum = [](std::uint64_t x, std::uint64_t y, std::uint64_t limit) {
    const std::uint64_t s = x + y;
    return s < x || s > limit ? limit + 1 : s;
  };
  return {sum(a.tokens, b.tokens, m_budget),
          sum(a.bytes, b.bytes, m_byteBudget)};
}

bool CMacroBudget::Over(Amount a) const {
  return a.tokens > m_budget || a.bytes > m_byteBudget;
}

// An argument of which only its size is known: one short token.
CMacroBudget::Argument CMacroBudget::Unit() {
  // `first` and `last` are not set here. An edge without a value means "not known", which differs
  // from an empty string, the edge of an empty argument.
  Argument unit;
  unit.expanded = unit.written = {1, 2};
  return unit;
}

CMacroBudget::Amount CMacroBudget::TokenCost(const std::string &token) const {
  // One byte more than the token's length is counted for the gap after it: `float` costs 1 token
  // and 6 bytes.
  return {1, token.size() + 1};
}

// Keeps one definition for each name and sets `m_dirty` when counts already made may be out of
// date, which makes the next Check count again.
void CMacroBudget::Store(const std::string &name, Macro macro) {
  // A name used or referred to before changes what the earlier uses cost.
  if (m_uses.count(name) || m_referenced.count(name))
    m_dirty = true;
  for (const std::string &token : macro.body)
    if (IsName(token))
      m_referenced.insert(token);
  // A name pasted together may be any macro's.
  if (std::find(macro.body.begin(), macro.body.end(), "##") != macro.body.end())
    m_dirty = true;
  // Of two definitions under different conditions, the larger counts.
  auto found = m_macros.find(name);
  // A shorter body doesn't replace a longer one; with equal lengths the later definition wins. The
  // parameters and the kind of macro go with the body that is kept.
  if (found == m_macros.end() || macro.body.size() >= found->second.body.size())
    m_macros[name] = std::move(macro);
}

// Goes through Add as a line of text, so the value is split into tokens by the same rules as a
// definition in a source.
void CMacroBudget::Define(const std::string &name, const std::string &value) {
  Add("#define " + name + " " + value + "\n", "");
}

// Stores the text's definitions first and counts its code after that, so a use is counted even
// with a definition that follows it in the same text. `#undef` has no effect here: a macro once
// stored goes on counting.
void CMacroBudget::Add(const std::string &text, const std::string &file) {
  // (Most texts have no carriage return: they are not copied.)
  SplitText split = text.find('\r') == std::string::npos
                        ? Split(text)
                        : Split(WithLineFeeds(text));
  for (SplitText::Line &d : split.directives) {
    if (d.tokens.size() >= 2 && d.tokens[0] == "define" &&
        IsName(d.tokens[1])) {
      Macro macro;
      std::size_t k = 2;
      // `k` is 2, the token after the name. After this block it points at the first token of the
      // body.
      if (k < d.tokens.size() && d.tokens[k] == "(" && !d.spaced[k]) {
        macro.function = true;
        for (++k; k < d.tokens.size() && d.tokens[k] != ")"; ++k)
          if (d.tokens[k] != ",")
            macro.parameters.push_back(d.tokens[k]);
        ++k;
      }
      // `k` may lie past the end when the body is empty or the closing bracket is missing; the
      // test keeps the iterators in range.
      if (k < d.tokens.size())
        macro.body.assign(d.tokens.begin() + static_cast<std::ptrdiff_t>(k),
                          d.tokens.end());
      Store(d.tokens[1], std::move(macro));
      continue;
    }
    // Conditions expand their macros too.
    if (!d.tokens.empty() && (d.tokens[0] == "if" || d.tokens[0] == "elif")) {
      // The condition's tokens go to the end of the code, without the directive's name, and as
      // many line entries go with them so that the two lists stay parallel.
      split.code.insert(split.code.end(), d.tokens.begin() + 1, d.tokens.end());
      split.codeLines.insert(split.codeLines.end(), d.tokens.size() - 1,
                             d.line);
    }
  }
  // Recorded after this text's own definitions are stored, so its code doesn't make them count as
  // late. A definition in a later text finds the names here and sets `m_dirty`.
  for (const std::string &token : split.code)
    if (IsName(token))
      m_uses.insert(token);
  m_texts.push_back({file, std::move(split.code), std::move(split.codeLines)});
  if (m_exceeded)
    return;
  // The text's own uses, with the definitions known now.
  BeginCount();
  m_expanded = Walk(m_texts.back(), m_expanded);
}

// Must run before each count: the remembered costs hold only for the definitions they were made
// with. The steps move into `m_totalSteps`, so each count starts with a fresh limit while the
// limit for the whole compilation goes on.
void CMacroBudget::BeginCount() {
  m_memo.clear();
  m_pastedMemo.clear();
  m_active.clear();
  m_totalSteps += m_steps;
  m_steps = 0;
  m_depth = 0;
  m_tooDeep = false;
}

// Adds the cost of one text to `total` and returns the sum, so texts can be chained. It stops at
// the first token that passes a limit and keeps the message in `m_exceeded`.
CMacroBudget::Amount CMacroBudget::Walk(const Text &text, Amount total) {
  const std::vector<std::string> &code = text.code;
  for (std::size_t i = 0; i < code.size() && !m_exceeded; ++i) {
    const std::string &token = code[i];
    std::size_t next = i + 1;
    Amount cost = TokenCost(token);
    const auto macro = m_macros.find(token);
    // Object-like macros are taken here too, since their expansion may end in a function-like
    // macro's name that the brackets call.
    if (macro != m_macros.end() && next < code.size() && code[next] == "(") {
      // The call with its arguments, and the brackets after it that the
      // name its expansion ends in may take.
      std::size_t close = next;
      // Each round passes one bracket group. For `F ( a ) ( b ) ;` `close` goes from 1 to 4 and
      // then to 7, so Cost gets the tokens 0 to 6.
      while (close < code.size() && code[close] == "(") {
        for (int depth = 0; close < code.size(); ++close) {
          depth += code[close] == "(" ? 1 : code[close] == ")" ? -1 : 0;
          if (depth == 0)
            break;
        }
        ++close;
      }
      // With a missing closing bracket `close` has gone one past the end of the code.
      close = std::min(close, code.size());
      cost = Cost(code, i, close, {});
      next = close;
    } else if (macro != m_macros.end() && !macro->second.function) {
      cost = MacroCost(token, {});
    }
    total = Add(total, cost);
    if (Over(total) || m_steps > kStepLimit ||
        m_steps + m_totalSteps > kTotalStepLimit)
      m_exceeded = Exceeded(text.file, text.lines[i], token, total);
    i = next - 1;
  }
  return total;
}

// The first limit passed stays the answer of all later calls. Without late definitions the running
// total from Add holds, and nothing is counted again.
std::optional<LocatedMessage> CMacroBudget::Check() {
  if (m_exceeded || !m_dirty)
    return m_exceeded;
  m_dirty = false;
  // The uses of every text again, with the definitions the texts after it
  // brought: a call in the main text of a macro that an include defines
  // counts with its arguments.
  BeginCount();
  // Starts from zero, not from `m_expanded`, which already holds these texts counted with the
  // earlier definitions.
  Amount total;
  for (const Text &text : m_texts) {
    total = Walk(text, total);
    if (m_exceeded)
      break;
  }
  m_expanded = total;
  return m_exceeded;
}

LocatedMessage CMacroBudget::Exceeded(const std::string &file, int line,
                                      const std::string &name,
                                      Amount total) const {
  // A long name is shown by its start.
  const std::string at = name.size() > 64 ? name.substr(0, 60) + "..." : name;
  // Must be tested first: Cost answers too deep a nesting with amounts over both budgets, so the
  // tests below would report a size instead.
  if (m_tooDeep)
    return {file, line,
            "the macros nest more than " + std::to_string(kDepthLimit) +
                " deep (at " + at + ")"};
  if (!Over(total))
    return {file, line,
            "the macros take more than " + std::to_string(kTotalStepLimit) +
                " steps to count (at " + at + ")"};
  if (total.bytes > m_byteBudget && total.tokens <= m_budget)
    return {file, line,
            "the preprocessed text is larger than " +
                std::to_string(m_byteBudget >> 20) + " MB (the limit; at " +
                at + ")"};
  return {file, line,
          "the macros expand to more than " + std::to_string(m_budget) +
              " tokens (at " + at + ")"};
}

// The first (`front`) or last token of what `token` becomes in an argument:
// itself, or for a parameter the edge of its argument as long as expanding
// the argument keeps it.
std::optional<std::string> CMacroBudget::Edge(const std::string &token,
                                              const Parameters &parameters,
                                              bool front) {
  const auto parameter = parameters.find(token);
  if (parameter == parameters.end())
    return token;
  const std::optional<std::string> &edge =
      front ? parameter->second.first : parameter->second.last;
  // The edge is given up when it is not known, when it names a macro, which expansion would
  // replace, or when the last token is `)`, which may close a call that expands to something else.
  if (!edge || m_macros.count(*edge) || (!front && *edge == ")"))
    return std::nullopt;
  return edge;
}

CMacroBudget::Argument CMacroBudget::ArgumentOf(const Tokens &tokens,
                                                std::size_t first,
                                                std::size_t last,
                                                const Parameters &parameters) {
  Argument argument;
  argument.expanded = Cost(tokens, first, last, parameters);
  for (std::size_t k = first; k < last; ++k) {
    const auto parameter = parameters.find(tokens[k]);
    // A parameter of the enclosing macro counts here with its expanded size, because it has been
    // replaced by the time this argument is handed on.
    argument.written = Add(argument.written, parameter != parameters.end()
                                                 ? parameter->second.expanded
                                                 : TokenCost(tokens[k]));
  }
  if (first >= last) {
    // Empty is a known edge: pasting it to `ab` gives `ab`, whereas an edge without a value would
    // make the whole name unknown.
    argument.first = argument.last = std::string();
  } else {
    argument.first = Edge(tokens[first], parameters, true);
    argument.last = Edge(tokens[last - 1], parameters, false);
  }
  return argument;
}

// What a name made by `##` expands to: the macro it names, or when only a
// part of it is known, the largest expansion of a macro it could name.
CMacroBudget::Amount
CMacroBudget::PastedCost(const std::optional<std::string> &left,
                         const std::optional<std::string> &right) {
  // The caller has already counted the operands, so a name that is no macro, or one being expanded
  // now, adds nothing. The real arguments are not known here, and each parameter gets Unit.
  if (left && right) {
    const std::string name = *left + *right;
    const auto macro = m_macros.find(name);
    if (macro == m_macros.end() || m_active[name] > 0)
      return {};
    return MacroCost(
        name, std::vector<Argument>(macro->second.parameters.size(), Unit()));
  }
  // The marks keep a side that is known but empty (`<`) apart from one that is not known (an empty
  // key).
  const auto key = std::make_pair(left ? "<" + *left : std::string(),
                                  right ? ">" + *right : std::string());
  const auto known = m_pastedMemo.find(key);
  if (known != m_pastedMemo.end())
    return known->second;
  Amount largest;
  // With `left` known as `ab`, the macros whose names start with `ab` are tried; with neither side
  // known, each macro that is not being expanded.
  for (const auto &[name, macro] : m_macros) {
    if (m_active[name] > 0 || (left && name.rfind(*left, 0) != 0) ||
        (right && (name.size() < right->size() ||
                   name.compare(name.size() - right->size(), right->size(),
                                *right) != 0)))
      continue;
    const Amount each =
        MacroCost(name, std::vector<Argument>(macro.parameters.size(), Unit()));
    // The two maxima are taken apart and may come from different macros, so the result is an upper
    // bound for both.
    largest = {std::max(largest.tokens, each.tokens),
               std::max(largest.bytes, each.bytes)};
    if (Over(largest) || m_steps > kStepLimit)
      break;
  }
  m_pastedMemo.emplace(key, largest);
  return largest;
}

// `open` is the index of the `(`. Returns the index of the matching `)`, or `last` if there is
// none.
std::size_t CMacroBudget::Arguments(const Tokens &tokens, std::size_t open,
                                    std::size_t last,
                                    const Parameters &parameters,
                                    std::vector<Argument> *arguments) {
  // Split at the commas outside brackets.
  std::size_t start = open + 1;
  std::size_t k = open + 1;
  for (int depth = 0; k < last; ++k) {
    if (tokens[k] == "(")
      ++depth;
    // The depth falls only at a `)`, and one met at depth 0 ends the call. In `F(a,(b,c))` the
    // second comma is at depth 1, so there are two arguments, `a` and `(b,c)`.
    if (tokens[k] == ")" && depth-- == 0)
      break;
    if (tokens[k] == "," && depth == 0) {
      arguments->push_back(ArgumentOf(tokens, start, k, parameters));
      start = k + 1;
    }
  }
  // Reached for every call, so `F()` gives one empty argument; MacroCost ignores arguments beyond
  // the macro's parameters.
  arguments->push_back(
      ArgumentOf(tokens, start, std::min(k, last), parameters));
  return k;
}

// The function-like macros that the expansion of `name` may end in. If the body ends in a
// parameter, the last token of its argument decides, and an unknown one stands for any
// function-like macro.
std::vector<std::string>
CMacroBudget::Tails(const std::string &name,
                    const std::vector<Argument> &arguments) {
  const Macro &macro = m_macros.at(name);
  if (macro.body.empty())
    return {};
  const std::string &tail = macro.body.back();
  const auto parameter =
      std::find(macro.parameters.begin(), macro.parameters.end(), tail);
  if (parameter == macro.parameters.end())
    return NamedBy(tail);
  const auto p = static_cast<std::size_t>(parameter - macro.parameters.begin());
  return NamedBy(p < arguments.size() ? arguments[p].last : std::nullopt);
}

std::vector<std::string>
CMacroBudget::NamedBy(const std::optional<std::string> &token) {
  if (!token) {
    // Any function-like macro.
    std::vector<std::string> all;
    for (const auto &[other, definition] : m_macros)
      if (definition.function && m_active[other] == 0)
        all.push_back(other);
    return all;
  }
  std::string tail = *token;
  // Follows object-like macros by their last tokens: with `A` defined as `B` and `B` as `F`, a
  // function-like macro, `A` leads to `F`. The bound ends circles such as `A` to `B` to `A`, which
  // are not marked active here.
  for (int depth = 0; depth < 64; ++depth) {
    const auto found = m_macros.find(tail);
    if (found == m_macros.end() || m_active[tail] > 0)
      return {};
    if (found->second.function)
      return {tail};
    if (found->second.body.empty())
      return {};
    tail = found->second.body.back();
  }
  return {};
}

// Adds the dearest candidate's cost to `total` and returns the index of the last token used, which
// the caller puts in its loop variable. Without candidates that is the token before the bracket,
// so the bracket is then counted as an ordinary token.
std::size_t CMacroBudget::TailCall(const std::vector<std::string> &candidates,
                                   const Tokens &tokens, std::size_t open,
                                   std::size_t last,
                                   const Parameters &parameters,
                                   Amount *total) {
  if (candidates.empty())
    return open - 1;
  std::vector<Argument> arguments;
  const std::size_t close =
      Arguments(tokens, open, last, parameters, &arguments);
  Amount largest;
  for (const std::string &name : candidates) {
    const Amount each = MacroCost(name, arguments);
    largest = {std::max(largest.tokens, each.tokens),
               std::max(largest.bytes, each.bytes)};
    if (Over(largest) || m_steps > kStepLimit)
      break;
  }
  *total = Add(*total, largest);
  return close;
}

CMacroBudget::Amount CMacroBudget::Cost(const Tokens &tokens, std::size_t first,
                                        std::size_t last,
                                        const Parameters &parameters) {
  // Nested macros and arguments both recurse through this method, so one check bounds the stack.
  // The amount returned is over budget, which makes the callers' loops stop early.
  if (m_depth >= kDepthLimit) {
    m_tooDeep = true;
    return {m_budget + 1, m_byteBudget + 1};
  }
  ++m_depth;
  const Amount total = CostAtDepth(tokens, first, last, parameters);
  --m_depth;
  return total;
}

CMacroBudget::Amount CMacroBudget::CostAtDepth(const Tokens &tokens,
                                               std::size_t first,
                                               std::size_t last,
                                               const Parameters &parameters) {
  Amount total;
  for (std::size_t i = first; i < last && !Over(total); ++i) {
    if (++m_steps > kStepLimit)
      return {m_budget + 1, m_byteBudget + 1};
    const std::string &token = tokens[i];
    // `#` makes one token of its argument as written.
    if (token == "#" && i + 1 < last && parameters.count(tokens[i + 1])) {
      // The parameter's name is consumed along with the `#`, so the argument isn't counted a
      // second time as expanded.
      total = Add(total, {1, parameters.at(tokens[++i]).written.bytes + 2});
      continue;
    }
    // Operands joined by `##`: the operands as written, and what the names
    // they make expand to.
    if (i + 2 < last && tokens[i + 1] == "##") {
      // `made` is the name pasted so far, and `unknown` says that part of it can't be told. For `p
      // ## x ## q` with `b + c` for `x`, `pb` is counted when `x` is reached, `made` starts again
      // as `c`, and `cq` is left for the lookup after the loop.
      std::optional<std::string> made;
      bool unknown = false;
      std::size_t k = i;
      for (bool firstOperand = true;; firstOperand = false) {
        const auto parameter = parameters.find(tokens[k]);
        const bool single = parameter == parameters.end() ||
                            parameter->second.written.tokens <= 1;
        if (parameter != parameters.end()) {
          const Argument &a = parameter->second;
          // The larger of the two forms is taken, which covers the argument both as written and as
          // its expansion.
          total = Add(total, {std::max(a.written.tokens, a.expanded.tokens),
                              std::max(a.written.bytes, a.expanded.bytes)});
        } else {
          total = Add(total, TokenCost(tokens[k]));
        }
        const std::optional<std::string> front =
            parameter == parameters.end()
                ? std::optional<std::string>(tokens[k])
                : parameter->second.first;
        const std::optional<std::string> back =
            parameter == parameters.end()
                ? std::optional<std::string>(tokens[k])
                : parameter->second.last;
        // A name not known is counted when it is made.
        if (firstOperand) {
          made = back;
          unknown = !made;
          if (unknown)
            total = Add(total, PastedCost(std::nullopt, std::nullopt));
        } else if (!unknown && made && front) {
          made = *made + *front;
        } else if (!unknown) {
          // The start of the name is known but the next piece isn't, so the largest macro with
          // that start is charged. Later single operands then add no further charge for the name.
          total = Add(total, PastedCost(made, front));
          made.reset();
          unknown = true;
        }
        // An argument of several tokens ends one pasted name with its first token and begins the
        // next with its last.
        if (!firstOperand && !single) {
          if (!unknown)
            total = Add(total, PastedCost(made, std::string()));
          made = back;
          unknown = !made;
          if (unknown)
            total = Add(total, PastedCost(std::nullopt, std::nullopt));
        }
        if (k + 2 >= last || tokens[k + 1] != "##")
          break;
        k += 2;
      }
      i = k;
      if (!unknown && made) {
        // The name made may start a call.
        const auto macro = m_macros.find(*made);
        if (macro != m_macros.end() && macro->second.function && i + 1 < last &&
            tokens[i + 1] == "(" && m_active[*made] == 0) {
          // The pasted name doesn't stand in `tokens`, so the call is put together in a list of
          // its own: `a ## b ( x )` becomes `ab ( x )`, which Cost then reads like a written call.
          Tokens call(1, *made);
          std::size_t close = i + 1;
          for (int depth = 0; close < last; ++close) {
            depth += tokens[close] == "(" ? 1 : tokens[close] == ")" ? -1 : 0;
            if (depth == 0)
              break;
          }
          call.insert(call.end(),
                      tokens.begin() + static_cast<std::ptrdiff_t>(i + 1),
                      tokens.begin() + static_cast<std::ptrdiff_t>(
                                           std::min(close + 1, last)));
          total = Add(total, Cost(call, 0, call.size(), parameters));
          i = close;
        } else {
          total = Add(total, PastedCost(made, std::string()));
        }
      }
      continue;
    }
    const auto parameter = parameters.find(token);
    if (parameter != parameters.end()) {
      total = Add(total, parameter->second.expanded);
      // An argument that ends in a function-like macro's name is called by
      // the brackets after it.
      if (i + 1 < last && tokens[i + 1] == "(")
        i = TailCall(NamedBy(parameter->second.last), tokens, i + 1, last,
                     parameters, &total);
      continue;
    }
    const auto macro = m_macros.find(token);
    // A macro met inside its own expansion is not expanded again, so it costs just its name. This
    // also ends the recursion for macros that refer to each other.
    if (macro == m_macros.end() || m_active[token] > 0) {
      total = Add(total, TokenCost(token));
      continue;
    }
    if (!macro->second.function) {
      total = Add(total, MacroCost(token, {}));
      // An expansion that ends in the name of a function-like macro calls
      // it with the brackets that follow.
      if (i + 1 < last && tokens[i + 1] == "(")
        i = TailCall(Tails(token, {}), tokens, i + 1, last, parameters, &total);
      continue;
    }
    // A function-like macro's name without a bracket after it is no call and stays as it is.
    if (i + 1 >= last || tokens[i + 1] != "(") {
      total = Add(total, TokenCost(token));
      continue;
    }
    // The arguments are counted before MacroCost marks the macro active, so the inner `F` of
    // `F(F(x))` is still expanded.
    std::vector<Argument> arguments;
    i = Arguments(tokens, i + 1, last, parameters, &arguments);
    total = Add(total, MacroCost(token, arguments));
    if (i + 1 < last && tokens[i + 1] == "(")
      i = TailCall(Tails(token, arguments), tokens, i + 1, last, parameters,
                   &total);
  }
  if (Over(total))
    return {std::min(total.tokens, m_budget + 1),
            std::min(total.bytes, m_byteBudget + 1)};
  return total;
}

CMacroBudget::Amount
CMacroBudget::MacroCost(const std::string &name,
                        const std::vector<Argument> &arguments) {
  // The key holds the sizes and edge tokens of the arguments, not their full text. When none of
  // the tokens are macros, `F(a+b)` and `F(a-b)` share one entry: 3 tokens, 6 bytes, edges `a` and
  // `b`.
  std::vector<ArgumentKey> keys;
  for (const Argument &a : arguments)
    keys.emplace_back(a.expanded.tokens, a.expanded.bytes, a.written.tokens,
                      a.written.bytes, a.first, a.last);
  auto key = std::make_pair(name, std::move(keys));
  const auto known = m_memo.find(key);
  if (known != m_memo.end())
    return known->second;
  const Macro &macro = m_macros.at(name);
  Parameters parameters;
  for (std::size_t p = 0; p < macro.parameters.size(); ++p)
    parameters[macro.parameters[p]] =
        p < arguments.size() ? arguments[p] : Unit();
  // Must be paired with the decrement below. For `#define A A + 1` the inner `A` finds itself
  // active and costs one token, so the whole is 3 tokens and 6 bytes.
  ++m_active[name];
  Amount cost = Cost(macro.body, 0, macro.body.size(), parameters);
  --m_active[name];
  // An expansion to nothing is charged as the name itself, so a text full of empty macros still
  // uses up the budget.
  if (cost.tokens == 0)
    cost = TokenCost(name);
  m_memo.emplace(std::move(key), cost);
  return cost;
}

} // namespace platform::hlsl
