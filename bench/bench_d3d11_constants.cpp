// bench_d3d11_constants.cpp: the per-draw upload of constant buffers. The
// setup data tables of a vertex stage with three float4x4 and four float4
// constants and of a pixel stage with six float4 and three float constants
// are built from the compiler's reflection, then filled 1,000 times through
// the null executor of NullExecutor.h. The baseline issues the same Map, one
// memcpy per member and Unmap from arrays prepared beforehand; the fill may
// cost at most 1.3 times as much, and allocates nothing ("allocations" per
// 1,000 fills, which must be 0).
#include "bench/harness/AllocationCounter.h"
#include "bench/harness/BenchHarness.h"
#include "bench/harness/ConstantPrograms.h"
#include "bench/harness/D3D11Setup.h"

#include "d3d11/ConstantBufferFill.h"

#include "foundation/CausalException.h"

#include <d3d11.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFills = 1000;

const std::string kPixelShader =
    std::string(gvbench::kPixelConstantBuffer) +
    "float4 Main(float4 p:SV_POSITION):SV_TARGET{\n"
    "\treturn D0+D1+D2+D3+D4+D5+E0+E1+E2;\n"
    "}\n";

using gvbench::SBaselineStage;
using gvbench::SConstantProgram;

// A device on the null executor with the two stages' tables built.
struct SScene {
  ID3D11Device *device = nullptr;
  ID3D11DeviceContext *context = nullptr;
  SConstantProgram program;
  SetupDataTableArray tables;
  std::vector<SBaselineStage> baseline;

  bool Create() {
    if (FAILED(gvbench::CreateNullDevice(&device, &context)))
      return false;
    std::vector<SInputSignatureElement> signature;
    try {
      BuildStage(signature, "Vertex", gvbench::kVertexProgram, "vs_5_0");
      BuildStage(signature, "Fragment", kPixelShader.c_str(), "ps_5_0");
    } catch (const CCausalException &exception) {
      std::fprintf(stderr, "%s", exception.FormatCauses().c_str());
      return false;
    }
    baseline = gvbench::PrepareBaseline(tables, program.Values);
    return tables[ORVSS11_VERTEX].pConstantBuffer &&
           tables[ORVSS11_FRAGMENT].pConstantBuffer;
  }

  void BuildStage(std::vector<SInputSignatureElement> &signature,
                  const char *stage, const char *text, const char *profile) {
    gvbench::BuildConstantStage(tables, device, program.Description, signature,
                                stage, gvbench::CompileShader(text, profile));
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
          FillConstantBuffersD3D11(scene.tables, scene.context,
                                   scene.program.Values, functions);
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
      for (const SBaselineStage &stage : scene.baseline)
        gvbench::FillBaselineStage(scene.context, stage);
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
