// ThinMatrixCompileTest.cpp: programs that use matrices with one row or one
// column compile for vertex and pixel shaders, with the signature registers
// and the constant-buffer layout that HLSL gives such matrices.
#include "tests/platform/HlslTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds small HLSL programs as text, compiles them and compares the reflection with offsets,
// masks and types worked out here from the shape. Cases() crosses the shapes with the constructs
// and the two shader stages, and the construct's body is wrapped by VertexProgram or PixelProgram,
// which both begin with Declarations. A body has to leave a matrix X, since the wrappers append
// statements that use it. ExpectRows then checks the signature and ExpectBufferLayout the constant
// buffers. The tests after the suite compile fixed programs: one against equivalent vectors, one
// that must fail, and two that take matrices from an include.
struct SShape {
  const char *type;
  const char *base;
  UINT rows;
  UINT columns;
};

// A shape here needs one row or one column: OuterProduct multiplies M by a 1x2 matrix as soon as
// rows > 1, so a 2x3 entry would give a product whose inner sizes differ.
const SShape kShapes[] = {
    {"float1x1", "float", 1, 1}, {"float1x2", "float", 1, 2},
    {"float1x4", "float", 1, 4}, {"float2x1", "float", 2, 1},
    {"float4x1", "float", 4, 1}, {"int3x1", "int", 3, 1},
};

// Gives the numbers from 1 to count with commas between them: 3 gives "1,2,3", and 0 gives an
// empty text.
std::string Values(UINT count) {
  std::string text;
  for (UINT i = 0; i < count; ++i)
    text += (i ? "," : "") + std::to_string(i + 1);
  return text;
}

// A square matrix of the base type and size with the values 1 2 3 ...
std::string Square(const SShape &s, UINT n) {
  return std::string(s.base) + std::to_string(n) + "x" + std::to_string(n) +
         "(" + Values(n * n) + ")";
}

