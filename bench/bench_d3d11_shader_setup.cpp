// bench_d3d11_shader_setup.cpp: the bind of a Direct3D 11 shader setup,
// which every draw and dispatch makes. The setup's vertex stage has three
// float4x4 and four float4 constants, its pixel stage six float4 and three
// float constants and three textures; it is bound 1,000 times through the
// null executor of NullExecutor.h. The baseline issues the same calls
// (topology, the four shaders, Map, one memcpy per member, Unmap and the
// constant buffer of each stage, the views of the four stages) from arrays
// prepared beforehand; the bind may cost at most 1.5 times as much, and
// allocates nothing ("allocations" per 1,000 binds, which must be 0).
#include "bench/harness/AllocationCounter.h"
#include "bench/harness/BenchHarness.h"
#include "bench/harness/ConstantPrograms.h"
#include "bench/harness/D3D11Setup.h"

#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/ShaderSetupD3D11.h"

#include "tests/d3d11/TestTextureD3D11.h"
#include "tests/support/ContextTree.h"

#include "image/Sampler.h"
#include "image/TextureBase.h"
#include "render/SamplerValue.h"

#include "foundation/CausalException.h"

#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <d3d11.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBinds = 1000;
constexpr int kTextures = 3;

const std::string kPixelShader =
    std::string(gvbench::kPixelConstantBuffer) +
    "Texture2D T0:register(t0);\nTexture2D T1:register(t1);\n"
    "Texture2D T2:register(t2);\n"
    "float4 Main(float4 p:SV_POSITION):SV_TARGET{\n"
    "\treturn D0+D1+D2+D3+D4+D5+E0+E1+E2+T0.Load(int3(0,0,0))+\n"
    "\t\tT1.Load(int3(0,0,0))+T2.Load(int3(0,0,0));\n"
    "}\n";

using gvbench::SBaselineStage;
using gvbench::SConstantProgram;

// A 2D texture whose context holds the given data from its compile on.
class CHeldTexture : public C2DTextureBase {
public:
  CHeldTexture(const std::string &name, C2DTextureContextData *data)
      : C2DTextureBase(name), Data(data) {}
  const CBindingTable &GetBindingTable() const override {
    return CComponent::GetStaticBindingTable();
  }
  CContext *CreateContext() override;

  C2DTextureContextData *Data;
};

class CHeldTextureContext : public C2DTextureBaseContext {
public:
  bool DoCompile() override {
    auto *held = dynamic_cast<CHeldTexture *>(GetComponent());
    return held && SetContextData(held->Data);
  }
  void DoDecompile() override { ForgetContextData(); }
};

CContext *CHeldTexture::CreateContext() { return new CHeldTextureContext(); }

// A device on the null executor, the shader and its setup, and the arrays
// of the baseline.
struct SScene {
  ID3D11Device *device = nullptr;
  ID3D11DeviceContext *context = nullptr;
  SConstantProgram program;
  std::vector<std::unique_ptr<CTestTexture2D>> textures;
  std::unique_ptr<CRoot> root;
  std::vector<std::unique_ptr<CSamplerValue>> samplers;
  std::unique_ptr<CGPUShaderD3D11> shader;
  std::unique_ptr<CShaderSetupD3D11> setup;
  std::vector<SBaselineStage> baseline;
  ID3D11ShaderResourceView *views[kTextures] = {};

