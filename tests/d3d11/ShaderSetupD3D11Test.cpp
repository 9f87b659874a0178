// ShaderSetupD3D11Test.cpp: shader setups of the Direct3D 11 back end: the
// views by slot, the rendered textures they prepare, the read-write
// textures of compute shaders, their failures, the recorded bind, and the
// setup made anew when a sampled texture makes new data.
#include "d3d11/ShaderSetupD3D11.h"

#include "d3d11/GPUShaderD3D11.h"

#include "shader/SetupValueTable.h"

#include "render/ReadWriteTextureValue.h"
#include "render/SamplerValue.h"

#include "foundation/CausalException.h"
#include "foundation/ScalarValue.h"

#include "framework/UpdateManager.h"

#include "tests/d3d11/D3D11ShaderFixture.h"
#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/FakeTextureData.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using d3d11test::CallsNamed;
using d3d11test::D3D11ShaderFixture;

class ShaderSetupD3D11Test : public D3D11ShaderFixture {
public:
  // A sampler value over a CHeldTexture of the data (null: a texture
  // context without data), both in the pack under names made of `name`.
  const CValue *SamplerOver(const std::string &name,
                            C2DTextureContextData *data) {
    {
      CUpdateScope scope;
      AddHeldTexture(name + "Texture", data);
      AddSampler(name, name + "Texture");
    }
    // A texture without data does not compile: its sampler is resolved
    // only, which binds the texture's context all the same.
    auto *sampler = dynamic_cast<CSamplerContext *>(At("/Shader/" + name));
    EXPECT_NE(sampler, nullptr);
    if (sampler)
      sampler->RaiseState(data ? ORVCS_COMPILED : ORVCS_RESOLVED);
    return Keep(std::make_unique<CSamplerValue>(sampler));
  }
  // The context of the pack's CHeldTexture of that name, compiled.
  C2DTextureBaseContext *HeldContext(const std::string &name) {
    auto *context =
        dynamic_cast<C2DTextureBaseContext *>(At("/Shader/" + name));
    if (context && context->GetState() < ORVCS_COMPILED)
      context->RaiseState(ORVCS_COMPILED);
    return context;
  }
  // A read-write texture value over a CHeldTexture of the data.
  const CValue *ReadWriteOver(const std::string &name,
                              C2DTextureContextData *data) {
    {
      CUpdateScope scope;
      AddHeldTexture(name, data);
    }
    return Keep(std::make_unique<CReadWriteTextureValue>(HeldContext(name)));
  }
  const CValue *Keep(std::unique_ptr<CValue> value) {
    values.push_back(std::move(value));
    return values.back().get();
  }
  // A GPU shader without native shaders, with the tables.
  CGPUShaderD3D11 *Shader(const SetupDataTableArray &tables) {
    shaders.push_back(std::make_unique<CGPUShaderD3D11>(
        nullptr, nullptr, nullptr, nullptr, tables, 2));
    return shaders.back().get();
  }
  // The causes of a failed construction; "" when it succeeds.
  static std::string Failure(CGPUShaderD3D11 *shader,
                             const std::vector<const CValue *> &list) {
    try {
      CShaderSetupD3D11 setup(shader, list, {});
    } catch (const CCausalException &exception) {
      return exception.FormatCauses();
    }
    return "";
  }
  // Name of each view, "" for null ones.
  static std::vector<std::string>
  Names(const std::vector<ID3D11ShaderResourceView *> &views) {
    std::vector<std::string> names;
    for (ID3D11ShaderResourceView *view : views)
      names.push_back(platform::testing::D3D11ObjectName(view));
    return names;
  }

  std::vector<std::unique_ptr<CValue>> values;
  std::vector<std::unique_ptr<CGPUShaderD3D11>> shaders;
};

STestTextureDesc ImageTexture() {
  STestTextureDesc desc;
  desc.RenderTarget = false;
  return desc;
}

