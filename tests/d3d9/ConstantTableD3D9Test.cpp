// ConstantTableD3D9Test.cpp: the compiler's constant tables read into the
// register groups: names, types, register mapping, group ranges, damaged
// tables, and the tables the platform's compiler makes.
#include "d3d9/ConstantTableD3D9.h"

#include "render/ComReference.h"

#include "shader/ShaderDescription.h"
#include "shader/ShaderStageParameterDescription.h"

#include "foundation/ArrayType.h"
#include "foundation/CausalException.h"
#include "foundation/MatrixType.h"
#include "foundation/SamplerType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/d3d9/ConstantTableSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using d3d9test::CBytesConstantTable;
using d3d9test::Float4Type;
using d3d9test::Matrix4x4Type;
using d3d9test::Sampler2DType;
using RegisterPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// ---- the blob builder ----

struct STypeRecord {
  // The defaults describe one float4, so an empty initializer is already a usable record.
  WORD Class = D3DXPC_VECTOR;
  WORD Type = D3DXPT_FLOAT;
  WORD Rows = 1;
  WORD Columns = 4;
  WORD Elements = 1;
  // Members nest by value, so a structure can hold structures. Their number becomes the record's
  // member count, and an empty list leaves the record without a member table.
  std::vector<std::pair<std::string, STypeRecord>> Members;
};

// One constant of the table. Name, registers and type are independent here, so a test can combine
// them in ways that contradict each other, such as a float4x4 with three registers.
struct SConstantRecord {
  std::string Name;
  WORD RegisterSet = D3DXRS_FLOAT4;
  WORD RegisterIndex = 0;
  WORD RegisterCount = 1;
  STypeRecord Type;
};

STypeRecord Float4() { return {}; }
// Register 0 with a count of one, for tests in which the place of the constant does not matter.
SConstantRecord Float4Constant(const std::string &name) {
  return {name, D3DXRS_FLOAT4, 0, 1, Float4()};
}
// Rows and columns go into the record as given. Whether the engine type swaps them depends on the
// class: 4 by 3 stays 4 by 3 for column matrices and becomes 3 by 4 for row matrices.
STypeRecord Matrix(WORD typeClass, WORD rows, WORD columns) {
  return {typeClass, D3DXPT_FLOAT, rows, columns, 1, {}};
}
// Samplers, textures and other object types carry no shape, so rows and columns are 1. Elements
// above 1 stands for an array of them.
STypeRecord Object(WORD type, WORD elements = 1) {
  return {D3DXPC_OBJECT, type, 1, 1, elements, {}};
}

// Overwrites bytes that already exist and never grows the string, so offset plus the size of T
// must stay within it. The copy goes through memcpy because records follow names of any length and
// may sit at odd offsets.
template <class T>
void Put(std::string &bytes, std::size_t offset, const T &v) {
  std::memcpy(bytes.data() + offset, &v, sizeof(T));
}

// Returns the offset from the start of the blob, which is how the records refer to names. The
// terminator belongs to the stored name, since the records carry no length.
DWORD AppendName(std::string &bytes, const std::string &name) {
  const auto offset = static_cast<DWORD>(bytes.size());
  bytes += name;
  bytes += '\0';
  return offset;
}

