// ElseIfLadder.cpp: long else-if ladders made flat.
#include "platform/src/hlsl/ElseIfLadder.h"

#include "platform/src/hlsl/HlslTokens.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

namespace platform::hlsl {

namespace {

class Ladders {
public:
  explicit Ladders(const std::string &text)
      : m_s(text), m_t(Tokenize(text)), m_match(m_t.size(), m_t.size()),
        m_opening(m_t.size(), m_t.size()) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < m_t.size(); ++i) {
      if (Is(i, "(") || Is(i, "[") || Is(i, "{")) {
        open.push_back(i);
      } else if (Is(i, ")") || Is(i, "]") || Is(i, "}")) {
        const char *opening = Is(i, ")") ? "(" : Is(i, "]") ? "[" : "{";
        if (!open.empty() && Is(open.back(), opening)) {
          m_match[open.back()] = i;
          m_opening[i] = open.back();
        }
        if (!open.empty())
          open.pop_back();
      }
    }
    // Read from the end, so that each statement is read once: where the
    // simple statement from each token stops, and the directives before it.
    m_stop.assign(m_t.size() + 1, m_t.size());
    for (std::size_t i = m_t.size(); i-- > 0;) {
      if (Is(i, ";") || Is(i, "{") || Is(i, "}") || Is(i, ")") || Is(i, "]"))
        m_stop[i] = i;
      else if (Is(i, "(") || Is(i, "["))
        m_stop[i] = m_match[i] < m_t.size() ? m_stop[m_match[i] + 1] : i;
      else
        m_stop[i] = m_stop[i + 1];
    }
    m_directives.assign(m_t.size() + 1, 0);
    for (std::size_t i = 0; i < m_t.size(); ++i)
      m_directives[i + 1] = m_directives[i] + (Is(i, "#") ? 1 : 0);
  }

  std::string Run() {
    for (std::size_t i = 0; i < m_t.size(); ++i)
      if (Is(i, "if") && !(i > 0 && (Is(i - 1, "else") || Is(i - 1, "#"))))
        Ladder(i);
    std::stable_sort(
        m_edits.begin(), m_edits.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string out;
    std::size_t pos = 0;
    for (const auto &[at, edit] : m_edits) {
      out.append(m_s, pos, at.first - pos);
      out += edit;
      pos = at.second;
    }
    out.append(m_s, pos, std::string::npos);
    return out;
  }

private:
  using Range = std::pair<std::size_t, std::size_t>; // bytes replaced

  bool Is(std::size_t i, const char *text) const {
    return i < m_t.size() &&
           m_s.compare(m_t[i].begin, m_t[i].end - m_t[i].begin, text) == 0;
  }

  // The token after the condition that opens at `i`; 0 when there is none.
  std::size_t Condition(std::size_t i) const {
    if (!Is(i, "(") || m_match[i] >= m_t.size())
      return 0;
    return m_match[i] + 1;
  }

  // The token after the block or simple statement from `i`; 0 when it is
  // neither.
  std::size_t Body(std::size_t i) const {
    if (Is(i, "{"))
      return m_match[i] < m_t.size() ? m_match[i] + 1 : 0;
    static const std::set<std::string> statements = {
        "if", "else", "for", "while", "do", "switch", "case", "default", "["};
    if (i >= m_t.size() ||
        statements.count(m_s.substr(m_t[i].begin, m_t[i].end - m_t[i].begin)))
      return 0;
    const std::size_t stop = m_stop[i];
    return Is(stop, ";") ? stop + 1 : 0;
  }

  void Ladder(std::size_t head) {
    // The rungs: each `if`, the first token of its body and the token
    // after it.
    struct Rung {
      std::size_t elseToken; // m_t.size() for the first
      std::size_t body;
      std::size_t end;
    };
    std::vector<Rung> rungs;
    std::size_t k = head;
    std::size_t elseToken = m_t.size();
    while (true) {
      const std::size_t body = Condition(k + 1);
      const std::size_t end = body ? Body(body) : 0;
      if (!end)
        return;
      rungs.push_back({elseToken, body, end});
      if (!(Is(end, "else") && Is(end + 1, "if")))
        break;
      elseToken = end;
      k = end + 1;
    }
    std::size_t last = rungs.back().end;
    std::size_t finalBody = 0;
    if (Is(last, "else")) {
      finalBody = last + 1;
      last = Body(finalBody);
      if (!last)
        return;
    }
    if (rungs.size() < kFlatLadderRungs || rungs.size() > kFlatLadderLimit)
      return;
    if (m_directives[last] != m_directives[head])
      return;
    // The block begins before the attributes of the first `if`.
    std::size_t start = head;
    while (start > 0 && Is(start - 1, "]") && m_opening[start - 1] < start)
      start = m_opening[start - 1];
    // The rungs go in groups of about the square root of their number,
    // each group with a flag of its own and entered only while no rung
    // before it ran: the legalization passes look at every use of a
    // variable for each of its loads and stores, and find common dominators
    // by walking the dominator tree, whose depth a flat sequence of rungs
    // makes as long as the ladder.
    std::size_t group = 1;
    while (group * group < rungs.size())
      ++group;
    const std::string flag = "gv_ladder" + std::to_string(head);
    const auto before = [&](std::size_t t, std::string text) {
      m_edits.push_back({{m_t[t].begin, m_t[t].begin}, std::move(text)});
    };
    const auto after = [&](std::size_t t, std::string text) {
      m_edits.push_back({{m_t[t].end, m_t[t].end}, std::move(text)});
    };
    std::string rungFlag;
    for (std::size_t i = 0; i < rungs.size(); ++i) {
      const Rung &r = rungs[i];
      if (i % group == 0) {
        rungFlag = flag + "_" + std::to_string(i / group);
        const std::string open = "{bool " + rungFlag + "=true;";
        if (i == 0)
          before(start, "{bool " + flag + "=true;" + open);
        else
          m_edits.push_back({{m_t[r.elseToken].begin, m_t[r.elseToken].end},
                             "if(" + flag + ")" + open});
      } else {
        m_edits.push_back({{m_t[r.elseToken].begin, m_t[r.elseToken].end},
                           "if(" + rungFlag + ")"});
      }
      before(r.body, "{" + rungFlag + "=false;");
      after(r.end - 1, "}");
      if (i % group == group - 1 || i + 1 == rungs.size())
        after(r.end - 1, flag + "=" + rungFlag + ";}");
    }
    if (finalBody)
      m_edits.push_back({{m_t[finalBody - 1].begin, m_t[finalBody - 1].end},
                         "if(" + flag + ")"});
    after(last - 1, "}");
  }

  const std::string &m_s;
  const std::vector<Token> m_t;
  std::vector<std::size_t> m_match;
  std::vector<std::size_t> m_opening;
  // Per token: the `;` (or the bracket) where a simple statement from it
  // stops, and the directives before it.
  std::vector<std::size_t> m_stop;
  std::vector<std::size_t> m_directives;
  std::vector<std::pair<Range, std::string>> m_edits;
};

} // namespace

std::string FlattenElseIfLadders(const std::string &text) {
  // A ladder long enough has as many `else`s: most texts are not read
  // twice.
  std::size_t elses = 0;
  for (std::size_t at = text.find("else"); at != std::string::npos;
       at = text.find("else", at + 4))
    ++elses;
  if (elses + 1 < kFlatLadderRungs)
    return text;
  return Ladders(text).Run();
}

} // namespace platform::hlsl
