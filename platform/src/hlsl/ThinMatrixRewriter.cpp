// ThinMatrixRewriter.cpp: matrices of one row or one column as the vectors
// they hold, with their uses, registers and signatures kept.
#include "platform/src/hlsl/ThinMatrixRewriter.h"

#include "platform/src/hlsl/HlslTokens.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <set>

namespace platform::hlsl {

namespace {

// Rewrites HLSL text so that matrices such as float3x1 and float1x4 become scalars, vectors or
// register arrays holding the same values. Run first lets Prescan gather structures, functions and
// macros, because a use may need facts that stand later in the text. PrepareEntry then wraps the
// entry point if its signature needs it, and Walk follows braces and scopes to rewrite
// declarations and uses. These steps only record edits against the original offsets, so token
// indexes stay valid until Assemble applies them. Constructs without a translation are reported as
// errors with a line; FindForeignThinUses separately checks another text for such names.
constexpr const char *kScalarWords[] = {
    "bool",   "int",        "uint",       "dword",    "half",     "float",
    "double", "min16float", "min10float", "min16int", "min12int", "min16uint"};

// The comparison is of the whole word, so "float3" is not a scalar word; ParseThinType and
// IsNumericTypeWord cut the digits off before they ask.
bool IsScalarWord(const std::string &word) {
  return std::find(std::begin(kScalarWords), std::end(kScalarWords), word) !=
         std::end(kScalarWords);
}

// A matrix of one row or one column: its rows, columns and scalar word.
struct Shape {
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  std::string base;

  // A 1x1 matrix counts as neither a row nor a column in the two tests below. Mul therefore keeps
  // its name for such an operand, and PrepareEntry does not split such a parameter.
  bool IsScalar() const { return rows == 1 && columns == 1; }
  bool IsRow() const { return rows == 1 && columns > 1; }
  bool IsColumn() const { return columns == 1 && rows > 1; }
  // One of the two counts is 1, so the larger is the number of values: 3 for 3x1, 4 for 1x4, 1 for
  // 1x1.
  std::uint32_t Length() const { return std::max(rows, columns); }
  // The scalar or vector that holds the matrix's values.
  std::string ValueType() const {
    // A 1x1 matrix gives the plain scalar "float", not "float1"; a float3x1 and a float1x3 both
    // give "float3".
    return Length() == 1 ? base : base + std::to_string(Length());
  }
  std::string Name() const {
    return base + std::to_string(rows) + "x" + std::to_string(columns);
  }
  // Only the counts change places. The values keep their order in the vector, which is why
  // Transpose can drop the call altogether.
  Shape Transposed() const { return {columns, rows, base}; }
  // The position of element (row, column) in the value; false for an
  // element the matrix does not have.
  bool Component(std::uint32_t row, std::uint32_t column,
                 std::uint32_t &index) const {
    // A float3x1 asked for column 1 is refused here. Without the test, element (0, 1) would
    // quietly become component 0; Postfix reports it instead.
    if (row >= rows || column >= columns)
      return false;
    // The index along the side that is not 1 is the position: element (2, 0) of a float3x1 is
    // component 2, and element (0, 3) of a float1x4 is component 3.
    index = rows == 1 ? column : row;
    return true;
  }
};

// "float3x1" and the like: matrices with one row or one column.
bool ParseThinType(const std::string &word, Shape &shape) {
  // The word is read from its end, since scalar words may hold digits themselves: "min16float3x1"
  // gives rows 3, columns 1 and the base "min16float". The length test keeps n - 3 within the
  // word.
  const std::size_t n = word.size();
  if (n < 4 || word[n - 2] != 'x')
    return false;
  const char r = word[n - 3];
  const char c = word[n - 1];
  // One side has to be 1, so float3x3 and other full matrices are refused here and stay as they
  // are in the text.
  if (r < '1' || r > '4' || c < '1' || c > '4' || (r != '1' && c != '1'))
    return false;
  const std::string base = word.substr(0, n - 3);
  if (!IsScalarWord(base))
    return false;
  shape = {static_cast<std::uint32_t>(r - '0'),
           static_cast<std::uint32_t>(c - '0'), base};
  return true;
}

// The integer scalar types, whose matrices glslang cannot multiply.
bool IsIntegerWord(const std::string &word) {
  static const std::set<std::string> words = {
      "int", "uint", "dword", "min16int", "min12int", "min16uint"};
  return words.count(word) != 0;
}

// Scalars, vectors and matrices of every size: "float", "int3", "half4x4".
bool IsNumericTypeWord(const std::string &word) {
  // Cuts off either a "RxC" ending or one digit and looks up what is left: "half4x4" gives "half",
  // "int3" gives "int", and "min16float" ends in a letter and is looked up whole.
  std::string base = word;
  if (base.size() >= 3 && base[base.size() - 2] == 'x' &&
      std::isdigit(static_cast<unsigned char>(base.back())) &&
      std::isdigit(static_cast<unsigned char>(base[base.size() - 3])))
    base.resize(base.size() - 3);
  else if (!base.empty() &&
           std::isdigit(static_cast<unsigned char>(base.back())))
    base.pop_back();
  return IsScalarWord(base);
}

// Elements (row, column) of a matrix swizzle ("_m20_m21", "_31"), zero
// based; empty when the word is none.
std::vector<std::pair<std::uint32_t, std::uint32_t>>
ParseMatrixSwizzle(const std::string &word) {
  // Two spellings are read: "_m20" counts from zero and takes four characters, "_31" counts from
  // one and takes three, and both give (2, 0). One word cannot mix them, and it holds at most four
  // elements, hence the limits of 16 and 12 characters.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  // The second character decides the spelling. The length is tested first so that word[1] exists.
  if (word.size() >= 4 && word[1] == 'm') {
    if (word.size() % 4 != 0 || word.size() > 16)
      return {};
    for (std::size_t i = 0; i < word.size(); i += 4) {
      if (word[i] != '_' || word[i + 1] != 'm' || word[i + 2] < '0' ||
          word[i + 2] > '3' || word[i + 3] < '0' || word[i + 3] > '3')
        return {};
      out.emplace_back(word[i + 2] - '0', word[i + 3] - '0');
    }
    return out;
  }
  if (word.empty() || word.size() % 3 != 0 || word.size() > 12)
    return {};
  for (std::size_t i = 0; i < word.size(); i += 3) {
    if (word[i] != '_' || word[i + 1] < '1' || word[i + 1] > '4' ||
        word[i + 2] < '1' || word[i + 2] > '4')
      return {};
    out.emplace_back(word[i + 1] - '1', word[i + 2] - '1');
  }
  return out;
}

// Words that a vector swizzle could be ("xy", "rgba").
bool IsSwizzleWord(const std::string &word) {
  // ResolveMembers asks this of member names: after a dot, a member called "x" could not be told
  // from the swizzle of a vector. Letters of the two sets do not mix, so "xg" is no swizzle.
  if (word.empty() || word.size() > 4)
    return false;
  const bool xyzw = word.find_first_not_of("xyzw") == std::string::npos;
  const bool rgba = word.find_first_not_of("rgba") == std::string::npos;
  return xyzw || rgba;
}

// Components must be below 4, as Shape::Component gives them; 2 and 0 become "zx".
std::string Letters(const std::vector<std::uint32_t> &components) {
  std::string out;
  for (std::uint32_t c : components)
    out += "xyzw"[c];
  return out;
}

// How a matrix is held.
enum class Storage {
  Value,    // a scalar or a vector: locals, parameters, members
  Register, // one register of a constant buffer: an array of one vector
  Elements, // one register per value: an array of scalars
};

// Constant buffers give a matrix one register per column (per row when row
// major); one register holds the vector, several one value each.
Storage RegisterStorage(const Shape &shape, bool rowMajor) {
  // A float3x1 has one column and so takes one register, but three when row_major. A float1x4
  // takes four registers, but one when row_major. A 1x1 takes one either way.
  const std::uint32_t registers = rowMajor ? shape.rows : shape.columns;
  return registers == 1 ? Storage::Register : Storage::Elements;
}

// What a use of a name needs to be rewritten. Lookup hands it out for variables, and Member holds
// it for members of structures.
struct Variable {
  Shape shape;
  Storage storage = Storage::Value;
  // Subscripts that select an element of an array of matrices first.
  std::uint32_t arrayRank = 0;
};

// A member name of the structures: the matrix it is, unless the name is
// used for other types too.
struct Member {
  // Meaningful only while thin is set; ResolveMembers keeps the first declaration it meets and
  // compares the later ones with it.
  Variable variable;
  bool thin = false;    // declared as such a matrix in some structure
  bool nonThin = false; // declared with another type in some structure
  // Set when declarations of this name disagree in shape, storage or array rank, when another type
  // uses it too, or when it reads like a swizzle. The walk then reports a use, since it does not
  // know which structure stands before the dot.
  bool ambiguous = false;
};

// A member as Prescan finds it, still without a storage: whether its structure lies in a constant
// buffer is settled only after the whole text has been scanned.
struct ThinMember {
  std::string name;
  Shape shape;
  bool rowMajor = false;
  std::uint32_t arrayRank = 0;
};

struct StructureInfo {
  std::vector<ThinMember> thinMembers;
  // The type words of members of any type, through which ResolveMembers carries the mark of a
  // buffered structure on to the structures nested in it.
  std::vector<std::string> memberTypes;
};

// What a brace opens.
enum class Block { Global, Structure, Buffer, Function, Statement };

// One entry per open brace, plus the global one at the bottom. The name is set for structures
// alone, where DeclareThin looks up whether the structure is buffered.
struct Context {
  Block block;
  std::string structure;
};

// The shape of an expression, as far as the tokens tell.
struct Classification {
  // Unknown means that such a matrix occurs in the expression but the shape of the result cannot
  // be told. Mul, Transpose and AfterClose report it where a guess could change the meaning.
  enum Kind { NotThin, Thin, Unknown } kind = NotThin;
  Shape shape;
};

// One object rewrites one text, once: Run moves the result out at its end. The text is held by
// reference and has to outlive the object.
class ThinRewriter {
public:
  ThinRewriter(const std::string &text, const std::string &entry)
      : m_s(text), m_t(Tokenize(text)), m_entry(entry) {
    MatchBrackets();
    MarkLines();
  }

