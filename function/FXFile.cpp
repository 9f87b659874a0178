// FXFile.cpp: loading HLSL library files: comments, includes, typedefs,
// structures and functions found by regular expressions; and the archive
// layout of the loaded file.
#include "function/FXFile.h"

#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"
#include "function/TypeDef.h"

#include "application/FilePathArchive.h"
#include "framework/ComponentArchive.h"

#include "foundation/HLSLTypeName.h"
#include "foundation/Logger.h"
#include "foundation/Structure.h"
#include "foundation/TextFormat.h"
#include "persistence/Vector.h"

#include <boost/regex.hpp>
#include <boost/serialization/utility.hpp>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// The expressions, compiled once. A name is written [\l\u_]\w*: the same
// texts as [\l\u_]+\w* without its ambiguity, whose backtracking makes a
// name of a hundred characters or more exceed the matcher's complexity
// bound. A line comment also ends at the end of the
// text, so that one on a last line without a line break is removed too.
const boost::regex &CommentExpression() {
  static const boost::regex expression(
      R"re([\t ]*(//.*?(\R|\z))|(/\*.*?\*/))re");
  return expression;
}
const boost::regex &BraceBlockExpression() {
  static const boost::regex expression(R"re(\{[^\{]*?\})re");
  return expression;
}
const boost::regex &IncludeExpression() {
  static const boost::regex expression(
      R"re(#include[[:blank:]]+?(("([\w\.]+?)")|(<([\w\.]+?)>)))re");
  return expression;
}
const boost::regex &TypedefExpression() {
  static const boost::regex expression(
      R"re(typedef[[:blank:]]+?(const[[:blank:]]+?)?([\l\u_]\w*)[[:blank:]]+([\l\u_]\w*)[[:blank:]]*?(\[[[:blank:]]*?([1-4])[[:blank:]]*?\])?)re");
  return expression;
}
const boost::regex &StructureExpression() {
  static const boost::regex expression(
      R"re(struct\s+?([\l\u_]\w*)\s*?\{([^\}]+?)\}\s*?;)re");
  return expression;
}
const boost::regex &FunctionHeaderExpression() {
  static const boost::regex expression(
      R"re((inline\s+?)?(precise\s+?)?([\l\u_]\w*)\s+?([\l\u_]\w*)\s*?\(([^\{;]*)\)\s*?\{)re");
  return expression;
}
const boost::regex &BraceExpression() {
  static const boost::regex expression(R"re((\{)|(\}))re");
  return expression;
}

typedef std::string::const_iterator CTextIterator;

// Removes the comments.
std::string CleanText(const std::string &text) {
  std::string cleaned;
  cleaned.reserve(text.size() / 2);
  boost::regex_replace(std::back_inserter(cleaned), text.begin(), text.end(),
                       CommentExpression(), "");
  return cleaned;
}

// Removes the innermost brace blocks until nothing changes: the top level.
std::string StripText(const std::string &cleaned) {
  std::string stripped = cleaned;
  for (;;) {
    std::string pass =
        boost::regex_replace(stripped, BraceBlockExpression(), "");
    if (pass.size() == stripped.size())
      return stripped;
    stripped = std::move(pass);
  }
}

// Calls found(match) for every match from the start of the text, each search
// going on after the previous match.
template <class F>
void ForEachMatch(const std::string &text, const boost::regex &expression,
                  F found) {
  boost::smatch match;
  CTextIterator position = text.begin();
  while (boost::regex_search(position, text.end(), match, expression)) {
    found(match);
    position = match[0].second;
  }
}

// Finds the body of the function whose header ends at `position`; moves
// `position` to where the search for the next header goes on. False when
// the braces do not balance before the end of the text.
bool FindBody(const std::string &text, CTextIterator &position,
              std::string &body) {
  const CTextIterator bodyStart = position;
  int depth = 1;
  boost::smatch match;
  while (depth > 0 &&
         boost::regex_search(position, text.end(), match, BraceExpression())) {
    depth += match[1].matched ? 1 : -1;
    position = match[0].second;
  }
  if (depth > 0)
    return false;
  // Up to just before the closing brace.
  body.assign(bodyStart, position - 1);
  return true;
}

} // namespace

CFXFile::CFXFile() : CParentComponent("FXFile") {}

CFXFile::CFXFile(const boost::filesystem::path &path)
    : CParentComponent(MakeValidComponentName(path.stem().string())) {
  const std::string fileName = path.string();
  std::ifstream file(fileName);
  if (!file) {
    GetLogger().LogWarning("Failed to open the FX file at \"" + fileName +
                           "\". No functions or types were loaded.");
    return;
  }
  const std::string text{std::istreambuf_iterator<char>(file),
                         std::istreambuf_iterator<char>()};
  ParseFXFile(*this, text);
}

