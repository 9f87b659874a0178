// FunctionCodeHLSL.cpp: HLSL shader functions, their signature parser and
// their call statements.
#include "function/FunctionCodeHLSL.h"

#include "foundation/HLSLTypeName.h"
#include "foundation/TypeNames.h"

#include "persistence/Archive.h"
#include "persistence/Vector.h"

#include <boost/regex.hpp>
#include <boost/serialization/string.hpp>

#include <stdexcept>
#include <typeinfo>

namespace {

// Joins the pieces of an HLSL function into its full text, parses them into typed parameters and
// writes calls to the function. The constructor parses the parameters from left to right and the
// return type after them, so a return value is the last parameter, and GetCallStatement relies on
// that. m_vParameter and m_vParameterDefault grow together, one entry each per declaration that
// parses. A declaration or return type that fails clears m_Name, which marks the function as
// invalid.
const std::string kReturnName = "Return";

// One bracket or comma per match: groups 1 to 3 open "(", "<", "[", groups 4
// to 6 close them, group 7 is the comma.
const boost::regex &SplitExpression() {
  // Built on the first call and shared by later ones, as compiling an expression is costly.
  static const boost::regex expression(
      R"re((\()|(<)|(\[)|(\))|(>)|(\])|(,))re");
  return expression;
}

// A parameter text that declares nothing.
const boost::regex &VoidExpression() {
  static const boost::regex expression(R"re(\s*(void)?\s*)re");
  return expression;
}

// One declaration: groups 4 "inout" and 5 "out" give the modifier, 7 the
// type, 9 the name, 10 the array suffix, 20 the "=" and 21 the default. A
// semantic (12) and an interpolation modifier (13) are accepted and dropped.
const boost::regex &DeclarationExpression() {
  // ParseParameter reads the groups by number, so adding or removing one shifts the numbers it
  // uses. For "out float2 uv[4] = d", group 5 matches, 7 is "float2", 9 is "uv", 10 is "[4]" and
  // 21 is "d".
  static const boost::regex expression(
      R"re(\s*?(((in)|(inout)|(out)|(uniform))\s+?)?([\l\u_]\w*(\s*<.+?>)?)\s+?([\l\u_]\w*)\s*?(\[\s*(.*?)\s*\])?\s*(\:[\l\u_]\w*)?\s*((\:|\s)(linear)|(centroid)|(nointerpolation)|(noperspective)|(sample))?\s*(=\s*(.+))?)re");
  return expression;
}

// A full match; a text too complex for the matcher does not match.
bool MatchWhole(const std::string &text, boost::smatch &match,
                const boost::regex &expression) {
  try {
    // The match keeps iterators into the text, so the text must outlive it; a temporary string
    // would not do.
    return boost::regex_match(text, match, expression);
  } catch (const std::runtime_error &) {
    return false;
  }
}

} // namespace

CFunctionCodeHLSL::CFunctionCodeHLSL(const std::string &name,
                                     const std::string &returnType,
                                     const std::string &parameterText,
                                     const std::string &body,
                                     const CTypeLibrary *library)
    : CFunctionCode(name, returnType + " " + name + "(" + parameterText + "){" +
                              body + "}\n") {
  // The parameters must come before the return type, which has to end up last.
  ParseParameterText(parameterText, library);
  ParseReturnType(returnType, library);
}

CFunctionCodeHLSL::CFunctionCodeHLSL() : CFunctionCode("HLSLFunction", "") {}

CFunctionCodeHLSL::~CFunctionCodeHLSL() = default;

std::string CFunctionCodeHLSL::GetLanguageName() const { return "HLSL"; }

std::unique_ptr<CFunctionImplementation> CFunctionCodeHLSL::Clone() const {
  return std::make_unique<CFunctionCodeHLSL>(*this);
}

bool CFunctionCodeHLSL::Compare(const CFunctionImplementation &other,
                                bool &less) const {
  if (!CFunctionCode::Compare(other, less))
    return false;
  // The base has found equal texts; the cast is repeated here to reach the default texts.
  const CFunctionCodeHLSL *code = CastToClassOf(*this, other);
  if (!code)
    return CompareTypeInfos(less, typeid(*this), typeid(other));
  const std::vector<std::string> &defaults = code->m_vParameterDefault;
  // Fewer defaults order first: two come before three, whatever they contain.
  if (m_vParameterDefault.size() != defaults.size()) {
    less = m_vParameterDefault.size() < defaults.size();
    return false;
  }
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    const int order = CompareCodeText(m_vParameterDefault[i], defaults[i]);
    if (order != 0) {
      less = order < 0;
      return false;
    }
  }
  less = false;
  return true;
}