  ThinMatrixResult Run();

private:
  // Replaces the characters from begin up to, not including, end of the original text; equal
  // offsets make an insertion. Among edits with the same begin the lower order is written first:
  // -2 for helpers, -1 for insertions, 0 for replacements.
  struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string text;
    int order;
  };
  using Names = std::map<std::string, std::optional<Variable>>;
  struct Scope {
    int depth;
    // An entry without a value records a declaration of another type. It ends the search in
    // Lookup, so that it hides a matrix of the same name further out.
    Names names;
  };

  std::size_t Size() const { return m_t.size(); }
  // Gives an empty string past the last token, so that callers can look ahead without a test of
  // their own.
  std::string Text(std::size_t i) const {
    return i < m_t.size() ? m_s.substr(m_t[i].begin, m_t[i].end - m_t[i].begin)
                          : std::string();
  }
  // Compares the whole token and gives false for any index out of range. That includes the wrapped
  // value of i - 1 when i is 0.
  bool Is(std::size_t i, const char *text) const {
    return i < m_t.size() &&
           m_s.compare(m_t[i].begin, m_t[i].end - m_t[i].begin, text) == 0;
  }
  bool IsIdent(std::size_t i) const {
    return i < m_t.size() && m_t[i].kind == TokenKind::Identifier;
  }
  // The bracket matching the one at `i` (either direction); Size() when
  // there is none.
  std::size_t Match(std::size_t i) const {
    return i < m_match.size() ? m_match[i] : Size();
  }
  bool IsMemberAccess(std::size_t i) const {
    return i > 0 && (Is(i - 1, ".") || Is(i - 1, "->"));
  }
  int Line(std::size_t i) const { return i < m_line.size() ? m_line[i] : 0; }

  // Both tokens belong to the range, and so does what stands between them, line breaks included.
  // An empty text deletes the range.
  void Replace(std::size_t first, std::size_t last, std::string text,
               int order = 0) {
    m_edits.push_back(
        {m_t[first].begin, m_t[last].end, std::move(text), order});
  }
  // Inserted text goes before a replacement that starts where it is.
  void InsertAfter(std::size_t i, std::string text) {
    m_edits.push_back({m_t[i].end, m_t[i].end, std::move(text), -1});
  }
  void Error(std::size_t i, std::string message) {
    m_errors.emplace_back(Line(i), std::move(message));
  }

  void MatchBrackets();
  void MarkLines();
  void Prescan();
  void ScanDeclarations(std::size_t start, const std::string &structure,
                        bool buffer);
  void ResolveMembers();
  void PrepareEntry();
  void Walk();

  std::vector<std::size_t> DeclaratorNames(std::size_t first) const;
  std::uint32_t ArrayRank(std::size_t name) const;
  const Variable *Lookup(const std::string &name) const;
  void Declare(const std::string &name, std::optional<Variable> variable);
  bool InParameterList() const;

  void ThinType(std::size_t i, const Shape &shape);
  Storage DeclareThin(std::size_t type, const Shape &shape, std::size_t name,
                      bool rowMajor, bool isStatic, bool isUniform);
  bool InEntryParameters() const;
  void ScanMacros();
  void NonThinDeclaration(std::size_t i);
  void Use(std::size_t i, const Variable &variable, bool member);
  void Postfix(std::size_t head, std::size_t j, const Shape &shape,
               Storage storage, bool member, const std::string &name);
  bool MemberBase(std::size_t member, std::size_t &from, std::string &text,
                  std::string &breaks) const;
  void AfterClose(std::size_t close);
  void Mul(std::size_t i);
  void AddMulHelpers(const std::string &base, std::uint32_t n,
                     bool rightColumn);
  void Transpose(std::size_t i);
  Classification Classify(std::size_t begin, std::size_t end,
                          int depth = 0) const;
  bool MentionsThin(std::size_t i) const;
  std::vector<std::pair<std::size_t, std::size_t>>
  Arguments(std::size_t open) const;

  std::string Assemble();

  // A reference, not a copy: token offsets and edits refer to this string until Assemble has built
  // the output.
  const std::string &m_s;
  std::vector<Token> m_t;
  std::string m_entry;
  // The partner of each bracket, recorded in both directions; Size() for tokens that have none,
  // which callers test before they jump.
  std::vector<std::size_t> m_match;
  std::vector<int> m_line;
  std::vector<bool> m_directive; // the token is on a preprocessor line

  // From the prescan.
  std::map<std::string, StructureInfo> m_structures;
  std::set<std::string> m_buffered; // structures held by constant buffers
  // Keyed by the member's name alone, because the walk does not work out the type of the
  // expression before a dot. Members of the same name in several structures share one entry.
  std::map<std::string, Member> m_members;
  std::map<std::string, Shape> m_functions;
  std::map<std::string, Shape> m_macros; // standing for a constructed value
  bool m_packPragma = false;

  // The walk.
  std::vector<Context> m_contexts{{Block::Global, ""}};
  // The first scope is the global one. The walk does not pop it, and Run reads the global names
  // from it at the end.
  std::vector<Scope> m_scopes{{0, {}}};
  // Parameters are met before the brace of their function. They wait here and become the scope of
  // the body, or are dropped at the semicolon of a prototype.
  Names m_pendingParameters;
  std::vector<std::pair<std::size_t, bool>> m_parens; // '(' and whether params
  // Names already handled with their declaration. The walk comes to these tokens later and must
  // not rewrite them as uses.
  std::set<std::size_t> m_declared; // name tokens of declarations
  // The first token of the current top-level declaration. Helpers are inserted before it, since
  // they have to stand before the function that calls them.
  std::size_t m_declarationStart = 0;
  bool m_atDeclarationStart = true;

  std::vector<Edit> m_edits;
  // The text of each helper is its key, so a product that occurs many times defines its helper
  // once.
  std::set<std::string> m_helpers;
  // The largest value stands for no helper yet; each product that needs one lowers this to its own
  // declaration, so that the earliest caller decides the place.
  std::size_t m_helperAt = static_cast<std::size_t>(-1);
  std::string m_appendix;
  ThinMatrixResult m_result;
  // Another name for the errors in m_result. It is declared after m_result so that it binds to an
  // object already constructed, and nothing may be reported through it once Run has moved the
  // result out.
  std::vector<std::pair<int, std::string>> &m_errors = m_result.errors;
};

// Pairs brackets with a stack of open ones. A closer of the wrong kind leaves the stack as it is:
// in "( ] )" the "]" gets no partner and the ")" still pairs with the "(".
void ThinRewriter::MatchBrackets() {
  // Size() is no token's index and so marks a bracket without a partner.
  m_match.assign(Size(), Size());
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < Size(); ++i) {
    if (m_t[i].kind != TokenKind::Punct)
      continue;
    const char c = m_s[m_t[i].begin];
    if (m_t[i].end - m_t[i].begin != 1)
      continue;
    if (c == '(' || c == '[' || c == '{') {
      open.push_back(i);
      continue;
    }
    if (c != ')' && c != ']' && c != '}')
      continue;
    const char expected = c == ')' ? '(' : c == ']' ? '[' : '{';
    // An unmatched closer ends nothing; a mismatched one closes nothing.
    if (!open.empty() && m_s[m_t[open.back()].begin] == expected) {
      m_match[i] = open.back();
      m_match[open.back()] = i;
      open.pop_back();
    }
  }
}

// Gives each token its line, counted from 1, and tells whether it lies on a preprocessor line. The
// walk leaves identifiers on such lines alone, and ScanMacros looks at nothing else.
void ThinRewriter::MarkLines() {
  m_line.resize(Size());
  m_directive.resize(Size());
  int line = 1;
  std::size_t pos = 0;
  bool directive = false;
  // The last line known to belong to a directive; 0 before the first, which no token's line can
  // be.
  int directiveLine = 0;
  for (std::size_t i = 0; i < Size(); ++i) {
    for (; pos < m_t[i].begin; ++pos)
      if (m_s[pos] == '\n')
        ++line;
    // Only the first token of a line decides whether the line is a directive; the others take over
    // its answer.
    const bool first = i == 0 || m_line[i - 1] != line;
    if (first)
      directive = Is(i, "#");
    // A directive continues over lines ending in a backslash.
    if (first && !directive && directiveLine != 0 &&
        line == directiveLine + 1) {
      const std::size_t lineStart = m_s.rfind('\n', m_t[i].begin);
      if (lineStart != std::string::npos && lineStart > 0 &&
          m_s[lineStart - 1] == '\\')
        directive = true;
    }
    // Continued lines are recorded as well, so that a third line is recognised through the second
    // one.
    if (directive)
      directiveLine = line;
    m_line[i] = line;
    m_directive[i] = directive;
  }
}

// Counts the brackets directly after the name: 2 for "M[2][4]", 0 for "M". An unclosed bracket
// ends the count.
std::uint32_t ThinRewriter::ArrayRank(std::size_t name) const {
  std::uint32_t rank = 0;
  std::size_t j = name + 1;
  while (Is(j, "[") && Match(j) < Size()) {
    ++rank;
    j = Match(j) + 1;
  }
  return rank;
}

