// ThinMatrixRewriterTest.cpp: matrices with one row or one column
// rewritten as vectors, their uses, registers and signatures; and random
// token mixes that must neither crash nor hang the rewriters.
#include "platform/src/hlsl/ThinMatrixRewriter.h"

#include "platform/src/hlsl/SourceRewriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using platform::hlsl::RewriteThinMatrices;
using platform::hlsl::ThinMatrixDeclaration;

namespace {

// Feeds short HLSL texts to the rewriter and compares what comes back: the new text, the errors
// with their lines, and the declarations it reports. One table pairs inputs with the exact text
// expected, and a second pairs inputs with the one error they must cause. Separate tests cover the
// reported shapes, text that has to stay as it is, and FindForeignThinUses, which looks for uses
// of names declared in another text. The last test chains the rewriters on random tokens, passing
// the output of RewriteThinMatrices to RewriteHlslSource.
struct ThinCase {
  const char *name;
  const char *input;
  // Compared character by character, so spacing counts too: text that the rewriter generates
  // itself has to be written here exactly as it emits it.
  const char *expected;
};

// Lets gtest show a failing case by its name instead of the bytes of the structure.
void PrintTo(const ThinCase &c, std::ostream *os) { *os << c.name; }

class ThinRewrite : public ::testing::TestWithParam<ThinCase> {};

TEST_P(ThinRewrite, RewritesTheConstruct) {
  // "Main" names the entry point, which is treated apart from other functions. Its uniform
  // float1x3 C becomes float C[3], while the same parameter of G becomes float3 C. A one-column
  // matrix in its signature renames it to Main_gvThin and adds a new Main that carries one scalar
  // per row: float3x1 D:TEXCOORD2 turns into three floats at TEXCOORD2, TEXCOORD3 and TEXCOORD4.
  const auto result = RewriteThinMatrices(GetParam().input, "Main");
  // The streamed part is evaluated just when the expectation fails, and then errors has a first
  // entry.
  EXPECT_TRUE(result.errors.empty()) << result.errors.front().second;
  EXPECT_EQ(GetParam().expected, result.text);
}

// In a constant buffer the shape decides the array, because HLSL starts each array element in a
// new register. float3x1 A has one column and becomes float3 A[1], so A[1] turns into A[0][1].
// float1x3 B has three columns and becomes float B[3], so B[0][2] turns into B[2], and a use of
// the whole B has to gather float3(B[0],B[1],B[2]). Outside constant buffers both are a plain
// float3, where A[1] stays as it is and a[0][2] of a row becomes a[2].
INSTANTIATE_TEST_SUITE_P(
    Cases, ThinRewrite,
    ::testing::Values(
        // Types become the vector or scalar of their values.
        ThinCase{"Declarations",
                 "void F(){float3x1 a;float1x3 b;int1x1 c;half2x1 d,e;}",
                 "void F(){float3 a;float3 b;int c;half2 d,e;}"},
        ThinCase{"ConstructorsAndCasts",
                 "void F(){float3x1 a=float3x1(1,2,3);b=(float1x2)c;}",
                 "void F(){float3 a=float3(1,2,3);b=(float2)c;}"},
        ThinCase{"Untouched", "float3x3 m;float4 v=m._m00_m11;float1 x;",
                 "float3x3 m;float4 v=m._m00_m11;float1 x;"},
        // Rows of a one-column matrix are its values; the row of a one-row
        // matrix is all of it.
        ThinCase{"ColumnSubscripts",
                 "void F(){float3x1 a;a[1]=a[2][0]+a._m20+a._31;}",
                 "void F(){float3 a;a[1]=a[2]+a.z+a.z;}"},
        ThinCase{"RowSubscripts",
                 "void F(){float1x3 a;float3 r=a[0];a[0][2]=a._m01+a._12;}",
                 "void F(){float3 a;float3 r=a;a[2]=a.y+a.y;}"},
        ThinCase{"ScalarSubscripts",
                 "void F(){float1x1 a;a[0][0]=a[0]+a._m00;}",
                 "void F(){float a;a=a+a.x;}"},
        ThinCase{"MultipleSwizzles",
                 "void F(){float4x1 a;float1x2 b;float2 c=a._m30_m00;"
                 "float2 d=b._m01_m00.y;}",
                 "void F(){float4 a;float2 b;float2 c=a.wx;float2 d=b.yx.y;}"},
        // Parameters, and names that another declaration hides.
        ThinCase{"ParametersAndScopes",
                 "void F(float2x1 p){p[1]=0;}void G(float2 p){p[1]=0;}"
                 "void H(){float2x1 q;{float3 q;q[0]=1;}q[0][0]=1;}",
                 "void F(float2 p){p[1]=0;}void G(float2 p){p[1]=0;}"
                 "void H(){float2 q;{float3 q;q[0]=1;}q[0]=1;}"},
        // Functions that return such a matrix, and constructors, indexed.
        ThinCase{"CallResults",
                 "float1x3 F(){return float1x3(1,2,3);}"
                 "void G(){float3 a=F()[0];float b=float3x1(1,2,3)[1][0];}",
                 "float3 F(){return float3(1,2,3);}"
                 "void G(){float3 a=F();float b=float3(1,2,3)[1];}"},
        // A column times a row is their outer product.
        ThinCase{"OuterProduct",
                 "void F(){float2x1 a;float1x3 b;float2x3 m=mul(a,b);"
                 "float d=mul(b,transpose(b));}",
                 "float2x3 gvThinOuter(float2 a,float3 b){return "
                 "float2x3(a[0]*b,a[1]*b);}void F(){float2 a;float3 b;"
                 "float2x3 m=gvThinOuter(a,b);float d=mul(b,(b));}"},
        ThinCase{"Transpose", "void F(){float3x1 a;float1x3 b=transpose(a);}",
                 "void F(){float3 a;float3 b=(a);}"},
        // Constant buffers: one register per column (per row when
        // row_major).
        ThinCase{"ConstantBuffer",
                 "cbuffer C{float3x1 A;float1x3 B;row_major float1x3 R;"
                 "float1x1 S;};float4 F(){return float4(A[1]+B[0][2]+R._m01,"
                 "B._m00_m02,S);}",
                 "cbuffer C{float3 A[1];float B[3];row_major float3 R[1];"
                 "float S[1];};float4 F(){return float4(A[0][1]+B[2]+R[0].y,"
                 "float2(B[0],B[2]),S[0]);}"},
        ThinCase{"WholeRowOfElements",
                 "cbuffer C{float1x3 B;};float3 F(){return B+B[0];}",
                 "cbuffer C{float B[3];};float3 F(){return "
                 "float3(B[0],B[1],B[2])+float3(B[0],B[1],B[2]);}"},
        ThinCase{"LooseUniformAndStatic",
                 "float2x1 U;static float2x1 V;float F(){return U[1]+V[1];}",
                 "float2 U[1];static float2 V;float F(){return U[0][1]+V[1];}"},
        // Structure members, in and out of constant buffers.
        ThinCase{"Members",
                 "struct S{float1x3 M;float T;};struct P{float3x1 N;};"
                 "cbuffer C{S L;};float F(P p){return L.M[0][1]+L.M._m02+"
                 "p.N[2][0];}",
                 "struct S{float M[3];float T;};struct P{float3 N;};"
                 "cbuffer C{S L;};float F(P p){return L.M[1]+L.M[2]+"
                 "p.N[2];}"},
        // A member held one value per register is gathered through the
        // structure it belongs to, keeping the line breaks it spans.
        ThinCase{"WholeMemberOfElements",
                 "struct S{float1x3 M;};cbuffer C{S L[2];};float3 F(){return "
                 "L[1].M+L[0]\n.M[0];}",
                 "struct S{float M[3];};cbuffer C{S L[2];};float3 F(){return "
                 "float3(L[1].M[0],L[1].M[1],L[1].M[2])+"
                 "float3(L[0].M[0],L[0].M[1],L[0].M[2])\n;}"},
        // A macro that constructs one value, as the engine writes
        // constants, is used like the value.
        ThinCase{
            "ConstructingMacro",
            "#define E float1x3(1,2,3)\n#define K 2\nvoid F(){float3 a=E[0];"
            "float b=E._m02+E[0][1]*K;float3x1 c=transpose(E);}",
            "#define E float3(1,2,3)\n#define K 2\nvoid F(){float3 a=E;"
            "float b=E.z+E[1]*K;float3 c=(E);}"},
        // A uniform parameter of the entry point lies in a constant buffer.
        ThinCase{"UniformParameters",
                 "float4 Main(uniform float1x3 C,uniform float3x1 D,"
                 "float4 p:POSITION0):SV_POSITION{return p*C[0][1]+D[2];}"
                 "float G(uniform float1x3 C){return C[0][1];}",
                 "float4 Main(uniform float C[3],uniform float3 D[1],"
                 "float4 p:POSITION0):SV_POSITION{return p*C[1]+D[0][2];}"
                 "float G(uniform float3 C){return C[1];}"},
        // A one-column matrix in the entry point's signature takes one
        // register per row: the entry point passes the rows one by one.
        ThinCase{"EntryPointRows",
                 "void Main(float4 p:POSITION0,out float3x1 D:TEXCOORD2,"
                 "out float4 o:SV_POSITION){D=float3x1(p.xyz);o=p;}",
                 "void Main_gvThin(float4 p:POSITION0,out float3 D:TEXCOORD2,"
                 "out float4 o:SV_POSITION){D=float3(p.xyz);o=p;}\n"
                 "void Main(float4 p : POSITION0,out float D_gvRow0:TEXCOORD2,"
                 "out float D_gvRow1:TEXCOORD3,out float D_gvRow2:TEXCOORD4,"
                 "out float4 o : SV_POSITION){float3 D;Main_gvThin(p,D,o);"
                 "D_gvRow0=D[0];D_gvRow1=D[1];D_gvRow2=D[2];}\n"},
        ThinCase{
            "EntryPointInputs",
            "float4 Main(float1x2 r:TEXCOORD0,float2x1 c:COLOR):SV_TARGET"
            "{return float4(r,c);}",
            "float4 Main_gvThin(float2 r:TEXCOORD0,float2 c:COLOR):"
            "SV_TARGET{return float4(r,c);}\n"
            "float4 Main(float2 r : TEXCOORD0,float c_gvRow0:COLOR0,"
            "float c_gvRow1:COLOR1):SV_TARGET{float2 c;c=float2(c_gvRow0,"
            "c_gvRow1);float4 gvResult=Main_gvThin(r,c);return gvResult;}\n"}));

// An input the rewriter has to refuse, with the place and a part of the message it reports.
struct ThinError {
  const char *name;
  const char *input;
  int line;
  const char *fragment; // of the message
};

void PrintTo(const ThinError &c, std::ostream *os) { *os << c.name; }

class ThinRewriteError : public ::testing::TestWithParam<ThinError> {};

// Runs with the same entry point name as the cases above, which matters to the inputs that declare
// a Main with a matrix in its signature.
TEST_P(ThinRewriteError, NamesTheConstructAndItsLine) {
  const auto result = RewriteThinMatrices(GetParam().input, "Main");
  // Exactly one error is wanted: a second report for the same construct fails the case too. ASSERT
  // stops here because the lines below read errors[0].
  ASSERT_EQ(1u, result.errors.size()) << result.text;
  // An error is a pair of line and message.
  EXPECT_EQ(GetParam().line, result.errors[0].first);
  EXPECT_NE(std::string::npos,
            result.errors[0].second.find(GetParam().fragment))
      << result.errors[0].second;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThinRewriteError,
    ::testing::Values(
        ThinError{"UnknownShapeInMul",
                  "void F(){\nfloat2x1 a;float1x2 b;\nfloat2x2 m=mul(a*2,b);}",
                  3, "mul"},
        ThinError{"UnknownShapeInTranspose",
                  "void F(){float2x1 a;\nfloat1x2 b=transpose(a+a);}", 2,
                  "transpose"},
        ThinError{"MissingElement", "void F(){float2x1 a;\nfloat b=a._m01;}", 2,
                  "has no element _m01"},
        ThinError{"SystemValueRows",
                  "void Main(\nout float2x1 D:SV_POSITION){}", 2,
                  "needs a semantic"},
        ThinError{"ReturnedColumn", "float2x1 Main():TEXCOORD0{return 0;}", 1,
                  "returns the one-column matrix"},
        ThinError{"StructureInSignature",
                  "struct V{float3x1 N;};\nvoid Main(out V v){}", 2,
                  "one-column matrix member N"},
        ThinError{"ArrayOfElements", "cbuffer C{\nfloat1x3 A[2];};", 2,
                  "array A"},
        ThinError{"AmbiguousMember",
                  "struct A{float1x3 M;};struct B{float4 M;};\n"
                  "float F(A a){return a.M[0][0];}",
                  2, "member M"},
        ThinError{"WholeMemberThroughACall",
                  "struct S{float1x3 M;};cbuffer C{S L[2];};int I();\n"
                  "float3 F(){return L[I()].M;}",
                  2, "member M"},
        ThinError{"FunctionLikeMacro", "#define P(x) float3x1(x,x,x)\n", 1,
                  "the macro P"},
        ThinError{"TypeMacro", "\n\n#define T float3x1\n", 3, "the macro T"},
        ThinError{"Typedef", "\ntypedef float2x1 T;", 2, "typedef"},
        ThinError{"PackPragma",
                  "#pragma pack_matrix(row_major)\ncbuffer C{float1x3 A;};", 2,
                  "pack_matrix"},
        ThinError{"TemplateForm", "\nmatrix<float,1,3> m;float3x1 n;", 2,
                  "matrix<float,1,3>"}));

TEST(ThinMatrixRewriter, ReportsWhatTheReflectionShows) {
  // The input has a row_major matrix, an array, a structure member and a loose uniform. The entry
  // point name is empty, as the text has no function.
  const auto result = RewriteThinMatrices(
      "struct S{float1x3 M;float T;};"
      "cbuffer C{row_major float3x1 A;float2x1 B[2];S L;};float2x1 U;",
      "");
  ASSERT_TRUE(result.errors.empty());
  const auto &d = result.declarations;
  // The four are A, B, S.M and U. The variable L gets no entry of its own: its matrix is found
  // under the structure.
  ASSERT_EQ(4u, d.size());
  // The shape is the one written in the source, although the rewritten text no longer shows it.
  // at() throws for a name that is absent, which gtest reports as a failure.
  EXPECT_EQ(3u, d.at("A").rows);
  // row_major has to be kept here, as a vector type has no such modifier.
  EXPECT_TRUE(d.at("A").rowMajor);
  EXPECT_EQ(2u, d.at("B").rows);
  EXPECT_TRUE(d.at("B").array);
  // A member is keyed by the structure's name, not by a variable of that type: S.M rather than
  // L.M.
  EXPECT_EQ(3u, d.at("S.M").columns);
  EXPECT_EQ(2u, d.at("U").rows);
}

TEST(ThinMatrixRewriter, KeepsLinesAndLeavesOtherTextAlone) {
  // The type name appears in code, in a comment and in a string literal. Just the first may
  // change, and the line breaks have to survive so that later messages keep their line numbers.
  const std::string text = "static float3x1 a;\n// float1x3 in a "
                           "comment\nfloat4 b;\n\"float1x3\";\n";
  const auto result = RewriteThinMatrices(text, "Main");
  EXPECT_EQ("static float3 a;\n// float1x3 in a comment\nfloat4 b;\n"
            "\"float1x3\";\n",
            result.text);
  // A text without thin matrices comes back unchanged, including the subscript m[0], which has the
  // same form as one that would be rewritten.
  const std::string plain = "float4x4 m; float4 Main():SV_TARGET{return m[0];}";
  EXPECT_EQ(plain, RewriteThinMatrices(plain, "Main").text);
}

// Names another text declared: the uses whose meaning depends on the
// shape are found, with their lines; whole uses are not.
TEST(ThinMatrixRewriter, FindsShapeDependentUsesOfForeignNames) {
  const std::string text = "float3 a=F();float b=F()[1];\n"
                           "float c=M._m01+s.N[0];float3 d=s.N+M;\n"
                           "float4x4 e=mul(G,x);float f=s.M[0];\n";
  // The first list holds free names such as functions and variables, the second holds structure
  // members. A name counts just in the role it was listed for.
  const auto uses =
      platform::hlsl::FindForeignThinUses(text, {"F", "M", "G"}, {"N"});
  std::vector<int> lines;
  for (const auto &[line, message] : uses)
    lines.push_back(line);
  EXPECT_EQ((std::vector<int>{1, 2, 2, 3}), lines);
  // Stops the test before uses[0] is read from an empty result.
  ASSERT_FALSE(uses.empty());
  // A position of 0 means that the message begins with this text, so it names the construct first.
  EXPECT_EQ(0u, uses[0].second.find("F is a matrix"));
}

// Random mixes of the constructs' tokens, at most 80 tokens each, go
// through both rewriters without a crash and in bounded time.
TEST(ThinMatrixRewriter, RandomTokenMixesNeitherCrashNorHang) {
  // Whole constructs and loose pieces are mixed on purpose: unpaired brackets, a bare "#",
  // "define" without a name. The line break is a word as well, so a directive can end in the
  // middle of a sample.
  const std::vector<std::string> words = {
      "float3x1",  "float1x3", "float1x1", "int2x1",    "mul",
      "transpose", "(",        ")",        "[",         "]",
      "{",         "}",        ";",        ",",         ".",
      "_m00",      "_m10_m20", "_31",      "a",         "b",
      "Main",      "cbuffer",  "struct",   "S",         "row_major",
      "out",       "inout",    ":",        "TEXCOORD0", "SV_POSITION",
      "=",         "+",        "0",        "1",         "return",
      "void",      "float4",   "#",        "pragma",    "pack_matrix",
      "matrix",    "<",        ">",        "\n",        "static",
      "M",         "define",   "typedef",  "uniform",   "E",
      "->"};
  // A fixed seed makes the samples the same in each run. The standard fixes the output of mt19937,
  // and taking remainders avoids the distributions, whose results may differ between libraries, so
  // a failing sample can be repeated elsewhere.
  std::mt19937 random(12345);
  const auto start = std::chrono::steady_clock::now();
  for (int sample = 0; sample < 3000; ++sample) {
    // Gives 0 to 79 words. Zero is kept, so the empty text is tried too.
    const int length = static_cast<int>(random() % 80);
    std::string text;
    // The blank after each word keeps neighbours apart: without it "a" and "b" would merge into
    // the one name ab.
    for (int i = 0; i < length; ++i)
      text += words[random() % words.size()] + " ";
    // The errors are not looked at, since most mixes are not valid HLSL. The text is passed on to
    // the second rewriter whether or not there were any.
    const auto thin = RewriteThinMatrices(text, "Main");
    const std::string rewritten =
        platform::hlsl::RewriteHlslSource(thin.text, nullptr);
    // The result is dropped: what counts is that the call returns. The names in both lists also
    // occur among the words, so the search has something to find.
    platform::hlsl::FindForeignThinUses(text, {"a", "Main", "E"}, {"M", "b"});
    // A text that is not empty must not vanish on its way through both rewriters; an empty sample
    // may stay empty.
    EXPECT_FALSE(rewritten.empty() && !text.empty()) << text;
  }
  // The limit covers the whole loop, not one sample: 30 seconds for 3000 samples is 10
  // milliseconds each on average. steady_clock is used because changes to the system time do not
  // affect it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

} // namespace