// One construct: the statements that leave a value of the shape in X,
// reading the constant-buffer matrix M (and, for members, L.Member).
struct SConstruct {
  // Becomes part of the gtest case name, so it keeps to letters and digits. The test also compares
  // it with "StructureMember" to decide whether to check the wrapped buffer.
  const char *name;
  // The text must declare X with the shape's own type, because the appended statements add to
  // X._m00 and, in the vertex program, assign X to D.
  std::function<std::string(const SShape &)> body;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<SConstruct> &Constructs() {
  static const std::vector<SConstruct> constructs = {
      {"Declaration",
       [](const SShape &s) { return std::string(s.type) + " X=M;"; }},
      {"Constructor",
       [](const SShape &s) {
         return std::string(s.type) + " X=" + s.type + "(" +
                Values(s.rows * s.columns) + ");";
       }},
      {"RowIndex",
       [](const SShape &s) {
         // The last row, the highest index the shape allows: X[3] is one value of a float4x1,
         // while X[0] is the whole row of a float1x4.
         const std::string r = std::to_string(s.rows - 1);
         return std::string(s.type) + " X=M;X[" + r + "]=X[" + r + "]*2;";
       }},
      {"ElementIndex",
       [](const SShape &s) {
         // Writes the last element from the first, for example X[0][3]=X[0][0]+1 for float1x4. For
         // float1x1 both are the same element.
         return std::string(s.type) + " X=M;X[" + std::to_string(s.rows - 1) +
                "][" + std::to_string(s.columns - 1) + "]=X[0][0]+1;";
       }},
      {"SingleSwizzles",
       [](const SShape &s) {
         // _m00 counts from zero and _11 from one, so both spellings name the first element, which
         // exists in every shape.
         return std::string(s.type) + " X=M;X._m00=X._m00+1;X._11=X._11*2;";
       }},
      {"MultipleSwizzles",
       [](const SShape &s) {
         // Picks two elements that the shape has: two of the row, two of the column in reversed
         // order, or the single element twice. W is therefore a two-component vector in each case.
         const char *swizzle = s.columns > 1 ? "_m00_m01"
                               : s.rows > 1  ? "_m10_m00"
                                             : "_m00_m00";
         return std::string(s.type) + " X=M;" + s.base + "2 W=X." + swizzle +
                ";X._m00=W.x+W.y;";
       }},
      {"Arithmetic",
       [](const SShape &s) {
         return std::string(s.type) + " X=M*2+1;X=X-M;X+=3;";
       }},
      {"Mul",
       [](const SShape &s) {
         // A column can stand to the right of a square matrix or of a row vector. For float2x1 the
         // first product is mul(float2x2(1,2,3,4),M), again a float2x1, and mul(float2(1,2),M) is
         // the single value added to X._m00.
         if (s.rows > 1)
           return std::string(s.type) + " X=mul(" + Square(s, s.rows) +
                  ",M);X._m00+=mul(" + s.base + std::to_string(s.rows) + "(" +
                  Values(s.rows) + "),M);";
         // A row stands on the left instead: float1x2 times float2x2 stays float1x2, and float1x2
         // times the vector float2(1,2) gives one value.
         if (s.columns > 1)
           return std::string(s.type) + " X=mul(M," + Square(s, s.columns) +
                  ");X._m00+=mul(M," + s.base + std::to_string(s.columns) +
                  "(" + Values(s.columns) + "));";
         return std::string(s.type) + " X=mul(M,M);";
       }},
      {"OuterProduct",
       [](const SShape &s) {
         // A column times a 1x2 row has two columns: float4x1 gives float4x2. Product._m01 lies in
         // the second column, so it is M._m00*2.
         if (s.rows > 1)
           return std::string(s.base) + std::to_string(s.rows) +
                  "x2 Product=mul(M," + s.base + "1x2(1,2));" + s.type +
                  " X=M;X._m00=Product._m01;";
         // The row is now the right operand: 2x1 times 1x4 gives 2x4, and Product._m10, in the
         // second row, is 2*M._m00.
         if (s.columns > 1)
           return std::string(s.base) + "2x" + std::to_string(s.columns) +
                  " Product=mul(" + s.base + "2x1(1,2),M);" + s.type +
                  " X=M;X._m00=Product._m10;";
         return std::string(s.type) + " X=mul(M,M);";
       }},
      {"Transpose",
       [](const SShape &s) {
         // The inner transpose yields the opposite thin shape, and the outer one restores the type
         // that X needs.
         return std::string(s.type) + " X=transpose(transpose(M));";
       }},
      {"StructureMember",
       [](const SShape &s) { return std::string(s.type) + " X=L.Member+M;"; }},
  };
  return constructs;
}

// Pad pushes M off offset 0, and After and Tail reveal where M and Member end. Member comes first
// in SWrap, so its size alone decides the offset of Tail.
std::string Declarations(const SShape &s) {
  return std::string("cbuffer ConstantBuffer:register(b0){float Pad;") +
         s.type + " M;float After;};\nstruct SWrap{" + s.type +
         " Member;float Tail;};\ncbuffer Wrapped:register(b1){SWrap L;};\n";
}

// The appended X._m00+=M._m00 makes each program read M, including that of Constructor, whose body
// does not mention it.
std::string VertexProgram(const SShape &s, const std::string &body) {
  return Declarations(s) + "void Main(float4 P:POSITION0,out " + s.type +
         " D:TEXCOORD0,out float4 O:SV_POSITION){\n" + body +
         "X._m00+=M._m00;D=X;O=P;\n}\n";
}

// The matrix is an input here. Just D._m00 is read, yet the test expects a signature entry for
// each row of D.
std::string PixelProgram(const SShape &s, const std::string &body) {
  return Declarations(s) + "float4 Main(float4 Q:SV_POSITION," + s.type +
         " D:TEXCOORD0):SV_TARGET{\n" + body +
         "X._m00+=M._m00;return float4(X._m00+D._m00,0,0,1);\n}\n";
}

// Gives the next multiple of the 16-byte register size: 20 becomes 32, and 32 stays 32.
UINT RoundUp(UINT v) { return (v + 15) / 16 * 16; }

// Where HLSL puts a float after `end`.
UINT FloatAfter(UINT end) { return end % 16 + 4 <= 16 ? end : RoundUp(end); }

// The register of the matrix's rows in the signature, their semantic
// indices and masks, as HLSL gives the rows of a matrix.
void ExpectRows(ID3D11ShaderReflection *r, const SShape &s, bool inputs) {
  D3D11_SHADER_DESC desc{};
  // A failed ASSERT leaves this helper alone, so the calling test still goes on to its buffer
  // checks.
  ASSERT_EQ(S_OK, r->GetDesc(&desc));
  const UINT count = inputs ? desc.InputParameters : desc.OutputParameters;
  std::vector<D3D11_SIGNATURE_PARAMETER_DESC> rows;
  for (UINT i = 0; i < count; ++i) {
    D3D11_SIGNATURE_PARAMETER_DESC p{};
    ASSERT_EQ(S_OK, inputs ? r->GetInputParameterDesc(i, &p)
                           : r->GetOutputParameterDesc(i, &p));
    // Picks out D by its semantic, which skips the position parameters that share the signature.
    if (std::string(p.SemanticName) == "TEXCOORD")
      rows.push_back(p);
  }
  ASSERT_EQ(s.rows, rows.size());
  const D3D_REGISTER_COMPONENT_TYPE type = std::string(s.base) == "int"
                                               ? D3D_REGISTER_COMPONENT_SINT32
                                               : D3D_REGISTER_COMPONENT_FLOAT32;
  for (UINT i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(i, rows[i].SemanticIndex);
    // Rows take consecutive registers, counted from wherever the first one was placed.
    EXPECT_EQ(rows[0].Register + i, rows[i].Register);
    // One bit per column from the x component up: four columns give (1 << 4) - 1 = 15, one column
    // gives 1.
    EXPECT_EQ((1u << s.columns) - 1, rows[i].Mask);
    EXPECT_EQ(type, rows[i].ComponentType);
  }
}

void ExpectMatrixType(ID3D11ShaderReflectionType *type, const SShape &s) {
  D3D11_SHADER_TYPE_DESC t{};
  ASSERT_EQ(S_OK, type->GetDesc(&t));
  // Declarations writes no row_major, so the matrices have HLSL's default column-major class.
  EXPECT_EQ(D3D_SVC_MATRIX_COLUMNS, t.Class);
  EXPECT_EQ(std::string(s.base) == "int" ? D3D_SVT_INT : D3D_SVT_FLOAT, t.Type);
  EXPECT_EQ(s.rows, t.Rows);
  EXPECT_EQ(s.columns, t.Columns);
  EXPECT_EQ(0u, t.Elements);
  EXPECT_STREQ(s.type, t.Name);
}

// One register per column, each holding the column's rows.
void ExpectBufferLayout(ID3D11ShaderReflection *r, const SShape &s,
                        bool member) {
  // Every column but the last fills a whole register: float1x4 takes 3*16+4 = 52 bytes, float4x1
  // takes 0+16 = 16.
  const UINT size = (s.columns - 1) * 16 + s.rows * 4;
  ID3D11ShaderReflectionConstantBuffer *cb =
      r->GetConstantBufferByName("ConstantBuffer");
  D3D11_SHADER_VARIABLE_DESC m{}, after{};
  ASSERT_EQ(S_OK, cb->GetVariableByName("M")->GetDesc(&m));
  ASSERT_EQ(S_OK, cb->GetVariableByName("After")->GetDesc(&after));
  EXPECT_EQ(16u, m.StartOffset);
  EXPECT_EQ(size, m.Size);
  // For int3x1 the matrix ends at 16+12 = 28 and a float still fits in that register. For float4x1
  // it ends at 32, where the next register begins.
  EXPECT_EQ(FloatAfter(16 + size), after.StartOffset);
  D3D11_SHADER_BUFFER_DESC b{};
  ASSERT_EQ(S_OK, cb->GetDesc(&b));
  // The buffer size is a whole number of registers: with After at 32, 36 bytes round up to 48.
  EXPECT_EQ(RoundUp(after.StartOffset + 4), b.Size);
  ExpectMatrixType(cb->GetVariableByName("M")->GetType(), s);
  if (!member)
    return;
  ID3D11ShaderReflectionType *wrap =
      r->GetConstantBufferByName("Wrapped")->GetVariableByName("L")->GetType();
  ExpectMatrixType(wrap->GetMemberTypeByName("Member"), s);
  D3D11_SHADER_TYPE_DESC tail{};
  ASSERT_EQ(S_OK, wrap->GetMemberTypeByName("Tail")->GetDesc(&tail));
  // Member offsets count from the start of the structure, so there is no 16 to add: Tail is at 52
  // after a float1x4 and at 16 after a float4x1.
  EXPECT_EQ(FloatAfter(size), tail.Offset);
}

struct SCase {
  SShape shape;
  SConstruct construct;
  bool vertex;
};

// gtest needs names that are unique and free of punctuation; this gives, for example,
// Mul_float4x1_vs.
std::string CaseName(const ::testing::TestParamInfo<SCase> &info) {
  return std::string(info.param.construct.name) + "_" + info.param.shape.type +
         (info.param.vertex ? "_vs" : "_ps");
}

void PrintTo(const SCase &c, std::ostream *os) {
  *os << c.construct.name << " " << c.shape.type;
}

// Six shapes, eleven constructs and two stages make 132 cases.
std::vector<SCase> Cases() {
  std::vector<SCase> cases;
  for (const SShape &shape : kShapes)
    for (const SConstruct &construct : Constructs())
      for (bool vertex : {true, false})
        cases.push_back({shape, construct, vertex});
  return cases;
}

class ThinMatrixCompile : public ::testing::TestWithParam<SCase> {};

TEST_P(ThinMatrixCompile, CompilesWithHlslRegisters) {
  const SCase &c = GetParam();
  const std::string body = c.construct.body(c.shape) + "\n";
  const std::string text =
      c.vertex ? VertexProgram(c.shape, body) : PixelProgram(c.shape, body);
  const hlsltest::Compiled compiled =
      hlsltest::Compile(text, c.vertex ? "vs_5_0" : "ps_5_0");
  ASSERT_EQ(S_OK, compiled.hr) << compiled.messages << "\n" << text;
  const auto reflection = hlsltest::Reflect(compiled.code);
  ASSERT_TRUE(reflection);
  // D is an output of the vertex program and an input of the pixel program, hence the negation.
  ExpectRows(reflection.Get(), c.shape, !c.vertex);
  ExpectBufferLayout(reflection.Get(), c.shape,
                     std::string(c.construct.name) == "StructureMember");
}

INSTANTIATE_TEST_SUITE_P(Constructs, ThinMatrixCompile,
                         ::testing::ValuesIn(Cases()), CaseName);

// The rows of a one-column matrix in a signature take the registers of as
// many one-component vectors; a one-row matrix those of one vector.
TEST(ThinMatrixSignature, MatchesTheEquivalentVectors) {
  // A covers TEXCOORD0 to TEXCOORD2 with its three rows, so B has to start at TEXCOORD3 to avoid a
  // clash.
  const char *matrices =
      "void Main(float4 P:POSITION0,out float3x1 A:TEXCOORD0,"
      "out float1x3 B:TEXCOORD3,out float4 "
      "O:SV_POSITION){A=P.xyz;B=P.xyz;O=P;}";
  const char *vectors =
      "void Main(float4 P:POSITION0,out float A0:TEXCOORD0,"
      "out float A1:TEXCOORD1,out float A2:TEXCOORD2,out float3 B:TEXCOORD3,"
      "out float4 O:SV_POSITION){A0=P.x;A1=P.y;A2=P.z;B=P.xyz;O=P;}";
  const auto m = hlsltest::Reflect(hlsltest::Compile(matrices, "vs_5_0").code);
  const auto v = hlsltest::Reflect(hlsltest::Compile(vectors, "vs_5_0").code);
  ASSERT_TRUE(m && v);
  D3D11_SHADER_DESC md{}, vd{};
  ASSERT_EQ(S_OK, m->GetDesc(&md));
  ASSERT_EQ(S_OK, v->GetDesc(&vd));
  // Five entries are expected on both sides: three rows of A, then B and O. The loop pairs them by
  // index, so their order has to agree as well.
  ASSERT_EQ(vd.OutputParameters, md.OutputParameters);
  for (UINT i = 0; i < vd.OutputParameters; ++i) {
    D3D11_SIGNATURE_PARAMETER_DESC a{}, b{};
    ASSERT_EQ(S_OK, m->GetOutputParameterDesc(i, &a));
    ASSERT_EQ(S_OK, v->GetOutputParameterDesc(i, &b));
    EXPECT_STREQ(b.SemanticName, a.SemanticName);
    EXPECT_EQ(b.SemanticIndex, a.SemanticIndex);
    EXPECT_EQ(b.Register, a.Register);
    EXPECT_EQ(b.Mask, a.Mask);
  }
}

// What cannot be translated fails with a message naming it and its line.
TEST(ThinMatrixCompileErrors, NameTheConstructAndLine) {
  // a*2 is an expression rather than a declared name, and the mul that uses it stands on the third
  // line of the text, which the message has to report.
  const char *text = "float4 Main(float4 P:POSITION0):SV_POSITION{\n"
                     "float2x1 a=P.xy;float1x2 b=P.zw;\n"
                     "float2x2 m=mul(a*2,b);return float4(m[0],m[1]);}\n";
  const hlsltest::Compiled c = hlsltest::Compile(text, "vs_5_0");
  EXPECT_EQ(E_FAIL, c.hr);
  EXPECT_NE(std::string::npos, c.messages.find("(3,1): error: mul"))
      << c.messages;
}

} // namespace

