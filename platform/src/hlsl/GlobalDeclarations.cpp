// GlobalDeclarations.cpp: the global declarations glslang crashes on.
#include "platform/src/hlsl/GlobalDeclarations.h"

#include "platform/src/hlsl/HlslTokens.h"

#include <boost/regex.hpp>

#include <cstddef>
#include <set>

namespace platform::hlsl {

namespace {

// A preprocessor line: its first code token after it, its word and the
// word after that.
struct Directive {
  std::size_t next;
  std::string word;
  std::string argument;
};

class Checker {
public:
  Checker(const std::string &text, const std::string &entryPoint, bool macros,
          GlobalNames &names)
      : m_s(text), m_entry(entryPoint), m_macros(macros), m_names(names) {
    Split(Tokenize(text));
    MatchBrackets();
  }

  std::vector<std::pair<int, std::string>> Run() {
    std::size_t i = 0;
    while (i < Size())
      i = Statement(i);
    CheckNestedFunctions();
    CheckIncrements();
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

  void Split(const std::vector<Token> &tokens);
  void MatchBrackets();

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
  void CheckParameters(std::size_t open, std::size_t close);
  void CheckNestedFunctions();
  void CheckIncrements();
  bool IsPlainVariable(std::size_t first, std::size_t last) const;
  void Declare(std::size_t name, const std::string &what);
  void Error(std::size_t i, std::string message) {
    m_errors.emplace_back(m_line[i < Size() ? i : Size() - 1],
                          std::move(message));
  }

  const std::string &m_s;
  const std::string m_entry;
  const bool m_macros; // the compilation defines macros
  bool m_directives = false;
  GlobalNames &m_names;
  std::vector<Token> m_t;     // the code tokens, without directives
  std::vector<int> m_line;    // of each code token
  std::vector<bool> m_hidden; // under a preprocessor condition
  std::vector<std::size_t> m_match;
  std::vector<std::size_t> m_opening; // of each closing bracket
  std::vector<int> m_braces;          // braces open at each token
  std::vector<std::pair<int, std::string>> m_errors;
};

// Keeps the code tokens with their lines, and marks those a preprocessor
// condition holds; an include guard around the whole text holds none.
void Checker::Split(const std::vector<Token> &tokens) {
  std::vector<Directive> directives;
  std::vector<std::size_t> depthChanges; // code tokens before each directive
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
      // The directive runs to the end of its line and of the lines its
      // backslashes continue.
      std::size_t end = m_s.find('\n', tokens[i].end);
      while (end != std::string::npos && end > 0 &&
             (m_s[end - 1] == '\\' ||
              (m_s[end - 1] == '\r' && end > 1 && m_s[end - 2] == '\\')))
        end = m_s.find('\n', end + 1);
      if (end == std::string::npos)
        end = m_s.size();
      Directive directive{m_t.size(), "", ""};
      std::size_t k = i + 1;
      for (int word = 0; k < tokens.size() && tokens[k].begin < end; ++k) {
        const std::string text =
            m_s.substr(tokens[k].begin, tokens[k].end - tokens[k].begin);
        if (word == 0)
          directive.word = text;
        else if (word == 1)
          directive.argument = text;
        ++word;
      }
      directives.push_back(directive);
      m_directives = true;
      i = k - 1;
      continue;
    }
    lineHasCode = true;
    m_t.push_back(tokens[i]);
    m_line.push_back(line);
  }

