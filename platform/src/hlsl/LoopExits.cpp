// LoopExits.cpp: the early exits of loops made into flags.
#include "platform/src/hlsl/LoopExits.h"

#include "platform/src/hlsl/TokenRewriter.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace platform::hlsl {

namespace {

// Loops inside rewritten loops wait for the next pass; deeper nests are
// left as they are.
constexpr int kPasses = 16;
// Statements nested deeper are not read.
constexpr int kDepth = 256;

struct SEdit {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

// The texture methods, with the number of arguments from which a call
// passes an offset.
const std::map<std::string, std::size_t> &OffsetArguments() {
  static const std::map<std::string, std::size_t> methods = {
      {"Sample", 3},        {"SampleBias", 4},
      {"SampleLevel", 4},   {"SampleGrad", 5},
      {"SampleCmp", 4},     {"SampleCmpLevelZero", 4},
      {"Gather", 3},        {"GatherRed", 3},
      {"GatherGreen", 3},   {"GatherBlue", 3},
      {"GatherAlpha", 3},   {"GatherCmp", 4},
      {"GatherCmpRed", 4},  {"GatherCmpGreen", 4},
      {"GatherCmpBlue", 4}, {"GatherCmpAlpha", 4},
      {"Load", 2}};
  return methods;
}

// A loop or switch whose body is braced, while the scan is inside it.
struct SFrame {
  bool loop = false;
  // A `for` loop with a condition, not [loop]: one that may be rewritten.
  bool candidate = false;
  std::size_t first = 0; // its first token, attributes included
  std::size_t open = 0;  // its body's braces
  std::size_t close = 0;
  bool samples = false; // a sample with an offset within it
  bool unclear = false; // exits that cannot be told apart
  bool waits = false;   // a loop within it is rewritten in this pass
  bool inFunction = false;
  std::string returnType;
  std::vector<std::size_t> breaks, continues, discards;
  std::vector<std::pair<std::size_t, std::size_t>> returns; // and their `;`
};

class CExitRewriter : private CTokenRewriter {
public:
  CExitRewriter(const std::string &text, int pass)
      : CTokenRewriter(text), m_pass(pass), m_open(m_t.size(), m_t.size()) {
    for (std::size_t i = 0; i < m_t.size(); ++i)
      if (m_match[i] < m_t.size())
        m_open[m_match[i]] = i;
  }

  // The rewritten text; `changed` tells whether a loop was rewritten.
  std::string Run(bool *changed) {
    std::size_t functionClose = m_t.size();
    std::string returnType;
    for (std::size_t t = 0; t < m_t.size(); ++t) {
      while (!m_frames.empty() && m_frames.back().close == t)
        Finish();
      if (t == functionClose) {
        functionClose = m_t.size();
        returnType.clear();
      }
      if (Is(t, "{")) {
        if (functionClose == m_t.size() && m_match[t] < m_t.size() &&
            FunctionBody(t, &returnType))
          functionClose = m_match[t];
        continue;
      }
      if (Is(t, "for") || Is(t, "switch") ||
          (Is(t, "while") && !DoCondition(t))) {
        const std::size_t paren = t + 1;
        if (!Is(paren, "(") || m_match[paren] >= m_t.size() ||
            !Is(m_match[paren] + 1, "{") ||
            m_match[m_match[paren] + 1] >= m_t.size()) {
          Unclear();
          continue;
        }
        SFrame f;
        f.loop = !Is(t, "switch");
        f.candidate = Is(t, "for") && ForCandidate(t, &f.first);
        f.open = m_match[paren] + 1;
        f.close = m_match[f.open];
        f.inFunction = functionClose < m_t.size();
        f.returnType = returnType;
        m_frames.push_back(std::move(f));
        t = m_match[paren];
        continue;
      }
      if (Is(t, "do")) {
        if (!Is(t + 1, "{") || m_match[t + 1] >= m_t.size()) {
          Unclear();
          continue;
        }
        SFrame f;
        f.loop = true;
        f.open = t + 1;
        f.close = m_match[t + 1];
        m_frames.push_back(std::move(f));
        ++t;
        continue;
      }
      if (Is(t, "break") || Is(t, "continue") || Is(t, "return") ||
          Is(t, "discard")) {
        Exit(t);
        continue;
      }
      if (Is(t, ".") && IsIdent(t + 1) && Is(t + 2, "(")) {
        const auto method = OffsetArguments().find(Text(t + 1));
        if (method != OffsetArguments().end() &&
            Arguments(t + 2) >= method->second)
          for (std::size_t k = m_frames.size(); k-- > 0;)
            if (m_frames[k].loop) {
              m_frames[k].samples = true;
              break;
            }
      }
    }
    while (!m_frames.empty())
      Finish();
    *changed = m_changed;
    return Edited();
  }

private:
  // Whether the `while` at `t` is the condition of a do loop.
  bool DoCondition(std::size_t t) const {
    return t > 0 && Is(t - 1, "}") && m_open[t - 1] < m_t.size() &&
           m_open[t - 1] > 0 && Is(m_open[t - 1] - 1, "do");
  }