namespace {

// The main text is rewritten before the include texts are read: it may use
// their matrices whole, and their subscripts fail with a message there.
TEST(ThinMatrixIncludes, MainTextUsesOfIncludedMatrices) {
  hlsltest::RecordingInclude include;
  // Pick subscripts M and Column() inside the text that declares them, which has to work; the
  // second program below does the same from outside.
  include.files = {{"lib.hlsl",
                    "cbuffer C{float Pad;float1x3 M;};\n"
                    "float3x1 Column(){return float3x1(1,2,3);}\n"
                    "float Pick(){return M[0][2]+Column()[1][0];}\n"}};
  const hlsltest::Compiled whole = hlsltest::Compile(
      "#include \"lib.hlsl\"\nfloat4 Main(float4 P:POSITION0):"
      "SV_POSITION{float3 c=Column();return P*Pick()+c.x;}\n",
      "vs_5_0", nullptr, &include);
  ASSERT_EQ(S_OK, whole.hr) << whole.messages;
  const auto reflection = hlsltest::Reflect(whole.code);
  ASSERT_TRUE(reflection);
  D3D11_SHADER_VARIABLE_DESC m{};
  ASSERT_EQ(
      S_OK,
      reflection->GetConstantBufferByName("C")->GetVariableByName("M")->GetDesc(
          &m));
  EXPECT_EQ(16u, m.StartOffset);
  // Three columns: two full registers and one float, 2*16+4 = 36.
  EXPECT_EQ(36u, m.Size);

  const hlsltest::Compiled indexed = hlsltest::Compile(
      "#include \"lib.hlsl\"\nfloat4 Main(float4 P:POSITION0):"
      "SV_POSITION{\nreturn P*Column()[1][0];}\n",
      "vs_5_0", nullptr, &include);
  EXPECT_EQ(E_FAIL, indexed.hr);
  EXPECT_NE(std::string::npos,
            indexed.messages.find("memory(3,24): error: Column is a matrix "
                                  "with one row or one column declared in "
                                  "another text"))
      << indexed.messages;
}

} // namespace