// The name tokens of one statement: for "float3x1 A, B[2], C = v;" it gives A, B and C. The first
// is taken as given, the others are found after commas outside brackets.
std::vector<std::size_t>
ThinRewriter::DeclaratorNames(std::size_t first) const {
  std::vector<std::size_t> names{first};
  std::size_t k = first + 1;
  while (k < Size()) {
    // Commas within array sizes, calls and initializer lists separate no declarators, so the whole
    // bracket is jumped over.
    if (Is(k, "[") || Is(k, "(") || Is(k, "{")) {
      if (Match(k) >= Size())
        break;
      k = Match(k) + 1;
      continue;
    }
    if (Is(k, ";") || Is(k, ")") || Is(k, "}") || Is(k, "]"))
      break;
    if (Is(k, ",")) {
      // A further declarator is a name followed by what may end or continue it. In "float3x1 a,
      // float3x1 b" the comma is followed by a type and then another name, so the list ends there.
      if (IsIdent(k + 1) &&
          (Is(k + 2, ";") || Is(k + 2, ",") || Is(k + 2, "=") ||
           Is(k + 2, "[") || Is(k + 2, ":"))) {
        names.push_back(k + 1);
        k += 2;
        continue;
      }
      break;
    }
    ++k;
  }
  return names;
}

// Declarations of a structure's or constant buffer's body, one statement
// after the other from `start` (the first token after the brace).
void ThinRewriter::ScanDeclarations(std::size_t start,
                                    const std::string &structure, bool buffer) {
  // The caller passes the token after an opening brace that has a partner, so this is the closing
  // one. An empty structure name stands for a constant buffer, whose variables are global names
  // and not members.
  const std::size_t close = Match(start - 1);
  std::size_t i = start;
  while (i < close && i < Size()) {
    bool rowMajor = false;
    while (IsIdent(i) && IsDeclarationModifier(Text(i))) {
      rowMajor = rowMajor || Is(i, "row_major");
      ++i;
    }
    if (Is(i, "struct")) {
      // A nested declaration: skip it.
      while (i < close && !Is(i, ";")) {
        if (Is(i, "{") && Match(i) < Size())
          i = Match(i);
        ++i;
      }
      ++i;
      continue;
    }
    const std::size_t type = i;
    if (!IsIdent(type)) {
      ++i;
      continue;
    }
    // Relies on the structure having been scanned already, which holds because HLSL wants a type
    // declared before its use.
    if (buffer && m_structures.count(Text(type)))
      m_buffered.insert(Text(type));
    Shape shape;
    const bool thin = ParseThinType(Text(type), shape);
    // Members are recorded by name for both kinds of type: a name that is such a matrix here and
    // something else in another structure has to be found out by ResolveMembers.
    if (IsIdent(type + 1) && !structure.empty()) {
      StructureInfo &info = m_structures[structure];
      info.memberTypes.push_back(Text(type));
      for (std::size_t name : DeclaratorNames(type + 1)) {
        if (!thin) {
          m_members[Text(name)].nonThin = true;
          continue;
        }
        const ThinMember thinMember{Text(name), shape, rowMajor,
                                    ArrayRank(name)};
        info.thinMembers.push_back(thinMember);
      }
    }
    // Goes on to the semicolon of the statement. Brackets are jumped over, so that a semicolon
    // inside them does not end it.
    while (i < close && !Is(i, ";")) {
      if ((Is(i, "{") || Is(i, "(") || Is(i, "[")) && Match(i) < Size())
        i = Match(i);
      ++i;
    }
    ++i;
  }
}

// Object-like macros that stand for a constructed matrix with one row or
// one column ("#define E float3x1(1,2,3)", as the engine writes constant
// values): the constructor becomes the vector's, and the uses of the macro
// are rewritten like those of a value of the matrix. Other macros with
// such matrices cannot be translated.
void ThinRewriter::ScanMacros() {
  for (std::size_t i = 0; i + 2 < Size(); ++i) {
    const bool lineStart = i == 0 || Line(i - 1) != Line(i);
    if (!m_directive[i] || !lineStart || !Is(i, "#") || !Is(i + 1, "define") ||
        !IsIdent(i + 2))
      continue;
    const std::size_t name = i + 2;
    // Finds the first token after the directive. A "#" that starts a new line ends it too, because
    // two directives on neighbouring lines would otherwise run together.
    std::size_t end = name + 1;
    while (end < Size() && m_directive[end] &&
           !(Is(end, "#") && Line(end) != Line(end - 1)))
      ++end;
    std::vector<std::size_t> thin;
    for (std::size_t k = name + 1; k < end; ++k) {
      Shape shape;
      if (IsIdent(k) && (ParseThinType(Text(k), shape) ||
                         (Is(k, "matrix") && Is(k + 1, "<"))))
        thin.push_back(k);
    }
    i = end - 1;
    if (thin.empty())
      continue;
    // The parenthesis of a function-like macro touches the name: "E(x)" has parameters, while "E
    // (x)" is an object whose value starts with a parenthesis.
    const bool functionLike =
        Is(name + 1, "(") && m_t[name + 1].begin == m_t[name].end;
    const std::size_t type = name + 1;
    Shape shape;
    // The value must be one constructor call from its first token to its last. "#define E
    // float3x1(1,2,3)" passes and becomes "float3(1,2,3)"; with "*2" behind it the closing
    // parenthesis would not be the last token, and the macro is reported.
    if (!functionLike && thin.size() == 1 && thin[0] == type &&
        ParseThinType(Text(type), shape) && Is(type + 1, "(") &&
        Match(type + 1) == end - 1) {
      m_macros[Text(name)] = shape;
      Replace(type, type, shape.ValueType());
      continue;
    }
    Error(name, "the macro " + Text(name) +
                    " with a matrix with one row or one column cannot be "
                    "translated; only a macro that constructs one value of "
                    "it can");
  }
}

// Collects what has to be known before the first use is rewritten. How a structure's members are
// held, for instance, depends on a constant buffer that may come long after the structure.
void ThinRewriter::Prescan() {
  ScanMacros();
  for (std::size_t i = 0; i < Size(); ++i) {
    if (Is(i, "#") && Is(i + 1, "pragma") && Is(i + 2, "pack_matrix"))
      m_packPragma = true;
    if (Is(i, "struct") && IsIdent(i + 1)) {
      std::size_t open = i + 2;
      // "struct S : base" is not HLSL 5; only "struct S {".
      if (Is(open, "{") && Match(open) < Size()) {
        // Creates the entry even for a structure without members of interest, since the keys of
        // this map also tell which words are names of structures.
        m_structures[Text(i + 1)];
        ScanDeclarations(open + 1, Text(i + 1), false);
      }
      // Goes on with the next token instead of jumping over the body, so that a structure declared
      // inside another is scanned in its turn.
      continue;
    }
    if ((Is(i, "cbuffer") || Is(i, "tbuffer")) && IsIdent(i + 1)) {
      std::size_t open = i + 2;
      // Steps over a register binding between the buffer's name and its brace.
      while (open < Size() && !Is(open, "{") && !Is(open, ";"))
        ++open;
      if (Is(open, "{") && Match(open) < Size())
        ScanDeclarations(open + 1, "", true);
      continue;
    }
    Shape shape;
    // A type, a name and a parenthesis: a function that returns such a matrix, whose calls
    // Classify then recognises. A constructor has no name after the type and does not match.
    if (IsIdent(i) && ParseThinType(Text(i), shape) && IsIdent(i + 1) &&
        Is(i + 2, "(") && !IsMemberAccess(i))
      m_functions[Text(i + 1)] = shape;
  }
  // Loose global uniforms of structure type sit in a constant buffer too.
  int depth = 0;
  bool statementStart = true;
  for (std::size_t i = 0; i < Size(); ++i) {
    if (Is(i, "{"))
      ++depth;
    if (Is(i, "}"))
      --depth;
    if (depth != 0 || m_directive[i]) {
      statementStart = depth == 0 && Is(i, "}");
      continue;
    }
    if (Is(i, ";")) {
      statementStart = true;
      continue;
    }
    if (!statementStart)
      continue;
    statementStart = false;
    std::size_t k = i;
    bool isStatic = false;
    // Static and groupshared variables do not lie in constant buffers, so they do not mark their
    // structure as buffered.
    while (IsIdent(k) && IsDeclarationModifier(Text(k))) {
      isStatic = isStatic || Is(k, "static") || Is(k, "groupshared");
      ++k;
    }
    if (!isStatic && m_structures.count(Text(k)) && IsIdent(k + 1) &&
        !Is(k + 2, "("))
      m_buffered.insert(Text(k));
  }
  // Runs last, when the set of structures held directly by buffers is complete.
  ResolveMembers();
}

