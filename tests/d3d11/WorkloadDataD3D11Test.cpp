// WorkloadDataD3D11Test.cpp: the Direct3D 11 renderer and compute-task
// data and their factory contexts: clearing the bound targets, the compute
// task's sampler states, its dispatch and its construction failures.
#include "d3d11/BatchSetupFactoryContextD3D11.h"
#include "d3d11/ComputeTaskContextDataD3D11.h"
#include "d3d11/RendererContextDataD3D11.h"
#include "d3d11/WorkloadFactoryContextsD3D11.h"

#include "image/Sampler.h"
#include "image/SamplerSetting.h"

#include "shader/DefaultShaderPipelines.h"

#include "render/BatchSetup.h"
#include "render/ReadWriteTextureValue.h"
#include "render/SamplerValue.h"
#include "render/ShaderOutput.h"

#include "application/WindowManager.h"

#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/D3D11ShaderFixture.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeFactoryContexts.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using d3d11test::CallsNamed;
using platform::testing::D3D11ObjectName;
using platform::testing::LiveD3D11Objects;

// A shader output context that holds a setup the test made.
class CHeldSetupOutputContext : public CShaderOutputContext {
public:
  explicit CHeldSetupOutputContext(CShaderSetup *setup) {
    m_pShaderSetup.reset(setup);
  }
};

// The fake factory context TFake, compiling under any device context.
template <class TFake> class CAnyParentFactoryContext : public TFake {
public:
  bool DoCompile() override {
    return this->GetParentDeviceContext() != nullptr;
  }
};

class WorkloadDataD3D11 : public d3d11test::D3D11ShaderFixture {
public:
  // A sampler value over a test texture, the sampler's own setup holding
  // the settings (none: no setup).
  const CValue *SamplerOver(const std::string &name,
                            const std::vector<CBatchSetting *> &settings = {}) {
    STestTextureDesc desc;
    desc.RenderTarget = false;
    {
      CUpdateScope scope;
      AddHeldTexture(name + "Texture", MakeTexture(desc));
      CSampler *sampler = AddSampler(name, name + "Texture");
      if (!settings.empty()) {
        auto setup = std::make_unique<CBatchSetup>("SamplerSetup");
        for (CBatchSetting *setting : settings)
          setup->SetSetting(setting);
        sampler->AddChild(std::move(setup));
      }
    }
    return Keep(std::make_unique<CSamplerValue>(SamplerContext(name)));
  }
  // A read-write value over a writable test texture held in the pack.
  const CValue *ReadWriteOver(const std::string &name, CTestTexture2D *data) {
    {
      CUpdateScope scope;
      AddHeldTexture(name, data);
    }
    auto *context =
        dynamic_cast<C2DTextureBaseContext *>(At("/Shader/" + name));
    EXPECT_NE(context, nullptr);
    if (context && context->GetState() < ORVCS_COMPILED)
      context->RaiseState(ORVCS_COMPILED);
    return Keep(std::make_unique<CReadWriteTextureValue>(context));
  }
  const CValue *Keep(std::unique_ptr<CValue> value) {
    values.push_back(std::move(value));
    return values.back().get();
  }
  // A shader output context holding a setup of a GPU shader without
  // native shaders, with the tables and values.
  CShaderOutputContext *OutputWith(const SetupDataTableArray &tables,
                                   const std::vector<const CValue *> &list) {
    shaders.push_back(std::make_unique<CGPUShaderD3D11>(
        nullptr, nullptr, nullptr, nullptr, tables, 2));
    outputs.push_back(std::make_unique<CHeldSetupOutputContext>(
        new CShaderSetupD3D11(shaders.back().get(), list, {})));
    return outputs.back().get();
  }
  // Compute data for the output through the device's factory context.
  std::unique_ptr<CComputeTaskContextData> Create(CContext *output) {
    auto *factory = dynamic_cast<CComputeTaskFactoryContextD3D11 *>(
        At("/Engine/Device/ComputeTaskFactory"));
    EXPECT_NE(factory, nullptr);
    if (factory && factory->GetState() < ORVCS_COMPILED)
      factory->RaiseState(ORVCS_COMPILED);
    return std::unique_ptr<CComputeTaskContextData>(
        factory ? factory->CreateComputeTaskData(output) : nullptr);
  }
  // The causes of the construction's failure; "" without one.
  std::string Failure(CContext *output) {
    try {
      Create(output);
    } catch (const CCausalException &exception) {
      return exception.FormatCauses();
    }
    return "";
  }