std::string
CFunctionCodeHLSL::GetCallStatement(std::vector<std::string> arguments) const {
  // Fills missing arguments with "" and drops extra ones, so that the indices below match the
  // parameters.
  arguments.resize(m_vParameter.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!arguments[i].empty())
      continue;
    // The default texts are archived as a list of their own, so its size is checked before it is
    // indexed.
    const bool hasDefault = m_vParameter[i].DefaultValueAvailable != 0 &&
                            i < m_vParameterDefault.size() &&
                            !m_vParameterDefault[i].empty();
    if (!hasDefault)
      return std::string();
    arguments[i] = m_vParameterDefault[i];
  }

  std::size_t count = arguments.size();
  std::string statement;
  // The return value is written in front instead of among the arguments. With parameters x, y and
  // Return and arguments a, b and r, count drops from 3 to 2 and the result is "r=F(a,b);".
  if (count > 0 && m_vParameter.back().Name == kReturnName) {
    --count;
    statement += arguments.back() + "=";
  }
  statement += m_Name + "(";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      statement += ",";
    statement += arguments[i];
  }
  statement += ");";
  return statement;
}

bool CFunctionCodeHLSL::ParseParameter(const std::string &declaration,
                                       const CTypeLibrary *library) {
  boost::smatch match;
  if (!MatchWhole(declaration, match, DeclarationExpression()))
    return false;
  // 1 is an input, 2 an output and 3 both. "in", "uniform" and no modifier at all give 1.
  const std::int32_t inputModifier = match[4].matched   ? 3
                                     : match[5].matched ? 2
                                                        : 1;
  std::unique_ptr<CType> type =
      ParseHLSLTypeName(match.str(7), match.str(10), library);
  // Leaving before anything is appended keeps the two lists parallel.
  if (!type)
    return false;
  const std::string defaultText =
      match[20].matched ? match.str(21) : std::string();
  SFunctionParameter parameter;
  parameter.InputModifier = inputModifier;
  // The flag follows from the text, so it is 1 exactly when the default text is not empty.
  parameter.DefaultValueAvailable = defaultText.empty() ? 0 : 1;
  parameter.pType = std::move(type);
  parameter.Name = match.str(9);
  m_vParameter.push_back(std::move(parameter));
  m_vParameterDefault.push_back(defaultText);
  return true;
}

void CFunctionCodeHLSL::ParseParameterText(const std::string &parameterText,
                                           const CTypeLibrary *library) {
  // Open brackets of each kind; a stray closing bracket may take a count
  // below 0, and commas count only while all three are 0.
  std::int64_t parentheses = 0;
  std::int64_t angles = 0;
  std::int64_t squares = 0;
  auto start = parameterText.cbegin();
  auto position = parameterText.cbegin();
  const auto end = parameterText.cend();
  boost::smatch match;
  while (position != end &&
         boost::regex_search(position, end, match, SplitExpression())) {
    // Moves past the bracket or comma just found; without this the next search would find it again
    // and the loop would not end.
    position = match[0].second;
    if (match[1].matched)
      ++parentheses;
    else if (match[2].matched)
      ++angles;
    else if (match[3].matched)
      ++squares;
    else if (match[4].matched)
      --parentheses;
    else if (match[5].matched)
      --angles;
    else if (match[6].matched)
      --squares;
    else if (parentheses == 0 && angles == 0 && squares == 0) {
      // In "float2 a = float2(0,1), float b" the first comma is met with one parenthesis open and
      // is passed over. The second is met at 0 and cuts off the declaration of a.
      if (!ParseParameter(std::string(start, match[0].first), library))
        m_Name.clear();
      start = position;
    }
  }

  boost::smatch voidMatch;
  // Tests the whole text, not the last piece, so "" and "void" give no parameters. "float a,"
  // still has an empty last piece, which does not parse and clears the name.
  if (MatchWhole(parameterText, voidMatch, VoidExpression()))
    return;
  // No comma follows the last declaration, so the loop leaves it for here.
  if (!ParseParameter(std::string(start, end), library))
    m_Name.clear();
}

void CFunctionCodeHLSL::ParseReturnType(const std::string &returnType,
                                        const CTypeLibrary *library) {
  if (returnType == "void")
    return;
  std::unique_ptr<CType> type = ParseHLSLTypeName(returnType, "", library);
  if (!type) {
    m_Name.clear();
    return;
  }
  SFunctionParameter parameter;
  // A pure output without a default, so that GetCallStatement gives "" when no target for the
  // result is passed.
  parameter.InputModifier = 2;
  parameter.DefaultValueAvailable = 0;
  parameter.pType = std::move(type);
  parameter.Name = kReturnName;
  m_vParameter.push_back(std::move(parameter));
  // The empty text keeps the defaults parallel to the parameters.
  m_vParameterDefault.push_back(std::string());
}

template <class Archive>
void CFunctionCodeHLSL::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CFunctionCode>(*this));
  // Loading reads in the same order as saving: the base part, then the default texts.
  archive &boost::serialization::make_nvp("vParameterDefault",
                                          m_vParameterDefault);
}

GV_REGISTER_TYPE(CFunctionCodeHLSL);
