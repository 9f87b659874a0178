// GlslangFrontEnd.cpp: one HLSL compilation with glslang, and its reflection.
#include "platform/src/hlsl/GlslangFrontEnd.h"

#include "platform/src/d3dx9/Direct3D9Analysis.h"
#include "platform/src/d3dx9/RegisterAllocation.h"
#include "platform/src/d3dx9/SemanticRewriter.h"
#include "platform/src/hlsl/CompilerMessages.h"
#include "platform/src/hlsl/ConstantLayout.h"
#include "platform/src/hlsl/GlobalDeclarations.h"
#include "platform/src/hlsl/HlslTokens.h"
#include "platform/src/hlsl/LoopExits.h"
#include "platform/src/hlsl/MacroBudget.h"
#include "platform/src/hlsl/SourceRewriter.h"
#include "platform/src/hlsl/SpirvRepairs.h"
#include "platform/src/hlsl/ThinMatrixRewriter.h"
#include "platform/src/hlsl/TranslationLimits.h"

// setHlslIoMapping and the HLSL fields of glslang's types are only declared
// with ENABLE_HLSL, with which Debian's glslang is built.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
// SpirvToolsTransform likewise with ENABLE_OPT.
#ifndef ENABLE_OPT
#define ENABLE_OPT 1
#endif
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/SpvTools.h>
#include <spirv-tools/libspirv.hpp>
#include <spirv-tools/optimizer.hpp>
#include <spirv_cross/spirv_cross.hpp>

#include <boost/regex.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform::hlsl {

namespace {

// glslang's HLSL front end takes "ConstantBuffer" for the Shader Model 5.1
// keyword; the engine's buffer goes through glslang under this name.
constexpr const char *kConstantBufferName = "ConstantBuffer";
constexpr const char *kRenamedConstantBuffer = "GvRenamedConstantBuffer";

// Binding bases per register class: an explicit register n lands at base+n,
// a resource without one has no binding in glslang's tree.
constexpr unsigned kTextureBase = 1000;
constexpr unsigned kSamplerBase = 2000;
constexpr unsigned kUavBase = 3000;
constexpr unsigned kBufferBase = 4000;

unsigned BindingBase(char registerClass) {
  switch (registerClass) {
  case 't':
    return kTextureBase;
  case 's':
    return kSamplerBase;
  case 'u':
    return kUavBase;
  default:
    return kBufferBase;
  }
}

// Descriptor set of a register class in the written SPIR-V.
unsigned DescriptorSetOf(char registerClass) {
  switch (registerClass) {
  case 'b':
    return 0;
  case 't':
    return 1;
  case 's':
    return 2;
  default:
    return 3;
  }
}

EShLanguage LanguageOf(ShaderStage stage) {
  switch (stage) {
  case ShaderStage::Vertex:
    return EShLangVertex;
  case ShaderStage::Pixel:
    return EShLangFragment;
  case ShaderStage::Geometry:
    return EShLangGeometry;
  case ShaderStage::Compute:
    return EShLangCompute;
  }
  return EShLangVertex;
}

// A text ends at its first NUL byte, as D3DCompile's texts do: glslang's
// scanner crashes on one inside a text.
void CutAtNul(std::string &text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos)
    text.resize(nul);
}

// The text and line that byte `offset` of the preprocessed text comes
// from, as its line directives name them.
std::pair<std::string, int> LineAt(const std::string &preprocessed,
                                   std::size_t offset,
                                   const std::string &mainName) {
  std::string file = mainName;
  int line = 1;
  for (std::size_t pos = 0; pos < preprocessed.size();) {
    std::size_t end = preprocessed.find('\n', pos);
    if (end == std::string::npos)
      end = preprocessed.size();
    if (end >= offset)
      break;
    std::size_t k = preprocessed.find_first_not_of(" \t", pos);
    if (k < end && preprocessed[k] == '#') {
      k = preprocessed.find_first_not_of(" \t", k + 1);
      if (k < end && preprocessed.compare(k, 4, "line") == 0) {
        // The line after the directive has the number it gives.
        std::istringstream words(preprocessed.substr(k + 4, end - k - 4));
        int number = 0;
        std::string name;
        if (words >> number) {
          line = number;
          if (words >> name && name.size() >= 2 && name.front() == '"')
            file = name.substr(1, name.size() - 2);
          pos = end + 1;
          continue;
        }
      }
    }
    ++line;
    pos = end + 1;
  }
  return {file, line};
}

// How deep include texts may nest.
constexpr std::size_t kIncludeDepthLimit = 64;
// Texts that include two others each would double with every level. An
// include that its guard or `#pragma once` leaves empty does not count.
constexpr std::size_t kIncludeCountLimit = 4096;
// Tokens the macros of a compilation may expand to, and bytes of the
// preprocessed text.
constexpr std::uint64_t kMacroTokenBudget = 1u << 20;
constexpr std::size_t kPreprocessedLimit = std::size_t(16) << 20;

// The macro of the include guard around the whole of `text` ("#ifndef X",
// "#define X" ... "#endif", with nothing outside it and no "#else" or
// "#elif" of its own), or "#pragma once" (with `once` set) where the
// preprocessor always reaches it: outside every condition or directly in
// such a guard. Empty when it has neither: the text is then read again at
// every include, which gives what the preprocessor gives. One pass over
// the tokens.
std::string GuardOf(const std::string &text, bool *once) {
  *once = false;
  const std::vector<Token> t = Tokenize(text);
  const auto word = [&](std::size_t k) {
    return k < t.size() ? text.substr(t[k].begin, t[k].end - t[k].begin)
                        : std::string();
  };
  // The line of each token, counted from the one before.
  std::vector<std::size_t> lines(t.size());
  std::size_t line = 0, counted = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    line += static_cast<std::size_t>(std::count(
        text.begin() + static_cast<std::ptrdiff_t>(counted),
        text.begin() + static_cast<std::ptrdiff_t>(t[k].begin), '\n'));
    counted = t[k].begin;
    lines[k] = line;
  }
  bool guard = t.size() >= 8 && word(0) == "#" && word(1) == "ifndef" &&
               word(3) == "#" && word(4) == "define" && word(5) == word(2) &&
               word(t.size() - 2) == "#" && word(t.size() - 1) == "endif";
  // The shallowest condition a "#pragma once" stands in (-1: none).
  int onceDepth = -1;
  int depth = 0;
  for (std::size_t k = 0; k + 1 < t.size(); ++k) {
    if (word(k) != "#" || (k > 0 && lines[k - 1] == lines[k]))
      continue;
    const std::string directive = word(k + 1);
    if (directive == "pragma" && word(k + 2) == "once" &&
        lines[k + 1] == lines[k] && k + 2 < t.size() &&
        lines[k + 2] == lines[k] && (onceDepth < 0 || depth < onceDepth))
      onceDepth = depth;
    if (directive == "if" || directive == "ifdef" || directive == "ifndef")
      ++depth;
    else if (directive == "endif")
      --depth;
    else if ((directive == "else" || directive == "elif") && depth == 1)
      guard = false;
    // The first condition ends at the last directive.
    if (depth <= 0 && k + 2 != t.size())
      guard = false;
  }
  if (onceDepth == 0 || (onceDepth == 1 && guard)) {
    *once = true;
    return "once";
  }
  return guard ? word(2) : std::string();
}

// Matrices with one row or one column that the texts declare in constant
// buffers and structures, by "Variable" and "Structure.Member".
using ThinDeclarations = std::map<std::string, ThinMatrixDeclaration>;

// Constructs with such matrices that cannot be translated: text name, line,
// message.
struct ThinError {
  std::string file;
  int line;
  std::string message;
};
using ThinErrors = std::vector<ThinError>;

// What the include texts declared as such matrices that texts after them
// can use (see FindForeignThinUses).
struct ThinShared {
  std::set<std::string> names;
  std::set<std::string> members;
};

// Answers glslang's include requests through the front end's channel and
// rewrites every include text like the main text. The texts are read once,
// while the preprocessor runs; the parse that follows gets the same answers
// again (Replay). The first include that fails ends the reading: every
// include after it is answered empty without being opened.
class Includer : public glslang::TShader::Includer {
public:
  Includer(FrontEndIncludes &channel,
           std::map<std::string, ResourceKind> &bufferKinds,
           ThinDeclarations &thinDeclarations, ThinErrors &thinErrors,
           ThinShared &shared, CMacroBudget &budget, bool mainUndefines,
           const std::string &mainText, const std::string &mainName,
           bool predicateExits)
      : m_channel(channel), m_bufferKinds(bufferKinds),
        m_thinDeclarations(thinDeclarations), m_thinErrors(thinErrors),
        m_shared(shared), m_budget(budget), m_undefined(mainUndefines),
        m_predicateExits(predicateExits), m_mainText(mainText),
        m_mainName(mainName) {
    m_reading.push_back({kMainText, 0, 1});
  }

  ~Includer() override {
    for (const Text &text : m_texts)
      if (text.open)
        m_channel.Close(text.id);
  }

