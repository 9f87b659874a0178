// ShaderSetupD3D9Test.cpp: the per-draw constant upload of the Direct3D 9
// back end, as the device's registers and a draw's snapshot show it, and
// the shader setup's state block: samplers at their indices, the shaders,
// and the failures that leave no recording behind.
#include "tests/d3d9/D3D9DeviceFixture.h"
#include "tests/d3d9/ShaderSetupD3D9Fixture.h"

#include "d3d9/GPUShaderD3D9.h"
#include "d3d9/ShaderSetupD3D9.h"

#include "image/Sampler.h"
#include "image/SamplerSetting.h"
#include "render/BatchSetting.h"
#include "render/SamplerValue.h"

#include "shader/SetupValueTable.h"

#include "function/CPUFunction.h"
#include "function/Function.h"
#include "function/FunctionContext.h"
#include "function/FunctionDefinition.h"
#include "function/FunctionOutputData.h"

#include "framework/Constant.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace pt = platform::testing;
using d3d9test::AddMapping;

constexpr char kWarning[] = "Reducing a four-component register value or a "
                            "void value to a boolean register value. This "
                            "is not valid.";

// Reads bytes of a snapshot as 32-bit words.
std::vector<std::uint32_t> Words(const std::vector<BYTE> &bytes) {
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}
std::uint32_t Bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return bits;
}

class ShaderSetupD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    AddDevice();
    ASSERT_NE(Device(), nullptr);
  }

  std::array<float, 4> VertexFloat(UINT index) const {
    std::array<float, 4> r{};
    EXPECT_EQ(Device()->GetVertexShaderConstantF(index, r.data(), 1), D3D_OK);
    return r;
  }

  // Draws one triangle with the shader's objects set and returns the
  // snapshot of the draw.
  pt::SD3D9Draw DrawWith(const CGPUShaderD3D9 &shader) {
    Device()->SetVertexShader(shader.GetVertexShader());
    Device()->SetPixelShader(shader.GetPixelShader());
    pt::ClearD3D9Record(Device());
    Device()->BeginScene();
    Device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    Device()->EndScene();
    const std::vector<pt::SD3D9Draw> draws = pt::RecordedD3D9Draws(Device());
    if (draws.empty()) {
      ADD_FAILURE() << "no draw recorded";
      return {};
    }
    return draws.back();
  }
};

