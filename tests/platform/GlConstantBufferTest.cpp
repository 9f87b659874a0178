// GlConstantBufferTest.cpp: constant buffers keep their HLSL packing on the
// OpenGL executor: the std140 layout and repacking runs of the reflected
// types, and a shader that copies each member of the packing rows out.
#include "tests/platform/GlTestSupport.h"

#include "platform/src/gl/Std140Layout.h"
#include "platform/src/hlsl/ConstantLayout.h"

namespace platform::gl {
// Checks that constants packed by HLSL's rules keep their values once moved to std140, first on
// the CPU and then through a shader. The plain tests describe members by hand, have them placed by
// the HLSL layout code, derive a std140 block from the result and compare its offsets and copy
// runs, or repack bytes with it. The device tests fill buffers at offsets worked out by hand,
// dispatch one thread that writes each member to a texel, and read the texels back. The printer
// sits in the namespace of SCopyRun because googletest finds it by argument-dependent lookup.
void PrintTo(const SCopyRun &r, std::ostream *os) {
  *os << "{" << r.source << " -> " << r.destination << ", " << r.bytes << "}";
}
} // namespace platform::gl

using namespace gltest;
using d3dtest::TextureDesc;
using platform::gl::SCopyRun;
using platform::hlsl::ScalarType;
using platform::hlsl::ShaderType;
using platform::hlsl::ShaderVariable;
using platform::hlsl::VariableClass;

