// ConstantTableD3D9.cpp: reading the compiler's constant table of one stage
// byte by byte and filing its constants into the register groups.
#include "d3d9/ConstantTableD3D9.h"

#include "shader/Identifier.h"
#include "shader/ShaderDescription.h"

#include "foundation/ArrayType.h"
#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/MatrixType.h"
#include "foundation/SamplerType.h"
#include "foundation/ScalarType.h"
#include "foundation/Structure.h"
#include "foundation/TextFormat.h"
#include "foundation/VectorType.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <sstream>

namespace {

// Heads each exception thrown while one stage's table is read. Only a stage without a table,
// caught in ParseShaderConstantTablesD3D9, is reported under another text.
const char *const kSetupDataUseFailed = "Failed to construct a setup data use.";

// Structures nested deeper than this are taken for a table whose member
// records point back at their own structure.
constexpr int kMaxStructureDepth = 32;

// Besides short reads, failed seeks and unterminated names, this also ends the parse for
// structures nested too deeply and for a null table passed to ParseConstantTableD3D9.
[[noreturn]] void ThrowDamaged() {
  throw CCausalException(kSetupDataUseFailed,
                         "The constant table is damaged: a record or a name "
                         "lies beyond its end.");
}

// Reads one record at the stream's position; a record cut short by the end
// of the table throws.
template <class T> void ReadRecord(std::istream &stream, T &record) {
  // The bytes are copied straight over the record, so T has to be a plain structure with the
  // table's own layout. A partial read sets the stream's fail bit, which is what the test sees.
  if (!stream.read(reinterpret_cast<char *>(&record), sizeof(T)))
    ThrowDamaged();
}

// Offsets in the table count from its first byte, and the stream holds the table alone, so an
// offset is used as a stream position without adjustment.
void Seek(std::istream &stream, std::streamoff offset) {
  if (!stream.seekg(offset))
    ThrowDamaged();
}

// The NUL-terminated name at the offset; the stream is left behind it.
std::string ReadName(std::istream &stream, std::streamoff offset) {
  Seek(stream, offset);
  std::string name;
  // If the table ends before a NUL is found, getline still returns the characters it has and sets
  // only the end-of-file bit. The eof test is therefore what rejects an unterminated name.
  if (!std::getline(stream, name, '\0') || stream.eof())
    ThrowDamaged();
  return name;
}

// Leaves `scalar` untouched when it returns false, so callers have to test the result before they
// use the value.
bool ToScalarType(WORD type, ORV_SHADER_SCALAR_TYPE &scalar) {
  switch (type) {
  case D3DXPT_BOOL:
    scalar = ORVSST_BOOL;
    return true;
  case D3DXPT_INT:
    scalar = ORVSST_INT;
    return true;
  case D3DXPT_FLOAT:
    scalar = ORVSST_FLOAT;
    return true;
  default:
    return false;
  }
}

// Declared ahead because ParseType and ParseStructure call each other. The depth starts at 0 in
// ParseConstantTypeD3D9 and grows by one for each member level, which bounds the recursion.
std::unique_ptr<CType>
ParseType(std::istream &stream, const D3DXSHADER_TYPEINFO &typeInfo, int depth);

// The structure's members, read from the member records; null, after a
// warning, when a member's type is not supported.
std::unique_ptr<CType> ParseStructure(std::istream &stream,
                                      const D3DXSHADER_TYPEINFO &typeInfo,
                                      int depth) {
  auto structure =
      std::make_unique<CStructure>("SConstant", typeInfo.StructMembers);
  // An empty structure returns before the depth test and before any seek, so its StructMemberInfo
  // offset is never followed.
  if (typeInfo.StructMembers == 0)
    return structure;
  if (depth >= kMaxStructureDepth)
    ThrowDamaged();
  // The position is put back on both returning paths below, since ParseConstantTypeD3D9 promises
  // its caller an unmoved stream. A throw leaves the stream wherever the damage was found.
  const std::streampos start = stream.tellg();
  Seek(stream, typeInfo.StructMemberInfo);
  for (WORD i = 0; i < typeInfo.StructMembers; ++i) {
    D3DXSHADER_STRUCTMEMBERINFO member{};
    ReadRecord(stream, member);
    // The name and the type record lie elsewhere in the table. The position behind the member
    // record is kept so that the loop can come back for the next member after following both
    // offsets.
    const std::streampos next = stream.tellg();
    const std::string name = ReadName(stream, member.Name);
    D3DXSHADER_TYPEINFO memberTypeInfo{};
    Seek(stream, member.TypeInfo);
    ReadRecord(stream, memberTypeInfo);
    std::unique_ptr<CType> memberType =
        ParseType(stream, memberTypeInfo, depth + 1);
    // One unsupported member rejects the whole structure. In nested structures the null travels
    // outwards, and each level logs a warning for its own member.
    if (!memberType) {
      GetLogger().LogWarning("The member \"" + name +
                             "\" of a structure that is being used for a "
                             "constant uses an unknown type.");
      stream.seekg(start);
      return nullptr;
    }
    structure->AddMember(*memberType, name);
    Seek(stream, next);
  }
  stream.seekg(start);
  return structure;
}

// Texture and sampler types are settled first, by Type alone. The rest is built from Class, with
// the scalar kind checked beforehand, and wrapped in an array at the end. Types outside both
// groups, cube samplers for example, give null.
std::unique_ptr<CType> ParseType(std::istream &stream,
                                 const D3DXSHADER_TYPEINFO &typeInfo,
                                 int depth) {
  const CVectorType texel(4, ORVSST_FLOAT);
  switch (typeInfo.Type) {
  case D3DXPT_TEXTURE:
  case D3DXPT_TEXTURE1D:
  case D3DXPT_TEXTURE2D:
  case D3DXPT_SAMPLER:
  case D3DXPT_SAMPLER1D:
  case D3DXPT_SAMPLER2D:
    // Arrays of samplers map one sampler.
    return std::make_unique<C2DSamplerType>(texel, 0);
  case D3DXPT_TEXTURE3D:
  case D3DXPT_SAMPLER3D:
    return std::make_unique<C3DSamplerType>(texel);
  default:
    break;
  }
  // A structure's record has no scalar type of its own (the compiler
  // writes void); its members decide.
  ORV_SHADER_SCALAR_TYPE scalar = ORVSST_FLOAT;
  if (typeInfo.Class != D3DXPC_STRUCT && !ToScalarType(typeInfo.Type, scalar))
    return nullptr;
  std::unique_ptr<CType> type;
  switch (typeInfo.Class) {
  case D3DXPC_SCALAR:
    type = std::make_unique<CScalarType>(scalar);
    break;
  case D3DXPC_VECTOR:
    type = std::make_unique<CVectorType>(typeInfo.Columns, scalar);
    break;
  case D3DXPC_MATRIX_COLUMNS:
    // A column-major float4x3 has 4 rows and 3 columns and takes 3 registers. The row-major case
    // below takes 4 registers for the same matrix and becomes a type of 3 rows and 4 columns,
    // which again has one column per register.
    type =
        std::make_unique<CMatrixType>(typeInfo.Rows, typeInfo.Columns, scalar);
    break;
  case D3DXPC_MATRIX_ROWS:
    // The compiler keeps one row per register; the engine's matrices keep
    // one column per register, so the transpose keeps the register count.
    type =
        std::make_unique<CMatrixType>(typeInfo.Columns, typeInfo.Rows, scalar);
    break;
  case D3DXPC_OBJECT:
  case D3DXPC_STRUCT:
    type = ParseStructure(stream, typeInfo, depth);
    break;
  default:
    break;
  }
  // The element is built first and then wrapped, so arrays of vectors, matrices and structures
  // share this step. An element count of 1 gives the bare element type.
  if (type && typeInfo.Elements > 1)
    type = std::make_unique<CArrayType>(
        std::move(type), FormatString(true, "[%d]", int(typeInfo.Elements)));
  return type;
}

// The two enumerations number the kinds differently: D3DXRS_BOOL is 0 and D3DXRS_FLOAT4 is 2,
// while ORVRK9_FLOAT4 is 0 and ORVRK9_BOOL is 2. A plain cast would swap these two kinds.
bool ToRegisterKind(WORD registerSet, ORV_REGISTER_KIND_D3D9 &kind) {
  switch (registerSet) {
  case D3DXRS_BOOL:
    kind = ORVRK9_BOOL;
    return true;
  case D3DXRS_INT4:
    kind = ORVRK9_INT4;
    return true;
  case D3DXRS_FLOAT4:
    kind = ORVRK9_FLOAT4;
    return true;
  case D3DXRS_SAMPLER:
    kind = ORVRK9_SAMPLER;
    return true;
  default:
    return false;
  }
}

// Makes a constant's name its setup data name: without the "$" of a
// parameter of Main, and a sampler pair "NSampler+NTexture" as N.
void NormaliseConstantName(std::string &name) {
  if (name.empty())
    throw CCausalException(kSetupDataUseFailed,
                           "The constant table holds a constant without a "
                           "name.");
  if (name.starts_with('$'))
    name.erase(0, 1);
  // The "$" is already gone here, so "$WoodSampler+WoodTexture" becomes "Wood".
  // "WoodSampler+StoneTexture" matches the pattern but keeps its full name, because the two
  // captured parts differ.
  static const boost::regex samplerPair("(\\w+)Sampler\\+(\\w+)Texture");
  boost::smatch match;
  if (boost::regex_match(name, match, samplerPair) && match[1] == match[2])
    name = match[1].str();
}

} // namespace