// Registers 0-3 (a matrix, stored column by column, one register per
// column) and 8 go out as one range of 9 from 0: registers between them
// are 0 and register 9 is left alone. A value that becomes null leaves 0,
// not what an earlier upload put there.
TEST_F(ShaderSetupD3D9, AVertexGroupGoesOutAsOneRangeFromItsFirstRegister) {
  SConstantTableD3D9 table;
  AddMapping(table, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  AddMapping(table, 0, 1, {{0, 8}});
  ASSERT_EQ(table.aFirstRegister[0], 0);
  ASSERT_EQ(table.aRegisterCount[0], 9u);
  CMatrixValue<4, 4, ORVSST_FLOAT> matrix;
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      matrix.At(r, c) = static_cast<float>(10 * r + c);
  const CVectorValue<4, ORVSST_FLOAT> vector{5.0f, 6.0f, 7.0f, 8.0f};
  const std::vector<float> sentinel(4 * 10, 99.0f);
  ASSERT_EQ(Device()->SetVertexShaderConstantF(0, sentinel.data(), 10), D3D_OK);

  std::vector<const CValue *> values = {&matrix, &vector};
  UploadShaderConstantsD3D9(table, *DeviceContext(), values, {});
  for (UINT c = 0; c < 4; ++c)
    EXPECT_EQ(VertexFloat(c),
              (std::array<float, 4>{
                  static_cast<float>(c), static_cast<float>(10 + c),
                  static_cast<float>(20 + c), static_cast<float>(30 + c)}))
        << "column " << c;
  for (UINT r = 4; r < 8; ++r)
    EXPECT_EQ(VertexFloat(r), (std::array<float, 4>{})) << r;
  EXPECT_EQ(VertexFloat(8), (std::array<float, 4>{5, 6, 7, 8}));
  EXPECT_EQ(VertexFloat(9), (std::array<float, 4>{99, 99, 99, 99}));

  values[1] = nullptr;
  UploadShaderConstantsD3D9(table, *DeviceContext(), values, {});
  EXPECT_EQ(VertexFloat(8), (std::array<float, 4>{}));
}

// The setup's upload, which copies vectors and four-row matrices in runs,
// sets the registers the table's upload sets: with gaps (0), a matrix
// whose constant D3DX cut to three registers, a float4x3, a scalar and a
// uint vector converted, a bool fed to a float register and a null value;
// and for a range the plan covers whole, which it does not zero first.
TEST_F(ShaderSetupD3D9, TheSetupsUploadSetsWhatTheTablesUploadSets) {
  CMatrixValue<4, 4, ORVSST_FLOAT> matrix;
  CMatrixValue<4, 3, ORVSST_FLOAT> matrix43;
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c) {
      matrix.At(r, c) = static_cast<float>(10 * r + c);
      if (c < 3)
        matrix43.At(r, c) = static_cast<float>(-10 * r - c);
    }
  const CVectorValue<4, ORVSST_FLOAT> vector{5.0f, 6.0f, 7.0f, 8.0f};
  const CScalarValue<ORVSST_FLOAT> scalar(2.5f);
  const CVectorValue<4, ORVSST_UINT> large{3000000000u, 1u, 2u, 3u};
  const CScalarValue<ORVSST_BOOL> yes(true);
  const std::vector<const CValue *> values = {
      &matrix, &vector, &matrix43, &scalar, &large, &yes, nullptr, &vector};
  SConstantTableD3D9 gaps;
  AddMapping(gaps, 0, 0, {{0, 0}, {1, 1}, {2, 2}}); // cut to 3 registers
  AddMapping(gaps, 0, 1, {{0, 4}});
  AddMapping(gaps, 0, 2, {{0, 6}, {1, 7}, {2, 8}});
  AddMapping(gaps, 0, 3, {{0, 9}});
  AddMapping(gaps, 0, 4, {{0, 10}});
  AddMapping(gaps, 0, 5, {{0, 12}}); // 11 and 5 are gaps
  AddMapping(gaps, 0, 6, {{0, 13}}); // null
  SConstantTableD3D9 whole;
  AddMapping(whole, 0, 1, {{0, 0}});
  AddMapping(whole, 0, 7, {{0, 1}});
  AddMapping(whole, 0, 0, {{0, 2}, {1, 3}, {2, 4}, {3, 5}});

  const std::vector<float> sentinel(4 * 14, 99.0f);
  const auto registers = [&] {
    std::vector<float> r(4 * 14);
    EXPECT_EQ(Device()->GetVertexShaderConstantF(0, r.data(), 14), D3D_OK);
    Device()->SetVertexShaderConstantF(0, sentinel.data(), 14);
    return r;
  };
  std::vector<std::vector<float>> byTable;
  for (const SConstantTableD3D9 *table : {&gaps, &whole}) {
    const CGPUShaderD3D9 shader(Device(), nullptr, nullptr, {}, {}, *table);
    const CShaderSetupD3D9 setup(const_cast<CGPUShaderD3D9 *>(&shader), values,
                                 {}, nullptr);
    EXPECT_EQ(setup.GetFloat4Plan(0).bUnwrittenRegisters, table == &gaps);
    registers();
    UploadShaderConstantsD3D9(*table, *DeviceContext(), values, {});
    byTable.push_back(registers());
    UploadShaderConstantsD3D9(setup, Device());
    EXPECT_EQ(registers(), byTable.back());
  }
  EXPECT_EQ(byTable[0][4 * 5], 0.0f) << "gap";
  EXPECT_EQ(byTable[0][4 * 13], 0.0f) << "null value";
  EXPECT_EQ(byTable[0][4 * 3], 0.0f) << "the register D3DX cut";
  EXPECT_EQ(byTable[0][4 * 10], 3000000000.0f);
  EXPECT_EQ(byTable[0][4 * 12], 1.0f) << "bool";
  EXPECT_EQ(byTable[1][4 * 5 + 3], 33.0f);
  EXPECT_EQ(byTable[1][4 * 6], 99.0f) << "past the range";
}

// r = 2 x, counting its runs.
class CDoubling : public CCPUFunction {
public:
  CDoubling() { EndParameterRegistration(); }
  void Evaluate() override {
    ++Runs;
    r = CScalarValue<ORVSST_FLOAT>(2.0f * x->Get());
  }
  P<CScalarValue<ORVSST_FLOAT>> r;
  P<CScalarValue<ORVSST_FLOAT> const> x;
  static inline int Runs = 0;
};