  IncludeResult *includeLocal(const char *name, const char *,
                              size_t depth) override {
    IncludeResult *result = Request(false, name, depth);
    // glslang retries a failed quoted include as a system include; the
    // handler has already answered for this directive.
    m_failedLocal = result ? std::string() : std::string(name);
    return result;
  }

  IncludeResult *includeSystem(const char *name, const char *,
                               size_t depth) override {
    if (!m_failedLocal.empty() && m_failedLocal == name) {
      m_failedLocal.clear();
      return nullptr;
    }
    return Request(true, name, depth);
  }

  void releaseInclude(IncludeResult *result) override { delete result; }

  // Answers the requests again, in the order they came.
  // Whether an include text has exits of loops PredicateLoopExits would
  // make flags of.
  bool HasLoopExits() const {
    for (const Text &text : m_texts)
      if (PredicateLoopExits(text.data) != text.data)
        return true;
    return false;
  }

  void Replay() {
    m_replaying = true;
    m_next = 0;
    m_failedLocal.clear();
  }

private:
  static constexpr std::size_t kMainText = std::size_t(-1);

  struct Text {
    std::uint32_t id = 0;
    bool open = false; // opened through the channel, to be closed
    bool failed = false;
    std::string name;
    std::string data;
  };
  // A text being read: which (an index of m_texts, or kMainText), and how
  // far its include directives have been answered.
  struct Reading {
    std::size_t text = kMainText;
    std::size_t position = 0;
    int line = 1;
  };

  IncludeResult *Answer(std::size_t index) {
    const Text &text = m_texts[index];
    if (text.failed)
      return nullptr;
    return new IncludeResult(text.name, text.data.data(), text.data.size(),
                             nullptr);
  }

  IncludeResult *Fail() {
    m_texts.push_back({0, false, true, "", ""});
    m_stopped = true;
    return nullptr;
  }

  // An include that adds nothing.
  IncludeResult *Empty(const std::string &name) {
    m_texts.push_back({0, false, false, name, ""});
    return Answer(m_texts.size() - 1);
  }

  // Refuses the include at the directive being answered.
  IncludeResult *Refuse(const std::string &file, int line,
                        std::string message) {
    m_thinErrors.push_back({line > 0 ? file : "", line, std::move(message)});
    return Fail();
  }

  // The file and line of the next `#include` of `name` in the text that
  // includes it, the innermost one being read (line 0 when it cannot be
  // found: a name made by a macro).
  std::pair<std::string, int> DirectiveOf(const std::string &name) {
    Reading &r = m_reading.back();
    const std::string &text =
        r.text == kMainText ? m_mainText : m_texts[r.text].data;
    const std::string file =
        r.text == kMainText ? m_mainName : m_texts[r.text].name;
    std::size_t pos = r.position;
    int line = r.line;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos)
        end = text.size();
      std::size_t k = text.find_first_not_of(" \t", pos);
      if (k < end && text[k] == '#') {
        k = text.find_first_not_of(" \t", k + 1);
        if (k < end && text.compare(k, 7, "include") == 0) {
          const std::string rest = text.substr(k + 7, end - k - 7);
          // A name over line ends (refused) is found by its first line.
          const std::size_t cut = name.find_first_of("\r\n");
          const bool found =
              cut != std::string::npos
                  ? rest.find('"' + name.substr(0, cut)) != std::string::npos
                  : rest.find('"' + name + '"') != std::string::npos ||
                        rest.find('<' + name + '>') != std::string::npos;
          if (found) {
            r.position = end + 1;
            r.line = line + 1;
            return {file, line};
          }
        }
      }
      pos = end + 1;
      ++line;
    }
    return {file, 0};
  }

  IncludeResult *Request(bool system, const char *name, size_t depth) {
    if (m_replaying)
      return m_next < m_texts.size() ? Answer(m_next++) : nullptr;
    // After an include failed, nothing more is read.
    if (m_stopped)
      return Empty(name);
    // Directives are handled depth first: the texts open at `depth` - 1
    // levels are the chain of includers.
    if (depth == 0)
      depth = 1;
    if (m_reading.size() > depth)
      m_reading.resize(depth);
    const auto [file, line] = DirectiveOf(name);
    // An include that includes itself would never end.
    if (depth > kIncludeDepthLimit)
      return Refuse(file, line,
                    "includes are nested more than " +
                        std::to_string(kIncludeDepthLimit) + " deep at " +
                        name + " (the limit is " +
                        std::to_string(kIncludeDepthLimit) + " levels)");
    // glslang reads a quoted name over line ends; a compiler does not.
    if (std::strpbrk(name, "\r\n"))
      return Refuse(file, line,
                    "the name of an include runs past the end of its line");
    const std::size_t parentIndex = m_reading.back().text;
    const std::uint32_t parent =
        parentIndex == kMainText ? 0 : m_texts[parentIndex].id;
    Text text;
    text.name = name;
    std::string raw;
    if (!m_channel.Open(system, name, parent, &text.id, &raw))
      return Fail();
    text.open = true;
    CutAtNul(raw);
    // A text with "#pragma once" is read once, whatever name reaches it:
    // the file is known by what it holds.
    if (m_once.count(raw)) {
      m_channel.Close(text.id);
      return Empty(name);
    }
    bool once = false;
    const std::string guard = GuardOf(raw, &once);
    if (once) {
      m_once.insert(raw);
      // glslang does not know the pragma: the line stays, empty.
      static const boost::regex pragma(R"(^([ \t]*#[ \t]*pragma[ \t]+once)\b)");
      raw = boost::regex_replace(raw, pragma, "",
                                 boost::match_default | boost::format_all);
    }
    m_undefined = m_undefined || raw.find("undef") != std::string::npos;
    if (!once && !guard.empty() && m_guards.count(guard) && !m_undefined) {
      // Its guard leaves it empty.
      m_channel.Close(text.id);
      return Empty(name);
    }
    if (++m_requests > kIncludeCountLimit) {
      m_channel.Close(text.id);
      return Refuse(file, line,
                    "more than " + std::to_string(kIncludeCountLimit) +
                        " includes in one compilation (the limit; an include "
                        "its guard or #pragma once leaves empty does not "
                        "count)");
    }
    if (!guard.empty() && !once)
      m_guards.insert(guard);
    ThinMatrixResult thin = RewriteThinMatrices(raw, "");
    for (auto &[at, message] : thin.errors)
      m_thinErrors.push_back({name, at, std::move(message)});
    for (auto &[at, message] :
         FindForeignThinUses(raw, m_shared.names, m_shared.members))
      m_thinErrors.push_back({name, at, std::move(message)});
    m_thinDeclarations.merge(thin.declarations);
    m_shared.names.merge(thin.names);
    m_shared.members.merge(thin.members);
    text.data = RewriteHlslSource(thin.text, &m_bufferKinds);
    if (m_predicateExits)
      text.data = PredicateLoopExits(text.data);
    // Macros that expand without end, and texts that add up past the size
    // of a preprocessed text, are refused before the preprocessor reads
    // them.
    m_budget.Add(text.data, name);
    if (const std::optional<LocatedMessage> over = m_budget.Check()) {
      m_channel.Close(text.id);
      return Refuse(over->file, over->line, over->message);
    }
    m_texts.push_back(std::move(text));
    m_reading.push_back({m_texts.size() - 1, 0, 1});
    return Answer(m_texts.size() - 1);
  }

  FrontEndIncludes &m_channel;
  std::map<std::string, ResourceKind> &m_bufferKinds;
  ThinDeclarations &m_thinDeclarations;
  ThinErrors &m_thinErrors;
  ThinShared &m_shared;
  CMacroBudget &m_budget;
  // Every answer in the order of the requests.
  std::vector<Text> m_texts;
  // The texts being read, the main text first.
  std::vector<Reading> m_reading;
  // The texts with "#pragma once" read so far.
  std::set<std::string> m_once;
  std::set<std::string> m_guards;
  bool m_undefined;            // a text undefines a macro
  const bool m_predicateExits; // see PredicateLoopExits
  const std::string &m_mainText;
  const std::string &m_mainName;
  bool m_replaying = false;
  bool m_stopped = false;
  std::size_t m_next = 0;
  std::string m_failedLocal;
  std::size_t m_requests = 0;
};

// --- Types -----------------------------------------------------------------

ScalarType ScalarOf(glslang::TBasicType t) {
  switch (t) {
  case glslang::EbtFloat:
  case glslang::EbtFloat16:
    return ScalarType::Float;
  case glslang::EbtDouble:
    return ScalarType::Double;
  case glslang::EbtInt:
  case glslang::EbtInt8:
  case glslang::EbtInt16:
  case glslang::EbtInt64:
    return ScalarType::Int;
  case glslang::EbtUint:
  case glslang::EbtUint8:
  case glslang::EbtUint16:
  case glslang::EbtUint64:
    return ScalarType::UInt;
  case glslang::EbtBool:
    return ScalarType::Bool;
  default:
    return ScalarType::Void;
  }
}

