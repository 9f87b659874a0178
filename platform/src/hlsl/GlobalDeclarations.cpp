// GlobalDeclarations.cpp: the global declarations glslang crashes on.
#include "platform/src/hlsl/GlobalDeclarations.h"

#include "platform/src/hlsl/ElseIfLadder.h"
#include "platform/src/hlsl/HlslTokens.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <set>

namespace platform::hlsl {

namespace {

// Refusals given for one text, at most.
constexpr std::size_t kErrorLimit = 20;

// Elements of a signature: its registers.
constexpr long long kSignatureElementLimit = 32;

// Words that may stand before a name without declaring it.
bool IsStatementKeyword(const std::string &word) {
  static const std::set<std::string> keywords = {
      "return",   "else",    "do",    "case",      "default",  "break",
      "continue", "discard", "if",    "while",     "for",      "switch",
      "typedef",  "struct",  "class", "interface", "namespace"};
  return keywords.count(word) != 0;
}

// Words that open a scope whose braces hold declarations, not code.
// Whether `word` is a scalar type's keyword, or a vector's or matrix's of
// one ("int", "float1", "uint4x4").
bool IsScalarType(const std::string &word) {
  static const boost::regex scalar(
      "(bool|int|uint|dword|half|float|double|min16float|min10float|"
      "min16int|min12int|min16uint)([1-4](x[1-4])?)?");
  return boost::regex_match(word, scalar);
}

bool IsContainerKeyword(const std::string &word) {
  return word == "struct" || word == "class" || word == "interface" ||
         word == "namespace" || word == "cbuffer" || word == "tbuffer";
}

// The same type however the text spells it: "vector<float,4>" and
// "float4", "matrix<float,4,4>" and "float4x4". (glslang crashes on a
// "dword" global declared again as "uint": those stay apart.) `spelled` has
// no blanks.
std::string CanonicalType(const std::string &spelled) {
  static const boost::regex vector(R"(vector<(\w+),(\d)>)");
  static const boost::regex matrix(R"(matrix<(\w+),(\d),(\d)>)");
  std::string t = boost::regex_replace(spelled, vector, "$1$2");
  t = boost::regex_replace(t, matrix, "$1$2x$3");
  if (t == "vector")
    return "float4";
  if (t == "matrix")
    return "float4x4";
  return t;
}

class Checker {
public:
  Checker(const std::string &text, const std::string &mainName,
          const std::string &entryPoint)
      : m_s(text), m_entry(entryPoint) {
    Split(Tokenize(text), mainName);
    MatchBrackets();
  }

  std::vector<LocatedMessage> Run() {
    // glslang parses brackets and statements recursively: deeper ones
    // overflow its stack or take it without end.
    if (!CheckNesting())
      return std::move(m_errors);
    std::size_t i = 0;
    while (i < Size() && m_errors.size() < kErrorLimit)
      i = Statement(i);
    CheckNestedFunctions();
    CheckIncrements();
    CheckComparisonGathers();
    return std::move(m_errors);
  }

private:
  std::size_t Size() const { return m_t.size(); }
  std::string Text(std::size_t i) const {
    return i < Size() ? m_s.substr(m_t[i].begin, m_t[i].end - m_t[i].begin)
                      : std::string();
  }
  bool Is(std::size_t i, const char *text) const {
    return i < Size() &&
           m_s.compare(m_t[i].begin, m_t[i].end - m_t[i].begin, text) == 0;
  }
  bool IsIdent(std::size_t i) const {
    return i < Size() && m_t[i].kind == TokenKind::Identifier;
  }
  // The bracket matching the opening one at `i`; Size() when none does.
  std::size_t Match(std::size_t i) const {
    return i < Size() ? m_match[i] : Size();
  }
  // The token after the bracket group that opens at `i`.
  std::size_t After(std::size_t i) const {
    return Match(i) < Size() ? Match(i) + 1 : Size();
  }
  std::string Flattened(std::size_t first, std::size_t last) const {
    std::string text;
    for (std::size_t k = first; k < last && k < Size(); ++k)
      text += Text(k);
    return text;
  }

  void Split(const std::vector<Token> &tokens, const std::string &mainName);
  void MatchBrackets();
  bool InFunctionBody(std::size_t i) const;
  std::size_t HeadStart(std::size_t brace) const;
  bool ShadowedBefore(std::size_t use) const;
  bool CheckNesting();