std::unique_ptr<CType> ParseConstantTypeD3D9(std::istream &stream,
                                             const D3DXSHADER_TYPEINFO &type) {
  return ParseType(stream, type, 0);
}

void ParseConstantInfoD3D9(SConstantMappingD3D9 &mapping, std::istream &stream,
                           const SShaderDescription &description,
                           const std::string &stageName) {
  mapping.vRegisterPair.clear();
  D3DXSHADER_CONSTANTINFO info{};
  ReadRecord(stream, info);
  // The records are read out of order through offsets. This position, just behind the constant
  // record, is where the stream must stand on return, because ParseConstantTableD3D9 reads the
  // next constant from there.
  const std::streampos next = stream.tellg();
  std::string name = ReadName(stream, info.Name);
  D3DXSHADER_TYPEINFO typeInfo{};
  Seek(stream, info.TypeInfo);
  ReadRecord(stream, typeInfo);
  Seek(stream, next);

  NormaliseConstantName(name);
  if (!ToRegisterKind(info.RegisterSet, mapping.RegisterKind))
    throw CCausalException(kSetupDataUseFailed,
                           "The constant \"" + name +
                               "\" lies in a register set of an unknown "
                               "kind.");
  int use = 0;
  if (!MatchConstantToSetupData(description, use, name, stageName))
    throw CCausalException(
        kSetupDataUseFailed,
        "The stage " + stageName +
            " of the provided shader description does not provide a setup "
            "data ID for the uniform parameter or sampler named " +
            name + ".");
  mapping.iSetupDataUse = static_cast<std::uint32_t>(use);

  // The type the shader declares and the type of the setup data are found separately. MapRegisters
  // below pairs them up and refuses combinations it cannot map.
  const std::unique_ptr<CType> shaderType =
      ParseConstantTypeD3D9(stream, typeInfo);
  if (!shaderType)
    throw CCausalException(kSetupDataUseFailed,
                           "The type, which is used for passing the variable "
                           "\"" +
                               name +
                               "\" to the shader, could not be "
                               "determined.");
  // The stream is where it was: the type parser leaves it alone.
  Seek(stream, next);
  const SIdentifier *setupData =
      FindSetupDataUse(description, mapping.iSetupDataUse);
  if (!setupData || !setupData->pType)
    throw CCausalException(kSetupDataUseFailed, "The type, of the variable \"" +
                                                    name + "\" is unknown.");
  const CType &valueType = *setupData->pType;
  RegisterPairList pairs;
  std::uint32_t count = 0;
  if (!valueType.MapRegisters(pairs, count, *shaderType, info.RegisterIndex, 0))
    throw CCausalException(
        kSetupDataUseFailed,
        "The variable \"" + name + "\" is passed to the shader as " +
            shaderType->GetName() + " and it has the type " +
            valueType.GetName() +
            ". Orvalis does not know how to map from one type to the other, "
            "so the constant cannot be set up properly. You have to use the "
            "right type in the shader.");
  if (count != info.RegisterCount) {
    GetLogger().LogMessage(
        "The variable \"" + name + "\" is passed to the shader as " +
        shaderType->GetName() + " and it has the type " + valueType.GetName() +
        FormatString(true,
                     ". This type should use %d registers, but D3DX says it "
                     "uses %d registers. Only the beginning of the constant "
                     "data will be used.",
                     int(count), int(info.RegisterCount)));
    // For a constant at register 4 with a compiler count of 3, `end` is 7, and pairs that land in
    // register 7 or above are dropped. Otherwise they would write into registers that belong to
    // other constants. With a count of 0 no pair from the constant's first register upwards
    // remains.
    const std::int32_t end =
        std::int32_t(info.RegisterIndex) + std::int32_t(info.RegisterCount);
    std::erase_if(pairs,
                  [end](const auto &pair) { return pair.second >= end; });
  }
  mapping.vRegisterPair.reserve(pairs.size());
  for (const auto &[source, shader] : pairs)
    mapping.vRegisterPair.emplace_back(static_cast<std::uint32_t>(source),
                                       static_cast<std::uint32_t>(shader));
}