const char *ScalarName(ScalarType s) {
  switch (s) {
  case ScalarType::Bool:
    return "bool";
  case ScalarType::Int:
    return "int";
  case ScalarType::UInt:
    return "uint";
  case ScalarType::Double:
    return "double";
  case ScalarType::Float:
    return "float";
  case ScalarType::Void:
    return "void";
  }
  return "void";
}

std::uint32_t ArrayElements(const glslang::TType &t) {
  if (!t.isArray() || !t.isSizedArray())
    return 0;
  return static_cast<std::uint32_t>(t.getCumulativeArraySize());
}

std::uint32_t ComponentCount(const ShaderType &t) {
  const std::uint32_t per =
      t.typeClass == VariableClass::Struct ? t.columns : t.rows * t.columns;
  return per * std::max<std::uint32_t>(1, t.elements);
}

// The matrix with one row or one column that a declaration gave, where the
// rewritten text holds its values as a vector, a scalar or an array.
void ApplyThinDeclaration(ShaderType &t, const ThinMatrixDeclaration &d) {
  if (!d.array)
    t.elements = 0;
  t.typeClass =
      d.rowMajor ? VariableClass::MatrixRows : VariableClass::MatrixColumns;
  t.rows = d.rows;
  t.columns = d.columns;
  t.name = std::string(ScalarName(t.scalar)) + std::to_string(d.rows) + "x" +
           std::to_string(d.columns);
}

ShaderType ConvertType(const glslang::TType &t,
                       const ThinDeclarations *thin = nullptr) {
  ShaderType out;
  out.elements = ArrayElements(t);
  if (t.isStruct()) {
    out.typeClass = VariableClass::Struct;
    out.scalar = ScalarType::Void;
    out.name = t.getTypeName().c_str();
    std::uint32_t components = 0;
    for (const glslang::TTypeLoc &m : *t.getStruct()) {
      ShaderTypeMember member;
      member.name = m.type->getFieldName().c_str();
      member.type = ConvertType(*m.type, thin);
      if (thin) {
        const auto found = thin->find(out.name + "." + member.name);
        if (found != thin->end())
          ApplyThinDeclaration(member.type, found->second);
      }
      components += ComponentCount(member.type);
      out.members.push_back(std::move(member));
    }
    out.rows = 1;
    out.columns = components;
    return out;
  }
  out.scalar = ScalarOf(t.getBasicType());
  const std::string scalar = ScalarName(out.scalar);
  if (t.isMatrix()) {
    // glslang's columns are HLSL's rows, and its row-major is HLSL's
    // column_major.
    out.rows = static_cast<std::uint32_t>(t.getMatrixCols());
    out.columns = static_cast<std::uint32_t>(t.getMatrixRows());
    out.typeClass = t.getQualifier().layoutMatrix == glslang::ElmColumnMajor
                        ? VariableClass::MatrixRows
                        : VariableClass::MatrixColumns;
    out.name =
        scalar + std::to_string(out.rows) + "x" + std::to_string(out.columns);
    return out;
  }
  if (t.isVector()) {
    out.typeClass = VariableClass::Vector;
    out.columns = static_cast<std::uint32_t>(t.getVectorSize());
    out.name = scalar + std::to_string(out.columns);
    return out;
  }
  out.typeClass = VariableClass::Scalar;
  out.name = scalar;
  return out;
}

// Bytes of one element of a structured buffer: HLSL packs them tightly.
std::uint32_t TightSize(const ShaderType &t) {
  std::uint32_t element = 0;
  if (t.typeClass == VariableClass::Struct) {
    for (const ShaderTypeMember &m : t.members)
      element += TightSize(m.type);
  } else {
    element = t.rows * t.columns * (t.scalar == ScalarType::Double ? 8 : 4);
  }
  return element * std::max<std::uint32_t>(1, t.elements);
}

// --- Usage in the legalized module -----------------------------------------

struct Usage {
  // Uniform blocks by block name: variable id and the members used.
  std::map<std::string, std::pair<std::uint32_t, std::set<unsigned>>> blocks;
  // Other resources and stage variables by variable name: variable id.
  std::map<std::string, std::uint32_t> variables;
  // Every variable of each resource name: glslang splits a texture that is
  // read through a comparison sampler and another way into two.
  std::map<std::string, std::vector<std::uint32_t>> resourceIds;
};

// Whether `spirv` declares a vector whose elements are not scalars.
bool HasVectorOfNonScalars(const std::vector<unsigned int> &spirv) {
  std::set<std::uint32_t> scalars;
  for (std::size_t i = 5; i < spirv.size();) {
    const std::uint32_t words = spirv[i] >> 16;
    const std::uint32_t op = spirv[i] & 0xffffu;
    if (words == 0 || i + words > spirv.size())
      return false;
    if ((op == spv::OpTypeBool || op == spv::OpTypeInt ||
         op == spv::OpTypeFloat) &&
        words > 1)
      scalars.insert(spirv[i + 1]);
    if (op == spv::OpTypeVector && words > 2 && !scalars.count(spirv[i + 2]))
      return true;
    i += words;
  }
  return false;
}

Usage FindUsage(const std::vector<std::uint32_t> &spirv) {
  Usage usage;
  spirv_cross::Compiler compiler(spirv);
  const auto active = compiler.get_active_interface_variables();
  const spirv_cross::ShaderResources res =
      compiler.get_shader_resources(active);
  for (const auto *list : {&res.uniform_buffers, &res.storage_buffers})
    for (const spirv_cross::Resource &r : *list) {
      std::set<unsigned> members;
      for (const spirv_cross::BufferRange &range :
           compiler.get_active_buffer_ranges(r.id))
        members.insert(range.index);
      usage.blocks[compiler.get_name(r.base_type_id)] = {r.id, members};
    }
  for (const auto *list :
       {&res.storage_buffers, &res.separate_images, &res.separate_samplers,
        &res.storage_images, &res.sampled_images, &res.stage_inputs,
        &res.stage_outputs})
    for (const spirv_cross::Resource &r : *list) {
      usage.variables[r.name] = r.id;
      if (list != &res.stage_inputs && list != &res.stage_outputs)
        usage.resourceIds[r.name].push_back(r.id);
    }
  for (const auto *list : {&res.builtin_inputs, &res.builtin_outputs})
    for (const auto &b : *list)
      usage.variables[b.resource.name] = b.resource.id;
  return usage;
}

// Sets DescriptorSet and Binding of `id`, adding the decorations when the
// module has none for it.
void SetBinding(std::vector<std::uint32_t> &spirv, std::uint32_t id,
                std::uint32_t set, std::uint32_t binding) {
  constexpr std::uint32_t kOpDecorate = 71;
  constexpr std::uint32_t kBinding = 33;
  constexpr std::uint32_t kDescriptorSet = 34;
  constexpr std::size_t kHeaderWords = 5;
  bool hasSet = false, hasBinding = false;
  std::size_t firstDecorate = 0;
  std::size_t firstType = 0;
  for (std::size_t i = kHeaderWords; i < spirv.size();) {
    const std::uint32_t count = spirv[i] >> 16;
    const std::uint32_t op = spirv[i] & 0xffff;
    if (count == 0 || i + count > spirv.size())
      return;
    if (op == kOpDecorate && firstDecorate == 0)
      firstDecorate = i;
    if (op >= 19 && op <= 39 &&
        firstType == 0) // OpTypeVoid..OpTypeForwardPointer
      firstType = i;
    if (op == kOpDecorate && count == 4 && spirv[i + 1] == id) {
      if (spirv[i + 2] == kDescriptorSet) {
        spirv[i + 3] = set;
        hasSet = true;
      } else if (spirv[i + 2] == kBinding) {
        spirv[i + 3] = binding;
        hasBinding = true;
      }
    }
    i += count;
  }
  std::vector<std::uint32_t> added;
  if (!hasSet)
    added.insert(added.end(),
                 {4u << 16 | kOpDecorate, id, kDescriptorSet, set});
  if (!hasBinding)
    added.insert(added.end(), {4u << 16 | kOpDecorate, id, kBinding, binding});
  if (added.empty())
    return;
  const std::size_t at = firstDecorate ? firstDecorate : firstType;
  if (at == 0)
    return;
  spirv.insert(spirv.begin() + static_cast<std::ptrdiff_t>(at), added.begin(),
               added.end());
}

// --- Validation ----------------------------------------------------------

// An error of the SPIR-V validator: the ordinal of the instruction it is
// about and its first line.
struct SpirvError {
  std::size_t instruction;
  std::string text;
};

std::vector<SpirvError> Validate(const std::vector<std::uint32_t> &spirv) {
  std::vector<SpirvError> errors;
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
  tools.SetMessageConsumer([&](spv_message_level_t level, const char *,
                               const spv_position_t &position,
                               const char *message) {
    if (level > SPV_MSG_ERROR)
      return;
    std::string text = message ? message : "";
    text = text.substr(0, text.find('\n'));
    errors.push_back({position.index, text});
  });
  spvtools::ValidatorOptions options;
  options.SetRelaxBlockLayout(true); // HLSL's offsets
  if (!tools.Validate(spirv.data(), spirv.size(), options) && errors.empty())
    errors.push_back({0, "the module is invalid"});
  return errors;
}