  void TearDown() override {
    // The setups go before the textures they read.
    outputs.clear();
    shaders.clear();
    D3D11ShaderFixture::TearDown();
  }

  std::vector<std::unique_ptr<CValue>> values;
  std::vector<std::unique_ptr<CGPUShaderD3D11>> shaders;
  std::vector<std::unique_ptr<CShaderOutputContext>> outputs;
};

D3D11_SAMPLER_DESC DescOf(ID3D11SamplerState *state) {
  D3D11_SAMPLER_DESC desc{};
  state->GetDesc(&desc);
  return desc;
}

// ---- renderer data: Clear ----

// Three colour targets and two colours: the first two are cleared; no
// depth target, so no depth clear.
TEST_F(WorkloadDataD3D11, ClearClearsAsManyTargetsAsThereAreColors) {
  CTestTexture2D *a = MakeTexture();
  CTestTexture2D *b = MakeTexture();
  CTestTexture2D *c = MakeTexture();
  const std::vector<C2DTextureContextData *> targets = {a, b, c};
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(&targets, nullptr));
  CRendererContextDataD3D11 data(nullptr, *DeviceContext(), 0);
  ClearCalls();
  data.Clear({{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.5f}}, true, true,
             0, true);
  const std::vector<std::string> calls =
      CallsNamed(Calls(), {"ClearRenderTargetView", "ClearDepthStencilView"});
  EXPECT_EQ(
      calls,
      (std::vector<std::string>{
          "ClearRenderTargetView(" + D3D11ObjectName(a->GetRenderTargetView()) +
              ", (0.25, 0.5, 0.75, 1))",
          "ClearRenderTargetView(" + D3D11ObjectName(b->GetRenderTargetView()) +
              ", (1, 0, 0, 0.5))"}));
}

// A binding of a depth target alone with a background colour clears depth
// 1.0 and stencil 0 and leaves the back buffer, drawn before, alone.
TEST_F(WorkloadDataD3D11, ADepthOnlyBindingClearsDepthAndNotTheBackBuffer) {
  STestTextureDesc desc;
  desc.TexelType = CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH);
  CTestTexture2D *depth = MakeTexture(desc);
  ASSERT_NE(depth->GetDepthStencilView(), nullptr);
  const std::vector<C2DTextureContextData *> none;
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(&none, depth));
  CRendererContextDataD3D11 data(nullptr, *DeviceContext(), 0);
  ClearCalls();
  data.Clear({{1.0f, 0.0f, 0.0f, 1.0f}}, true, true, 0, true);
  const std::vector<std::string> calls =
      CallsNamed(Calls(), {"ClearRenderTargetView", "ClearDepthStencilView"});
  EXPECT_EQ(calls,
            (std::vector<std::string>{
                "ClearDepthStencilView(" +
                D3D11ObjectName(depth->GetDepthStencilView()) + ", 3, 1, 0)"}));

  // Depth alone, stencil alone.
  ClearCalls();
  data.Clear({}, false, true, 7, false);
  data.Clear({}, false, false, 7, true);
  const std::vector<std::string> parts =
      CallsNamed(Calls(), {"ClearDepthStencilView"});
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NE(parts[0].find(", 1, 1, 7)"), std::string::npos) << parts[0];
  EXPECT_NE(parts[1].find(", 2, 1, 7)"), std::string::npos) << parts[1];
}