void ThinRewriter::ResolveMembers() {
  // Structures inside buffered structures are buffered too.
  for (bool grown = true; grown;) {
    grown = false;
    // Walks a copy, because the loop adds to the set itself. If a buffer holds A, A holds B and B
    // holds C, the first pass adds B, the second adds C, and the third finds nothing new and ends
    // the loop.
    for (const std::string &name : std::set<std::string>(m_buffered))
      for (const std::string &type : m_structures[name].memberTypes)
        if (m_structures.count(type) && m_buffered.insert(type).second)
          grown = true;
  }
  for (const auto &[name, info] : m_structures)
    for (const ThinMember &thin : info.thinMembers) {
      Variable variable;
      variable.shape = thin.shape;
      variable.arrayRank = thin.arrayRank;
      // The layout belongs to the structure and not to the variable: once a buffer holds the
      // structure, its locals and parameters hold the member in the same array form, and uses are
      // rewritten alike.
      variable.storage = m_buffered.count(name)
                             ? RegisterStorage(thin.shape, thin.rowMajor)
                             : Storage::Value;
      Member &member = m_members[thin.name];
      // Two members of the same name are interchangeable only if a use of either would be
      // rewritten to the same text, which depends on these three values.
      const bool same = member.variable.shape.Name() == variable.shape.Name() &&
                        member.variable.storage == variable.storage &&
                        member.variable.arrayRank == variable.arrayRank;
      if (member.thin && !same)
        member.ambiguous = true;
      if (!member.thin)
        member.variable = variable;
      member.thin = true;
      // Keeps the original rows, columns and order under "Structure.member", which the rewritten
      // text no longer shows.
      m_result.declarations[name + "." + thin.name] = {
          thin.shape.rows, thin.shape.columns, thin.rowMajor,
          thin.arrayRank > 0};
    }
  for (auto &[name, member] : m_members)
    if (member.thin && (member.nonThin || IsSwizzleWord(name)))
      member.ambiguous = true;
}

// Searches from the innermost scope outwards and stops at the first entry of the name. With
// "float3 M" declared inside a function, a global float3x1 M is not found there, and uses of M
// stay as written.
const Variable *ThinRewriter::Lookup(const std::string &name) const {
  for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
    const auto found = scope->names.find(name);
    if (found != scope->names.end())
      return found->second ? &*found->second : nullptr;
  }
  return nullptr;
}

bool ThinRewriter::InParameterList() const {
  return !m_parens.empty() && m_parens.back().second;
}

void ThinRewriter::Declare(const std::string &name,
                           std::optional<Variable> variable) {
  // The scope of the function does not exist yet while its parameters are read; Walk hands them
  // over at the opening brace.
  if (InParameterList())
    m_pendingParameters[name] = std::move(variable);
  else if (m_contexts.back().block == Block::Buffer)
    m_scopes.front().names[name] = std::move(variable); // buffers are global
  else
    m_scopes.back().names[name] = std::move(variable);
}

// The entry point keeps its name on a new function that passes each row of
// a one-column matrix in a parameter of its own.
void ThinRewriter::PrepareEntry() {
  if (m_entry.empty())
    return;
  int depth = 0;
  for (std::size_t i = 0; i < Size(); ++i) {
    if (Is(i, "{"))
      ++depth;
    if (Is(i, "}"))
      --depth;
    // A definition or prototype at the top level: the name stands after a return type and before a
    // parenthesis. Calls lie inside function bodies, where the depth is not 0.
    if (depth != 0 || Text(i) != m_entry || !Is(i + 1, "(") || i == 0 ||
        !IsIdent(i - 1) || IsMemberAccess(i))
      continue;
    const std::size_t close = Match(i + 1);
    if (close >= Size())
      return;
    std::size_t body = close + 1;
    std::string returnSemantic;
    if (Is(body, ":") && IsIdent(body + 1)) {
      returnSemantic = Text(body + 1);
      body += 2;
    }
    if (!Is(body, "{"))
      continue; // a prototype

    // The return type: the tokens between the declaration's start and the
    // name, without attributes.
    std::size_t start = i - 1;
    while (start > 0 && IsIdent(start - 1) && !m_directive[start - 1] &&
           IsDeclarationModifier(Text(start - 1)))
      --start;
    // Attributes stand before the return type, so they would stay on the renamed inner function
    // while the new entry point had none. That is reported below if a parameter has to be split.
    const bool attributes = start > 0 && Is(start - 1, "]");
    const std::string returnType = Text(i - 1);
    Shape returnShape;
    const bool thinReturn = ParseThinType(returnType, returnShape);
    // The rows of a column are passed in separate parameters, each with a semantic of its own,
    // which a single return value cannot do.
    if (thinReturn && returnShape.IsColumn() && !returnSemantic.empty()) {
      Error(i, "the entry point " + m_entry +
                   " returns the one-column matrix " + returnShape.Name() +
                   " with a semantic; return it in an out parameter instead");
      return;
    }

    struct Parameter {
      std::vector<std::string> modifiers;
      std::string type;
      std::string name;
      std::string semantic;
      // Set for a one-column matrix that becomes one parameter per row in the new function; the
      // others are passed on through their text.
      bool split = false;
      Shape shape;
      std::string text; // for parameters passed on unchanged
    };
    std::vector<Parameter> parameters;
    bool split = false;
    for (const auto &[begin, end] : Arguments(i + 1)) {
      Parameter p;
      std::size_t k = begin;
      while (k < end && IsIdent(k) && IsDeclarationModifier(Text(k)))
        p.modifiers.push_back(Text(k++));
      // Leaves the entry point as it is, without an error, when the parameter does not begin like
      // one.
      if (k >= end || !IsIdent(k))
        return; // not a parameter list the rewriter understands
      p.type = Text(k);
      std::size_t name = k + 1;
      if (Is(name, "<")) {
        // A template parameter (TriangleStream<S>): check its argument.
        std::size_t m = name;
        while (m < end && !Is(m, ">"))
          ++m;
        for (std::size_t a = name + 1; a < m; ++a) {
          const auto s = m_structures.find(Text(a));
          if (s == m_structures.end())
            continue;
          for (const ThinMember &t : s->second.thinMembers)
            if (t.shape.IsColumn())
              Error(a, "the structure " + Text(a) + " in the signature of " +
                           m_entry + " has the one-column matrix member " +
                           t.name + " (" + t.shape.Name() +
                           "), whose registers cannot be translated");
        }
        name = m + 1;
      }
      if (!IsIdent(name))
        return;
      p.name = Text(name);
      std::size_t after = name + 1;
      const bool arrayed = Is(after, "[");
      while (Is(after, "[") && Match(after) < Size())
        after = Match(after) + 1;
      if (Is(after, ":") && IsIdent(after + 1))
        p.semantic = Text(after + 1);
      const auto s = m_structures.find(p.type);
      if (s != m_structures.end())
        for (const ThinMember &t : s->second.thinMembers)
          if (t.shape.IsColumn())
            Error(k, "the structure " + p.type + " in the signature of " +
                         m_entry + " has the one-column matrix member " +
                         t.name + " (" + t.shape.Name() +
                         "), whose registers cannot be translated");
      const bool uniform = std::find(p.modifiers.begin(), p.modifiers.end(),
                                     "uniform") != p.modifiers.end();
      // A uniform parameter lies in a constant buffer, not the signature.
      if (ParseThinType(p.type, p.shape) && p.shape.IsColumn() && !uniform) {
        // Semantics do not depend on case in HLSL, so the prefix SV_ is looked for in an
        // upper-case copy.
        std::string upper = p.semantic;
        for (char &c : upper)
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The rows get the semantic with rising numbers. Without a semantic there is nothing to
        // number, a system value cannot be numbered that way, and an array would need its own
        // numbering.
        if (p.semantic.empty() || arrayed || upper.rfind("SV_", 0) == 0) {
          Error(k, "the one-column matrix parameter " + p.name + " (" +
                       p.shape.Name() + ") of " + m_entry +
                       " needs a semantic that is not a system value, and "
                       "cannot be an array");
          return;
        }
        p.split = true;
        split = true;
      }
      // Passed on unchanged: the tokens up to a default value, thin types
      // as their vectors; a uniform one in the registers of a constant
      // buffer, as the walk declares it.
      for (std::size_t t = begin; t < end && !Is(t, "="); ++t) {
        Shape shape;
        std::string word = Text(t);
        if (IsIdent(t) && ParseThinType(word, shape)) {
          const bool rowMajor =
              std::find(p.modifiers.begin(), p.modifiers.end(), "row_major") !=
              p.modifiers.end();
          // A uniform "float1x4 M" takes four registers and becomes "float M[4]", while "float3x1
          // M" takes one and becomes "float3 M[1]". This has to agree with DeclareThin, which
          // writes the parameter of the inner function that receives it.
          word =
              uniform && RegisterStorage(shape, rowMajor) == Storage::Elements
                  ? shape.base
                  : shape.ValueType();
        }
        p.text += (p.text.empty() ? "" : " ") + word;
        Shape declared;
        if (t == name && uniform && !arrayed &&
            ParseThinType(p.type, declared)) {
          const bool rowMajor =
              std::find(p.modifiers.begin(), p.modifiers.end(), "row_major") !=
              p.modifiers.end();
          p.text += RegisterStorage(declared, rowMajor) == Storage::Elements
                        ? "[" + std::to_string(declared.Length()) + "]"
                        : "[1]";
        }
      }
      parameters.push_back(std::move(p));
    }
    // Without a one-column matrix among the parameters the vectors keep the signature as it is,
    // and no wrapper is written.
    if (!split)
      return;
    if (attributes) {
      Error(i, "the entry point " + m_entry +
                   " has attributes and a one-column matrix in its "
                   "signature, which cannot be translated");
      return;
    }

    const std::string inner = m_entry + "_gvThin";
    // Renames the definition only; the function in the appendix takes over the original name, by
    // which the entry point is found.
    Replace(i, i, inner);
    // The four parts of the new function: its parameters, the vectors built from the row
    // parameters, what is passed to the inner function, and the assignments that bring output rows
    // back after the call.
    std::string signature, locals, arguments, copies;
    for (const Parameter &p : parameters) {
      if (!arguments.empty())
        arguments += ",";
      arguments += p.name;
      if (!p.split) {
        signature += (signature.empty() ? "" : ",") + p.text;
        continue;
      }
      const bool out = std::find(p.modifiers.begin(), p.modifiers.end(),
                                 "out") != p.modifiers.end();
      const bool inout = std::find(p.modifiers.begin(), p.modifiers.end(),
                                   "inout") != p.modifiers.end();
      std::string modifiers;
      for (const std::string &m : p.modifiers)
        modifiers += m + " ";
      // Splits the semantic into name and number: "TEXCOORD2" gives "TEXCOORD" and 2, and a
      // semantic without digits starts at 0. Numbers of six or more digits are not converted,
      // which keeps stoul within its range.
      std::size_t digits = p.semantic.size();
      while (digits > 0 &&
             std::isdigit(static_cast<unsigned char>(p.semantic[digits - 1])))
        --digits;
      const std::string semanticName = p.semantic.substr(0, digits);
      const std::uint32_t first =
          digits < p.semantic.size() && p.semantic.size() - digits < 6
              ? static_cast<std::uint32_t>(
                    std::stoul(p.semantic.substr(digits)))
              : 0;
      std::string gathered;
      // One parameter per row: "float3x1 M : TEXCOORD2" becomes M_gvRow0 to M_gvRow2 with
      // TEXCOORD2, TEXCOORD3 and TEXCOORD4. For out and inout parameters the matching component is
      // copied back after the call.
      for (std::uint32_t r = 0; r < p.shape.rows; ++r) {
        const std::string part = p.name + "_gvRow" + std::to_string(r);
        signature += (signature.empty() ? "" : ",") + modifiers + p.shape.base +
                     " " + part + ":" + semanticName +
                     std::to_string(first + r);
        gathered += (r ? "," : "") + part;
        if (out || inout)
          copies += part + "=" + p.name + "[" + std::to_string(r) + "];";
      }
      locals += p.shape.ValueType() + " " + p.name + ";";
      // A parameter that is purely out has no value yet, so its rows must not be read before the
      // call.
      if (!out || inout)
        locals += p.name + "=" + p.shape.ValueType() + "(" + gathered + ");";
    }
    const std::string type = thinReturn ? returnShape.ValueType() : returnType;
    const bool returns = returnType != "void";
    // For "float4 main(float2x1 M:T):SV_Target" this gives "float4 main(float M_gvRow0:T0,float
    // M_gvRow1:T1):SV_Target{float2 M;M=float2(M_gvRow0,M_gvRow1);float4
    // gvResult=main_gvThin(M);return gvResult;}". The result is held in a variable so that output
    // rows can be copied between the call and the return. It goes after the end of the text, where
    // it moves no line.
    m_appendix = "\n" + type + " " + m_entry + "(" + signature + ")" +
                 (returnSemantic.empty() ? "" : ":" + returnSemantic) + "{" +
                 locals + (returns ? type + " gvResult=" : "") + inner + "(" +
                 arguments + ");" + copies +
                 (returns ? "return gvResult;" : "") + "}\n";
    return;
  }
}

