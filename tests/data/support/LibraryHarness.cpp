// LibraryHarness.cpp: wrapping, compiling and running single library
// functions.
#include "tests/data/support/LibraryHarness.h"

#include "render/ComReference.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/Component.h"

#include "foundation/ArrayType.h"
#include "foundation/FunctionParameter.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/ReadWriteTextureType.h"
#include "foundation/SamplerType.h"
#include "foundation/Structure.h"

#include "tests/platform/D3D11TestSupport.h"
#include "tests/support/SourceTree.h"

#include <d3dcompiler.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace datatest {

namespace {

template <class T> using Ref = CComReference<T>;

// A null blob gives an empty string. Trailing NULs are cut because the compiler's message blobs
// end with a terminator, and a text of just that byte would not count as empty in CompileFailure.
std::string BlobText(ID3DBlob *blob) {
  if (!blob)
    return std::string();
  const char *p = static_cast<const char *>(blob->GetBufferPointer());
  std::string text(p, p + blob->GetBufferSize());
  while (!text.empty() && text.back() == '\0')
    text.pop_back();
  return text;
}

// Reads include files from one directory, for both forms, behind the
// include interface of Direct3D 11's compiler or of D3DX 9.
template <class Interface, class IncludeType>
class CDirectoryInclude : public Interface {
public:
  explicit CDirectoryInclude(std::filesystem::path directory)
      : m_directory(std::move(directory)) {}

  // Every name is looked up in m_directory. The include type and the parent's data are ignored, so
  // an include nested in another include is also resolved from the directory and not from the
  // including file's place.
  HRESULT STDMETHODCALLTYPE Open(IncludeType, LPCSTR name, LPCVOID,
                                 LPCVOID *data, UINT *bytes) override {
    // Binary mode passes the file's bytes on unchanged, so the size reported below is the file's
    // own.
    std::ifstream stream(m_directory / name, std::ios::binary);
    if (!stream)
      return E_FAIL;
    // The string is allocated on its own so that the pointer handed out stays valid while other
    // includes are opened: m_open may move its elements as it grows, but those are only pointers.
    // A short text can lie inside the string object itself, which therefore must not move.
    auto *text = new std::string(std::istreambuf_iterator<char>(stream), {});
    *data = text->data();
    *bytes = static_cast<UINT>(text->size());
    m_open.push_back(text);
    return S_OK;
  }
  // The buffer's address is the only key the compiler gives back, so the string is found by
  // comparing data pointers. An address that was not handed out, or was already closed, gives
  // E_FAIL.
  HRESULT STDMETHODCALLTYPE Close(LPCVOID data) override {
    for (auto i = m_open.begin(); i != m_open.end(); ++i)
      if ((*i)->data() == data) {
        delete *i;
        m_open.erase(i);
        return S_OK;
      }
    return E_FAIL;
  }
  // Frees the texts for which Close was not called.
  ~CDirectoryInclude() {
    for (std::string *text : m_open)
      delete text;
  }

private:
  std::filesystem::path m_directory;
  // Owns the texts handed out and not yet closed.
  std::vector<std::string *> m_open;
};

// The expression of element k of a variable of the shape.
std::string ElementOf(const std::string &variable, const SShape &shape,
                      std::uint32_t k) {
  // Matrix elements are numbered row by row. For a float2x3, element 4 is [4 / 3][4 % 3], that is
  // [1][1].
  if (shape.bMatrix)
    return variable + "[" + std::to_string(k / shape.Columns) + "][" +
           std::to_string(k % shape.Columns) + "]";
  if (shape.bVector)
    return variable + "[" + std::to_string(k) + "]";
  // A scalar has the single element 0, so k is not used.
  return variable;
}

// The float read as the scalar type.
std::string Convert(const std::string &scalar, const std::string &value) {
  // The comparison makes every non-zero float true, which matches the 1 and 0 that ToFloat writes
  // for a bool.
  if (scalar == "bool")
    return "(" + value + "!=0.0f)";
  if (scalar == "float")
    return value;
  return "(" + scalar + ")(" + value + ")";
}

// The counterpart of Convert for results: a bool becomes 1 or 0, and other scalars are cast, so an
// integer too large for a float's 24-bit precision comes back rounded.
std::string ToFloat(const std::string &scalar, const std::string &value) {
  if (scalar == "bool")
    return "(" + value + "?1.0f:0.0f)";
  return "(float)(" + value + ")";
}

struct SProgramParts {
  std::string Globals;  // declarations before Main
  std::string Prologue; // statements of Main before the call
  std::string Epilogue; // statements after it
  std::vector<std::string> Arguments;
  std::string StreamParameter; // Main's stream parameter, geometry stage
  std::string StreamElement;
};

// Generates the statements that move values between the harness's float4 texels and the function's
// arguments. The two counters run on over all parameters, so one instance serves one program, and
// values must be visited in parameter order, the order in which the numbers lie in an input row
// and a result row.
class CWrapper {
public:
  CWrapper(EStage stage) : m_stage(stage) {}

  // Statements reading `count` elements of `shape` into `variable`.
  void ReadNumeric(const std::string &variable, const SShape &shape,
                   std::string &code) {
    // The running element number picks the texel and its channel, four to a texel, without padding
    // between parameters. After a float3, which takes elements 0 to 2, a float2 reads element 3
    // from texel 0, channel 3, and element 4 from texel 1, channel 0.
    for (std::uint32_t e = 0; e < shape.Count(); ++e, ++m_nInput)
      code +=
          ElementOf(variable, shape, e) + "=" +
          Convert(shape.Scalar,
                  "HarnessInput.Load(int3(" + std::to_string(m_nInput / 4) +
                      ",HarnessRow,0))[" + std::to_string(m_nInput % 4) + "]") +
          ";\n";
  }

