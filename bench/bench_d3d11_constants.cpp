// bench_d3d11_constants.cpp: the per-draw upload of constant buffers. The
// setup data tables of a vertex stage with three float4x4 and four float4
// constants and of a pixel stage with six float4 and three float constants
// are built from the compiler's reflection, then filled 1,000 times through
// the null executor of NullExecutor.h. The baseline issues the same Map, one
// memcpy per member and Unmap from arrays prepared beforehand; the fill may
// cost at most 1.3 times as much, and allocates nothing ("allocations" per
// 1,000 fills, which must be 0).
#include "bench/NullExecutor.h"
#include "bench/harness/AllocationCounter.h"
#include "bench/harness/BenchHarness.h"
#include "bench/harness/ConstantPrograms.h"
#include "bench/harness/D3D11Setup.h"

#include "d3d11/ConstantBufferFill.h"
#include "d3d11/ConstantBufferLayout.h"

#include "shader/ShaderDescription.h"
#include "shader/ShaderStageDescription.h"

#include "foundation/CausalException.h"
#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include <d3d11.h>
#include <d3dcompiler.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFills = 1000;

constexpr const char *kVertexShader =
    "cbuffer ConstantBuffer:register(b0){\n"
    "\tfloat4x4 World;\n\tfloat4x4 View;\n\tfloat4x4 Projection;\n"
    "\tfloat4 C0;\n\tfloat4 C1;\n\tfloat4 C2;\n\tfloat4 C3;\n"
    "};\n"
    "float4 Main(float4 p:POSITION0):SV_POSITION{\n"
    "\treturn mul(mul(mul(p,World),View),Projection)+C0+C1+C2+C3;\n"
    "}\n";
constexpr const char *kPixelShader =
    "cbuffer ConstantBuffer:register(b0){\n"
    "\tfloat4 D0;\n\tfloat4 D1;\n\tfloat4 D2;\n\tfloat4 D3;\n\tfloat4 D4;\n"
    "\tfloat4 D5;\n\tfloat E0;\n\tfloat E1;\n\tfloat E2;\n"
    "};\n"
    "float4 Main(float4 p:SV_POSITION):SV_TARGET{\n"
    "\treturn D0+D1+D2+D3+D4+D5+E0+E1+E2;\n"
    "}\n";

using gvbench::AddStage;
using gvbench::PixelConstants;
using gvbench::SConstant;
using gvbench::VertexConstants;

// One memcpy of the baseline.
struct SCopy {
  UINT Destination;
  const std::uint8_t *Source;
  UINT Bytes;
};

struct SBaselineStage {
  ID3D11Buffer *Buffer;
  std::vector<SCopy> Copies;
};

// A device on the null executor with the two stages' tables built.
struct SScene {
  ID3D11Device *device = nullptr;
  ID3D11DeviceContext *context = nullptr;
  std::vector<SConstant> vertex = VertexConstants();
  std::vector<SConstant> pixel = PixelConstants();
  std::vector<const CValue *> values;
  SetupDataTableArray tables;
  std::vector<SBaselineStage> baseline;

  bool Create() {
    platform::d3d11::SetExecutorFactory(
        [] { return std::make_unique<gvbench::CNullDevice>(); });
    const HRESULT hr = D3D11CreateDeviceAndSwapChain(
        nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
        D3D11_CREATE_DEVICE_SINGLETHREADED, nullptr, 0, D3D11_SDK_VERSION,
        nullptr, nullptr, &device, nullptr, &context);
    platform::d3d11::SetExecutorFactory({});
    if (FAILED(hr))
      return false;

    SShaderDescription description;
    AddStage(description, "Vertex", vertex);
    AddStage(description, "Fragment", pixel);
    for (const auto *list : {&vertex, &pixel})
      for (const SConstant &constant : *list)
        values.push_back(constant.Value.get());
    std::vector<SInputSignatureElement> signature;
    try {
      BuildStage(description, signature, "Vertex", kVertexShader, "vs_5_0");
      BuildStage(description, signature, "Fragment", kPixelShader, "ps_5_0");
    } catch (const CCausalException &exception) {
      std::fprintf(stderr, "%s", exception.FormatCauses().c_str());
      return false;
    }
    PrepareBaseline();
    return tables[ORVSS11_VERTEX].pConstantBuffer &&
           tables[ORVSS11_FRAGMENT].pConstantBuffer;
  }

