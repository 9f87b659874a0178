// MacroBudget.cpp: the expansion of a compilation's macros, bounded.
#include "platform/src/hlsl/MacroBudget.h"

#include "platform/src/hlsl/HlslTokens.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

namespace platform::hlsl {

namespace {

// Steps one check may take: far more than real texts need.
constexpr std::uint64_t kStepLimit = 4'000'000;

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
  std::vector<int> codeLines;
};

SplitText Split(const std::string &text) {
  SplitText out;
  const std::vector<Token> tokens = Tokenize(text);
  std::size_t pos = 0;
  int line = 1;
  bool lineHasCode = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    for (; pos < tokens[i].begin; ++pos)
      if (text[pos] == '\n') {
        ++line;
        lineHasCode = false;
      }
    const auto word = [&](std::size_t k) {
      return text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin);
    };
    if (!lineHasCode && tokens[i].end == tokens[i].begin + 1 &&
        text[tokens[i].begin] == '#') {
      // To the end of the line and of the lines its backslashes continue.
      std::size_t end = text.find('\n', tokens[i].end);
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
        if (word(k) == "\\")
          continue;
        directive.spaced.push_back(tokens[k].begin > tokens[k - 1].end);
        directive.tokens.push_back(word(k));
      }
      out.directives.push_back(std::move(directive));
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

CMacroBudget::CMacroBudget(std::uint64_t tokens) : m_budget(tokens) {}

std::uint64_t CMacroBudget::Add(std::uint64_t a, std::uint64_t b) const {
  const std::uint64_t sum = a + b;
  return sum < a || sum > m_budget ? m_budget + 1 : sum;
}

void CMacroBudget::Store(const std::string &name, Macro macro) {
  // A name used or referred to before changes what the earlier uses cost.
  if (m_uses.count(name) || m_referenced.count(name))
    m_dirty = true;
  for (const std::string &token : macro.body)
    if (IsName(token))
      m_referenced.insert(token);
  // Of two definitions under different conditions, the larger counts.
  auto found = m_macros.find(name);
  if (found == m_macros.end() || macro.body.size() >= found->second.body.size())
    m_macros[name] = std::move(macro);
}

void CMacroBudget::Define(const std::string &name, const std::string &value) {
  Add("#define " + name + " " + value + "\n", "");
}

void CMacroBudget::Add(const std::string &text, const std::string &file) {
  SplitText split = Split(text);
  for (SplitText::Line &d : split.directives) {
    if (d.tokens.size() >= 2 && d.tokens[0] == "define" &&
        IsName(d.tokens[1])) {
      Macro macro;
      std::size_t k = 2;
      if (k < d.tokens.size() && d.tokens[k] == "(" && !d.spaced[k]) {
        macro.function = true;
        for (++k; k < d.tokens.size() && d.tokens[k] != ")"; ++k)
          if (d.tokens[k] != ",")
            macro.parameters.push_back(d.tokens[k]);
        ++k;
      }
      if (k < d.tokens.size())
        macro.body.assign(d.tokens.begin() + static_cast<std::ptrdiff_t>(k),
                          d.tokens.end());
      Store(d.tokens[1], std::move(macro));
      continue;
    }
    // Conditions expand their macros too.
    if (!d.tokens.empty() && (d.tokens[0] == "if" || d.tokens[0] == "elif")) {
      split.code.insert(split.code.end(), d.tokens.begin() + 1, d.tokens.end());
      split.codeLines.insert(split.codeLines.end(), d.tokens.size() - 1,
                             d.line);
    }
  }
  if (m_exceeded)
    return;
  // The text's own uses, with the definitions known now.
  m_memo.clear();
  m_active.clear();
  m_steps = 0;
  std::uint64_t total = m_expanded;
  for (std::size_t i = 0; i < split.code.size(); ++i) {
    const std::string &token = split.code[i];
    std::size_t next = i + 1;
    std::uint64_t cost = 1;
    const auto macro = m_macros.find(token);
    if (macro != m_macros.end() && macro->second.function &&
        next < split.code.size() && split.code[next] == "(") {
      // The call with its arguments.
      std::size_t close = next;
      for (int depth = 0; close < split.code.size(); ++close) {
        depth += split.code[close] == "("   ? 1
                 : split.code[close] == ")" ? -1
                                            : 0;
        if (depth == 0)
          break;
      }
      cost = Cost(split.code, i, std::min(close + 1, split.code.size()), {});
      next = close + 1;
    } else if (macro != m_macros.end() && !macro->second.function) {
      cost = MacroCost(token, {});
    }
    total = Add(total, cost);
    if (IsName(token)) {
      Use &use = m_uses[token];
      if (use.count++ == 0) {
        use.file = file;
        use.line = split.codeLines[i];
      }
    } else {
      m_plainTokens = Add(m_plainTokens, 1);
    }
    if (total > m_budget || m_steps > kStepLimit) {
      m_exceeded = Exceeded(file, split.codeLines[i], token);
      return;
    }
    i = next - 1;
  }
  m_expanded = total;
}

std::optional<LocatedMessage> CMacroBudget::Check() {
  if (m_exceeded || !m_dirty)
    return m_exceeded;
  m_dirty = false;
  m_memo.clear();
  m_active.clear();
  m_steps = 0;
  std::uint64_t total = m_plainTokens;
  for (const auto &[name, use] : m_uses) {
    const auto macro = m_macros.find(name);
    std::uint64_t each = 1;
    if (macro != m_macros.end())
      each = MacroCost(
          name, std::vector<std::uint64_t>(macro->second.parameters.size(), 1));
    const std::uint64_t all = each != 0 && use.count > (m_budget + 1) / each
                                  ? m_budget + 1
                                  : each * use.count;
    total = Add(total, all);
    if (total > m_budget || m_steps > kStepLimit) {
      m_exceeded = Exceeded(use.file, use.line, name);
      break;
    }
  }
  return m_exceeded;
}

LocatedMessage CMacroBudget::Exceeded(const std::string &file, int line,
                                      const std::string &name) const {
  return {file, line,
          "the macros expand to more than " + std::to_string(m_budget) +
              " tokens (at " + name + ")"};
}

std::uint64_t
CMacroBudget::Cost(const Tokens &tokens, std::size_t first, std::size_t last,
                   const std::map<std::string, std::uint64_t> &parameters) {
  std::uint64_t total = 0;
  for (std::size_t i = first; i < last && total <= m_budget; ++i) {
    if (++m_steps > kStepLimit)
      return m_budget + 1;
    const std::string &token = tokens[i];
    const auto parameter = parameters.find(token);
    if (parameter != parameters.end()) {
      total = Add(total, parameter->second);
      continue;
    }
    const auto macro = m_macros.find(token);
    if (macro == m_macros.end() || m_active[token] > 0) {
      total = Add(total, 1);
      continue;
    }
    if (!macro->second.function) {
      total = Add(total, MacroCost(token, {}));
      continue;
    }
    if (i + 1 >= last || tokens[i + 1] != "(") {
      total = Add(total, 1);
      continue;
    }
    // The arguments, split at the commas outside brackets.
    std::vector<std::uint64_t> arguments;
    std::size_t start = i + 2;
    std::size_t k = i + 2;
    for (int depth = 0; k < last; ++k) {
      if (tokens[k] == "(")
        ++depth;
      if (tokens[k] == ")" && depth-- == 0)
        break;
      if (tokens[k] == "," && depth == 0) {
        arguments.push_back(Cost(tokens, start, k, parameters));
        start = k + 1;
      }
    }
    arguments.push_back(Cost(tokens, start, std::min(k, last), parameters));
    total = Add(total, MacroCost(token, arguments));
    i = k;
  }
  return std::min(total, m_budget + 1);
}

std::uint64_t
CMacroBudget::MacroCost(const std::string &name,
                        const std::vector<std::uint64_t> &arguments) {
  const auto key = std::make_pair(name, arguments);
  const auto known = m_memo.find(key);
  if (known != m_memo.end())
    return known->second;
  const Macro &macro = m_macros.at(name);
  std::map<std::string, std::uint64_t> parameters;
  for (std::size_t p = 0; p < macro.parameters.size(); ++p)
    parameters[macro.parameters[p]] = p < arguments.size() ? arguments[p] : 1;
  ++m_active[name];
  const std::uint64_t cost = std::max<std::uint64_t>(
      1, Cost(macro.body, 0, macro.body.size(), parameters));
  --m_active[name];
  m_memo.emplace(key, cost);
  return cost;
}

} // namespace platform::hlsl