  // Reads a value of any readable type; false when it cannot. An array's
  // type name is its element's, so arrays are told apart first.
  bool ReadValue(const std::string &variable, const CType &type,
                 std::string &code) {
    if (auto *array = dynamic_cast<const CArrayType *>(&type)) {
      const std::int64_t n = array->GetElementCount();
      // Each element gets statements of its own, so the count must be known here. A count of zero
      // is accepted and reads nothing.
      if (n < 0 || !array->GetEntryType())
        return false;
      // On failure the statements already appended stay in `code` and the counter stays advanced,
      // so the caller has to drop the whole program, as WrapFunction does.
      for (std::int64_t i = 0; i < n; ++i)
        if (!ReadValue(variable + "[" + std::to_string(i) + "]",
                       *array->GetEntryType(), code))
          return false;
      return true;
    }
    if (auto shape = ShapeOf(type.GetName())) {
      ReadNumeric(variable, *shape, code);
      return true;
    }
    // Members are read in declaration order and may themselves be arrays or structures. One
    // unreadable member makes the whole structure unreadable.
    if (auto *structure = dynamic_cast<const CStructure *>(&type)) {
      for (std::uint32_t m = 0; m < structure->GetMemberCount(); ++m) {
        const auto member = structure->GetMemberType(m);
        if (!member || !ReadValue(variable + "." + structure->GetMemberName(m),
                                  *member, code))
          return false;
      }
      return true;
    }
    return false;
  }

  // Mirrors ReadNumeric for results: output 5 goes to HarnessResult[1][1]. The order here is the
  // order of the values in the rows that RunCompute returns.
  void WriteOutput(const std::string &variable, const SShape &shape,
                   std::string &code) {
    for (std::uint32_t e = 0; e < shape.Count(); ++e, ++m_nOutput)
      code += "HarnessResult[" + std::to_string(m_nOutput / 4) + "][" +
              std::to_string(m_nOutput % 4) +
              "]=" + ToFloat(shape.Scalar, ElementOf(variable, shape, e)) +
              ";\n";
  }

  // Writes a numeric value or an array of them.
  void WriteValue(const std::string &variable, const CType &type,
                  std::string &code) {
    // Arrays come first for the reason given at ReadValue. A type that is neither a number nor an
    // array of numbers writes nothing and leaves m_nOutput alone, in step with ElementCount, which
    // counts it as 0.
    if (auto *array = dynamic_cast<const CArrayType *>(&type)) {
      for (std::int64_t i = 0;
           array->GetEntryType() && i < array->GetElementCount(); ++i)
        WriteValue(variable + "[" + std::to_string(i) + "]",
                   *array->GetEntryType(), code);
      return;
    }
    if (auto shape = ShapeOf(type.GetName()))
      WriteOutput(variable, *shape, code);
  }

  // Input elements read so far, which is also the position of the next one in the input row.
  std::uint32_t m_nInput = 0;
  // Output elements written so far. After the last parameter it is the total that sizes
  // HarnessResult.
  std::uint32_t m_nOutput = 0;
  EStage m_stage;
};

// The stream's element structure with semantics: "ProjectionSpacePosition"
// is the position, the other members texture coordinates.
std::string StreamElementDeclaration(const CStructure &structure) {
  // The macro is defined ahead of the structure so that a later declaration of the same name,
  // guarded by that macro, is skipped and this one with semantics stands. For this the text has to
  // come before the file's own types in the program.
  std::string text = "#define __" + structure.GetName() + "__\nstruct " +
                     structure.GetName() + "{";
  // Only members other than the position advance this number, so the texture coordinates are
  // consecutive wherever the position stands: members A, ProjectionSpacePosition, B get TEXCOORD0,
  // SV_Position, TEXCOORD1.
  std::uint32_t coordinate = 0;
  for (std::uint32_t m = 0; m < structure.GetMemberCount(); ++m) {
    const auto type = structure.GetMemberType(m);
    const std::string name = structure.GetMemberName(m);
    text += (type ? type->GetName() : std::string("float4")) + " " + name +
            ":" +
            (name == "ProjectionSpacePosition"
                 ? std::string("SV_Position")
                 : "TEXCOORD" + std::to_string(coordinate++)) +
            ";";
  }
  return text + "};\n";
}

// A sampler pair as three globals, gathered into the pair in Main. Pair
// `index` i binds texture t(i + 1) and samplers s(2i) and s(2i + 1); a
// negative index binds nothing.
void DeclarePair(const CSamplerType &sampler, const std::string &variable,
                 int index, std::string &globals, std::string &prologue) {
  // Gives the register clause, or nothing for a negative index, which leaves the slots to the
  // compiler. Pair 1 gets t2, s2 and s3; t0 is not used by any pair because it holds the harness's
  // input rows.
  auto bound = [index](const char *kind, int slot) {
    return index < 0
               ? std::string()
               : ":register(" + std::string(kind) + std::to_string(slot) + ")";
  };
  const CType *texel = sampler.GetTexelType();
  globals += "SamplerState " + variable + "Sampler" + bound("s", 2 * index) +
             "{};\nSamplerComparisonState " + variable + "SamplerComparison" +
             bound("s", 2 * index + 1) + "{};\nTexture" +
             sampler.GetDimensionText() + "<" +
             (texel ? texel->GetName() : std::string("float4")) + "> " +
             variable + "Texture" + bound("t", index + 1) + ";\n";
  // The braces fill the pair's members by position, so the order sampler, comparison sampler,
  // texture has to be that of the pair type's declaration.
  prologue += "const " + sampler.GetName() + " " + variable + "={" + variable +
              "Sampler," + variable + "SamplerComparison," + variable +
              "Texture};\n";
}

// Main's statements that clear the result texels (at least one, four
// outputs a texel), read the inputs (`prologue`), call the function with
// the arguments and write its `outputs` outputs (`epilogue`).
std::string CallBody(const std::string &function,
                     const std::vector<std::string> &arguments,
                     const std::string &prologue, const std::string &epilogue,
                     std::uint32_t outputs) {
  // Rounds up to whole texels: 5 outputs need 2. With no outputs one texel is still declared,
  // since HLSL has no arrays of length zero and the code that follows may read the array.
  const std::string texels =
      std::to_string(std::max<std::uint32_t>((outputs + 3) / 4, 1));
  // The clearing matters for channels that no output reaches. With 5 outputs, three channels of
  // the second texel are never assigned, yet the whole texel is later stored or summed.
  std::string body = "float4 HarnessResult[" + texels +
                     "];\n[unroll] for(int HarnessI=0;HarnessI<" + texels +
                     ";++HarnessI) HarnessResult[HarnessI]=float4(0,0,0,0);\n" +
                     prologue + function + "(";
  for (std::size_t i = 0; i < arguments.size(); ++i)
    body += (i ? "," : "") + arguments[i];
  return body + ");\n" + epilogue;
}

// The statements summing the result texels into HarnessSum.
std::string SumOfResults(std::uint32_t outputs) {
  // Stages other than compute return a single float4, so all the results are added into it. This
  // makes each output count towards the shader's result, and the compiler cannot drop the call as
  // dead code. The text reads HarnessResult and so must follow that of CallBody, with the same
  // output count.
  return "float4 HarnessSum=float4(0,0,0,0);\n[unroll] for(int "
         "HarnessJ=0;HarnessJ<" +
         std::to_string(std::max<std::uint32_t>((outputs + 3) / 4, 1)) +
         ";++HarnessJ) HarnessSum+=HarnessResult[HarnessJ];\n";
}

// "" for a program that compiled without a message, else the messages and
// the program.
std::string CompileFailure(const SCompiled &compiled, const std::string &text) {
  // A warning alone is a failure too: the program has to compile with no message at all.
  if (compiled.bCompiled && compiled.Messages.empty())
    return std::string();
  return (compiled.bCompiled ? "compiled with: " : "failed to compile: ") +
         compiled.Messages + "\n" + text;
}

// Wraps a declaration so that it may appear several times in one program, as when two parameters
// have the same sampler type.
std::string Guarded(const std::string &name, const std::string &declaration) {
  return "#ifndef __" + name + "__\n#define __" + name + "__\n" + declaration +
         "\n#endif\n";
}

} // namespace