  void BuildStage(const SShaderDescription &description,
                  std::vector<SInputSignatureElement> &signature,
                  const char *stage, const char *text, const char *profile) {
    const std::vector<std::uint8_t> code =
        gvbench::CompileShader(text, profile);
    ID3D11ShaderReflection *reflection = nullptr;
    if (FAILED(D3DReflect(code.data(), code.size(), IID_ID3D11ShaderReflection,
                          reinterpret_cast<void **>(&reflection))))
      throw CCausalException("Reflection has failed.", "");
    try {
      BuildConstantBufferLayoutD3D11(tables, device, stage, reflection,
                                     description, signature);
    } catch (...) {
      reflection->Release();
      throw;
    }
    reflection->Release();
  }

  // The baseline's arrays: the buffer of each stage and one copy per
  // member, with the source's address resolved.
  void PrepareBaseline() {
    for (const SetupDataTable &table : tables) {
      if (!table.pConstantBuffer)
        continue;
      SBaselineStage &stage = baseline.emplace_back();
      stage.Buffer = table.pConstantBuffer;
      for (const SConstantBufferMember &member : table.vMember)
        for (const SConstantCopyOperation &operation : member.vCopyOperation) {
          const auto *value = static_cast<const CTypedValue<ORVSST_FLOAT> *>(
              values[member.SetupDataIndex]);
          stage.Copies.push_back(
              {operation.DestinationOffset,
               reinterpret_cast<const std::uint8_t *>(value->GetEntries()) +
                   operation.SourceOffset,
               operation.ByteCount});
        }
    }
  }

  // The context lets go of the buffers the fill bound first: a bound buffer
  // holds the device, which would otherwise outlive the scene.
  void Release() {
    if (context)
      context->ClearState();
    tables = SetupDataTableArray();
    if (context)
      context->Release();
    if (device)
      device->Release();
    context = nullptr;
    device = nullptr;
  }
};

void BM_FillConstantBuffers(benchmark::State &state) {
  SScene scene;
  if (!scene.Create()) {
    scene.Release();
    state.SkipWithError("the tables could not be built");
    return;
  }
  const std::vector<CFunctionContext *> functions;
  gvbench::RunWithoutAllocations(
      state,
      [&] {
        for (int i = 0; i < kFills; ++i)
          FillConstantBuffersD3D11(scene.tables, scene.context, scene.values,
                                   functions);
      },
      "the fill allocates");
  scene.Release();
}

void BM_FillConstantBuffersBaseline(benchmark::State &state) {
  SScene scene;
  if (!scene.Create()) {
    scene.Release();
    state.SkipWithError("the tables could not be built");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kFills; ++i)
      for (const SBaselineStage &stage : scene.baseline) {
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (FAILED(scene.context->Map(stage.Buffer, 0, D3D11_MAP_WRITE_DISCARD,
                                      0, &mapped)))
          continue;
        auto *destination = static_cast<std::uint8_t *>(mapped.pData);
        for (const SCopy &copy : stage.Copies)
          std::memcpy(destination + copy.Destination, copy.Source, copy.Bytes);
        scene.context->Unmap(stage.Buffer, 0);
      }
    benchmark::ClobberMemory();
  }
  scene.Release();
}

BENCHMARK(BM_FillConstantBuffers)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7);
BENCHMARK(BM_FillConstantBuffersBaseline)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7);

const bool g_target =
    gvbench::DeclareTarget("BM_FillConstantBuffers/repeats:7",
                           "BM_FillConstantBuffersBaseline/repeats:7", 1.3);

} // namespace