// Token ranges of the arguments, each without its end token; none for "()" or an unclosed
// parenthesis. Brackets are jumped over, so "mul(f(a,b),c)" has two arguments.
std::vector<std::pair<std::size_t, std::size_t>>
ThinRewriter::Arguments(std::size_t open) const {
  std::vector<std::pair<std::size_t, std::size_t>> arguments;
  const std::size_t close = Match(open);
  if (close >= Size() || close == open + 1)
    return arguments;
  std::size_t begin = open + 1;
  for (std::size_t k = open + 1; k < close; ++k) {
    if ((Is(k, "(") || Is(k, "[") || Is(k, "{")) && Match(k) < close) {
      k = Match(k);
      continue;
    }
    if (Is(k, ",")) {
      arguments.emplace_back(begin, k);
      begin = k + 1;
    }
  }
  arguments.emplace_back(begin, close);
  return arguments;
}

// A cautious test of a single token: it tells that such a matrix may take part in an expression,
// not that the expression is one.
bool ThinRewriter::MentionsThin(std::size_t i) const {
  if (!IsIdent(i))
    return false;
  Shape shape;
  if (ParseThinType(Text(i), shape))
    return true;
  // A name after a dot is looked up among members alone; a variable that happens to have the same
  // name says nothing about it.
  if (IsMemberAccess(i)) {
    const auto member = m_members.find(Text(i));
    return member != m_members.end() && member->second.thin;
  }
  if (Is(i + 1, "(") && m_functions.count(Text(i)))
    return true;
  if (m_macros.count(Text(i)))
    return true;
  return Lookup(Text(i)) != nullptr;
}

// Recognises a few plain forms exactly: a variable with its subscripts, a macro, a constructor, a
// call and a transpose. Anything else that mentions such a matrix, for instance "A+B" or "s.M", is
// Unknown, and the rest is NotThin.
Classification ThinRewriter::Classify(std::size_t begin, std::size_t end,
                                      int depth) const {
  Classification result;
  // Strips parentheses that enclose the whole expression, as in "((M))". In "(a)*(b)" the first
  // one closes too early, so nothing is stripped.
  while (begin < end && Is(begin, "(") && Match(begin) == end - 1) {
    ++begin;
    --end;
  }
  if (begin >= end || end > Size())
    return result;
  // Bounds the recursion through nested transposes and answers Unknown beyond it.
  if (depth > 16)
    return {Classification::Unknown, {}};
  if (IsIdent(begin) && !IsMemberAccess(begin)) {
    if (const Variable *v = Lookup(Text(begin))) {
      std::size_t j = begin + 1;
      std::uint32_t rank = 0;
      // The first subscripts select a matrix of the array: with rank 1, "A[2]" is the matrix
      // itself. Plain "A" has too few and ends up as Unknown below.
      while (rank < v->arrayRank && Is(j, "[") && Match(j) < end) {
        j = Match(j) + 1;
        ++rank;
      }
      if (rank == v->arrayRank) {
        if (j == end)
          return {Classification::Thin, v->shape};
        // One subscript after the matrix selects a row: the whole matrix if it has one row, a
        // single value if it has one column.
        if (Is(j, "[") && Match(j) == end - 1)
          return v->shape.IsRow()
                     ? Classification{Classification::Thin, v->shape}
                     : Classification{};
      }
    }
    const auto macro = m_macros.find(Text(begin));
    if (macro != m_macros.end() && begin + 1 == end)
      return {Classification::Thin, macro->second};
    if (Is(begin + 1, "(") && Match(begin + 1) == end - 1) {
      Shape shape;
      if (ParseThinType(Text(begin), shape))
        return {Classification::Thin, shape};
      const auto function = m_functions.find(Text(begin));
      if (function != m_functions.end())
        return {Classification::Thin, function->second};
      if (Is(begin, "transpose")) {
        Classification inner = Classify(begin + 2, end - 1, depth + 1);
        if (inner.kind == Classification::Thin)
          inner.shape = inner.shape.Transposed();
        return inner;
      }
    }
  }
  // Reached when no form above matched; a single mention of such a matrix is enough to leave the
  // shape open.
  for (std::size_t k = begin; k < end; ++k)
    if (MentionsThin(k))
      return {Classification::Unknown, {}};
  return result;
}

void ThinRewriter::Mul(std::size_t i) {
  const auto arguments = Arguments(i + 1);
  if (arguments.size() != 2)
    return;
  const Classification a = Classify(arguments[0].first, arguments[0].second);
  const Classification b = Classify(arguments[1].first, arguments[1].second);
  const bool column = a.kind == Classification::Thin && a.shape.IsColumn();
  const bool row = b.kind == Classification::Thin && b.shape.IsRow();
  // A column times a row is a full matrix, but mul of the two vectors that replace them would be a
  // dot product, so a helper builds the matrix.
  if (column && row) {
    if (a.shape.base != b.shape.base) {
      Error(i, "mul of the one-column matrix " + a.shape.Name() +
                   " and the one-row matrix " + b.shape.Name() +
                   " of another scalar type cannot be translated");
      return;
    }
    const std::string rows = std::to_string(a.shape.rows);
    const std::string columns = std::to_string(b.shape.columns);
    const std::string base = a.shape.base;
    // For float3x1 and float1x4 the text is "float3x4 gvThinOuter(float3 a,float4 b){return
    // float3x4(a[0]*b,a[1]*b,a[2]*b);}": row r of the result is value r of the column times the
    // whole row. Overloads let other sizes share the name.
    std::string helper = base + rows + "x" + columns + " gvThinOuter(" + base +
                         rows + " a," + base + columns + " b){return " + base +
                         rows + "x" + columns + "(";
    for (std::uint32_t r = 0; r < a.shape.rows; ++r)
      helper += (r ? "," : "") + std::string("a[") + std::to_string(r) + "]*b";
    helper += ");}";
    m_helpers.insert(helper);
    m_helperAt = std::min(m_helperAt, m_declarationStart);
    Replace(i, i, "gvThinOuter");
    return;
  }
  // glslang multiplies matrices of floating-point values only: an integer
  // column after a matrix, or an integer row before one, is multiplied by
  // a helper, row by row. Its overloads take every operand mul accepts
  // there.
  const bool rightColumn = b.kind == Classification::Thin &&
                           b.shape.IsColumn() &&
                           a.kind == Classification::NotThin;
  // A row times a column takes neither path and keeps mul, since the dot product of the two
  // vectors is the value wanted.
  const bool leftRow = a.kind == Classification::Thin && a.shape.IsRow() &&
                       b.kind == Classification::NotThin;
  if (rightColumn || leftRow) {
    const Shape &thin = rightColumn ? b.shape : a.shape;
    // With floating-point values mul of a matrix and a vector already gives the right product, so
    // the call stays.
    if (!IsIntegerWord(thin.base))
      return;
    // With a floating-point operand HLSL multiplies floating-point values:
    // the float overloads take those calls.
    for (const std::string &base : {thin.base, std::string("float")})
      AddMulHelpers(base, thin.Length(), rightColumn);
    m_helperAt = std::min(m_helperAt, m_declarationStart);
    Replace(i, i, "gvThinMul");
    return;
  }
  // Column times row is the one product whose vectors mean something else to mul. An open shape
  // therefore matters only if the first operand may be a column and the second a row.
  const bool maybeColumn = column || a.kind == Classification::Unknown;
  const bool maybeRow = row || b.kind == Classification::Unknown;
  if (maybeColumn && maybeRow)
    Error(i, "mul of operands of which one has a matrix with one row or one "
             "column in an expression whose shape cannot be determined; "
             "assign the operands to variables first");
}

