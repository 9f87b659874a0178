// ConstantBufferLayoutTest.cpp: the constant buffers and resource slots of
// stages generated from shader outputs and compiled by the platform's HLSL
// compiler, so that the engine's packing meets the compiler's; and the
// packing, merging and comparing of layouts on their own.
#include "d3d11/ConstantBufferLayout.h"

#include "foundation/ArrayValue.h"
#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include "framework/Constant.h"
#include "framework/UpdateManager.h"

#include "tests/d3d11/ShaderReflectionFixture.h"
#include "tests/support/LogCapture.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// Stands outside the unnamed namespace so that argument-dependent lookup finds it when GoogleTest
// prints the nested vectors of a failed comparison. The output has the field order of the expected
// tables: {16, 0, 4} copies 4 bytes from source offset 0 to buffer offset 16.
std::ostream &operator<<(std::ostream &stream,
                         const SConstantCopyOperation &operation) {
  return stream << "{" << operation.DestinationOffset << ", "
                << operation.SourceOffset << ", " << operation.ByteCount << "}";
}

namespace {

using reflectiontest::ReplaceAll;
using reflectiontest::SCompiledShader;
using reflectiontest::ShaderReflectionFixture;
using Ops = std::vector<SConstantCopyOperation>;
using Params = std::vector<std::pair<std::string, std::string>>;

// Adds a constant of the HLSL type under the name.
void AddConstant(ShaderReflectionFixture &t, const std::string &type,
                 const std::string &name) {
  CUpdateScope scope;
  // The last template argument picks the scalar type: 0 is bool, 1 int, 2 uint and 4 float. A
  // vector puts its component count before it, a matrix its two dimensions. A type without a
  // branch adds no source and records a non-fatal failure, so a new case with another type needs a
  // branch here.
  if (type == "float")
    t.AddSource(std::make_unique<CConstant<CScalarValue<4>>>(name));
  else if (type == "int")
    t.AddSource(std::make_unique<CConstant<CScalarValue<1>>>(name));
  else if (type == "uint")
    t.AddSource(std::make_unique<CConstant<CScalarValue<2>>>(name));
  else if (type == "bool")
    t.AddSource(std::make_unique<CConstant<CScalarValue<0>>>(name));
  else if (type == "float2")
    t.AddSource(std::make_unique<CConstant<CVectorValue<2, 4>>>(name));
  else if (type == "float4")
    t.AddSource(std::make_unique<CConstant<CVectorValue<4, 4>>>(name));
  else if (type == "float3x3")
    t.AddSource(std::make_unique<CConstant<CMatrixValue<3, 3, 4>>>(name));
  else if (type == "float4x4")
    t.AddSource(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(name));
  else
    ADD_FAILURE() << "no constant of type " << type;
}

// The members' copies of the vertex stage's table.
std::vector<Ops> MemberOperations(const SetupDataTable &table) {
  std::vector<Ops> operations;
  // Keeps one inner list per member, in table order, so a comparison also notices copies that
  // ended up under the wrong member.
  for (const SConstantBufferMember &member : table.vMember)
    operations.push_back(member.vCopyOperation);
  return operations;
}

// A null buffer gives 0, because the description starts zeroed and is left that way. A missing
// buffer therefore shows up as a wrong size in the expectation instead of a crash.
UINT BufferSize(ID3D11Buffer *buffer) {
  D3D11_BUFFER_DESC desc{};
  if (buffer)
    buffer->GetDesc(&desc);
  return desc.ByteWidth;
}

// The tests append the reason and a closing line break to this text and compare the whole message,
// so a change in wording or punctuation fails them.
constexpr const char *kBufferFailure =
    "Failed to construct a setup data table for the constant buffer named "
    "ConstantBuffer in a shader in Direct3D 11.\nReason: ";

// One shader output whose vertex stage uses the constants: their types and
// names, the body of the function using them, and either the copies of each
// member with the buffer size, or the failure.
struct SLayoutCase {
  // Becomes part of the GoogleTest test name through CaseName, so it must be unique within the
  // table and made of letters and digits only.
  const char *Name;
  Params Constants;
  std::string Body;
  // One entry per constant, in declaration order; each holds that constant's copies as destination
  // offset, source offset and byte count. A matrix whose columns are padded in the buffer has
  // several copies.
  std::vector<Ops> Members;
  // Byte width of the created buffer, padding of the last register included. Not looked at when a
  // failure is expected.
  UINT Size;
  // Only the reason, without the common prefix and the final line break. Any text here makes the
  // case expect a failure, and Members and Size are then ignored.
  std::string Failure;
  // Applied to the vertex stage's program before it is compiled.
  std::function<void(std::string &)> Edit;
};

class ConstantBufferLayoutTest : public ShaderReflectionFixture {
public:
  // Compiles a shader output whose vertex stage runs the body on constants
  // of those types and names, and builds its tables.
  std::string
  BuildVertexUse(const Params &constants, const std::string &body,
                 const std::function<void(std::string &)> &edit = {}) {
    // The same list names the sources added here and the parameters handed to VertexOutput, so the
    // two agree in name, type and order.
    for (const auto &[type, name] : constants)
      AddConstant(*this, type, name);
    const SCompiledShader shader =
        Compile(VertexOutput(constants, body),
                [&](const std::string &stage, std::string &program) {
                  // The edit changes only the text the HLSL compiler sees, while the engine's
                  // sources keep their types and names. That is how a case makes the two disagree;
                  // the fragment program is left alone.
                  if (stage == "Vertex" && edit)
                    edit(program);
                });
    // An empty string means the tables were built; otherwise this is the complete failure message.
    return Build(shader);
  }
};

// GoogleTest would otherwise print the raw bytes of the struct, as it has no other way to show a
// parameter of this type.
void PrintTo(const SLayoutCase &c, std::ostream *stream) { *stream << c.Name; }

// Adds the parameter in a class of its own, so that the plain TEST_F tests can go on using the
// base fixture without one.
class LayoutTableTest : public ConstantBufferLayoutTest,
                        public ::testing::WithParamInterface<SLayoutCase> {};

std::string CaseName(const ::testing::TestParamInfo<SLayoutCase> &info) {
  return info.param.Name;
}

// Offsets follow from 16-byte registers that a vector may not straddle. In Float4FloatFloat, A
// fills 0 to 15, B and C land at 16 and 20, and the 24 bytes round up to 32. In FloatFloat4, A
// does not fit the 12 bytes left after B, so it moves to 16. In Float2Float4x4 the matrix starts
// at 16, and its four full columns continue each other in source and buffer, so they become a
// single copy of 64 bytes.
const SLayoutCase kLayoutCases[] = {
    {"Float4FloatFloat",
     {{"float4", "A"}, {"float", "B"}, {"float", "C"}},
     "R=A*B*C;",
     {{{0, 0, 16}}, {{16, 0, 4}}, {{20, 0, 4}}},
     32,
     "",
     {}},
    {"FloatFloat4",
     {{"float", "B"}, {"float4", "A"}},
     "R=A*B;",
     {{{0, 0, 4}}, {{16, 0, 16}}},
     32,
     "",
     {}},
    // int and uint share a register with floats, as the compiler packs
    // them.
    {"FloatInt",
     {{"float", "B"}, {"int", "N"}},
     "R=float4(B,N,0,1);",
     {{{0, 0, 4}}, {{4, 0, 4}}},
     16,
     "",
     {}},
    {"FloatUintFloat2",
     {{"float", "B"}, {"uint", "N"}, {"float2", "F"}},
     "R=float4(B,N,F);",
     {{{0, 0, 4}}, {{4, 0, 4}}, {{8, 0, 8}}},
     16,
     "",
     {}},
    // The engine stores a bool in one byte, the buffer in four.
    {"Bool",
     {{"bool", "Flag"}},
     "R=float4(Flag?1:0,0,0,1);",
     {},
     0,
     "The constant buffer should have size 4 bytes but according to "
     "Direct3D it has size 16 bytes.",
     {}},
    // One register per column: three copies, the float after the last.
    {"Float3x3Float",
     {{"float3x3", "M"}, {"float", "F"}},
     "R=float4(mul(float3(1,2,3),M)*F,1);",
     {{{0, 0, 12}, {16, 12, 12}, {32, 24, 12}}, {{44, 0, 4}}},
     48,
     "",
     {}},
    {"Float2Float4x4",
     {{"float2", "F"}, {"float4x4", "M"}},
     "R=mul(float4(F,0,1),M);",
     {{{0, 0, 8}}, {{16, 0, 64}}},
     80,
     "",
     {}},
    {"Float4x4SourceOnFloat4Variable",
     {{"float4x4", "M"}},
     "R=(float4)M[0];",
     {},
     0,
     "The constant buffer in the shader uses type float4 but the data "
     "source uses type float4x4.",
     [](std::string &program) {
       // The body compiles with either declaration: M[0] is a row of a float4x4 but a single float
       // of a float4, which the cast spreads over four components. The failure thus comes from
       // building the table, not from the HLSL compiler.
       ReplaceAll(program, "float4x4 M", "float4 M");
     }},
    // The program's name for the source was changed, so the live buffer
    // lacks it.
    {"MissingVariable",
     {{"float4", "A"}, {"float", "Gone"}},
     "R=A*Gone;",
     {},
     0,
     "The constant buffer in the shader does not contain a variable named "
     "Gone although there is a setup data source using this identifier.",
     [](std::string &program) { ReplaceAll(program, "Gone", "Kept"); }},
};

TEST_P(LayoutTableTest, MeetsTheCompilersPacking) {
  const SLayoutCase &c = GetParam();
  const std::string failure = BuildVertexUse(c.Constants, c.Body, c.Edit);
  // A failing case ends here, since it describes no members or size to compare.
  if (!c.Failure.empty()) {
    EXPECT_EQ(kBufferFailure + c.Failure + "\n", failure);
    return;
  }
  ASSERT_EQ("", failure);
  EXPECT_EQ(c.Members, MemberOperations(tables[ORVSS11_VERTEX]));
  EXPECT_EQ(c.Size, BufferSize(tables[ORVSS11_VERTEX].pConstantBuffer));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTableTest,
                         ::testing::ValuesIn(kLayoutCases), CaseName);

TEST_F(ConstantBufferLayoutTest, FailedBufferCreationLeavesNothing) {
  // Must be armed before the build, as it applies to the next CreateBuffer call. The 32 bytes in
  // the message are the 24 bytes of A, B and C rounded up to whole registers, so the call that
  // fails is the vertex stage's.
  platform::testing::FailNextCall("ID3D11Device::CreateBuffer", E_OUTOFMEMORY);
  EXPECT_EQ(std::string(kBufferFailure) +
                "Creating a constant buffer with a size of 32 bytes "
                "failed.\n",
            BuildVertexUse({{"float4", "A"}, {"float", "B"}, {"float", "C"}},
                           "R=A*B*C;"));
  EXPECT_EQ(nullptr, tables[ORVSS11_VERTEX].pConstantBuffer);
  EXPECT_TRUE(tables[ORVSS11_VERTEX].vMember.empty());
  // Counts the buffers still alive on the whole device, so one left behind by another stage would
  // be noticed too, not just one in the vertex table.
  EXPECT_EQ(0u,
            platform::testing::LiveD3D11Objects(platform::testing::DXO_BUFFER));
}

// Arrays have no register layout of their own, so an array source cannot be
// copied into the buffer.
TEST_F(ConstantBufferLayoutTest, ArraySourcesHaveNoLayout) {
  using Array = CArrayValue<CVectorValue<4, 4>>;
  // Declared outside the block because Compile needs it after the update scope has ended.
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    // Two elements, to match the parameter Arr[2] of the function that reads it.
    AddSource(std::make_unique<CConstant<Array>>(
        "Arr", Array(std::vector<CVectorValue<4, 4>>(2))));
    AddDefinition("UseArray", "void", "out float4 R, float4 Arr[2]",
                  "R=Arr[0]+Arr[1];");
    AddDefinition("PaintArray", "void", "out float4 Color, float4 Tint",
                  "Color=Tint;");
    AddFunction("U", "UseArray", {{"Arr", "Arr"}});
    AddFunction("P", "PaintArray", {{"Tint", "K4"}}, "Fragment");
    output = AddOutput("Out", kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "U/R");
    Connect(output, "Fragment/Color", "P/Color");
  }
  // The message names the element type, float4, not the array type.
  EXPECT_EQ(std::string(kBufferFailure) +
                "The type float4 is used by a setup data source but does not "
                "provide a layout description.\n",
            Build(Compile(output)));
}