// Appends the record with everything it refers to and returns its offset. Two float4 members,
// Position and Color, in an empty blob give: record at 0, member table at 16, first name at 32,
// its type at 41, second name at 57, its type at 63.
DWORD AppendType(std::string &bytes, const STypeRecord &type) {
  const auto offset = static_cast<DWORD>(bytes.size());
  // The space is taken first, so that the record comes before its members. Its content is written
  // at the end, once the offset of the member table is known.
  bytes.append(sizeof(D3DXSHADER_TYPEINFO), '\0');
  D3DXSHADER_TYPEINFO info{type.Class,
                           type.Type,
                           type.Rows,
                           type.Columns,
                           type.Elements,
                           static_cast<WORD>(type.Members.size()),
                           0};
  if (!type.Members.empty()) {
    info.StructMemberInfo = static_cast<DWORD>(bytes.size());
    // The whole member table is reserved before any name or nested type is appended. Otherwise
    // these would land between its entries, which have to lie one after another.
    bytes.append(type.Members.size() * sizeof(D3DXSHADER_STRUCTMEMBERINFO),
                 '\0');
    for (std::size_t i = 0; i < type.Members.size(); ++i) {
      D3DXSHADER_STRUCTMEMBERINFO member{};
      member.Name = AppendName(bytes, type.Members[i].first);
      // The recursion may reallocate the string, so positions are kept as offsets and not as
      // pointers.
      member.TypeInfo = AppendType(bytes, type.Members[i].second);
      Put(bytes, info.StructMemberInfo + i * sizeof member, member);
    }
  }
  Put(bytes, offset, info);
  return offset;
}

// A table laid out as the compiler lays it out: header, the constant
// records one after another, then types and names.
std::string BuildTable(const std::vector<SConstantRecord> &constants) {
  // Zeroed room for the header and all constant records: 28 bytes plus 20 for each constant. Names
  // and types are appended behind it, so these fixed places can be filled in later with Put.
  std::string bytes(sizeof(D3DXSHADER_CONSTANTTABLE) +
                        constants.size() * sizeof(D3DXSHADER_CONSTANTINFO),
                    '\0');
  D3DXSHADER_CONSTANTTABLE header{};
  header.Size = sizeof header;
  header.Version = 0xFFFE0300u;
  header.Constants = static_cast<DWORD>(constants.size());
  // The first constant record directly follows the header. The damage test relies on this when it
  // patches fields at fixed offsets.
  header.ConstantInfo = sizeof header;
  header.Creator = AppendName(bytes, "test");
  header.Target = AppendName(bytes, "vs_3_0");
  Put(bytes, 0, header);
  for (std::size_t i = 0; i < constants.size(); ++i) {
    D3DXSHADER_CONSTANTINFO info{};
    // The name is appended before the type, so cutting the blob inside the name also removes the
    // type record behind it.
    info.Name = AppendName(bytes, constants[i].Name);
    info.RegisterSet = constants[i].RegisterSet;
    info.RegisterIndex = constants[i].RegisterIndex;
    info.RegisterCount = constants[i].RegisterCount;
    info.TypeInfo = AppendType(bytes, constants[i].Type);
    Put(bytes, sizeof header + i * sizeof info, info);
  }
  return bytes;
}

// The type of the record, parsed from a blob of it alone; the parser must
// leave the stream behind the record, where it found it.
std::unique_ptr<CType> ParseRecord(const STypeRecord &record) {
  std::string bytes;
  AppendType(bytes, record);
  std::istringstream stream(bytes);
  D3DXSHADER_TYPEINFO info{};
  // The record starts at offset 0, and this read leaves the stream at byte 16, right behind it.
  // Reading up to the exact end of the blob does not set the end-of-file state.
  stream.read(reinterpret_cast<char *>(&info), sizeof info);
  std::unique_ptr<CType> type = ParseConstantTypeD3D9(stream, info);
  // Checked for unsupported types too. A parser that had jumped to the members and stayed there,
  // or left the stream in a failed state, would give another position.
  EXPECT_EQ(stream.tellg(), std::streampos(sizeof info));
  return type;
}

// GoogleTest makes a new fixture for each test, so the description and the table start empty every
// time. Within one test the table keeps its content between parses unless the test assigns a new
// one.
class ConstantTableD3D9Test : public testsupport::LogCaptureTest {
protected:
  // Parses the constants for the stage; "" when it parses, else the causes.
  std::string Parse(const std::vector<SConstantRecord> &constants,
                    const std::string &stage = "Vertex",
                    bool *result = nullptr) {
    CBytesConstantTable blob(BuildTable(constants));
    return ParseBlob(blob, stage, result);
  }
  // Parses into the shared table without clearing it, which lets a test read both stages into one
  // table. When the parser throws, *result keeps its old value.
  std::string ParseBlob(ID3DXConstantTable &blob, const std::string &stage,
                        bool *result = nullptr) {
    return d3d9test::ParseConstantTableCauses(table, blob, values.Description,
                                              stage, result);
  }
  // Joins the captured messages without filtering, one per line, so an empty string means that
  // nothing at all was logged.
  std::string LogText() {
    std::string text;
    for (const std::string &line : Log().Messages())
      text += line + "\n";
    return text;
  }