// The overloads of gvThinMul for a `base` column of `n` rows after a
// matrix, vector or scalar (`rightColumn`), or a row of `n` columns before
// one.
void ThinRewriter::AddMulHelpers(const std::string &base, std::uint32_t n,
                                 bool rightColumn) {
  const std::string length = std::to_string(n);
  const std::string vector = base + length;
  // Serves an operand that is a plain vector. The text is the same for both sides, so the set
  // keeps one copy when both are asked for.
  m_helpers.insert(base + " gvThinMul(" + vector + " a," + vector +
                   " b){return dot(a,b);}");
  if (rightColumn)
    m_helpers.insert(vector + " gvThinMul(" + base + " a," + vector +
                     " b){return a*b;}");
  else
    m_helpers.insert(vector + " gvThinMul(" + vector + " a," + base +
                     " b){return a*b;}");
  // One overload for each size the other side of the matrix can have. For int, a column of 3 and k
  // = 2 it is "int2 gvThinMul(int2x3 a,int3 b){return int2(dot(a[0],b),dot(a[1],b));}".
  for (std::uint32_t k = 2; k <= 4; ++k) {
    const std::string result = base + std::to_string(k);
    std::string helper;
    if (rightColumn) {
      helper = result + " gvThinMul(" + base + std::to_string(k) + "x" +
               length + " a," + vector + " b){return " + result + "(";
      for (std::uint32_t r = 0; r < k; ++r)
        helper +=
            (r ? "," : "") + std::string("dot(a[") + std::to_string(r) + "],b)";
      helper += ");}";
    } else {
      helper = result + " gvThinMul(" + vector + " a," + base + length + "x" +
               std::to_string(k) + " b){return ";
      // A row before a matrix is the sum of the matrix's rows, weighted by its values: for n = 2,
      // "a[0]*b[0]+a[1]*b[1]".
      for (std::uint32_t r = 0; r < n; ++r)
        helper += (r ? "+" : "") + std::string("a[") + std::to_string(r) +
                  "]*b[" + std::to_string(r) + "]";
      helper += ";}";
    }
    m_helpers.insert(helper);
  }
}

void ThinRewriter::Transpose(std::size_t i) {
  const auto arguments = Arguments(i + 1);
  if (arguments.size() != 1)
    return;
  const Classification c = Classify(arguments[0].first, arguments[0].second);
  // Removes just the function's name, so "transpose(M)" becomes "(M)": a row and a column of the
  // same length are the same vector. The walk still visits the argument and rewrites what is in
  // it.
  if (c.kind == Classification::Thin)
    Replace(i, i, "");
  else if (c.kind == Classification::Unknown)
    Error(i, "transpose of an expression with a matrix with one row or one "
             "column whose shape cannot be determined; assign it to a "
             "variable first");
}

// Rewrites the subscripts and swizzles that follow a matrix: `head` is the
// token that names it, `j` the first token after it (and after the array
// subscripts of an array of matrices).
void ThinRewriter::Postfix(std::size_t head, std::size_t j, const Shape &shape,
                           Storage storage, bool member,
                           const std::string &name) {
  // A matrix held as one value per register is read whole by gathering
  // its values; a member is gathered through the expression it belongs to.
  std::size_t from = head;
  // The text to put before each index when the values are gathered: the variable's name, or for a
  // member the whole expression, such as "L.S.M", that MemberBase fills in.
  std::string held = name;
  std::string breaks;
  bool gatherable = true;
  if (member && storage == Storage::Elements)
    gatherable = MemberBase(head, from, held, breaks);
  // Builds the vector from single registers: components 0 to 3 of M give
  // "float4(M[0],M[1],M[2],M[3])". The line breaks of the replaced text follow, so that later
  // lines keep their numbers.
  const auto whole = [&](const std::vector<std::uint32_t> &components) {
    std::string text = shape.base + std::to_string(components.size()) + "(";
    for (std::size_t k = 0; k < components.size(); ++k)
      text += (k ? "," : "") + held + "[" + std::to_string(components[k]) + "]";
    return text + ")" + breaks;
  };
  // The error is raised only where the whole value is needed. Reading one element through an
  // expression with calls still works, because the expression is then not repeated.
  const auto wholeRead = [&](std::size_t at) {
    if (!gatherable)
      Error(at, "a whole " + shape.Name() + " member " + name +
                    " of a structure in a constant buffer is read through "
                    "an expression with calls, assignments or other such "
                    "matrices; read its elements or name the structure");
    return gatherable;
  };
  const auto gather = [&](const std::vector<std::uint32_t> &components) {
    Replace(from, head, whole(components));
  };
  std::vector<std::uint32_t> all;
  for (std::uint32_t k = 0; k < shape.Length(); ++k)
    all.push_back(k);

  if (Is(j, "[") && Match(j) < Size()) {
    const std::size_t first = Match(j);
    // With two subscripts the one along the side of length 1 is dropped: "M[0][3]" of a float1x4
    // becomes "M[3]", and "M[2][0]" of a float3x1 becomes "M[2]". The index that is left fits a
    // vector and an array of registers alike; a scalar loses both.
    if (Is(first + 1, "[") && Match(first + 1) < Size()) {
      const std::size_t second = Match(first + 1);
      if (shape.IsScalar())
        Replace(j, second, "");
      else if (shape.rows == 1)
        Replace(j, first, "");
      else
        Replace(first + 1, second, "");
      return;
    }
    // A scalar takes no subscript. A one-column matrix matches neither branch, since M[r] already
    // names value r of the vector or array.
    if (shape.IsScalar()) {
      Replace(j, first, "");
    } else if (shape.rows == 1) {
      // M[r] of a one-row matrix is the whole row.
      if (storage == Storage::Elements) {
        if (wholeRead(j)) {
          gather(all);
          Replace(j, first, "");
        }
      } else {
        Replace(j, first, "");
      }
    }
    return;
  }
  if (Is(j, ".") && IsIdent(j + 1)) {
    const auto elements = ParseMatrixSwizzle(Text(j + 1));
    if (!elements.empty()) {
      std::vector<std::uint32_t> components;
      for (const auto &[r, c] : elements) {
        std::uint32_t k = 0;
        if (!shape.Component(r, c, k)) {
          Error(j + 1, "the matrix " + shape.Name() + " has no element " +
                           Text(j + 1));
          return;
        }
        components.push_back(k);
      }
      // A vector takes an ordinary swizzle: "M._m20_m10" of a float3x1 becomes "M.zy". An array of
      // registers has none, so a single element becomes a subscript, and several are gathered into
      // a vector.
      if (storage != Storage::Elements) {
        Replace(j, j + 1, "." + Letters(components));
      } else if (components.size() == 1) {
        Replace(j, j + 1, "[" + std::to_string(components[0]) + "]");
      } else if (wholeRead(j)) {
        gather(components);
        Replace(j, j + 1, "");
      }
      return;
    }
  }
  // The matrix is used as a whole. A scalar or vector can stand as it is, but an array of
  // registers has to be gathered into one first.
  if (storage == Storage::Elements && wholeRead(head))
    gather(all);
}

// The expression that a member belongs to (`L`, `L.S`, `A[2].S`), from its
// first token, as the text of the member's access without the line breaks
// it spans (`breaks` keeps them). False when evaluating it more than once
// could change what it gives or do something (calls, assignments), or when
// it holds other such matrices.
bool ThinRewriter::MemberBase(std::size_t member, std::size_t &from,
                              std::string &text, std::string &breaks) const {
  // Goes back from the member over dots and subscripts to the first name: for "A[2].S.M" from M to
  // S and then to A. A call before a dot ends in ")", which is no name, and is refused.
  std::size_t k = member;
  while (IsMemberAccess(k)) {
    std::size_t base = k - 2;
    while (Is(base, "]") && Match(base) < base && Match(base) > 0)
      base = Match(base) - 1;
    if (!IsIdent(base))
      return false;
    k = base;
  }
  if (k == member)
    return false;
  static const std::set<std::string> effects = {
      "(",  ")",  "=",   "+=",  "-=", "*=", "/=", "%=", "&=",
      "|=", "^=", "<<=", ">>=", "++", "--", "{",  "}",  ";"};
  text.clear();
  // The text is repeated once per value, so assignments, increments and calls must not occur in
  // it. Another such matrix is refused as well: its own edits would lie inside the replaced range
  // and be lost.
  for (std::size_t t = k; t <= member; ++t) {
    if (effects.count(Text(t)) || (t != member && MentionsThin(t)) ||
        m_directive[t])
      return false;
    text += Text(t);
  }
  from = k;
  breaks.assign(
      static_cast<std::size_t>(std::count(
          m_s.begin() + static_cast<std::ptrdiff_t>(m_t[k].begin),
          m_s.begin() + static_cast<std::ptrdiff_t>(m_t[member].end), '\n')),
      '\n');
  return true;
}

