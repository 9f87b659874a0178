// ShaderCompilerD3D11.h: compiling the generated HLSL of one stage for the
// device's feature level: the shader profiles, the stage lookup in a shader
// description, the dumps of compiled texts and the compile itself.
#ifndef GV_D3D11_SHADERCOMPILERD3D11_H
#define GV_D3D11_SHADERCOMPILERD3D11_H

#include "render/ComReference.h"

#include <d3d11.h>
#include <d3dcommon.h>

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CShaderCodeManagerContext;
struct SShaderDescription;
struct SShaderStageDescription;

// The profile of the stage index at the feature level: "vs_", "gs_", "ps_"
// or "cs_" for stages 0, 2, 4 and 5, followed by "4_0_level_9_1" (levels
// 9_1 and 9_2), "4_0_level_9_3", "4_0", "4_1" or "5_0" (11_0 and 11_1).
// Empty for the other stages and for every other level.
std::string GetShaderProfileD3D11(std::uint32_t stage, D3D_FEATURE_LEVEL level);

// The first stage description of the description whose name is the name
// of the stage index; null when there is none.
const SShaderStageDescription *
FindShaderStageDescription(const SShaderDescription &description,
                           std::uint32_t stage);

// The number the next dumped text of this back end gets; one counter for
// the whole process, starting at 0.
std::uint32_t &GetShaderDumpCounterD3D11();

// Compiles the text for the profile with the entry point, with the macros
// "D3D_VERSION" = "11" and "SHADER_PROFILE_" + the profile's first two
// characters upper-cased (VS, GS, PS, CS), the includes opened through the
// manager. With a shader directory the text is written there first as
// profile + "_%04u.fx" of the dump counter, and failures name that path
// (" at " + directory / file name) even when it could not be written.
// Warnings go to the log as a plain message. On success `code` receives
// the compiled code, owned by the caller; on failure it is left untouched
// and CCausalException is thrown.
void CompileShaderD3D11(ID3DBlob *&code, const std::string &text,
                        const char *entryPoint, const std::string &profile,
                        CShaderCodeManagerContext &manager,
                        const boost::filesystem::path &shaderDirectory);

// One stage's compilation, kept apart from its report, so that the stages
// of one shader can compile at the same time and still be reported in
// their order.
struct SStageCompileD3D11 {
  std::string Text;
  std::string Profile;
  HRESULT Result = E_FAIL;
  CComReference<ID3DBlob> Code;
  CComReference<ID3DBlob> Messages;
};

// Compiles the stage's text as CompileShaderD3D11 does, with the includes
// opened through `includes` (none when null), without dumping or reporting
// anything. Safe on any thread.
void RunStageCompileD3D11(SStageCompileD3D11 &stage, const char *entryPoint,
                          ID3DInclude *includes);

// Compiles the stages at the same time, this thread taking the first; the
// includes are opened through the manager, one at a time.
void RunStageCompilesD3D11(const std::vector<SStageCompileD3D11 *> &stages,
                           const char *entryPoint,
                           CShaderCodeManagerContext &manager);

// The include files of a stage read ahead on the engine's thread, by kind
// (true: a system include) and name, for a compile that runs apart from it.
using IncludeTextsD3D11 = std::map<std::pair<bool, std::string>, std::string>;

// Reads through the manager every file that an #include line of the text
// names, and those that their own #include lines name, into `texts`
// (logging nothing). A file found in `known` is taken from there instead
// (a text read earlier, which the caller checks again before it uses the
// compile), and a file read is added to it. False when one of them cannot
// be read: the stage then compiles where its includes can be opened as the
// compiler asks for them.
bool ReadIncludesAheadD3D11(const std::string &text,
                            CShaderCodeManagerContext &manager,
                            IncludeTextsD3D11 &texts, IncludeTextsD3D11 &known);

// True when each file of `texts` still reads the same through the manager.
bool IncludesUnchangedD3D11(const IncludeTextsD3D11 &texts,
                            CShaderCodeManagerContext &manager);

// Compiles the stage with the entry point "Main" on a thread of its own,
// its includes answered from `includes` (none when null); the future gives
// it back with its result, or throws when the compile asked for a file
// that `includes` does not hold.
std::future<SStageCompileD3D11>
CompileStageApartD3D11(SStageCompileD3D11 stage,
                       std::shared_ptr<const IncludeTextsD3D11> includes = {});

// Reports a compilation that ran as CompileShaderD3D11 does: the dump under
// the next number when there is a shader directory, then the failure
// thrown or the warnings logged. On success `code` receives the compiled
// code, owned by the caller.
void ReportStageCompileD3D11(ID3DBlob *&code, SStageCompileD3D11 &stage,
                             const boost::filesystem::path &shaderDirectory);

#endif
