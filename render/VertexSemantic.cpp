// VertexSemantic.cpp: the semantic names and the rules that infer a
// semantic from a vertex data name.
#include "render/VertexSemantic.h"

#include "foundation/TextFormat.h"

#include <boost/regex.hpp>

#include <array>
#include <locale>

namespace {

constexpr std::array<const char *, 10> kSemanticNames = {
    "BINORMAL", "BLENDINDICES", "BLENDWEIGHT", "COLOR",   "NORMAL",
    "POSITION", "POSITIONT",    "PSIZE",       "TANGENT", "TEXCOORD"};

// The substrings that decide the semantic, in the order they are tried.
constexpr std::array<std::pair<const char *, ORV_VERTEX_SEMANTIC>, 8>
    kSemanticHints = {{{"pos", ORVVS_POSITION},
                       {"binormal", ORVVS_BINORMAL},
                       {"norm", ORVVS_NORMAL},
                       {"weight", ORVVS_BLENDWEIGHT},
                       {"ind", ORVVS_BLENDINDICES},
                       {"bitangent", ORVVS_BINORMAL},
                       {"tangent", ORVVS_TANGENT},
                       {"color", ORVVS_COLOR}}};

std::string ToLowerClassic(const std::string &text) {
  const std::locale &classic = std::locale::classic();
  std::string lower = text;
  for (char &c : lower)
    c = std::tolower(c, classic);
  return lower;
}

} // namespace

const char *GetVertexSemanticName(ORV_VERTEX_SEMANTIC semantic) {
  const auto index = static_cast<std::uint32_t>(semantic);
  return index < kSemanticNames.size() ? kSemanticNames[index] : "";
}

CVertexSemantic InferVertexSemantic(std::set<CVertexSemantic> &used,
                                    const std::string &name) {
  CVertexSemantic result(ORVVS_TEXCOORD, 0);
  const std::string lower = ToLowerClassic(name);
  for (const auto &[hint, semantic] : kSemanticHints)
    if (lower.find(hint) != std::string::npos) {
      result.first = semantic;
      break;
    }
  // Greedy: the group holds the last digit of the last run of digits.
  static const boost::regex indexPattern(".*([0-9]+)[^0-9]*",
                                         boost::regex::perl);
  boost::smatch match;
  if (boost::regex_match(lower, match, indexPattern)) {
    std::string digits = match[1].str();
    ExtractUnsigned(digits, result.second);
  }
  while (used.count(result))
    ++result.second;
  used.insert(result);
  return result;
}