// Offsets of samples that are constants become constant offsets, which
// every sample instruction takes.
void MakeConstantOffsetsConstant(std::vector<std::uint32_t> &spirv) {
  std::set<std::uint32_t> constants;
  for (std::size_t i = 5; i < spirv.size();) {
    const std::uint32_t words = spirv[i] >> 16;
    const std::uint32_t op = spirv[i] & 0xffffu;
    if (words == 0 || i + words > spirv.size())
      return;
    if ((op == spv::OpConstant || op == spv::OpConstantComposite ||
         op == spv::OpConstantNull) &&
        words > 2)
      constants.insert(spirv[i + 2]);
    const std::size_t mask = ImageOperandsWord(op);
    if (mask != 0 && mask < words &&
        (spirv[i + mask] & spv::ImageOperandsOffsetMask)) {
      const std::uint32_t bits = spirv[i + mask];
      const std::size_t operand = OffsetOperandWord(mask, bits);
      if (operand < words && constants.count(spirv[i + operand]))
        spirv[i + mask] =
            (bits & ~std::uint32_t(spv::ImageOperandsOffsetMask)) |
            spv::ImageOperandsConstOffsetMask;
    }
    i += words;
  }
}

// `spirv` with its [unroll] loops unrolled and what becomes constant
// folded; empty when the optimizer fails.
std::vector<std::uint32_t> Unrolled(const std::vector<std::uint32_t> &spirv) {
  spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_0);
  optimizer.SetMessageConsumer([](spv_message_level_t, const char *,
                                  const spv_position_t &, const char *) {});
  optimizer.RegisterPass(spvtools::CreateLoopUnrollPass(true))
      .RegisterPass(spvtools::CreateSSARewritePass())
      .RegisterPass(spvtools::CreateCCPPass())
      .RegisterPass(spvtools::CreateSimplificationPass())
      .RegisterPass(spvtools::CreateAggressiveDCEPass())
      // An unrolled iteration leaves blocks that only branch to the next:
      // merged, they do not make a chain the GL translator recurses along.
      .RegisterPass(spvtools::CreateBlockMergePass());
  spvtools::OptimizerOptions options;
  options.set_run_validator(false);
  std::vector<std::uint32_t> out;
  if (!optimizer.Run(spirv.data(), spirv.size(), &out, options))
    return {};
  FoldConstantOffsets(out);
  MakeConstantOffsetsConstant(out);
  return out;
}

// Mends what glslang writes invalid of valid texts (SpirvRepairs.h): the
// storage of access chains into `this`, gathers with a bias, and loops
// whose counters make the offsets of samples.
void Repair(std::vector<std::uint32_t> &spirv) {
  MatchAccessChainStorage(spirv);
  DropGatherBias(spirv);
  MarkLoopsAroundOffsets(spirv);
}

// A function definition of the parsed tree: its name without parameters
// (and without the "@" glslang puts before an entry point's) and where.
struct FunctionDefinition {
  std::string name;
  std::string file;
  int line = 0;
};

std::vector<FunctionDefinition>
FunctionDefinitions(const glslang::TIntermediate &im) {
  std::vector<FunctionDefinition> out;
  const glslang::TIntermAggregate *root =
      im.getTreeRoot() ? im.getTreeRoot()->getAsAggregate() : nullptr;
  if (!root)
    return out;
  for (const TIntermNode *node : root->getSequence()) {
    const glslang::TIntermAggregate *f =
        node ? node->getAsAggregate() : nullptr;
    if (!f || f->getOp() != glslang::EOpFunction)
      continue;
    std::string name(f->getName().c_str());
    name = name.substr(0, name.find('('));
    if (!name.empty() && name[0] == '@')
      name.erase(0, 1);
    const glslang::TSourceLoc &loc = f->getLoc();
    out.push_back(
        {name, loc.name ? std::string(loc.name->c_str()) : "", loc.line});
  }
  return out;
}

// The text and line of the instruction with ordinal `instruction` (counted
// from 1, as the validator counts), from the line information before it;
// line 0 when there is none.
std::pair<std::string, int> LineOf(const std::vector<std::uint32_t> &spirv,
                                   std::size_t instruction) {
  std::map<std::uint32_t, std::string> strings;
  std::pair<std::string, int> at{"", 0};
  std::size_t ordinal = 0;
  for (std::size_t i = 5; i < spirv.size() && ordinal + 1 < instruction;
       ++ordinal) {
    const std::uint32_t words = spirv[i] >> 16;
    const std::uint32_t op = spirv[i] & 0xffffu;
    if (words == 0 || i + words > spirv.size())
      break;
    if (op == spv::OpString && words > 2)
      strings[spirv[i + 1]] =
          std::string(reinterpret_cast<const char *>(&spirv[i + 2]),
                      strnlen(reinterpret_cast<const char *>(&spirv[i + 2]),
                              (words - 2) * 4));
    if (op == spv::OpLine && words > 3)
      at = {strings[spirv[i + 1]], static_cast<int>(spirv[i + 2])};
    i += words;
  }
  return at;
}

// --- Reflection from the tree ----------------------------------------------

struct PendingResource {
  BoundResource resource;
  bool explicitSlot = false;
  // The other variables of the same resource, which get its binding.
  std::vector<std::uint32_t> otherIds;
};

std::string BlockName(const glslang::TType &t) {
  std::string name = t.getTypeName().c_str();
  if (name == kRenamedConstantBuffer)
    return kConstantBufferName;
  if (name == "$Global")
    return "$Globals";
  return name;
}

ResourceDimension DimensionOf(const glslang::TSampler &s) {
  switch (s.dim) {
  case glslang::Esd1D:
    return s.arrayed ? ResourceDimension::Texture1DArray
                     : ResourceDimension::Texture1D;
  case glslang::Esd2D:
  case glslang::EsdRect:
    if (s.ms)
      return s.arrayed ? ResourceDimension::Texture2DMSArray
                       : ResourceDimension::Texture2DMS;
    return s.arrayed ? ResourceDimension::Texture2DArray
                     : ResourceDimension::Texture2D;
  case glslang::Esd3D:
    return ResourceDimension::Texture3D;
  case glslang::EsdCube:
    return s.arrayed ? ResourceDimension::TextureCubeArray
                     : ResourceDimension::TextureCube;
  case glslang::EsdBuffer:
    return ResourceDimension::Buffer;
  default:
    return ResourceDimension::Unknown;
  }
}

ReturnType ReturnTypeOf(glslang::TBasicType t) {
  switch (ScalarOf(t)) {
  case ScalarType::Int:
    return ReturnType::SInt;
  case ScalarType::UInt:
  case ScalarType::Bool:
    return ReturnType::UInt;
  case ScalarType::Double:
    return ReturnType::Double;
  default:
    return ReturnType::Float;
  }
}

// Sets kind and texture data of an opaque uniform.
void DescribeOpaque(const glslang::TType &t, BoundResource &r) {
  const glslang::TSampler &s = t.getSampler();
  if (s.isPureSampler()) {
    r.kind = ResourceKind::Sampler;
    r.comparisonSampler = s.isShadow();
    return;
  }
  r.kind = s.isImage() ? ResourceKind::ReadWriteTyped : ResourceKind::Texture;
  r.dimension = DimensionOf(s);
  r.returnType = ReturnTypeOf(s.type);
  r.components = s.getVectorSize();
  r.numSamples = s.ms ? 0 : 0xffffffffu;
}

SystemValue SystemValueOf(const std::string &semantic, bool vertexInput) {
  static const std::map<std::string, SystemValue> values = {
      {"SV_POSITION", SystemValue::Position},
      {"SV_CLIPDISTANCE", SystemValue::ClipDistance},
      {"SV_CULLDISTANCE", SystemValue::CullDistance},
      {"SV_RENDERTARGETARRAYINDEX", SystemValue::RenderTargetArrayIndex},
      {"SV_VIEWPORTARRAYINDEX", SystemValue::ViewportArrayIndex},
      {"SV_VERTEXID", SystemValue::VertexId},
      {"SV_PRIMITIVEID", SystemValue::PrimitiveId},
      {"SV_INSTANCEID", SystemValue::InstanceId},
      {"SV_ISFRONTFACE", SystemValue::IsFrontFace},
      {"SV_SAMPLEINDEX", SystemValue::SampleIndex},
      {"SV_TARGET", SystemValue::Target},
      {"SV_DEPTH", SystemValue::Depth},
      {"SV_COVERAGE", SystemValue::Coverage},
      {"SV_DEPTHGREATEREQUAL", SystemValue::DepthGreaterEqual},
      {"SV_DEPTHLESSEQUAL", SystemValue::DepthLessEqual},
      {"SV_STENCILREF", SystemValue::StencilRef}};
  const auto it = values.find(semantic);
  if (it == values.end())
    return SystemValue::None;
  // A vertex shader's inputs are plain data, apart from the two ids.
  if (vertexInput && it->second != SystemValue::VertexId &&
      it->second != SystemValue::InstanceId)
    return SystemValue::None;
  return it->second;
}