CFXFile::~CFXFile() {
  m_includeList.clear();
  m_types.clear();
}

std::unique_ptr<CType> CFXFile::CloneType(const std::string &name) const {
  const auto entry = m_types.find(name);
  if (entry == m_types.end() || !entry->second)
    return nullptr;
  return entry->second->Clone();
}

void CFXFile::AddType(std::unique_ptr<CType> type) {
  if (!type)
    return;
  std::string name = type->GetName();
  m_types.try_emplace(std::move(name), std::move(type));
}

void ParseFXFile(CFXFile &file, const std::string &text) {
  const std::string &fileName = file.GetName();
  try {
    const std::string cleaned = CleanText(text);
    const std::string stripped = StripText(cleaned);

    ForEachMatch(stripped, IncludeExpression(), [&](const boost::smatch &m) {
      if (m[3].matched)
        file.m_includeList.emplace_back(m.str(3), false);
      else
        file.m_includeList.emplace_back(m.str(5), true);
    });

    // const and an array dimension are accepted and make no difference.
    ForEachMatch(stripped, TypedefExpression(), [&](const boost::smatch &m) {
      std::unique_ptr<CType> aliased = ParseHLSLTypeName(m.str(2), "", &file);
      if (!aliased) {
        GetLogger().LogWarning(
            "Failed to parse the typedef " + m.str(3) +
            " in the FX file loaded as " + fileName +
            ". Please check its syntax and the used type identifiers.");
        return;
      }
      file.AddType(std::make_unique<CTypeDef>(*aliased, m.str(3)));
    });

    ForEachMatch(cleaned, StructureExpression(), [&](const boost::smatch &m) {
      file.AddType(std::make_unique<CStructure>(m.str(1), m.str(2), &file));
    });

    boost::smatch header;
    CTextIterator position = cleaned.begin();
    while (boost::regex_search(position, cleaned.end(), header,
                               FunctionHeaderExpression())) {
      const std::string name = header.str(4);
      position = header[0].second;
      std::string body;
      if (!FindBody(cleaned, position, body))
        GetLogger().LogWarning("Failed to locate the body of the function " +
                               name +
                               ". Is there a missing closing curly "
                               "brace?");
      auto implementation = std::make_unique<CFunctionCodeHLSL>(
          name, header.str(3), header.str(5), body, &file);
      if (!implementation->IsValid()) {
        GetLogger().LogWarning(
            "Failed to parse the function " + name +
            " in the FX file loaded as " + fileName +
            ". Please check its syntax and the used type identifiers.");
        continue;
      }
      // A later function of the same name replaces the definition; a name
      // that is no component name is refused silently.
      file.AddChild(std::make_unique<CFunctionDefinition>(
          std::move(implementation), "", ""));
    }
  } catch (const std::runtime_error &error) {
    // The functions after this point are lost: an error, not a warning.
    GetLogger().LogError("Failed to parse the FX file loaded as " + fileName +
                         " completely: " + error.what() +
                         ". What was found before is kept.");
  }
}

template <class Archive>
void CFXFile::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  if constexpr (Archive::is_saving::value)
    Save(archive);
  else
    Load(archive);
}

template <class Archive> void CFXFile::Save(Archive &archive) const {
  const std::uint64_t count = m_types.size();
  archive << boost::serialization::make_nvp("TypeCount", count);
  unsigned index = 0;
  for (const auto &entry : m_types) {
    const CType *type = entry.second.get();
    archive << boost::serialization::make_nvp(
        FormatString(true, "Type%u", index++).c_str(), type);
  }
  archive << boost::serialization::make_nvp("IncludeList", m_includeList);
}

template <class Archive> void CFXFile::Load(Archive &archive) {
  m_types.clear();
  std::uint64_t count = 0;
  archive >> boost::serialization::make_nvp("TypeCount", count);
  for (std::uint64_t index = 0; index < count; ++index) {
    CType *type = nullptr;
    archive >>
        boost::serialization::make_nvp(
            FormatString(true, "Type%u", static_cast<unsigned>(index)).c_str(),
            type);
    AddType(std::unique_ptr<CType>(type));
  }
  CIncludeList includes;
  archive >> boost::serialization::make_nvp("IncludeList", includes);
  m_includeList = std::move(includes);
}

namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CFXFile *file, const unsigned int) {
  ::new (file) CFXFile();
  ::NoteLoadConstructed(file);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CFXFile);
