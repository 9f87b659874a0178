// ThinMatrixComputeTest.cpp: the values that programs with matrices of one
// row or one column compute, run as compute shaders on the OpenGL
// executor.
#include "tests/platform/GlTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using d3dtest::TextureDesc;
using gltest::Ref;

// Wraps a few HLSL statements into a compute shader, runs it on one thread and compares the floats
// it wrote with expected ones. Program supplies the output texture and the OUT macro, and Run
// compiles the text, binds a texture with one texel per value, dispatches and reads it back. The
// parameterized suite passes its table through both, while the constant-buffer test puts its own
// declarations in front of Program's text and hands Run a buffer. Comparisons are exact, so the
// expected values must be ones that a float holds without rounding.
struct SComputeCase {
  const char *name;
  const char *statements; // writing OUT(0), OUT(1), ...
  // Its size is also the number of texels Run creates and reads, so the statements should write
  // OUT(0) up to OUT(size-1).
  std::vector<float> expected;
};

void PrintTo(const SComputeCase &c, std::ostream *os) { *os << c.name; }

// OUT(i) is texel i of the single row of the texture at u0. Declarations such as a cbuffer can be
// put before the returned text, since it begins at file scope.
std::string Program(const char *statements) {
  return std::string("RWTexture2D<float> Out:register(u0);\n"
                     "#define OUT(i) Out[uint2(i,0)]\n"
                     "[numthreads(1,1,1)]\nvoid Main(){\n") +
         statements + "\n}\n";
}

// Carries no test parameter, so that the plain TEST_F below can use Run as well as the
// parameterized suite.
class ThinMatrixComputeBase : public gltest::GlTest {
protected:
  void SetUp() override {
    // The base fixture is set up before the device is created, as this override replaces the
    // base's SetUp.
    GlTest::SetUp();
    CreateGlDevice(16, 16);
  }

  // Runs the program on one thread with `constants` in b0 (when given) and
  // gives the first `count` values it wrote.
  std::vector<float> Run(const std::string &text, UINT count,
                         ID3D11Buffer *constants = nullptr) {
    Ref<ID3D11ComputeShader> shader = ComputeShader(text);
    // ASSERT macros cannot be used in a function that returns a value, so a failed compilation is
    // recorded here and an empty result is returned, which then also differs from the expected
    // values.
    EXPECT_TRUE(shader) << text;
    if (!shader)
      return {};
    // One texel per value in one row, matching the uint2(i,0) of the OUT macro.
    Ref<ID3D11Texture2D> output = Texture2D(TextureDesc(
        count, 1, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_UNORDERED_ACCESS));
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
    desc.Format = DXGI_FORMAT_R32_FLOAT;
    desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
    Ref<ID3D11UnorderedAccessView> view;
    EXPECT_EQ(S_OK, m_device->CreateUnorderedAccessView(output.Get(), &desc,
                                                        view.Out()));
    ID3D11UnorderedAccessView *views[] = {view.Get()};
    m_context->CSSetShader(shader.Get(), nullptr, 0);
    // Slot 0 is the u0 that Program declares.
    m_context->CSSetUnorderedAccessViews(0, 1, views, nullptr);
    if (constants)
      m_context->CSSetConstantBuffers(0, 1, &constants);
    // With numthreads(1,1,1), one group means that Main runs exactly once.
    m_context->Dispatch(1, 1, 1);
    // The output is taken off the context before its contents are read back.
    views[0] = nullptr;
    m_context->CSSetUnorderedAccessViews(0, 1, views, nullptr);
    const std::vector<float> rgba = ReadFloats(output.Get());
    // ReadFloats is expected to give four floats per texel, although the texture's format has one
    // channel.
    EXPECT_EQ(4u * count, rgba.size());
    std::vector<float> values;
    // The second condition keeps the loop inside rgba when the size check above has failed, since
    // EXPECT does not stop the function. Value i is the first float of its texel: value 2 is
    // rgba[8].
    for (UINT i = 0; i < count && 4 * i < rgba.size(); ++i)
      values.push_back(rgba[4 * i]);
    return values;
  }
};

// Adds the parameter to the shared base through WithParamInterface, because the base already
// derives from a fixture.
class ThinMatrixCompute : public ThinMatrixComputeBase,
                          public ::testing::WithParamInterface<SComputeCase> {};