  // The setup data the constants are matched against. Use indices count up over both stages in the
  // order of the Add calls, starting at 0.
  d3d9test::CConstantDescription values;
  SConstantTableD3D9 table;
};

// The two-level cause text of a constant that could not be set up: the general failure, then the
// specific reason.
std::string SetupUseFailure(const std::string &reason) {
  return "Failed to construct a setup data use.\nReason: " + reason + "\n";
}

// A parameter of Main drops its "$"; a sampler pair of one name collapses
// to that name and lands, for the pixel stage, in group 7 at its register.
TEST_F(ConstantTableD3D9Test, NamesMatchTheirSetupData) {
  const std::uint32_t tint = values.Add("Fragment", "Tint", Float4Type());
  const std::uint32_t diffuse =
      values.Add("Fragment", "Diffuse", Sampler2DType());
  bool result = false;
  // The names in the table differ from those in the description, and the matching has to bridge
  // that: "$Tint" finds Tint, and the sampler pair finds Diffuse.
  ASSERT_EQ(Parse({{"$Tint", D3DXRS_FLOAT4, 3, 1, Float4()},
                   {"DiffuseSampler+DiffuseTexture", D3DXRS_SAMPLER, 2, 1,
                    Object(D3DXPT_SAMPLER2D)}},
                  "Fragment", &result),
            "");
  EXPECT_TRUE(result);
  ASSERT_EQ(table.aGroup[4].size(), 1u);
  EXPECT_EQ(table.aGroup[4][0].iSetupDataUse, tint);
  EXPECT_EQ(table.aGroup[4][0].RegisterKind, ORVRK9_FLOAT4);
  // Each pair holds the register within the value first and the shader register second. Tint has
  // one register and sits at 3, hence {0, 3}.
  EXPECT_EQ(table.aGroup[4][0].vRegisterPair, (RegisterPairs{{0, 3}}));
  ASSERT_EQ(table.aGroup[7].size(), 1u);
  EXPECT_EQ(table.aGroup[7][0].iSetupDataUse, diffuse);
  EXPECT_EQ(table.aGroup[7][0].RegisterKind, ORVRK9_SAMPLER);
  EXPECT_EQ(table.aGroup[7][0].vRegisterPair, (RegisterPairs{{0, 2}}));
  EXPECT_EQ(table.aFirstRegister[7], 2);
  EXPECT_EQ(table.aRegisterCount[7], 1u);
  // Groups without constants keep -1 as first register and a count of 0, which sets them apart
  // from a group that starts at register 0.
  for (std::uint32_t group : {0u, 1u, 2u, 3u, 5u, 6u}) {
    EXPECT_TRUE(table.aGroup[group].empty()) << group;
    EXPECT_EQ(table.aFirstRegister[group], -1) << group;
    EXPECT_EQ(table.aRegisterCount[group], 0u) << group;
  }
  EXPECT_EQ(LogText(), "");
}