  // Whether the `for` at `t` has a condition and no [loop] attribute;
  // `first` becomes its first attribute's place.
  bool ForCandidate(std::size_t t, std::size_t *first) const {
    *first = t;
    bool runtime = false;
    while (*first > 0 && Is(*first - 1, "]") &&
           m_open[*first - 1] < m_t.size()) {
      const std::size_t open = m_open[*first - 1];
      runtime = runtime || Is(open + 1, "loop");
      *first = open;
    }
    const std::size_t close = m_match[t + 1];
    std::size_t semicolon = t + 2;
    while (semicolon < close && !Is(semicolon, ";"))
      semicolon = Is(semicolon, "(") || Is(semicolon, "[") || Is(semicolon, "{")
                      ? m_match[semicolon] + 1
                      : semicolon + 1;
    return !runtime && semicolon + 1 < close && !Is(semicolon + 1, ";");
  }

  // Whether the `{` at `t` begins a function's body; `type` becomes the
  // function's return type.
  bool FunctionBody(std::size_t t, std::string *type) const {
    std::size_t j = t - (t > 0);
    if (j >= 2 && IsIdent(j) && Is(j - 1, ":"))
      j -= 2; // a semantic
    if (!Is(j, ")") || m_open[j] >= m_t.size() || m_open[j] < 2 ||
        !IsIdent(m_open[j] - 1))
      return false;
    std::size_t end = m_open[j] - 1; // the name
    std::size_t begin = end;
    if (begin > 0 && Is(begin - 1, ">")) {
      int depth = 0;
      do {
        --begin;
        depth += Is(begin, ">") - Is(begin, "<");
      } while (begin > 0 && depth > 0);
    }
    if (begin == 0 || !IsIdent(begin - 1))
      return false;
    --begin;
    while (begin >= 2 && Is(begin - 1, "::") && IsIdent(begin - 2))
      begin -= 2;
    *type = m_s.substr(m_t[begin].begin, m_t[end - 1].end - m_t[begin].begin);
    return true;
  }

  // A loop or switch without braces: the exits around it cannot be told
  // apart.
  void Unclear() {
    for (SFrame &f : m_frames)
      f.unclear = true;
  }

  // The count of the arguments of the call whose `(` is at `paren`.
  std::size_t Arguments(std::size_t paren) const {
    const std::size_t close = m_match[paren];
    if (close >= m_t.size() || close == paren + 1)
      return 0;
    std::size_t count = 1;
    for (std::size_t k = paren + 1; k < close; ++k) {
      if (Is(k, "(") || Is(k, "[") || Is(k, "{"))
        k = m_match[k] < close ? m_match[k] : close;
      else if (Is(k, ","))
        ++count;
    }
    return count;
  }

  // The break, continue, return or discard at `t`.
  void Exit(std::size_t t) {
    if (m_frames.empty())
      return;
    const bool isBreak = Is(t, "break");
    if (isBreak && !m_frames.back().loop)
      return; // the switch's own
    std::size_t loop = m_frames.size();
    while (loop-- > 0 && !m_frames[loop].loop) {
    }
    if (loop >= m_frames.size())
      return;
    SFrame &f = m_frames[loop];
    // The statement's end.
    std::size_t end = t + 1;
    while (end < m_t.size() && !Is(end, ";") && !Is(end, "}") && !Is(end, "{"))
      end = Is(end, "(") || Is(end, "[") ? m_match[end] + 1 : end + 1;
    if (!Is(end, ";") || (!Is(t, "return") && end != t + 1) ||
        (!isBreak && loop + 1 != m_frames.size())) {
      f.unclear = true; // a continue or return inside a switch
      return;
    }
    if (isBreak)
      f.breaks.push_back(t);
    else if (Is(t, "continue"))
      f.continues.push_back(t);
    else if (Is(t, "discard"))
      f.discards.push_back(t);
    else
      f.returns.push_back({t, end});
  }