// With the back buffer bound, its view is cleared with the first colour;
// without the flag nothing is.
TEST_F(WorkloadDataD3D11, TheBoundBackBufferGetsTheFirstColor) {
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(nullptr, nullptr));
  CRendererContextDataD3D11 data(nullptr, *DeviceContext(), 0);
  ClearCalls();
  data.Clear({{0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}, false, true,
             0, true);
  EXPECT_TRUE(CallsNamed(Calls(), {"ClearRenderTargetView"}).empty());
  data.Clear({{0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}, true, true,
             0, true);
  const std::vector<std::string> calls =
      CallsNamed(Calls(), {"ClearRenderTargetView", "ClearDepthStencilView"});
  ASSERT_EQ(calls.size(), 1u) << testing::PrintToString(calls);
  EXPECT_NE(
      calls[0].find(D3D11ObjectName(DeviceContext()->GetBackBufferView()) +
                    ", (0, 1, 0, 1))"),
      std::string::npos)
      << calls[0];
}

// ---- compute-task data ----

// Samplers at slots 0 and 2 give three states; slot 1 has the defaults,
// slot 0 the sampler's clamp addressing.
TEST_F(WorkloadDataD3D11, ComputeSamplersFillEverySlotUpToTheLast) {
  const std::vector<const CValue *> list = {
      SamplerOver("A", {new CTextureAddressSetting(ORVTA_CLAMP, ORVTA_CLAMP,
                                                   ORVTA_CLAMP)}),
      SamplerOver("B")};
  SetupDataTableArray tables;
  tables[ORVSS11_COMPUTE].vTextureBinding = {{0, 0, 0}, {1, 2, 1}};
  const unsigned before =
      LiveD3D11Objects(platform::testing::DXO_SAMPLER_STATE);
  {
    std::unique_ptr<CComputeTaskContextData> data =
        Create(OutputWith(tables, list));
    auto *own = dynamic_cast<CComputeTaskContextDataD3D11 *>(data.get());
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsValid());
    ASSERT_EQ(own->GetSamplerStates().size(), 3u);
    // Equal descriptions give one state object, as on a real device.
    EXPECT_EQ(own->GetSamplerStates()[1], own->GetSamplerStates()[2]);
    EXPECT_NE(own->GetSamplerStates()[0], own->GetSamplerStates()[1]);
    CFullBatchStateDescriptionD3D11 defaults;
    InitFullBatchStateDescriptionD3D11(defaults);
    const D3D11_SAMPLER_DESC plain =
        MakeSamplerDescD3D11(defaults.DefaultSampler);
    const D3D11_SAMPLER_DESC first = DescOf(own->GetSamplerStates()[0]);
    EXPECT_EQ(first.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(first.AddressV, D3D11_TEXTURE_ADDRESS_CLAMP);
    for (std::size_t i : {1u, 2u}) {
      const D3D11_SAMPLER_DESC each = DescOf(own->GetSamplerStates()[i]);
      EXPECT_EQ(each.AddressU, plain.AddressU) << i;
      EXPECT_EQ(each.Filter, plain.Filter) << i;
      EXPECT_EQ(each.MaxLOD, plain.MaxLOD) << i;
    }
  }
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_SAMPLER_STATE), before);
}

// (0, 8, 8) does nothing; (1, 1, 1) binds the read-write textures, the
// setup and the samplers, then dispatches; counts whose 32-bit product
// wraps to 0 still dispatch.
TEST_F(WorkloadDataD3D11, DispatchSkipsOnlyAZeroCount) {
  STestTextureDesc writable;
  writable.UnorderedAccess = true;
  CTestTexture2D *target = MakeTexture(writable);
  const std::vector<const CValue *> list = {SamplerOver("A"),
                                            ReadWriteOver("Out", target)};
  SetupDataTableArray tables;
  tables[ORVSS11_COMPUTE].vTextureBinding = {{0, 0, 0}};
  tables[ORVSS11_COMPUTE].vReadWriteTextureBinding = {{1, 0}};
  std::unique_ptr<CComputeTaskContextData> data =
      Create(OutputWith(tables, list));
  ASSERT_NE(data, nullptr);
  auto *own = dynamic_cast<CComputeTaskContextDataD3D11 *>(data.get());
  ASSERT_NE(own, nullptr);
  const std::string sampler = D3D11ObjectName(own->GetSamplerStates()[0]);

  ClearCalls();
  data->Dispatch(0, 8, 8);
  EXPECT_EQ(Calls(), std::vector<std::string>{});

  data->Dispatch(1, 1, 1);
  const std::vector<std::string> calls =
      CallsNamed(Calls(), {"OMSetRenderTargets", "CSSetUnorderedAccessViews",
                           "CSSetShader", "CSSetSamplers", "Dispatch"});
  ASSERT_EQ(calls.size(), 5u) << testing::PrintToString(Calls());
  EXPECT_TRUE(d3d11test::IsCall(calls[0], "OMSetRenderTargets")) << calls[0];
  EXPECT_EQ(calls[1], "CSSetUnorderedAccessViews(0, [" +
                          D3D11ObjectName(target->GetUnorderedAccessView()) +
                          "], [])");
  EXPECT_TRUE(d3d11test::IsCall(calls[2], "CSSetShader")) << calls[2];
  EXPECT_EQ(calls[3], "CSSetSamplers(0, [" + sampler + "])");
  EXPECT_EQ(calls[4], "Dispatch(1, 1, 1)");
  EXPECT_TRUE(target->NeedsPreparation());

  ClearCalls();
  data->Dispatch(32768, 32768, 4);
  EXPECT_EQ(CallsNamed(Calls(), {"Dispatch"}),
            std::vector<std::string>{"Dispatch(32768, 32768, 4)"});
}