  // Conditions: the depth at each code token.
  const auto opens = [](const Directive &d) {
    return d.word == "if" || d.word == "ifdef" || d.word == "ifndef";
  };
  bool guard =
      directives.size() >= 3 && directives[0].next == 0 &&
      directives[0].word == "ifndef" && directives[1].word == "define" &&
      directives[1].argument == directives[0].argument &&
      directives.back().word == "endif" && directives.back().next == Size();
  int depth = 0;
  for (std::size_t d = 0; d < directives.size() && guard; ++d) {
    depth += opens(directives[d]) ? 1 : 0;
    depth -= directives[d].word == "endif" ? 1 : 0;
    if (depth == 0 && d + 1 < directives.size())
      guard = false; // the first condition ends before the text does
  }
  m_hidden.assign(Size(), false);
  depth = guard ? -1 : 0;
  std::size_t d = 0;
  for (std::size_t i = 0; i < Size(); ++i) {
    for (; d < directives.size() && directives[d].next <= i; ++d) {
      depth += opens(directives[d]) ? 1 : 0;
      depth -= directives[d].word == "endif" ? 1 : 0;
    }
    m_hidden[i] = depth > 0;
  }
}

void Checker::MatchBrackets() {
  m_match.assign(Size(), Size());
  m_opening.assign(Size(), Size());
  m_braces.assign(Size(), 0);
  std::vector<std::size_t> open;
  int braces = 0;
  for (std::size_t i = 0; i < Size(); ++i) {
    braces += Is(i, "{") ? 1 : Is(i, "}") ? -1 : 0;
    m_braces[i] = braces;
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
  if (Is(i, "struct"))
    return Structure(i);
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
    if (Is(k + 1, "{"))
      Declare(k, "a structure");
    ++k;
  }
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
  while (IsIdent(k)) {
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
  return Declarators(k, Flattened(type, k));
}

// The names declared from `i` on, of the type given, up to the `;`. Like
// glslang, takes a name that follows a declarator for the next declarator.
std::size_t Checker::Declarators(std::size_t i, const std::string &type) {
  std::size_t k = i;
  while (k < Size()) {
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
    if (!m_hidden[name])
      Error(name, "the brackets in the parameters of " + Text(name) +
                      " do not match");
    return Size();
  }
  if (!m_hidden[name])
    CheckArraySizes(name, open, close);
  const std::size_t k = Semantics(close + 1);
  if (!Is(k, "{")) {
    defined = false;
    return k;
  }
  if (!m_hidden[name] && Text(name) == m_entry)
    CheckParameters(open, close);
  return After(k);
}

// The array sizes in the parameters of a function: integers and names with
// arithmetic; glslang crashes on a size it cannot read.
void Checker::CheckArraySizes(std::size_t name, std::size_t open,
                              std::size_t close) {
  static const std::set<std::string> operators = {"+", "-", "*",  "/", "%",
                                                  "(", ")", "<<", ">>"};
  static const boost::regex integer("(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*");
  for (std::size_t k = open + 1; k < close; ++k) {
    if (!Is(k, "["))
      continue;
    bool readable = Match(k) < close && Match(k) > k + 1;
    for (std::size_t t = k + 1; readable && t < Match(k); ++t)
      readable = m_t[t].kind == TokenKind::Identifier ||
                 (m_t[t].kind == TokenKind::Number &&
                  boost::regex_match(Text(t), integer)) ||
                 operators.count(Text(t)) != 0;
    if (!readable) {
      Error(k, "an array size in the parameters of " + Text(name) +
                   " is not a constant expression");
      return;
    }
  }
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
      Declare(name, "a variable of type " + Flattened(type, name) +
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
  static const std::set<std::string> keywords = {
      "return",   "else",    "do", "case",  "default", "break",
      "continue", "discard", "if", "while", "for",     "switch"};
  for (std::size_t i = 1; i + 1 < Size(); ++i) {
    if (m_braces[i] <= 0 || m_hidden[i] || !IsIdent(i - 1) || !IsIdent(i) ||
        !Is(i + 1, "(") || keywords.count(Text(i - 1)) ||
        keywords.count(Text(i)))
      continue;
    if (Match(i + 1) >= Size() || Is(Semantics(Match(i + 1) + 1), "{")) {
      Error(i, "the function " + Text(i) +
                   " is defined inside the body of another");
      return;
    }
  }
}

// Increments and decrements after something that is not a variable:
// glslang crashes on them inside a binary expression. Refused are those
// after a literal, after a constructor, after brackets around more than a
// variable (not a function call's), and after a name the text uses nowhere
// else, when neither a directive nor a macro of the compilation can
// declare it.
void Checker::CheckIncrements() {
  std::map<std::string, int> uses;
  for (std::size_t i = 0; i < Size(); ++i)
    if (IsIdent(i))
      ++uses[Text(i)];
  // The global names declared const (the first name of each declaration);
  // a local constant may share its name with another function's variable.
  std::set<std::string> constants;
  for (std::size_t i = 0; i < Size(); ++i) {
    if (m_braces[i] != 0 || !Is(i, "const") || m_hidden[i])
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
    if ((!Is(i, "++") && !Is(i, "--")) || m_hidden[i])
      continue;
    const std::size_t p = i - 1;
    // A keyword before the operator is no operand: the operator is a
    // prefix one.
    const bool keyword = Is(p, "return") || Is(p, "else") || Is(p, "do");
    const bool operandAfter =
        keyword || (!IsIdent(p) && !Is(p, ")") && !Is(p, "]"));
    const std::size_t operand = operandAfter ? i + 1 : p;
    if (IsIdent(operand) && constants.count(Text(operand)) != 0 &&
        !(operand > 0 && Is(operand - 1, "."))) {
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
    } else if (IsIdent(p) && !keyword && !m_directives && !m_macros &&
               uses[Text(p)] == 1 && !m_names.count(Text(p)) &&
               !(p > 0 && Is(p - 1, "."))) {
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
  if (m_hidden[name])
    return;
  const auto [earlier, added] = m_names.emplace(Text(name), what);
  if (!added && earlier->second != what)
    Error(name, "redefinition of " + Text(name) + " as " + what +
                    ", declared before as " + earlier->second);
}

} // namespace

std::vector<std::pair<int, std::string>>
CheckGlobalDeclarations(const std::string &text, const std::string &entryPoint,
                        bool macros, GlobalNames &names) {
  return Checker(text, entryPoint, macros, names).Run();
}

} // namespace platform::hlsl