// The CPU function computing a constant runs before its value is read:
// after its input changed, the upload sends the new result, and a second
// upload runs it no more.
TEST_F(ShaderSetupD3D9, CPUFunctionsRunBeforeTheirValuesAreRead) {
  CFunctionDefinition *definition = nullptr;
  CConstant<CScalarValue<ORVSST_FLOAT>> *x = nullptr;
  {
    CUpdateScope scope;
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto made = functiontest::MakeDefinition("Double", "out float r, float x",
                                             CCPUFunction::Create<CDoubling>());
    definition = made.get();
    definitions->AddChild(std::move(made));
    m_tree->Root->AddChild(std::move(definitions));
    auto constant = std::make_unique<CConstant<CScalarValue<ORVSST_FLOAT>>>(
        "X", CScalarValue<ORVSST_FLOAT>(1.5f));
    x = constant.get();
    m_tree->Engine->AddChild(std::move(constant));
    auto function =
        std::make_unique<CFunction>(CComponentPath("/Definition/Double"), "A");
    function->AddReferenceString("x", "Parent/X");
    m_tree->Engine->AddChild(std::move(function));
    m_tree->Engine->AddChild(
        std::make_unique<functiontest::CReader>("Read", "Parent/A/r"));
  }
  const auto contextAt = [](CComponent *component, const std::string &path) {
    for (CContext *context :
         component ? component->GetContexts() : std::vector<CContext *>{})
      if (context->GetPathString() == path)
        return context;
    return static_cast<CContext *>(nullptr);
  };
  auto *function =
      dynamic_cast<CFunctionContext *>(contextAt(definition, "/Engine/A"));
  auto *output = dynamic_cast<CFunctionOutputContext *>(
      contextAt(FindChild(definition, "r"), "/Engine/A/r"));
  ASSERT_NE(function, nullptr);
  ASSERT_NE(output, nullptr);
  ASSERT_NE(function->GetEvaluation(), nullptr);
  SConstantTableD3D9 table;
  AddMapping(table, 0, 0, {{0, 0}});
  const std::vector<const CValue *> values = {output->GetValue()};

  x->SetValue(CScalarValue<ORVSST_FLOAT>(3.0f));
  CDoubling::Runs = 0;
  for (int draw = 0; draw < 2; ++draw)
    UploadShaderConstantsD3D9(table, *DeviceContext(), values, {function});
  EXPECT_EQ(VertexFloat(0)[0], 6.0f);
  EXPECT_EQ(CDoubling::Runs, 1);
}

// The conversions as the pixel shader receives them: a bool in a float4
// register, an unsigned value at and above 2^31 in a float4 register, a
// bool register; then a float fed to the bool register, which gives 0 and
// warns at every upload. The vertex stage has no bool constants, so its
// bool register keeps what was set there. (The compiler places int
// constants in float4 registers, so no shader reads the int4 registers.)
TEST_F(ShaderSetupD3D9, ConversionsReachTheShaderAsItReadsThem) {
  const char pixelText[] =
      "uniform float4 F; uniform float4 G; uniform bool B;\n"
      "float4 Main() : COLOR0 { return B ? F + G : F - G; }\n";
  const char vertexText[] =
      "uniform bool V;\n"
      "float4 Main(float4 p : POSITION0) : POSITION { return V ? p : -p; }\n";
  SConstantTableD3D9 table;
  AddMapping(table, 4, 0, {{0, 0}}); // F
  AddMapping(table, 4, 1, {{0, 1}}); // G
  AddMapping(table, 6, 2, {{0, 0}}); // B
  std::unique_ptr<CGPUShaderD3D9> shader =
      d3d9test::MakeGPUShaderD3D9(Device(), vertexText, pixelText, table);
  ASSERT_NE(shader, nullptr);
  const CScalarValue<ORVSST_BOOL> yes(true);
  const CVectorValue<4, ORVSST_UINT> large{3000000000u, 2147483648u, 7u, 0u};
  const CScalarValue<ORVSST_FLOAT> fraction(2.7f);
  const BOOL on = TRUE;
  ASSERT_EQ(Device()->SetVertexShaderConstantB(0, &on, 1), D3D_OK);

  std::vector<const CValue *> values = {&yes, &large, &yes};
  UploadShaderConstantsD3D9(table, *DeviceContext(), values, {});
  const pt::SD3D9Draw first = DrawWith(*shader);
  const std::vector<std::uint32_t> expected = {Bits(1),
                                               Bits(1),
                                               Bits(1),
                                               Bits(1),
                                               Bits(3000000000.0f),
                                               Bits(2147483648.0f),
                                               Bits(7),
                                               Bits(0),
                                               1u};
  std::vector<std::uint32_t> pixel = Words(first.pixelConstants);
  ASSERT_GE(pixel.size(), expected.size());
  pixel.resize(expected.size());
  EXPECT_EQ(pixel, expected);
  ASSERT_FALSE(first.vertexConstants.empty());
  EXPECT_EQ(Words(first.vertexConstants)[0], 1u);
  EXPECT_EQ(testsupport::CountOccurrences(LogText(), kWarning), 0u);

  const CScalarValue<ORVSST_BOOL> no(false);
  values = {&no, nullptr, &fraction};
  for (int draw = 0; draw < 2; ++draw)
    UploadShaderConstantsD3D9(table, *DeviceContext(), values, {});
  const pt::SD3D9Draw second = DrawWith(*shader);
  pixel = Words(second.pixelConstants);
  ASSERT_GE(pixel.size(), expected.size());
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(pixel[i], 0u) << "float word " << i;
  EXPECT_EQ(pixel[8], 0u) << "bool fed a float";
  EXPECT_EQ(testsupport::CountOccurrences(LogText(), kWarning), 2u);
  Device()->SetVertexShader(nullptr);
  Device()->SetPixelShader(nullptr);
}