TEST_P(ThinMatrixCompute, ComputesHlslsValues) {
  const SComputeCase &c = GetParam();
  const std::string text = Program(c.statements);
  // The program text is printed on a mismatch, so a failing case can be read without looking up
  // the wrapper.
  EXPECT_EQ(c.expected, Run(text, static_cast<UINT>(c.expected.size())))
      << text;
}

// Matrices of one row or one column read from a constant buffer at the
// offsets HLSL gives them: one register per column (per row when
// row_major), each holding the column's rows.
TEST_F(ThinMatrixComputeBase, ReadsConstantBuffersAtHlslOffsets) {
  // Register by register: Pad | R00 | R01 | R02 | K | W | T Tail | L.M00 |
  // L.M01 | L.M02 L.N.
  const std::string text =
      "struct S{float1x3 M;float N;};\n"
      "cbuffer C:register(b0){float Pad;float1x3 R;float3x1 K;"
      "row_major float1x3 W;float2x1 T;float Tail;S L;};\n" +
      Program("OUT(0)=R._m01;OUT(1)=R[0][2];OUT(2)=dot(R[0],float3(1,1,1));"
              "OUT(3)=K[2];OUT(4)=K._m10;OUT(5)=W[0][1];OUT(6)=T._m10;"
              "OUT(7)=Tail;OUT(8)=mul(R,K);OUT(9)=L.M._m02;OUT(10)=L.N;"
              "OUT(11)=L.M[0].y;OUT(12)=mul(L.M,K);");
  // Forty floats are the ten registers of the buffer. Each float holds its own index, so a value
  // read by the shader tells where it came from: 21 is register 5, component y.
  std::vector<float> data(40);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<float>(i);
  Ref<ID3D11Buffer> constants =
      Constants(data.data(), static_cast<UINT>(data.size() * sizeof(float)));
  // R starts at register 1 with one value per register, hence 4, 8 and 12, while K packs 16, 17
  // and 18 into register 4. W is row_major, so W[0][1] is 21, next to 20. Tail fits behind T at
  // 26. L starts at register 7, its M takes 28, 32 and 36, and N follows directly at 37.
  const std::vector<float> expected = {8,
                                       12,
                                       4 + 8 + 12,
                                       18,
                                       17,
                                       21,
                                       25,
                                       26,
                                       4 * 16 + 8 * 17 + 12 * 18,
                                       36,
                                       37,
                                       32,
                                       28 * 16 + 32 * 17 + 36 * 18};
  EXPECT_EQ(expected,
            Run(text, static_cast<UINT>(expected.size()), constants.Get()))
      << text;
}

