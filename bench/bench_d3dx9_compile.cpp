// bench_d3dx9_compile.cpp: the vertex and pixel stages of a lit, textured
// model, in the form the shader generator writes them, through
// D3DXCompileShader for vs_3_0 / ps_3_0, against D3DCompile of the same
// texts for vs_5_0 / ps_5_0 in the same run. The Direct3D 9 side adds the
// register allocation, the blob and the constant table, which must stay
// small beside glslang: at most 1.3 times the time. Medians of alternating
// runs.
#include "bench/harness/BenchHarness.h"

#include <d3dcompiler.h>
#include <d3dx9.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kPairs = 10; // shader misses per timed run
constexpr int kRepeats = 5;

const char kVertex[] =
    "struct SLight{float3 Direction; float4 Colour;};\n"
    "float4 Main(uniform float4x4 World, uniform float4x4 ViewProjection,\n"
    "  uniform SLight Light, uniform float4 Ambient,\n"
    "  float3 Position:POSITION0, float3 Normal:NORMAL0,\n"
    "  float2 TexCoord:TEXCOORD0, out float4 P:POSITION0,\n"
    "  out float2 UV:TEXCOORD0, out float3 WorldNormal:TEXCOORD1,\n"
    "  out float4 Lighting:TEXCOORD2):COLOR0{\n"
    "  float4 worldPosition=mul(float4(Position,1),World);\n"
    "  P=mul(worldPosition,ViewProjection);\n"
    "  UV=TexCoord;\n"
    "  WorldNormal=normalize(mul(Normal,(float3x3)World));\n"
    "  float diffuse=saturate(dot(WorldNormal,-Light.Direction));\n"
    "  Lighting=Ambient+diffuse*Light.Colour;\n"
    "  return Lighting;\n"
    "}\n";

const char kPixel[] =
    "struct SSamplerTexturePair2D{\n\tSamplerState Sampler;\n"
    "\tSamplerComparisonState SamplerComparison;\n"
    "\tTexture2D<float4> Texture;\n};\n"
    "SamplerState DiffuseSampler;\n"
    "SamplerComparisonState DiffuseSamplerComparison;\n"
    "Texture2D<float4> DiffuseTexture;\n"
    "void Main(uniform float4 SpecularColour, uniform float SpecularPower,\n"
    "  uniform float3 EyeDirection, float2 UV:TEXCOORD0,\n"
    "  float3 WorldNormal:TEXCOORD1, float4 Lighting:TEXCOORD2,\n"
    "  out float4 C:COLOR0){\n"
    "  const SSamplerTexturePair2D Diffuse={DiffuseSampler,\n"
    "    DiffuseSamplerComparison,DiffuseTexture};\n"
    "  float4 albedo=Diffuse.Texture.Sample(Diffuse.Sampler,UV);\n"
    "  float3 h=normalize(EyeDirection+float3(0,0,1));\n"
    "  float specular=pow(saturate(dot(normalize(WorldNormal),h)),"
    "SpecularPower);\n"
    "  C=albedo*Lighting+specular*SpecularColour;\n"
    "}\n";

bool CompileD3DX9(const char *text, const char *profile) {
  ID3DXBuffer *shader = nullptr;
  ID3DXConstantTable *table = nullptr;
  const HRESULT hr = D3DXCompileShader(
      text, static_cast<UINT>(std::char_traits<char>::length(text)), nullptr,
      nullptr, "Main", profile, 0, &shader, nullptr, &table);
  if (shader)
    shader->Release();
  if (table)
    table->Release();
  return SUCCEEDED(hr);
}

bool CompileD3D11(const char *text, const char *profile) {
  ID3DBlob *code = nullptr;
  const HRESULT hr =
      D3DCompile(text, std::char_traits<char>::length(text), nullptr, nullptr,
                 nullptr, "Main", profile, 0, 0, &code, nullptr);
  if (code)
    code->Release();
  return SUCCEEDED(hr);
}

struct SFigures {
  double d3dx9 = 0.0;
  double d3d11 = 0.0;
  bool ok = true;
};

const SFigures &Figures() {
  static const SFigures figures = [] {
    SFigures f;
    // Both sides start with a running compile server.
    f.ok = CompileD3D11(kVertex, "vs_5_0") && CompileD3DX9(kPixel, "ps_3_0");
    const gvbench::SPairedMedians paired = gvbench::AlternatingMedians(
        [&] {
          for (int i = 0; i < kPairs; ++i)
            f.ok = CompileD3DX9(kVertex, "vs_3_0") &&
                   CompileD3DX9(kPixel, "ps_3_0") && f.ok;
        },
        [&] {
          for (int i = 0; i < kPairs; ++i)
            f.ok = CompileD3D11(kVertex, "vs_5_0") &&
                   CompileD3D11(kPixel, "ps_5_0") && f.ok;
        },
        kRepeats);
    f.d3dx9 = paired.a;
    f.d3d11 = paired.b;
    // Each run, so that the ratio is taken run by run, with its spread.
    gvbench::RecordSamples("BM_D3DX9CompileLitModel", paired.as);
    gvbench::RecordSamples("BM_D3DCompileLitModel", paired.bs);
    std::printf("per shader miss (vertex and pixel stage): D3DX 9 %.2f ms, "
                "D3DCompile %.2f ms; ratio %.2f\n",
                f.d3dx9 * 1e3 / kPairs, f.d3d11 * 1e3 / kPairs,
                f.d3dx9 / f.d3d11);
    return f;
  }();
  return figures;
}

void Report(benchmark::State &state, double seconds) {
  if (!Figures().ok) {
    state.SkipWithError("a compilation failed");
    return;
  }
  gvbench::ReportTime(state, seconds);
}

void BM_D3DX9CompileLitModel(benchmark::State &state) {
  Report(state, Figures().d3dx9);
}
void BM_D3DCompileLitModel(benchmark::State &state) {
  Report(state, Figures().d3d11);
}

BENCHMARK(BM_D3DX9CompileLitModel)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_D3DCompileLitModel)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const bool g_target = gvbench::DeclareTarget(
    "BM_D3DX9CompileLitModel/iterations:1/manual_time",
    "BM_D3DCompileLitModel/iterations:1/manual_time", 1.3);

} // namespace