// Each construction failure names the output context's path and its
// reason; a failed sampler state leaves none of the task's states alive.
TEST_F(WorkloadDataD3D11, ComputeConstructionFailuresExplainThemselves) {
  const std::string head = "Failed to create context data for the compute "
                           "task with the compute shader in context ";
  // Not a Direct3D 11 setup: a plain setup of a fake GPU shader.
  CFakeGPUShader fakeShader;
  CHeldSetupOutputContext plain(new CShaderSetup(&fakeShader, {}, {}));
  EXPECT_EQ(Failure(&plain),
            head + plain.GetPathString() +
                ".\nReason: The shader setup is not a Direct3D 11 shader "
                "setup.\n");
  CShaderOutputContext empty;
  EXPECT_EQ(Failure(&empty),
            head + ".\nReason: The shader setup is not a Direct3D 11 shader "
                   "setup.\n");

  // The second of three sampler states fails.
  const std::vector<const CValue *> list = {SamplerOver("A"), SamplerOver("B")};
  SetupDataTableArray tables;
  tables[ORVSS11_COMPUTE].vTextureBinding = {{0, 0, 0}, {1, 2, 1}};
  CShaderOutputContext *output = OutputWith(tables, list);
  const unsigned before =
      LiveD3D11Objects(platform::testing::DXO_SAMPLER_STATE);
  platform::testing::FailNextCall("ID3D11Device::CreateSamplerState", E_FAIL,
                                  1);
  EXPECT_EQ(Failure(output),
            head + output->GetPathString() +
                ".\nReason: ID3D11Device::CreateSamplerState() has failed.\n");
  EXPECT_FALSE(
      platform::testing::HasPendingFailure("ID3D11Device::CreateSamplerState"));
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_SAMPLER_STATE), before);
}

// A device whose batch-setup factory is not this back end's gives the
// compute task no data.
class WorkloadDataFakeBatchSetupD3D11 : public WorkloadDataD3D11 {
public:
  void AddDevice() override {
    engine->AddChild(std::make_unique<CWindowManager>("WindowManager"));
    d3d11test::AddTestWindow(*engine);
    d3d11test::AddTestDevice(*engine, [](CDeviceD3D11 &device) {
      if (CComponent *real = FindChild(&device, "BatchSetupFactory")) {
        real->Detach();
        delete real;
      }
      device.AddChild(
          std::make_unique<CFactoryTemplate<
              CAnyParentFactoryContext<CFakeBatchSetupFactoryContext>>>(
              "BatchSetupFactory"));
    });
  }
};

TEST_F(WorkloadDataFakeBatchSetupD3D11, ComputeDataNeedItsBatchSetupFactory) {
  ASSERT_NE(DeviceContext(), nullptr);
  const std::vector<const CValue *> list = {SamplerOver("A")};
  SetupDataTableArray tables;
  tables[ORVSS11_COMPUTE].vTextureBinding = {{0, 0, 0}};
  CShaderOutputContext *output = OutputWith(tables, list);
  EXPECT_EQ(Failure(output),
            "Failed to create context data for the compute task with the "
            "compute shader in context " +
                output->GetPathString() +
                ".\nReason: No batch setup factory for Direct3D 11 is "
                "available.\n");
}

// ---- factory contexts ----

// The renderer and compute-task factory contexts compile under a device
// of another back end.
TEST_F(WorkloadDataD3D11, WorkloadFactoriesCompileUnderAnyParent) {
  {
    CUpdateScope scope;
    auto fake = std::make_unique<CFakeDevice>(
        "FakeDevice",
        std::set<std::string>{"RendererFactory", "ComputeTaskFactory"});
    fake->AddChild(
        std::make_unique<CFactoryTemplate<CRendererFactoryContextD3D11>>(
            "RendererFactory"));
    fake->AddChild(
        std::make_unique<CFactoryTemplate<CComputeTaskFactoryContextD3D11>>(
            "ComputeTaskFactory"));
    fake->AddReferenceString("Window", "/Engine/Window");
    BuildDefaultShaderPipelines(*fake);
    engine->AddChild(std::move(fake));
  }
  for (const char *path : {"/Engine/FakeDevice/RendererFactory",
                           "/Engine/FakeDevice/ComputeTaskFactory",
                           "/Engine/Device/RendererFactory",
                           "/Engine/Device/ComputeTaskFactory"}) {
    CContext *context = At(path);
    ASSERT_NE(context, nullptr) << path;
    EXPECT_EQ(d3d11test::CompileFailureOf(context), "") << path;
  }
}

} // namespace
