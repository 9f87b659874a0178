// bench_shader_generator.cpp: writing the HLSL program of a vertex stage
// with 30 parameter declarations (20 constants, 4 vertex inputs, 4 packed
// interpolator registers and 2 outputs) and 10 function calls, against
// appending the lines of the same program to one reserved string.
#include "bench/harness/BenchHarness.h"

#include "shader/ParameterDeclarationHLSL.h"
#include "shader/ShaderStageDescription.h"
#include "shader/StageCodeGenerator.h"

#include "function/FunctionCodeHLSL.h"

#include "foundation/VectorType.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds one stage description in memory and times GenerateStageCode on it. Identifiers live in a
// single list, and the parameter descriptions and calls refer to them by index, so an identifier
// is added before anything that names it. The baseline generates the same program once, splits it
// into lines and times only putting them back together. The declared target compares the two
// timings by their benchmark names, so renaming a benchmark means changing the target too.
std::unique_ptr<CType> Float4() {
  return std::make_unique<CVectorType>(4, ORVSST_FLOAT);
}

// Returns the index of the new entry rather than a reference, because later additions may
// reallocate the vector.
int AddIdentifier(SShaderStageDescription &d, const std::string &name,
                  int kind) {
  d.vIdentifier.emplace_back(name, kind, Float4());
  return static_cast<int>(d.vIdentifier.size() - 1);
}

std::unique_ptr<CParameterDeclaration> Template(const std::string &prefix,
                                                const std::string &suffix,
                                                const std::string &section) {
  return std::make_unique<CParameterDeclarationHLSL>(prefix, suffix, section);
}

// Calls Fi(out Ti, Ai, Bi) chain the constants and vertex inputs into ten
// temporaries; the last two temporaries are the outputs, and the first
// eight fill the four registers two by two.
std::unique_ptr<SShaderStageDescription> MakeStage() {
  auto d = std::make_unique<SShaderStageDescription>();
  d->Name = "Vertex";
  // These hold positions in vIdentifier, not in the parameter list: constants get 0 to 19, inputs
  // 20 to 23 and temporaries 24 to 33.
  std::vector<int> constants, inputs, temporaries;
  for (int i = 0; i < 20; ++i) {
    constants.push_back(AddIdentifier(*d, "Constant" + std::to_string(i), 0));
    d->vpParameterDescription.push_back(
        std::make_unique<CShaderInputDescription>(
            Template("", "", "ConstantBufferContent"), constants.back(), 0));
  }
  for (int i = 0; i < 4; ++i) {
    inputs.push_back(AddIdentifier(*d, "Input" + std::to_string(i), 0));
    d->vpParameterDescription.push_back(
        std::make_unique<CShaderInputDescription>(
            Template("", ":TEXCOORD" + std::to_string(i), "ParameterList"),
            inputs.back(), 0));
  }
  for (int i = 0; i < 10; ++i) {
    const std::string name = "F" + std::to_string(i);
    temporaries.push_back(
        AddIdentifier(*d, "Temporary" + std::to_string(i), 1));
    d->vpFunctionImplementation.push_back(std::make_unique<CFunctionCodeHLSL>(
        name, "void", "out float4 r,float4 a,float4 b",
        "r=a*b+float4(" + std::to_string(i) + ",0,0,1);", nullptr));
    SFunctionInvocation call;
    // One implementation is pushed per pass, just before its call, so i is also its index in
    // vpFunctionImplementation.
    call.ImplementationIndex = i;
    // Only the first call reads a vertex input; each later one reads the result of the call before
    // it. For i = 3 the arguments are Temporary3, Temporary2 and Constant6.
    const int a = i == 0 ? inputs[0] : temporaries[i - 1];
    call.vArgument = {temporaries.back(), a, constants[2 * i]};
    d->vInvocation.push_back(std::move(call));
  }
  for (int i = 0; i < 4; ++i) {
    const int reg = AddIdentifier(*d, "Interpolator" + std::to_string(i), 0);
    // Register i takes two components from each of two temporaries: Interpolator1 gets Temporary2
    // in components 0 and 1, and Temporary3 in 2 and 3.
    d->vpParameterDescription.push_back(
        std::make_unique<CInterpolatorDescription>(
            true,
            Template("out ", ":TEXCOORD" + std::to_string(i), "ParameterList"),
            reg, i,
            std::vector<SInterpolatorComponentMap>{
                {temporaries[2 * i], {{0, 0}, {1, 1}}},
                {temporaries[2 * i + 1], {{0, 2}, {1, 3}}}}));
  }
  const char *const semantics[2] = {":SV_POSITION0", ":COLOR0"};
  for (int i = 0; i < 2; ++i) {
    const int output = AddIdentifier(*d, "Output" + std::to_string(i), 0);
    // Temporaries 0 to 7 went into the registers, so the outputs start at 8: Output0 takes
    // Temporary8 and Output1 takes Temporary9.
    d->vpParameterDescription.push_back(
        std::make_unique<CShaderOutputDescription>(
            CParameterDeclarationHLSL::CreateWithFields(
                "out $(Type) $(Identifier)" + std::string(semantics[i]),
                "ParameterList", true),
            output, i, temporaries[8 + i]));
  }
  return d;
}

void BM_GenerateStageCode(benchmark::State &state) {
  // Built outside the loop, so that only the generation is timed.
  const auto stage = MakeStage();
  for (auto _ : state)
    benchmark::DoNotOptimize(GenerateStageCode(*stage, {}));
}
BENCHMARK(BM_GenerateStageCode);

void BM_AppendProgramLines(benchmark::State &state) {
  const std::string program = GenerateStageCode(*MakeStage(), {});
  std::vector<std::string> lines;
  std::istringstream stream(program);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  for (auto _ : state) {
    std::string text;
    // getline drops the line ends and the loop adds one after every line, so a program without a
    // final newline grows by one byte; the extra byte keeps that from reallocating.
    text.reserve(program.size() + 1);
    for (const std::string &line : lines) {
      text += line;
      text += '\n';
    }
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AppendProgramLines);

// Measured 70 (median of five, loaded machine, 2026-12-13) plus 30 %.
const bool g_generateTarget = gvbench::DeclareTarget(
    "BM_GenerateStageCode", "BM_AppendProgramLines", 91.0);

} // namespace