void ThinRewriter::Use(std::size_t i, const Variable &variable, bool member) {
  std::size_t j = i + 1;
  // Steps over the subscripts that select a matrix of an array. With fewer than the rank, an array
  // is meant as a whole and stays as written.
  for (std::uint32_t r = 0; r < variable.arrayRank; ++r) {
    if (!Is(j, "[") || Match(j) >= Size())
      return;
    j = Match(j) + 1;
  }
  Storage storage = variable.storage;
  if (variable.arrayRank > 0 && storage == Storage::Register)
    storage = Storage::Value; // declared as an array of vectors
  // The declaration became "float3 M[1]", so a use has to pick the one element first: "M._m10"
  // becomes "M[0].y". From there on it is an ordinary vector.
  if (storage == Storage::Register) {
    InsertAfter(j - 1, "[0]");
    storage = Storage::Value;
  }
  Postfix(i, j, variable.shape, storage, member, Text(i));
}

// The subscripts and matrix swizzles after a closing parenthesis: of a
// call that returns such a matrix, a constructor of one, a transpose, or a
// parenthesised expression. An expression with such a matrix whose shape
// cannot be told is not indexed blindly.
void ThinRewriter::AfterClose(std::size_t close) {
  // Most closing parentheses are followed by neither a subscript nor a matrix swizzle, and need no
  // look at what they enclose.
  const bool swizzle = Is(close + 1, ".") && IsIdent(close + 2) &&
                       !ParseMatrixSwizzle(Text(close + 2)).empty();
  if (!Is(close + 1, "[") && !swizzle)
    return;
  const std::size_t open = Match(close);
  if (open >= Size())
    return;
  std::size_t begin = open;
  if (open > 0 && IsIdent(open - 1) && !IsMemberAccess(open - 1)) {
    // A statement follows the condition of these.
    static const std::set<std::string> control = {"if", "while", "for",
                                                  "switch"};
    // In "if (c) [unroll] for (...)" the bracket opens an attribute and not a subscript.
    if (control.count(Text(open - 1)))
      return;
    if (!Is(open - 1, "return"))
      begin = open - 1;
  }
  // What is inside the parentheses has been visited by the walk already, and a whole matrix there
  // has been turned into its scalar or vector. That is why the storage passed to Postfix is Value.
  const Classification c = Classify(begin, close + 1);
  if (c.kind == Classification::Thin)
    Postfix(close, close + 1, c.shape, Storage::Value, false, "");
  else if (c.kind == Classification::Unknown)
    Error(close + 1, "a subscript or matrix swizzle of an expression with a "
                     "matrix with one row or one column whose shape cannot "
                     "be determined; assign the expression to a variable "
                     "first");
}

// Declares the matrix that `name` names, and gives the storage that its
// declaration takes.
Storage ThinRewriter::DeclareThin(std::size_t type, const Shape &shape,
                                  std::size_t name, bool rowMajor,
                                  bool isStatic, bool isUniform) {
  const Context &context = m_contexts.back();
  const bool parameter = InParameterList();
  // Tells whether the matrix lies in constant registers, where its layout has to be kept; other
  // locals, parameters and static variables are plain values.
  bool registers = false;
  if (context.block == Block::Buffer)
    registers = true;
  else if (context.block == Block::Global && !parameter && !isStatic)
    registers = true; // a loose uniform
  else if (parameter && isUniform && InEntryParameters())
    registers = true; // a uniform parameter of the entry point
  Variable variable;
  variable.shape = shape;
  variable.arrayRank = ArrayRank(name);
  const bool array = variable.arrayRank > 0;
  // Takes the storage that ResolveMembers gave the member, so that the declaration and its uses
  // agree even though the buffer may be declared later.
  if (context.block == Block::Structure) {
    // As the structure's members are held wherever it is used.
    if (m_buffered.count(context.structure))
      variable.storage = RegisterStorage(shape, rowMajor);
  } else if (registers) {
    if (m_packPragma)
      Error(type, "#pragma pack_matrix with the matrix " + shape.Name() + " " +
                      Text(name) +
                      " in a constant buffer cannot be translated");
    variable.storage = RegisterStorage(shape, rowMajor);
    m_result.declarations[Text(name)] = {shape.rows, shape.columns, rowMajor,
                                         array};
  }
  // The array of matrices would have to become an array of registers with two indexes, which Use
  // and Postfix do not write.
  if (variable.storage == Storage::Elements && variable.arrayRank > 0)
    Error(name, "the array " + Text(name) + " of " + shape.Name() +
                    " matrices in a constant buffer cannot be translated");
  // "float1x4 M" in a buffer becomes "float M[4]". A matrix of one register becomes an array of
  // one vector, as in "float3 M[1]"; an array of those already has its brackets and gets no more.
  if (variable.storage == Storage::Elements)
    InsertAfter(name, "[" + std::to_string(shape.Length()) + "]");
  else if (variable.storage == Storage::Register && variable.arrayRank == 0)
    InsertAfter(name, "[1]");
  m_declared.insert(name);
  // Members are found through m_members after a dot. In a scope they would be taken for variables
  // of the same name.
  if (context.block != Block::Structure)
    Declare(Text(name), variable);
  return variable.storage;
}

bool ThinRewriter::InEntryParameters() const {
  if (!InParameterList() || m_entry.empty())
    return false;
  // The innermost parenthesis belongs to the entry point if its name stands right before it. The
  // name is still the original one there, since edits do not change the tokens.
  const std::size_t open = m_parens.back().first;
  return open > 0 && Text(open - 1) == m_entry;
}

void ThinRewriter::ThinType(std::size_t i, const Shape &shape) {
  bool rowMajor = false;
  bool isStatic = false;
  bool isUniform = false;
  for (std::size_t k = i;
       k > 0 && IsIdent(k - 1) && IsDeclarationModifier(Text(k - 1)); --k) {
    rowMajor = rowMajor || Is(k - 1, "row_major");
    isStatic = isStatic || Is(k - 1, "static") || Is(k - 1, "groupshared");
    isUniform = isUniform || Is(k - 1, "uniform");
  }
  std::size_t first = i;
  while (first > 0 && IsIdent(first - 1) &&
         IsDeclarationModifier(Text(first - 1)))
    --first;
  // The alias would not be recognised as such a matrix by ParseThinType, so its variables and
  // their uses would be left untouched.
  if (first > 0 && Is(first - 1, "typedef")) {
    Error(i, "the typedef of the matrix " + shape.Name() +
                 " cannot be translated; write " + shape.Name() +
                 " where it is used");
    return;
  }
  // A name that is not followed by a parenthesis is a variable. For a function's return type, a
  // constructor or a cast only the type word changes.
  const bool declaration = IsIdent(i + 1) && !Is(i + 2, "(");
  if (!declaration) {
    Replace(i, i, shape.ValueType());
    return;
  }
  std::vector<std::size_t> names{i + 1};
  if (!InParameterList())
    names = DeclaratorNames(i + 1);
  // All declarators of one statement share the storage, and with it the
  // type the statement declares.
  Storage storage = Storage::Value;
  for (std::size_t name : names)
    storage = DeclareThin(i, shape, name, rowMajor, isStatic, isUniform);
  // When each value has its own register the type is the scalar, and DeclareThin has put the
  // length behind the name.
  Replace(i, i, storage == Storage::Elements ? shape.base : shape.ValueType());
}

void ThinRewriter::NonThinDeclaration(std::size_t i) {
  // `Type name` followed by what ends a declarator: a declaration of a
  // variable that is no such matrix, which hides one of the same name.
  if (i == 0 || !IsIdent(i) || IsMemberAccess(i - 1) || m_declared.count(i))
    return;
  const std::string type = Text(i - 1);
  // The word before the name has to be a known type. Without this test "return M;" would look like
  // a declaration and hide the matrix M.
  if (!(IsNumericTypeWord(type) || m_structures.count(type)))
    return;
  if (!(Is(i + 1, ";") || Is(i + 1, "=") || Is(i + 1, ",") || Is(i + 1, ")") ||
        Is(i + 1, "[") || Is(i + 1, ":")))
    return;
  std::vector<std::size_t> names{i};
  if (!InParameterList())
    names = DeclaratorNames(i);
  // Entries without a value are declared, so that Lookup finds no matrix under these names until
  // the scope ends.
  for (std::size_t name : names) {
    m_declared.insert(name);
    if (m_contexts.back().block != Block::Structure)
      Declare(Text(name), std::nullopt);
  }
}