// Every error that stops a constant, with its reason.
TEST_F(ConstantTableD3D9Test, UnmatchedConstantsFailWithTheirReason) {
  // Shadow and Color are both 2D samplers, so a pair that mixes their names would find a match if
  // the parser took just one half of it.
  values.Add("Vertex", "Shadow", Sampler2DType());
  values.Add("Vertex", "Color", Sampler2DType());
  values.Add("Vertex", "Untyped", nullptr);
  values.Add("Vertex", "Pair", std::make_unique<CArrayType>(Float4Type(), 2u));
  values.Add("Fragment", "Pixel", Float4Type());
  const std::string noID =
      "The stage Vertex of the provided shader description does not provide "
      "a setup data ID for the uniform parameter or sampler named ";
  // Each constant is wrong in one respect: its name, its stage, the type on either side, or the
  // register set. The cube sampler has a name that is found, but its record yields no engine type.
  const struct {
    SConstantRecord constant;
    std::string reason;
  } cases[] = {
      // Two names of a pair that differ are kept whole.
      {{"ShadowSampler+ColorTexture", D3DXRS_SAMPLER, 0, 1,
        Object(D3DXPT_SAMPLER2D)},
       noID + "ShadowSampler+ColorTexture."},
      // The other stage's constants are not this stage's.
      {Float4Constant("Pixel"), noID + "Pixel."},
      {Float4Constant(""),
       "The constant table holds a constant without a name."},
      {Float4Constant("Untyped"),
       "The type, of the variable \"Untyped\" is unknown."},
      {{"Color", D3DXRS_SAMPLER, 0, 1, Object(D3DXPT_SAMPLERCUBE)},
       "The type, which is used for passing the variable \"Color\" to the "
       "shader, could not be determined."},
      {Float4Constant("Pair"),
       // Names are without array suffixes.
       "The variable \"Pair\" is passed to the shader as float4 and it has "
       "the type float4. Orvalis does not know how to map from one type "
       "to the other, so the constant cannot be set up properly. You have to "
       "use the right type in the shader."},
      {{"Shadow", 7, 0, 1, Object(D3DXPT_SAMPLER2D)},
       "The constant \"Shadow\" lies in a register set of an unknown kind."},
  };
  for (const auto &[constant, reason] : cases) {
    // A fresh table for each case, so that nothing a failed parse may have left behind reaches the
    // next one.
    table = SConstantTableD3D9();
    EXPECT_EQ(Parse({constant}), SetupUseFailure(reason)) << constant.Name;
  }
}

// The compiler's records become the engine's types; unsupported ones none.
TEST(ConstantTypeD3D9, RecordsBecomeEngineTypes) {
  const CVectorType texel(4, ORVSST_FLOAT);
  // An expected null pointer means that the parser returns no type for the record.
  const struct {
    STypeRecord record;
    std::unique_ptr<CType> expected;
  } cases[] = {
      {{D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 1, {}},
       std::make_unique<CScalarType>(ORVSST_BOOL)},
      {{D3DXPC_VECTOR, D3DXPT_INT, 1, 3, 1, {}},
       std::make_unique<CVectorType>(3, ORVSST_INT)},
      {Matrix(D3DXPC_MATRIX_COLUMNS, 4, 3),
       std::make_unique<CMatrixType>(4, 3, ORVSST_FLOAT)},
      {Matrix(D3DXPC_MATRIX_ROWS, 4, 3),
       std::make_unique<CMatrixType>(3, 4, ORVSST_FLOAT)},
      {{D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 2, {}},
       std::make_unique<CArrayType>(Float4Type(), 2u)},
      // Elements 0 and 1 are no array.
      {{D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0, {}}, Float4Type()},
      // Samplers and textures: an array of them is one sampler.
      {Object(D3DXPT_SAMPLER2D, 4), Sampler2DType()},
      {Object(D3DXPT_TEXTURE), Sampler2DType()},
      {Object(D3DXPT_SAMPLER1D), Sampler2DType()},
      {Object(D3DXPT_TEXTURE3D), std::make_unique<C3DSamplerType>(texel)},
      {Object(D3DXPT_SAMPLER3D), std::make_unique<C3DSamplerType>(texel)},
      {Object(D3DXPT_SAMPLERCUBE), nullptr},
      {Object(D3DXPT_TEXTURECUBE), nullptr},
      {Object(D3DXPT_STRING), nullptr},
      {Object(D3DXPT_VOID), nullptr},
      {{7, D3DXPT_FLOAT, 1, 1, 1, {}}, nullptr},
  };
  for (const auto &[record, expected] : cases) {
    const std::unique_ptr<CType> type = ParseRecord(record);
    // Class, type and element count as numbers. The class is needed to tell the two 4 by 3 matrix
    // cases apart.
    const std::string label = std::to_string(record.Class) + "/" +
                              std::to_string(record.Type) + "/" +
                              std::to_string(record.Elements);
    // Stops the test when just one side is null, because both are dereferenced below. After this
    // line a null type means that none was expected.
    ASSERT_EQ(type == nullptr, expected == nullptr) << label;
    if (!type)
      continue;
    bool less = false;
    EXPECT_TRUE(CompareTypes(*type, less, *expected))
        << label << ": " << type->GetName() << type->GetNameSuffix();
    // The register count of the type is what the parser holds against the count in the table, so
    // it is checked in its own right.
    EXPECT_EQ(type->GetRegisterCount(), expected->GetRegisterCount()) << label;
  }
}