// ---- The functions on their own ----

STextureBindingD3D11 Sampled(std::int32_t samplerSlot) {
  // Only the sampler slot varies between the cases; the other fields are zero. A slot of -1 stands
  // for a binding without a sampler.
  return {0, samplerSlot, 0};
}

// The result is a range to cover, not a number of samplers: slots 0 and 3 give 4 in either order,
// since the unused slots 1 and 2 count. Bindings with -1 add nothing, so -1 and 2 give 3.
TEST(SamplerSlotCountTest, OneMoreThanTheLargestSlot) {
  const struct {
    std::vector<STextureBindingD3D11> Bindings;
    std::uint32_t Count;
  } cases[] = {
      {{Sampled(0), Sampled(3)}, 4},
      {{Sampled(3), Sampled(0)}, 4},
      {{Sampled(-1), Sampled(-1)}, 0},
      {{Sampled(-1), Sampled(2)}, 3},
      {{}, 0},
  };
  for (const auto &c : cases) {
    // Fresh tables for each case, so that only the fragment stage has bindings and the vertex
    // stage must answer 0.
    SetupDataTableArray tables;
    tables[ORVSS11_FRAGMENT].vTextureBinding = c.Bindings;
    EXPECT_EQ(c.Count, GetSamplerSlotCountD3D11(tables, ORVSS11_FRAGMENT));
    EXPECT_EQ(0u, GetSamplerSlotCountD3D11(tables, ORVSS11_VERTEX));
    // The count enumerator passed as a stage must also give 0.
    EXPECT_EQ(0u, GetSamplerSlotCountD3D11(tables, ORVSS11_COUNT));
  }
}

