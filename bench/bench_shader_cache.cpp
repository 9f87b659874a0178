// bench_shader_cache.cpp: a shader output compile that hits the shader
// cache (its description, the lookup among 256 distinct entries of outputs
// that differ in a define value, a setup from a factory double that does
// not compile, and the release of the use) against describing the same
// output's stages alone. A compile of the same output that misses the cache,
// made through a second shader code manager of whose shaders the cache holds
// none (the description,
// the generation of the vertex and pixel programs, their compilation through
// the platform's HLSL compiler as a back end does, the insertion, the
// release of the use) followed by the purge that erases the unused entry,
// against compiling the same two programs alone. The generation of the
// programs of all stages of one output against appending the same lines.
#include "bench/harness/BenchHarness.h"

#include "shader/ParameterDeclarationHLSL.h"
#include "shader/SetupValueTable.h"
#include "shader/ShaderCache.h"
#include "shader/ShaderDescription.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"
#include "shader/StageAssignment.h"

#include "render/ShaderOutput.h"
#include "render/ShaderSetup.h"

#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include "tests/shader/fakes/PipelineDoubles.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kOutputCount = 256;
// The output whose shader the second code manager makes: the cache has no
// entry of that manager, so every compile through it misses.
constexpr int kMissingOutput = kOutputCount / 2;

template <class T> T *Add(CParentComponent &parent, std::unique_ptr<T> child) {
  T *raw = child.get();
  parent.AddChild(std::move(child));
  return raw;
}

void AddDefinition(CParentComponent &library, const std::string &name,
                   const std::string &parameters, const std::string &body) {
  library.AddChild(std::make_unique<CFunctionDefinition>(
      std::make_unique<CFunctionCodeHLSL>(name, "void", parameters, body,
                                          nullptr),
      name, ""));
}

// A function instance of the pack, its inputs bound to the pack's sources.
void AddFunction(CParentComponent &pack, const std::string &name,
                 const std::string &definition,
                 const std::vector<std::pair<std::string, std::string>> &inputs,
                 const std::string &stage = "") {
  auto function = std::make_unique<CFunction>(
      CComponentPath("/Definition/Function/Lib/" + definition), name);
  for (const auto &[input, source] : inputs)
    function->AddReferenceString(input, "Parent/" + source);
  if (!stage.empty())
    AddStageSetting(*function, stage);
  pack.AddChild(std::move(function));
}

