// HLSLTypeName.cpp: parsing HLSL type names into types.
#include "foundation/HLSLTypeName.h"

#include "foundation/ArrayType.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/MatrixType.h"
#include "foundation/ReadWriteTextureType.h"
#include "foundation/SamplerType.h"
#include "foundation/ScalarType.h"
#include "foundation/TypeLibrary.h"
#include "foundation/VectorType.h"

#include <boost/regex.hpp>

#include <charconv>
#include <stdexcept>

namespace {

// Deeper nesting of template forms than any shader uses gives none, so that
// a hostile text cannot exhaust the stack.
constexpr std::uint32_t kMaxNesting = 32;

// Declared ahead because the template and sampler forms call back into it for their inner type.
// Each such call passes depth + 1, which is what bounds the recursion.
std::unique_ptr<CType> ParseTypeName(const std::string &typeText,
                                     const std::string &arrayText,
                                     const CTypeLibrary *library,
                                     std::uint32_t depth);

// Casting pointers gives null for another type instead of throwing. Texel types of textures and
// sampler pairs must pass this test.
bool IsScalarOrVector(const CType &type) {
  return dynamic_cast<const CScalarType *>(&type) ||
         dynamic_cast<const CVectorType *>(&type);
}

ORV_SHADER_SCALAR_TYPE ScalarTypeFromName(const std::string &name) {
  // The loop stops before ORVSST_VOID, which is therefore free to mean that no name matched.
  for (std::int32_t i = ORVSST_BOOL; i < ORVSST_VOID; ++i) {
    const auto type = static_cast<ORV_SHADER_SCALAR_TYPE>(i);
    if (GetShaderScalarTypeName(type) == name)
      return type;
  }
  return ORVSST_VOID;
}

// A positive decimal count that fits 32 bits; 0 otherwise.
std::uint32_t ParseSampleCount(const std::string &digits) {
  std::uint32_t count = 0;
  const char *end = digits.data() + digits.size();
  const auto [last, error] = std::from_chars(digits.data(), end, count);
  // A number too large sets the error, and a stray character stops the parse before the end. "4"
  // gives 4, "4294967296" gives 0.
  return error == std::errc() && last == end ? count : 0;
}

// Result of the template form: `matched` is false when the text has no such
// form or its inner text does not parse, so the caller goes on.
struct STemplateResult {
  bool Matched = false;
  std::unique_ptr<CType> Type;
};

// Splits the text into outer name, inner type and optional count, parses the inner type, then
// builds by outer name. "Texture2DMS<float4, 4>" gives the inner text "float4" and the count "4".
STemplateResult ParseTemplateForm(const std::string &text,
                                  const CTypeLibrary *library,
                                  std::uint32_t depth) {
  // The inner text is the shortest that lets the rest match, so blanks
  // before the comma stay in it.
  static const boost::regex form(R"((\w+)\s*<\s*(.+?)(,\s*(\d+)\s*)?\s*>\s*)");
  boost::smatch match;
  STemplateResult result;
  if (!boost::regex_match(text, match, form))
    return result;
  std::unique_ptr<CType> inner =
      ParseTypeName(match.str(2), "", library, depth + 1);
  if (!inner)
    return result;
  // From here on the answer is final: an unknown outer name or an unsuitable inner type leaves
  // Type empty, and the caller returns none without trying the basic form.
  result.Matched = true;

  const std::string name = match.str(1);
  if (name == "PointStream" || name == "LineStream" ||
      name == "TriangleStream") {
    const std::uint32_t topology = name == "PointStream"  ? 0
                                   : name == "LineStream" ? 1
                                                          : 2;
    result.Type =
        std::make_unique<CGeometryStreamType>(std::move(inner), topology);
  } else if (name == "RWTexture2D") {
    if (IsScalarOrVector(*inner))
      result.Type = std::make_unique<CReadWriteTextureType>(std::move(inner));
  } else if (name == "Texture2DMS") {
    // A missing count becomes 0 and is refused below, because 0 is what ParseBasicForm passes for
    // a sampler pair without a sample count.
    const std::uint32_t samples =
        match[4].matched ? ParseSampleCount(match.str(4)) : 0;
    if (samples > 0 && IsScalarOrVector(*inner))
      result.Type = std::make_unique<C2DSamplerType>(*inner, samples);
  }
  return result;
}

// Tries arithmetic names, then sampler pairs, then the library, so a library type cannot replace a
// built-in name.
std::unique_ptr<CType> ParseBasicForm(const std::string &text,
                                      const CTypeLibrary *library,
                                      std::uint32_t depth) {
  static const boost::regex arithmetic(
      R"((bool|int|uint|half|float|double)(([1-4])(x([1-4]))?)?)");
  static const boost::regex sampler(R"(SSamplerTexturePair([23])D(_(\w+))?)");
  boost::smatch match;
  if (boost::regex_match(text, match, arithmetic)) {
    const ORV_SHADER_SCALAR_TYPE scalarType = ScalarTypeFromName(match.str(1));
    // Group 3 is the first digit and group 5 the one after "x": "float" is a scalar, "float1" a
    // vector of one entry, "float3x4" a matrix of 3 rows and 4 columns. The pattern admits only 1
    // to 4, so one character holds the whole number.
    if (!match[3].matched)
      return std::make_unique<CScalarType>(scalarType);
    const auto rows = static_cast<std::uint32_t>(match.str(3)[0] - '0');
    if (!match[5].matched)
      return std::make_unique<CVectorType>(rows, scalarType);
    const auto columns = static_cast<std::uint32_t>(match.str(5)[0] - '0');
    return std::make_unique<CMatrixType>(rows, columns, scalarType);
  }
  if (boost::regex_match(text, match, sampler)) {
    std::unique_ptr<CType> texel;
    if (match[3].matched) {
      // The suffix is itself a type name: "SSamplerTexturePair2D_float2" has float2 texels, and
      // without a suffix they are float4. An unsuitable suffix gives none without asking the
      // library.
      texel = ParseTypeName(match.str(3), "", library, depth + 1);
      if (!texel || !IsScalarOrVector(*texel))
        return nullptr;
    } else {
      texel = std::make_unique<CVectorType>(4, ORVSST_FLOAT);
    }
    if (match.str(1) == "2")
      return std::make_unique<C2DSamplerType>(*texel, 0);
    return std::make_unique<C3DSamplerType>(*texel);
  }
  return library ? library->CloneType(text) : nullptr;
}

std::unique_ptr<CType> ParseTypeName(const std::string &typeText,
                                     const std::string &arrayText,
                                     const CTypeLibrary *library,
                                     std::uint32_t depth) {
  // The outermost call has depth 0, so depth 32 is still parsed and 33 gives none. An array text
  // uses up one level.
  if (depth > kMaxNesting)
    return nullptr;
  if (!arrayText.empty()) {
    // The empty array text keeps the inner call out of this branch.
    std::unique_ptr<CType> entry =
        ParseTypeName(typeText, "", library, depth + 1);
    if (!entry)
      return nullptr;
    // The entry moves into the array and is lost with it when the array is not valid, so the code
    // below parses the same text again.
    auto array = std::make_unique<CArrayType>(std::move(entry), arrayText);
    if (array->IsValid())
      return array;
    // Not a valid array: the result is the element type alone.
  }
  // The template form goes first; its Matched flag, not its Type, decides whether the basic form
  // is tried.
  STemplateResult templated = ParseTemplateForm(typeText, library, depth);
  if (templated.Matched)
    return std::move(templated.Type);
  return ParseBasicForm(typeText, library, depth);
}

} // namespace

std::unique_ptr<CType> ParseHLSLTypeName(const std::string &typeText,
                                         const std::string &arrayText,
                                         const CTypeLibrary *library) {
  try {
    // Only this outermost call passes on the array text. Exceptions other than runtime errors,
    // such as a failed allocation, still reach the caller.
    return ParseTypeName(typeText, arrayText, library, 0);
  } catch (const std::runtime_error &) {
    // The regular expressions give up on pathological texts.
    return nullptr;
  }
}