// Bindings at slots 0 and 2, in either order, give three views with a null
// middle; image textures are never prepared.
TEST_F(ShaderSetupD3D11Test, ViewsGoToTheirSlots) {
  CTestTexture2D *a = MakeTexture(ImageTexture());
  CTestTexture2D *b = MakeTexture(ImageTexture());
  const std::vector<const CValue *> list = {SamplerOver("A", a),
                                            SamplerOver("B", b)};
  const std::string srvA =
      platform::testing::D3D11ObjectName(a->GetShaderResourceView());
  const std::string srvB =
      platform::testing::D3D11ObjectName(b->GetShaderResourceView());
  for (const bool reversed : {false, true}) {
    SetupDataTableArray tables;
    tables[ORVSS11_FRAGMENT].vTextureBinding = {{0, 0, 0}, {1, -1, 2}};
    if (reversed)
      std::swap(tables[ORVSS11_FRAGMENT].vTextureBinding[0],
                tables[ORVSS11_FRAGMENT].vTextureBinding[1]);
    CShaderSetupD3D11 setup(Shader(tables), list, {});
    EXPECT_EQ(Names(setup.GetShaderResourceViews(ORVSS11_FRAGMENT)),
              (std::vector<std::string>{srvA, "", srvB}))
        << reversed;
    for (std::uint32_t stage : {0u, 1u, 2u, 3u, 5u})
      EXPECT_TRUE(setup.GetShaderResourceViews(stage).empty()) << stage;
    EXPECT_TRUE(setup.GetTexturesToPrepare().empty());
    EXPECT_TRUE(setup.GetReadWriteTextures().empty());
  }
}

// A render target sampled by the vertex and the pixel stage is listed once;
// once it was bound as a target, the next bind generates its mips once and
// clears its flag, and the bind after that prepares nothing.
TEST_F(ShaderSetupD3D11Test, ARenderedTextureIsPreparedOnceAfterRendering) {
  STestTextureDesc rendered;
  rendered.MipLevels = 0;
  CTestTexture2D *target = MakeTexture(rendered);
  CTestTexture2D *image = MakeTexture(ImageTexture());
  const std::vector<const CValue *> list = {SamplerOver("T", target),
                                            SamplerOver("I", image)};
  SetupDataTableArray tables;
  tables[ORVSS11_VERTEX].vTextureBinding = {{0, -1, 0}};
  tables[ORVSS11_FRAGMENT].vTextureBinding = {{1, 0, 0}, {0, 0, 1}};
  CShaderSetupD3D11 setup(Shader(tables), list, {});
  EXPECT_EQ(setup.GetTexturesToPrepare(),
            (std::vector<CTextureContextDataD3D11 *>{target}));

  const auto bindAndCountMips = [&] {
    ClearCalls();
    setup.BindShaderSetupD3D11(Immediate());
    return CallsNamed(Calls(), {"GenerateMips"}).size();
  };
  EXPECT_EQ(bindAndCountMips(), 0u);
  const std::vector<C2DTextureContextData *> targets = {target};
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(&targets, nullptr));
  EXPECT_TRUE(target->NeedsPreparation());
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(nullptr, nullptr));
  EXPECT_EQ(bindAndCountMips(), 1u);
  EXPECT_FALSE(target->NeedsPreparation());
  EXPECT_EQ(bindAndCountMips(), 0u);
  EXPECT_FALSE(image->NeedsPreparation());
}

// A rendered texture a setup left bound as an input is unbound from exactly
// the slots it was bound at before it becomes an output again (colour
// target, depth target or unordered-access view), so the runtime reports
// no hazard; image textures beside it stay bound, and an output bound
// again without a bind in between makes no call.
TEST_F(ShaderSetupD3D11Test, ARenderedInputIsUnboundBeforeItIsWritten) {
  enum EOutput { COLOUR, DEPTH, UNORDERED_ACCESS };
  for (const EOutput output : {COLOUR, DEPTH, UNORDERED_ACCESS}) {
    SCOPED_TRACE(output);
    STestTextureDesc desc;
    if (output == DEPTH)
      desc.TexelType = CTexelType::DepthStencil(ORVDST_D32_FLOAT);
    desc.UnorderedAccess = output == UNORDERED_ACCESS;
    CTestTexture2D *written = MakeTexture(desc);
    CTestTexture2D *image = MakeTexture(ImageTexture());
    const std::string name = "W" + std::to_string(output);
    const std::vector<const CValue *> list = {SamplerOver(name, written),
                                              SamplerOver(name + "I", image)};
    SetupDataTableArray tables;
    tables[ORVSS11_FRAGMENT].vTextureBinding = {{1, 0, 0}, {0, 0, 1}};
    tables[ORVSS11_COMPUTE].vTextureBinding = {{0, 0, 2}};
    CShaderSetupD3D11 setup(Shader(tables), list, {});
    setup.BindShaderSetupD3D11(Immediate());

    const std::vector<C2DTextureContextData *> colour = {written};
    const std::vector<C2DTextureContextDataD3D11 *> readWrite = {written};
    const auto bind = [&] {
      ClearCalls();
      if (output == COLOUR)
        EXPECT_TRUE(DeviceContext()->SetRenderTargets(&colour, nullptr));
      else if (output == DEPTH)
        EXPECT_TRUE(DeviceContext()->SetRenderTargets(nullptr, written));
      else
        DeviceContext()->BindUnorderedAccessViews(readWrite);
      return Calls();
    };
    const std::vector<std::string> calls = bind();
    EXPECT_EQ(CallsNamed(calls, {"RuntimeHazard"}), std::vector<std::string>{});
    EXPECT_EQ(CallsNamed(calls, {"PSSetShaderResources", "CSSetShaderResources",
                                 "VSSetShaderResources"}),
              (std::vector<std::string>{"PSSetShaderResources(1, [null])",
                                        "CSSetShaderResources(2, [null])"}));
    // Bound again (after the back buffer), nothing is left to unbind.
    ASSERT_TRUE(DeviceContext()->SetRenderTargets(nullptr, nullptr));
    DeviceContext()->UnbindUnorderedAccessViews();
    EXPECT_EQ(
        CallsNamed(bind(), {"PSSetShaderResources", "CSSetShaderResources"}),
        std::vector<std::string>{});
    ASSERT_TRUE(DeviceContext()->SetRenderTargets(nullptr, nullptr));
    DeviceContext()->UnbindUnorderedAccessViews();
  }
}