// Expected values follow from the operands. ColumnTimesRow: (1,2) times (3,4,5) has 2*5 = 10 at
// _m12, 1*4 = 4 at _m01 and 2*3 = 6 at [1][0]. MatrixTimesColumn: 1*5+2*6 = 17 and 3*5+4*6 = 39.
// ArithmeticAndAssignment: c becomes (10,12), so 10+12*10 = 130. FloatMatrixTimesIntegerColumn:
// 1.5+2+3*2 = 9.5, a result that would be lost if 1.5 were cut to an integer. In ElementSwizzles
// _m20 counts from zero and _21 from one, so they name the third and the second value.
INSTANTIATE_TEST_SUITE_P(
    Constructs, ThinMatrixCompute,
    ::testing::Values(
        SComputeCase{"RowTimesColumn",
                     "OUT(0)=mul(float1x3(1,2,3),float3x1(4,5,6));",
                     {32}},
        SComputeCase{"ElementSwizzles",
                     "float3x1 m=float3x1(7,8,9);OUT(0)=m._m20;OUT(1)=m._21;",
                     {9, 8}},
        SComputeCase{"ColumnSubscripts",
                     "float3x1 m=float3x1(7,8,9);OUT(0)=m[1];OUT(1)=m[2][0];",
                     {8, 9}},
        SComputeCase{"RowSubscripts",
                     "float1x3 r=float1x3(1,2,3);float3 v=r[0];"
                     "OUT(0)=r[0][2];OUT(1)=v.y;",
                     {3, 2}},
        SComputeCase{"Transpose",
                     "float1x3 t=transpose(float3x1(1,2,3));OUT(0)=t._m02;"
                     "OUT(1)=transpose(t)._m10;",
                     {3, 2}},
        SComputeCase{"ColumnTimesRow",
                     "float2x3 o=mul(float2x1(1,2),float1x3(3,4,5));"
                     "OUT(0)=o._m12;OUT(1)=o._m01;OUT(2)=o[1][0];",
                     {10, 4, 6}},
        SComputeCase{"MatrixTimesColumn",
                     "float2x1 c=mul(float2x2(1,2,3,4),float2x1(5,6));"
                     "OUT(0)=c[0];OUT(1)=c._m10;",
                     {17, 39}},
        SComputeCase{"RowTimesMatrix",
                     "float1x2 r=mul(float1x2(5,6),float2x2(1,2,3,4));"
                     "OUT(0)=r._m00;OUT(1)=r[0][1];",
                     {23, 34}},
        SComputeCase{"VectorTimesColumn",
                     "OUT(0)=mul(float3(1,2,3),float3x1(4,5,6));",
                     {32}},
        SComputeCase{
            "MultipleSwizzles",
            "float2 w=float4x1(1,2,3,4)._m30_m10;OUT(0)=w.x;OUT(1)=w.y;",
            {4, 2}},
        SComputeCase{"ArithmeticAndAssignment",
                     "float1x1 s=float1x1(3)*2+1;OUT(0)=s._m00;"
                     "float2x1 c;c[0]=5;c._m10=6;c*=2;OUT(1)=c[0]+c[1][0]*10;",
                     {7, 130}},
        SComputeCase{
            "IntegerColumn", "int3x1 i=int3x1(1,2,3);OUT(0)=i[2]+i._m00;", {4}},
        // glslang multiplies no integer matrices: these go through
        // helpers.
        SComputeCase{"IntegerMatrixTimesColumn",
                     "int2x1 c=mul(int2x3(1,2,3,4,5,6),int3x1(1,1,2));"
                     "OUT(0)=c[0];OUT(1)=c._m10;OUT(2)=mul(int3(1,2,3),"
                     "int3x1(1,1,2));",
                     {9, 21, 9}},
        SComputeCase{"IntegerRowTimesMatrix",
                     "uint1x3 r=mul(uint1x2(1,2),uint2x3(1,2,3,4,5,6));"
                     "OUT(0)=r._m00;OUT(1)=r[0][1];OUT(2)=r._13;",
                     {9, 12, 15}},
        // With a floating-point operand the values are multiplied as
        // floating-point values.
        SComputeCase{"FloatMatrixTimesIntegerColumn",
                     "float2x1 c=mul(float2x3(1.5,2,3,4,5,6),int3x1(1,1,2));"
                     "OUT(0)=c[0];OUT(1)=c[1];",
                     {9.5f, 21}},
        SComputeCase{"ArraysOfMatrices",
                     "float3x1 a[2];a[0]=float3x1(1,2,3);a[1]=float3x1(4,5,6);"
                     "OUT(0)=a[1][2][0];OUT(1)=a[0]._m10;float1x2 b[2];"
                     "b[1]=float1x2(7,8);OUT(2)=b[1][0][1];float2 r=b[1][0];"
                     "OUT(3)=r.x;",
                     {6, 2, 8, 7}},
        SComputeCase{"StructureMembers",
                     "struct P{float3x1 N;float1x2 R;};P p;"
                     "p.N=float3x1(1,2,3);p.R=float1x2(4,5);OUT(0)=p.N[2][0];"
                     "OUT(1)=p.R[0][1];OUT(2)=p.N._m10;",
                     {3, 5, 2}},
        SComputeCase{"HalfAndBoolForms",
                     "half2x1 h=half2x1(1.5,2);OUT(0)=h[1]+h._m00;"
                     "bool1x2 b=bool1x2(true,false);OUT(1)=b[0][1]?3:4;",
                     {3.5f, 4}},
        SComputeCase{"ConstructorsFromVectors",
                     "float1x4 r=float1x4(float4(1,2,3,4));OUT(0)=r._m03;"
                     "float4x1 c=(float4x1)float4(5,6,7,8);OUT(1)=c._m30;",
                     {4, 8}}));

} // namespace