// The conversions on their own, for what no shader register shows apart:
// the result and what is left alone.
TEST(ConvertRegisterD3D9, EachElementTypeConvertsAsItsRegisterReadsIt) {
  const CVectorValue<4, ORVSST_INT> ints{-3, 4, 0, 2147483647};
  float f[4] = {9, 9, 9, 9};
  EXPECT_TRUE(ConvertRegisterToFloat4(f, ints, 0));
  EXPECT_EQ((std::array<float, 4>{f[0], f[1], f[2], f[3]}),
            (std::array<float, 4>{-3.0f, 4.0f, 0.0f, 2147483647.0f}));
  std::int32_t i[4] = {9, 9, 9, 9};
  EXPECT_TRUE(ConvertRegisterToInt4(i, ints, 0));
  EXPECT_EQ((std::array<std::int32_t, 4>{i[0], i[1], i[2], i[3]}),
            (std::array<std::int32_t, 4>{-3, 4, 0, 2147483647}));
  // Floats truncate toward zero; beyond the integer range they saturate
  // instead of overflowing.
  const CVectorValue<4, ORVSST_FLOAT> fractions{2.7f, -2.7f, 0.5f, -1.5f};
  EXPECT_TRUE(ConvertRegisterToInt4(i, fractions, 0));
  EXPECT_EQ((std::array<std::int32_t, 4>{i[0], i[1], i[2], i[3]}),
            (std::array<std::int32_t, 4>{2, -2, 0, -1}));
  const CVectorValue<4, ORVSST_FLOAT> huge{3e9f, -3e9f, 1.99f, -0.99f};
  EXPECT_TRUE(ConvertRegisterToInt4(i, huge, 0));
  EXPECT_EQ((std::array<std::int32_t, 4>{i[0], i[1], i[2], i[3]}),
            (std::array<std::int32_t, 4>{2147483647, -2147483647 - 1, 1, 0}));
  // A bool value gives all ones or all zeros in either register kind.
  const CScalarValue<ORVSST_BOOL> yes(true);
  EXPECT_TRUE(ConvertRegisterToInt4(i, yes, 0));
  EXPECT_EQ((std::array<std::int32_t, 4>{i[0], i[1], i[2], i[3]}),
            (std::array<std::int32_t, 4>{1, 1, 1, 1}));
  // A sampler value has no registers: nothing is written.
  const CSamplerValue sampler;
  EXPECT_FALSE(ConvertRegisterToFloat4(f, sampler, 0));
  EXPECT_EQ(f[0], -3.0f);
  BOOL b = 7;
  EXPECT_FALSE(ConvertRegisterToBool(&b, ints, 0));
  EXPECT_EQ(b, 7);
}