ComponentType ComponentTypeOf(glslang::TBasicType t) {
  switch (ScalarOf(t)) {
  case ScalarType::Int:
    return ComponentType::SInt32;
  case ScalarType::UInt:
  case ScalarType::Bool:
    return ComponentType::UInt32;
  default:
    return ComponentType::Float32;
  }
}

class SignatureBuilder {
public:
  SignatureBuilder(ShaderStage stage, bool output)
      : m_stage(stage), m_output(output) {}

  void Add(const glslang::TIntermSymbol &symbol, bool used,
           std::vector<SignatureElement> &out) {
    const glslang::TType &t = symbol.getType();
    const glslang::TQualifier &q = t.getQualifier();
    std::string semantic = q.semanticName ? q.semanticName : "";
    for (char &c : semantic)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::uint32_t index = 0;
    std::size_t digits = semantic.size();
    while (digits > 0 &&
           std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
      --digits;
    if (digits < semantic.size() && semantic.size() - digits < 9) {
      index = static_cast<std::uint32_t>(std::stoul(semantic.substr(digits)));
      semantic.resize(digits);
    }
    // A geometry shader's inputs are arrays over the primitive's vertices.
    std::uint32_t elements = ArrayElements(t);
    if (!m_output && m_stage == ShaderStage::Geometry && t.isArray()) {
      const int vertices = std::max(1, t.getOuterArraySize());
      elements = t.getArraySizes()->getNumDims() == 1
                     ? 0
                     : elements / static_cast<std::uint32_t>(vertices);
    }
    std::uint32_t rows = 1;
    std::uint32_t components = static_cast<std::uint32_t>(t.getVectorSize());
    if (t.isMatrix()) {
      rows = static_cast<std::uint32_t>(t.getMatrixCols());
      components = static_cast<std::uint32_t>(t.getMatrixRows());
    }
    const std::uint32_t count = std::max<std::uint32_t>(1, elements) * rows;
    const SystemValue sv =
        SystemValueOf(semantic, !m_output && m_stage == ShaderStage::Vertex);
    const std::uint8_t mask = static_cast<std::uint8_t>(
        (1u << std::min<std::uint32_t>(components, 4)) - 1);
    for (std::uint32_t k = 0; k < count; ++k) {
      SignatureElement e;
      e.semanticName = semantic;
      e.semanticIndex = index + k;
      e.systemValue = sv;
      e.componentType = ComponentTypeOf(t.getBasicType());
      e.mask = mask;
      e.readWriteMask = !m_output && used ? mask : 0;
      e.location = q.hasLocation()
                       ? static_cast<std::int32_t>(q.layoutLocation + k)
                       : -1;
      e.registerIndex = RegisterFor(sv, e.semanticIndex);
      out.push_back(std::move(e));
    }
  }

private:
  std::uint32_t RegisterFor(SystemValue sv, std::uint32_t semanticIndex) {
    if (m_output && m_stage == ShaderStage::Pixel) {
      if (sv == SystemValue::Target)
        return semanticIndex;
      if (sv == SystemValue::Depth || sv == SystemValue::DepthGreaterEqual ||
          sv == SystemValue::DepthLessEqual || sv == SystemValue::Coverage ||
          sv == SystemValue::StencilRef)
        return kNoRegister;
    }
    return m_next++;
  }

  ShaderStage m_stage;
  bool m_output;
  std::uint32_t m_next = 0;
};

const glslang::TIntermAggregate *
LinkerObjects(const glslang::TIntermediate &im) {
  TIntermNode *root = im.getTreeRoot();
  glslang::TIntermAggregate *aggregate =
      root ? root->getAsAggregate() : nullptr;
  if (!aggregate)
    return nullptr;
  for (TIntermNode *node : aggregate->getSequence()) {
    glslang::TIntermAggregate *a = node->getAsAggregate();
    if (a && a->getOp() == glslang::EOpLinkerObjects)
      return a;
  }
  return nullptr;
}

// A shader that asks for more than Direct3D 11 allows: its text is the
// compile error.
class ShaderLimitError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  ShaderLimitError(const std::string &message, std::string file, int line)
      : std::runtime_error(message), m_file(std::move(file)), m_line(line) {}

  // The text and line the error is at (line 0: none).
  const std::string &File() const { return m_file; }
  int Line() const { return m_line; }

private:
  std::string m_file;
  int m_line = 0;
};

const char *SlotWord(char registerClass) {
  switch (registerClass) {
  case 'b':
    return "constant-buffer";
  case 's':
    return "sampler";
  case 'u':
    return "unordered-access";
  default:
    return "shader-resource";
  }
}

// Gives every resource without an explicit register the lowest free slot
// of its class, in declaration order. Throws ShaderLimitError for a
// resource that does not fit into the slots of its class.
void AssignSlots(std::vector<PendingResource> &resources) {
  std::map<char, std::set<std::uint32_t>> taken;
  for (const PendingResource &p : resources) {
    const char registerClass = RegisterClassOf(p.resource.kind);
    const std::uint32_t slots = SlotCountOf(registerClass);
    if (p.resource.bindCount > slots)
      throw ShaderLimitError("'" + p.resource.name + "' needs " +
                             std::to_string(p.resource.bindCount) + " " +
                             SlotWord(registerClass) + " slots; a shader has " +
                             std::to_string(slots));
    if (p.explicitSlot && p.resource.bindPoint > slots - p.resource.bindCount)
      throw ShaderLimitError("'" + p.resource.name + "' is bound beyond the " +
                             std::to_string(slots) + " " +
                             SlotWord(registerClass) + " slots of a shader");
    if (p.explicitSlot)
      for (std::uint32_t i = 0; i < p.resource.bindCount; ++i)
        taken[registerClass].insert(p.resource.bindPoint + i);
  }
  for (PendingResource &p : resources) {
    if (p.explicitSlot)
      continue;
    const char registerClass = RegisterClassOf(p.resource.kind);
    const std::uint32_t slots = SlotCountOf(registerClass);
    std::set<std::uint32_t> &used = taken[registerClass];
    std::uint32_t slot = 0;
    while (true) {
      if (slot > slots - p.resource.bindCount)
        throw ShaderLimitError("no free " +
                               std::string(SlotWord(registerClass)) +
                               " slot is left for '" + p.resource.name +
                               "'; a shader has " + std::to_string(slots));
      bool free = true;
      for (std::uint32_t i = 0; i < p.resource.bindCount && free; ++i)
        free = used.count(slot + i) == 0;
      if (free)
        break;
      ++slot;
    }
    p.resource.bindPoint = slot;
    for (std::uint32_t i = 0; i < p.resource.bindCount; ++i)
      used.insert(slot + i);
  }
}

int ClassOrder(char registerClass) {
  switch (registerClass) {
  case 's':
    return 0;
  case 't':
    return 1;
  case 'u':
    return 2;
  default:
    return 3;
  }
}

GeometryInput GeometryInputOf(glslang::TLayoutGeometry g) {
  switch (g) {
  case glslang::ElgPoints:
    return GeometryInput::Point;
  case glslang::ElgLines:
    return GeometryInput::Line;
  case glslang::ElgLinesAdjacency:
    return GeometryInput::LineAdjacency;
  case glslang::ElgTriangles:
    return GeometryInput::Triangle;
  case glslang::ElgTrianglesAdjacency:
    return GeometryInput::TriangleAdjacency;
  default:
    return GeometryInput::Undefined;
  }
}

GeometryOutput GeometryOutputOf(glslang::TLayoutGeometry g) {
  switch (g) {
  case glslang::ElgPoints:
    return GeometryOutput::PointList;
  case glslang::ElgLineStrip:
    return GeometryOutput::LineStrip;
  case glslang::ElgTriangleStrip:
    return GeometryOutput::TriangleStrip;
  default:
    return GeometryOutput::Undefined;
  }
}

// The variables of the block `t` (a cbuffer, tbuffer or "$Globals") laid
// out, packoffset(cN.c) of a member and register(cN) of a global being
// glslang's layout offsets: the buffer's size. Throws ShaderLimitError at
// the member's line for places Direct3D refuses.
std::uint64_t LayOutBlock(const glslang::TType &t, const ThinDeclarations &thin,
                          std::vector<ShaderVariable> &variables) {
  std::vector<std::uint64_t> placed;
  for (const glslang::TTypeLoc &m : *t.getStruct()) {
    ShaderVariable v;
    v.name = m.type->getFieldName().c_str();
    v.type = ConvertType(*m.type, &thin);
    const auto declared = thin.find(v.name);
    if (declared != thin.end())
      ApplyThinDeclaration(v.type, declared->second);
    variables.push_back(std::move(v));
    const glslang::TQualifier &q = m.type->getQualifier();
    placed.push_back(q.hasOffset() && q.layoutOffset >= 0
                         ? static_cast<std::uint64_t>(q.layoutOffset)
                         : kNotPlaced);
  }
  std::optional<ConstantLayoutFault> fault;
  const std::uint64_t size = LayOutConstantBuffer(
      variables, placed, BlockName(t) == "$Globals", &fault);
  if (fault) {
    const glslang::TSourceLoc &loc = (*t.getStruct())[fault->variable].loc;
    throw ShaderLimitError(fault->message,
                           loc.name ? std::string(loc.name->c_str()) : "",
                           loc.line);
  }
  return size;
}

