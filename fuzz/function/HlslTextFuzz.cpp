// HlslTextFuzz.cpp: HLSL type names, function signatures, structure bodies
// and component paths through their parsers. The first byte chooses the
// parser; the rest is split at the first line break where a parser takes
// two texts.
#include "function/FunctionCodeHLSL.h"

#include "foundation/ComponentPath.h"
#include "foundation/HLSLTypeName.h"
#include "foundation/Structure.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace {

std::pair<std::string, std::string> SplitAtLineBreak(const std::string &text) {
  const std::size_t lineBreak = text.find('\n');
  if (lineBreak == std::string::npos)
    return {text, std::string()};
  return {text.substr(0, lineBreak), text.substr(lineBreak + 1)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  fuzzsupport::SilenceLogger();
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] % 4) {
  case 0: {
    const auto [typeText, arrayText] = SplitAtLineBreak(text);
    std::unique_ptr<CType> type =
        ParseHLSLTypeName(typeText, arrayText, nullptr);
    if (type)
      type->Clone();
    break;
  }
  case 1: {
    // "<return type>\n<parameters>": the parameter list between the
    // parentheses of a function header.
    const auto [returnType, parameters] = SplitAtLineBreak(text);
    CFunctionCodeHLSL code("F", returnType, parameters, "", nullptr);
    code.IsValid();
    break;
  }
  case 2: {
    CStructure structure("S", text, nullptr);
    structure.GetMemberCount();
    break;
  }
  case 3: {
    // A path that parses must print as a text that parses to it again.
    const CComponentPath path(text);
    if (!(CComponentPath(path.ToString()) == path))
      std::abort();
    break;
  }
  }
  return 0;
}
