// D3DX9CompileTest.cpp: D3DXCompileShader, its constant tables and the
// Direct3D 9 shader blob.
#include "tests/platform/D3DX9TestSupport.h"

#include "platform/src/d3dx9/ShaderBlob.h"
#include "platform/testing.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using d3dx9test::Compile;
using d3dx9test::Compiled;
using d3dx9test::ReadTable;
using d3dx9test::Table;
using d3dx9test::TableEntry;
using platform::d3dx9::ShaderBlob;
using platform::d3dx9::ShaderRegisters;

// Compiles short HLSL texts with D3DXCompileShader and its file variant and checks what comes
// back: the result code, the messages, the constant table and the shader blob. A typical test goes
// through Compile, asserts S_OK, then decodes the table with ReadTable and the blob with ReadBlob
// and compares the two views of the same constants. The table is what a caller of D3DX sees, while
// the blob also holds the mapping from Direct3D 9 registers to HLSL buffer offsets and bind
// points. Further tests cover refused input, macros, includes, profile limits, injected failures
// and reference counts. The tests share no fixture state, but the crash and failure hooks act on
// later calls, so the tests that set them also compile normally afterwards.
static_assert(sizeof(D3DXSHADER_CONSTANTTABLE) == 28);
// The constant table is a byte image whose structures hold 32-bit offsets in place of pointers, so
// their sizes must not change with the pointer width. The header, for instance, is seven DWORDs,
// 28 bytes.
static_assert(sizeof(D3DXSHADER_CONSTANTINFO) == 20);
static_assert(sizeof(D3DXSHADER_TYPEINFO) == 16);
static_assert(sizeof(D3DXSHADER_STRUCTMEMBERINFO) == 8);

// A parse failure is only an EXPECT here, because ASSERT cannot be used in a function that returns
// a value. The caller then gets the blob as the parser left it, so tests assert on row pointers
// and counts before they index into it.
ShaderBlob ReadBlob(const Compiled &c) {
  ShaderBlob blob;
  std::string error;
  EXPECT_TRUE(platform::d3dx9::ParseShaderBlob(c.shader.data(), c.shader.size(),
                                               &blob, &error))
      << error;
  return blob;
}

// The pointer leads into blob.registers, so the blob must outlive it and its rows must not be
// changed meanwhile. An unknown name gives null, which callers assert against before they read the
// row.
const ShaderRegisters *FindRow(const ShaderBlob &blob,
                               const std::string &name) {
  for (const ShaderRegisters &r : blob.registers)
    if (r.name == name)
      return &r;
  return nullptr;
}

// Reads a little-endian word: the bytes 00 03 FE FF give 0xFFFE0300. Fewer than four bytes give 0,
// which equals no version token tested here. Each byte is widened to unsigned before the shift, as
// shifting a promoted int by 24 could reach its sign bit.
std::uint32_t FirstWord(const std::vector<std::uint8_t> &bytes) {
  if (bytes.size() < 4)
    return 0;
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
         std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
}

// Only the opening of a pixel shader: the user appends the body with its return and the closing
// brace. The text has no line break, so the body stays on the line of the signature.
const char kPixelOut[] = "float4 Main(float2 uv:TEXCOORD0):COLOR0{";

