// ConstantBufferFillTest.cpp: the constant buffers of a compiled shader as
// the recording executor sees them at a draw, after they were filled from
// the setup's values.
#include "d3d11/ConstantBufferFill.h"

#include "d3d11/ConstantBufferLayout.h"

#include "function/CPUFunction.h"
#include "function/FunctionContext.h"
#include "function/FunctionDefinition.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include "framework/Constant.h"
#include "framework/UpdateManager.h"

#include "tests/d3d11/ShaderReflectionFixture.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using reflectiontest::SCompiledShader;
using reflectiontest::ShaderReflectionFixture;
using Bytes = std::vector<BYTE>;

// Writes the float, or the uint, at the byte offset, growing the bytes.
void Put(Bytes &bytes, std::size_t offset, float value) {
  bytes.resize(std::max(bytes.size(), offset + 4));
  std::memcpy(&bytes[offset], &value, 4);
}
void Put(Bytes &bytes, std::size_t offset, std::uint32_t value) {
  bytes.resize(std::max(bytes.size(), offset + 4));
  std::memcpy(&bytes[offset], &value, 4);
}

// The bytes at the offsets `expected` covers with something other than
// the marker 0xEE, compared with the same bytes of `actual`.
::testing::AssertionResult HoldsAt(const Bytes &expected, const Bytes &actual) {
  if (actual.size() < expected.size())
    return ::testing::AssertionFailure()
           << "buffer of " << actual.size() << " bytes, expected at least "
           << expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != 0xEE && expected[i] != actual[i])
      return ::testing::AssertionFailure()
             << "byte " << i << " is " << int(actual[i]) << ", expected "
             << int(expected[i]);
  return ::testing::AssertionSuccess();
}

std::size_t CountCalls(ID3D11Device *device, const std::string &name) {
  std::size_t count = 0;
  for (const std::string &call : platform::testing::RecordedD3D11Calls(device))
    if (call.rfind(name + "(", 0) == 0)
      ++count;
  return count;
}

// Counts its evaluations and the Map calls recorded before each.
class CCountingFunction : public CCPUFunction {
public:
  CCountingFunction() { EndParameterRegistration(); }
  void Evaluate() override {
    ++Count;
    MapsBefore.push_back(CountCalls(s_pDevice, "Map"));
    r = CScalarValue<4>(3.0f * x->Get());
  }

  P<CScalarValue<4>> r;
  P<CScalarValue<4> const> x;
  int Count = 0;
  std::vector<std::size_t> MapsBefore;
  static inline ID3D11Device *s_pDevice = nullptr;
};