// Without texture bindings each of the four stages binds no view.
TEST_F(ShaderSetupD3D11Test, NoBindingsBindNoViews) {
  CShaderSetupD3D11 setup(Shader(SetupDataTableArray()), {}, {});
  ClearCalls();
  setup.BindShaderSetupD3D11(Immediate());
  EXPECT_EQ(
      CallsNamed(Calls(), {"VSSetShaderResources", "GSSetShaderResources",
                           "PSSetShaderResources", "CSSetShaderResources"}),
      (std::vector<std::string>{
          "VSSetShaderResources(0, [])", "GSSetShaderResources(0, [])",
          "PSSetShaderResources(0, [])", "CSSetShaderResources(0, [])"}));
}

// The compute stage's read-write bindings at slots 0 and 1 give two
// entries; those of other stages are not collected.
TEST_F(ShaderSetupD3D11Test, ComputeReadWriteTexturesBySlot) {
  STestTextureDesc writable;
  writable.UnorderedAccess = true;
  CTestTexture2D *first = MakeTexture(writable);
  CTestTexture2D *second = MakeTexture(writable);
  const std::vector<const CValue *> list = {ReadWriteOver("First", first),
                                            ReadWriteOver("Second", second)};
  SetupDataTableArray tables;
  tables[ORVSS11_COMPUTE].vReadWriteTextureBinding = {{1, 1}, {0, 0}};
  tables[ORVSS11_FRAGMENT].vReadWriteTextureBinding = {{0, 3}};
  CShaderSetupD3D11 setup(Shader(tables), list, {});
  EXPECT_EQ(setup.GetReadWriteTextures(),
            (std::vector<C2DTextureContextDataD3D11 *>{first, second}));
}