// A register count other than the compiler's is logged and only the
// compiler's registers are kept: four samplers fed one value keep one, a
// float4x4 the compiler cut to three registers keeps three.
TEST_F(ConstantTableD3D9Test, RegisterCountsOfTheCompilerWin) {
  values.Add("Vertex", "Shadow", Sampler2DType());
  values.Add("Vertex", "World", Matrix4x4Type());
  // The sampler record is an array of four, which becomes a single sampler of one register while
  // the table claims four. The matrix needs four registers and the table grants three.
  ASSERT_EQ(Parse({{"ShadowSampler+ShadowTexture", D3DXRS_SAMPLER, 1, 4,
                    Object(D3DXPT_SAMPLER2D, 4)},
                   {"$World", D3DXRS_FLOAT4, 5, 3,
                    Matrix(D3DXPC_MATRIX_COLUMNS, 4, 4)}}),
            "");
  ASSERT_EQ(table.aGroup[3].size(), 1u);
  // The smaller count wins: one of 1 and 4 here, three of 4 and 3 for World. Shader registers 2 to
  // 4 get no entry from Shadow.
  EXPECT_EQ(table.aGroup[3][0].vRegisterPair, (RegisterPairs{{0, 1}}));
  ASSERT_EQ(table.aGroup[0].size(), 1u);
  // World starts at register 5, so its value registers 0 to 2 go to 5 to 7 and value register 3 is
  // not passed.
  EXPECT_EQ(table.aGroup[0][0].vRegisterPair,
            (RegisterPairs{{0, 5}, {1, 6}, {2, 7}}));
  EXPECT_EQ(table.aFirstRegister[0], 5);
  EXPECT_EQ(table.aRegisterCount[0], 3u);
  EXPECT_EQ(LogText(),
            "The variable \"Shadow\" is passed to the shader as "
            "SSamplerTexturePair2D and it has the type SSamplerTexturePair2D. "
            "This type should use 1 registers, but "
            "D3DX says it uses 4 registers. Only the beginning of the "
            "constant data will be used.\n"
            "The variable \"World\" is passed to the shader as float4x4 and it "
            "has the type float4x4. This type should use 4 registers, but "
            "D3DX says it uses 3 registers. Only the beginning of the "
            "constant data will be used.\n");
}