  std::size_t Statement(std::size_t i);
  std::size_t ToEnd(std::size_t i) const;
  std::size_t SkipAngles(std::size_t i) const;
  std::size_t Semantics(std::size_t i) const;
  std::size_t Initializer(std::size_t i) const;
  std::size_t Type(std::size_t i) const;
  std::size_t Structure(std::size_t i);
  std::size_t Typedef(std::size_t i);
  std::size_t Buffer(std::size_t i);
  std::size_t Declaration(std::size_t i);
  std::size_t Declarators(std::size_t i, const std::string &type);
  std::size_t Function(std::size_t name, bool &defined);
  void CheckArraySizes(std::size_t name, std::size_t open, std::size_t close);
  bool IsConstantExpression(std::size_t first, std::size_t last) const;
  bool EvaluateInteger(std::size_t first, std::size_t last,
                       long long *value) const;
  void CheckParameters(std::size_t open, std::size_t close);
  void CheckNestedFunctions();
  void CheckIncrements();
  void CheckComparisonGathers();
  bool IsPlainVariable(std::size_t first, std::size_t last) const;
  void Declare(std::size_t name, const std::string &what);
  std::string TypeOf(std::size_t first, std::size_t last) const;
  // How many times the text names `word`.
  int Uses(const std::string &word) {
    if (m_uses.empty())
      for (std::size_t i = 0; i < Size(); ++i)
        if (IsIdent(i))
          ++m_uses[Text(i)];
    const auto found = m_uses.find(word);
    return found == m_uses.end() ? 0 : found->second;
  }
  void Error(std::size_t i, std::string message) {
    // A text that repeats one fault gives its first ones, not one for
    // every repetition (2^19 redefinitions took seconds).
    if (m_errors.size() >= kErrorLimit)
      return;
    if (Size() == 0) {
      m_errors.push_back({"", 0, std::move(message)});
      return;
    }
    const std::size_t at = i < Size() ? i : Size() - 1;
    m_errors.push_back({m_files[m_file[at]], m_line[at], std::move(message)});
  }