  // The loop or switch ending at this token.
  void Finish() {
    SFrame f = std::move(m_frames.back());
    m_frames.pop_back();
    const bool exits = !f.breaks.empty() || !f.continues.empty() ||
                       !f.returns.empty() || !f.discards.empty();
    const bool rewrite =
        f.loop && f.candidate && !f.unclear && !f.waits && exits &&
        f.inFunction &&
        (f.samples || !f.returns.empty() || !f.discards.empty());
    const bool rewritten = rewrite && Rewrite(f);
    if (!m_frames.empty()) {
      SFrame &parent = m_frames.back();
      parent.samples = parent.samples || f.samples;
      parent.waits = parent.waits || f.waits || rewritten;
    }
  }

  // The line breaks of the text from token `first` to token `last`.
  std::string Breaks(std::size_t first, std::size_t last) const {
    std::string breaks;
    for (std::size_t c = m_t[first].begin; c < m_t[last].end; ++c)
      if (m_s[c] == '\n')
        breaks += '\n';
    return breaks;
  }

  // The last token of the statement at `k` within `limit`; npos when it
  // cannot be read.
  std::size_t StatementEnd(std::size_t k, std::size_t limit, int depth) const {
    if (depth > kDepth)
      return std::string::npos;
    while (Is(k, "[") && m_match[k] < limit)
      k = m_match[k] + 1; // attributes
    if (k >= limit)
      return std::string::npos;
    if (Is(k, "{"))
      return m_match[k] < limit ? m_match[k] : std::string::npos;
    if (Is(k, "if") || Is(k, "for") || Is(k, "while") || Is(k, "switch")) {
      if (!Is(k + 1, "(") || m_match[k + 1] >= limit)
        return std::string::npos;
      std::size_t end = StatementEnd(m_match[k + 1] + 1, limit, depth + 1);
      if (Is(k, "if") && end != std::string::npos && Is(end + 1, "else"))
        end = StatementEnd(end + 2, limit, depth + 1);
      return end;
    }
    if (Is(k, "do")) {
      const std::size_t end = StatementEnd(k + 1, limit, depth + 1);
      if (end == std::string::npos || !Is(end + 1, "while") ||
          !Is(end + 2, "(") || m_match[end + 2] >= limit ||
          !Is(m_match[end + 2] + 1, ";"))
        return std::string::npos;
      return m_match[end + 2] + 1;
    }
    for (std::size_t j = k; j < limit; ++j) {
      if (Is(j, ";"))
        return j;
      if (Is(j, "(") || Is(j, "[") || Is(j, "{")) {
        if (m_match[j] >= limit)
          return std::string::npos;
        j = m_match[j];
      }
    }
    return std::string::npos;
  }

  // The names of a loop's flags.
  struct SFlags {
    std::string stop, skip, value, returned, discarded;
  };

  // Whether one of `exits` lies in tokens [first, last].
  static bool HasExit(const std::vector<std::size_t> &exits, std::size_t first,
                      std::size_t last) {
    const auto at = std::lower_bound(exits.begin(), exits.end(), first);
    return at != exits.end() && *at <= last;
  }

  // Makes flags of the exits in the block whose `{` is at `open`, the
  // statements after one that may leave in an `if` of their own; false
  // when its statements cannot be read.
  bool Guard(std::size_t open, const SFrame &f, const SFlags &flags,
             const std::vector<std::size_t> &exits, int depth,
             std::vector<SEdit> &edits) const {
    const std::size_t close = m_match[open];
    std::size_t guards = 0;
    for (std::size_t k = open + 1; k < close;) {
      const std::size_t end = StatementEnd(k, close, depth);
      if (end == std::string::npos)
        return false;
      if (HasExit(exits, k, end)) {
        if (!Leave(k, end, f, flags, exits, depth + 1, edits))
          return false;
        if (end + 1 < close) {
          edits.push_back(
              {m_t[end].end, m_t[end].end, " if (!" + flags.skip + ") {"});
          ++guards;
        }
      }
      k = end + 1;
    }
    if (guards > 0)
      edits.push_back(
          {m_t[close].begin, m_t[close].begin, std::string(guards, '}')});
    return true;
  }