// A group's range covers its constants and the registers between them;
// a constant without registers is left out alone and the result is false.
TEST_F(ConstantTableD3D9Test, GroupRangesCoverTheirConstants) {
  // The order of these calls fixes the use indices expected below: World 0, Lost 1, Tint 2, Flag
  // 3.
  values.Add("Vertex", "World", Matrix4x4Type());
  values.Add("Vertex", "Lost", Float4Type());
  values.Add("Vertex", "Tint", Float4Type());
  values.Add("Vertex", "Flag", std::make_unique<CScalarType>(ORVSST_BOOL));
  // Starts as true, so that the false expected below must have been written by the parser.
  bool result = true;
  // Lost has a register index but a count of zero. That is no exception: the parse goes on with
  // Tint and Flag and reports the gap through its result.
  ASSERT_EQ(Parse({{"$World", D3DXRS_FLOAT4, 0, 4,
                    Matrix(D3DXPC_MATRIX_COLUMNS, 4, 4)},
                   {"$Lost", D3DXRS_FLOAT4, 12, 0, Float4()},
                   {"$Tint", D3DXRS_FLOAT4, 8, 1, Float4()},
                   {"$Flag",
                    D3DXRS_BOOL,
                    3,
                    1,
                    {D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 1, {}}}},
                  "Vertex", &result),
            "");
  EXPECT_FALSE(result);
  ASSERT_EQ(table.aGroup[0].size(), 2u);
  EXPECT_EQ(table.aGroup[0][0].iSetupDataUse, 0u);
  // Index 2 is Tint. Lost, with index 1, has no entry.
  EXPECT_EQ(table.aGroup[0][1].iSetupDataUse, 2u);
  EXPECT_EQ(table.aFirstRegister[0], 0);
  // World covers registers 0 to 3 and Tint register 8, so the range runs from 0 to 8, which is 9
  // registers, with the unused 4 to 7 counted in. Lost at 12 does not widen it.
  EXPECT_EQ(table.aRegisterCount[0], 9u);
  ASSERT_EQ(table.aGroup[2].size(), 1u);
  EXPECT_EQ(table.aGroup[2][0].RegisterKind, ORVRK9_BOOL);
  // Each group has its own range: the bool at register 3 gives a range of one register and leaves
  // group 0 alone.
  EXPECT_EQ(table.aFirstRegister[2], 3);
  EXPECT_EQ(table.aRegisterCount[2], 1u);

  // Another stage name changes nothing.
  const SConstantTableD3D9 before = table;
  // Stage names are compared with their case, so "vertex" is as unknown as "Geometry". An unknown
  // stage yields false without an exception, although "$Tint" would match in the Vertex stage.
  for (const char *stage : {"Geometry", "vertex", ""}) {
    result = true;
    EXPECT_EQ(Parse({Float4Constant("$Tint")}, stage, &result), "") << stage;
    EXPECT_FALSE(result) << stage;
    EXPECT_EQ(table.aGroup[0].size(), before.aGroup[0].size());
    EXPECT_EQ(table.aRegisterCount, before.aRegisterCount);
    EXPECT_EQ(table.aFirstRegister, before.aFirstRegister);
  }
}

// A structure maps member by member; a member of an unsupported type warns
// and then fails the constant.
TEST_F(ConstantTableD3D9Test, StructureMembersAreRead) {
  // Eight columns stand for the two float4 members together. The members are filled in afterwards.
  STypeRecord light{D3DXPC_STRUCT, D3DXPT_VOID, 1, 8, 1, {}};
  light.Members = {{"Position", Float4()}, {"Color", Float4()}};
  // The description is still empty here, so the constant fails on its name. The structure itself
  // is checked below through ParseRecord.
  ASSERT_EQ(Parse({{"Light", D3DXRS_FLOAT4, 4, 2, light}}),
            SetupUseFailure("The stage Vertex of the provided shader "
                            "description does not provide a setup data ID "
                            "for the uniform parameter or sampler named "
                            "Light."));
  const std::unique_ptr<CType> type = ParseRecord(light);
  ASSERT_NE(type, nullptr);
  // Structures read from a table get this fixed type name, whatever the constant is called.
  EXPECT_EQ(type->GetName(), "SConstant");
  // One register for each of the two float4 members.
  EXPECT_EQ(type->GetRegisterCount(), 2);

  // With this name present the lookup succeeds, and the next parse fails on the type instead.
  values.Add("Vertex", "Shadow", Sampler2DType());
  STypeRecord withCube = light;
  // A cube sampler has no engine type, so this one member makes the whole structure unusable.
  withCube.Members.emplace_back("Cube", Object(D3DXPT_SAMPLERCUBE));
  EXPECT_EQ(Parse({{"Shadow", D3DXRS_FLOAT4, 0, 3, withCube}}),
            SetupUseFailure("The type, which is used for passing the "
                            "variable \"Shadow\" to the shader, could not be "
                            "determined."));
  // The log holds everything since the test began, so this also shows that the earlier parses of
  // the good structure logged nothing.
  EXPECT_EQ(LogText(), "* Warning: The member \"Cube\" of a structure that is "
                       "being used for a constant uses an unknown type.\n");
}