std::filesystem::path DataShaderDirectory() {
  return testsupport::SourcePath("data/Shaders").string();
}

std::filesystem::path DataIncludeDirectory() {
  return testsupport::SourcePath("data/ShaderIncludes").string();
}

// Lists the directory's own entries without descending into subdirectories. The order is that of
// the directory iteration, which the standard leaves unspecified.
std::vector<std::pair<std::string, std::string>> DataIncludeFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto &entry :
       std::filesystem::directory_iterator(DataIncludeDirectory())) {
    std::ifstream stream(entry.path(), std::ios::binary);
    files.emplace_back(entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(stream), {}));
  }
  return files;
}

// Each path is written in the quoted form, whatever its system flag. CDirectoryInclude resolves
// both forms alike, so the same file is found.
std::string IncludeLines(const CFXFile &file) {
  std::string lines;
  for (const auto &[path, system] : file.GetIncludeList())
    lines += "#include \"" + path.string() + "\"\n";
  return lines;
}

std::filesystem::path FixtureShaderDirectory() {
  return testsupport::SourcePath("tests/library/fixtures/Shaders").string();
}

// The path goes through a string because the standard and the boost path types do not convert into
// each other.
std::unique_ptr<CFXFile> LoadLibraryFile(const std::filesystem::path &file) {
  return std::make_unique<CFXFile>(boost::filesystem::path(file.string()));
}

// The cast gives null when the child of that name is something other than a function. The
// const_cast only serves FindChild, which is given a non-const file; the result is const again.
const CFunctionDefinition *FunctionOf(const CFXFile &file,
                                      const std::string &name) {
  return dynamic_cast<const CFunctionDefinition *>(
      FindChild(const_cast<CFXFile *>(&file), name));
}

// Null when there is no such function, when it has no "HLSL" implementation, or when that
// implementation is of another class.
const CFunctionCodeHLSL *CodeOf(const CFXFile &file, const std::string &name) {
  const CFunctionDefinition *definition = FunctionOf(file, name);
  if (!definition)
    return nullptr;
  const auto entry = definition->GetImplementations().find("HLSL");
  if (entry == definition->GetImplementations().end())
    return nullptr;
  return dynamic_cast<const CFunctionCodeHLSL *>(entry->second.get());
}

// Keeps the order of the file's children and leaves out those that are not functions.
std::vector<std::string> FunctionNames(const CFXFile &file) {
  std::vector<std::string> names;
  for (const SChildEntry &entry : file.GetChildren())
    if (FunctionOf(file, entry.Name))
      names.push_back(entry.Name);
  return names;
}

const char *ProfileOf(EStage stage) {
  switch (stage) {
  case EStage::Vertex:
    return "vs_5_0";
  case EStage::Geometry:
    return "gs_5_0";
  case EStage::Pixel:
    return "ps_5_0";
  case EStage::Compute:
    break;
  }
  return "cs_5_0";
}