// The engine tree: a test device whose shader factory makes shaders without
// compiling, the HLSL shader code manager and a pack of 256 outputs on the
// simple pipeline, output i colouring with a gain of the define value i.
// Every output is compiled, so that the cache holds 256 entries.
class CCacheTree {
public:
  CCacheTree() {
    {
      CUpdateScope scope;
      auto *engine =
          Add(m_root, std::make_unique<CPlainParentComponent>("Engine"));
      m_pFactory = shaderdoubles::AddTestDevice(*engine)->ResolvePathElement(
          "ShaderFactory");
      auto manager =
          std::make_unique<CShaderCodeManager>("ShaderManager", "HLSL");
      manager->AddReferenceString("Device", "/Engine/Device");
      m_pManager = Add(*engine, std::move(manager));
      auto missManager =
          std::make_unique<CShaderCodeManager>("MissingShaderManager", "HLSL");
      missManager->AddReferenceString("Device", "/Engine/Device");
      m_pMissManager = Add(*engine, std::move(missManager));

      auto *definitions = Add(
          m_root, std::make_unique<CDefinitionParentComponent>("Definition"));
      auto *functions = Add(
          *definitions, std::make_unique<CPlainParentComponent>("Function"));
      auto *library =
          Add(*functions, std::make_unique<CPlainParentComponent>("Lib"));
      AddDefinition(*library, "Transform",
                    "out float4 ProjectedPosition, float4x4 M, float3 P",
                    "ProjectedPosition=mul(float4(P,1.0f),M);");
      AddDefinition(*library, "Shine",
                    "out float4 OutColor, float4 Tint, float Gain",
                    "OutColor=Tint*Gain;");

      auto *pack = Add(m_root, std::make_unique<CShaderPack>("Shader"));
      m_pOutputs = Add(*pack, std::make_unique<CShaderOutputCollection>(
                                  "ShaderOutputCollection"));
      pack->AddChild(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
          "WorldViewProjection"));
      pack->AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>("Tint"));
      pack->AddChild(std::make_unique<shaderdoubles::CTestVertexData>(
          "Position", std::make_unique<CParameterDeclarationHLSL>(
                          "", ":POSITION0", "ParameterList")));
      AddFunction(*pack, "T", "Transform",
                  {{"M", "WorldViewProjection"}, {"P", "Position"}});
      for (int i = 0; i < kOutputCount; ++i) {
        const std::string n = std::to_string(i);
        pack->AddChild(std::make_unique<CDefine<CScalarValue<4>>>(
            "Gain" + n, CScalarValue<4>(static_cast<float>(i))));
        AddFunction(*pack, "F" + n, "Shine",
                    {{"Tint", "Tint"}, {"Gain", "Gain" + n}}, "Fragment");
        auto output = std::make_unique<CShaderOutput>(
            "Out" + n, CComponentPath("Parent/Parent"), CComponentPath(""),
            CComponentPath(""), CComponentPath(""),
            CComponentPath("ShaderPack/Pipeline"));
        output->AddParameter(CComponentPath("Vertex/ProjectionSpacePosition"),
                             CComponentPath("T/ProjectedPosition"), 0);
        output->AddParameter(CComponentPath("Fragment/Color"),
                             CComponentPath("F" + n + "/OutColor"), 0);
        m_vpOutput.push_back(output.get());
        m_pOutputs->AddNamedChild(std::move(output));
      }
    }
    Factory()->Answer = shaderdoubles::EShaderAnswer::Make;
    for (int i = 0; i < kOutputCount; ++i)
      Output(i)->RaiseState(ORVCS_COMPILED);
    MissManager()->RaiseState(ORVCS_COMPILED);
    if (GetShaderCache().GetEntryCount() != kOutputCount) {
      std::fprintf(stderr, "the cache holds %zu entries instead of %d\n",
                   GetShaderCache().GetEntryCount(), kOutputCount);
      std::abort();
    }
    // Hits make nothing; a miss generates and compiles.
    Factory()->Answer = shaderdoubles::EShaderAnswer::Compile;
  }

  CShaderOutputContext *Output(int i) {
    return dynamic_cast<CShaderOutputContext *>(
        shaderdoubles::ContextOf(m_vpOutput[i]));
  }
  CShaderCodeManagerContext *Manager() {
    return dynamic_cast<CShaderCodeManagerContext *>(
        shaderdoubles::ContextOf(m_pManager));
  }
  CShaderCodeManagerContext *MissManager() {
    return dynamic_cast<CShaderCodeManagerContext *>(
        shaderdoubles::ContextOf(m_pMissManager));
  }
  shaderdoubles::CTestShaderFactoryContext *Factory() {
    return dynamic_cast<shaderdoubles::CTestShaderFactoryContext *>(
        shaderdoubles::ContextOf(m_pFactory));
  }

private:
  CRoot m_root{"Root"};
  CShaderOutputCollection *m_pOutputs = nullptr;
  CComponent *m_pManager = nullptr;
  CComponent *m_pMissManager = nullptr;
  CComponent *m_pFactory = nullptr;
  std::vector<CShaderOutput *> m_vpOutput;
};

CCacheTree &Tree() {
  static CCacheTree tree;
  return tree;
}

void BM_CompileHittingTheCache(benchmark::State &state) {
  CShaderCodeManagerContext *manager = Tree().Manager();
  CShaderOutputContext *output = Tree().Output(kOutputCount / 2);
  for (auto _ : state) {
    std::unique_ptr<CShaderSetup> setup = manager->CreateShader(output);
    ReleaseShaderCacheEntry(GetShaderCache(), setup->GetGPUShader());
    benchmark::DoNotOptimize(setup);
  }
}
BENCHMARK(BM_CompileHittingTheCache);

void BM_DescribeShaderStages(benchmark::State &state) {
  CShaderOutputContext *output = Tree().Output(kOutputCount / 2);
  for (auto _ : state) {
    SPipelineAssignment assignment;
    SSetupValueTable values;
    benchmark::DoNotOptimize(
        DescribeShaderStages(assignment, values, output, "HLSL"));
  }
}
BENCHMARK(BM_DescribeShaderStages);

const bool g_cacheTarget = gvbench::DeclareTarget(
    "BM_CompileHittingTheCache", "BM_DescribeShaderStages", 1.5);