// Offsets and counts that reach beyond the table fail the constant instead
// of being read.
TEST_F(ConstantTableD3D9Test, DamagedTablesAreRefused) {
  values.Add("Vertex", "World", Matrix4x4Type());
  STypeRecord light{D3DXPC_STRUCT, D3DXPT_VOID, 1, 4, 1, {}};
  light.Members = {{"Position", Float4()}};
  // The name starts at byte 60 and the type record at 67: 48 bytes of header and constant record,
  // then "test" and "vs_3_0" with their terminators.
  const std::string good = BuildTable(
      {{"$World", D3DXRS_FLOAT4, 0, 4, Matrix(D3DXPC_MATRIX_COLUMNS, 4, 4)}});
  const std::string structured =
      BuildTable({{"$World", D3DXRS_FLOAT4, 0, 4, light}});
  // Offset of the first constant record, 28. Its name offset is the first field and its type
  // offset lies 12 bytes further on.
  constexpr std::size_t info = sizeof(D3DXSHADER_CONSTANTTABLE);
  const auto setDword = [](std::size_t offset, DWORD value) {
    // Captures by copy, because the returned function runs in the loop below, long after the
    // parameters are gone.
    return [offset, value](std::string &b) { Put(b, offset, value); };
  };
  const struct {
    const char *label;
    // A reference to one of the two tables above, which therefore have to outlive the cases.
    const std::string &base;
    std::function<void(std::string &)> damage;
  } cases[] = {
      {"header cut", good, [](std::string &b) { b.resize(20); }},
      {"no bytes", good, [](std::string &b) { b.clear(); }},
      {"constant count", good, setDword(12, 0xFFFFFFFFu)},
      {"constant info", good, setDword(16, 0x7FFFFFF0u)},
      {"name offset", good, setDword(info, 0xFFFFFF00u)},
      {"name unterminated", good,
       [](std::string &b) {
         DWORD name = 0;
         std::memcpy(&name, b.data() + info, 4);
         // Keeps the first two characters, "$W", and ends the blob there. The name starts inside
         // the table but no terminator follows.
         b.resize(name + 2);
       }},
      {"type offset", good, setDword(info + 12, 0x10000u)},
      {"member offset", structured,
       [](std::string &b) {
         DWORD type = 0;
         std::memcpy(&type, b.data() + info + 12, 4);
         // Byte 12 of a type record holds the offset of its member table. 0x10000 is 65536, far
         // behind the end of this small blob.
         Put(b, type + 12, DWORD(0x10000u));
       }},
      // A member whose type is its own structure.
      {"member cycle", structured,
       [](std::string &b) {
         DWORD type = 0;
         std::memcpy(&type, b.data() + info + 12, 4);
         DWORD members = 0;
         std::memcpy(&members, b.data() + type + 12, 4);
         // The second field of a member entry is its type offset. Pointing it back to the
         // enclosing record keeps each offset within the blob, so a bounds check alone would
         // follow it without end. The parser has to refuse the cycle as well, and with the same
         // message.
         Put(b, members + 4, type);
       }},
  };
  for (const auto &[label, base, damage] : cases) {
    // The damage is done to a copy, because several cases share one base.
    std::string bytes = base;
    damage(bytes);
    CBytesConstantTable blob(bytes);
    table = SConstantTableD3D9();
    // The reason is the same for each kind of damage, even when the header is cut and no constant
    // can be reached.
    EXPECT_EQ(ParseBlob(blob, "Vertex"),
              SetupUseFailure("The constant table is damaged: a record or a "
                              "name lies beyond its end."))
        << label;
    EXPECT_TRUE(table.aGroup[0].empty()) << label;
  }
  // The undamaged table parses, which shows that the failures above come from the damage and not
  // from the builder.
  CBytesConstantTable blob(good);
  EXPECT_EQ(ParseBlob(blob, "Vertex"), "");
}