  const std::string &m_s;
  const std::string m_entry;
  std::map<std::string, std::string> m_names; // global names: what they are
  std::map<std::string, std::string> m_typedefs;
  std::vector<Token> m_t;          // the code tokens, without directives
  std::vector<int> m_line;         // of each code token
  std::vector<std::size_t> m_file; // of each code token, in m_files
  std::vector<std::string> m_files;
  std::vector<std::size_t> m_match;
  std::vector<std::size_t> m_opening; // of each closing bracket
  std::vector<int> m_braces;          // braces open at each token
  std::vector<int> m_brackets;        // ( and [ open at each token
  // The innermost brace open at each token (Size() for none), and for each
  // opening brace whether it holds declarations (a structure's, a
  // namespace's, a constant buffer's) rather than code.
  std::vector<std::size_t> m_enclosing;
  std::vector<bool> m_container;
  std::vector<LocatedMessage> m_errors;
  std::map<std::string, int> m_uses; // see Uses
};

// Keeps the code tokens with their texts and lines, which the line
// directives of the preprocessed text give; drops the other directives.
void Checker::Split(const std::vector<Token> &tokens,
                    const std::string &mainName) {
  m_files.push_back(mainName);
  std::size_t file = 0;
  std::size_t pos = 0;
  int line = 1;
  bool lineHasCode = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    for (; pos < tokens[i].begin; ++pos)
      if (m_s[pos] == '\n') {
        ++line;
        lineHasCode = false;
      }
    const bool hash = m_s.compare(tokens[i].begin, 1, "#") == 0 &&
                      tokens[i].end == tokens[i].begin + 1;
    if (hash && !lineHasCode) {
      std::size_t end = m_s.find('\n', tokens[i].end);
      if (end == std::string::npos)
        end = m_s.size();
      std::vector<std::string> words;
      std::size_t k = i + 1;
      for (; k < tokens.size() && tokens[k].begin < end; ++k)
        words.push_back(
            m_s.substr(tokens[k].begin, tokens[k].end - tokens[k].begin));
      if (words.size() >= 2 && words[0] == "line" &&
          std::isdigit(static_cast<unsigned char>(words[1][0]))) {
        // The line after the directive has the number it gives.
        line = std::atoi(words[1].c_str()) - 1;
        pos = end;
        if (words.size() >= 3 && words[2].size() >= 2 && words[2][0] == '"') {
          const std::string name = words[2].substr(1, words[2].size() - 2);
          const auto known = std::find(m_files.begin(), m_files.end(), name);
          file = static_cast<std::size_t>(known - m_files.begin());
          if (known == m_files.end())
            m_files.push_back(name);
        }
      }
      i = k - 1;
      continue;
    }
    lineHasCode = true;
    m_t.push_back(tokens[i]);
    m_line.push_back(line);
    m_file.push_back(file);
  }
}

void Checker::MatchBrackets() {
  m_match.assign(Size(), Size());
  m_opening.assign(Size(), Size());
  m_braces.assign(Size(), 0);
  m_brackets.assign(Size(), 0);
  m_enclosing.assign(Size(), Size());
  m_container.assign(Size(), false);
  std::vector<std::size_t> open;
  std::vector<std::size_t> braceStack;
  int braces = 0;
  int brackets = 0;
  for (std::size_t i = 0; i < Size(); ++i) {
    braces += Is(i, "{") ? 1 : Is(i, "}") ? -1 : 0;
    brackets += Is(i, "(") || Is(i, "[")   ? 1
                : Is(i, ")") || Is(i, "]") ? -1
                                           : 0;
    m_braces[i] = braces;
    m_brackets[i] = brackets;
    if (Is(i, "}") && !braceStack.empty())
      braceStack.pop_back();
    m_enclosing[i] = braceStack.empty() ? Size() : braceStack.back();
    if (Is(i, "{")) {
      const std::size_t head = HeadStart(i);
      for (std::size_t k = head; k < i; ++k) {
        if (Is(k, "(") || Is(k, "[")) {
          k = Match(k) < i ? Match(k) : i;
          continue;
        }
        if (IsIdent(k) && IsContainerKeyword(Text(k)))
          m_container[i] = true;
      }
      braceStack.push_back(i);
    }
    if (Is(i, "(") || Is(i, "[") || Is(i, "{")) {
      open.push_back(i);
      continue;
    }
    const char *opening = Is(i, ")")   ? "("
                          : Is(i, "]") ? "["
                          : Is(i, "}") ? "{"
                                       : nullptr;
    if (!opening || open.empty() || !Is(open.back(), opening))
      continue;
    m_match[open.back()] = i;
    m_opening[i] = open.back();
    open.pop_back();
  }
}

// The first token of the head before the opening brace `brace`: after the
// `;`, `{` or `}` before it, skipping bracket groups.
std::size_t Checker::HeadStart(std::size_t brace) const {
  std::size_t k = brace;
  while (k > 0) {
    const std::size_t p = k - 1;
    if (Is(p, ";") || Is(p, "{") || Is(p, "}"))
      break;
    if ((Is(p, ")") || Is(p, "]")) && m_opening[p] < p) {
      k = m_opening[p];
      continue;
    }
    k = p;
  }
  return k;
}

// Whether the innermost brace around token `i` holds code: a function's
// body or a block in it, not a structure's or a namespace's declarations.
bool Checker::InFunctionBody(std::size_t i) const {
  const std::size_t brace = m_enclosing[i];
  return brace < Size() && !m_container[brace];
}

// Whether the name at `use` may be declared before it in its function: as a
// parameter or a local variable (a name after a type or a comma). A name
// this cannot decide on counts as declared.
bool Checker::ShadowedBefore(std::size_t use) const {
  // The outermost code brace around the use: the function's body.
  std::size_t body = Size();
  for (std::size_t b = m_enclosing[use]; b < Size() && !m_container[b];
       b = m_enclosing[b])
    body = b;
  if (body >= Size())
    return false;
  const std::string name = Text(use);
  // In a method, a member of its structure or class.
  const std::size_t type = m_enclosing[body];
  if (type < Size() && m_container[type]) {
    bool structure = false;
    for (std::size_t k = HeadStart(type); k < type; ++k)
      structure = structure || Is(k, "struct") || Is(k, "class");
    for (std::size_t k = type + 1; structure && k < Match(type); ++k)
      if (m_enclosing[k] == type && Is(k, name.c_str()) &&
          ((IsIdent(k - 1) && !IsStatementKeyword(Text(k - 1))) ||
           Is(k - 1, ">") || Is(k - 1, ",")))
        return true;
  }
  for (std::size_t k = HeadStart(body); k < use; ++k) {
    if (!Is(k, name.c_str()) || k == 0 || Is(k - 1, "."))
      continue;
    const std::size_t p = k - 1;
    if ((IsIdent(p) && !IsStatementKeyword(Text(p))) || Is(p, ">") ||
        Is(p, ","))
      return true;
  }
  return false;
}

// Brackets nested more than kNestingLimit deep, or statements: an `if`,
// `for`, `while`, `do` or `switch` whose statement is another such (an
// `else if` ladder included, with braces or without). False after an error.
bool Checker::CheckNesting() {
  static const std::set<std::string> control = {"if", "for", "while", "do",
                                                "switch"};
  std::vector<int> outer; // statement depth outside each open brace
  int statements = 0;
  int templates = 0; // template arguments open (`StructuredBuffer<`)
  const auto isTemplate = [](const std::string &w) {
    const auto ends = [&](const char *tail) {
      const std::size_t n = std::char_traits<char>::length(tail);
      return w.size() >= n && w.compare(w.size() - n, n, tail) == 0;
    };
    return w == "vector" || w == "matrix" || ends("Buffer") ||
           ends("Stream") || ends("Patch") || w.rfind("Texture", 0) == 0 ||
           w.rfind("RWTexture", 0) == 0;
  };
  for (std::size_t k = 0; k < Size(); ++k) {
    if (m_braces[k] + m_brackets[k] > kNestingLimit) {
      Error(k, "brackets are nested more than " +
                   std::to_string(kNestingLimit) + " deep");
      return false;
    }
    // glslang reads each level of template arguments recursively too.
    if (Is(k, "<") && k > 0 && IsIdent(k - 1) && isTemplate(Text(k - 1))) {
      if (++templates > kNestingLimit) {
        Error(k, "template arguments are nested more than " +
                     std::to_string(kNestingLimit) + " deep");
        return false;
      }
    } else if (Is(k, ">") || Is(k, ">>")) {
      templates = std::max(0, templates - (Is(k, ">") ? 1 : 2));
    } else if (Is(k, ";") || Is(k, "{") || Is(k, "}")) {
      templates = 0;
    }
    if (m_brackets[k] > 0 || Is(k, ")"))
      continue;
    if (IsIdent(k) && control.count(Text(k))) {
      if (++statements > kNestingLimit) {
        // A ladder longer than those made flat, or one with a rung that
        // is not a block or a simple statement.
        const bool ladder = Is(k, "if") && k > 0 && Is(k - 1, "else");
        Error(k, "statements are nested more than " +
                     std::to_string(kNestingLimit) + " deep" +
                     (ladder ? " (an else-if ladder is made flat when it has "
                               "at most " +
                                   std::to_string(kFlatLadderLimit) +
                                   " rungs, each a block or a simple "
                                   "statement, and no directive)"
                             : std::string()));
        return false;
      }
    } else if (Is(k, "{")) {
      outer.push_back(statements);
      statements = 0;
    } else if (Is(k, "}") || Is(k, ";")) {
      if (Is(k, "}") && !outer.empty()) {
        statements = outer.back();
        outer.pop_back();
      }
      // An else continues the statement it belongs to.
      if (!Is(k + 1, "else"))
        statements = 0;
    }
  }
  return true;
}

// One statement of the global scope from `i`; returns the token after it.
std::size_t Checker::Statement(std::size_t i) {
  while (Is(i, "["))
    i = After(i); // attributes
  if (i >= Size())
    return Size();
  if (Is(i, "{"))
    return After(i);
  if (!IsIdent(i))
    return i + 1;
  if (Is(i, "struct") || Is(i, "class") || Is(i, "interface"))
    return Structure(i);
  if (Is(i, "namespace")) {
    // Names inside are qualified by the namespace's.
    std::size_t k = i + 1;
    while (k < Size() && !Is(k, "{") && !Is(k, ";"))
      ++k;
    return Is(k, "{") ? After(k) : k + 1;
  }
  if (Is(i, "typedef"))
    return Typedef(i);
  if (Is(i, "cbuffer") || Is(i, "tbuffer"))
    return Buffer(i);
  return Declaration(i);
}

// The token after the `;` that ends the statement at `i`, or the closing
// brace that ends the block around it, or the token after a block the
// statement ends with.
std::size_t Checker::ToEnd(std::size_t i) const {
  while (i < Size()) {
    if (Is(i, ";"))
      return i + 1;
    if (Is(i, "}") || Is(i, ")") || Is(i, "]"))
      return i;
    if (Is(i, "{")) {
      i = After(i);
      return Is(i, ";") ? i + 1 : i;
    }
    i = Is(i, "(") || Is(i, "[") ? After(i) : i + 1;
  }
  return Size();
}

// The token after the `>` that closes the `<` at `i`.
std::size_t Checker::SkipAngles(std::size_t i) const {
  int depth = 0;
  for (; i < Size(); ++i) {
    depth += Is(i, "<") ? 1 : 0;
    depth -= Is(i, ">") ? 1 : Is(i, ">>") ? 2 : 0;
    if (depth <= 0)
      return i + 1;
  }
  return Size();
}

// The token after the semantics, registers and packing offsets from `i`.
std::size_t Checker::Semantics(std::size_t i) const {
  while (Is(i, ":")) {
    ++i;
    if (IsIdent(i))
      ++i;
    if (Is(i, "("))
      i = After(i);
  }
  return i;
}

// The `,` or `;` that ends the initializer from `i`.
std::size_t Checker::Initializer(std::size_t i) const {
  while (i < Size() && !Is(i, ",") && !Is(i, ";") && !Is(i, "}") &&
         !Is(i, ")") && !Is(i, "]"))
    i = Is(i, "(") || Is(i, "[") || Is(i, "{") ? After(i) : i + 1;
  return i;
}

// The token after the type that starts at `i` (a word, two for "unsigned
// int", with its template arguments); `i` itself when there is none.
std::size_t Checker::Type(std::size_t i) const {
  if (!IsIdent(i))
    return i;
  ++i;
  if (Is(i - 1, "unsigned") && IsIdent(i))
    ++i;
  return Is(i, "<") ? SkipAngles(i) : i;
}

std::size_t Checker::Structure(std::size_t i) {
  std::size_t k = i + 1;
  std::string type = "struct";
  if (IsIdent(k)) {
    type = Text(k);
    if (Is(k + 1, "{") || Is(k + 1, ":"))
      Declare(k, "a structure");
    ++k;
  }
  // Base structures and interfaces.
  if (Is(k, ":"))
    while (Is(k, ":") || Is(k, ",") || IsIdent(k))
      ++k;
  if (Is(k, "{"))
    k = After(k);
  return Declarators(k, type);
}

std::size_t Checker::Typedef(std::size_t i) {
  std::size_t k = i + 1;
  while (IsIdent(k) && IsDeclarationModifier(Text(k)))
    ++k;
  const std::size_t type = k;
  k = Type(k);
  if (k == type)
    return ToEnd(k);
  const std::string meaning = TypeOf(type, k);
  while (IsIdent(k)) {
    m_typedefs[Text(k)] = meaning;
    Declare(k, "a typedef");
    ++k;
    while (Is(k, "["))
      k = After(k);
    if (Is(k, ","))
      ++k;
  }
  return ToEnd(k);
}

// A constant or texture buffer: its members are global names; its own name
// is not.
std::size_t Checker::Buffer(std::size_t i) {
  std::size_t k = i + 1;
  while (k < Size() && !Is(k, "{") && !Is(k, ";"))
    k = Is(k, "(") ? After(k) : k + 1;
  if (!Is(k, "{"))
    return k + 1;
  const std::size_t close = Match(k);
  if (close >= Size())
    return Size();
  for (std::size_t m = k + 1; m < close;)
    m = Statement(m);
  return Is(close + 1, ";") ? close + 2 : close + 1;
}

std::size_t Checker::Declaration(std::size_t i) {
  std::size_t k = i;
  bool inOut = false;
  while (IsIdent(k) && IsDeclarationModifier(Text(k))) {
    inOut = inOut || Is(k, "in") || Is(k, "out") || Is(k, "inout");
    ++k;
  }
  const std::size_t type = k;
  k = Type(k);
  if (inOut && (k == type || !IsIdent(k)))
    Error(i, "a global in, out or inout declaration has no name");
  if (k == type || !IsIdent(k))
    return ToEnd(k);
  return Declarators(k, TypeOf(type, k));
}

// The type from `first` to before `last` as its meaning: aliases and
// typedefs resolved.
std::string Checker::TypeOf(std::size_t first, std::size_t last) const {
  const std::string spelled = CanonicalType(Flattened(first, last));
  const auto alias = m_typedefs.find(spelled);
  return alias != m_typedefs.end() ? alias->second : spelled;
}

// The names declared from `i` on, of the type given, up to the `;`. Like
// glslang, takes a name that follows a declarator for the next declarator.
std::size_t Checker::Declarators(std::size_t i, const std::string &type) {
  std::size_t k = i;
  while (k < Size()) {
    if (m_errors.size() >= kErrorLimit)
      return Size();
    if (Is(k, ","))
      ++k;
    if (!IsIdent(k))
      return ToEnd(k);
    if (Is(k + 1, "(")) {
      // Like glslang, takes a name after a prototype for the next
      // declarator.
      bool defined = false;
      k = Function(k, defined);
      if (defined)
        return k;
      continue;
    }
    const std::size_t name = k++;
    const std::size_t arrays = k;
    while (Is(k, "["))
      k = After(k);
    Declare(name, "a variable of type " + type + Flattened(arrays, k));
    k = Semantics(k);
    if (Is(k, "<"))
      k = SkipAngles(k); // annotations
    if (Is(k, "="))
      k = Initializer(k + 1);
    if (Is(k, "{")) {
      // The state of a sampler, or a block that ends the statement.
      k = After(k);
      if (!Is(k, ",") && !Is(k, ";"))
        return k;
    }
  }
  return Size();
}

// A function from its name: checks its parameters, and returns the token
// after its body (setting `defined`) or after its head (a prototype).
std::size_t Checker::Function(std::size_t name, bool &defined) {
  defined = true;
  const std::size_t open = name + 1;
  const std::size_t close = Match(open);
  if (close >= Size()) {
    Error(name,
          "the brackets in the parameters of " + Text(name) + " do not match");
    return Size();
  }
  CheckArraySizes(name, open, close);
  const std::size_t k = Semantics(close + 1);
  if (!Is(k, "{")) {
    defined = false;
    return k;
  }
  if (Text(name) == m_entry)
    CheckParameters(open, close);
  return After(k);
}

// The array sizes in the parameters of a function: integer constant
// expressions of integers and names; glslang crashes on a size it cannot
// read. A size of integers alone that is not positive is refused too (the
// entry point's signature would be built with 2^32 elements), and so is an
// entry point's varying parameter of more elements than a signature holds.
void Checker::CheckArraySizes(std::size_t name, std::size_t open,
                              std::size_t close) {
  const bool entry = Text(name) == m_entry;
  for (std::size_t k = open + 1; k < close; ++k) {
    if (!Is(k, "["))
      continue;
    const std::size_t end = Match(k);
    if (end >= close || end == k + 1 || !IsConstantExpression(k + 1, end)) {
      Error(k, "an array size in the parameters of " + Text(name) +
                   " is not a constant expression");
      return;
    }
    // A name the text declares nowhere, in an expression: glslang's parser
    // crashes on it (alone it is refused as an unknown variable).
    for (std::size_t n = k + 1; n < end; ++n)
      if (IsIdent(n) && !Is(n + 1, "(") && !IsScalarType(Text(n)) &&
          !Is(n - 1, ".") && !Is(n - 1, "::") && Uses(Text(n)) == 1) {
        Error(k, "an array size in the parameters of " + Text(name) +
                     " names " + Text(n) + ", which is declared nowhere");
        return;
      }
    long long size = 0;
    if (!EvaluateInteger(k + 1, end, &size)) {
      k = end;
      continue;
    }
    if (size <= 0) {
      Error(k, "an array size in the parameters of " + Text(name) +
                   " is not positive (" + std::to_string(size) + ")");
      return;
    }
    // The parameter's own words, back to the `(` or `,` before it.
    bool uniform = false;
    for (std::size_t p = k; p > open && !Is(p - 1, ","); --p)
      uniform = uniform || Is(p - 1, "uniform");
    if (entry && !uniform && size > kSignatureElementLimit) {
      Error(k, "a parameter of the entry point " + m_entry + " has " +
                   std::to_string(size) + " elements; a signature holds at "
                   "most " + std::to_string(kSignatureElementLimit));
      return;
    }
    k = end;
  }
}

// Whether the tokens from `first` to before `last` read as an integer
// constant expression: operands (integers, names, qualified names and calls)
// joined by operators, with brackets and conditions that match.
bool Checker::IsConstantExpression(std::size_t first, std::size_t last) const {
  static const std::set<std::string> unary = {"+", "-", "~", "!"};
  static const std::set<std::string> binary = {
      "+",  "-",  "*",  "/",  "%",  "<<", ">>", "&",  "|",
      "^",  "<",  ">",  "<=", ">=", "==", "!=", "&&", "||"};
  static const boost::regex integer("(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*");
  // Per open bracket: conditions open in it, whether it is a call's, and
  // whether it holds one name alone (a cast, when an operand follows).
  struct Group {
    int conditions = 0;
    bool call = false;
    std::size_t names = 0;
    std::size_t tokens = 0;
  };
  std::vector<Group> groups(1);
  bool operand = true; // an operand is expected
  bool cast = false;   // an operand may come after the brackets of a cast
  for (std::size_t t = first; t < last; ++t) {
    Group &group = groups.back();
    ++group.tokens;
    const std::string word = Text(t);
    if (operand || (cast && (IsIdent(t) || m_t[t].kind == TokenKind::Number ||
                             Is(t, "(") || unary.count(word)))) {
      cast = false;
      if (unary.count(word))
        continue;
      if (Is(t, "(")) {
        groups.emplace_back();
        continue;
      }
      if (IsIdent(t)) {
        ++group.names;
        while (Is(t + 1, "::") && t + 2 < last && IsIdent(t + 2))
          t += 2;
        if (t + 1 < last && Is(t + 1, "(")) {
          ++t;
          groups.emplace_back();
          groups.back().call = true;
          continue;
        }
      } else if (m_t[t].kind != TokenKind::Number ||
                 !boost::regex_match(word, integer)) {
        return false;
      }
      operand = false;
      continue;
    }
    if (binary.count(word)) {
      operand = true;
    } else if (Is(t, "?")) {
      ++group.conditions;
      operand = true;
    } else if (Is(t, ":") && group.conditions > 0) {
      --group.conditions;
      operand = true;
    } else if (Is(t, ",") && group.call && group.conditions == 0) {
      operand = true;
    } else if (Is(t, ")") && groups.size() > 1 && group.conditions == 0) {
      cast = !group.call && group.names == 1 && group.tokens == 2;
      groups.pop_back();
    } else {
      return false;
    }
  }
  return !operand && groups.size() == 1 && groups.back().conditions == 0;
}

// The value of the integer constant expression from `first` to before
// `last` when it holds integers, brackets and arithmetic alone (read as
// IsConstantExpression reads it); false otherwise, or when it divides by
// zero or leaves 32 bits.
bool Checker::EvaluateInteger(std::size_t first, std::size_t last,
                              long long *value) const {
  static const std::map<std::string, int> precedence = {
      {"|", 1},  {"^", 2},  {"&", 3},  {"<<", 4}, {">>", 4}, {"+", 5},
      {"-", 5},  {"*", 6},  {"/", 6},  {"%", 6}};
  constexpr long long kLimit = 1LL << 32;
  std::vector<long long> values;
  std::vector<std::string> operators; // with "(" and unary "u-", "u~", "u+"
  const auto apply = [&]() {
    const std::string op = operators.back();
    operators.pop_back();
    if (op[0] == 'u') {
      long long &v = values.back();
      v = op[1] == '-' ? -v : op[1] == '~' ? ~v : v;
      return true;
    }
    if (values.size() < 2)
      return false;
    const long long b = values.back();
    values.pop_back();
    long long &a = values.back();
    if ((op == "/" || op == "%") && b == 0)
      return false;
    if ((op == "<<" || op == ">>") && (b < 0 || b > 32))
      return false;
    // Both within 32 bits: no result leaves 64.
    const __int128 wide = op == "|"    ? (a | b)
                          : op == "^"  ? (a ^ b)
                          : op == "&"  ? (a & b)
                          : op == "<<" ? (__int128(a) << b)
                          : op == ">>" ? (a >> b)
                          : op == "+"  ? __int128(a) + b
                          : op == "-"  ? __int128(a) - b
                          : op == "*"  ? __int128(a) * b
                          : op == "/"  ? a / b
                                       : a % b;
    if (wide <= -kLimit || wide >= kLimit)
      return false;
    a = static_cast<long long>(wide);
    return true;
  };
  bool operand = true;
  for (std::size_t t = first; t < last; ++t) {
    const std::string word = Text(t);
    if (operand) {
      if (Is(t, "-") || Is(t, "~") || Is(t, "+")) {
        operators.push_back("u" + word);
      } else if (Is(t, "(")) {
        operators.push_back("(");
      } else if (m_t[t].kind == TokenKind::Number) {
        values.push_back(std::strtoll(word.c_str(), nullptr, 0));
        if (values.back() >= kLimit)
          return false;
        operand = false;
        while (!operators.empty() && operators.back()[0] == 'u')
          apply();
      } else {
        return false;
      }
      continue;
    }
    if (Is(t, ")")) {
      while (!operators.empty() && operators.back() != "(")
        if (!apply())
          return false;
      if (operators.empty())
        return false;
      operators.pop_back();
      while (!operators.empty() && operators.back()[0] == 'u')
        apply();
      continue;
    }
    const auto level = precedence.find(word);
    if (level == precedence.end())
      return false;
    while (!operators.empty() && operators.back() != "(" &&
           precedence.at(operators.back()) >= level->second)
      if (!apply())
        return false;
    operators.push_back(word);
    operand = true;
  }
  while (!operators.empty())
    if (operators.back() == "(" || !apply())
      return false;
  if (values.size() != 1)
    return false;
  *value = values.back();
  return true;
}

void Checker::CheckParameters(std::size_t open, std::size_t close) {
  std::size_t k = open + 1;
  for (int number = 1; k < close; ++number) {
    static const std::set<std::string> primitives = {
        "point", "line", "triangle", "lineadj", "triangleadj"};
    bool uniform = false;
    bool primitive = false;
    while (k < close && IsIdent(k) && IsDeclarationModifier(Text(k))) {
      primitive = primitives.count(Text(k)) != 0 || primitive;
      uniform = Is(k++, "uniform") || uniform;
    }
    const std::size_t type = k;
    k = Type(k);
    const bool onlyVoid = number == 1 && Is(type, "void") && k == close;
    if (k > type && !IsIdent(k) && !onlyVoid)
      Error(k, "parameter " + std::to_string(number) + " of the entry point " +
                   m_entry + " has no name");
    // glslang crashes on the elements of a primitive's vertices that are
    // not declared as an array.
    if (primitive && k > type && IsIdent(k) &&
        !(k + 1 < close && Is(k + 1, "[")))
      Error(k, "the input primitive " + Text(k) + " of the entry point " +
                   m_entry + " is not an array of vertices");
    if (uniform && k > type && IsIdent(k)) {
      // glslang makes a uniform parameter of the entry point a global.
      const std::size_t name = k++;
      while (k < close && Is(k, "["))
        k = After(k);
      Declare(name, "a variable of type " + TypeOf(type, name) +
                        Flattened(name + 1, k));
    }
    while (k < close && !Is(k, ","))
      k = Is(k, "(") || Is(k, "[") || Is(k, "{") ? After(k) : k + 1;
    ++k;
  }
}

// glslang takes a function defined inside another function's body (after
// braces that do not match) for a function, and crashes on what it does
// not check there; a compiler refuses the definition.
void Checker::CheckNestedFunctions() {
  for (std::size_t i = 1; i + 1 < Size(); ++i) {
    if (!InFunctionBody(i) || !IsIdent(i - 1) || !IsIdent(i) ||
        !Is(i + 1, "(") || IsStatementKeyword(Text(i - 1)) ||
        IsStatementKeyword(Text(i)))
      continue;
    if (Match(i + 1) >= Size() || Is(Semantics(Match(i + 1) + 1), "{")) {
      Error(i, "the function " + Text(i) +
                   " is defined inside the body of another");
      return;
    }
  }
}

// Comparison gathers of the green, blue or alpha channel: SPIR-V's
// comparison gather compares the first channel alone, and glslang refuses
// them with parse errors after its own.
void Checker::CheckComparisonGathers() {
  static const std::set<std::string> channels = {
      "GatherCmpGreen", "GatherCmpBlue", "GatherCmpAlpha"};
  for (std::size_t i = 1; i + 1 < Size(); ++i)
    if (Is(i - 1, ".") && Is(i + 1, "(") && channels.count(Text(i)))
      Error(i, Text(i) +
                   " is not supported: comparison gathers compare the red "
                   "channel only here (GatherCmp, GatherCmpRed); gather the "
                   "channel (" +
                   Text(i).replace(6, 3, "") +
                   ") and compare its four values in the shader");
}

// Increments and decrements after something that is not a variable:
// glslang crashes on them inside a binary expression. Refused are those
// after a literal, after a constructor, after brackets around more than a
// variable (not a function call's), after a scalar type's keyword (`int++`
// among a call's arguments), and after a name the text uses nowhere else,
// when neither a directive nor a macro of the compilation can declare it.
void Checker::CheckIncrements() {
  std::map<std::string, int> uses;
  for (std::size_t i = 0; i < Size(); ++i)
    if (IsIdent(i))
      ++uses[Text(i)];
  // The global names declared const (the first name of each declaration);
  // a local constant may share its name with another function's variable,
  // and a parameter is not global.
  std::set<std::string> constants;
  for (std::size_t i = 0; i < Size(); ++i) {
    if (m_braces[i] != 0 || m_brackets[i] != 0 || !Is(i, "const"))
      continue;
    std::size_t k = i + 1;
    while (IsIdent(k) && IsDeclarationModifier(Text(k)))
      ++k;
    const std::size_t type = k;
    k = Type(k);
    if (k > type && IsIdent(k))
      constants.insert(Text(k));
  }
  for (std::size_t i = 1; i < Size(); ++i) {
    if (!Is(i, "++") && !Is(i, "--"))
      continue;
    const std::size_t p = i - 1;
    // A keyword before the operator is no operand: the operator is a
    // prefix one.
    const bool keyword = Is(p, "return") || Is(p, "else") || Is(p, "do");
    const bool operandAfter =
        keyword || (!IsIdent(p) && !Is(p, ")") && !Is(p, "]"));
    const std::size_t operand = operandAfter ? i + 1 : p;
    if (IsIdent(operand) && constants.count(Text(operand)) != 0 &&
        !(operand > 0 && Is(operand - 1, ".")) && !ShadowedBefore(operand)) {
      Error(i,
            "the operand of " + Text(i) + " is the constant " + Text(operand));
      continue;
    }
    bool constant =
        m_t[p].kind == TokenKind::Number || Is(p, "true") || Is(p, "false");
    if (Is(p, ")")) {
      // After a statement's condition the operator belongs to what
      // follows; after a call's or a constructor's brackets it has a
      // value for its operand, and after other brackets whatever they
      // hold.
      const std::size_t open = m_opening[p];
      const bool named = open < Size() && open > 0 && IsIdent(open - 1) &&
                         !Is(open - 1, "return");
      const bool condition =
          named && (Is(open - 1, "if") || Is(open - 1, "while") ||
                    Is(open - 1, "for") || Is(open - 1, "switch"));
      constant = open < Size() && !condition &&
                 (named || !IsPlainVariable(open + 1, p));
    } else if (IsIdent(p) && !keyword && !(p > 0 && Is(p - 1, ".")) &&
               ((uses[Text(p)] == 1 && !m_names.count(Text(p))) ||
                IsScalarType(Text(p)))) {
      constant = true;
    }
    if (constant)
      Error(i, "the operand of " + Text(i) + " is not a variable");
  }
}

// Whether the tokens from `first` to before `last` name a variable: names,
// members, elements and brackets around them.
bool Checker::IsPlainVariable(std::size_t first, std::size_t last) const {
  bool any = false;
  for (std::size_t k = first; k < last; ++k) {
    if (Is(k, "[") && Match(k) < last) {
      k = Match(k);
      continue;
    }
    if (Is(k, "(") && Match(k) < last) {
      if (!IsPlainVariable(k + 1, Match(k)))
        return false;
      k = Match(k);
      any = true;
      continue;
    }
    if (!IsIdent(k) && !Is(k, "."))
      return false;
    any = any || IsIdent(k);
  }
  return any;
}

void Checker::Declare(std::size_t name, const std::string &what) {
  const auto [earlier, added] = m_names.emplace(Text(name), what);
  if (!added && earlier->second != what)
    Error(name, "redefinition of " + Text(name) + " as " + what +
                    ", declared before as " + earlier->second);
}

} // namespace

std::vector<LocatedMessage>
CheckGlobalDeclarations(const std::string &preprocessed,
                        const std::string &mainName,
                        const std::string &entryPoint) {
  return Checker(preprocessed, mainName, entryPoint).Run();
}

} // namespace platform::hlsl