  // Makes flags of the exits in the statement of tokens [k, end].
  bool Leave(std::size_t k, std::size_t end, const SFrame &f,
             const SFlags &flags, const std::vector<std::size_t> &exits,
             int depth, std::vector<SEdit> &edits) const {
    if (depth > kDepth)
      return false;
    while (Is(k, "[") && m_match[k] < end)
      k = m_match[k] + 1;
    if (Is(k, "{"))
      return Guard(k, f, flags, exits, depth + 1, edits);
    if (Is(k, "if")) {
      const std::size_t then = m_match[k + 1] + 1;
      const std::size_t thenEnd = StatementEnd(then, end + 1, depth + 1);
      if (thenEnd == std::string::npos)
        return false;
      if (HasExit(exits, then, thenEnd) &&
          !Leave(then, thenEnd, f, flags, exits, depth + 1, edits))
        return false;
      return thenEnd == end || !HasExit(exits, thenEnd + 2, end) ||
             Leave(thenEnd + 2, end, f, flags, exits, depth + 1, edits);
    }
    std::string set = "{ " + flags.skip + " = true; ";
    if (Is(k, "break")) {
      set += flags.stop + " = true; }";
    } else if (Is(k, "discard")) {
      set += flags.stop + " = true; " + flags.discarded + " = true; }";
    } else if (Is(k, "return")) {
      if (end != k + 1)
        set +=
            flags.value + " = (" +
            m_s.substr(m_t[k + 1].begin, m_t[end - 1].end - m_t[k + 1].begin) +
            "); ";
      set += flags.stop + " = true; " + flags.returned + " = true; }";
      // The line breaks around the value; those within it stay in it.
      std::string around = Breaks(k, end);
      if (end != k + 1)
        around.resize(around.size() - Breaks(k + 1, end - 1).size());
      edits.push_back({m_t[k].begin, m_t[end].end, set + around});
      return true;
    } else if (Is(k, "continue")) {
      set += "}";
    } else {
      return false; // a loop or switch around an exit of this one
    }
    edits.push_back({m_t[k].begin, m_t[end].end, set + Breaks(k, end)});
    return true;
  }

  // Rewrites the loop `f`; false, with nothing changed, when its body
  // cannot be read.
  bool Rewrite(const SFrame &f) {
    const std::string id =
        "_" + std::to_string(m_pass) + "_" + std::to_string(f.open);
    SFlags flags{"gvLoopStop" + id, "gvLoopSkip" + id, "gvLoopValue" + id,
                 "gvLoopReturn" + id, "gvLoopDiscard" + id};
    std::vector<std::size_t> exits = f.breaks;
    exits.insert(exits.end(), f.continues.begin(), f.continues.end());
    exits.insert(exits.end(), f.discards.begin(), f.discards.end());
    bool hasValue = false;
    for (const auto &[r, end] : f.returns) {
      exits.push_back(r);
      hasValue = hasValue || end != r + 1;
    }
    std::sort(exits.begin(), exits.end());
    std::vector<SEdit> edits;
    if (!Guard(f.open, f, flags, exits, 0, edits))
      return false;
    std::string before = "{ bool " + flags.stop + " = false; ";
    if (hasValue)
      before += f.returnType + " " + flags.value + "; ";
    if (!f.returns.empty())
      before += "bool " + flags.returned + " = false; ";
    if (!f.discards.empty())
      before += "bool " + flags.discarded + " = false; ";
    edits.push_back({m_t[f.first].begin, m_t[f.first].begin, before});
    edits.push_back(
        {m_t[f.open].begin, m_t[f.open].end,
         "{ if (!" + flags.stop + ") { bool " + flags.skip + " = false;"});
    std::string after = "} } ";
    if (!f.discards.empty())
      after += "if (" + flags.discarded + ") discard; ";
    if (!f.returns.empty())
      after += "if (" + flags.returned + ") return" +
               (hasValue ? " " + flags.value : std::string()) + "; ";
    edits.push_back({m_t[f.close].begin, m_t[f.close].end, after + "}"});
    for (SEdit &e : edits)
      Edit(e.begin, e.end, std::move(e.text));
    m_changed = true;
    return true;
  }

  const int m_pass;
  // The token that opens each ), ] or }; the token count when none does.
  std::vector<std::size_t> m_open;
  std::vector<SFrame> m_frames;
  bool m_changed = false;
};

} // namespace

std::string PredicateLoopExits(const std::string &text) {
  if (text.find("for") == std::string::npos)
    return text;
  std::string out = text;
  for (int pass = 1; pass <= kPasses; ++pass) {
    bool changed = false;
    std::string next = CExitRewriter(out, pass).Run(&changed);
    if (!changed)
      break;
    out = std::move(next);
  }
  return out;
}

} // namespace platform::hlsl