// A texture "/Engine/Texture" from the ramp image and samplers over it,
// each with its setup of one address mode.
class ShaderSetupSamplersD3D9 : public ShaderSetupD3D9 {
protected:
  void SetUp() override {
    ShaderSetupD3D9::SetUp();
    ASSERT_TRUE(d3d9test::AddRampTextureD3D9(*m_tree));
  }

  CSamplerContext *AddSampler(const std::string &name, CBatchSetting *setting) {
    return d3d9test::AddSamplerD3D9(*m_tree, name, {setting});
  }

  DWORD Address(DWORD index) const {
    DWORD value = 0;
    Device()->GetSamplerState(index, D3DSAMP_ADDRESSU, &value);
    return value;
  }
  std::string TextureAt(DWORD index) const {
    IDirect3DBaseTexture9 *texture = nullptr;
    Device()->GetTexture(index, &texture);
    const std::string name = pt::D3D9ObjectName(texture);
    if (texture)
      texture->Release();
    return name;
  }

  void TearDown() override {
    for (DWORD index : {0u, 2u, 257u})
      Device()->SetTexture(index, nullptr);
    ShaderSetupD3D9::TearDown();
  }
};

// A vertex sampler in register 0 is recorded at sampler 257, a pixel one
// in register 2 at sampler 2, each with its own settings and the texture;
// the block also sets both shaders.
TEST_F(ShaderSetupSamplersD3D9, TheBlockSetsShadersAndEachSamplerAtItsIndex) {
  CSamplerContext *clamp =
      AddSampler("Clamp", new CTextureAddressSetting(ORVTA_CLAMP, ORVTA_CLAMP,
                                                     ORVTA_CLAMP));
  CSamplerContext *mirror = AddSampler(
      "Mirror",
      new CTextureAddressSetting(ORVTA_MIRROR, ORVTA_MIRROR, ORVTA_MIRROR));
  ASSERT_NE(clamp, nullptr);
  ASSERT_NE(mirror, nullptr);
  ASSERT_GE(clamp->GetState(), ORVCS_COMPILED);
  SConstantTableD3D9 table;
  AddMapping(table, 3, 0, {{0, 0}});
  AddMapping(table, 7, 1, {{0, 2}});
  std::unique_ptr<CGPUShaderD3D9> shader =
      d3d9test::MakeGPUShaderD3D9(Device(), d3d9test::kPassThroughVertexShader,
                                  d3d9test::kWhitePixelShader, table);
  ASSERT_NE(shader, nullptr);
  const CSamplerValue vertexSampler(clamp), pixelSampler(mirror);
  SSetupValueTable values;
  values.vpValue = {&vertexSampler, &pixelSampler};

  std::unique_ptr<CShaderSetup> setup(
      CreateShaderSetupD3D9(*DeviceContext(), shader.get(), values));
  auto *setupD3D9 = dynamic_cast<CShaderSetupD3D9 *>(setup.get());
  ASSERT_NE(setupD3D9, nullptr);
  ASSERT_NE(setupD3D9->GetStateBlock(), nullptr);
  EXPECT_EQ(setupD3D9->GetValues(), values.vpValue);
  // The recording set nothing on the device itself.
  EXPECT_EQ(TextureAt(257), "");
  ASSERT_EQ(setupD3D9->GetStateBlock()->Apply(), D3D_OK);
  const std::string texture = TextureAt(257);
  EXPECT_NE(texture, "");
  EXPECT_EQ(TextureAt(2), texture);
  EXPECT_EQ(TextureAt(0), "");
  EXPECT_EQ(Address(257), DWORD{D3DTADDRESS_CLAMP});
  EXPECT_EQ(Address(2), DWORD{D3DTADDRESS_MIRROR});
  IDirect3DVertexShader9 *vertex = nullptr;
  IDirect3DPixelShader9 *pixel = nullptr;
  Device()->GetVertexShader(&vertex);
  Device()->GetPixelShader(&pixel);
  EXPECT_EQ(vertex, shader->GetVertexShader());
  EXPECT_EQ(pixel, shader->GetPixelShader());
  for (IUnknown *object :
       {static_cast<IUnknown *>(vertex), static_cast<IUnknown *>(pixel)})
    if (object)
      object->Release();
  Device()->SetVertexShader(nullptr);
  Device()->SetPixelShader(nullptr);
  setup.reset();
}