// Refuses the places Direct3D refuses in the constant buffers of the tree,
// before glslang's own layout of them is checked.
void CheckExplicitPlaces(const glslang::TIntermediate &im,
                         const ThinDeclarations &thin) {
  const glslang::TIntermAggregate *objects = LinkerObjects(im);
  if (!objects)
    return;
  for (TIntermNode *node : objects->getSequence()) {
    const glslang::TIntermSymbol *symbol = node->getAsSymbolNode();
    if (!symbol || symbol->getType().getBasicType() != glslang::EbtBlock ||
        symbol->getType().getQualifier().storage != glslang::EvqUniform)
      continue;
    std::vector<ShaderVariable> variables;
    LayOutBlock(symbol->getType(), thin, variables);
  }
}

// A cbuffer, tbuffer or "$Globals" that the shader uses: its resource and
// its layout. False when the shader uses none of its members.
bool DescribeConstantBuffer(const glslang::TType &t, ResourceKind kind,
                            const Usage &usage, const ThinDeclarations &thin,
                            BoundResource &r, ConstantBufferInfo &info) {
  const auto used = usage.blocks.find(t.getTypeName().c_str());
  if (used == usage.blocks.end())
    return false;
  r.name = info.name = BlockName(t);
  r.kind = kind;
  r.spirvId = used->second.first;
  info.kind = kind == ResourceKind::ConstantBuffer ? BufferKind::Constant
                                                   : BufferKind::Texture;
  const std::uint64_t size = LayOutBlock(t, thin, info.variables);
  for (std::size_t index = 0; index < info.variables.size(); ++index)
    info.variables[index].used =
        used->second.second.count(static_cast<unsigned>(index)) != 0;
  if (size > std::uint64_t(kConstantBufferRegisters) * 16)
    throw ShaderLimitError("constant buffer '" + info.name + "' needs " +
                           std::to_string(size / 16) +
                           " registers; a constant buffer holds at most " +
                           std::to_string(kConstantBufferRegisters));
  info.size = static_cast<std::uint32_t>(size);
  return true;
}

// A structured or byte-address buffer the shader uses; false otherwise.
bool DescribeStorageBuffer(
    const glslang::TType &t, const std::string &name, const Usage &usage,
    const std::map<std::string, ResourceKind> &bufferKinds, BoundResource &r) {
  // Append and consume buffers have hidden counters, not resources.
  if (name.size() >= 6 && name.compare(name.size() - 6, 6, "@count") == 0)
    return false;
  const auto used = usage.variables.find(name);
  if (used == usage.variables.end())
    return false;
  r.name = name;
  r.spirvId = used->second;
  const auto kind = bufferKinds.find(name);
  if (kind != bufferKinds.end())
    r.kind = kind->second;
  else
    r.kind = t.getQualifier().isReadOnly() ? ResourceKind::Structured
                                           : ResourceKind::ReadWriteStructured;
  r.dimension = ResourceDimension::Buffer;
  // The stride of a structured buffer is the size of its element.
  if (r.kind != ResourceKind::ByteAddress &&
      r.kind != ResourceKind::ReadWriteByteAddress && !t.getStruct()->empty())
    r.numSamples = TightSize(ConvertType(*t.getStruct()->front().type));
  return true;
}

// Orders resources as Direct3D lists them and writes their bindings into
// the SPIR-V.
void PublishResources(
    std::vector<PendingResource> &resources,
    std::vector<std::pair<std::size_t, ConstantBufferInfo>> &buffers,
    ShaderBytecode &code) {
  AssignSlots(resources);
  std::stable_sort(buffers.begin(), buffers.end(),
                   [&](const auto &a, const auto &b) {
                     return resources[a.first].resource.bindPoint <
                            resources[b.first].resource.bindPoint;
                   });
  for (auto &entry : buffers)
    code.constantBuffers.push_back(std::move(entry.second));

  for (PendingResource &p : resources) {
    for (const std::uint32_t id : p.otherIds)
      SetBinding(code.spirv, id,
                 DescriptorSetOf(RegisterClassOf(p.resource.kind)),
                 p.resource.bindPoint);
    code.resources.push_back(std::move(p.resource));
  }
  std::stable_sort(code.resources.begin(), code.resources.end(),
                   [](const BoundResource &a, const BoundResource &b) {
                     const int ca = ClassOrder(RegisterClassOf(a.kind));
                     const int cb = ClassOrder(RegisterClassOf(b.kind));
                     if (ca != cb)
                       return ca < cb;
                     return a.bindPoint < b.bindPoint;
                   });
  for (const BoundResource &r : code.resources)
    SetBinding(code.spirv, r.spirvId, DescriptorSetOf(RegisterClassOf(r.kind)),
               r.bindPoint);
}

void Reflect(const glslang::TIntermediate &im, const Usage &usage,
             const std::map<std::string, ResourceKind> &bufferKinds,
             const ThinDeclarations &thin, ShaderBytecode &code) {
  const glslang::TIntermAggregate *objects = LinkerObjects(im);
  if (!objects)
    return;
  const ShaderStage stage = code.profile.stage;
  std::vector<PendingResource> resources;
  // Textures and samplers by name: glslang keeps a second symbol of a
  // texture read through a comparison sampler and another way.
  std::map<std::string, std::size_t> opaqueByName;
  // Constant buffers with the index of their resource.
  std::vector<std::pair<std::size_t, ConstantBufferInfo>> buffers;
  SignatureBuilder inputs(stage, false), outputs(stage, true);

  for (TIntermNode *node : objects->getSequence()) {
    const glslang::TIntermSymbol *symbol = node->getAsSymbolNode();
    if (!symbol)
      continue;
    const glslang::TType &t = symbol->getType();
    const glslang::TQualifier &q = t.getQualifier();
    const std::string name = symbol->getName().c_str();

    if (q.storage == glslang::EvqVaryingIn ||
        q.storage == glslang::EvqVaryingOut) {
      // Compute shaders have no signatures.
      if (stage == ShaderStage::Compute)
        continue;
      const bool used = usage.variables.count(name) != 0;
      if (q.storage == glslang::EvqVaryingIn)
        inputs.Add(*symbol, used, code.inputs);
      else
        outputs.Add(*symbol, used, code.outputs);
      continue;
    }
    if (q.storage != glslang::EvqUniform && q.storage != glslang::EvqBuffer)
      continue;

    PendingResource p;
    BoundResource &r = p.resource;
    ConstantBufferInfo info;
    bool isBuffer = false;
    if (t.getBasicType() == glslang::EbtBlock) {
      const auto kind = bufferKinds.find(BlockName(t));
      const bool textureBuffer = kind != bufferKinds.end() &&
                                 kind->second == ResourceKind::TextureBuffer;
      if (q.storage == glslang::EvqUniform || textureBuffer) {
        isBuffer =
            DescribeConstantBuffer(t,
                                   textureBuffer ? ResourceKind::TextureBuffer
                                                 : ResourceKind::ConstantBuffer,
                                   usage, thin, r, info);
        if (!isBuffer)
          continue;
      } else if (!DescribeStorageBuffer(t, name, usage, bufferKinds, r)) {
        continue;
      }
    } else if (t.getBasicType() == glslang::EbtSampler) {
      const auto used = usage.variables.find(name);
      if (used == usage.variables.end())
        continue;
      const unsigned base = BindingBase(t.getSampler().isPureSampler() ? 's'
                                        : t.getSampler().isImage()     ? 'u'
                                                                       : 't');
      const bool bound = q.hasBinding() && q.layoutBinding >= base &&
                         q.layoutBinding < base + 1000;
      const auto earlier = opaqueByName.find(name);
      if (earlier != opaqueByName.end()) {
        // One resource: at the register either symbol declares.
        PendingResource &first = resources[earlier->second];
        if (bound && !first.explicitSlot) {
          first.explicitSlot = true;
          first.resource.explicitRegister = true;
          first.resource.bindPoint = q.layoutBinding - base;
        }
        continue;
      }
      r.name = name;
      r.spirvId = used->second;
      r.bindCount = std::max<std::uint32_t>(1, ArrayElements(t));
      DescribeOpaque(t, r);
      const auto ids = usage.resourceIds.find(name);
      if (ids != usage.resourceIds.end())
        for (const std::uint32_t id : ids->second)
          if (id != r.spirvId)
            p.otherIds.push_back(id);
      opaqueByName.emplace(name, resources.size());
    } else {
      continue;
    }

    const unsigned base = BindingBase(RegisterClassOf(r.kind));
    if (q.hasBinding() && q.layoutBinding >= base &&
        q.layoutBinding < base + 1000) {
      p.explicitSlot = true;
      r.explicitRegister = true;
      r.bindPoint = q.layoutBinding - base;
    }
    if (isBuffer)
      buffers.emplace_back(resources.size(), std::move(info));
    resources.push_back(std::move(p));
  }
  PublishResources(resources, buffers, code);

  if (stage == ShaderStage::Compute) {
    std::uint64_t threads = 1;
    for (int i = 0; i < 3; ++i) {
      code.threadGroupSize[i] = im.getLocalSize(i);
      threads *= code.threadGroupSize[i];
      if (code.threadGroupSize[i] > kThreadGroupSize[i])
        threads = kThreadGroupThreads + 1;
    }
    if (threads > kThreadGroupThreads)
      throw ShaderLimitError(
          "numthreads(" + std::to_string(code.threadGroupSize[0]) + ", " +
          std::to_string(code.threadGroupSize[1]) + ", " +
          std::to_string(code.threadGroupSize[2]) +
          ") exceeds a thread group's limits of 1024 x 1024 x 64 and 1024 "
          "threads");
  }
  if (stage == ShaderStage::Geometry) {
    code.geometryInput = GeometryInputOf(im.getInputPrimitive());
    code.geometryOutput = GeometryOutputOf(im.getOutputPrimitive());
    code.maxVertexCount =
        static_cast<std::uint32_t>(std::max(0, im.getVertices()));
    code.geometryInstanceCount =
        static_cast<std::uint32_t>(std::max(1, im.getInvocations()));
    if (code.maxVertexCount > kGeometryMaxVertexCount ||
        code.geometryInstanceCount > kGeometryInstanceCount)
      throw ShaderLimitError("maxvertexcount(" +
                             std::to_string(code.maxVertexCount) +
                             ") or the instance count exceeds Direct3D 11's "
                             "limits of 1024 vertices and 32 instances");
  }
}

