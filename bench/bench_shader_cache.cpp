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
// against compiling the same two programs alone.
#include "bench/ShaderCacheTree.h"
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

using benchcache::kMissingOutput;
using benchcache::kOutputCount;
using benchcache::Tree;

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

} // namespace