bool ParseConstantTableD3D9(SConstantTableD3D9 &table,
                            ID3DXConstantTable *constants,
                            const SShaderDescription &description,
                            const std::string &stageName) {
  if (stageName != "Vertex" && stageName != "Fragment")
    return false;
  // Added to the register kind to form the group: a sampler, kind 3, goes to group 3 in the vertex
  // stage and to group 7 in the fragment stage.
  const std::uint32_t groupBase = stageName == "Fragment" ? 4 : 0;
  if (!constants)
    ThrowDamaged();
  const auto *bytes = static_cast<const char *>(constants->GetBufferPointer());
  const DWORD size = constants->GetBufferSize();
  if (!bytes && size != 0)
    ThrowDamaged();
  // The parser works on a copy of the table, so the compiler's buffer is not needed once this line
  // is done.
  std::istringstream stream(std::string(bytes, bytes + size));

  D3DXSHADER_CONSTANTTABLE header{};
  ReadRecord(stream, header);
  // Every constant record lies inside the table.
  if (std::uint64_t(header.ConstantInfo) +
          std::uint64_t(header.Constants) * sizeof(D3DXSHADER_CONSTANTINFO) >
      size)
    ThrowDamaged();
  // The bounds check above works in 64 bits because a damaged count can overflow 32 bits:
  // 214748365 records of 20 bytes would wrap round to 4 bytes and pass.
  Seek(stream, header.ConstantInfo);

  bool everyConstantMapped = true;
  // An exception from a later constant leaves the earlier ones in the table, so a caller that
  // catches it must not go on using the table.
  for (DWORD i = 0; i < header.Constants; ++i) {
    SConstantMappingD3D9 mapping;
    ParseConstantInfoD3D9(mapping, stream, description, stageName);
    if (mapping.vRegisterPair.empty()) {
      // Only this constant is left out; the later ones are still filed.
      everyConstantMapped = false;
      continue;
    }
    const std::uint32_t group = mapping.RegisterKind + groupBase;
    // Compares the shader registers, not the value registers, because the pairs need not be sorted
    // by either.
    const auto [lowest, highest] = std::minmax_element(
        mapping.vRegisterPair.begin(), mapping.vRegisterPair.end(),
        [](const auto &a, const auto &b) { return a.second < b.second; });
    const auto low = static_cast<std::int64_t>(lowest->second);
    const auto end = static_cast<std::int64_t>(highest->second) + 1;
    std::int32_t &first = table.aFirstRegister[group];
    std::uint32_t &count = table.aRegisterCount[group];
    // Has to be read before the constant is appended. The first register of an empty group is -1,
    // which would win the minimum below and start the range one register too low.
    const bool empty = table.aGroup[group].empty();
    const std::int64_t newFirst =
        empty ? low : std::min<std::int64_t>(first, low);
    // The range covers gaps as well. A group with registers 4 and 5 has first 4 and count 2;
    // adding a constant in 8 and 9 gives an end of 10 and a count of 6, although nothing maps to 6
    // and 7.
    const std::int64_t newEnd =
        empty ? end : std::max<std::int64_t>(std::int64_t(first) + count, end);
    first = static_cast<std::int32_t>(newFirst);
    count = static_cast<std::uint32_t>(newEnd - newFirst);
    table.aGroup[group].push_back(std::move(mapping));
  }
  return everyConstantMapped;
}

SConstantTableD3D9
ParseShaderConstantTablesD3D9(ID3DXConstantTable *vertexConstants,
                              ID3DXConstantTable *pixelConstants,
                              const SShaderDescription &description) {
  // Both stages fill this local table, so an exception in either one discards everything and no
  // half-filled table reaches the caller.
  SConstantTableD3D9 table;
  const std::pair<ID3DXConstantTable *, const char *> stages[] = {
      {vertexConstants, "Vertex"}, {pixelConstants, "Fragment"}};
  for (const auto &[constants, stage] : stages) {
    if (!constants)
      throw CCausalException("Failed to create a shader.",
                             std::string("The compiler returned no constant "
                                         "table for the stage ") +
                                 stage + ".");
    // A constant left without registers is not an error of the shader.
    ParseConstantTableD3D9(table, constants, description, stage);
  }
  return table;
}
