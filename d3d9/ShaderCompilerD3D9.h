// ShaderCompilerD3D9.h: compiling the generated HLSL of one stage with the
// D3DX compiler for the device's shader model: the profiles, the flags, the
// dumps of compiled texts and the compile itself.
#ifndef GV_D3D9_SHADERCOMPILERD3D9_H
#define GV_D3D9_SHADERCOMPILERD3D9_H

#include "render/ComReference.h"

#include <d3dx9.h>

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <future>
#include <string>

class CShaderCodeManagerContext;

// "vs_" or "ps_" followed by the major (bits 8 to 15) and minor (bits 0 to
// 7) version of a shader version token: 0xFFFE0300 gives "vs_3_0".
std::string GetShaderProfileD3D9(const char *prefix, DWORD shaderVersion);

// D3DXSHADER_USE_LEGACY_D3DX9_31_DLL for the 1_x profiles, 0 otherwise.
DWORD GetShaderFlagsD3D9(const std::string &profile);

// The number the next dumped text of this back end gets; one counter for
// the whole process, starting at 0, advanced by every dump attempt.
std::uint32_t &GetShaderDumpCounterD3D9();

// Compiles the text for the profile with the entry point, with the macros
// "D3D_VERSION" = "9" and "SHADER_PROFILE_" + the profile's first two
// characters upper-cased (VS or PS), the includes opened through the
// manager. With a shader directory the text is written there first as
// profile + "_%04d.fx" of the dump counter and compiled from that file;
// when the file cannot be written it is compiled from memory, and failures
// still name the path (" at " + path). Warnings go to the log as a plain
// message with the text. On success `shader` receives the compiled program
// and `constants` its constant table, both owned by the caller; on failure
// both are left null and CCausalException is thrown.
//
// `ready`, when given, is the same text compiled ahead for the same profile
// (CompileStageApartD3D9): when that compile gave no message its result is
// taken instead of compiling again (a failure then has an empty reason); the
// dump is still written and counted. Otherwise the text is compiled as
// above.
struct SStageCompileD3D9;
void CompileShaderD3D9(ID3DXBuffer *&shader, ID3DXConstantTable *&constants,
                       const std::string &text, const char *entryPoint,
                       const std::string &profile,
                       CShaderCodeManagerContext &manager,
                       const boost::filesystem::path &shaderDirectory,
                       SStageCompileD3D9 *ready = nullptr);

// One stage compiled ahead, from memory, with the entry point "Main" and the
// macros of CompileShaderD3D9, without includes.
struct SStageCompileD3D9 {
  std::string Text;
  std::string Profile;
  HRESULT Result = E_FAIL;
  CComReference<ID3DXBuffer> Code;
  CComReference<ID3DXBuffer> Messages;
  CComReference<ID3DXConstantTable> Constants;
};

// Compiles the text for the profile on a thread of the stage compile
// workers; the future gives the stage back with its results.
std::future<SStageCompileD3D9> CompileStageApartD3D9(std::string text,
                                                     std::string profile);

#endif