TEST(D3DX9Compile, UniformParameterMatrix) {
  const Compiled c = Compile(
      "float4 Main(uniform float4x4 World, float3 P:POSITION0):POSITION0\n"
      "{ return mul(float4(P,1), World); }\n",
      "vs_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  // The upper half of the token gives the stage, 0xFFFE for vertex and 0xFFFF for pixel, and the
  // lower half the major and minor version, here 03 and 00.
  EXPECT_EQ(FirstWord(c.shader), 0xFFFE0300u);
  const Table t = ReadTable(c.table);
  // This is the size of the header structure, not of the whole table, which also holds the entry
  // for World and the strings.
  EXPECT_EQ(t.size, 28u);
  EXPECT_EQ(t.version, 0xFFFE0300u);
  EXPECT_EQ(t.target, "vs_3_0");
  EXPECT_FALSE(t.creator.empty());
  ASSERT_EQ(t.entries.size(), 1u);
  const TableEntry &e = t.entries[0];
  // A uniform parameter of the entry point is listed with a leading $, which keeps it apart from a
  // global of the same name. The blob row keeps the plain name in its variable field, as checked
  // below.
  EXPECT_EQ(e.name, "$World");
  EXPECT_EQ(e.set, unsigned(D3DXRS_FLOAT4));
  EXPECT_EQ(e.index, 0u);
  // A float4x4 is stored by columns unless told otherwise and takes one register for each column,
  // so four.
  EXPECT_EQ(e.count, 4u);
  EXPECT_EQ(e.type.typeClass, unsigned(D3DXPC_MATRIX_COLUMNS));
  EXPECT_EQ(e.type.type, unsigned(D3DXPT_FLOAT));
  EXPECT_EQ(e.type.rows, 4u);
  EXPECT_EQ(e.type.columns, 4u);
  EXPECT_EQ(e.type.elements, 1u);

  const ShaderBlob blob = ReadBlob(c);
  EXPECT_EQ(blob.version, 0xFFFE0300u);
  EXPECT_EQ(blob.code.profile.stage, platform::hlsl::ShaderStage::Vertex);
  ASSERT_EQ(blob.registers.size(), 1u);
  EXPECT_EQ(blob.registers[0].variable, "World");
  // The output POSITION0 is the position.
  ASSERT_EQ(blob.code.outputs.size(), 1u);
  EXPECT_EQ(blob.code.outputs[0].systemValue,
            platform::hlsl::SystemValue::Position);
}

TEST(D3DX9Compile, PixelVersionToken) {
  const Compiled c =
      Compile(std::string(kPixelOut) + "return float4(uv,0,1);}\n", "ps_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  EXPECT_EQ(FirstWord(c.shader), 0xFFFF0300u);
  EXPECT_EQ(ReadTable(c.table).version, 0xFFFF0300u);
  EXPECT_TRUE(ReadTable(c.table).entries.empty());
  // ShaderBlobLength gets a pointer without a size, so it has to find the end from the data
  // itself. The result must agree with the size of the buffer the compiler returned.
  EXPECT_EQ(platform::d3dx9::ShaderBlobLength(c.shader.data()),
            c.shader.size());
}

// The generator's declarations of a 2D sampler pair.
std::string Pair(const std::string &n) {
  // Pair("Diffuse") declares DiffuseSampler, DiffuseSamplerComparison and DiffuseTexture. The
  // shader text must then group these three names in an SSamplerTexturePair2D, in that order.
  return "SamplerState " + n + "Sampler{};\nSamplerComparisonState " + n +
         "SamplerComparison{};\nTexture2D<float4> " + n + "Texture;\n";
}

TEST(D3DX9Compile, GeneratorSamplerPairsInDeclarationOrder) {
  const std::string text =
      "struct SSamplerTexturePair2D{\n\tSamplerState Sampler;\n"
      "\tSamplerComparisonState SamplerComparison;\n"
      "\tTexture2D<float4> Texture;\n};\n" +
      Pair("Diffuse") + Pair("Shadow") +
      "float4 Main(float2 uv:TEXCOORD0):COLOR0{\n"
      "const SSamplerTexturePair2D Diffuse={DiffuseSampler,"
      "DiffuseSamplerComparison,DiffuseTexture};\n"
      "const SSamplerTexturePair2D Shadow={ShadowSampler,"
      "ShadowSamplerComparison,ShadowTexture};\n"
      "float4 s=Shadow.Texture.Sample(Shadow.Sampler,uv);\n"
      "return s*Diffuse.Texture.Sample(Diffuse.Sampler,uv);}\n";
  const Compiled c = Compile(text, "ps_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  const Table t = ReadTable(c.table);
  // Six objects are declared, but a sampler and the texture sampled with it share one row, named
  // sampler+texture. The comparison samplers are never sampled with and get none, which leaves
  // two.
  ASSERT_EQ(t.entries.size(), 2u);
  const TableEntry *diffuse = t.Find("DiffuseSampler+DiffuseTexture");
  const TableEntry *shadow = t.Find("ShadowSampler+ShadowTexture");
  ASSERT_TRUE(diffuse && shadow);
  // The shader samples Shadow before Diffuse, yet Diffuse gets register 0. The numbers follow the
  // declarations, not the order of use.
  EXPECT_EQ(diffuse->index, 0u);
  EXPECT_EQ(shadow->index, 1u);
  for (const TableEntry *e : {diffuse, shadow}) {
    EXPECT_EQ(e->set, unsigned(D3DXRS_SAMPLER));
    EXPECT_EQ(e->count, 1u);
    EXPECT_EQ(e->type.type, unsigned(D3DXPT_SAMPLER2D));
    EXPECT_EQ(e->type.typeClass, unsigned(D3DXPC_OBJECT));
  }
  // The sampler rows name the bind points of their texture and sampler.
  const ShaderBlob blob = ReadBlob(c);
  const ShaderRegisters *row = FindRow(blob, "ShadowSampler+ShadowTexture");
  ASSERT_NE(row, nullptr);
  // Both flags start false, so a resource that is absent from the blob fails the test just as a
  // wrong bind point does.
  bool textureFound = false, samplerFound = false;
  for (const platform::hlsl::BoundResource &r : blob.code.resources) {
    if (r.name == "ShadowTexture")
      textureFound = r.bindPoint == row->textureBindPoint;
    if (r.name == "ShadowSampler")
      samplerFound = r.bindPoint == row->samplerBindPoint;
  }
  EXPECT_TRUE(textureFound && samplerFound);
}

TEST(D3DX9Compile, ExplicitRegistersAreKept) {
  const Compiled c = Compile("sampler2D S:register(s2);\n"
                             "float4 C:register(c4);\n"
                             "float4 D;\nbool A;\nbool B:register(b3);\n" +
                                 std::string(kPixelOut) +
                                 "return tex2D(S,uv)*C+(A||B?D:0);}\n",
                             "ps_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  const Table t = ReadTable(c.table);
  ASSERT_EQ(t.entries.size(), 5u);
  ASSERT_TRUE(t.Find("A") && t.Find("B"));
  // A has no register clause and takes b0, the first free one, while B stays at b3. Bool registers
  // are numbered apart from the float ones, so A at 0 and D at 0 do not collide.
  EXPECT_EQ(t.Find("A")->set, unsigned(D3DXRS_BOOL));
  EXPECT_EQ(t.Find("A")->index, 0u);
  EXPECT_EQ(t.Find("B")->set, unsigned(D3DXRS_BOOL));
  EXPECT_EQ(t.Find("B")->index, 3u);
  ASSERT_TRUE(t.Find("S") && t.Find("C") && t.Find("D"));
  EXPECT_EQ(t.Find("S")->set, unsigned(D3DXRS_SAMPLER));
  EXPECT_EQ(t.Find("S")->index, 2u);
  EXPECT_EQ(t.Find("S")->type.type, unsigned(D3DXPT_SAMPLER2D));
  EXPECT_EQ(t.Find("C")->index, 4u);
  // D is declared after C, but C is fixed at c4, so the automatic choice still begins at c0.
  EXPECT_EQ(t.Find("D")->index, 0u);
  const ShaderBlob blob = ReadBlob(c);
  const ShaderRegisters *s = FindRow(blob, "S");
  ASSERT_NE(s, nullptr);
  // A sampler2D is declared without a SamplerState of its own, so its row has no separate sampler
  // bind point, unlike the sampler+texture rows of the pair test.
  EXPECT_EQ(s->samplerBindPoint, platform::d3dx9::kNoBindPoint);
}

// Texture objects and sampler state blocks, which Direct3D's compiler
// ignores outside effects, give the shader of the text without them.
TEST(D3DX9Compile, SamplerStatesAndTextureObjectsAreIgnored) {
  const std::string body =
      std::string(kPixelOut) + "return tex2D(S,uv)*tex2D(R,uv.yx);}\n";
  const Compiled plain =
      Compile("\nsampler2D S;\nsampler2D R:register(s3);\n" + body, "ps_3_0");
  ASSERT_EQ(plain.hr, S_OK) << plain.messages;
  const Compiled stated = Compile(
      "texture T;\nsampler2D S=sampler_state{Texture=<T>;MinFilter=Linear;"
      "AddressU=Clamp;};\nsampler2D R:register(s3)=sampler_state{"
      "MagFilter=Point;};\n" +
          body,
      "ps_3_0");
  ASSERT_EQ(stated.hr, S_OK) << stated.messages;
  EXPECT_EQ(stated.shader, plain.shader);
  EXPECT_EQ(stated.table, plain.table);
}

// Covers both ways to declare a constant. A global and a uniform parameter are each left out of
// the table when the shader does not read them, so two of the four remain.
TEST(D3DX9Compile, UnusedConstantsGiveNoEntry) {
  const Compiled c = Compile("float4 Unused;\nfloat4 Used;\n"
                             "float4 Main(uniform float4 Ignored, "
                             "uniform float4 Taken, float3 P:POSITION0)"
                             ":POSITION0{return Used+Taken;}\n",
                             "vs_2_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  const Table t = ReadTable(c.table);
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_NE(t.Find("Used"), nullptr);
  EXPECT_NE(t.Find("$Taken"), nullptr);
}

// One row of the constant type table. The declaration must name its variable X, since the test
// looks that name up, and the numbers from set to members are compared with the table entry while
// offset is compared with the blob.
struct TypeCase {
  const char *declaration;
  const char *use; // an expression of float4 value
  unsigned set, count, typeClass, type, rows, columns, elements, members;
  std::uint32_t offset; // of the variable in "$Globals"
};

class D3DX9ConstantTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(D3DX9ConstantTypes, EntryAndMapping) {
  const TypeCase &k = GetParam();
  // A float4 first, so that offsets are not all 0.
  const std::string text = std::string("float4 First;\n") + k.declaration +
                           "\nfloat4 Main(float3 P:POSITION0):POSITION0{"
                           "return First+(" +
                           k.use + ");}\n";
  const Compiled c = Compile(text, "vs_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  const Table t = ReadTable(c.table);
  const TableEntry *e = t.Find("X");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->set, k.set);
  EXPECT_EQ(e->count, k.count);
  EXPECT_EQ(e->type.typeClass, k.typeClass);
  EXPECT_EQ(e->type.type, k.type);
  EXPECT_EQ(e->type.rows, k.rows);
  EXPECT_EQ(e->type.columns, k.columns);
  EXPECT_EQ(e->type.elements, k.elements);
  EXPECT_EQ(e->type.members.size(), k.members);
  // First occupies c0, so an X in the float4 set follows at c1. The bool set has its own
  // numbering, in which nothing precedes X, so a bool X has index 0.
  if (k.set == D3DXRS_FLOAT4)
    EXPECT_EQ(e->index, 1u); // after First
  else
    EXPECT_EQ(e->index, 0u);

  const ShaderBlob blob = ReadBlob(c);
  const ShaderRegisters *row = FindRow(blob, "X");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->variable, "X");
  EXPECT_EQ(row->offset, k.offset);
  EXPECT_EQ(row->index, e->index);
  EXPECT_EQ(row->count, e->count);
  // There is one source per register, telling where in the buffer its data begins. The size is
  // asserted first because sources[0] is read next, and no row of the table has a count of 0.
  ASSERT_EQ(row->sources.size(), row->count);
  EXPECT_EQ(row->sources[0].offset, k.offset);
}

// The register count depends on the layout: float4x3 needs 3 registers by columns but 4 as
// row_major. Each array element takes a full register, even a single float. The structure reports
// 1 row and 5 columns, the sum of its 4 + 1 components, and takes 2 registers. An int keeps its
// type in the entry but lives in the float4 set. X starts at offset 16 throughout, right after the
// 16 bytes of First.
INSTANTIATE_TEST_SUITE_P(
    Table, D3DX9ConstantTypes,
    ::testing::Values(
        TypeCase{"float4x3 X;", "mul(X,float3(1,2,3)).xxxx", D3DXRS_FLOAT4, 3,
                 D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 3, 1, 0, 16},
        TypeCase{"row_major float4x3 X;", "mul(X,float3(1,2,3)).xxxx",
                 D3DXRS_FLOAT4, 4, D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 3, 1, 0,
                 16},
        TypeCase{"float4 X[3];", "X[0]+X[1]+X[2]", D3DXRS_FLOAT4, 3,
                 D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 3, 0, 16},
        TypeCase{"float X[2];", "(X[0]+X[1]).xxxx", D3DXRS_FLOAT4, 2,
                 D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 2, 0, 16},
        TypeCase{"struct S{float4 a; float b;}; S X;", "X.a+X.b", D3DXRS_FLOAT4,
                 2, D3DXPC_STRUCT, D3DXPT_VOID, 1, 5, 1, 2, 16},
        TypeCase{"bool X;", "X?1:0", D3DXRS_BOOL, 1, D3DXPC_SCALAR, D3DXPT_BOOL,
                 1, 1, 1, 0, 16},
        TypeCase{"int X;", "float(X).xxxx", D3DXRS_FLOAT4, 1, D3DXPC_SCALAR,
                 D3DXPT_INT, 1, 1, 1, 0, 16}));

TEST(D3DX9Compile, EveryConstantStartsARegister) {
  const Compiled c = Compile("float3 a; float b;\n"
                             "float4 Main(float3 P:POSITION0):POSITION0{"
                             "return float4(a,b);}\n",
                             "vs_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  const ShaderBlob blob = ReadBlob(c);
  const ShaderRegisters *a = FindRow(blob, "a");
  const ShaderRegisters *b = FindRow(blob, "b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->index, 0u);
  EXPECT_EQ(a->offset, 0u);
  EXPECT_EQ(a->sources.at(0).components, 3u);
  // The two layouts differ here. In the HLSL buffer b is packed behind the 12 bytes of a, in the
  // same 16-byte slot, but as a Direct3D 9 constant it gets register 1 for itself. Code that
  // copies registers to the buffer must therefore use the source offsets and not index * 16.
  EXPECT_EQ(b->index, 1u);
  EXPECT_EQ(b->offset, 12u);
  EXPECT_EQ(b->sources.at(0).offset, 12u);
}

TEST(D3DX9Compile, MatrixAndStructureRegistersMapToHlslOffsets) {
  const Compiled c = Compile("struct S{float2 a; float4x2 m; float b[2];};\n"
                             "S X;\nrow_major float2x3 R;\n"
                             "float4 Main(float3 P:POSITION0):POSITION0{"
                             "return float4(X.a+X.m[1]+X.b[1], R[1].xy);}\n",
                             "vs_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  const ShaderBlob blob = ReadBlob(c);
  const ShaderRegisters *x = FindRow(blob, "X");
  const ShaderRegisters *r = FindRow(blob, "R");
  ASSERT_TRUE(x && r);
  // a: one register; m: 2 columns of 4; b: 2 elements.
  ASSERT_EQ(x->count, 5u);
  // Member a fills bytes 0 to 7, and the matrix then starts at the next 16-byte boundary, with its
  // two columns at 16 and 32. The array elements follow at 48 and 64, as each begins a new 16-byte
  // slot.
  const std::uint32_t expected[5] = {0, 16, 32, 48, 64};
  const std::uint32_t components[5] = {2, 4, 4, 1, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(x->sources[i].offset, expected[i]) << i;
    EXPECT_EQ(x->sources[i].components, components[i]) << i;
  }
  // X uses registers 0 to 4, so R begins at 5. In the buffer the last element of X ends at byte
  // 68, and R starts at the next multiple of 16, which is 80. Being row_major, it has two rows of
  // three components, at 80 and 96.
  EXPECT_EQ(r->index, 5u);
  ASSERT_EQ(r->count, 2u);
  EXPECT_EQ(r->sources[0].offset, 80u);
  EXPECT_EQ(r->sources[1].offset, 96u);
  EXPECT_EQ(r->sources[1].components, 3u);
}

TEST(D3DX9Compile, MacrosSelectCode) {
  const char text[] = "#if D3D_VERSION != 9\n#error wrong version\n#endif\n"
                      "#ifdef SHADER_PROFILE_PS\nfloat4 Pixel;\n"
                      "float4 Main():COLOR0{return Pixel;}\n"
                      "#else\n#error wrong stage\n#endif\n";
  // The list has no count, so the null pair must end it. SHADER_PROFILE_PS has an empty value,
  // which still counts as defined for #ifdef.
  const D3DXMACRO macros[] = {
      {"D3D_VERSION", "9"}, {"SHADER_PROFILE_PS", ""}, {nullptr, nullptr}};
  const Compiled c = Compile(text, "ps_3_0", 0, macros);
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  EXPECT_NE(ReadTable(c.table).Find("Pixel"), nullptr);
  // Without the macros, D3D_VERSION evaluates to 0 in the #if, so the first #error is reached.
  // This shows that the success above came from the macros.
  EXPECT_TRUE(FAILED(Compile(text, "ps_3_0").hr));
}

TEST(D3DX9Compile, IncludesGetTypeAndParent) {
  d3dx9test::RecordingInclude include;
  include.files = {{"a.hlsl", "#include <b.hlsl>\n"},
                   {"b.hlsl", "float4 B;\n"}};
  const Compiled c =
      Compile("#include \"a.hlsl\"\n" + std::string(kPixelOut) + "return B;}\n",
              "ps_3_0", 0, nullptr, &include);
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  ASSERT_EQ(include.opens.size(), 2u);
  EXPECT_EQ(include.opens[0].type, D3DXINC_LOCAL);
  EXPECT_EQ(include.opens[0].name, "a.hlsl");
  // The outermost text comes from memory and not from an include, so the handler gets no parent
  // data for it.
  EXPECT_EQ(include.opens[0].parent, nullptr);
  EXPECT_EQ(include.opens[1].type, D3DXINC_SYSTEM);
  // For a nested include the parent is the very pointer the handler returned for a.hlsl. A handler
  // can use it to tell which file asked, so the data has to be passed on as that pointer and not
  // as a copy.
  EXPECT_EQ(include.opens[1].parent, include.returned.at(0));
  ASSERT_EQ(include.closed.size(), 2u);
  // Each pointer handed out must be closed exactly once. Multisets compare the two lists without
  // regard to order but would still show a pointer closed twice or not at all.
  EXPECT_EQ(
      std::multiset<const void *>(include.closed.begin(), include.closed.end()),
      std::multiset<const void *>(include.returned.begin(),
                                  include.returned.end()));

  d3dx9test::RecordingInclude failing;
  const Compiled missing = Compile("#include \"missing.hlsl\"\n" +
                                       std::string(kPixelOut) + "return 0;}\n",
                                   "ps_3_0", 0, nullptr, &failing);
  EXPECT_TRUE(FAILED(missing.hr));
  EXPECT_TRUE(missing.shader.empty() && missing.table.empty());
  EXPECT_NE(missing.messages.find("missing.hlsl"), std::string::npos)
      << missing.messages;
  // A failed Open has returned no data, so there is nothing to close.
  EXPECT_TRUE(failing.closed.empty());
}

TEST(D3DX9Compile, ErrorsAndWarnings) {
  const Compiled error = Compile("float4 Main():COLOR0{return 0}\n", "ps_3_0");
  EXPECT_TRUE(FAILED(error.hr));
  EXPECT_TRUE(error.shader.empty() && error.table.empty());
  EXPECT_TRUE(error.hadMessages);
  EXPECT_TRUE(error.messagesEndWithNul);
  // A search with rfind from position 0 can only match at the start, so this tests for a prefix.
  // Source passed as a pointer has no file name and is reported as memory, followed by the line
  // number.
  EXPECT_EQ(error.messages.rfind("memory(1,", 0), 0u) << error.messages;
  EXPECT_NE(error.messages.find("): error: "), std::string::npos);

  const Compiled warning = Compile("#pragma pack_matrix(sideways)\n"
                                   "float4 Main():COLOR0{return 0;}\n",
                                   "ps_3_0");
  EXPECT_EQ(warning.hr, S_OK) << warning.messages;
  EXPECT_FALSE(warning.shader.empty());
  EXPECT_TRUE(warning.hadMessages);
  EXPECT_NE(warning.messages.find("warning"), std::string::npos);

  // No error pointer: the result alone.
  ID3DXBuffer *shader = nullptr;
  ID3DXConstantTable *table = nullptr;
  const char bad[] = "float4 Main():COLOR0{return 0}\n";
  // The size passed leaves out the terminating null, as the length of the source does not include
  // it.
  EXPECT_TRUE(
      FAILED(D3DXCompileShader(bad, sizeof bad - 1, nullptr, nullptr, "Main",
                               "ps_3_0", 0, &shader, nullptr, &table)));
  EXPECT_EQ(shader, nullptr);
  EXPECT_EQ(table, nullptr);
}

TEST(D3DX9Compile, FromFileNamesTheFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("shader.fx");
  {
    // The inner scope closes the stream, so the text is written to disk before the compiler opens
    // the file.
    std::ofstream file(path);
    file << "float4 Main():COLOR0{return 0}\n";
  }
  ID3DXBuffer *shader = nullptr;
  ID3DXBuffer *errors = nullptr;
  ID3DXConstantTable *table = nullptr;
  HRESULT hr =
      D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "Main",
                                 "ps_3_0", 0, &shader, &errors, &table);
  Compiled c = d3dx9test::Finish(hr, shader, errors, table);
  EXPECT_TRUE(FAILED(c.hr));
  EXPECT_EQ(c.messages.rfind(path + "(1,", 0), 0u) << c.messages;

  {
    // Opening the stream again truncates the file, so nothing of the faulty text is left.
    std::ofstream file(path);
    file << "float4 Main():COLOR0{return 1;}\n";
  }
  hr = D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "Main",
                                  "ps_3_0", 0, &shader, &errors, &table);
  c = d3dx9test::Finish(hr, shader, errors, table);
  EXPECT_EQ(c.hr, S_OK) << c.messages;
  EXPECT_FALSE(c.shader.empty());

  const std::string missing = dir.File("missing.fx");
  hr = D3DXCompileShaderFromFileA(missing.c_str(), nullptr, nullptr, "Main",
                                  "ps_3_0", 0, &shader, &errors, &table);
  c = d3dx9test::Finish(hr, shader, errors, table);
  EXPECT_TRUE(FAILED(c.hr));
  EXPECT_TRUE(c.shader.empty() && c.table.empty());
  // A file that cannot be opened yields a message with its path too, not just a failing result.
  EXPECT_NE(c.messages.find(missing), std::string::npos) << c.messages;
}

TEST(D3DX9Compile, Profiles) {
  const std::string pixel = "float4 Main():COLOR0{return 0.5;}\n";
  const std::string vertex =
      "float4 Main(float4 p:POSITION0):POSITION0{return p;}\n";
  for (const char *profile : {"ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"})
    EXPECT_EQ(Compile(pixel, profile).hr, S_OK) << profile;
  for (const char *profile : {"vs_2_0", "vs_2_a", "vs_3_0"})
    EXPECT_EQ(Compile(vertex, profile).hr, S_OK) << profile;

  // The 1.x pixel profile is refused by default with a message naming it, and accepted only with
  // the legacy flag. The version token then ends in 0104, major 1 and minor 4.
  const Compiled legacy = Compile(pixel, "ps_1_4");
  EXPECT_TRUE(FAILED(legacy.hr));
  EXPECT_NE(legacy.messages.find("ps_1_4"), std::string::npos);
  const Compiled withFlag =
      Compile(pixel, "ps_1_4", D3DXSHADER_USE_LEGACY_D3DX9_31_DLL);
  EXPECT_EQ(withFlag.hr, S_OK) << withFlag.messages;
  EXPECT_EQ(FirstWord(withFlag.shader), 0xFFFF0104u);

  // These are profiles of later shader models, a version that does not exist, an unknown stage and
  // an empty name. All must fail with a message, so that the caller learns the cause.
  for (const char *profile : {"ps_4_0", "vs_5_0", "ps_3_1", "xs_3_0", ""}) {
    const Compiled unknown = Compile(pixel, profile);
    EXPECT_TRUE(FAILED(unknown.hr)) << profile;
    EXPECT_TRUE(unknown.hadMessages) << profile;
  }
}

// Constants(2) declares K0 and K1 and returns 0+K0+K1. Every constant is read, because an unused
// one would get no register and the count would fall short of n.
std::string Constants(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "float4 K" + std::to_string(i) + ";\n";
  text += "float4 Main():COLOR0{return 0";
  for (int i = 0; i < n; ++i)
    text += "+K" + std::to_string(i);
  return text + ";}\n";
}

TEST(D3DX9Compile, ProfileLimits) {
  // The ps_2_0 profile has 32 float constant registers. Testing 33 and 32 pins both sides of the
  // limit, and the same 33 under ps_3_0 show that the profile, not the text, causes the failure.
  const Compiled tooMany = Compile(Constants(33), "ps_2_0");
  EXPECT_TRUE(FAILED(tooMany.hr));
  EXPECT_NE(tooMany.messages.find("ps_2_0"), std::string::npos)
      << tooMany.messages;
  EXPECT_EQ(Compile(Constants(32), "ps_2_0").hr, S_OK);
  const Compiled fits = Compile(Constants(33), "ps_3_0");
  EXPECT_EQ(fits.hr, S_OK) << fits.messages;
  EXPECT_EQ(ReadTable(fits.table).entries.size(), 33u);

  std::string samplers;
  std::string sum = "0";
  // The vs_3_0 profile has four vertex samplers, so five are one too many. The shader uses
  // tex2Dlod because a vertex shader has no screen derivatives from which to choose a mip level.
  // Under vs_2_0, below, even one sampler fails.
  for (int i = 0; i < 5; ++i) {
    samplers += "sampler2D S" + std::to_string(i) + ";\n";
    sum += "+tex2Dlod(S" + std::to_string(i) + ",p)";
  }
  const std::string vertex = samplers +
                             "float4 Main(float4 p:POSITION0):POSITION0{"
                             "return " +
                             sum + ";}\n";
  const Compiled fiveSamplers = Compile(vertex, "vs_3_0");
  EXPECT_TRUE(FAILED(fiveSamplers.hr));
  EXPECT_NE(fiveSamplers.messages.find("sampler"), std::string::npos)
      << fiveSamplers.messages;
  const Compiled noSamplers =
      Compile("sampler2D S;\nfloat4 Main(float4 p:POSITION0):POSITION0{"
              "return tex2Dlod(S,p);}\n",
              "vs_2_0");
  EXPECT_TRUE(FAILED(noSamplers.hr));
}

// The construct is the text that the message must contain. The expression has to be of float4
// value, as it becomes the return value of the pixel shader.
struct MissingCase {
  const char *declarations;
  const char *expression; // float4
  const char *construct;
};

class D3DX9MissingFeatures : public ::testing::TestWithParam<MissingCase> {};

TEST_P(D3DX9MissingFeatures, FailNamingTheConstruct) {
  const MissingCase &k = GetParam();
  const Compiled c = Compile(std::string(k.declarations) + "\n" + kPixelOut +
                                 "return " + k.expression + ";}\n",
                             "ps_3_0");
  EXPECT_TRUE(FAILED(c.hr));
  EXPECT_TRUE(c.shader.empty());
  EXPECT_NE(c.messages.find(k.construct), std::string::npos) << c.messages;
  EXPECT_NE(c.messages.find("error"), std::string::npos);
}

// The expected words may be a function, a type or a description: a & b must be reported as
// bitwise. The multisample row calls Load as well but expects the type name Texture2DMS.
INSTANTIATE_TEST_SUITE_P(
    Table, D3DX9MissingFeatures,
    ::testing::Values(
        MissingCase{"Texture2D T; SamplerComparisonState S;",
                    "T.SampleCmp(S,uv,0.5).xxxx", "SampleCmp"},
        MissingCase{"Texture2DMS<float4> T;", "T.Load(int2(uv),0)",
                    "Texture2DMS"},
        MissingCase{"Texture2D T;", "T.Load(int3(uv,0))", "Load"},
        MissingCase{"cbuffer B{float4 X;};", "X", "constant buffers"},
        MissingCase{"int a; int b;", "float(a & b).xxxx", "bitwise"},
        MissingCase{"int a;", "float(a << 2).xxxx", "shift"},
        MissingCase{"Texture2D T; float4 Size(){uint w,h; "
                    "T.GetDimensions(w,h); return float4(w,h,0,0);}",
                    "Size()", "GetDimensions"}));

TEST(D3DX9Compile, GeneratedVertexAndPixelPipelineLinkBySemantic) {
  // The two shaders differ on purpose in form: the vertex shader lists UV before Colour, the pixel
  // shader Colour before UV. Only the semantics TEXCOORD0 and TEXCOORD1 connect them, not the
  // order or the parameter names.
  const std::string vertex =
      "float4 Main(uniform float4x4 WorldViewProjection, "
      "uniform float4 Tint, float3 Position:POSITION0, "
      "float2 TexCoord:TEXCOORD0, out float4 P:POSITION0, "
      "out float2 UV:TEXCOORD0, out float4 Colour:TEXCOORD1):COLOR0{\n"
      "P=mul(float4(Position,1),WorldViewProjection);\nUV=TexCoord;\n"
      "Colour=Tint;\nreturn Tint;}\n";
  const std::string pixel =
      "struct SSamplerTexturePair2D{\n\tSamplerState Sampler;\n"
      "\tSamplerComparisonState SamplerComparison;\n"
      "\tTexture2D<float4> Texture;\n};\n" +
      Pair("Diffuse") +
      "void Main(uniform float4 Ambient, float4 Colour:TEXCOORD1, "
      "float2 UV:TEXCOORD0, out float4 C:COLOR0){\n"
      "const SSamplerTexturePair2D Diffuse={DiffuseSampler,"
      "DiffuseSamplerComparison,DiffuseTexture};\n"
      "C=Diffuse.Texture.Sample(Diffuse.Sampler,UV)*Colour+Ambient;}\n";
  const Compiled vs = Compile(vertex, "vs_3_0");
  const Compiled ps = Compile(pixel, "ps_3_0");
  ASSERT_EQ(vs.hr, S_OK) << vs.messages;
  ASSERT_EQ(ps.hr, S_OK) << ps.messages;
  const Table vt = ReadTable(vs.table);
  const Table pt = ReadTable(ps.table);
  EXPECT_NE(vt.Find("$WorldViewProjection"), nullptr);
  EXPECT_NE(vt.Find("$Tint"), nullptr);
  EXPECT_NE(pt.Find("$Ambient"), nullptr);
  EXPECT_NE(pt.Find("DiffuseSampler+DiffuseTexture"), nullptr);

  const ShaderBlob vb = ReadBlob(vs);
  const ShaderBlob pb = ReadBlob(ps);
  int positions = 0;
  for (const auto &o : vb.code.outputs)
    positions += o.systemValue == platform::hlsl::SystemValue::Position;
  EXPECT_EQ(positions, 1);
  // Every pixel input is a vertex output of the same semantic.
  for (const auto &in : pb.code.inputs) {
    // Only this direction is checked. The vertex shader may write more than is read, such as its
    // COLOR0 here, but an input without a matching output would have no source.
    bool found = false;
    for (const auto &out : vb.code.outputs)
      found = found || (out.semanticName == in.semanticName &&
                        out.semanticIndex == in.semanticIndex);
    EXPECT_TRUE(found) << in.semanticName << in.semanticIndex;
  }
  ASSERT_EQ(pb.code.outputs.size(), 1u);
  EXPECT_EQ(pb.code.outputs[0].systemValue,
            platform::hlsl::SystemValue::Target);
}

TEST(D3DX9Compile, Direct3D9SemanticsBecomeSystemValues) {
  using platform::hlsl::SystemValue;
  // A vertex output structure: POSITION is the position; the input
  // POSITION stays a varying.
  const Compiled vs =
      Compile("struct VSOut{float4 P:POSITION; float2 uv:TEXCOORD0;};\n"
              "VSOut Main(float4 p:POSITION, float2 t:TEXCOORD0){\n"
              "VSOut o; o.P=p; o.uv=t; return o;}\n",
              "vs_3_0");
  ASSERT_EQ(vs.hr, S_OK) << vs.messages;
  const ShaderBlob vb = ReadBlob(vs);
  ASSERT_EQ(vb.code.inputs.size(), 2u);
  EXPECT_EQ(vb.code.inputs[0].semanticName, "POSITION");
  // Only the output POSITION becomes a system value. On the input side it is an ordinary attribute
  // fed from the vertex buffer, so it must keep its semantic name and have no system value.
  EXPECT_EQ(vb.code.inputs[0].systemValue, SystemValue::None);
  int positions = 0;
  for (const auto &o : vb.code.outputs)
    positions += o.systemValue == SystemValue::Position;
  EXPECT_EQ(positions, 1);

  const Compiled ps =
      Compile("float4 Main(float2 vp:VPOS, float face:VFACE, "
              "out float d:DEPTH0, out float4 c1:COLOR1):COLOR0{\n"
              "d=0.5; c1=1; return vp.xyxy*(face>0?1:-1);}\n",
              "ps_3_0");
  ASSERT_EQ(ps.hr, S_OK) << ps.messages;
  const ShaderBlob pb = ReadBlob(ps);
  // Multisets keep duplicates, so the two colour outputs must show up as two Target entries, while
  // the order of the parameters does not matter.
  std::multiset<SystemValue> inputs, outputs;
  for (const auto &i : pb.code.inputs)
    inputs.insert(i.systemValue);
  for (const auto &o : pb.code.outputs) {
    outputs.insert(o.systemValue);
    if (o.systemValue == SystemValue::Target) {
      // The semantic index selects the render target, so COLOR1 must be in output register 1
      // although it is declared before the returned COLOR0.
      EXPECT_EQ(o.registerIndex, o.semanticIndex);
    }
  }
  EXPECT_EQ(inputs, (std::multiset<SystemValue>{SystemValue::Position,
                                                SystemValue::IsFrontFace}));
  EXPECT_EQ(outputs,
            (std::multiset<SystemValue>{SystemValue::Depth, SystemValue::Target,
                                        SystemValue::Target}));
}

TEST(D3DX9Compile, CrashOfTheCompilerIsAFailure) {
  // The hook affects the next compilation only. A crash must come back as a failing result with a
  // message and no outputs, and the same text compiled again must succeed, which shows that the
  // compiler recovers.
  platform::testing::CrashNextShaderCompilation();
  const Compiled crashed =
      Compile(std::string(kPixelOut) + "return 0;}\n", "ps_3_0");
  EXPECT_TRUE(FAILED(crashed.hr));
  EXPECT_TRUE(crashed.shader.empty() && crashed.table.empty());
  EXPECT_NE(crashed.messages.find("crashed"), std::string::npos)
      << crashed.messages;
  EXPECT_EQ(Compile(std::string(kPixelOut) + "return 0;}\n", "ps_3_0").hr,
            S_OK);
}

TEST(D3DX9Compile, InjectedFailuresGiveNullOutputs) {
  const std::string text = std::string(kPixelOut) + "return 0;}\n";
  for (const char *kind : {"D3DXCompileShader", "D3DXCompileShaderFromFileA"}) {
    platform::testing::FailNextCall(kind, E_OUTOFMEMORY);
    // The outputs start as a non-null dummy value, so finding null afterwards proves that the
    // failing call wrote them. These pointers must never be dereferenced or released.
    ID3DXBuffer *shader = reinterpret_cast<ID3DXBuffer *>(1);
    ID3DXBuffer *errors = reinterpret_cast<ID3DXBuffer *>(1);
    ID3DXConstantTable *table = reinterpret_cast<ID3DXConstantTable *>(1);
    // The file any.fx is never created. The injected E_OUTOFMEMORY is expected in place of an
    // error about a missing file.
    const HRESULT hr =
        std::string(kind) == "D3DXCompileShader"
            ? D3DXCompileShader(text.c_str(), static_cast<UINT>(text.size()),
                                nullptr, nullptr, "Main", "ps_3_0", 0, &shader,
                                &errors, &table)
            : D3DXCompileShaderFromFileA("any.fx", nullptr, nullptr, "Main",
                                         "ps_3_0", 0, &shader, &errors, &table);
    EXPECT_EQ(hr, E_OUTOFMEMORY) << kind;
    EXPECT_EQ(shader, nullptr);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(table, nullptr);
  }
  // Removes any injection still pending, so that the last compilation tests normal behaviour.
  platform::testing::ClearInjectedFailures();
  EXPECT_EQ(Compile(text, "ps_3_0").hr, S_OK);
}

TEST(D3DX9Compile, OneMegabyteSource) {
  std::string text;
  // Filler lines are added until the text holds at least 1,048,576 bytes. K and Main come after
  // them, so a compiler that cut the text short would find no entry point and fail.
  while (text.size() < (1u << 20))
    text += "// filler line of a large generated shader text, kept in it\n";
  text += "float4 K;\n" + std::string(kPixelOut) + "return K;}\n";
  const auto start = std::chrono::steady_clock::now();
  const Compiled c = Compile(text, "ps_3_0");
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(c.hr, S_OK) << c.messages.substr(0, 500);
  // The limit is wall-clock time and thus depends on the machine. It is meant to catch running
  // time that grows out of proportion to the text, not to measure speed.
  EXPECT_LT(seconds, 20.0);
}

TEST(D3DX9Compile, DamagedBlobsAreRefused) {
  const Compiled c = Compile(
      "float4 K;\n" + std::string(kPixelOut) + "return K;}\n", "ps_3_0");
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  ShaderBlob blob;
  std::string error;
  // The cuts cover no data at all, the version token alone, a few bytes more, half the blob and
  // one byte missing at the end. The parser has to check the size before each read to refuse them
  // all.
  for (std::size_t size : {std::size_t(0), std::size_t(4), std::size_t(8),
                           c.shader.size() / 2, c.shader.size() - 1})
    EXPECT_FALSE(
        platform::d3dx9::ParseShaderBlob(c.shader.data(), size, &blob, &error))
        << size;
  std::vector<std::uint8_t> wrongStage = c.shader;
  // The token 0xFFFF0300 is stored as 00 03 FF FF, so changing byte 2 gives 0xFFFE0300. The size
  // is still right, and only the contradiction between token and contents can lead to the refusal.
  wrongStage[2] = 0xFE; // a vertex token on a pixel shader
  EXPECT_FALSE(platform::d3dx9::ParseShaderBlob(
      wrongStage.data(), wrongStage.size(), &blob, &error));
  // The undamaged bytes parse into the same blob object that the failed attempts used, so the
  // refusals came from the damage and leave nothing behind that disturbs a later parse.
  EXPECT_TRUE(platform::d3dx9::ParseShaderBlob(c.shader.data(), c.shader.size(),
                                               &blob, &error))
      << error;
}

TEST(D3DX9Compile, BuffersCountReferencesAndAnswerTheirInterfaces) {
  ID3DXBuffer *shader = nullptr;
  ID3DXConstantTable *table = nullptr;
  const std::string text = std::string(kPixelOut) + "return 0;}\n";
  ASSERT_EQ(D3DXCompileShader(text.c_str(), static_cast<UINT>(text.size()),
                              nullptr, nullptr, "Main", "ps_3_0", 0, &shader,
                              nullptr, &table),
            S_OK);
  // The compiler hands over each object with one reference, owned by the caller, so the first
  // AddRef gives 2.
  EXPECT_EQ(shader->AddRef(), 2u);
  EXPECT_EQ(shader->Release(), 1u);
  void *same = nullptr;
  EXPECT_EQ(table->QueryInterface(IID_ID3DXConstantTable, &same), S_OK);
  EXPECT_EQ(same, table);
  // A successful QueryInterface adds a reference that the caller must release, which brings the
  // count back to 1.
  EXPECT_EQ(table->Release(), 1u);
  // A refused interface adds no reference. The final Release of the table returning 0 confirms it.
  EXPECT_EQ(table->QueryInterface(IID_ID3DXBuffer, &same), E_NOINTERFACE);
  EXPECT_EQ(shader->QueryInterface(IID_ID3DXBuffer, &same), S_OK);
  EXPECT_EQ(shader->Release(), 1u);
  // At 0 the object is gone, so neither pointer, nor the copy in same, may be used after its last
  // Release.
  EXPECT_EQ(shader->Release(), 0u);
  EXPECT_EQ(table->Release(), 0u);
}

} // namespace
