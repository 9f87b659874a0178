// bench_d3d9_upload.cpp: the per-draw constant upload of the Direct3D 9 back
// end, as the renderer makes it from a shader setup, for a shader with 16
// float4x4 and 16 float4 vertex constants (80 registers) and two pixel groups
// (8 float4 registers, 4 bools), through the Direct3D 9 layer on the null
// executor of NullExecutor.h.
//
// In the same run, the baseline makes the same three device calls with the
// registers already converted. The upload may cost at most 3 times the
// baseline, and it allocates nothing per draw (its "allocations" counter).
#include "bench/NullExecutor.h"
#include "bench/harness/AllocationCounter.h"
#include "bench/harness/BenchHarness.h"
#include "bench/harness/D3D9Setup.h"

#include "d3d9/GPUShaderD3D9.h"
#include "d3d9/ShaderSetupD3D9.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include <d3d9.h>

#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

namespace pt = platform::testing;

constexpr std::uint32_t kMatrices = 16;
constexpr std::uint32_t kVectors = 16;
constexpr std::uint32_t kVertexRegisters = 4 * kMatrices + kVectors;
constexpr std::uint32_t kPixelVectors = 8;
constexpr std::uint32_t kPixelBools = 4;

// A device on the null executor, the values and the table mapping them:
// matrices at registers 0-63, vectors at 64-79, pixel vectors at 0-7 and
// pixel bools at 0-3.
struct SUpload : gvbench::SWindowedDeviceD3D9 {
  std::vector<std::unique_ptr<CValue>> owned;
  std::vector<const CValue *> values;
  SConstantTableD3D9 table;
  std::unique_ptr<CGPUShaderD3D9> shader;
  std::unique_ptr<CShaderSetupD3D9> setup;

  void Add(std::uint32_t group, std::unique_ptr<CValue> value,
           std::uint32_t firstRegister, std::uint32_t registers) {
    SConstantMappingD3D9 mapping;
    mapping.iSetupDataUse = static_cast<std::uint32_t>(values.size());
    mapping.RegisterKind = static_cast<ORV_REGISTER_KIND_D3D9>(group % 4);
    for (std::uint32_t r = 0; r < registers; ++r)
      mapping.vRegisterPair.emplace_back(r, firstRegister + r);
    table.aGroup[group].push_back(mapping);
    values.push_back(value.get());
    owned.push_back(std::move(value));
  }

  bool Create() {
    if (!SWindowedDeviceD3D9::Create("BenchD3D9Upload", 8, 8, false))
      return false;
    for (std::uint32_t i = 0; i < kMatrices; ++i) {
      auto matrix = std::make_unique<CMatrixValue<4, 4, ORVSST_FLOAT>>();
      for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
          matrix->At(r, c) = static_cast<float>(i + r * 4 + c);
      Add(0, std::move(matrix), 4 * i, 4);
    }
    for (std::uint32_t i = 0; i < kVectors; ++i)
      Add(0,
          std::make_unique<CVectorValue<4, ORVSST_FLOAT>>(
              CVectorValue<4, ORVSST_FLOAT>{static_cast<float>(i), 1, 2, 3}),
          4 * kMatrices + i, 1);
    for (std::uint32_t i = 0; i < kPixelVectors; ++i)
      Add(4,
          std::make_unique<CVectorValue<4, ORVSST_FLOAT>>(
              CVectorValue<4, ORVSST_FLOAT>{1, static_cast<float>(i), 2, 3}),
          i, 1);
    for (std::uint32_t i = 0; i < kPixelBools; ++i)
      Add(6, std::make_unique<CScalarValue<ORVSST_BOOL>>(i % 2 == 0), i, 1);
    const std::uint32_t counts[8] = {kVertexRegisters, 0, 0,           0,
                                     kPixelVectors,    0, kPixelBools, 0};
    for (std::uint32_t g = 0; g < 8; ++g)
      if (counts[g] != 0) {
        table.aFirstRegister[g] = 0;
        table.aRegisterCount[g] = counts[g];
      }
    // The setup the renderer uploads from; no shader objects are needed.
    shader = std::make_unique<CGPUShaderD3D9>(
        device.Get(), nullptr, nullptr, std::vector<std::uint8_t>{},
        std::vector<std::uint8_t>{}, table);
    setup = std::make_unique<CShaderSetupD3D9>(
        shader.get(), values, std::vector<CFunctionContext *>{}, nullptr);
    return true;
  }

  void Release() {
    setup.reset();
    shader.reset();
    SWindowedDeviceD3D9::Release();
  }
};

template <class Step>
void Run(benchmark::State &state, Step step, bool countAllocations) {
  pt::SelectWindowSystem(pt::WindowSystem::Headless);
  pt::SelectD3DExecutor(pt::D3DExecutor::Recording);
  platform::d3d11::SetExecutorFactory(
      [] { return std::make_unique<gvbench::CNullDevice>(); });
  SUpload upload;
  const bool made = upload.Create();
  platform::d3d11::SetExecutorFactory({});
  if (!made) {
    upload.Release();
    pt::ResetWindowSystem();
    state.SkipWithError("the device could not be made");
    return;
  }
  // The first upload grows the register arrays.
  step(upload);
  if (countAllocations)
    gvbench::RunWithoutAllocations(
        state, [&] { step(upload); }, "the upload allocated");
  else
    for (auto _ : state) {
      step(upload);
      benchmark::ClobberMemory();
    }
  upload.Release();
  pt::ResetWindowSystem();
}

void BM_D3D9UploadConstants(benchmark::State &state) {
  Run(
      state,
      [](SUpload &upload) {
        UploadShaderConstantsD3D9(*upload.setup, upload.device.Get());
      },
      true);
}

void BM_D3D9SetConvertedConstants(benchmark::State &state) {
  static float vertexFloats[kVertexRegisters * 4];
  static float pixelFloats[kPixelVectors * 4];
  static BOOL pixelBools[kPixelBools];
  for (std::uint32_t i = 0; i < kVertexRegisters * 4; ++i)
    vertexFloats[i] = static_cast<float>(i);
  for (std::uint32_t i = 0; i < kPixelVectors * 4; ++i)
    pixelFloats[i] = static_cast<float>(i);
  for (std::uint32_t i = 0; i < kPixelBools; ++i)
    pixelBools[i] = i % 2 == 0;
  Run(
      state,
      [](SUpload &upload) {
        IDirect3DDevice9 *device = upload.device.Get();
        device->SetVertexShaderConstantF(0, vertexFloats, kVertexRegisters);
        device->SetPixelShaderConstantF(0, pixelFloats, kPixelVectors);
        device->SetPixelShaderConstantB(0, pixelBools, kPixelBools);
      },
      false);
}

BENCHMARK(BM_D3D9UploadConstants)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_D3D9SetConvertedConstants)->Unit(benchmark::kNanosecond);

const bool g_upload = gvbench::DeclareTarget(
    "BM_D3D9UploadConstants", "BM_D3D9SetConvertedConstants", 3.0);

} // namespace