// Splits a type name into a scalar and its dimensions: "float3x4" leaves "3x4" after the scalar,
// so Rows is 3 and Columns is 4, and "int2" is a vector with Columns 2. Names that merely begin
// like a scalar, such as "float5" or a structure's "floatData", give nullopt.
std::optional<SShape> ShapeOf(const std::string &typeName) {
  static const char *const kScalars[] = {"bool", "int",   "uint",
                                         "half", "float", "double"};
  for (const char *scalar : kScalars) {
    const std::string prefix = scalar;
    // The match is at the start of the name, so "uint" is not taken for "int". No scalar in the
    // list begins with another one, so at most one entry fits and their order does not matter.
    if (typeName.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string rest = typeName.substr(prefix.size());
    auto digit = [](char c) { return c >= '1' && c <= '4'; };
    SShape shape;
    shape.Scalar = prefix;
    if (rest.empty())
      return shape;
    // "float1" counts as a vector of one column, unlike plain "float", and so its element is
    // accessed with an index.
    if (rest.size() == 1 && digit(rest[0])) {
      shape.bVector = true;
      shape.Columns = rest[0] - '0';
      return shape;
    }
    if (rest.size() == 3 && digit(rest[0]) && rest[1] == 'x' &&
        digit(rest[2])) {
      shape.bMatrix = true;
      shape.Rows = rest[0] - '0';
      shape.Columns = rest[2] - '0';
      return shape;
    }
  }
  return std::nullopt;
}

namespace {

// The numeric elements of a value of the type: a number's, or an array's of
// numbers; 0 for other types.
std::uint32_t ElementCount(const CType &type) {
  // Multiplies through nested arrays: two float3 elements give 2 * 3 = 6. An array with a negative
  // count, a count of zero or no element type gives 0.
  if (auto *array = dynamic_cast<const CArrayType *>(&type))
    return array->GetEntryType() && array->GetElementCount() > 0
               ? std::uint32_t(array->GetElementCount()) *
                     ElementCount(*array->GetEntryType())
               : 0;
  const auto shape = ShapeOf(type.GetName());
  return shape ? shape->Count() : 0;
}

// Bit 0 of InputModifier marks an input and bit 1 an output. An inout parameter has both and is
// counted on both sides: an inout float3 adds 3 to the inputs and 3 to the outputs.
std::uint32_t CountElements(const CFunctionDefinition &function, bool inputs) {
  std::uint32_t count = 0;
  for (const SFunctionParameter &parameter : function.GetParameters()) {
    const bool input = parameter.InputModifier & 1;
    const bool output = parameter.InputModifier & 2;
    if ((inputs && !input) || (!inputs && !output) || !parameter.pType)
      continue;
    count += ElementCount(*parameter.pType);
  }
  return count;
}

} // namespace

std::uint32_t InputElementCount(const CFunctionDefinition &function) {
  return CountElements(function, true);
}

// RunCompute sizes the output texture and the returned rows by this number, so it has to equal the
// number of outputs for which WrapFunction generates statements.
std::uint32_t OutputElementCount(const CFunctionDefinition &function) {
  return CountElements(function, false);
}

// Joins type declarations, includes and definitions in that order, since HLSL needs a name
// declared before its use. The definitions follow the order of `names`, so a function called by
// another has to be listed first. Names without HLSL code are added to `missing` if it is given,
// and are otherwise skipped.
std::string FunctionTexts(const CFXFile &file,
                          const std::vector<std::string> &names,
                          std::vector<std::string> *missing) {
  std::string text;
  for (const auto &[name, type] : file.GetTypes())
    text += type->GetDeclaration() + "\n";
  for (const auto &[path, system] : file.GetIncludeList())
    text += "#include " + std::string(system ? "<" : "\"") + path.string() +
            (system ? ">" : "\"") + "\n";
  for (const std::string &name : names) {
    if (const CFunctionCodeHLSL *code = CodeOf(file, name))
      text += code->GetDefinition();
    else if (missing)
      missing->push_back(name);
  }
  return text;
}

// The name must be that of a function with HLSL code, because both lookups are dereferenced
// directly. The first stream or read-write texture parameter settles the stage at once.
std::vector<EStage> StagesOf(const CFXFile &file, const std::string &name) {
  const CFunctionDefinition *definition = FunctionOf(file, name);
  for (const SFunctionParameter &parameter : definition->GetParameters()) {
    if (dynamic_cast<const CGeometryStreamType *>(parameter.pType.get()))
      return {EStage::Geometry};
    if (dynamic_cast<const CReadWriteTextureType *>(parameter.pType.get()))
      return {EStage::Compute};
  }
  // Sample picks its mip level from screen-space derivatives, which in Shader Model 5.0 exist only
  // in pixel shaders. The opening parenthesis in the searched text keeps SampleLevel and the like
  // from matching. Only the function's own definition is searched.
  if (CodeOf(file, name)->GetDefinition().find(".Sample(") != std::string::npos)
    return {EStage::Pixel};
  return {EStage::Vertex, EStage::Geometry, EStage::Pixel, EStage::Compute};
}

// Builds a complete program around one function: a declaration and an argument for each parameter,
// code to read the inputs, the call, and code to bring the outputs out in the way the stage
// allows. An empty string means that the function has no HLSL code or has an input that cannot be
// read from numbers.
std::string WrapFunction(const CFXFile &file, const std::string &function,
                         EStage stage) {
  const CFunctionDefinition *definition = FunctionOf(file, function);
  const CFunctionCodeHLSL *code = CodeOf(file, function);
  if (!definition || !code)
    return std::string();
  CWrapper wrapper(stage);
  std::string typeDeclarations;
  std::string globals;
  std::string prologue;
  std::string epilogue;
  std::vector<std::string> arguments;
  std::string streamElement;
  std::string streamParameter;
  std::uint32_t index = 0;
  // Counts sampler pairs and multisampled textures together, as both take the next t register.
  std::uint32_t samplers = 0;
  std::uint32_t readWriteTextures = 0;
  for (const SFunctionParameter &parameter : definition->GetParameters()) {
    const std::string variable = "HarnessArgument" + std::to_string(index++);
    const CType &type = *parameter.pType;
    arguments.push_back(variable);
    if (auto *sampler = dynamic_cast<const CSamplerType *>(&type)) {
      // A multisampled texture uses no sampler but still takes up a pair's number. With a pair
      // first, a multisampled texture second and a pair third, they get t1, t2 and t3, and the
      // third one's samplers are s4 and s5, leaving s2 and s3 unused.
      if (sampler->GetSampleCount() != 0) {
        // A multisampled texture is passed as it is, in the pair's slot.
        globals += sampler->GetName() + " " + variable + ":register(t" +
                   std::to_string(samplers++ + 1) + ");\n";
        continue;
      }
      typeDeclarations += Guarded(sampler->GetName(), type.GetDeclaration());
      DeclarePair(*sampler, variable, int(samplers++), globals, prologue);
      continue;
    }
    // Register u0 belongs to HarnessOutput, so the counter is raised before use and the first
    // texture gets u1. RunCompute binds the views in the same order.
    if (dynamic_cast<const CReadWriteTextureType *>(&type)) {
      // Read-write texture i: u(i + 1), passed on as it is.
      globals += type.GetName() + " " + variable + ":register(u" +
                 std::to_string(++readWriteTextures) + ");\n";
      continue;
    }
    // HLSL passes a stream only as an inout parameter of a geometry shader's entry point, so it
    // goes into Main's signature instead of being a local variable, and the function gets Main's
    // own stream.
    if (auto *stream = dynamic_cast<const CGeometryStreamType *>(&type)) {
      if (auto *vertex =
              dynamic_cast<const CStructure *>(stream->GetVertexType()))
        streamElement = StreamElementDeclaration(*vertex);
      streamParameter = "inout " + type.GetName() + " " + variable;
      continue;
    }
    // The suffix goes after the variable's name, where HLSL writes what does not belong to the
    // type name, such as array sizes.
    const std::string declaration =
        type.GetName() + " " + variable + type.GetNameSuffix();
    prologue += declaration + ";\n";
    // An output-only parameter is declared but not read, so it takes no elements of the input row.
    if (parameter.InputModifier & 1) {
      std::string read;
      if (!wrapper.ReadValue(variable, type, read))
        return std::string();
      prologue += read;
    }
    // For an inout parameter this comes in addition to the read above: the same variable is filled
    // before the call and written out after it.
    if (parameter.InputModifier & 2) {
      wrapper.WriteValue(variable, type, epilogue);
    }
  }

  // The order counts: the stream's structure comes first so that its macro is set before the
  // file's types, then the types, the sampler pairs, the includes and the function, each able to
  // use what stands before it. The harness's own globals follow the function.
  std::string program = streamElement;
  for (const auto &[name, type] : file.GetTypes())
    if (!type->GetDeclaration().empty())
      program += type->GetDeclaration() + "\n"; // guarded already
  program += typeDeclarations;
  for (const auto &[path, system] : file.GetIncludeList())
    program += "#include " + std::string(system ? "<" : "\"") + path.string() +
               (system ? ">" : "\"") + "\n";
  program += code->GetDefinition();
  program += "Texture2D<float4> HarnessInput:register(t0);\n";
  // The other stages bring their result out through Main's return value, an out parameter or a
  // stream, so they do not need the texture.
  if (stage == EStage::Compute)
    program += "RWTexture2D<float4> HarnessOutput:register(u0);\n";
  program += globals;

  // Unlike the array in CallBody, this may be 0. A function without numeric outputs then writes
  // nothing to HarnessOutput.
  const std::uint32_t resultTexels = (wrapper.m_nOutput + 3) / 4;
  const std::string body =
      CallBody(function, arguments, prologue, epilogue, wrapper.m_nOutput);
  const std::string sum = SumOfResults(wrapper.m_nOutput);

  switch (stage) {
  case EStage::Compute:
    // With one thread to a group, the dispatch coordinate y is the group's number, so each group
    // of RunCompute's dispatch handles the input row of that number.
    program += "[numthreads(1,1,1)]\nvoid Main(uint3 HarnessThread:"
               "SV_DispatchThreadID){\nconst int HarnessRow=(int)"
               "HarnessThread.y;\n" +
               body;
    // One store for each result texel, at x = texel and y = row: 5 outputs give stores to x = 0
    // and x = 1.
    for (std::uint32_t j = 0; j < resultTexels; ++j)
      program += "HarnessOutput[uint2(" + std::to_string(j) +
                 ",HarnessThread.y)]=HarnessResult[" + std::to_string(j) +
                 "];\n";
    program += "}\n";
    break;
  // There is no dispatch to choose a row here, so row 0 is read, as in the pixel and geometry
  // programs. The position is passed through and the summed results leave as a texture coordinate.
  case EStage::Vertex:
    program += "void Main(float4 HarnessPosition:POSITION,out float4 "
               "HarnessOutPosition:SV_Position,out float4 "
               "HarnessValue:TEXCOORD0){\nconst int HarnessRow=0;\n" +
               body + sum +
               "HarnessOutPosition=HarnessPosition;\nHarnessValue="
               "HarnessSum;\n}\n";
    break;
  case EStage::Pixel:
    program += "float4 Main(float4 HarnessPosition:SV_Position):SV_Target{\n"
               "const int HarnessRow=0;\n" +
               body + sum + "return HarnessSum;\n}\n";
    break;
  case EStage::Geometry:
    // The function appends to the stream itself, so its vertices are the program's result and no
    // sum is needed. Four is the most vertices one call can emit.
    if (!streamParameter.empty()) {
      program += "[maxvertexcount(4)]\nvoid Main(point float4 "
                 "HarnessPosition[1]:SV_Position," +
                 streamParameter + "){\nconst int HarnessRow=0;\n" + body +
                 "}\n";
    } else {
      // Without a stream parameter the program brings its own: it emits one point that carries the
      // input position and the summed results.
      program += "struct SHarnessVertex{float4 Position:SV_Position;float4 "
                 "Value:TEXCOORD0;};\n[maxvertexcount(1)]\nvoid Main(point "
                 "float4 HarnessPosition[1]:SV_Position,inout "
                 "PointStream<SHarnessVertex> HarnessStream){\nconst int "
                 "HarnessRow=0;\n" +
                 body + sum +
                 "SHarnessVertex HarnessVertex;\nHarnessVertex.Position="
                 "HarnessPosition[0];\nHarnessVertex.Value=HarnessSum;\n"
                 "HarnessStream.Append(HarnessVertex);\n}\n";
    }
    break;
  }
  return program;
}

// The Shader Model 3 form of WrapFunction. It reads no input texels, numbers no registers and
// always brings the outputs out as one sum. Besides functions without HLSL code, it returns an
// empty string for other stages than vertex and pixel and for parameters that this form cannot
// express.
std::string WrapFunctionD3D9(const CFXFile &file, const std::string &function,
                             EStage stage) {
  const CFunctionDefinition *definition = FunctionOf(file, function);
  const CFunctionCodeHLSL *code = CodeOf(file, function);
  if (!definition || !code ||
      (stage != EStage::Vertex && stage != EStage::Pixel))
    return std::string();
  CWrapper wrapper(stage);
  std::string typeDeclarations;
  std::string globals;
  std::string prologue;
  std::string epilogue;
  std::vector<std::string> arguments;
  // Inputs are uniform parameters of Main, as the generator declares
  // constants; Shader Model 3 has no texture loads to read them from.
  std::vector<std::string> parameters =
      stage == EStage::Vertex
          ? std::vector<std::string>{"float4 HarnessPosition:POSITION0",
                                     "out float4 "
                                     "HarnessOutPosition:POSITION0",
                                     "out float4 HarnessValue:TEXCOORD0"}
          : std::vector<std::string>{"float4 HarnessTexCoord:TEXCOORD0"};
  std::uint32_t index = 0;
  for (const SFunctionParameter &parameter : definition->GetParameters()) {
    const std::string variable = "HarnessArgument" + std::to_string(index++);
    const CType &type = *parameter.pType;
    arguments.push_back(variable);
    if (auto *sampler = dynamic_cast<const CSamplerType *>(&type)) {
      // Direct3D 9 shaders have no multisampled texture type to declare.
      if (sampler->GetSampleCount() != 0)
        return std::string();
      typeDeclarations += Guarded(sampler->GetName(), type.GetDeclaration());
      // As the generator declares a pair, without registers.
      DeclarePair(*sampler, variable, -1, globals, prologue);
      continue;
    }
    // Shader Model 3 has neither read-write textures nor geometry streams. An inout parameter is
    // refused as well, because inputs here are uniforms handed straight to the call, with no local
    // copy to write to.
    if (dynamic_cast<const CReadWriteTextureType *>(&type) ||
        dynamic_cast<const CGeometryStreamType *>(&type) ||
        parameter.InputModifier == 3)
      return std::string();
    const std::string declaration =
        type.GetName() + " " + variable + type.GetNameSuffix();
    // The uniform is the argument itself, under the same name, so nothing has to be read in the
    // prologue.
    if (parameter.InputModifier & 1) {
      parameters.push_back("uniform " + declaration);
      continue;
    }
    // What remains has no input bit: it is a local variable that the call fills and the epilogue
    // writes out.
    prologue += declaration + ";\n";
    wrapper.WriteValue(variable, type, epilogue);
  }

  std::string program;
  for (const auto &[name, type] : file.GetTypes())
    if (!type->GetDeclaration().empty())
      program += type->GetDeclaration() + "\n"; // guarded already
  program += typeDeclarations;
  program += IncludeLines(file);
  program += code->GetDefinition();
  program += globals;

  const std::string body =
      CallBody(function, arguments, prologue, epilogue, wrapper.m_nOutput) +
      SumOfResults(wrapper.m_nOutput);
  // The stage's own parameters stand first in the list and the uniforms follow in the function's
  // order.
  std::string signature;
  for (std::size_t i = 0; i < parameters.size(); ++i)
    signature += (i ? "," : "") + parameters[i];
  if (stage == EStage::Vertex)
    program += "void Main(" + signature + "){\n" + body +
               "HarnessOutPosition=HarnessPosition;\nHarnessValue="
               "HarnessSum;\n}\n";
  else
    program += "float4 Main(" + signature + "):COLOR0{\n" + body +
               "return HarnessSum;\n}\n";
  return program;
}

// Any stage but vertex gives the pixel profile. WrapFunctionD3D9 turns the others away before a
// program gets this far.
const char *ProfileOfD3D9(EStage stage) {
  return stage == EStage::Vertex ? "vs_3_0" : "ps_3_0";
}

// Compiles Main for Direct3D 9 and copies the bytecode and messages out of the D3DX buffers, which
// are released here, so the result does not depend on them. On failure Code is empty unless the
// compiler still gave some.
SCompiled CompileProgramD3D9(const std::string &text, EStage stage,
                             const std::filesystem::path &includeDirectory) {
  // The library code can test the version and the stage with these. The stage macro is defined as
  // empty, so it suits #ifdef but not a comparison by value. The null entry ends the list.
  const D3DXMACRO macros[] = {
      {"D3D_VERSION", "9"},
      {stage == EStage::Vertex ? "SHADER_PROFILE_VS" : "SHADER_PROFILE_PS", ""},
      {nullptr, nullptr}};
  CDirectoryInclude<ID3DXInclude, D3DXINCLUDE_TYPE> includes(includeDirectory);
  ID3DXBuffer *code = nullptr;
  ID3DXBuffer *messages = nullptr;
  const HRESULT result = D3DXCompileShader(
      text.data(), static_cast<UINT>(text.size()), macros, &includes, "Main",
      ProfileOfD3D9(stage), 0, &code, &messages, nullptr);
  SCompiled compiled;
  compiled.bCompiled = SUCCEEDED(result) && code;
  if (messages) {
    const char *p = static_cast<const char *>(messages->GetBufferPointer());
    compiled.Messages.assign(p, p + messages->GetBufferSize());
    // Trims the terminator as BlobText does, which takes a different buffer type. Otherwise a lone
    // NUL would look like a message.
    while (!compiled.Messages.empty() && compiled.Messages.back() == '\0')
      compiled.Messages.pop_back();
    messages->Release();
  }
  if (code) {
    const auto *p = static_cast<const std::uint8_t *>(code->GetBufferPointer());
    compiled.Code.assign(p, p + code->GetBufferSize());
    code->Release();
  }
  return compiled;
}

// Returns an empty string on success. The check ends with compiling; no Direct3D 9 shader object
// is created.
std::string
CheckFunctionProgramD3D9(const CFXFile &file, const std::string &name,
                         EStage stage,
                         const std::filesystem::path &includeDirectory) {
  const std::string text = WrapFunctionD3D9(file, name, stage);
  if (text.empty())
    return "the function could not be wrapped for Direct3D 9";
  return CompileFailure(CompileProgramD3D9(text, stage, includeDirectory),
                        text);
}

// The Direct3D 11 counterpart of CompileProgramD3D9. Messages are kept even when compiling
// succeeds, so that CompileFailure can report warnings.
SCompiled CompileProgram(const std::string &text, EStage stage,
                         const std::filesystem::path &includeDirectory) {
  const std::string profile = ProfileOf(stage);
  // Has to be a named string that outlives the compile call, because the macro list below only
  // holds a pointer to its characters.
  const std::string profileMacro =
      std::string("SHADER_PROFILE_") + (stage == EStage::Vertex     ? "VS"
                                        : stage == EStage::Geometry ? "GS"
                                        : stage == EStage::Pixel    ? "PS"
                                                                    : "CS");
  const D3D_SHADER_MACRO macros[] = {
      {"D3D_VERSION", "11"}, {profileMacro.c_str(), ""}, {nullptr, nullptr}};
  CDirectoryInclude<ID3DInclude, D3D_INCLUDE_TYPE> includes(includeDirectory);
  ID3DBlob *code = nullptr;
  ID3DBlob *messages = nullptr;
  // "Harness" is the source name that the compiler puts in front of its messages.
  const HRESULT result =
      D3DCompile(text.data(), text.size(), "Harness", macros, &includes, "Main",
                 profile.c_str(), 0, 0, &code, &messages);
  SCompiled compiled;
  compiled.bCompiled = SUCCEEDED(result) && code;
  compiled.Messages = BlobText(messages);
  if (code) {
    const auto *p = static_cast<const std::uint8_t *>(code->GetBufferPointer());
    compiled.Code.assign(p, p + code->GetBufferSize());
    code->Release();
  }
  if (messages)
    messages->Release();
  return compiled;
}

// Shows whether the device accepts the bytecode. The shader itself is held by a local reference
// and is not handed out; only the result code is.
HRESULT CreateShader(ID3D11Device *device, EStage stage,
                     const std::vector<std::uint8_t> &code) {
  switch (stage) {
  case EStage::Vertex: {
    Ref<ID3D11VertexShader> shader;
    return device->CreateVertexShader(code.data(), code.size(), nullptr,
                                      shader.Out());
  }
  case EStage::Geometry: {
    Ref<ID3D11GeometryShader> shader;
    return device->CreateGeometryShader(code.data(), code.size(), nullptr,
                                        shader.Out());
  }
  case EStage::Pixel: {
    Ref<ID3D11PixelShader> shader;
    return device->CreatePixelShader(code.data(), code.size(), nullptr,
                                     shader.Out());
  }
  case EStage::Compute:
    break;
  }
  Ref<ID3D11ComputeShader> shader;
  return device->CreateComputeShader(code.data(), code.size(), nullptr,
                                     shader.Out());
}

// Goes through wrapping, compiling and creating, and reports the first step that fails, with the
// program's text once there is one. An empty string means that all three passed.
std::string
CheckFunctionProgram(ID3D11Device *device, const CFXFile &file,
                     const std::string &name, EStage stage,
                     const std::filesystem::path &includeDirectory) {
  const std::string text = WrapFunction(file, name, stage);
  if (text.empty())
    return "the function could not be wrapped";
  const SCompiled compiled = CompileProgram(text, stage, includeDirectory);
  if (std::string failure = CompileFailure(compiled, text); !failure.empty())
    return failure;
  // Stricter than FAILED: a success code other than S_OK is reported too. The executor's
  // diagnostics are added because the result code alone does not say what was wrong.
  if (CreateShader(device, stage, compiled.Code) != S_OK) {
    std::string diagnostics;
    for (const std::string &line :
         platform::testing::D3DExecutorDiagnostics(device))
      diagnostics += line + "\n";
    return "the shader could not be created: " + diagnostics + text;
  }
  return std::string();
}

// Puts the input rows into a float4 texture, one texture row for each, runs the program once for
// each row and reads the results back in the same order. An empty result means failure, with the
// reason in `failure` if that is given. The code must come from a compute program of WrapFunction,
// whose slots are bound here.
std::vector<std::vector<float>>
RunCompute(ID3D11Device *device, ID3D11DeviceContext *context,
           const std::vector<std::uint8_t> &code,
           const std::vector<std::vector<float>> &inputs,
           std::uint32_t outputElements, std::string *failure,
           const std::vector<ID3D11ShaderResourceView *> &textures,
           const std::vector<ID3D11SamplerState *> &samplerStates,
           const std::vector<ID3D11UnorderedAccessView *> &readWriteTextures) {
  auto fail = [&](const std::string &why) {
    if (failure)
      *failure = why;
    return std::vector<std::vector<float>>();
  };
  if (inputs.empty())
    return fail("no input rows");
  const UINT rows = static_cast<UINT>(inputs.size());
  // The widest row sets the texture's width. Shorter rows are filled up with zeros.
  std::size_t inputElements = 0;
  for (const auto &row : inputs)
    inputElements = std::max(inputElements, row.size());
  // Six elements need (6 + 3) / 4 = 2 texels. The minimum of 1 serves functions without inputs, as
  // a texture cannot have a width of 0; the same goes for the output.
  const UINT inputWidth =
      std::max<UINT>(1, static_cast<UINT>((inputElements + 3) / 4));
  const UINT outputWidth = std::max<UINT>(1, (outputElements + 3) / 4);

  std::vector<float> texels(std::size_t(inputWidth) * rows * 4, 0.0f);
  // Each row starts at a whole texel: with a width of 2 texels, row 2 begins at float 2 * 2 * 4 =
  // 16.
  for (UINT r = 0; r < rows; ++r)
    std::copy(inputs[r].begin(), inputs[r].end(),
              texels.begin() + std::size_t(r) * inputWidth * 4);
  D3D11_TEXTURE2D_DESC desc =
      d3dtest::TextureDesc(inputWidth, rows, DXGI_FORMAT_R32G32B32A32_FLOAT,
                           D3D11_BIND_SHADER_RESOURCE);
  // The row pitch is in bytes, and a texel of four 32-bit floats has 16.
  const D3D11_SUBRESOURCE_DATA initial{texels.data(), inputWidth * 16, 0};
  Ref<ID3D11Texture2D> input;
  if (FAILED(device->CreateTexture2D(&desc, &initial, input.Out())))
    return fail("creating the input texture failed");
  // The height and format are kept from the input texture, so there is one output row for each
  // input row.
  desc.Width = outputWidth;
  desc.BindFlags = D3D11_BIND_UNORDERED_ACCESS;
  Ref<ID3D11Texture2D> output;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, output.Out())))
    return fail("creating the output texture failed");
  Ref<ID3D11ShaderResourceView> inputView;
  Ref<ID3D11UnorderedAccessView> outputView;
  if (FAILED(device->CreateShaderResourceView(input.Get(), nullptr,
                                              inputView.Out())) ||
      FAILED(device->CreateUnorderedAccessView(output.Get(), nullptr,
                                               outputView.Out())))
    return fail("creating the views failed");
  Ref<ID3D11ComputeShader> shader;
  if (FAILED(device->CreateComputeShader(code.data(), code.size(), nullptr,
                                         shader.Out())))
    return fail("creating the compute shader failed");

  context->CSSetShader(shader.Get(), nullptr, 0);
  // The input rows go to t0 and the caller's textures follow from t1, where DeclarePair and the
  // multisampled textures expect them.
  std::vector<ID3D11ShaderResourceView *> views = {inputView.Get()};
  views.insert(views.end(), textures.begin(), textures.end());
  context->CSSetShaderResources(0, static_cast<UINT>(views.size()),
                                views.data());
  // Samplers start at s0 and each pair has two registers, so the caller lists an ordinary and a
  // comparison state for each pair: the second pair's are entries 2 and 3.
  if (!samplerStates.empty())
    context->CSSetSamplers(0, static_cast<UINT>(samplerStates.size()),
                           samplerStates.data());
  // The result texture is u0, and the caller's read-write textures follow from u1.
  std::vector<ID3D11UnorderedAccessView *> uavs = {outputView.Get()};
  uavs.insert(uavs.end(), readWriteTextures.begin(), readWriteTextures.end());
  context->CSSetUnorderedAccessViews(0, static_cast<UINT>(uavs.size()),
                                     uavs.data(), nullptr);
  // One group for each row; the groups may run in any order, since each writes only its own row of
  // the output.
  context->Dispatch(1, rows, 1);
  // Everything bound above is unbound again, so that the context holds no views of this run.
  // Direct3D 11 does not let a texture be read as a shader resource while it is still bound for
  // writing, which would affect a caller that feeds a written texture to the next run.
  const std::vector<ID3D11UnorderedAccessView *> noUavs(uavs.size(), nullptr);
  context->CSSetUnorderedAccessViews(0, static_cast<UINT>(noUavs.size()),
                                     noUavs.data(), nullptr);
  const std::vector<ID3D11SamplerState *> noSamplers(samplerStates.size(),
                                                     nullptr);
  if (!noSamplers.empty())
    context->CSSetSamplers(0, static_cast<UINT>(noSamplers.size()),
                           noSamplers.data());
  const std::vector<ID3D11ShaderResourceView *> noViews(views.size(), nullptr);
  context->CSSetShaderResources(0, static_cast<UINT>(noViews.size()),
                                noViews.data());
  context->CSSetShader(nullptr, nullptr, 0);

  // A default texture cannot be mapped for reading, so the results go through a staging copy of
  // the same size and format. Staging textures must not have any bind flags.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  Ref<ID3D11Texture2D> staging;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, staging.Out())))
    return fail("creating the read-back texture failed");
  context->CopyResource(staging.Get(), output.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Mapping for reading without flags waits until the dispatch and the copy are done.
  if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
    return fail("mapping the read-back texture failed");
  // Holds one entry for each input row from the start, so that callers can tell success from
  // failure by comparing the sizes, even when the rows are empty.
  std::vector<std::vector<float>> result(rows);
  // A function without numeric outputs (one that writes read-write
  // textures) gives empty rows.
  for (UINT r = 0; r < rows && outputElements > 0; ++r) {
    result[r].resize(outputElements);
    // Rows are found by the mapped RowPitch, which may be larger than the texels need. Only the
    // real outputs are copied: for 5 of them, 20 bytes of the 32 in two texels.
    std::memcpy(result[r].data(),
                static_cast<const char *>(mapped.pData) +
                    std::size_t(r) * mapped.RowPitch,
                outputElements * sizeof(float));
  }
  context->Unmap(staging.Get(), 0);
  return result;
}