// Every way a binding cannot be resolved fails with its text; a GPU shader
// of another back end gets no setup.
TEST_F(ShaderSetupD3D11Test, UnresolvedBindingsFail) {
  const std::string textures =
      "Creation of a shader setup failed.\nReason: The value table does not "
      "provide required information about textures.\n";
  const std::string views =
      "Creation of a shader setup failed.\nReason: The value table does not "
      "provide required information about unordered access views.\n";
  CFakeTextureData fake(nullptr, CTexelType(), SSize{4, 4}, 1,
                        SFakeViews{true, false, true, false});
  CTestTexture2D *image = MakeTexture(ImageTexture());
  CTestTexture2D *writable = MakeTexture([] {
    STestTextureDesc desc;
    desc.UnorderedAccess = true;
    return desc;
  }());
  const CScalarValue<4> scalar(1.0f);
  const CSamplerValue noSampler;
  CSamplerContext *untextured = nullptr;
  {
    CUpdateScope scope;
    AddSource(std::make_unique<CSampler>("Untextured"));
  }
  untextured = dynamic_cast<CSamplerContext *>(At("/Shader/Untextured"));
  ASSERT_NE(untextured, nullptr);
  const CSamplerValue withoutTexture(untextured);
  const CReadWriteTextureValue noTarget;

  struct SRow {
    const char *What;
    const CValue *Value;
    bool ReadWrite;
    std::string Causes;
  };
  const SRow rows[] = {
      {"not a sampler value", &scalar, false, textures},
      {"no sampler context", &noSampler, false, textures},
      {"no texture bound", &withoutTexture, false, textures},
      {"no texture data", SamplerOver("Empty", nullptr), false, textures},
      {"data of another back end", SamplerOver("Fake", &fake), false, textures},
      {"past the values", nullptr, false, textures},
      {"not a read-write value", &scalar, true, views},
      {"no render target", &noTarget, true, views},
      {"data of another back end", ReadWriteOver("FakeTarget", &fake), true,
       views},
      {"no unordered-access view", ReadWriteOver("Image", image), true, views},
      {"a sampler value", SamplerOver("Writable", writable), true, views},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.What);
    SetupDataTableArray tables;
    const std::uint32_t index = row.Value ? 0 : 1;
    if (row.ReadWrite)
      tables[ORVSS11_COMPUTE].vReadWriteTextureBinding = {{index, 0}};
    else
      tables[ORVSS11_PRE_GEOMETRY].vTextureBinding = {{index, -1, 0}};
    EXPECT_EQ(Failure(Shader(tables), {row.Value ? row.Value : &scalar}),
              row.Causes);
  }
  // Resolved, the same values make setups.
  SetupDataTableArray tables;
  tables[ORVSS11_COMPUTE].vReadWriteTextureBinding = {{0, 0}};
  tables[ORVSS11_COMPUTE].vTextureBinding = {{1, -1, 0}};
  EXPECT_EQ(Failure(Shader(tables), {ReadWriteOver("Good", writable),
                                     SamplerOver("Sampled", image)}),
            "");

  CFakeGPUShader other;
  SSetupValueTable empty;
  EXPECT_EQ(FactoryD3D11()->CreateShaderSetup(&other, empty), nullptr);
}

// A constant whose setup value holds elements of another type than its
// source declares is refused by name when the setup is made (the fill would
// copy the planned bytes from storage of another size); a matching value,
// a null one and one past the list are taken.
TEST_F(ShaderSetupD3D11Test, AConstantOfAnotherElementTypeIsRefused) {
  SetupDataTableArray tables;
  SConstantBufferMember member;
  member.SetupDataIndex = 0;
  member.vCopyOperation = {{0, 0, 16}};
  member.ElementType = ORVSST_FLOAT;
  member.Name = "Tint";
  tables[ORVSS11_FRAGMENT].vMember = {member};
  member.SetupDataIndex = 1;
  member.ElementType = ORVSST_UINT;
  member.Name = "Count";
  tables[ORVSS11_VERTEX].vMember = {member};
  for (SetupDataTable &table : tables)
    table.PlanConstantCopies();
  const CScalarValue<ORVSST_FLOAT> single(1.0f);
  const CScalarValue<ORVSST_UINT> count(3u);
  const CScalarValue<ORVSST_INT> signedCount(3);
  const auto refused = [](const std::string &name) {
    return "Creation of a shader setup failed.\nReason: The value of the "
           "constant " +
           name +
           " holds elements of another type than its data source "
           "declares.\n";
  };
  EXPECT_EQ(Failure(Shader(tables), {&count, &count}), refused("Tint"));
  EXPECT_EQ(Failure(Shader(tables), {&single, &signedCount}), refused("Count"));
  EXPECT_EQ(Failure(Shader(tables), {&single, &count}), "");
  EXPECT_EQ(Failure(Shader(tables), {nullptr}), "");
}

// An output whose vertex stage adds the float4 constant K4 to the position
// and whose fragment stage samples the sampler "Picture" scaled by the
// float constant K.
class SampledOutputD3D11Test : public ShaderSetupD3D11Test {
public:
  CShaderOutput *AddSampledOutput(C2DTextureContextData *data) {
    {
      CUpdateScope scope;
      held = AddHeldTexture("PictureTexture", data);
      AddSampler("Picture", "PictureTexture");
      AddDefinition("Place", "void", "out float4 P, float3 Q, float4 Offset",
                    "P=float4(Q,1)+Offset;");
      AddDefinition("Look", "void",
                    "out float4 Color, SSamplerTexturePair2D Picture, "
                    "float Gain",
                    "Color=Picture.Texture.Sample(Picture.Sampler,"
                    "float2(0.5,0.5))*Gain;");
      AddFunction("V", "Place", {{"Q", "Position"}, {"Offset", "K4"}});
      AddFunction("L", "Look",
                  {{"Picture", "Picture/SamplerData"}, {"Gain", "K"}},
                  "Fragment");
    }
    CUpdateScope scope;
    CShaderOutput *output = AddOutput("Sampled", kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "V/P");
    Connect(output, "Fragment/Color", "L/Color");
    return output;
  }

