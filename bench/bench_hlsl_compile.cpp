// bench_hlsl_compile.cpp: 30 distinct small shaders (vertex, pixel and
// compute, one include each) through D3DCompile on the compile server,
// against the glslang front end run on the same texts in this process: the
// server may add a fifth for its messages and process switches. Medians of
// alternating runs. Also reported: the first compilation of the process
// (the server's start included) and the same compilations through a fork
// of this process each, the former way. Thirty, not a hundred: a forked
// compilation takes about 75 ms.
//
// The process and the server it starts run on one processor throughout:
// where the system put the server beside the benchmark (the same core, a
// core sharing its cache, another cache) made the pair fall in one of two
// bands per process, 0.79 to 1.65 on an idle machine; on one processor
// each message costs the switch to the server and back, and nothing else
// decides the figure.
#include "bench/harness/BenchHarness.h"

#include <d3dcompiler.h>

#include "platform/src/hlsl/GlslangFrontEnd.h"
#include "platform/src/hlsl/HlslCompiler.h"
#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <string>
#include <vector>

namespace {

constexpr int kShaders = 30;
constexpr int kRepeats = 5;

const char kInclude[] = "float4 Tint(float4 c, float k){return c*k;}\n";

struct SShader {
  std::string text;
  const char *profile;
};

// Distinct texts: each carries its own constant.
std::vector<SShader> Shaders() {
  std::vector<SShader> shaders;
  for (int i = 0; i < kShaders; ++i) {
    const std::string k = std::to_string(i) + ".5f";
    switch (i % 3) {
    case 0:
      shaders.push_back({"#include \"common.hlsl\"\n"
                         "cbuffer C:register(b0){float4x4 World;};\n"
                         "float4 Main(float3 p:POSITION0):SV_POSITION{\n"
                         "  return Tint(mul(float4(p,1),World)," +
                             k + ");}\n",
                         "vs_5_0"});
      break;
    case 1:
      shaders.push_back(
          {"#include \"common.hlsl\"\n"
           "Texture2D T:register(t0);SamplerState S:register(s0);\n"
           "float4 Main(float4 p:SV_POSITION,float2 uv:TEXCOORD0):SV_Target0{\n"
           "  return Tint(T.Sample(S,uv)," +
               k + ");}\n",
           "ps_5_0"});
      break;
    default:
      shaders.push_back(
          {"#include \"common.hlsl\"\n"
           "RWTexture2D<float4> O:register(u0);\n"
           "[numthreads(8,8,1)]void Main(uint3 i:SV_DispatchThreadID){\n"
           "  O[i.xy]=Tint(float4(i,1)," +
               k + ");}\n",
           "cs_5_0"});
      break;
    }
  }
  return shaders;
}

class CommonInclude : public ID3DInclude {
public:
  HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE, LPCSTR, LPCVOID,
                                 LPCVOID *data, UINT *bytes) override {
    *data = kInclude;
    *bytes = sizeof kInclude - 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close(LPCVOID) override { return S_OK; }
};

// The same include for the front end called directly.
class FrontEndInclude : public platform::hlsl::FrontEndIncludes {
public:
  bool Open(bool, const std::string &, std::uint32_t, std::uint32_t *id,
            std::string *text) override {
    *id = 1;
    *text = kInclude;
    return true;
  }
  void Close(std::uint32_t) override {}
};

bool CompileOne(const SShader &shader) {
  CommonInclude include;
  ID3DBlob *code = nullptr;
  const HRESULT hr =
      D3DCompile(shader.text.data(), shader.text.size(), "bench.hlsl", nullptr,
                 &include, "Main", shader.profile, 0, 0, &code, nullptr);
  if (code)
    code->Release();
  return SUCCEEDED(hr);
}

bool CompileAll(const std::vector<SShader> &shaders) {
  bool ok = true;
  for (const SShader &shader : shaders)
    ok = CompileOne(shader) && ok;
  return ok;
}

bool FrontEndAll(const std::vector<SShader> &shaders) {
  bool ok = true;
  for (const SShader &shader : shaders) {
    platform::hlsl::CompileRequest request;
    request.source = shader.text;
    request.sourceName = "bench.hlsl";
    request.entryPoint = "Main";
    request.profile.stage =
        shader.profile[0] == 'v'   ? platform::hlsl::ShaderStage::Vertex
        : shader.profile[0] == 'p' ? platform::hlsl::ShaderStage::Pixel
                                   : platform::hlsl::ShaderStage::Compute;
    request.profile.major = 5;
    request.profile.name = shader.profile;
    FrontEndInclude include;
    ok = platform::hlsl::RunGlslangFrontEnd(request, include).succeeded && ok;
  }
  return ok;
}

struct SFigures {
  double first = 0.0;
  double server = 0.0;
  double forked = 0.0;
  double inProcess = 0.0;
  bool ok = true;
};

// Keeps this thread, and the processes it starts, on the processor it
// runs on while it lives.
class COneProcessor {
public:
  COneProcessor() {
    const int cpu = sched_getcpu();
    m_pinned =
        cpu >= 0 && sched_getaffinity(0, sizeof m_previous, &m_previous) == 0;
    if (!m_pinned)
      return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    m_pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    if (m_pinned)
      std::printf("compilations on processor %d\n", cpu);
  }
  ~COneProcessor() {
    if (m_pinned)
      sched_setaffinity(0, sizeof m_previous, &m_previous);
  }
  COneProcessor(const COneProcessor &) = delete;
  COneProcessor &operator=(const COneProcessor &) = delete;

private:
  cpu_set_t m_previous{};
  bool m_pinned = false;
};

const SFigures &Figures() {
  static const SFigures figures = [] {
    SFigures f;
    const std::vector<SShader> shaders = Shaders();
    const COneProcessor pinned;
    const auto start = std::chrono::steady_clock::now();
    f.ok = CompileOne(shaders[0]);
    f.first =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    const gvbench::SPairedMedians paired = gvbench::AlternatingMedians(
        [&] { f.ok = CompileAll(shaders) && f.ok; },
        [&] { f.ok = FrontEndAll(shaders) && f.ok; }, kRepeats);
    f.server = paired.a;
    f.inProcess = paired.b;
    gvbench::RecordSamples("BM_ThirtyCompilesOnServer", paired.as);
    gvbench::RecordSamples("BM_ThirtyFrontEndsInProcess", paired.bs);
    f.forked = gvbench::Median(
        [&] {
          platform::testing::UseForkedShaderCompiler(true);
          f.ok = CompileAll(shaders) && f.ok;
          platform::testing::UseForkedShaderCompiler(false);
        },
        kRepeats);
    std::printf("first compilation, server start included: %.2f ms\n",
                f.first * 1e3);
    std::printf("per compilation: server %.2f ms, forked %.2f ms, front end in "
                "this process %.2f ms; server / in process = %.2f\n",
                f.server * 1e3 / kShaders, f.forked * 1e3 / kShaders,
                f.inProcess * 1e3 / kShaders, f.server / f.inProcess);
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

void BM_ThirtyCompilesOnServer(benchmark::State &state) {
  Report(state, Figures().server);
}
void BM_ThirtyCompilesForked(benchmark::State &state) {
  Report(state, Figures().forked);
}
void BM_ThirtyFrontEndsInProcess(benchmark::State &state) {
  Report(state, Figures().inProcess);
}
void BM_FirstCompile(benchmark::State &state) {
  Report(state, Figures().first);
}

BENCHMARK(BM_ThirtyCompilesOnServer)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyCompilesForked)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyFrontEndsInProcess)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCompile)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The server adds its messages and process switches to the front end's
// work.
const bool g_target = gvbench::DeclareTarget(
    "BM_ThirtyCompilesOnServer/iterations:1/manual_time",
    "BM_ThirtyFrontEndsInProcess/iterations:1/manual_time", 1.2);

} // namespace