std::string Preamble(const CompileRequest &request) {
  std::string preamble = std::string("#define ") + kConstantBufferName + " " +
                         kRenamedConstantBuffer + "\n";
  for (const auto &[name, value] : request.macros) {
    std::string v = value;
    std::replace(v.begin(), v.end(), '\n', ' ');
    preamble += "#define " + name + " " + v + "\n";
  }
  return preamble;
}

constexpr EShMessages kRules = static_cast<EShMessages>(
    EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules | EShMsgHlslOffsets |
    EShMsgEnhanced);

void SetEnvironment(glslang::TShader &shader, EShLanguage language) {
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan,
                     100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
}

bool InitializeGlslang() {
  static const bool initialized = glslang::InitializeProcess();
  return initialized;
}

} // namespace

void PrepareGlslang(ShaderStage stage) {
  static std::set<ShaderStage> prepared;
  if (!InitializeGlslang() || !prepared.insert(stage).second)
    return;
  const EShLanguage language = LanguageOf(stage);
  glslang::TShader shader(language);
  const char *text = "";
  shader.setStrings(&text, 1);
  shader.setEntryPoint("Main");
  SetEnvironment(shader, language);
  shader.parse(GetDefaultResources(), 100, false, kRules);
}

namespace {

// The text of an error that loops around a sample's offset leave.
constexpr const char *kOffsetNotConstant = "an offset must be a constant";

// Compiles `request`, the exits of loops made flags when `predicateExits`;
// `exitsLeft` tells, of a text refused for an offset, whether it has exits
// to make flags of.
FrontEndResult CompileText(const CompileRequest &request,
                           FrontEndIncludes &includes, bool predicateExits,
                           bool *exitsLeft) {
  const bool initialized = InitializeGlslang();
  FrontEndResult result;
  const std::string mainName =
      request.sourceName.empty() ? std::string("memory") : request.sourceName;
  CompilerMessages messages(mainName);
  if (!initialized) {
    messages.AddError("the HLSL compiler could not be initialised");
    result.messages = messages.Text();
    return result;
  }

  std::map<std::string, ResourceKind> bufferKinds;
  // Direct3D 9 semantics first, so that the other rewriters see the names
  // glslang knows.
  std::string mainText = request.source;
  CutAtNul(mainText);
  const std::string original =
      request.direct3D9
          ? d3dx9::RewriteDirect3D9Semantics(mainText, request.entryPoint,
                                             request.profile.stage)
          : std::move(mainText);
  ThinMatrixResult thin = RewriteThinMatrices(original, request.entryPoint);
  for (const auto &[line, message] : thin.errors)
    messages.AddError(mainName, line, message);
  if (messages.HasErrors()) {
    result.messages = messages.Text();
    return result;
  }
  ThinDeclarations thinDeclarations = std::move(thin.declarations);
  const std::set<std::string> mainNames = std::move(thin.names);
  const std::set<std::string> mainMembers = std::move(thin.members);
  ThinErrors thinErrors;
  const std::string source =
      predicateExits
          ? PredicateLoopExits(RewriteHlslSource(thin.text, &bufferKinds))
          : RewriteHlslSource(thin.text, &bufferKinds);
  const std::string preamble = Preamble(request);
  const EShLanguage language = LanguageOf(request.profile.stage);
  // sampler2D is a combined sampler only in the DX9-compatible mode.
  const EShMessages rules =
      request.direct3D9
          ? static_cast<EShMessages>(kRules | EShMsgHlslDX9Compatible)
          : kRules;
  const char *text = source.c_str();
  const int length = static_cast<int>(source.size());
  const char *name = mainName.c_str();
  const auto configure = [&](glslang::TShader &shader) {
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(request.entryPoint.c_str());
    SetEnvironment(shader, language);
    shader.setHlslIoMapping(true);
    shader.setShiftBinding(glslang::EResTexture, kTextureBase);
    shader.setShiftBinding(glslang::EResSampler, kSamplerBase);
    shader.setShiftBinding(glslang::EResUav, kUavBase);
    shader.setShiftBinding(glslang::EResUbo, kBufferBase);
  };

  // Macros that expand without end are refused before the preprocessor
  // expands them; the include texts add theirs as they are read.
  CMacroBudget budget(kMacroTokenBudget, kPreprocessedLimit);
  for (const auto &[macro, value] : request.macros)
    budget.Define(macro, value);
  budget.Add(source, mainName);
  if (const std::optional<LocatedMessage> over = budget.Check()) {
    messages.AddError(over->file.empty() ? mainName : over->file, over->line,
                      over->message);
    result.messages = messages.Text();
    return result;
  }

  ThinShared shared;
  Includer includer(includes, bufferKinds, thinDeclarations, thinErrors, shared,
                    budget, source.find("undef") != std::string::npos, source,
                    mainName, predicateExits);
  // The checks below read the text as glslang will: with its includes,
  // macros expanded, and only the branches the preprocessor takes.
  std::string preprocessed;
  {
    glslang::TShader shader(language);
    configure(shader);
    const bool ok =
        shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false,
                          rules, &preprocessed, includer);
    if (!ok || !thinErrors.empty()) {
      for (const ThinError &e : thinErrors)
        messages.AddError(e.file, e.line, e.message);
      messages.AddGlslangLog(shader.getInfoLog());
      if (!messages.HasErrors())
        messages.AddError("preprocessing failed");
      result.messages = messages.Text();
      return result;
    }
  }
  if (preprocessed.size() > kPreprocessedLimit) {
    const auto [file, line] =
        LineAt(preprocessed, kPreprocessedLimit, mainName);
    messages.AddError(file, line,
                      "the preprocessed text is larger than " +
                          std::to_string(kPreprocessedLimit >> 20) +
                          " MB (the limit)");
    result.messages = messages.Text();
    return result;
  }
  // Constructs glslang crashes on are refused before it parses them.
  for (const LocatedMessage &e :
       CheckGlobalDeclarations(preprocessed, mainName, request.entryPoint))
    messages.AddError(e.file.empty() ? mainName : e.file, e.line, e.message);
  if (messages.HasErrors()) {
    result.messages = messages.Text();
    return result;
  }

  glslang::TShader shader(language);
  configure(shader);
  includer.Replay();
  const bool parsed =
      shader.parse(GetDefaultResources(), 100, false, rules, includer);
  // What the include texts could not translate comes first: glslang's
  // messages about the same lines follow from it.
  for (const ThinError &e : thinErrors)
    messages.AddError(e.file, e.line, e.message);
  // The main text was rewritten before the include texts were read: the
  // matrices they declare cannot be rewritten where it uses them.
  for (const std::string &own : mainNames)
    shared.names.erase(own);
  for (const std::string &own : mainMembers)
    shared.members.erase(own);
  for (const auto &[line, message] :
       FindForeignThinUses(original, shared.names, shared.members))
    messages.AddError(mainName, line, message);
  messages.AddGlslangLog(shader.getInfoLog());
  if (!parsed || messages.HasErrors()) {
    if (!messages.HasErrors())
      messages.AddError("compilation failed");
    result.messages = messages.Text();
    return result;
  }