// A single pass in text order. Scopes are therefore right at each use: a name counts as a matrix
// only after its declaration and until the brace around it closes.
void ThinRewriter::Walk() {
  bool pendingStructure = false;
  bool pendingBuffer = false;
  std::string structureName;
  for (std::size_t i = 0; i < Size(); ++i) {
    // Notes where a top-level declaration begins, leaving out directives and stray semicolons, so
    // that helpers land between two declarations.
    if (m_atDeclarationStart && m_contexts.size() == 1 && !m_directive[i] &&
        !Is(i, ";")) {
      m_declarationStart = i;
      m_atDeclarationStart = false;
    }
    const Token &token = m_t[i];
    if (token.kind == TokenKind::Punct) {
      if (Is(i, "{")) {
        Block block = Block::Statement;
        // The keyword seen before the brace decides what it opens; without one, a brace at the top
        // level opens a function and a deeper one a statement.
        if (pendingStructure)
          block = Block::Structure;
        else if (pendingBuffer)
          block = Block::Buffer;
        else if (m_contexts.size() == 1)
          block = Block::Function;
        m_contexts.push_back({block, pendingStructure ? structureName : ""});
        const int depth = static_cast<int>(m_contexts.size()) - 1;
        m_scopes.push_back({depth, {}});
        if (block == Block::Function)
          m_scopes.back().names = std::move(m_pendingParameters);
        m_pendingParameters.clear();
        pendingStructure = pendingBuffer = false;
      } else if (Is(i, "}")) {
        if (m_contexts.size() > 1) {
          const int depth = static_cast<int>(m_contexts.size()) - 1;
          // Pops the scopes of this brace while the global one stays, so that a closing brace
          // without a partner cannot empty the stack.
          while (m_scopes.size() > 1 && m_scopes.back().depth >= depth)
            m_scopes.pop_back();
          m_contexts.pop_back();
        }
        if (m_contexts.size() == 1)
          m_atDeclarationStart = true;
      } else if (Is(i, "(")) {
        // At the top level a parenthesis after a name is taken to open a parameter list, whose
        // declarations wait in m_pendingParameters.
        const bool parameters = m_contexts.size() == 1 && i > 0 &&
                                IsIdent(i - 1) && !IsMemberAccess(i - 1);
        m_parens.emplace_back(i, parameters);
      } else if (Is(i, ")")) {
        if (!m_parens.empty())
          m_parens.pop_back();
        AfterClose(i);
      } else if (Is(i, ";")) {
        if (m_contexts.size() == 1) {
          // A prototype ends here without a body, and its parameters must not reach the next
          // function.
          m_pendingParameters.clear();
          m_atDeclarationStart = true;
        }
        // After "struct S s;" no brace follows, so the next one must not be taken for the
        // structure's.
        pendingStructure = pendingBuffer = false;
      }
      continue;
    }
    if (token.kind != TokenKind::Identifier || m_directive[i])
      continue;
    const std::string word = Text(i);
    if (word == "struct") {
      pendingStructure = true;
      structureName = IsIdent(i + 1) ? Text(i + 1) : "";
      continue;
    }
    if (word == "cbuffer" || word == "tbuffer") {
      pendingBuffer = true;
      continue;
    }
    if (word == "matrix" && Is(i + 1, "<") && Is(i + 3, ",") &&
        Is(i + 5, ",") && Is(i + 7, ">") && (Is(i + 4, "1") || Is(i + 6, "1")))
      Error(i, "the form matrix<" + Text(i + 2) + "," + Text(i + 4) + "," +
                   Text(i + 6) +
                   "> of a matrix with one row or one column "
                   "cannot be translated; write " +
                   Text(i + 2) + Text(i + 4) + "x" + Text(i + 6));
    Shape shape;
    if (!IsMemberAccess(i) && ParseThinType(word, shape)) {
      ThinType(i, shape);
      continue;
    }
    // The name was handled with its type a few tokens earlier; as a use it would get a second
    // subscript.
    if (m_declared.count(i))
      continue;
    if ((word == "mul" || word == "transpose") && Is(i + 1, "(") &&
        !IsMemberAccess(i)) {
      if (word == "mul")
        Mul(i);
      else
        Transpose(i);
      // Only the name of the function has been edited. The arguments are the next tokens of this
      // loop and are rewritten there.
      continue;
    }
    if (IsMemberAccess(i)) {
      const auto member = m_members.find(word);
      if (member == m_members.end() || !member->second.thin)
        continue;
      if (member->second.ambiguous) {
        Error(i, "the member " + word +
                     " is a matrix with one row or one column in one "
                     "structure and of another type elsewhere (or named like "
                     "a swizzle); rename it");
        continue;
      }
      Use(i, member->second.variable, true);
      continue;
    }
    const auto macro = m_macros.find(word);
    if (macro != m_macros.end() && !Is(i + 1, "(")) {
      Postfix(i, i + 1, macro->second, Storage::Value, false, word);
      continue;
    }
    // Comes before the lookup, so that a declaration that hides a matrix is not rewritten as a use
    // of it.
    NonThinDeclaration(i);
    if (m_declared.count(i) || Is(i + 1, "("))
      continue;
    if (const Variable *variable = Lookup(word))
      Use(i, *variable, false);
  }
}

std::string ThinRewriter::Assemble() {
  // The helpers go in without a line break, so the lines of the original text keep their numbers.
  // Order -2 puts them before any edit at the same place.
  if (!m_helpers.empty() && m_helperAt < Size()) {
    std::string helpers;
    for (const std::string &h : m_helpers)
      helpers += h;
    m_edits.push_back(
        {m_t[m_helperAt].begin, m_t[m_helperAt].begin, std::move(helpers), -2});
  }
  // The edits were recorded in the order of discovery, while copying needs them by position. The
  // sort is stable, so edits equal in place and order keep the order in which they were made.
  std::stable_sort(m_edits.begin(), m_edits.end(),
                   [](const Edit &a, const Edit &b) {
                     if (a.begin != b.begin)
                       return a.begin < b.begin;
                     return a.order < b.order;
                   });
  std::string out;
  out.reserve(m_s.size() + 16 * m_edits.size() + m_appendix.size());
  std::size_t pos = 0;
  for (const Edit &e : m_edits) {
    // An edit that starts exactly where the last one ended still applies, so an inserted "[0]" and
    // the removal of the subscript after it both take effect.
    if (e.begin < pos)
      continue; // inside a range an earlier edit replaced
    out.append(m_s, pos, e.begin - pos);
    out += e.text;
    pos = e.end;
  }
  out.append(m_s, pos, std::string::npos);
  out += m_appendix;
  return out;
}

ThinMatrixResult ThinRewriter::Run() {
  // Nothing to do in the common case: no such type anywhere.
  bool any = false;
  for (std::size_t i = 0; i < Size() && !any; ++i) {
    Shape shape;
    // The form matrix<T,R,C> counts as well, whatever its size, because the walk reports it when a
    // side is 1.
    any = IsIdent(i) && (ParseThinType(Text(i), shape) ||
                         (Is(i, "matrix") && Is(i + 1, "<")));
  }
  if (!any) {
    // The text is given back unchanged and the lists stay empty, which also saves the scans below.
    m_result.text = m_s;
    return std::move(m_result);
  }
  Prescan();
  PrepareEntry();
  Walk();
  m_result.text = Assemble();
  // The names and members are what another text may refer to: functions, macros, and the matrices
  // left in the global scope after the walk. FindForeignThinUses takes such sets.
  for (const auto &[name, shape] : m_functions)
    m_result.names.insert(name);
  for (const auto &[name, shape] : m_macros)
    m_result.names.insert(name);
  for (const auto &[name, variable] : m_scopes.front().names)
    if (variable)
      m_result.names.insert(name);
  for (const auto &[name, member] : m_members)
    if (member.thin)
      m_result.members.insert(name);
  return std::move(m_result);
}

} // namespace

std::vector<std::pair<int, std::string>>
FindForeignThinUses(const std::string &text, const std::set<std::string> &names,
                    const std::set<std::string> &members) {
  std::vector<std::pair<int, std::string>> uses;
  if (names.empty() && members.empty())
    return uses;
  const std::vector<Token> tokens = Tokenize(text);
  const auto word = [&](std::size_t i) {
    return i < tokens.size()
               ? text.substr(tokens[i].begin, tokens[i].end - tokens[i].begin)
               : std::string();
  };
  // The open parentheses, and whether each opens a mul or transpose.
  std::vector<bool> parens;
  // How many of the open parentheses belong to a mul or transpose. While it is above 0 a name
  // counts as part of a product, however deep it stands in the arguments.
  std::size_t productDepth = 0;
  int line = 1;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    for (; pos < tokens[i].begin; ++pos)
      line += text[pos] == '\n';
    const std::string w = word(i);
    if (tokens[i].kind == TokenKind::Punct) {
      if (w == "(") {
        const bool product =
            i > 0 && (word(i - 1) == "mul" || word(i - 1) == "transpose");
        parens.push_back(product);
        productDepth += product;
      } else if (w == ")" && !parens.empty()) {
        // The guard leaves a closing parenthesis without a partner out of the count, which is
        // unsigned and would wrap.
        productDepth -= parens.back();
        parens.pop_back();
      }
      continue;
    }
    if (tokens[i].kind != TokenKind::Identifier)
      continue;
    // Members and free names are looked up in separate sets, as a variable may share its name with
    // a member.
    const bool member = i > 0 && (word(i - 1) == "." || word(i - 1) == "->");
    if (!(member ? members.count(w) : names.count(w)))
      continue;
    std::size_t after = i + 1;
    // For a call, what matters is the token after its closing parenthesis: "F(a,(b))[0]" is
    // reported for the bracket. Nested parentheses are counted so that the right one ends the
    // search.
    if (word(after) == "(") {
      // What follows a call.
      std::size_t depth = 0;
      for (; after < tokens.size(); ++after) {
        const std::string p = word(after);
        depth += p == "(";
        depth -= p == ")" && depth > 0;
        if (p == ")" && depth == 0)
          break;
      }
      ++after;
    }
    const std::string next = word(after);
    // A use of the whole value, as in "v = M;", is not reported; subscripts, swizzles and products
    // are, because their meaning depends on the shape that the vector no longer shows.
    if (next == "[" || next == "." || productDepth > 0)
      uses.emplace_back(line, w + " is a matrix with one row or one column "
                                  "declared in another text, whose subscripts, "
                                  "swizzles and products cannot be translated "
                                  "here; use it in the text that declares it");
  }
  return uses;
}

ThinMatrixResult RewriteThinMatrices(const std::string &text,
                                     const std::string &entryPoint) {
  // The rewriter lives for this expression only, so its reference to the text stays valid
  // throughout.
  return ThinRewriter(text, entryPoint).Run();
}

} // namespace platform::hlsl