namespace {

// Zero elements stands for a member that is no array. No offset is set here, since placing the
// members is left to the layout call in Buffer.
ShaderVariable Variable(const char *name, VariableClass kind,
                        std::uint32_t rows, std::uint32_t columns,
                        std::uint32_t elements = 0,
                        ScalarType scalar = ScalarType::Float) {
  ShaderVariable v;
  v.name = name;
  v.type.typeClass = kind;
  v.type.scalar = scalar;
  v.type.rows = rows;
  v.type.columns = columns;
  v.type.elements = elements;
  return v;
}

platform::hlsl::ConstantBufferInfo
Buffer(std::vector<ShaderVariable> variables) {
  platform::hlsl::ConstantBufferInfo info;
  info.variables = std::move(variables);
  // The layout has to work on info's own list: the parameter has been moved from by now.
  info.size = platform::hlsl::LayOutConstantBuffer(info.variables);
  return info;
}

TEST(Std140Layout, PackingRowsMoveToStd140Offsets) {
  const struct {
    const char *name;
    platform::hlsl::ConstantBufferInfo buffer;
    std::vector<std::uint32_t> offsets;
    std::vector<SCopyRun> runs;
  } cases[] = {
      {"float3x3 then float at 44",
       Buffer({Variable("M", VariableClass::MatrixColumns, 3, 3),
               Variable("F", VariableClass::Scalar, 1, 1)}),
       {0, 48},
       {{0, 0, 12}, {16, 16, 12}, {32, 32, 12}, {44, 48, 4}}},
      {"float[2] then float at 20",
       Buffer({Variable("A", VariableClass::Scalar, 1, 1, 2),
               Variable("G", VariableClass::Scalar, 1, 1)}),
       {0, 32},
       {{0, 0, 4}, {16, 16, 4}, {20, 32, 4}}},
      {"float then int",
       Buffer({Variable("X", VariableClass::Scalar, 1, 1),
               Variable("I", VariableClass::Scalar, 1, 1, 0, ScalarType::Int)}),
       {0, 4},
       {{0, 0, 8}}},
      {"float3 then float share a register",
       Buffer({Variable("V", VariableClass::Vector, 1, 3),
               Variable("W", VariableClass::Scalar, 1, 1)}),
       {0, 12},
       {{0, 0, 16}}},
      {"row-major float2x3 then float2",
       Buffer({Variable("R", VariableClass::MatrixRows, 2, 3),
               Variable("U", VariableClass::Vector, 1, 2)}),
       {0, 32},
       {{0, 0, 12}, {16, 16, 12}, {32, 32, 8}}},
  };
  for (const auto &c : cases) {
    const platform::gl::SStd140Block block =
        platform::gl::LayOutStd140Block(c.buffer);
    EXPECT_EQ(block.offsets, c.offsets) << c.name;
    EXPECT_EQ(block.runs, c.runs) << c.name;
    EXPECT_EQ(block.size % 16, 0u) << c.name;
  }
}

TEST(Std140Layout, ShortSourcesReadZeros) {
  const platform::gl::SStd140Block block = platform::gl::LayOutStd140Block(
      Buffer({Variable("A", VariableClass::Scalar, 1, 1, 2),
              Variable("G", VariableClass::Scalar, 1, 1)}));
  // The 18 bytes end inside A[1], which covers 16 to 19: two of its bytes exist and two must come
  // out as zero. The output starts as 0x11 so that a byte Repack skipped can't pass for a zero,
  // and it has kRepackSlack bytes beyond the block.
  std::vector<std::uint8_t> source(18, 0xAB),
      out(block.size + platform::gl::kRepackSlack, 0x11);
  platform::gl::Repack(block, source.data(), source.size(), out.data());
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(out[16], 0xAB);
  EXPECT_EQ(out[17], 0xAB);
  EXPECT_EQ(out[18], 0x00);
  EXPECT_EQ(out[32], 0x00); // G at 20, past the 18 bytes
}

// The register moves of whole buffers give every run's bytes, whatever
// they write into padding.
TEST(Std140Layout, RegisterMovesWriteEveryRun) {
  // In the first buffer F shifts from 44 to 48, which pushes the start of W from 48 to 64, so
  // later members move as well. In the second, the float2 array starts at 16 in both layouts.
  const platform::hlsl::ConstantBufferInfo buffers[] = {
      Buffer({Variable("M", VariableClass::MatrixColumns, 3, 3),
              Variable("F", VariableClass::Scalar, 1, 1),
              Variable("W", VariableClass::Scalar, 1, 1, 5),
              Variable("V", VariableClass::Vector, 1, 3),
              Variable("I", VariableClass::Scalar, 1, 1, 0, ScalarType::Int),
              Variable("R", VariableClass::MatrixRows, 4, 4)}),
      Buffer({Variable("X", VariableClass::Scalar, 1, 1),
              Variable("Y", VariableClass::Vector, 1, 2, 3)})};
  for (const auto &info : buffers) {
    const platform::gl::SStd140Block block =
        platform::gl::LayOutStd140Block(info);
    std::vector<std::uint8_t> source(block.sourceSize);
    // Seven is odd, so the byte pattern repeats only after 256 bytes, more than either buffer
    // holds; a run copied from the wrong offset therefore shows up as a mismatch.
    for (std::size_t i = 0; i < source.size(); ++i)
      source[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::vector<std::uint8_t> out(block.size + platform::gl::kRepackSlack, 0);
    platform::gl::Repack(block, source.data(), source.size(), out.data());
    for (const SCopyRun &run : block.runs)
      for (std::uint32_t b = 0; b < run.bytes; ++b)
        ASSERT_EQ(out[run.destination + b], source[run.source + b])
            << "byte " << b << " of the run from " << run.source;
  }
}

class GlConstantBuffer : public GlTest {};

// Each packing row in a buffer of its own; the shader copies every member
// to a row of floats.
TEST_F(GlConstantBuffer, MembersReadBackFromTheirHlslOffsets) {
  CreateGlDevice(16, 16);
  Ref<ID3D11ComputeShader> cs = ComputeShader(
      "cbuffer Matrix:register(b0){float3x3 M;float F;};\n"
      "cbuffer Array:register(b1){float A[2];float G;};\n"
      "cbuffer Mixed:register(b2){float X;int I;};\n"
      "cbuffer Flag:register(b3){bool B;};\n"
      "RWTexture2D<float> Out:register(u0);\n"
      "[numthreads(1,1,1)]void Main(){\n"
      "  for(int r=0;r<3;++r)for(int c=0;c<3;++c)Out[uint2(r*3+c,0)]=M[r][c];\n"
      "  Out[uint2(9,0)]=F;Out[uint2(10,0)]=A[0];Out[uint2(11,0)]=A[1];\n"
      "  Out[uint2(12,0)]=G;Out[uint2(13,0)]=X;Out[uint2(14,0)]=I;\n"
      "  Out[uint2(15,0)]=B?1:0;}\n");
  // Column-major float3x3: column c in register c, M[r][c] at 16c + 4r.
  float matrix[12] = {};
  // The value spells the one-based row and column. M[1][2] goes to matrix[2 * 4 + 1], float 9, as
  // 23, and the shader writes it to texel 1 * 3 + 2 = 5. A transposed read would give 32 there.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      matrix[c * 4 + r] = float(10 * (r + 1) + c + 1);
  matrix[11] = 99.0f; // F at 44
  float array[8] = {};
  array[0] = 5.0f;
  array[4] = 6.0f;
  array[5] = 7.0f; // G at 20
  // The padding brings the struct to 16 bytes, because Direct3D 11 wants constant buffer sizes in
  // multiples of 16.
  struct {
    float x;
    std::int32_t i;
    float pad[2];
  } mixed{2.5f, -12, {}};
  // An HLSL bool takes a whole 32-bit word in a constant buffer, so the flag is an integer and not
  // a C++ bool.
  const std::uint32_t flag[4] = {1, 0, 0, 0};
  Ref<ID3D11Buffer> buffers[4] = {Constants(matrix, 48), Constants(array, 32),
                                  Constants(&mixed, 16), Constants(flag, 16)};
  // The array index is the register: entry 0 feeds b0 and entry 3 feeds b3, in the order the
  // shader declares them.
  ID3D11Buffer *bound[4] = {buffers[0].Get(), buffers[1].Get(),
                            buffers[2].Get(), buffers[3].Get()};
  Ref<ID3D11Texture2D> out = Texture2D(
      TextureDesc(16, 1, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_UNORDERED_ACCESS));
  D3D11_UNORDERED_ACCESS_VIEW_DESC uavDesc{};
  uavDesc.Format = DXGI_FORMAT_R32_FLOAT;
  uavDesc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
  Ref<ID3D11UnorderedAccessView> uav;
  ASSERT_EQ(m_device->CreateUnorderedAccessView(out.Get(), &uavDesc, uav.Out()),
            S_OK);
  m_context->CSSetShader(cs.Get(), nullptr, 0);
  m_context->CSSetConstantBuffers(0, 4, bound);
  ID3D11UnorderedAccessView *view = uav.Get();
  m_context->CSSetUnorderedAccessViews(0, 1, &view, nullptr);
  m_context->Dispatch(1, 1, 1);
  const std::vector<float> values = ReadFloats(out.Get());
  const float expected[16] = {11, 12, 13, 21, 22, 23,   31,  32,
                              33, 99, 5,  6,  7,  2.5f, -12, 1};
  // ReadFloats yields four floats a texel even for this one-channel format, so the value of texel
  // i is at i * 4.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(values[i * 4], expected[i]) << "member " << i;
  // Unbinds the buffers, shader and view, so that the context doesn't keep them in use after the
  // test's own references go.
  m_context->ClearState();
}

// Members placed by packoffset and a global placed by register(cN) read
// the registers they name: every float of the buffers holds its index.
TEST_F(GlConstantBuffer, ExplicitPlacesReadTheirRegisters) {
  CreateGlDevice(16, 16);
  Ref<ID3D11ComputeShader> cs = ComputeShader(
      "cbuffer P:register(b1){float B:packoffset(c2.y);\n"
      "  float4x4 M:packoffset(c4);float2 E:packoffset(c9.z);};\n"
      "float4 G0:register(c3);\n"
      "RWTexture2D<float> Out:register(u0);\n"
      "[numthreads(1,1,1)]void Main(){\n"
      "  for(int r=0;r<4;++r)for(int c=0;c<4;++c)Out[uint2(r*4+c,0)]=M[r][c];\n"
      "  Out[uint2(16,0)]=B;Out[uint2(17,0)]=E.x;Out[uint2(18,0)]=E.y;\n"
      "  for(int i=0;i<4;++i)Out[uint2(19+i,0)]=G0[i];}\n");
  ASSERT_TRUE(cs);
  // Forty floats are the ten registers c0 to c9, just enough for E at c9.z, floats 38 and 39. B at
  // c2.y is float 2 * 4 + 1 = 9.
  float numbered[40];
  for (int i = 0; i < 40; ++i)
    numbered[i] = float(i);
  // Starting at 100 keeps these values apart from the other buffer's 0 to 39, so a swap of the two
  // would be noticed. G0 at c3 covers floats 12 to 15, hence 112 to 115.
  float globals[16];
  for (int i = 0; i < 16; ++i)
    globals[i] = float(100 + i);
  // P claims b1 for itself, which leaves b0 to the implicit buffer of globals; that is why the
  // globals come first.
  Ref<ID3D11Buffer> buffers[2] = {Constants(globals, sizeof globals),
                                  Constants(numbered, sizeof numbered)};
  ID3D11Buffer *bound[2] = {buffers[0].Get(), buffers[1].Get()};
  // 23 texels: 16 for M, one for B, two for E and four for G0.
  Ref<ID3D11Texture2D> out = Texture2D(
      TextureDesc(23, 1, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_UNORDERED_ACCESS));
  D3D11_UNORDERED_ACCESS_VIEW_DESC uavDesc{};
  uavDesc.Format = DXGI_FORMAT_R32_FLOAT;
  uavDesc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
  Ref<ID3D11UnorderedAccessView> uav;
  ASSERT_EQ(m_device->CreateUnorderedAccessView(out.Get(), &uavDesc, uav.Out()),
            S_OK);
  m_context->CSSetShader(cs.Get(), nullptr, 0);
  m_context->CSSetConstantBuffers(0, 2, bound);
  ID3D11UnorderedAccessView *view = uav.Get();
  m_context->CSSetUnorderedAccessViews(0, 1, &view, nullptr);
  m_context->Dispatch(1, 1, 1);
  const std::vector<float> values = ReadFloats(out.Get());
  // Column-major M from c4: M[r][c] is float 16 + 4c + r; B at 36 bytes,
  // E at 152, G0 at c3 of "$Globals".
  std::vector<float> expected;
  // Expected values follow the order of the shader's writes, row by row. M[1][2] is the second
  // float of c6, 16 + 8 + 1 = 25; a row-major read would give 22.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      expected.push_back(float(16 + 4 * c + r));
  expected.insert(expected.end(), {9, 38, 39, 112, 113, 114, 115});
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(values[i * 4], expected[i]) << "value " << i;
  m_context->ClearState();
}

} // namespace