  if (shader.getIntermediate()->getNumEntryPoints() == 0) {
    messages.AddError("entry point '" + request.entryPoint + "' not found");
    result.messages = messages.Text();
    return result;
  }

  glslang::TProgram program;
  program.addShader(&shader);
  const bool linked = program.link(rules) && program.mapIO();
  messages.AddGlslangLog(program.getInfoLog());
  if (!linked || messages.HasErrors()) {
    // An entry point whose name other functions share: glslang cannot
    // tell which is meant and says nothing.
    if (!messages.HasErrors()) {
      std::vector<FunctionDefinition> named;
      for (const FunctionDefinition &f :
           FunctionDefinitions(*shader.getIntermediate()))
        if (f.name == request.entryPoint && f.line > 0 &&
            std::none_of(named.begin(), named.end(),
                         [&](const FunctionDefinition &g) {
                           return g.file == f.file && g.line == f.line;
                         }))
          named.push_back(f); // an entry point and its wrapper once
      if (named.size() > 1)
        for (const FunctionDefinition &f : named)
          messages.AddError(
              f.file.empty() ? mainName : f.file, f.line,
              "linking failed: the entry point " + request.entryPoint +
                  " is overloaded (" + std::to_string(named.size()) +
                  " functions of its name); give the other functions "
                  "another name");
    }
    // glslang's own words when its log holds no error.
    if (!messages.HasErrors()) {
      std::string reason = program.getInfoDebugLog();
      reason.erase(std::remove(reason.begin(), reason.end(), '\r'),
                   reason.end());
      std::replace(reason.begin(), reason.end(), '\n', ' ');
      while (!reason.empty() && reason.back() == ' ')
        reason.pop_back();
      messages.AddError(reason.empty() ? std::string("linking failed")
                                       : "linking failed: " + reason);
    }
    result.messages = messages.Text();
    return result;
  }

  glslang::TIntermediate *im = program.getIntermediate(language);
  // Arrays the program would allocate by the gigabyte at the draw.
  for (const LocatedMessage &e :
       CheckStorageLimits(*im, request.profile.major >= 5 ? 32768 : 16384))
    messages.AddError(e.file.empty() ? mainName : e.file, e.line, e.message);
  try {
    CheckExplicitPlaces(*im, thinDeclarations);
  } catch (const ShaderLimitError &e) {
    if (e.Line() > 0)
      messages.AddError(e.File().empty() ? mainName : e.File(), e.Line(),
                        e.what());
    else
      messages.AddError(e.what());
  }
  if (messages.HasErrors()) {
    result.messages = messages.Text();
    return result;
  }
  ShaderBytecode &code = result.code;
  code.profile = request.profile;
  code.entryPoint = request.entryPoint;
  // glslang makes a vector of arrays of some texts, on which the
  // legalization passes crash: the SPIR-V is looked at before it is
  // legalized, which is what GlslangToSpv does with the optimizer on.
  glslang::SpvOptions options;
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*im, code.spirv, &logger, &options);
  if (HasVectorOfNonScalars(code.spirv)) {
    messages.AddError("glslang makes a vector of non-scalar elements of this "
                      "text (an element of a float1 array in arithmetic?)");
    result.messages = messages.Text();
    return result;
  }
  options.disableOptimizer = false; // legalization drops unused resources
  if (!code.spirv.empty())
    glslang::SpirvToolsTransform(*im, code.spirv, &logger, &options);
  messages.AddSpirvLog(logger.getAllMessages());
  if (messages.HasErrors() || code.spirv.empty()) {
    if (!messages.HasErrors())
      messages.AddError("no SPIR-V was generated");
    result.messages = messages.Text();
    return result;
  }
  if (!Validate(code.spirv).empty()) {
    // Direct3D's compiler unrolls [unroll] loops, and the loops whose
    // counters make the offsets of samples, before it checks what must be
    // constant: so does this one, after mending what glslang wrote wrong.
    std::vector<std::uint32_t> repaired = code.spirv;
    Repair(repaired);
    std::vector<std::uint32_t> unrolled;
    const bool mended = Validate(repaired).empty();
    if (!mended)
      unrolled = Unrolled(repaired);
    if (mended) {
      code.spirv = std::move(repaired);
    } else if (!unrolled.empty() && Validate(unrolled).empty()) {
      code.spirv = std::move(unrolled);
    } else {
      // The same module with glslang's line information names the lines.
      glslang::SpvOptions lined = options;
      lined.generateDebugInfo = true;
      std::vector<unsigned int> located;
      spv::SpvBuildLogger ignoredAgain;
      glslang::GlslangToSpv(*im, located, &ignoredAgain, &lined);
      Repair(located);
      std::vector<std::uint32_t> attempt = Unrolled(located);
      if (attempt.empty() || Validate(attempt).empty())
        attempt = located;
      std::vector<SpirvError> errors = Validate(attempt);
      *exitsLeft = !predicateExits && (PredicateLoopExits(source) != source ||
                                       includer.HasLoopExits());
      if (errors.empty()) {
        attempt = code.spirv;
        errors = Validate(attempt);
      }
      for (const SpirvError &e : errors) {
        const auto [file, line] = LineOf(attempt, e.instruction);
        std::string text =
            "glslang made invalid SPIR-V of this text: " + e.text;
        if (e.text.find("Image Operand Offset") != std::string::npos)
          text += std::string(" (") + kOffsetNotConstant +
                  ": the loops that make it "
                  "are unrolled up to 1024 iterations in all, [loop] loops "
                  "not)";
        if (line > 0)
          messages.AddError(file.empty() ? mainName : file, line, text);
        else
          messages.AddError(text);
      }
      result.messages = messages.Text();
      return result;
    }
  }

  // What the translator of the GL back end cannot take is refused here,
  // not by a crash of the program at the shader's creation.
  if (const std::optional<SDeepFunction> deep = FindDeepFunction(code.spirv)) {
    std::string name = deep->name.substr(0, deep->name.find('('));
    if (!name.empty() && name[0] == '@')
      name.erase(0, 1);
    std::string file;
    int line = 0;
    for (const FunctionDefinition &f : FunctionDefinitions(*im))
      if (f.name == name && line == 0) {
        file = f.file;
        line = f.line;
      }
    const std::string text =
        "the control flow of the function " + name + " is " +
        std::to_string(deep->depth) +
        " blocks deep once its loops are unrolled (each if, switch and loop "
        "after another one level more); the GL translator takes at most " +
        std::to_string(kTranslationDepthLimit) +
        " (unroll fewer iterations, or use [loop])";
    if (line > 0)
      messages.AddError(file.empty() ? mainName : file, line, text);
    else
      messages.AddError(text);
    result.messages = messages.Text();
    return result;
  }

  try {
    Reflect(*im, FindUsage(code.spirv), bufferKinds, thinDeclarations, code);
  } catch (const ShaderLimitError &e) {
    if (e.Line() > 0)
      messages.AddError(e.File().empty() ? mainName : e.File(), e.Line(),
                        e.what());
    else
      messages.AddError(e.what());
    result.messages = messages.Text();
    return result;
  } catch (const std::exception &e) {
    messages.AddError(std::string("reflection failed: ") + e.what());
    result.messages = messages.Text();
    return result;
  }
  if (request.direct3D9) {
    d3dx9::Direct3D9Uses uses;
    uses.boolRegisters = d3dx9::FindBoolRegisters(original);
    try {
      for (const std::string &error :
           d3dx9::AnalyseForDirect3D9(*im, code.spirv, request.entryPoint,
                                      request.profile.name, &uses))
        messages.AddError(error);
    } catch (const std::exception &e) {
      messages.AddError(std::string("reflection failed: ") + e.what());
    }
    std::string error;
    if (!messages.HasErrors() &&
        !d3dx9::AllocateRegisters(code, uses, &result.direct3D9Registers,
                                  &error))
      messages.AddError(error);
    if (messages.HasErrors()) {
      result.messages = messages.Text();
      return result;
    }
  }
  result.succeeded = true;
  result.messages = messages.Text();
  return result;
}

} // namespace

FrontEndResult RunGlslangFrontEnd(const CompileRequest &request,
                                  FrontEndIncludes &includes) {
  bool exitsLeft = false;
  FrontEndResult result = CompileText(request, includes, false, &exitsLeft);
  // Direct3D's compiler unrolls loops that leave early, glslang's
  // optimizer does not: the text is compiled again with flags for the
  // exits of such loops. Only texts refused otherwise are, so that the
  // others keep the code they had.
  if (!result.succeeded && exitsLeft &&
      result.messages.find(kOffsetNotConstant) != std::string::npos) {
    FrontEndResult again = CompileText(request, includes, true, &exitsLeft);
    if (again.succeeded)
      return again;
  }
  return result;
}

} // namespace platform::hlsl
