// bench_library_startup.cpp: start-up of the default engine tree. The tree
// of the standard shaders check (the default tree with the program's
// components and the instances that draw the standard shaders) is built and
// its start-up scope closed with an empty shader cache, which generates and
// compiles every shader; the baseline compiles the same generated programs
// alone with D3DCompile, all at once on the back end's compile workers. A run
// of the start-up also deletes its tree. The time of building the instances a
// second time in the running tree, while its application holds the shader
// cache, is printed.
#include "bench/harness/BenchHarness.h"

#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"
#include "tests/support/TempDir.h"

#include "library/ApplicationData.h"

#include "shader/ShaderCache.h"
#include "shader/StageCompileWorkers.h"

#include "framework/Context.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/Logger.h"

#include <platform/testing.h>

#include <d3dcompiler.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <locale>
#include <string>
#include <vector>

namespace {

// A generated program as the shader factory dumped it.
struct SProgram {
  std::string Profile;
  std::string Text;
};

void BuildAndClose(CApplicationData &data) {
  CUpdateScope scope;
  data.BuildComponentTree();
  librarytest::AddProgramComponents(*data.pRoot);
  librarytest::AddStandardShaderInstances(*data.pRoot);
}

void Delete(CApplicationData &data) {
  CUpdateScope scope;
  data.pRoot.reset();
}

void StartUp() {
  CApplicationData data;
  BuildAndClose(data);
  Delete(data);
}

// The programs dumped into "CreatedShaders" since the folder was emptied;
// the profile is the file name up to its last "_".
std::vector<SProgram> DumpedPrograms() {
  std::vector<SProgram> programs;
  for (const auto &entry :
       std::filesystem::directory_iterator("CreatedShaders")) {
    const std::string name = entry.path().stem().string();
    std::ifstream file(entry.path(), std::ios::binary);
    programs.push_back({name.substr(0, name.rfind('_')),
                        std::string(std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>())});
  }
  return programs;
}

// Compiles the program as the Direct3D 11 back end does.
bool Compile(const SProgram &program) {
  std::string profileMacro = "SHADER_PROFILE_" + program.Profile.substr(0, 2);
  const std::locale &classic = std::locale::classic();
  for (std::size_t i = 15; i < profileMacro.size(); ++i)
    profileMacro[i] = std::toupper(profileMacro[i], classic);
  const D3D_SHADER_MACRO macros[] = {
      {"D3D_VERSION", "11"}, {profileMacro.c_str(), ""}, {nullptr, nullptr}};
  ID3DBlob *code = nullptr;
  ID3DBlob *messages = nullptr;
  const HRESULT result = D3DCompile(
      program.Text.data(), program.Text.size(), nullptr, macros, nullptr,
      "Main", program.Profile.c_str(), 0, 0, &code, &messages);
  if (code)
    code->Release();
  if (messages)
    messages->Release();
  return SUCCEEDED(result);
}

// Compiles every program on the workers the back end compiles its stages
// on, all posted at once: the start-up compiles the stages of a shader side
// by side on the same workers, so a serial baseline would credit it with
// the machine's free cores.
void CompileOnWorkers(const std::vector<SProgram> &programs) {
  std::vector<std::future<bool>> compiles;
  for (const SProgram &program : programs)
    compiles.push_back(CStageCompileWorkers::Get().Run<bool>(
        [&program] { return Compile(program); }));
  for (std::future<bool> &compile : compiles)
    compile.get();
}

double Seconds(const std::function<void()> &run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

gvbench::SFigurePair StartUpFigures() {
  // The working directory of the check, kept for the whole run.
  static testsupport::TempDir directory;
  std::filesystem::current_path(directory.Path());
  librarytest::PrepareWorkingDirectory(directory.Path(),
                                       librarytest::FixtureLibraryDirectory());
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  GetLogger().nMessageBoxThreshold = 3;

  // A first start-up dumps the programs and starts the compiler.
  StartUp();
  std::vector<SProgram> programs = DumpedPrograms();
  if (programs.empty())
    return {{}, {}, "the start-up compiled no shader"};
  for (const SProgram &program : programs)
    if (!Compile(program))
      return {{}, {}, "a dumped " + program.Profile + " program fails alone"};
  std::filesystem::remove_all("CreatedShaders");

  // The instances built a second time in the running tree, whose
  // application holds the shader cache: every shader comes from the cache.
  // (A second tree beside the first gets no window of its own, and a new
  // device's factory finds no entries of the old one.)
  {
    CApplicationData data;
    BuildAndClose(data);
    const std::size_t entries = GetShaderCache().GetEntryCount();
    std::filesystem::remove_all("CreatedShaders");
    const double held = Seconds([&] {
      CUpdateScope scope;
      librarytest::AddStandardShaderInstances(*data.pRoot);
    });
    std::size_t compiled = 0;
    if (std::filesystem::exists("CreatedShaders"))
      compiled = static_cast<std::size_t>(
          std::distance(std::filesystem::directory_iterator("CreatedShaders"),
                        std::filesystem::directory_iterator()));
    std::size_t outputs = 0;
    for (const char *path : librarytest::kStandardShaderOutputs) {
      CContext *context = librarytest::ContextAt(data, path);
      outputs += context && context->GetState() >= ORVCS_COMPILED;
    }
    std::printf("Second build of the instances with the shader cache held "
                "(%zu entries): %.1f ms, %zu programs compiled, %zu of %zu "
                "shader outputs compiled\n",
                entries, held * 1e3, compiled, outputs,
                std::size(librarytest::kStandardShaderOutputs));
    Delete(data);
  }

  const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
      [] { StartUp(); }, [&] { CompileOnWorkers(programs); }, 5);
  return gvbench::FigurePair(m);
}

// Measured 3.7-4.7 per process (twelve processes, idle, 2026-12-14; 4.9-5.6
// in six others): the start-up compiles one shader's stages side by side,
// the baseline every program at once, so the ratio is mostly the compiles
// the start-up runs one after another (about 180 ms against 35 ms on the
// workers and 125 ms one at a time). The target is 4.6 plus 30 %.
const bool g_target =
    gvbench::DeclareFigures("BM_StartUp", "BM_CompileGeneratedPrograms",
                            StartUpFigures, 6.0, benchmark::kMillisecond);

} // namespace