// While the cache is held, the released entry stays without a user until
// the purge erases it; every run misses again.
void BM_CompileMissingTheCacheAndPurge(benchmark::State &state) {
  CShaderCodeManagerContext *manager = Tree().MissManager();
  CShaderOutputContext *output = Tree().Output(kMissingOutput);
  SShaderCache &cache = GetShaderCache();
  cache.AddHold();
  for (auto _ : state) {
    std::unique_ptr<CShaderSetup> setup = manager->CreateShader(output);
    ReleaseShaderCacheEntry(cache, setup->GetGPUShader());
    setup.reset();
    cache.Purge(false);
  }
  SShaderCache *holder = &cache;
  cache.ReleaseHold(holder);
  if (cache.GetEntryCount() != kOutputCount)
    state.SkipWithError("the purge left the missed entry in the cache");
}
BENCHMARK(BM_CompileMissingTheCacheAndPurge)->Unit(benchmark::kMillisecond);

// The programs the factory compiled for the output, by profile.
const std::map<std::string, std::string> &MissedPrograms() {
  static const std::map<std::string, std::string> programs = [] {
    std::unique_ptr<CShaderSetup> setup =
        Tree().MissManager()->CreateShader(Tree().Output(kMissingOutput));
    ReleaseShaderCacheEntry(GetShaderCache(), setup->GetGPUShader());
    std::map<std::string, std::string> byProfile;
    for (const auto &[stage, program] : Tree().Factory()->Programs)
      if (const char *profile = shaderdoubles::GetStageProfile(stage))
        byProfile[profile] = program;
    return byProfile;
  }();
  return programs;
}

void BM_CompileStagePrograms(benchmark::State &state) {
  const std::map<std::string, std::string> &programs = MissedPrograms();
  if (programs.size() != 2) {
    state.SkipWithError("the miss did not compile two programs");
    return;
  }
  for (auto _ : state)
    for (const auto &[profile, program] : programs)
      if (!shaderdoubles::CompileFailure(program, profile.c_str()).empty())
        state.SkipWithError("a program does not compile");
}
BENCHMARK(BM_CompileStagePrograms)->Unit(benchmark::kMillisecond);

// Measured 1.10 and 1.05 (medians of five, two runs, 2026-12-13, release
// build, load average 11-12 on 8 cores) plus 30 %.
const bool g_missTarget = gvbench::DeclareTarget(
    "BM_CompileMissingTheCacheAndPurge", "BM_CompileStagePrograms", 1.45);

// The description of the output, made once.
const SShaderDescription &MissedDescription() {
  static const std::unique_ptr<SShaderDescription> description = [] {
    SPipelineAssignment assignment;
    SSetupValueTable values;
    return DescribeShaderStages(assignment, values,
                                Tree().Output(kMissingOutput), "HLSL");
  }();
  return *description;
}

// The program of every stage of the output that becomes a shader.
std::vector<std::string> GenerateOutputPrograms() {
  const SShaderDescription &description = MissedDescription();
  std::vector<std::string> programs;
  for (const auto &stage : description.vpStage)
    if (shaderdoubles::GetStageProfile(stage->Name))
      programs.push_back(
          shaderdoubles::GenerateStageProgram(description, *stage));
  return programs;
}

void BM_GenerateOutputPrograms(benchmark::State &state) {
  const std::vector<std::string> made = GenerateOutputPrograms();
  if (made.size() != 2 || made[0].find("Main") == std::string::npos ||
      made[0].size() + made[1].size() < 400) {
    state.SkipWithError("the output did not give its two programs");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(GenerateOutputPrograms());
  state.counters["program bytes"] =
      static_cast<double>(made[0].size() + made[1].size());
}
BENCHMARK(BM_GenerateOutputPrograms);

// The same programs, line by line, appended to strings reserved at their
// sizes.
void BM_AppendOutputPrograms(benchmark::State &state) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string &program : GenerateOutputPrograms()) {
    lines.emplace_back();
    std::istringstream stream(program);
    for (std::string line; std::getline(stream, line);)
      lines.back().push_back(line);
  }
  for (auto _ : state) {
    std::vector<std::string> programs(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::size_t size = 0;
      for (const std::string &line : lines[i])
        size += line.size() + 1;
      programs[i].reserve(size);
      for (const std::string &line : lines[i]) {
        programs[i] += line;
        programs[i] += '\n';
      }
    }
    benchmark::DoNotOptimize(programs);
  }
}
BENCHMARK(BM_AppendOutputPrograms);

// Measured 26.6 and 27.7 (medians of five, two runs, 2026-12-13, release
// build, load average 11-12 on 8 cores) plus 30 %.
const bool g_generateOutputTarget = gvbench::DeclareTarget(
    "BM_GenerateOutputPrograms", "BM_AppendOutputPrograms", 36.0);

} // namespace