// The tables the platform's compiler makes for uniform parameters of Main
// and a sampler pair parse as the builder's tables do.
TEST_F(ConstantTableD3D9Test, CompiledTablesParse) {
  const std::uint32_t world = values.Add("Vertex", "World", Matrix4x4Type());
  const std::uint32_t tint = values.Add("Vertex", "Tint", Float4Type());
  const std::uint32_t diffuse =
      values.Add("Fragment", "Diffuse", Sampler2DType());
  // Compiles the entry point Main without macros or includes and hands back just the constant
  // table. The code and message buffers are released on return.
  const auto compile = [](const std::string &text, const char *profile) {
    CComReference<ID3DXBuffer> code;
    CComReference<ID3DXBuffer> messages;
    CComReference<ID3DXConstantTable> constants;
    const HRESULT hr = D3DXCompileShader(
        text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, "Main",
        profile, 0, code.Out(), messages.Out(), constants.Out());
    // The message buffer can be null, so it is tested before its text is used. A failure here does
    // not stop the lambda, and the caller checks the returned reference.
    EXPECT_EQ(hr, S_OK) << (messages ? static_cast<const char *>(
                                           messages->GetBufferPointer())
                                     : "");
    return constants;
  };
  // The uniform parameters become constants, while P is a vertex input and takes no constant
  // register.
  CComReference<ID3DXConstantTable> vertex =
      compile("float4 Main(uniform float4x4 World, uniform float4 Tint,"
              " float3 P:POSITION0):POSITION0\n"
              "{ return mul(float4(P,1), World) + Tint; }\n",
              "vs_3_0");
  // Sampler and texture are declared apart but share the stem Diffuse, so the compiler's combined
  // name collapses to the one value added above.
  CComReference<ID3DXConstantTable> pixel = compile(
      "SamplerState DiffuseSampler{};\nTexture2D<float4> DiffuseTexture;\n"
      "float4 Main(float2 uv:TEXCOORD0):COLOR0\n"
      "{ return DiffuseTexture.Sample(DiffuseSampler, uv); }\n",
      "ps_3_0");
  // Both references are dereferenced below, so a failed compilation has to end the test here.
  ASSERT_TRUE(vertex && pixel);
  bool result = false;
  ASSERT_EQ(ParseBlob(*vertex.Get(), "Vertex", &result), "");
  EXPECT_TRUE(result);
  // Goes into the same table as the vertex parse. The stages fill different groups, 0 and 7 here,
  // and the checks below run after both parses, so they also show that the second one keeps the
  // first one's entries.
  ASSERT_EQ(ParseBlob(*pixel.Get(), "Fragment", &result), "");
  EXPECT_TRUE(result);

  ASSERT_EQ(table.aGroup[0].size(), 2u);
  EXPECT_EQ(table.aGroup[0][0].iSetupDataUse, world);
  EXPECT_EQ(table.aGroup[0][0].vRegisterPair,
            (RegisterPairs{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(table.aGroup[0][1].iSetupDataUse, tint);
  EXPECT_EQ(table.aGroup[0][1].vRegisterPair, (RegisterPairs{{0, 4}}));
  EXPECT_EQ(table.aFirstRegister[0], 0);
  // Four registers for World and one for Tint, without a gap between them.
  EXPECT_EQ(table.aRegisterCount[0], 5u);
  ASSERT_EQ(table.aGroup[7].size(), 1u);
  EXPECT_EQ(table.aGroup[7][0].iSetupDataUse, diffuse);
  EXPECT_EQ(table.aGroup[7][0].vRegisterPair, (RegisterPairs{{0, 0}}));
  EXPECT_EQ(LogText(), "");
}

} // namespace