  d3d11test::CHeldTexture *held = nullptr;
};

// The call names of the recorded lines, without their arguments.
std::vector<std::string> CallNames(const std::vector<std::string> &calls) {
  std::vector<std::string> names;
  for (const std::string &call : calls)
    names.push_back(call.substr(0, call.find('(')));
  return names;
}

// Preparation, topology and the four shaders, the constant buffers, then
// the four view calls; a draw after it finds its shaders, buffers and view.
TEST_F(SampledOutputD3D11Test, TheBindIsRecordedInItsOrder) {
  STestTextureDesc rendered;
  rendered.MipLevels = 0;
  CTestTexture2D *target = MakeTexture(rendered);
  CShaderOutput *output = AddSampledOutput(target);
  ASSERT_EQ(CreationFailure(output), "");
  CShaderSetupD3D11 *setup = SetupD3D11(output);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->GetTexturesToPrepare(),
            (std::vector<CTextureContextDataD3D11 *>{target}));
  const std::vector<C2DTextureContextData *> targets = {target};
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(&targets, nullptr));
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(nullptr, nullptr));

  ClearCalls();
  setup->BindShaderSetupD3D11(Immediate());
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(CallNames(calls),
            (std::vector<std::string>{
                "GenerateMips", "IASetPrimitiveTopology", "VSSetShader",
                "GSSetShader", "PSSetShader", "CSSetShader", "Map", "Unmap",
                "VSSetConstantBuffers", "Map", "Unmap", "PSSetConstantBuffers",
                "VSSetShaderResources", "GSSetShaderResources",
                "PSSetShaderResources", "CSSetShaderResources"}))
      << ::testing::PrintToString(calls);
  const std::string srv =
      platform::testing::D3D11ObjectName(target->GetShaderResourceView());
  EXPECT_EQ(
      CallsNamed(calls, {"PSSetShaderResources"}),
      (std::vector<std::string>{"PSSetShaderResources(0, [" + srv + "])"}));

  Immediate()->Draw(3, 0);
  const auto draws = platform::testing::RecordedD3D11Draws(Device());
  ASSERT_FALSE(draws.empty());
  const platform::testing::SD3D11Draw &draw = draws.back();
  EXPECT_EQ(draw.stages[2].shaderResources, std::vector<std::string>{srv});
  EXPECT_EQ(draw.stages[0].constantBuffers.size(), 1u);
  EXPECT_EQ(draw.stages[2].constantBuffers.size(), 1u);
  for (const std::string &problem : draw.problems) {
    EXPECT_EQ(problem.find("hader"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("onstant"), std::string::npos) << problem;
  }
}

// New data of the sampled texture take its context through a recompile,
// which takes the output's down with it: the output's next compile makes a
// setup of the new view.
TEST_F(SampledOutputD3D11Test, NewTextureDataMakeANewSetup) {
  CTestTexture2D *first = MakeTexture(ImageTexture());
  CTestTexture2D *second = MakeTexture(ImageTexture());
  CShaderOutput *output = AddSampledOutput(first);
  CShaderSetupD3D11 *setup = SetupD3D11(output);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(
      setup->GetShaderResourceViews(ORVSS11_FRAGMENT),
      std::vector<ID3D11ShaderResourceView *>{first->GetShaderResourceView()});
  {
    CUpdateScope scope;
    held->Data = second;
    HeldContext("PictureTexture")->LowerState(ORVCS_RESOLVED);
  }
  setup = SetupD3D11(output);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(
      setup->GetShaderResourceViews(ORVSS11_FRAGMENT),
      std::vector<ID3D11ShaderResourceView *>{second->GetShaderResourceView()});
  ClearCalls();
  setup->BindShaderSetupD3D11(Immediate());
  EXPECT_EQ(CallsNamed(Calls(), {"PSSetShaderResources"}),
            (std::vector<std::string>{"PSSetShaderResources(0, [" +
                                      platform::testing::D3D11ObjectName(
                                          second->GetShaderResourceView()) +
                                      "])"}));
}

} // namespace