// Every failure gives null and leaves no state block and no recording: a
// sampler not compiled (its setup holds a render-state setting), a sampler
// value without a sampler, a refused shader, a recording that cannot
// start. Setups afterwards record again.
TEST_F(ShaderSetupSamplersD3D9, FailuresGiveNullAndLeaveNothingOpen) {
  CSamplerContext *good =
      AddSampler("Good", new CTextureAddressSetting(ORVTA_CLAMP, ORVTA_CLAMP,
                                                    ORVTA_CLAMP));
  CSamplerContext *uncompiled =
      AddSampler("Uncompiled", new CCullingSetting(ORVCUL_NONE));
  ASSERT_NE(uncompiled, nullptr);
  ASSERT_LT(uncompiled->GetState(), ORVCS_COMPILED);
  SConstantTableD3D9 table;
  AddMapping(table, 7, 0, {{0, 0}});
  std::unique_ptr<CGPUShaderD3D9> shader =
      d3d9test::MakeGPUShaderD3D9(Device(), d3d9test::kPassThroughVertexShader,
                                  d3d9test::kWhitePixelShader, table);
  ASSERT_NE(shader, nullptr);
  const CSamplerValue goodValue(good), uncompiledValue(uncompiled), empty;
  struct SCase {
    const char *What;
    const CValue *Value;
    const char *Failing;
  };
  const SCase cases[] = {
      {"sampler below compiled", &uncompiledValue, nullptr},
      {"no sampler context", &empty, nullptr},
      {"pixel shader refused", &goodValue, "IDirect3DDevice9::SetPixelShader"},
      {"recording refused", &goodValue, "IDirect3DDevice9::BeginStateBlock"},
  };
  const unsigned blocks = pt::LiveD3D9Objects(pt::D9O_STATE_BLOCK);
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Failing)
      pt::FailNextCall(c.Failing, E_FAIL);
    SSetupValueTable values;
    values.vpValue = {c.Value};
    EXPECT_EQ(CreateShaderSetupD3D9(*DeviceContext(), shader.get(), values),
              nullptr);
    EXPECT_EQ(pt::LiveD3D9Objects(pt::D9O_STATE_BLOCK), blocks);
    pt::ClearInjectedFailures();
    // Nothing reached the device outside a recording.
    EXPECT_EQ(TextureAt(0), "");
  }
  SSetupValueTable values;
  values.vpValue = {&goodValue};
  std::unique_ptr<CShaderSetup> setup(
      CreateShaderSetupD3D9(*DeviceContext(), shader.get(), values));
  EXPECT_NE(setup, nullptr);
}

// A GPU shader kept across a device loss gets shader objects of the new
// device before its setup records them.
TEST_F(ShaderSetupD3D9, AShaderOfALostDeviceIsMadeAnewForTheNewOne) {
  std::unique_ptr<CGPUShaderD3D9> shader =
      d3d9test::MakeGPUShaderD3D9(Device(), d3d9test::kPassThroughVertexShader,
                                  d3d9test::kWhitePixelShader);
  ASSERT_NE(shader, nullptr);
  IDirect3DDevice9 *const old = Device();
  pt::ScriptD3D9CooperativeLevel(0, D3D_OK);
  pt::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  ASSERT_TRUE(DeviceContext()->Present());
  ASSERT_NE(Device(), nullptr);
  ASSERT_EQ(pt::D3D9DevicesCreated(), 2u);
  ASSERT_EQ(shader->GetDevice(), old);

  std::unique_ptr<CShaderSetup> setup(CreateShaderSetupD3D9(
      *DeviceContext(), shader.get(), SSetupValueTable{}));
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(shader->GetDevice(), Device());
  IDirect3DDevice9 *owner = nullptr;
  ASSERT_EQ(shader->GetVertexShader()->GetDevice(&owner), D3D_OK);
  owner->Release();
  EXPECT_EQ(owner, Device());
  ASSERT_EQ(static_cast<CShaderSetupD3D9 &>(*setup).GetStateBlock()->Apply(),
            D3D_OK);
  const pt::SD3D9Draw draw = DrawWith(*shader);
  EXPECT_EQ(draw.vertexShader, pt::D3D9ObjectName(shader->GetVertexShader()));
  Device()->SetVertexShader(nullptr);
  Device()->SetPixelShader(nullptr);
  setup.reset();
  shader.reset();
}

} // namespace