class ConstantBufferFillTest : public ShaderReflectionFixture {
public:
  // A vertex stage reading A, M, F and N (16, 48, 4 and 4 bytes, so that N
  // starts a register of its own) and a fragment stage painting K4.
  void SetUp() override {
    ShaderReflectionFixture::SetUp();
    CMatrixValue<3, 3, 4> matrix;
    for (std::uint32_t r = 0; r < 3; ++r)
      for (std::uint32_t c = 0; c < 3; ++c)
        matrix.At(r, c) =
            10.0f * static_cast<float>(r + 1) + static_cast<float>(c + 1);
    {
      CUpdateScope scope;
      AddSource(std::make_unique<CConstant<CVectorValue<4, 4>>>(
          "A", CVectorValue<4, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
      AddSource(
          std::make_unique<CConstant<CMatrixValue<3, 3, 4>>>("M", matrix));
      AddSource(std::make_unique<CConstant<CScalarValue<4>>>(
          "F", CScalarValue<4>(7.0f)));
      AddSource(std::make_unique<CConstant<CScalarValue<2>>>(
          "N", CScalarValue<2>(9u)));
    }
    AddFloat4ConstantValue();
  }

  void AddFloat4ConstantValue() {
    auto *k4 = dynamic_cast<CConstant<shaderfixture::CFloat4> *>(
        FindChild(pack, "K4"));
    ASSERT_TRUE(k4);
    k4->SetValue(shaderfixture::CFloat4{11.0f, 12.0f, 13.0f, 14.0f});
  }

  // The bytes the vertex buffer must hold: A, then M column by column from
  // 16 (one register per column, three rows each), F after the last
  // column, N in the next register.
  static Bytes VertexBytes() {
    Bytes bytes(80, 0xEE);
    for (std::uint32_t i = 0; i < 4; ++i)
      Put(bytes, 4 * i, static_cast<float>(i + 1));
    for (std::uint32_t c = 0; c < 3; ++c)
      for (std::uint32_t r = 0; r < 3; ++r)
        Put(bytes, 16 + 16 * c + 4 * r,
            10.0f * static_cast<float>(r + 1) + static_cast<float>(c + 1));
    Put(bytes, 60, 7.0f);
    Put(bytes, 64, 9u);
    return bytes;
  }
  static Bytes FragmentBytes() {
    Bytes bytes;
    for (std::uint32_t i = 0; i < 4; ++i)
      Put(bytes, 4 * i, 11.0f + static_cast<float>(i));
    return bytes;
  }

  SCompiledShader CompileVertexUse() {
    return Compile(VertexOutput(
        {{"float4", "A"}, {"float3x3", "M"}, {"float", "F"}, {"uint", "N"}},
        "R=A*F+float4(mul(float3(1,2,3),M),N);"));
  }

  // Creates the shader objects of the compiled stages and sets them.
  void SetShaders(const SCompiledShader &shader) {
    const auto *vertex = shader.Find("Vertex");
    const auto *fragment = shader.Find("Fragment");
    ASSERT_TRUE(vertex && fragment);
    ASSERT_EQ(S_OK, Device()->CreateVertexShader(vertex->Code.data(),
                                                 vertex->Code.size(), nullptr,
                                                 vs.Out()));
    ASSERT_EQ(S_OK, Device()->CreatePixelShader(fragment->Code.data(),
                                                fragment->Code.size(), nullptr,
                                                ps.Out()));
    Context()->VSSetShader(vs.Get(), nullptr, 0);
    Context()->PSSetShader(ps.Get(), nullptr, 0);
  }

  // The stage bindings of the last recorded draw.
  platform::testing::SD3D11Draw LastDraw() {
    const auto draws = platform::testing::RecordedD3D11Draws(Device());
    if (draws.empty()) {
      ADD_FAILURE() << "no draw recorded";
      return {};
    }
    return draws.back();
  }

  void TearDown() override {
    vs.Reset();
    ps.Reset();
    ShaderReflectionFixture::TearDown();
  }

  d3dtest::Ref<ID3D11VertexShader> vs;
  d3dtest::Ref<ID3D11PixelShader> ps;
};

// Indices of the draw's stage bindings.
enum { kVertex = 0, kGeometry = 1, kPixel = 2, kCompute = 3 };

TEST_F(ConstantBufferFillTest, EachConstantAtItsOffsets) {
  const SCompiledShader shader = CompileVertexUse();
  ASSERT_EQ("", Build(shader));
  ASSERT_NO_FATAL_FAILURE(SetShaders(shader));
  FillConstantBuffersD3D11(tables, Context(), shader.Values.vpValue, {});
  Context()->Draw(3, 0);

  const auto draw = LastDraw();
  ASSERT_EQ(1u, draw.stages[kVertex].constantBufferBytes.size());
  EXPECT_EQ(platform::testing::D3D11ObjectName(
                tables[ORVSS11_VERTEX].pConstantBuffer),
            draw.stages[kVertex].constantBuffers[0]);
  EXPECT_TRUE(
      HoldsAt(VertexBytes(), draw.stages[kVertex].constantBufferBytes[0]));
  ASSERT_EQ(1u, draw.stages[kPixel].constantBufferBytes.size());
  EXPECT_TRUE(
      HoldsAt(FragmentBytes(), draw.stages[kPixel].constantBufferBytes[0]));
  // Stages without a buffer are neither mapped nor bound.
  EXPECT_TRUE(draw.stages[kGeometry].constantBuffers.empty());
  EXPECT_TRUE(draw.stages[kCompute].constantBuffers.empty());
  EXPECT_EQ(2u, CountCalls(Device(), "Map"));
  EXPECT_EQ(2u, CountCalls(Device(), "Unmap"));
}

// The values are read at each fill.
TEST_F(ConstantBufferFillTest, LaterValuesReachLaterDraws) {
  const SCompiledShader shader = CompileVertexUse();
  ASSERT_EQ("", Build(shader));
  ASSERT_NO_FATAL_FAILURE(SetShaders(shader));
  FillConstantBuffersD3D11(tables, Context(), shader.Values.vpValue, {});
  Context()->Draw(3, 0);
  auto *f = dynamic_cast<CConstant<CScalarValue<4>> *>(FindChild(pack, "F"));
  ASSERT_TRUE(f);
  f->SetValue(CScalarValue<4>(-2.5f));
  FillConstantBuffersD3D11(tables, Context(), shader.Values.vpValue, {});
  Context()->Draw(3, 0);

  Bytes expected = VertexBytes();
  Put(expected, 60, -2.5f);
  EXPECT_TRUE(
      HoldsAt(expected, LastDraw().stages[kVertex].constantBufferBytes[0]));
}

// A failed Map skips that stage's copies and Unmap; the stage is bound all
// the same, and the other stage is filled.
TEST_F(ConstantBufferFillTest, FailedMapSkipsOnlyItsStage) {
  const SCompiledShader shader = CompileVertexUse();
  ASSERT_EQ("", Build(shader));
  ASSERT_NO_FATAL_FAILURE(SetShaders(shader));
  platform::testing::ClearD3D11Record(Device());
  platform::testing::FailNextCall("ID3D11DeviceContext::Map", E_OUTOFMEMORY);
  FillConstantBuffersD3D11(tables, Context(), shader.Values.vpValue, {});
  Context()->Draw(3, 0);

  const auto draw = LastDraw();
  EXPECT_EQ(1u, CountCalls(Device(), "Map"));
  EXPECT_EQ(1u, CountCalls(Device(), "Unmap"));
  ASSERT_EQ(1u, draw.stages[kVertex].constantBuffers.size());
  EXPECT_EQ(platform::testing::D3D11ObjectName(
                tables[ORVSS11_VERTEX].pConstantBuffer),
            draw.stages[kVertex].constantBuffers[0]);
  EXPECT_FALSE(
      HoldsAt(VertexBytes(), draw.stages[kVertex].constantBufferBytes[0]));
  ASSERT_EQ(1u, draw.stages[kPixel].constantBufferBytes.size());
  EXPECT_TRUE(
      HoldsAt(FragmentBytes(), draw.stages[kPixel].constantBufferBytes[0]));
}

// A value the setup lacks, or holds as null, is skipped.
TEST_F(ConstantBufferFillTest, MissingValuesAreSkipped) {
  const SCompiledShader shader = CompileVertexUse();
  ASSERT_EQ("", Build(shader));
  ASSERT_NO_FATAL_FAILURE(SetShaders(shader));
  std::vector<const CValue *> values(shader.Values.vpValue.size(), nullptr);
  FillConstantBuffersD3D11(tables, Context(), values, {});
  FillConstantBuffersD3D11(tables, Context(), {}, {});
  Context()->Draw(3, 0);
  EXPECT_EQ(4u, CountCalls(Device(), "Map"));
  EXPECT_EQ(4u, CountCalls(Device(), "Unmap"));
}

// The CPU function feeding a constant runs once per fill, before the first
// Map, and its output reaches the buffer.
TEST_F(ConstantBufferFillTest, CPUFunctionsRunFirst) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    AddDefinition("Triple", "void", "out float r, float x")
        ->SetCPUImplementation(CCPUFunction::Create<CCountingFunction>());
    AddDefinition("Use", "void", "out float4 R, float S", "R=float4(S,S,S,1);");
    AddDefinition("Paint", "void", "out float4 Color, float4 Tint",
                  "Color=Tint;");
    AddFunction("T", "Triple", {{"x", "K"}});
    AddFunction("U", "Use", {{"S", "T/r"}});
    AddFunction("P", "Paint", {{"Tint", "K4"}}, "Fragment");
    output = AddOutput("Out", kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "U/R");
    Connect(output, "Fragment/Color", "P/Color");
  }
  const SCompiledShader shader = Compile(output);
  ASSERT_EQ("", Build(shader));
  ASSERT_NO_FATAL_FAILURE(SetShaders(shader));
  const std::vector<CFunctionContext *> functions(
      shader.Values.FunctionSet.begin(), shader.Values.FunctionSet.end());
  ASSERT_EQ(1u, functions.size());
  auto *counting = dynamic_cast<CCountingFunction *>(
      functions[0]->GetDefinition()->GetCPUImplementation());
  ASSERT_TRUE(counting);
  ASSERT_TRUE(functions[0]->GetEvaluation());
  CCountingFunction::s_pDevice = Device();
  // The description evaluated it already.
  counting->Count = 0;
  counting->MapsBefore.clear();

  for (int fill = 0; fill < 2; ++fill) {
    functions[0]->GetEvaluation()->Evaluated = false;
    FillConstantBuffersD3D11(tables, Context(), shader.Values.vpValue,
                             functions);
    Context()->Draw(3, 0);
  }
  CCountingFunction::s_pDevice = nullptr;
  EXPECT_EQ(2, counting->Count);
  EXPECT_EQ((std::vector<std::size_t>{0, 2}), counting->MapsBefore);

  Bytes expected;
  Put(expected, 0, 6.0f); // 3 K, K = 2
  EXPECT_TRUE(
      HoldsAt(expected, LastDraw().stages[kVertex].constantBufferBytes[0]));
}

} // namespace