// Two copies join when the second starts where the first ends in both source and destination. With
// padding, 0 + 12 is not 16 in the destination, so the columns stay apart although their sources
// continue; with a source gap it is the source that breaks the run. The result is in destination
// order.
TEST(CoalesceCopyOperationsTest, MergesRunsThatContinueEachOther) {
  const struct {
    const char *Name;
    Ops Before;
    // The expected return value. It is true even when nothing could be joined; the false cases are
    // those whose sources do not ascend once the copies are put in destination order, as with {0,
    // 16, 16} and {16, 0, 16}.
    bool Merged;
    Ops After;
  } cases[] = {
      {"Columns of a 4x4 matrix",
       {{16, 0, 16}, {32, 16, 16}, {48, 32, 16}, {64, 48, 16}},
       true,
       {{16, 0, 64}}},
      {"Out of destination order",
       {{16, 16, 16}, {0, 0, 16}},
       true,
       {{0, 0, 32}}},
      {"Padding between columns",
       {{0, 0, 12}, {16, 12, 12}, {32, 24, 12}},
       true,
       {{0, 0, 12}, {16, 12, 12}, {32, 24, 12}}},
      {"Source gap", {{0, 0, 4}, {4, 8, 4}}, true, {{0, 0, 4}, {4, 8, 4}}},
      {"Empty copies go", {{8, 4, 0}, {0, 0, 4}}, true, {{0, 0, 4}}},
      {"Only empty copies", {{0, 0, 0}}, true, {}},
      {"Nothing", {}, true, {}},
      {"Overlapping sources",
       {{16, 0, 8}, {0, 4, 8}},
       false,
       {{16, 0, 8}, {0, 4, 8}}},
      {"Sources backwards",
       {{0, 16, 16}, {16, 0, 16}},
       false,
       {{0, 16, 16}, {16, 0, 16}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Ops operations = c.Before;
    EXPECT_EQ(c.Merged, CoalesceCopyOperations(operations));
    // After a false return this also proves that the list was left as it was, including its order,
    // because After then repeats Before.
    EXPECT_EQ(c.After, operations);
  }
}

// The continuation flag marks a matrix column that is followed by another one, so the last column
// goes without it.
SLayoutNode Leaf(ORV_SHADER_SCALAR_TYPE type, std::uint32_t count,
                 std::uint32_t offset, bool continuation = false) {
  return SLayoutNode(type, count, offset, continuation);
}

// Children keep their order, which for a matrix is the order of its columns. A composite of one
// child still differs from a bare leaf: it packs as a matrix with a single column.
SLayoutNode Composite(const std::vector<SLayoutNode> &children) {
  SLayoutNode node;
  for (const SLayoutNode &child : children)
    node.AddChild(child);
  return node;
}

TEST(CompareConstantTypeTest, OrdersByEachFieldInTurn) {
  // Two columns of three floats. The second starts at source offset 12, directly after the first,
  // because the source has no padding.
  const SLayoutNode float3x2 =
      Composite({Leaf(ORVSST_FLOAT, 3, 0, true), Leaf(ORVSST_FLOAT, 3, 12)});
  const struct {
    const char *Name;
    SLayoutNode A;
    SLayoutNode B;
    bool Equal;
    // Whether A sorts before B. The cases let a later field point the other way to prove the
    // precedence: int with 4 components sorts before float with 1, 2 components at offset 8 before
    // 3 at offset 0, and two children before three although the first child is larger.
    bool Less;
  } cases[] = {
      {"Same leaf", Leaf(ORVSST_FLOAT, 4, 0), Leaf(ORVSST_FLOAT, 4, 0), true,
       false},
      {"Scalar type", Leaf(ORVSST_INT, 4, 0), Leaf(ORVSST_FLOAT, 1, 0), false,
       true},
      {"Scalar type first", Leaf(ORVSST_FLOAT, 1, 0), Leaf(ORVSST_INT, 4, 0),
       false, false},
      {"Component count", Leaf(ORVSST_FLOAT, 2, 8), Leaf(ORVSST_FLOAT, 3, 0),
       false, true},
      {"Source offset", Leaf(ORVSST_FLOAT, 3, 16), Leaf(ORVSST_FLOAT, 3, 12),
       false, false},
      {"Child count", float3x2,
       Composite({Leaf(ORVSST_FLOAT, 2, 0, true), Leaf(ORVSST_FLOAT, 2, 8),
                  Leaf(ORVSST_FLOAT, 2, 16)}),
       false, true},
      {"Children", float3x2,
       Composite({Leaf(ORVSST_FLOAT, 3, 0, true), Leaf(ORVSST_FLOAT, 3, 16)}),
       false, true},
      {"Continuation not compared", float3x2,
       Composite({Leaf(ORVSST_FLOAT, 3, 0), Leaf(ORVSST_FLOAT, 3, 12, true)}),
       true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts as the opposite of the expected answer, so a comparison that forgets to write it
    // fails, also when the layouts are equal.
    bool less = !c.Less;
    EXPECT_EQ(c.Equal, CompareConstantTypeD3D11(c.A, less, c.B));
    EXPECT_EQ(c.Less, less);
  }
}

// Packs the layouts one after the other and closes the last register.
struct SPacked {
  std::vector<Ops> Members;
  // Bytes up to the end of the last closed register, so it is complete only once Pack has
  // returned.
  std::uint32_t Size = 0;
};

SPacked Pack(const std::vector<SLayoutNode> &layouts) {
  SPacked packed;
  // The fill and scalar type of the open register carry over from one layout to the next; this is
  // what lets a later member share a register with an earlier one. Packing starts with nothing
  // used and no type.
  std::uint32_t used = 0;
  ORV_SHADER_SCALAR_TYPE type = ORVSST_VOID;
  for (const SLayoutNode &layout : layouts)
    PackConstantBufferMembers(packed.Members.emplace_back(), used, packed.Size,
                              type, layout);
  // Without this a part-filled last register would not count as whole: a lone float at offset 16
  // must give a size of 32, not 20.
  CloseConstantRegister(used, packed.Size, type);
  return packed;
}

// A register is four components of its scalar type, so its size depends on the type. A bool closes
// a 4-byte register and the float after it a 16-byte one, 20 in total; a float and then a double
// give 16 + 32 = 48. A node without type closes the open register, which is why the second float
// lands at 16 instead of 4.
TEST(PackConstantBufferMembersTest, RegistersCloseAsTheCompilerCloses) {
  // Stands for a float2x1. After one float its 8 bytes would fit at offset 4, yet it must start at
  // 16; the float2 behind it then shares its register at 24.
  const SLayoutNode column2 = Composite({Leaf(ORVSST_FLOAT, 2, 0)});
  const struct {
    const char *Name;
    std::vector<SLayoutNode> Layouts;
    std::vector<Ops> Members;
    std::uint32_t Size;
  } cases[] = {
      // A matrix starts a register even when its one column would fit the
      // rest of the current one.
      {"Float2x1 after a float",
       {Leaf(ORVSST_FLOAT, 1, 0), column2, Leaf(ORVSST_FLOAT, 2, 0)},
       {{{0, 0, 4}}, {{16, 0, 8}}, {{24, 0, 8}}},
       32},
      {"Int and uint share with float",
       {Leaf(ORVSST_FLOAT, 1, 0), Leaf(ORVSST_INT, 1, 0),
        Leaf(ORVSST_UINT, 2, 0)},
       {{{0, 0, 4}}, {{4, 0, 4}}, {{8, 0, 8}}},
       16},
      // bool (1 byte) and double (8 bytes) never share a register.
      {"Bool then float",
       {Leaf(ORVSST_BOOL, 1, 0), Leaf(ORVSST_FLOAT, 1, 0)},
       {{{0, 0, 1}}, {{4, 0, 4}}},
       20},
      {"Float then double",
       {Leaf(ORVSST_FLOAT, 1, 0), Leaf(ORVSST_DOUBLE, 1, 0)},
       {{{0, 0, 4}}, {{16, 0, 8}}},
       48},
      {"A continuing column closes its register",
       {Composite({Leaf(ORVSST_FLOAT, 2, 0, true), Leaf(ORVSST_FLOAT, 2, 8)}),
        Leaf(ORVSST_FLOAT, 2, 0)},
       {{{0, 0, 8}, {16, 8, 8}}, {{24, 0, 8}}},
       32},
      {"A node without type adds nothing",
       {Leaf(ORVSST_FLOAT, 1, 0), SLayoutNode(), Leaf(ORVSST_FLOAT, 1, 0)},
       {{{0, 0, 4}}, {}, {{16, 0, 4}}},
       32},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const SPacked packed = Pack(c.Layouts);
    // A layout that adds nothing still has its empty list here, so the entries line up with the
    // layouts by index.
    EXPECT_EQ(c.Members, packed.Members);
    EXPECT_EQ(c.Size, packed.Size);
  }
}

} // namespace
