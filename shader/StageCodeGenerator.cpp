// StageCodeGenerator.cpp: the HLSL program of one pipeline stage.
#include "shader/StageCodeGenerator.h"

#include "shader/ParameterDeclarationHLSL.h"
#include "shader/ShaderStageDescription.h"
#include "shader/ShaderStageName.h"

#include "function/FunctionCodeHLSL.h"
#include "function/GeometryImplementation.h"

#include "foundation/CausalException.h"
#include "foundation/Structure.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

namespace {

// Turns the description of one pipeline stage into the text of an HLSL program. GenerateStageCode
// collects pieces of text in a multimap keyed by section name: the Insert functions each add
// pieces, and AssembleProgram then writes the sections out in a fixed order. The order of
// insertion therefore matters only among pieces of the same section. Descriptions refer to
// identifiers by number, and IdentifierAt resolves these numbers. A geometry stage also needs the
// descriptions of the stages before and after it, from which WrapGeometry builds the vertex
// structures and the unpacking loop. A description that does not fit together throws
// CCausalException, so no partial program is returned.
const char *const kGeometryFailure =
    "Failed to generate code for the geometry stage.";

std::string StageFailure(const SShaderStageDescription &description) {
  return "Failed to generate code for the stage " + description.Name + ".";
}

// id(n) of the description; a number outside its identifiers is an error
// rather than a read past the list.
const SIdentifier &IdentifierAt(const SShaderStageDescription &description,
                                int number) {
  // The negative test has to come first, because the cast to std::size_t would turn -1 into a huge
  // number. With three identifiers the valid numbers are 0 to 2. The -1 that stands for a default
  // argument in an invocation is refused here too, so callers must handle it beforehand.
  if (number < 0 ||
      static_cast<std::size_t>(number) >= description.vIdentifier.size())
    throw CCausalException(StageFailure(description),
                           "The identifier number " + std::to_string(number) +
                               " does not name an identifier of the stage.");
  return description.vIdentifier[static_cast<std::size_t>(number)];
}

const CType &TypeOf(const SShaderStageDescription &description,
                    const SIdentifier &identifier) {
  // The type is checked only when it is needed, so an identifier without a type is accepted as
  // long as nothing declares it or accesses its components.
  if (!identifier.pType)
    throw CCausalException(StageFailure(description), "The identifier named " +
                                                          identifier.Name +
                                                          " has no type.");
  return *identifier.pType;
}

// Name and accessor of one scalar component of the identifier.
std::string ComponentAccess(const SShaderStageDescription &description,
                            int number, int component) {
  const SIdentifier &identifier = IdentifierAt(description, number);
  return identifier.Name +
         TypeOf(description, identifier)
             .GetComponentAccessor(static_cast<std::uint32_t>(component));
}

void InsertIncludes(CodeSectionMap &map,
                    const SShaderStageDescription &description) {
  for (const SInclude &include : description.vInclude) {
    const std::string path = include.Path.string();
    InsertCode(map, "Include",
               include.System ? "#include <" + path + ">"
                              : "#include \"" + path + "\"");
  }
}

void InsertFunctionDefinitions(CodeSectionMap &map,
                               const SShaderStageDescription &description) {
  for (const auto &implementation : description.vpFunctionImplementation) {
    // A null implementation also gives a null result from the cast and ends in the exception, with
    // an empty name in the message. InsertInvocations relies on this check for its static_cast, so
    // this function has to run first.
    const auto *code =
        dynamic_cast<const CFunctionCodeHLSL *>(implementation.get());
    if (!code)
      throw CCausalException(
          "Failed to generate code for stage " + description.Name + ".",
          "The function implementation called " +
              (implementation ? implementation->GetName() : std::string()) +
              " is not an implementation in HLSL.");
    InsertCode(map, "FunctionDefinition", code->GetDefinition());
  }
}

void InsertTypeDefinitions(CodeSectionMap &map,
                           const SShaderStageDescription &description) {
  for (const auto &type : description.vpType) {
    // Null types and types with an empty declaration text are skipped, so they add no blank line
    // to the program.
    std::string declaration = type ? type->GetDeclaration() : std::string();
    if (!declaration.empty())
      InsertCode(map, "TypeDefinition", declaration);
  }
}

void InsertTemporaries(CodeSectionMap &map,
                       const SShaderStageDescription &description) {
  for (const SIdentifier &identifier : description.vIdentifier)
    if (identifier.Kind == 1)
      InsertCode(map, "TemporaryDefinition",
                 FormatVariableDeclaration(TypeOf(description, identifier),
                                           identifier.Name));
}

// Register and data source components copied in the direction of the
// interpolator: one line per component pair.
std::string
InterpolatorAssignment(const SShaderStageDescription &description,
                       const CInterpolatorDescription &interpolator) {
  std::string piece;
  for (const SInterpolatorComponentMap &entry : interpolator.vComponentMap)
    for (const auto &[source, target] : entry.vComponent) {
      const std::string sourceAccess =
          ComponentAccess(description, entry.Identifier, source);
      const std::string registerAccess =
          ComponentAccess(description, interpolator.Identifier, target);
      const std::string &written =
          interpolator.Output ? registerAccess : sourceAccess;
      const std::string &read =
          interpolator.Output ? sourceAccess : registerAccess;
      // The piece carries its own tab, semicolon and line end, because one piece can hold many
      // statements. AssembleProgram therefore adds no framing to the two interpolator sections;
      // framing added there would double the punctuation.
      piece += '\t';
      piece += written;
      piece += '=';
      piece += read;
      piece += ";\n";
    }
  return piece;
}

void InsertAssignments(CodeSectionMap &map,
                       const SShaderStageDescription &description) {
  for (const auto &parameter : description.vpParameterDescription) {
    // Outputs and interpolators are told apart by their dynamic type. Parameters of other types
    // need no assignment and fall through both branches.
    if (const auto *output =
            dynamic_cast<const CShaderOutputDescription *>(parameter.get())) {
      // A declaration of another class leaves hlsl null. Such an output still gets its assignment,
      // with the source name copied as it stands. Only an HLSL declaration can suppress the
      // assignment or reshape the assigned value.
      const auto *hlsl = dynamic_cast<const CParameterDeclarationHLSL *>(
          output->pDeclaration.get());
      if (hlsl && !hlsl->RequiresOutputAssignment())
        continue;
      const std::string &source =
          IdentifierAt(description, output->SourceIdentifier).Name;
      // An output o fed by s, without reshaping, becomes the piece "o=s". The tab and the
      // semicolon are added when the program is assembled, unlike for the interpolator pieces.
      InsertCode(map, "OutputAssignment",
                 IdentifierAt(description, output->Identifier).Name + "=" +
                     (hlsl ? hlsl->FormatAssignedValue(source) : source));
    } else if (const auto *interpolator =
                   dynamic_cast<const CInterpolatorDescription *>(
                       parameter.get())) {
      InsertCode(map,
                 interpolator->Output ? "InterpolatorOutputAssignment"
                                      : "InterpolatorInputAssignment",
                 InterpolatorAssignment(description, *interpolator));
    }
  }
}

const CInterpolatorDescription *
FirstIncomingInterpolator(const SShaderStageDescription &description) {
  for (const auto &parameter : description.vpParameterDescription) {
    const auto *interpolator =
        dynamic_cast<const CInterpolatorDescription *>(parameter.get());
    // The first interpolator with Output false wins, so the order of vpParameterDescription
    // decides when there are several.
    if (interpolator && !interpolator->Output)
      return interpolator;
  }
  return nullptr;
}

// The stage's first function implementation when it is a T; else null.
template <class T>
const T *FirstFunctionAs(const SShaderStageDescription &description) {
  // front() on an empty list is undefined, hence the early return. Only the first implementation
  // is looked at: a T at a later position still gives null.
  if (description.vpFunctionImplementation.empty())
    return nullptr;
  return dynamic_cast<const T *>(
      description.vpFunctionImplementation.front().get());
}

// The input vertex structure, the primitive parameter and the unpacking of
// its vertices from the pre-geometry stage; the output vertex structure and
// the vertex count from the post-geometry stage.
void WrapGeometry(CodeSectionMap &map,
                  const SShaderStageDescription &description,
                  const SShaderStageDescription &pre,
                  const SShaderStageDescription &post) {
  // The neighbours' declarations go into maps of their own, so that their parameters do not end up
  // in the program of the geometry stage. Only the GeometryStructure sections and the vertex
  // assignments collected below are carried over into the stage's map.
  CodeSectionMap preMap;
  CodeSectionMap postMap;
  InsertStageParameterDeclarations(preMap, pre);
  InsertStageParameterDeclarations(postMap, post);

  InsertCode(map, "GeometryTypeDefinition",
             "struct SGeometryInputVertex{\n" +
                 JoinCodeSection(preMap, "GeometryStructure", "", "\t", ";\n") +
                 "};\n");

  const auto *gather = FirstFunctionAs<CPreGeometryImplementation>(pre);
  if (!gather)
    throw CCausalException(
        kGeometryFailure,
        "The pre geometry stage is supposed to use exactly one function "
        "implemented by CPreGeometryImplementation. This is not the case.");
  // This one number is used both as the size of the input array and as the bound of the unpacking
  // loop, which keeps the two in step. For a triangle the parameter reads "triangle
  // SGeometryInputVertex _pInputPrimitiveVertex[3]".
  const std::string vertexCount =
      std::to_string(GetPrimitiveVertexCount(gather->GetTopology()));
  InsertCode(map, "ParameterList",
             GetPrimitiveTypeName(gather->GetTopology()) +
                 " SGeometryInputVertex _pInputPrimitiveVertex[" + vertexCount +
                 "]");

  const CInterpolatorDescription *input =
      FirstIncomingInterpolator(description);
  if (!input)
    throw CCausalException(
        kGeometryFailure,
        "The geometry stage does not have an interpolator input.");
  // This identifier becomes a local array in Main, filled by the loop below. It takes its name and
  // type from the geometry stage's own description, not from that of the pre-geometry stage.
  const SIdentifier &geometryInput =
      IdentifierAt(description, input->Identifier);

  // The arguments read below are matched with the members of gather's vertex type. That holds only
  // if the first invocation calls implementation 0, the one FirstFunctionAs returned.
  if (pre.vInvocation.empty() ||
      pre.vInvocation.front().ImplementationIndex != 0)
    throw CCausalException(
        kGeometryFailure,
        "The pre geometry stage is supposed to invoke exactly one function "
        "implemented by CPreGeometryImplementation. This is not the case.");

  // The first argument is the vertex list the gathering fills; the others
  // are the vertex members in order. A number keeps its first name.
  std::map<int, std::string> memberName;
  const std::vector<int> &arguments = pre.vInvocation.front().vArgument;
  // Argument 0 is passed over, so argument k belongs to member k - 1. With the arguments {4, 7,
  // 9}, identifier 7 maps to member 0 and identifier 9 to member 1.
  for (std::size_t k = 1; k < arguments.size(); ++k)
    memberName.emplace(arguments[k], gather->GetVertexType().GetMemberName(
                                         static_cast<std::uint32_t>(k - 1)));

  for (const auto &parameter : pre.vpParameterDescription) {
    const auto *interpolator =
        dynamic_cast<const CInterpolatorDescription *>(parameter.get());
    // Only what the pre-geometry stage reads comes in with the input primitive, so its outgoing
    // interpolators have no part in the unpacking.
    if (!interpolator || interpolator->Output)
      continue;
    for (const SInterpolatorComponentMap &entry : interpolator->vComponentMap) {
      const auto found = memberName.find(entry.Identifier);
      const std::string member =
          found == memberName.end() ? std::string() : found->second;
      const CType &type = TypeOf(pre, IdentifierAt(pre, entry.Identifier));
      // Each pair becomes one assignment inside the loop: the source component of the vertex
      // member is read from the register component of the input vertex. The numbers are resolved
      // against pre, since they index its identifiers and not those of the geometry stage. The
      // register name has to match a member that the pre-geometry declarations put into
      // SGeometryInputVertex.
      for (const auto &[source, target] : entry.vComponent)
        InsertCode(
            preMap, "InputVertexAssignment",
            geometryInput.Name + "[_i]." + member +
                type.GetComponentAccessor(static_cast<std::uint32_t>(source)) +
                "=_pInputPrimitiveVertex[_i]." +
                ComponentAccess(pre, interpolator->Identifier, target));
    }
  }
  // The declaration and the loop form a single piece, so the array is declared before it is
  // filled. The piece stands in the InterpolatorInputAssignment section, which is written before
  // the function calls, so the functions find the vertices unpacked.
  InsertCode(
      map, "InterpolatorInputAssignment",
      "\t" +
          FormatVariableDeclaration(TypeOf(description, geometryInput),
                                    geometryInput.Name) +
          ";\n\t[unroll] for(int _i=0;_i!=" + vertexCount + ";++_i){\n" +
          JoinCodeSection(preMap, "InputVertexAssignment", "", "\t\t", ";\n") +
          "\t}\n");

  const auto *emit = FirstFunctionAs<CPostGeometryImplementation>(post);
  if (!emit)
    throw CCausalException(
        kGeometryFailure,
        "The post geometry stage is supposed to invoke exactly one function "
        "implemented by CPostGeometryImplementation. This is not the case.");
  const std::string vertexType = emit->GetVertexType().GetName();
  // The section GeometryTypeDefinition is written first in the program, so both the macro and the
  // structure are known to the type and function definitions that follow.
  InsertCode(
      map, "GeometryTypeDefinition",
      "#define __" + vertexType + "__\nstruct " + vertexType + "{\n" +
          JoinCodeSection(postMap, "GeometryStructure", "", "\t", ";\n") +
          "};\n");
  // HLSL expects this attribute directly in front of the entry function, which is why it has a
  // section of its own between the constant buffer and Main.
  InsertCode(map, "MainFunctionAnnotation",
             "[maxvertexcount(" + std::to_string(emit->GetMaxVertex()) + ")]");
}

// The in-out copies and the call of each invocation, in order. A call that
// cannot be written (an argument without default missing) is an error: the
// program would leave the function's outputs unset.
void InsertInvocations(CodeSectionMap &map,
                       const SShaderStageDescription &description) {
  for (const SFunctionInvocation &invocation : description.vInvocation) {
    // The index is checked before it is used, with the negative case first for the same reason as
    // in IdentifierAt.
    const int index = invocation.ImplementationIndex;
    if (index < 0 || static_cast<std::size_t>(index) >=
                         description.vpFunctionImplementation.size())
      throw CCausalException(StageFailure(description),
                             "The function invocation refers to the missing "
                             "function implementation " +
                                 std::to_string(index) + ".");
    // Every implementation was checked to be HLSL code before.
    const auto &function = static_cast<const CFunctionCodeHLSL &>(
        *description.vpFunctionImplementation[static_cast<std::size_t>(index)]);
    const std::vector<std::string> &defaults = function.GetParameterDefaults();

    std::vector<std::string> arguments;
    arguments.reserve(invocation.vArgument.size());
    for (std::size_t k = 0; k < invocation.vArgument.size(); ++k) {
      const int argument = invocation.vArgument[k];
      // An argument of -1 takes the default of the parameter at the same position. If the list of
      // defaults is shorter than that, an empty string is passed on, and GetCallStatement decides
      // whether a call can be written.
      if (argument == -1)
        arguments.push_back(k < defaults.size() ? defaults[k] : std::string());
      else
        arguments.push_back(IdentifierAt(description, argument).Name);
    }

    std::string piece;
    // The copies stand before the call, so that the variable passed as an in-out argument already
    // holds its input value. Copying a into b gives "b=a;" followed by a line end and a tab. That
    // tab indents the next statement, since AssembleProgram puts a tab only in front of the whole
    // piece.
    for (const auto &[output, input] : invocation.vInOutCopy)
      piece += IdentifierAt(description, output).Name + "=" +
               IdentifierAt(description, input).Name + ";\n\t";
    const std::string call = function.GetCallStatement(std::move(arguments));
    if (call.empty())
      throw CCausalException(StageFailure(description),
                             "The function implementation called " +
                                 function.GetName() +
                                 " lacks an argument for a parameter without "
                                 "default value.");
    piece += call;
    InsertCode(map, "FunctionInvocation", std::move(piece));
  }
}

// The order of the sections is part of the program's meaning. HLSL needs types, functions and
// globals declared before they are used, and within Main the temporaries come first, then the
// inputs, the function calls and the outputs. A piece stored under a section name that is not
// listed here does not reach the program.
std::string AssembleProgram(const CodeSectionMap &map) {
  // A piece gets at most four characters of framing; the fixed text is
  // short.
  std::size_t length = 128;
  // The sum only sizes the reservation. It also counts pieces of sections that are not written,
  // and an estimate that is too small would merely cost a reallocation.
  for (const auto &[section, piece] : map)
    length += piece.size() + 4;
  std::string program;
  program.reserve(length);
  const auto append = [&](std::string_view section, std::string_view separator,
                          std::string_view prefix, std::string_view suffix) {
    AppendCodeSection(program, map, section, separator, prefix, suffix);
  };
  append("GeometryTypeDefinition", "", "", "\n");
  append("TypeDefinition", "", "", "\n");
  append("Include", "", "", "\n");
  append("FunctionDefinition", "", "", "\n");
  append("GlobalDeclarationList", "", "", "\n");
  // The constant buffer is written even when it has no content, so its braces are fixed text and
  // not part of a section.
  program += "cbuffer ConstantBuffer:register(b0){\n";
  append("ConstantBufferContent", "", "\t", ";\n");
  program += "};\n";
  append("MainFunctionAnnotation", "", "", "\n");
  program += "void Main(";
  append("ParameterList", ",", "", "");
  program += "){\n";
  append("SamplerPairDefinition", "", "\t", "\n");
  append("TemporaryDefinition", "", "\t", ";\n");
  append("InterpolatorInputAssignment", "", "", "");
  append("FunctionInvocation", "", "\t", "\n");
  append("InterpolatorOutputAssignment", "", "", "");
  append("OutputAssignment", "", "\t", ";\n");
  append("OutputProcessing", "", "\t", ";\n");
  program += "}";
  return program;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr shortens the count to the length of the text, so a text shorter than the prefix
  // compares unequal instead of reading past its end.
  return text.substr(0, prefix.size()) == prefix;
}

bool BeginsWithPrimitive(std::string_view text) {
  // "line" also covers "lineadj", "triangle" "triangleadj".
  return StartsWith(text, "point") || StartsWith(text, "line") ||
         StartsWith(text, "triangle");
}

// The trailing space in the prefixes keeps a type name that merely begins with "out" from counting
// as a direction. The keyword has to be the first word of the text; everything else, with or
// without "in", falls into class 1.
int DirectionClass(std::string_view text) {
  if (StartsWith(text, "out "))
    return 2;
  if (StartsWith(text, "inout "))
    return 3;
  return 1;
}

std::string_view SemanticOf(std::string_view text) {
  // The last colon is taken and the rest is returned unchanged, so "float2 t:TEXCOORD0" gives
  // "TEXCOORD0". A space after the colon would stay in the result and hide the prefix "SV_". A
  // text without a colon, such as the primitive parameter, stands for itself.
  const std::size_t colon = text.rfind(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// What MainParameterLess compares, worked out once per parameter text; the
// views point into the text.
struct SMainParameterKey {
  explicit SMainParameterKey(std::string_view text)
      : Primitive(BeginsWithPrimitive(text)), Direction(DirectionClass(text)),
        Semantic(SemanticOf(text)), System(StartsWith(Semantic, "SV_")),
        Text(text) {}

  // The primitive parameter sorts first, then inout, out and input parameters, and within each
  // direction the system semantics come last. An example in order: "triangle V v[3]", "out float4
  // o:SV_Target0", "float2 t:TEXCOORD0", "uint i:SV_VertexID". Semantics compare as text, so
  // TEXCOORD10 precedes TEXCOORD2. The full text is the final tie-break, which leaves only
  // identical texts equal and makes the result independent of the order of insertion.
  bool operator<(const SMainParameterKey &other) const {
    if (Primitive != other.Primitive)
      return Primitive;
    if (Direction != other.Direction)
      return Direction > other.Direction;
    if (System != other.System)
      return !System;
    if (const int order = Semantic.compare(other.Semantic); order != 0)
      return order < 0;
    return Text < other.Text;
  }

  // Members are initialised in the order of their declaration, and System is computed from
  // Semantic. Semantic therefore has to stay declared before System.
  bool Primitive;
  int Direction;
  std::string_view Semantic;
  bool System;
  std::string_view Text;
};

// The section's nodes, in order, taken out of the map; their pieces stay
// where they are.
std::vector<CodeSectionMap::node_type>
ExtractSection(CodeSectionMap &map, std::string_view section) {
  std::vector<CodeSectionMap::node_type> nodes;
  auto [it, end] = map.equal_range(section);
  // The iterator is advanced before its node is taken out, because extracting the node makes an
  // iterator to it unusable for the map. The end of the range stays valid, as only nodes before it
  // are removed.
  while (it != end)
    nodes.push_back(map.extract(it++));
  return nodes;
}

// SortCodeSection by MainParameterLess, each text's key worked out once.
void SortMainParameters(CodeSectionMap &map) {
  std::vector<CodeSectionMap::node_type> nodes =
      ExtractSection(map, "ParameterList");
  // The index ties each key to its node, so the sort moves only keys and numbers. The views in the
  // keys point into the pieces held by nodes, so nodes must not be changed or destroyed while the
  // keys are being compared.
  std::vector<std::pair<SMainParameterKey, std::size_t>> order;
  order.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    order.emplace_back(SMainParameterKey(nodes[i].mapped()), i);
  std::sort(order.begin(), order.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  // A multimap inserts after the equal keys already present.
  for (const auto &[key, i] : order)
    map.insert(std::move(nodes[i]));
}

} // namespace

std::string GenerateStageCode(
    const SShaderStageDescription &description,
    const std::vector<const SShaderStageDescription *> &neighbours) {
  // The geometry stage is recognised by its name. It needs exactly two neighbours, the
  // pre-geometry stage first and the post-geometry stage second; for other stages the list is
  // ignored.
  const bool geometry = description.Name == GetShaderStageName(2);
  if (geometry && (neighbours.size() != 2 || !neighbours[0] || !neighbours[1]))
    throw CCausalException(
        kGeometryFailure,
        "Code generation requires information about the pre geometry and "
        "post geometry stages but these stages have not been provided.");

  CodeSectionMap map;
  InsertIncludes(map, description);
  // This has to come before InsertInvocations, which casts the implementations without checking
  // their type again.
  InsertFunctionDefinitions(map, description);
  InsertTypeDefinitions(map, description);
  InsertTemporaries(map, description);
  InsertStageParameterDeclarations(map, description);
  InsertAssignments(map, description);
  if (geometry)
    WrapGeometry(map, description, *neighbours[0], *neighbours[1]);
  InsertInvocations(map, description);
  // Sorting has to wait until both the stage's own declarations and WrapGeometry have added their
  // parameters. Otherwise the primitive parameter would stay behind the others instead of moving
  // to the front.
  SortMainParameters(map);
  return AssembleProgram(map);
}

// Each declaration decides for itself which sections it writes to; this loop only supplies the map
// and the identifier. WrapGeometry calls it for the neighbouring stages as well, with separate
// maps. A missing declaration is reported in the same way as one of the wrong class.
void InsertStageParameterDeclarations(
    CodeSectionMap &map, const SShaderStageDescription &description) {
  for (const auto &parameter : description.vpParameterDescription) {
    const SIdentifier &identifier =
        IdentifierAt(description, parameter->Identifier);
    const auto *declaration = dynamic_cast<const CParameterCodeDeclaration *>(
        parameter->pDeclaration.get());
    if (!declaration)
      throw CCausalException(StageFailure(description),
                             "The shader stage parameter named " +
                                 identifier.Name +
                                 " does not provide a "
                                 "CParameterCodeDeclaration.");
    declaration->InsertIntoCode(map, identifier);
  }
}

// The nodes are taken out, sorted and put back, so the pieces are not copied and other sections
// keep their order. The comparison must be a strict weak ordering, as std::sort requires. The sort
// is not stable, so pieces that less treats as equal may change places.
void SortCodeSection(
    CodeSectionMap &map, const std::string &section,
    const std::function<bool(const std::string &, const std::string &)> &less) {
  std::vector<CodeSectionMap::node_type> nodes = ExtractSection(map, section);
  std::sort(nodes.begin(), nodes.end(), [&](const auto &a, const auto &b) {
    return less(a.mapped(), b.mapped());
  });
  for (CodeSectionMap::node_type &node : nodes)
    map.insert(std::move(node));
}

// Builds both keys for each comparison, which suits single comparisons. SortMainParameters applies
// the same order but keeps the keys for the whole sort.
bool MainParameterLess(const std::string &a, const std::string &b) {
  return SMainParameterKey(a) < SMainParameterKey(b);
}

std::string GetPrimitiveTypeName(std::uint32_t topology) {
  // The position in the array is the topology number, so 2 gives "triangle" and 4 gives
  // "triangleadj"; numbers from 5 upwards give an empty string. The words are HLSL keywords that
  // are written into the program, and BeginsWithPrimitive recognises them by their beginnings, so
  // a new entry has to be matched there too.
  static const std::array<const char *, 5> kNames = {
      "point", "line", "triangle", "lineadj", "triangleadj"};
  return topology < kNames.size() ? kNames[topology] : "";
}