// Compiles the function on first use and runs it for all the rows. `programs` is keyed by the
// function's name alone, so one map should serve one library file; with two files, functions of
// the same name would share a program.
std::vector<std::vector<float>>
RunLibraryFunction(ID3D11Device *device, ID3D11DeviceContext *context,
                   const CFXFile &file, const std::string &function,
                   const std::vector<std::vector<float>> &inputs,
                   std::map<std::string, std::vector<std::uint8_t>> &programs,
                   const std::vector<ID3D11ShaderResourceView *> &textures) {
  const CFunctionDefinition *definition = FunctionOf(file, function);
  EXPECT_NE(definition, nullptr) << function;
  // EXPECT_NE records the failure but does not stop the function, so the null pointer has to be
  // handled here.
  if (!definition)
    return {};
  for (const std::vector<float> &row : inputs)
    EXPECT_EQ(row.size(), InputElementCount(*definition)) << function;
  // Creates an empty entry for a new name. If compiling leaves no code the entry stays empty, and
  // the next call compiles again.
  std::vector<std::uint8_t> &code = programs[function];
  if (code.empty()) {
    const SCompiled compiled =
        CompileProgram(WrapFunction(file, function, EStage::Compute),
                       EStage::Compute, DataIncludeDirectory());
    EXPECT_TRUE(compiled.bCompiled) << function << ": " << compiled.Messages;
    code = compiled.Code;
  }
  std::string failure;
  std::vector<std::vector<float>> outputs =
      RunCompute(device, context, code, inputs, OutputElementCount(*definition),
                 &failure, textures);
  // RunCompute returns no rows when it fails, so a difference in size reveals the failure and its
  // reason is printed.
  EXPECT_EQ(outputs.size(), inputs.size()) << function << ": " << failure;
  return outputs;
}

} // namespace datatest
