// HlslReflectionTest.cpp: D3DReflect on compiled shaders: constant-buffer
// layouts, types, absent objects, resources, signatures and shader data.
#include "tests/platform/HlslTestSupport.h"

#include "platform/src/hlsl/ShaderBytecode.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

using hlsltest::Compile;
using hlsltest::CompileAndReflect;
using hlsltest::Reflect;
using hlsltest::ReflectionPtr;

namespace {

std::string VertexShaderWithBuffer(const std::string &members,
                                   const std::string &use) {
  return "cbuffer ConstantBuffer:register(b0){\n" + members +
         "};\nfloat4 Main(float4 p:POSITION0):SV_POSITION{return p*(" + use +
         ");}\n";
}

// Expected place of one member, in bytes from the start of the buffer. The size leaves out padding
// after the last register: a float3x3 is 2*16+12=44, not 48.
struct VariableLayout {
  const char *name;
  UINT offset;
  UINT size;
};

// One layout case: `members` and `use` feed VertexShaderWithBuffer, the rest is what reflection
// must report.
struct BufferCase {
  const char *members;
  const char *use;
  // Whole buffer in bytes, rounded up to full 16-byte registers: a float at 0 and an int at 4 end
  // at byte 8, and the size is 16.
  UINT size;
  std::vector<VariableLayout> variables;
};

TEST(HlslReflection, ConstantBufferLayoutsMatchTheHlslPacking) {
  const BufferCase cases[] = {
      {"float4 A;float B;float C;",
       "A.x+B+C",
       32,
       {{"A", 0, 16}, {"B", 16, 4}, {"C", 20, 4}}},
      {"float B;float4 A;", "B+A.x", 32, {{"B", 0, 4}, {"A", 16, 16}}},
      // The compiler lets an int share a float's register.
      {"float B;int N;", "B+N", 16, {{"B", 0, 4}, {"N", 4, 4}}},
      // A bool takes four bytes.
      {"bool D;", "D?1.0f:0.0f", 16, {{"D", 0, 4}}},
      {"float3x3 E;float F;", "E[0].x+F", 48, {{"E", 0, 44}, {"F", 44, 4}}},
      {"float2 G;float4x4 M;", "G.x+M[0].x", 80, {{"G", 0, 8}, {"M", 16, 64}}},
      {"float H[2];float I;", "H[1]+I", 32, {{"H", 0, 20}, {"I", 20, 4}}},
      {"row_major float3x2 R;float J;",
       "R[0].x+J",
       48,
       {{"R", 0, 40}, {"J", 40, 4}}},
      // Matrices of one row or one column: one register per column (per
      // row when row_major), each holding the column's rows.
      {"float B;float3x1 K;float L;",
       "B+K[0]+L",
       32,
       {{"B", 0, 4}, {"K", 16, 12}, {"L", 28, 4}}},
      {"float1x3 K;float L;", "K[0][2]+L", 48, {{"K", 0, 36}, {"L", 36, 4}}},
      {"row_major float1x3 K;float L;",
       "K[0][1]+L",
       16,
       {{"K", 0, 12}, {"L", 12, 4}}},
      {"row_major float3x1 K;", "K[2][0]", 48, {{"K", 0, 36}}},
      {"float2 A;float1x1 S;float T;",
       "A.x+S+T",
       32,
       {{"A", 0, 8}, {"S", 16, 4}, {"T", 20, 4}}},
      {"int2x1 N;float F;", "N[1]+F", 16, {{"N", 0, 8}, {"F", 8, 4}}}};
  for (const BufferCase &c : cases) {
    // Names the failing case by its member list, since the assertions below are shared by all rows
    // of the table.
    SCOPED_TRACE(c.members);
    std::string messages;
    const ReflectionPtr r = CompileAndReflect(
        VertexShaderWithBuffer(c.members, c.use), "vs_5_0", &messages);
    // A failed ASSERT leaves the whole test, so the remaining rows are not tried; the later steps
    // would dereference `r`.
    ASSERT_TRUE(r) << messages;
    ID3D11ShaderReflectionConstantBuffer *cb =
        r->GetConstantBufferByName("ConstantBuffer");
    ASSERT_NE(cb, nullptr);
    D3D11_SHADER_BUFFER_DESC desc{};
    ASSERT_EQ(cb->GetDesc(&desc), S_OK);
    EXPECT_STREQ(desc.Name, "ConstantBuffer");
    EXPECT_EQ(desc.Type, D3D_CT_CBUFFER);
    EXPECT_EQ(desc.Size, c.size);
    // Has to hold before the loop, which uses the reported count to index the expected list.
    ASSERT_EQ(desc.Variables, c.variables.size());
    for (UINT i = 0; i < desc.Variables; ++i) {
      D3D11_SHADER_VARIABLE_DESC v{};
      ASSERT_EQ(cb->GetVariableByIndex(i)->GetDesc(&v), S_OK);
      EXPECT_STREQ(v.Name, c.variables[i].name);
      EXPECT_EQ(v.StartOffset, c.variables[i].offset) << v.Name;
      EXPECT_EQ(v.Size, c.variables[i].size) << v.Name;
      // Compares pointers: looking a variable up by name and by index must hand out the same
      // object, not two equal ones.
      EXPECT_EQ(cb->GetVariableByName(c.variables[i].name),
                cb->GetVariableByIndex(i));
    }
  }
}

// packoffset(cN.c) places a member at byte 16N + 4c and register(cN) a
// global at 16N; the members without a place follow the last placed one.
// The layouts worked out by hand from the packing rules.
TEST(HlslReflection, ExplicitPlacesAreHonoured) {
  // Worked numbers: c2.y is 2*16+4=36, c9.z is 9*16+8=152, and E ends at 156, which rounds up to a
  // size of 160. In the last case G1 has no register and follows G0 at 48+16=64, while G2 goes
  // back to c1 at 16; the furthest end, 80, gives the size.
  const struct {
    const char *text;
    // Globals declared outside a cbuffer are looked up under the buffer name $Globals.
    const char *buffer;
    UINT size;
    // Listed in order of declaration, not of offset: X at 48 comes before Y at 12.
    std::vector<VariableLayout> variables;
  } cases[] = {
      {"cbuffer P:register(b0){float B:packoffset(c2.y);\n"
       "float4x4 M:packoffset(c4);float E:packoffset(c9.z);};\n"
       "float4 Main(float4 p:POSITION0):SV_POSITION{return mul(p,M)*B*E;}\n",
       "P",
       160,
       {{"B", 36, 4}, {"M", 64, 64}, {"E", 152, 4}}},
      // Places out of the order of declaration; a float2 at .z.
      {"cbuffer Q{float4 X:packoffset(c3);float Y:packoffset(c0.w);\n"
       "float3x3 R:packoffset(c4);float2 Z:packoffset(c1.z);};\n"
       "float4 Main(float4 p:POSITION0):SV_POSITION{\n"
       "  return p*X*Y*R[1].x*Z.y;}\n",
       "Q",
       112,
       {{"X", 48, 16}, {"Y", 12, 4}, {"R", 64, 44}, {"Z", 24, 8}}},
      {"float4 G0:register(c3);float4 G1;float G2:register(c1);\n"
       "float4 Main(float4 p:POSITION0):SV_POSITION{return p*G0*G1*G2;}\n",
       "$Globals",
       80,
       {{"G0", 48, 16}, {"G1", 64, 16}, {"G2", 16, 4}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string messages;
    const ReflectionPtr r = CompileAndReflect(c.text, "vs_5_0", &messages);
    ASSERT_TRUE(r) << messages;
    ID3D11ShaderReflectionConstantBuffer *cb =
        r->GetConstantBufferByName(c.buffer);
    D3D11_SHADER_BUFFER_DESC desc{};
    ASSERT_EQ(cb->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.Size, c.size);
    // Guards the indexing of the expected list below.
    ASSERT_EQ(desc.Variables, c.variables.size());
    for (UINT i = 0; i < desc.Variables; ++i) {
      D3D11_SHADER_VARIABLE_DESC v{};
      ASSERT_EQ(cb->GetVariableByIndex(i)->GetDesc(&v), S_OK);
      EXPECT_STREQ(v.Name, c.variables[i].name);
      EXPECT_EQ(v.StartOffset, c.variables[i].offset) << v.Name;
      EXPECT_EQ(v.Size, c.variables[i].size) << v.Name;
    }
  }
}

// Places Direct3D refuses fail on the line of the member.
TEST(HlslReflection, ExplicitPlacesDirect3DRefusesFailOnTheirLine) {
  // The second member is the one at fault in each row, and it stands after a newline. Ranges
  // behind the messages: A fills bytes 0 to 15 and B sits at 8; M at c1 fills 16 to 79 and V
  // starts at 64; a float3 at c0.z would run from 8 to 20, past the boundary at 16; a matrix
  // cannot begin at c1.y.
  const struct {
    const char *members;
    const char *use;
    // A fragment to search for, so the wording around it may change without breaking the test.
    const char *message;
  } cases[] = {
      {"float4 A:packoffset(c0);\nfloat B:packoffset(c0.z);", "A.x+B",
       "overlaps 'A'"},
      {"float4x4 M:packoffset(c1);\nfloat4 V:packoffset(c4);", "M[0].x+V.x",
       "overlaps 'M'"},
      {"float A:packoffset(c1);\nfloat C;", "A+C",
       "cannot mix packoffset elements with nonpackoffset elements"},
      {"float A:packoffset(c1);\nfloat3 V:packoffset(c0.z);", "A+V.x",
       "crosses a register boundary"},
      {"float A:packoffset(c0);\nfloat4x4 M:packoffset(c1.y);", "A+M[0].x",
       "starts a register"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.members);
    const hlsltest::Compiled compiled =
        Compile(VertexShaderWithBuffer(c.members, c.use), "vs_5_0");
    EXPECT_EQ(compiled.hr, E_FAIL);
    EXPECT_NE(compiled.messages.find("(3,"), std::string::npos)
        << compiled.messages;
    EXPECT_NE(compiled.messages.find(c.message), std::string::npos)
        << compiled.messages;
  }
}

// Uses EXPECT, because ASSERT cannot be used in a function that returns a value. When the lookup
// fails the test is marked as failed and goes on with the description as it stands, zeroed unless
// the call wrote to it.
D3D11_SHADER_TYPE_DESC TypeOf(ID3D11ShaderReflectionConstantBuffer *cb,
                              const char *name) {
  D3D11_SHADER_TYPE_DESC desc{};
  EXPECT_EQ(cb->GetVariableByName(name)->GetType()->GetDesc(&desc), S_OK)
      << name;
  return desc;
}

// Declares one member for each kind of type and reads each of them in the shader, then compares
// class, base type, shape and name. The checks do not depend on the members' offsets in the
// buffer, so members can be added without recounting bytes.
TEST(HlslReflection, VariableTypes) {
  const std::string text = VertexShaderWithBuffer(
      "bool Flag;float4x3 Column;row_major float4x3 Row;float3 V;float4 Arr[3];"
      "SLight Light;float4x4 WorldViewProjection;int2 I2;uint U;\n",
      "(Flag?1.0f:0.0f)+Column[0].x+Row[0].x+V.x+Arr[2].x+Light.Intensity+"
      "WorldViewProjection[0].x+I2.x+U");
  std::string messages;
  // The struct has to be declared ahead of the cbuffer that uses it, so it is put in front of the
  // generated text.
  const ReflectionPtr r = CompileAndReflect(
      "struct SLight{float3 Direction;float Intensity;};\n" + text, "vs_5_0",
      &messages);
  ASSERT_TRUE(r) << messages;
  ID3D11ShaderReflectionConstantBuffer *cb =
      r->GetConstantBufferByName("ConstantBuffer");

  const D3D11_SHADER_TYPE_DESC flag = TypeOf(cb, "Flag");
  EXPECT_EQ(flag.Type, D3D_SVT_BOOL);
  EXPECT_EQ(flag.Class, D3D_SVC_SCALAR);
  EXPECT_STREQ(flag.Name, "bool");

  // Rows and Columns give the shape as declared, 4 by 3, whichever way the matrix is stored. The
  // storage order shows up in Class: columns by default, rows for the row_major twin below.
  const D3D11_SHADER_TYPE_DESC column = TypeOf(cb, "Column");
  EXPECT_EQ(column.Class, D3D_SVC_MATRIX_COLUMNS);
  EXPECT_EQ(column.Type, D3D_SVT_FLOAT);
  EXPECT_EQ(column.Rows, 4u);
  EXPECT_EQ(column.Columns, 3u);
  EXPECT_STREQ(column.Name, "float4x3");
  const D3D11_SHADER_TYPE_DESC row = TypeOf(cb, "Row");
  EXPECT_EQ(row.Class, D3D_SVC_MATRIX_ROWS);
  EXPECT_EQ(row.Rows, 4u);
  EXPECT_EQ(row.Columns, 3u);

  // A vector is one row of N columns, and an element count of 0 means it is not an array at all.
  const D3D11_SHADER_TYPE_DESC v = TypeOf(cb, "V");
  EXPECT_EQ(v.Class, D3D_SVC_VECTOR);
  EXPECT_EQ(v.Rows, 1u);
  EXPECT_EQ(v.Columns, 3u);
  EXPECT_EQ(v.Elements, 0u);
  EXPECT_STREQ(v.Name, "float3");

  // For an array, Class and Name describe one element; the length is found in Elements alone, so
  // the name is float4 and not float4[3].
  const D3D11_SHADER_TYPE_DESC arr = TypeOf(cb, "Arr");
  EXPECT_EQ(arr.Elements, 3u);
  EXPECT_EQ(arr.Class, D3D_SVC_VECTOR);
  EXPECT_STREQ(arr.Name, "float4");

  EXPECT_STREQ(TypeOf(cb, "WorldViewProjection").Name, "float4x4");
  EXPECT_EQ(TypeOf(cb, "I2").Type, D3D_SVT_INT);
  EXPECT_STREQ(TypeOf(cb, "I2").Name, "int2");
  EXPECT_EQ(TypeOf(cb, "U").Type, D3D_SVT_UINT);

  ID3D11ShaderReflectionType *light = cb->GetVariableByName("Light")->GetType();
  const D3D11_SHADER_TYPE_DESC s = TypeOf(cb, "Light");
  EXPECT_EQ(s.Class, D3D_SVC_STRUCT);
  EXPECT_STREQ(s.Name, "SLight");
  EXPECT_EQ(s.Members, 2u);
  EXPECT_STREQ(light->GetMemberTypeName(0), "Direction");
  EXPECT_STREQ(light->GetMemberTypeName(1), "Intensity");
  // An index past the last member gives a null name, while asking for the type at the same index
  // gives an object whose GetDesc fails, as checked at the end of this test.
  EXPECT_EQ(light->GetMemberTypeName(2), nullptr);
  D3D11_SHADER_TYPE_DESC member{};
  ASSERT_EQ(light->GetMemberTypeByIndex(1)->GetDesc(&member), S_OK);
  EXPECT_EQ(member.Class, D3D_SVC_SCALAR);
  EXPECT_STREQ(member.Name, "float");
  // Counted from the start of the struct, not of the buffer: the float3 Direction takes bytes 0 to
  // 11, so Intensity is at 12.
  EXPECT_EQ(member.Offset, 12u);
  EXPECT_EQ(light->GetMemberTypeByName("Intensity"),
            light->GetMemberTypeByIndex(1));
  // The returned type is dereferenced without a null check on purpose: absent types are objects
  // that answer E_FAIL.
  EXPECT_EQ(light->GetMemberTypeByIndex(2)->GetDesc(&member), E_FAIL);
}

// A buffer without members and a buffer the shader does not read both vanish from the reflection.
// Lookups must then still return objects, so that chains such as variable, type, description can
// be called without null checks and report E_FAIL at the end.
TEST(HlslReflection, AbsentBuffersAndVariablesAreInvalidNotNull) {
  const char *texts[] = {
      "cbuffer ConstantBuffer:register(b0){};\n"
      "float4 Main(float4 p:POSITION0):SV_POSITION{return p;}\n",
      "cbuffer ConstantBuffer:register(b0){float4 Unused;float K;};\n"
      "float4 Main(float4 p:POSITION0):SV_POSITION{return p;}\n"};
  for (const char *text : texts) {
    std::string messages;
    const ReflectionPtr r = CompileAndReflect(text, "vs_5_0", &messages);
    ASSERT_TRUE(r) << messages;
    D3D11_SHADER_DESC shader{};
    ASSERT_EQ(r->GetDesc(&shader), S_OK);
    // Both counts drop to zero: the buffer is missing from the list of buffers and from the list
    // of bound resources.
    EXPECT_EQ(shader.ConstantBuffers, 0u);
    EXPECT_EQ(shader.BoundResources, 0u);

    ID3D11ShaderReflectionConstantBuffer *cb =
        r->GetConstantBufferByName("ConstantBuffer");
    // Asking by name for a buffer that is absent gives a placeholder object, not null.
    ASSERT_NE(cb, nullptr);
    D3D11_SHADER_BUFFER_DESC desc{};
    EXPECT_EQ(cb->GetDesc(&desc), E_FAIL);
    // The second text does declare Unused, but its buffer was dropped, so the lookup is made on
    // the invalid buffer and has to give an invalid variable.
    ID3D11ShaderReflectionVariable *v = cb->GetVariableByName("Unused");
    ASSERT_NE(v, nullptr);
    D3D11_SHADER_VARIABLE_DESC vd{};
    EXPECT_EQ(v->GetDesc(&vd), E_FAIL);
    D3D11_SHADER_TYPE_DESC td{};
    EXPECT_EQ(v->GetType()->GetDesc(&td), E_FAIL);
    // Going back up from an invalid variable gives an invalid buffer, again not null.
    EXPECT_EQ(v->GetBuffer()->GetDesc(&desc), E_FAIL);
    // With zero buffers even index 0 is out of range, and it behaves like an unknown name.
    EXPECT_EQ(r->GetConstantBufferByIndex(0)->GetDesc(&desc), E_FAIL);
  }
}

// The counterpart of the absent buffer: here one member is read, which keeps the whole buffer, and
// the invalid objects appear just for names and indices it does not have.
TEST(HlslReflection, UnknownVariableOfAPresentBufferIsInvalid) {
  std::string messages;
  const ReflectionPtr r = CompileAndReflect(
      VertexShaderWithBuffer("float4 Used;float4 NotUsed;", "Used.x"), "vs_5_0",
      &messages);
  ASSERT_TRUE(r) << messages;
  ID3D11ShaderReflectionConstantBuffer *cb =
      r->GetConstantBufferByName("ConstantBuffer");
  D3D11_SHADER_VARIABLE_DESC vd{};
  ID3D11ShaderReflectionVariable *unknown = cb->GetVariableByName("Missing");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->GetDesc(&vd), E_FAIL);
  D3D11_SHADER_TYPE_DESC td{};
  EXPECT_EQ(unknown->GetType()->GetDesc(&td), E_FAIL);
  // The buffer has two members, so 2 is the first index out of range.
  EXPECT_EQ(cb->GetVariableByIndex(2)->GetDesc(&vd), E_FAIL);

  // Members the shader does not read stay in the buffer, unflagged.
  ASSERT_EQ(cb->GetVariableByName("Used")->GetDesc(&vd), S_OK);
  // The used flag is the way to tell whether a member is read, since unread members are listed
  // too.
  EXPECT_EQ(vd.uFlags & D3D_SVF_USED, D3D_SVF_USED);
  ASSERT_EQ(cb->GetVariableByName("NotUsed")->GetDesc(&vd), S_OK);
  EXPECT_EQ(vd.uFlags & D3D_SVF_USED, 0u);
  // The unread member keeps its place behind the 16 bytes of Used, so code that fills the buffer
  // by offset need not know what the shader reads.
  EXPECT_EQ(vd.StartOffset, 16u);
  // Must be the very object the variable was fetched from; callers may compare the pointers.
  EXPECT_EQ(cb->GetVariableByName("Used")->GetBuffer(), cb);
}

// Six resources are declared and all six are copied into the two structs, but Main samples N
// through its plain sampler and M through its comparison sampler. That leaves four in use:
// NSampler, NTexture, MSamplerComparison and MTexture. The empty cbuffer adds none.
const char kSamplerPair[] =
    "struct SSamplerTexturePair2D{\n"
    "\tSamplerState Sampler;\n"
    "\tSamplerComparisonState SamplerComparison;\n"
    "\tTexture2D<float4> Texture;\n"
    "};\n"
    "SamplerState NSampler{};\n"
    "SamplerComparisonState NSamplerComparison{};\n"
    "Texture2D<float4> NTexture;\n"
    "SamplerState MSampler{};\n"
    "SamplerComparisonState MSamplerComparison{};\n"
    "Texture2D<float4> MTexture;\n"
    "cbuffer ConstantBuffer:register(b0){\n"
    "};\n"
    "void Main(out float4 Color:SV_Target0,float4 TexCoord:TEXCOORD0){\n"
    "\tconst SSamplerTexturePair2D N={NSampler,NSamplerComparison,NTexture};\n"
    "\tconst SSamplerTexturePair2D M={MSampler,MSamplerComparison,MTexture};\n"
    "\tColor=N.Texture.Sample(N.Sampler,TexCoord.xy)+"
    "M.Texture.SampleCmp(M.SamplerComparison,TexCoord.xy,TexCoord.z);\n"
    "}";

// Being stored in a struct does not count as use: a sampler has to reach a sampling call. The test
// looks up both used and unused names, then checks the total so that nothing extra slips in.
TEST(HlslReflection, OnlyUsedResourcesAreReported) {
  std::string messages;
  const ReflectionPtr r = CompileAndReflect(kSamplerPair, "ps_5_0", &messages);
  ASSERT_TRUE(r) << messages;
  D3D11_SHADER_INPUT_BIND_DESC b{};
  ASSERT_EQ(r->GetResourceBindingDescByName("NSampler", &b), S_OK);
  EXPECT_EQ(b.Type, D3D_SIT_SAMPLER);
  EXPECT_EQ(b.uFlags & D3D_SIF_COMPARISON_SAMPLER, 0u);
  ASSERT_EQ(r->GetResourceBindingDescByName("NTexture", &b), S_OK);
  EXPECT_EQ(b.Type, D3D_SIT_TEXTURE);
  EXPECT_EQ(b.Dimension, D3D_SRV_DIMENSION_TEXTURE2D);
  EXPECT_EQ(b.ReturnType, D3D_RETURN_TYPE_FLOAT);
  // Four components set both bits of the component field, which holds the count minus one: 4-1=3.
  EXPECT_EQ(b.uFlags & D3D_SIF_TEXTURE_COMPONENTS,
            UINT(D3D_SIF_TEXTURE_COMPONENTS));
  // Bindings are returned by filling a struct, so there is no placeholder object here: unknown,
  // unused and null names fail with E_INVALIDARG, unlike the E_FAIL of absent buffers.
  EXPECT_EQ(r->GetResourceBindingDescByName("NSamplerComparison", &b),
            E_INVALIDARG);
  EXPECT_EQ(r->GetResourceBindingDescByName("MSampler", &b), E_INVALIDARG);
  ASSERT_EQ(r->GetResourceBindingDescByName("MSamplerComparison", &b), S_OK);
  EXPECT_EQ(b.Type, D3D_SIT_SAMPLER);
  EXPECT_EQ(b.uFlags & D3D_SIF_COMPARISON_SAMPLER,
            UINT(D3D_SIF_COMPARISON_SAMPLER));
  EXPECT_EQ(r->GetResourceBindingDescByName("Unknown", &b), E_INVALIDARG);
  EXPECT_EQ(r->GetResourceBindingDescByName(nullptr, &b), E_INVALIDARG);

  D3D11_SHADER_DESC desc{};
  ASSERT_EQ(r->GetDesc(&desc), S_OK);
  // Two textures and two samplers.
  EXPECT_EQ(desc.BoundResources, 4u);
  // Valid indices end at the count minus one, so the count itself is refused.
  EXPECT_EQ(r->GetResourceBindingDesc(desc.BoundResources, &b), E_INVALIDARG);
}

// Direct scan of the SPIR-V for the set and binding decorations of an id.
std::pair<int, int> SetAndBinding(const std::vector<std::uint32_t> &spirv,
                                  std::uint32_t id) {
  // Stays -1 when the decoration is not found, which no expected set or binding equals, so a
  // missing one fails the comparison in the caller.
  int set = -1, binding = -1;
  // Instructions start after the five-word header. The first word of each holds its length in
  // words in the upper 16 bits and the opcode in the lower 16: 0x00040047 is four words of opcode
  // 71, OpDecorate. A length of zero ends the scan, as it would otherwise stay on the same word
  // for ever.
  for (std::size_t i = 5; i < spirv.size() && (spirv[i] >> 16) > 0;
       i += spirv[i] >> 16)
    if ((spirv[i] & 0xffff) == 71 && (spirv[i] >> 16) == 4 &&
        spirv[i + 1] == id) {
      // Decoration 34 is DescriptorSet and 33 is Binding; each takes one value, which is why the
      // test above asks for a length of exactly four words.
      if (spirv[i + 2] == 34)
        set = static_cast<int>(spirv[i + 3]);
      if (spirv[i + 2] == 33)
        binding = static_cast<int>(spirv[i + 3]);
    }
  return {set, binding};
}

// Covers each register class with both explicit and assigned slots, or kinds that share a class,
// and checks the same slots twice: in the reflection and in the decorations of the SPIR-V.
TEST(HlslReflection, ResourceKindsAndBindPoints) {
  // Main touches each resource, because an unused one would be left out of the list. Slots for
  // class t: T3 holds 3, so TA, TB and SB take 0, 1 and 2, and BAB has to skip to 4.
  const char text[] =
      "Texture2D<float4> TA;\n"
      "Texture2D<float4> T3:register(t3);\n"
      "SamplerState S2:register(s2);\n"
      "RWTexture2D<float4> U0:register(u0);\n"
      "Texture2D<uint2> TB;\n"
      "SamplerState SA;\n"
      "RWTexture2D<float4> UA;\n"
      "StructuredBuffer<float4> SB;\n"
      "ByteAddressBuffer BAB;\n"
      "RWStructuredBuffer<float4> RWSB;\n"
      "RWByteAddressBuffer RWBAB;\n"
      "cbuffer ConstantBuffer:register(b0){float4 K;};\n"
      "[numthreads(8,8,1)]\n"
      "void Main(uint3 id:SV_DispatchThreadID){\n"
      "\tfloat4 "
      "v=TA.SampleLevel(SA,id.xy,0)+T3.SampleLevel(S2,id.xy,0)+TB[id.xy].x"
      "+SB[id.x]+asfloat(BAB.Load(0))+K;\n"
      "\tU0[id.xy]=v;UA[id.xy]=v;RWSB[id.x]=v;RWBAB.Store(0,1);\n"
      "}";
  // Compiled and reflected in two steps, since the bytecode itself is parsed again at the end.
  const hlsltest::Compiled c = Compile(text, "cs_5_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  const ReflectionPtr r = Reflect(c.code);
  ASSERT_TRUE(r);

  // `bindPoint` counts within one register class, so slot 0 turns up once each for samplers,
  // textures, unordered access and constant buffers.
  struct Expected {
    const char *name;
    D3D_SHADER_INPUT_TYPE type;
    UINT bindPoint;
  };
  // Samplers, shader resources, unordered access, constant buffers, each by
  // bind point; explicit registers kept, the others in declaration order on
  // the lowest free slot of their class.
  const Expected expected[] = {{"SA", D3D_SIT_SAMPLER, 0},
                               {"S2", D3D_SIT_SAMPLER, 2},
                               {"TA", D3D_SIT_TEXTURE, 0},
                               {"TB", D3D_SIT_TEXTURE, 1},
                               {"SB", D3D_SIT_STRUCTURED, 2},
                               {"T3", D3D_SIT_TEXTURE, 3},
                               {"BAB", D3D_SIT_BYTEADDRESS, 4},
                               {"U0", D3D_SIT_UAV_RWTYPED, 0},
                               {"UA", D3D_SIT_UAV_RWTYPED, 1},
                               {"RWSB", D3D_SIT_UAV_RWSTRUCTURED, 2},
                               {"RWBAB", D3D_SIT_UAV_RWBYTEADDRESS, 3},
                               {"ConstantBuffer", D3D_SIT_CBUFFER, 0}};
  D3D11_SHADER_DESC desc{};
  ASSERT_EQ(r->GetDesc(&desc), S_OK);
  // The position in the table is the expected index, so the counts must agree before the loop.
  ASSERT_EQ(desc.BoundResources, std::size(expected));
  for (UINT i = 0; i < desc.BoundResources; ++i) {
    D3D11_SHADER_INPUT_BIND_DESC b{};
    ASSERT_EQ(r->GetResourceBindingDesc(i, &b), S_OK);
    EXPECT_STREQ(b.Name, expected[i].name);
    EXPECT_EQ(b.Type, expected[i].type) << b.Name;
    EXPECT_EQ(b.BindPoint, expected[i].bindPoint) << b.Name;
    EXPECT_EQ(b.BindCount, 1u);
  }
  D3D11_SHADER_INPUT_BIND_DESC b{};
  ASSERT_EQ(r->GetResourceBindingDescByName("TB", &b), S_OK);
  EXPECT_EQ(b.ReturnType, D3D_RETURN_TYPE_UINT);
  // Two components give 2-1=1, which is the lower bit of the field alone.
  EXPECT_EQ(b.uFlags & D3D_SIF_TEXTURE_COMPONENTS,
            UINT(D3D_SIF_TEXTURE_COMPONENT_0));
  ASSERT_EQ(r->GetResourceBindingDescByName("T3", &b), S_OK);
  // T3 has an explicit register in the source, and this flag records it.
  EXPECT_EQ(b.uFlags & D3D_SIF_USERPACKED, UINT(D3D_SIF_USERPACKED));
  ASSERT_EQ(r->GetResourceBindingDescByName("SB", &b), S_OK);
  EXPECT_EQ(b.NumSamples, 16u); // the structure stride

  // The SPIR-V carries the register class as set and the slot as binding.
  platform::hlsl::ShaderBytecode code;
  ASSERT_TRUE(platform::hlsl::ParseShaderBytecode(c.code.data(), c.code.size(),
                                                  &code, nullptr));
  for (const platform::hlsl::BoundResource &res : code.resources) {
    const char cls = platform::hlsl::RegisterClassOf(res.kind);
    // Sets by class: b is 0, t is 1, s is 2, and u takes the remaining 3. T3 at slot 3 must
    // therefore carry set 1, binding 3. Separate sets let t0, s0, u0 and b0 exist side by side
    // without sharing a binding.
    const int expectedSet = cls == 'b'   ? 0
                            : cls == 't' ? 1
                            : cls == 's' ? 2
                                         : 3;
    EXPECT_EQ(SetAndBinding(code.spirv, res.spirvId),
              std::make_pair(expectedSet, static_cast<int>(res.bindPoint)))
        << res.name;
  }
}

// The ids of the variables named `name` in `spirv`.
std::vector<std::uint32_t>
VariablesNamed(const std::vector<std::uint32_t> &spirv,
               const std::string &name) {
  // Collected apart and intersected afterwards, because a module lists its names ahead of its
  // variables, and a name may belong to something that is not a variable.
  std::set<std::uint32_t> named, variables;
  for (std::size_t i = 5; i < spirv.size() && (spirv[i] >> 16) > 0;
       i += spirv[i] >> 16) {
    const std::uint32_t op = spirv[i] & 0xffff;
    // Opcode 5 is OpName: the target id, then a zero-terminated string padded to whole words. The
    // comparison is limited to the bytes of the instruction, and the terminator takes part in it,
    // so "T" does not match "TexCoord".
    if (op == 5 && std::strncmp(reinterpret_cast<const char *>(&spirv[i + 2]),
                                name.c_str(), ((spirv[i] >> 16) - 2) * 4) == 0)
      named.insert(spirv[i + 1]);
    // Opcode 59 is OpVariable; its second word is the type, its third the id of the variable.
    if (op == 59)
      variables.insert(spirv[i + 2]);
  }
  std::vector<std::uint32_t> both;
  for (const std::uint32_t id : named)
    if (variables.count(id))
      both.push_back(id);
  return both;
}

// glslang keeps two symbols of a texture read through a comparison sampler
// and another way (even from a function the entry point never calls): it
// is one resource at its register, and every variable of it is bound there.
TEST(HlslReflection, TextureReadWithAndWithoutComparisonIsOneResource) {
  // The first case places the comparison in a function that is not called, the second uses both
  // reads in Main and leaves the slots to the compiler. U is there to show that a second symbol of
  // T does not take up a slot: it must still get 1 when T has 0.
  const struct {
    const char *name;
    const char *text;
    // Expected slots of T and U in the t registers.
    UINT t, u;
  } cases[] = {
      {"explicit registers, comparison in an unused function",
       "Texture2D<float> T:register(t1);\nTexture2D<float> U:register(t2);\n"
       "SamplerState S;\nSamplerComparisonState C;\n"
       "float Unused(float2 uv){return T.SampleCmpLevelZero(C,uv,0.5);}\n"
       "float4 Main(float4 p:SV_Position):SV_Target0{\n"
       "return T.Sample(S,p.xy)+U.Sample(S,p.xy);}\n",
       1, 2},
      {"assigned registers, both reads used",
       "Texture2D<float> T;\nTexture2D<float> U;\n"
       "SamplerState S;\nSamplerComparisonState C;\n"
       "float4 Main(float4 p:SV_Position):SV_Target0{uint w,h;\n"
       "T.GetDimensions(w,h);\n"
       "return T.SampleCmpLevelZero(C,p.xy/w,0.5)+T.SampleGrad(S,p.xy,0,0)"
       "+U.Sample(S,p.xy);}\n",
       0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const hlsltest::Compiled compiled = Compile(c.text, "ps_5_0");
    ASSERT_EQ(compiled.hr, S_OK) << compiled.messages;
    const ReflectionPtr r = Reflect(compiled.code);
    ASSERT_TRUE(r);
    D3D11_SHADER_DESC desc{};
    ASSERT_EQ(r->GetDesc(&desc), S_OK);
    int textures = 0;
    for (UINT i = 0; i < desc.BoundResources; ++i) {
      D3D11_SHADER_INPUT_BIND_DESC b{};
      ASSERT_EQ(r->GetResourceBindingDesc(i, &b), S_OK);
      if (b.Type == D3D_SIT_TEXTURE) {
        ++textures;
        EXPECT_EQ(b.BindPoint, std::string(b.Name) == "T" ? c.t : c.u)
            << b.Name;
      }
    }
    // Stays at two however many symbols stand for T in the SPIR-V.
    EXPECT_EQ(textures, 2);
    platform::hlsl::ShaderBytecode code;
    ASSERT_TRUE(platform::hlsl::ParseShaderBytecode(
        compiled.code.data(), compiled.code.size(), &code, nullptr));
    const std::vector<std::uint32_t> ids = VariablesNamed(code.spirv, "T");
    // Without at least one id the loop below would check nothing.
    ASSERT_FALSE(ids.empty());
    for (const std::uint32_t id : ids)
      EXPECT_EQ(SetAndBinding(code.spirv, id),
                std::make_pair(1, static_cast<int>(c.t)));
  }
}

// Input registers are handed out one per parameter in order of declaration, whatever the semantic
// index: TEXCOORD3 is second and gets register 1, and TEXCOORD0 is last and gets 4. The unread
// TEXCOORD1 keeps register 3, so the layout does not shift with use.
TEST(HlslReflection, VertexSignatures) {
  const char text[] =
      "struct VSOut{float4 P:SV_POSITION0;float2 T:TEXCOORD0;};\n"
      "VSOut Main(float3 Position:POSITION0,uint2 Indices:TEXCOORD3,"
      "int4 Bones:BLENDINDICES0,float4 Unused:TEXCOORD1,float2 UV:TEXCOORD0){\n"
      "\tVSOut o;o.P=float4(Position,1)+Bones.x+Indices.y;o.T=UV;return o;}\n";
  std::string messages;
  const ReflectionPtr r =
      CompileAndReflect(text, "vs_4_0_level_9_1", &messages);
  ASSERT_TRUE(r) << messages;
  D3D11_SHADER_DESC desc{};
  ASSERT_EQ(r->GetDesc(&desc), S_OK);
  EXPECT_EQ(D3D11_SHVER_GET_TYPE(desc.Version),
            UINT(D3D11_SHVER_VERTEX_SHADER));
  // The level_9_1 profile reports itself as plain shader model 4.0.
  EXPECT_EQ(D3D11_SHVER_GET_MAJOR(desc.Version), 4u);
  EXPECT_EQ(D3D11_SHVER_GET_MINOR(desc.Version), 0u);
  ASSERT_EQ(desc.InputParameters, 5u);
  ASSERT_EQ(desc.OutputParameters, 2u);

  struct Expected {
    const char *name;
    UINT index;
    UINT reg;
    D3D_REGISTER_COMPONENT_TYPE type;
    // One bit per component from the lowest: a float3 is 0x7, a two-component vector 0x3, a
    // four-component one 0xf.
    BYTE mask;
  };
  const Expected inputs[] = {
      {"POSITION", 0, 0, D3D_REGISTER_COMPONENT_FLOAT32, 0x7},
      {"TEXCOORD", 3, 1, D3D_REGISTER_COMPONENT_UINT32, 0x3},
      {"BLENDINDICES", 0, 2, D3D_REGISTER_COMPONENT_SINT32, 0xf},
      {"TEXCOORD", 1, 3, D3D_REGISTER_COMPONENT_FLOAT32, 0xf}, // unused
      {"TEXCOORD", 0, 4, D3D_REGISTER_COMPONENT_FLOAT32, 0x3}};
  for (UINT i = 0; i < desc.InputParameters; ++i) {
    D3D11_SIGNATURE_PARAMETER_DESC p{};
    ASSERT_EQ(r->GetInputParameterDesc(i, &p), S_OK);
    EXPECT_STREQ(p.SemanticName, inputs[i].name);
    EXPECT_EQ(p.SemanticIndex, inputs[i].index);
    EXPECT_EQ(p.Register, inputs[i].reg);
    EXPECT_EQ(p.ComponentType, inputs[i].type);
    EXPECT_EQ(p.Mask, inputs[i].mask);
    // A vertex input called POSITION is an ordinary semantic; just the SV_ names have a system
    // value.
    EXPECT_EQ(p.SystemValueType, D3D_NAME_UNDEFINED);
  }
  D3D11_SIGNATURE_PARAMETER_DESC p{};
  // Five inputs, so index 5 is the first one refused.
  EXPECT_EQ(r->GetInputParameterDesc(5, &p), E_INVALIDARG);
  // The outputs are searched by name, leaving their order open.
  bool position = false;
  for (UINT i = 0; i < desc.OutputParameters; ++i) {
    ASSERT_EQ(r->GetOutputParameterDesc(i, &p), S_OK);
    if (std::string(p.SemanticName) == "SV_POSITION") {
      position = true;
      EXPECT_EQ(p.SystemValueType, D3D_NAME_POSITION);
      EXPECT_EQ(p.SemanticIndex, 0u);
    }
  }
  EXPECT_TRUE(position);
  EXPECT_EQ(r->GetOutputParameterDesc(2, &p), E_INVALIDARG);
}

// Pixel inputs are numbered across system values and plain semantics alike, so SV_POSITION takes
// register 0 and TEXCOORD0 register 1.
TEST(HlslReflection, PixelSignatures) {
  const char text[] =
      "void Main(float4 Position:SV_POSITION0,float4 T:TEXCOORD0,"
      "out float4 C0:SV_Target0,out float4 C1:SV_Target1){C0=T;C1=Position;}\n";
  std::string messages;
  const ReflectionPtr r = CompileAndReflect(text, "ps_5_0", &messages);
  ASSERT_TRUE(r) << messages;
  D3D11_SHADER_DESC desc{};
  ASSERT_EQ(r->GetDesc(&desc), S_OK);
  EXPECT_EQ(D3D11_SHVER_GET_TYPE(desc.Version), UINT(D3D11_SHVER_PIXEL_SHADER));
  EXPECT_EQ(D3D11_SHVER_GET_MAJOR(desc.Version), 5u);
  ASSERT_EQ(desc.InputParameters, 2u);
  ASSERT_EQ(desc.OutputParameters, 2u);
  D3D11_SIGNATURE_PARAMETER_DESC p{};
  ASSERT_EQ(r->GetInputParameterDesc(0, &p), S_OK);
  EXPECT_STREQ(p.SemanticName, "SV_POSITION");
  EXPECT_EQ(p.SystemValueType, D3D_NAME_POSITION);
  EXPECT_EQ(p.Register, 0u);
  ASSERT_EQ(r->GetInputParameterDesc(1, &p), S_OK);
  EXPECT_EQ(p.Register, 1u);
  for (UINT i = 0; i < 2; ++i) {
    ASSERT_EQ(r->GetOutputParameterDesc(i, &p), S_OK);
    // Written SV_Target in the source but reported in upper case, so callers that compare names
    // exactly need this spelling.
    EXPECT_STREQ(p.SemanticName, "SV_TARGET");
    EXPECT_EQ(p.SemanticIndex, i);
    // For render targets, list index, semantic index and register are all the same number.
    EXPECT_EQ(p.Register, i);
    EXPECT_EQ(p.SystemValueType, D3D_NAME_TARGET);
  }
}

// Checks the fields that exist for one stage: primitive, topology and vertex limit for geometry,
// group size for compute.
TEST(HlslReflection, GeometryAndComputeShaderData) {
  const char geometry[] =
      "struct V{float4 P:SV_POSITION;float2 T:TEXCOORD0;};\n"
      "[maxvertexcount(3)]\n"
      "void Main(triangle V In[3],inout TriangleStream<V> S){\n"
      "\tfor(int i=0;i<3;++i)S.Append(In[i]);}\n";
  std::string messages;
  const ReflectionPtr gs = CompileAndReflect(geometry, "gs_5_0", &messages);
  ASSERT_TRUE(gs) << messages;
  D3D11_SHADER_DESC desc{};
  ASSERT_EQ(gs->GetDesc(&desc), S_OK);
  EXPECT_EQ(D3D11_SHVER_GET_TYPE(desc.Version),
            UINT(D3D11_SHVER_GEOMETRY_SHADER));
  EXPECT_EQ(desc.InputPrimitive, D3D_PRIMITIVE_TRIANGLE);
  // The input primitive can be read in two ways, and both have to agree.
  EXPECT_EQ(gs->GetGSInputPrimitive(), D3D_PRIMITIVE_TRIANGLE);
  // A TriangleStream is emitted as a strip.
  EXPECT_EQ(desc.GSOutputTopology, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  EXPECT_EQ(desc.GSMaxOutputVertexCount, 3u);
  // In[3] counts as the two fields of V, not as 3*2=6: the vertices of the primitive share one
  // signature.
  EXPECT_EQ(desc.InputParameters, 2u);
  EXPECT_EQ(desc.OutputParameters, 2u);

  const char compute[] =
      "RWTexture2D<float4> Output;\n"
      "[numthreads(8,8,1)]\n"
      "void Main(uint3 id:SV_DispatchThreadID){Output[id.xy]=1;}\n";
  const ReflectionPtr cs = CompileAndReflect(compute, "cs_5_0", &messages);
  ASSERT_TRUE(cs) << messages;
  ASSERT_EQ(cs->GetDesc(&desc), S_OK);
  EXPECT_EQ(D3D11_SHVER_GET_TYPE(desc.Version),
            UINT(D3D11_SHVER_COMPUTE_SHADER));
  // SV_DispatchThreadID is supplied by the system and is not listed as a signature input.
  EXPECT_EQ(desc.InputParameters, 0u);
  EXPECT_EQ(desc.OutputParameters, 0u);
  UINT x = 0, y = 0, z = 0;
  // Returns the product 8*8*1=64 besides filling in the three sizes.
  EXPECT_EQ(cs->GetThreadGroupSize(&x, &y, &z), 64u);
  EXPECT_EQ(x, 8u);
  EXPECT_EQ(y, 8u);
  EXPECT_EQ(z, 1u);
  // Each size pointer may be null when just the product is wanted.
  EXPECT_EQ(cs->GetThreadGroupSize(nullptr, nullptr, nullptr), 64u);
}

// Walks through the ways a call can be wrong: foreign data, cut-off data, no data, no place for
// the result, and an interface that is not offered. The first four are E_INVALIDARG, the last
// E_NOINTERFACE.
TEST(HlslReflection, ReflectRejectsWhatIsNotBytecode) {
  const hlsltest::Compiled c = Compile(
      "float4 Main(float4 p:POSITION0):SV_POSITION{return p;}", "vs_5_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  // Starts as a non-null value, so that finding null later proves the failed call cleared it.
  void *out = reinterpret_cast<void *>(1);
  // Begins with the letters DXBC, so a matching prefix alone must not be enough.
  const char garbage[] = "DXBC this is not ours";
  EXPECT_EQ(
      D3DReflect(garbage, sizeof garbage, IID_ID3D11ShaderReflection, &out),
      E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  // Valid bytecode short of its last byte must be refused as a whole, not read in part.
  EXPECT_EQ(D3DReflect(c.code.data(), c.code.size() - 1,
                       IID_ID3D11ShaderReflection, &out),
            E_INVALIDARG);
  EXPECT_EQ(D3DReflect(nullptr, 0, IID_ID3D11ShaderReflection, &out),
            E_INVALIDARG);
  EXPECT_EQ(D3DReflect(c.code.data(), c.code.size(), IID_ID3D11ShaderReflection,
                       nullptr),
            E_INVALIDARG);
  // The bytecode is good here; the requested interface is what is wrong, which is why the code
  // differs.
  EXPECT_EQ(D3DReflect(c.code.data(), c.code.size(), IID_ID3DBlob, &out),
            E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

// Shows that an injected failure hits one call and is then used up, and follows the reference
// count by hand to zero.
TEST(HlslReflection, InjectedFailuresAndReferenceCounts) {
  const hlsltest::Compiled c = Compile(
      "float4 Main(float4 p:POSITION0):SV_POSITION{return p;}", "vs_5_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  void *out = nullptr;
  // Set by function name just before the call; the same arguments succeed on the next try.
  platform::testing::FailNextCall("D3DReflect", E_OUTOFMEMORY);
  EXPECT_EQ(D3DReflect(c.code.data(), c.code.size(), IID_ID3D11ShaderReflection,
                       &out),
            E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);

  ASSERT_EQ(D3DReflect(c.code.data(), c.code.size(), IID_ID3D11ShaderReflection,
                       &out),
            S_OK);
  // A raw pointer rather than ReflectionPtr, because the test makes each Release itself and checks
  // the number it returns.
  auto *r = static_cast<ID3D11ShaderReflection *>(out);
  D3D11_SHADER_DESC desc{};
  platform::testing::FailNextCall("ID3D11ShaderReflection::GetDesc", E_FAIL);
  // The first call takes the injected error, the second gets through on the same object, so the
  // failure leaves no lasting state behind.
  EXPECT_EQ(r->GetDesc(&desc), E_FAIL);
  EXPECT_EQ(r->GetDesc(&desc), S_OK);
  D3D11_SIGNATURE_PARAMETER_DESC input{};
  platform::testing::FailNextCall(
      "ID3D11ShaderReflection::GetInputParameterDesc", E_OUTOFMEMORY);
  EXPECT_EQ(r->GetInputParameterDesc(0, &input), E_OUTOFMEMORY);
  ASSERT_EQ(r->GetInputParameterDesc(0, &input), S_OK);
  EXPECT_STREQ(input.SemanticName, "POSITION");

  void *same = nullptr;
  // A successful query returns the same pointer and adds a reference, making two.
  ASSERT_EQ(r->QueryInterface(IID_ID3D11ShaderReflection, &same), S_OK);
  EXPECT_EQ(same, out);
  // A refused query must add none. The next line proves it: AddRef then gives 3, not 4.
  EXPECT_EQ(r->QueryInterface(IID_ID3DBlob, &same), E_NOINTERFACE);
  EXPECT_EQ(r->AddRef(), 3u);
  EXPECT_EQ(r->Release(), 2u);
  EXPECT_EQ(r->Release(), 1u);
  // Three references, three releases: one from D3DReflect, one from QueryInterface, one from
  // AddRef. After this `r`, `out` and the earlier copy of the pointer are dangling.
  EXPECT_EQ(r->Release(), 0u);
}

} // namespace