  bool Create() {
    if (FAILED(gvbench::CreateNullDevice(&device, &context)))
      return false;
    if (!AddSamplers())
      return false;

    SetupDataTableArray tables;
    std::vector<SInputSignatureElement> signature;
    const std::vector<std::uint8_t> vs =
        gvbench::CompileShader(gvbench::kVertexProgram, "vs_5_0");
    const std::vector<std::uint8_t> ps =
        gvbench::CompileShader(kPixelShader.c_str(), "ps_5_0");
    try {
      gvbench::BuildConstantStage(tables, device, program.Description,
                                  signature, "Vertex", vs);
      gvbench::BuildConstantStage(tables, device, program.Description,
                                  signature, "Fragment", ps);
    } catch (const CCausalException &exception) {
      std::fprintf(stderr, "%s", exception.FormatCauses().c_str());
      return false;
    }
    // The three textures, one setup data index each after the constants.
    for (std::uint32_t i = 0; i < kTextures; ++i)
      tables[ORVSS11_FRAGMENT].vTextureBinding.push_back(
          {static_cast<std::uint32_t>(program.Values.size() - kTextures + i),
           -1, i});
    ID3D11VertexShader *vertexShader = nullptr;
    ID3D11PixelShader *pixelShader = nullptr;
    device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertexShader);
    device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixelShader);
    shader = std::make_unique<CGPUShaderD3D11>(vertexShader, nullptr,
                                               pixelShader, nullptr, tables, 2,
                                               std::move(signature));
    try {
      setup = std::make_unique<CShaderSetupD3D11>(
          shader.get(), program.Values, std::vector<CFunctionContext *>());
    } catch (const CCausalException &exception) {
      std::fprintf(stderr, "%s", exception.FormatCauses().c_str());
      return false;
    }
    baseline =
        gvbench::PrepareBaseline(shader->GetSetupDataTables(), program.Values);
    return vertexShader && pixelShader &&
           tables[ORVSS11_VERTEX].pConstantBuffer &&
           tables[ORVSS11_FRAGMENT].pConstantBuffer;
  }

  // Image textures with samplers over them in a small tree; their values
  // follow the constants.
  bool AddSamplers() {
    root = std::make_unique<CRoot>("Root");
    {
      CUpdateScope scope;
      for (int i = 0; i < kTextures; ++i) {
        STestTextureDesc desc;
        desc.RenderTarget = false;
        textures.push_back(std::make_unique<CTestTexture2D>(device, desc));
        views[i] = textures.back()->GetShaderResourceView();
        const std::string n = std::to_string(i);
        root->AddChild(
            std::make_unique<CHeldTexture>("T" + n, textures.back().get()));
        root->AddChild(std::make_unique<CSampler>(
            "S" + n, CComponentPath("Parent/T" + n)));
      }
    }
    for (int i = 0; i < kTextures; ++i) {
      auto *sampler = dynamic_cast<CSamplerContext *>(
          testsupport::FindContextAt(*root, "/S" + std::to_string(i)));
      if (!sampler || !views[i] ||
          sampler->RaiseState(ORVCS_COMPILED) < ORVCS_COMPILED)
        return false;
      samplers.push_back(std::make_unique<CSamplerValue>(sampler));
      program.Values.push_back(samplers.back().get());
    }
    return true;
  }

  // The baseline's calls, in the order of a bind.
  void BaselineBind() {
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(shader->GetVertexShader(), nullptr, 0);
    context->GSSetShader(nullptr, nullptr, 0);
    context->PSSetShader(shader->GetPixelShader(), nullptr, 0);
    context->CSSetShader(nullptr, nullptr, 0);
    for (std::size_t s = 0; s < baseline.size(); ++s) {
      const SBaselineStage &stage = baseline[s];
      gvbench::FillBaselineStage(context, stage);
      if (s == 0)
        context->VSSetConstantBuffers(0, 1, &stage.Buffer);
      else
        context->PSSetConstantBuffers(0, 1, &stage.Buffer);
    }
    context->VSSetShaderResources(0, 0, nullptr);
    context->GSSetShaderResources(0, 0, nullptr);
    context->PSSetShaderResources(0, kTextures, views);
    context->CSSetShaderResources(0, 0, nullptr);
  }

  // The context lets go of what the binds bound first: bound objects hold
  // the device.
  void Release() {
    if (context)
      context->ClearState();
    setup.reset();
    shader.reset();
    samplers.clear();
    {
      CUpdateScope scope;
      root.reset();
    }
    textures.clear();
    if (context)
      context->Release();
    if (device)
      device->Release();
    context = nullptr;
    device = nullptr;
  }
};

void BM_BindShaderSetup(benchmark::State &state) {
  SScene scene;
  if (!scene.Create()) {
    scene.Release();
    state.SkipWithError("the setup could not be made");
    return;
  }
  gvbench::RunWithoutAllocations(
      state,
      [&] {
        for (int i = 0; i < kBinds; ++i)
          scene.setup->BindShaderSetupD3D11(scene.context);
      },
      "the bind allocates");
  scene.Release();
}

void BM_BindShaderSetupBaseline(benchmark::State &state) {
  SScene scene;
  if (!scene.Create()) {
    scene.Release();
    state.SkipWithError("the setup could not be made");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kBinds; ++i)
      scene.BaselineBind();
    benchmark::ClobberMemory();
  }
  scene.Release();
}

BENCHMARK(BM_BindShaderSetup)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BindShaderSetupBaseline)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

const bool g_target =
    gvbench::DeclareTarget("BM_BindShaderSetup/repeats:7",
                           "BM_BindShaderSetupBaseline/repeats:7", 1.5);

} // namespace
