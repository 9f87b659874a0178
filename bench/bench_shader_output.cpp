// bench_shader_output.cpp: the generation of the programs of all stages
// of one shader output against appending the same lines. Apart from the
// shader cache's compile benchmarks: their compiles, interleaved with these
// repetitions in one process, made the ratio of this short pair move
// between 14 and 60.
#include "bench/ShaderCacheTree.h"
#include "bench/harness/BenchHarness.h"

#include "shader/ShaderDescription.h"

#include "tests/shader/fakes/ShaderDeviceDoubles.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using benchcache::MissedDescription;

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
