// LibraryHarness.h: runs one function of an HLSL function library at a
// time. The function's text, parameter types and the file's includes come
// from the library file exactly as CFXFile parsed them; the harness wraps
// them in a program of one stage, compiles it with D3DCompile and, for the
// compute stage, runs it on a Direct3D 11 device: numeric inputs are read
// from a float4 texture and numeric outputs written to an
// R32G32B32A32_FLOAT texture, one row per sample, element k of the
// concatenated parameters in texel k / 4, channel k % 4.
#ifndef GV_TESTS_DATA_SUPPORT_LIBRARYHARNESS_H
#define GV_TESTS_DATA_SUPPORT_LIBRARYHARNESS_H

#include <d3d11.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CFXFile;
class CFunctionCodeHLSL;
class CFunctionDefinition;
class CType;

namespace datatest {

// The libraries and include files of the tree, and the stand-ins of the
// library tests.
std::filesystem::path DataShaderDirectory();
std::filesystem::path DataIncludeDirectory();
std::filesystem::path FixtureShaderDirectory();

// The files of the include folder as (name, contents), for include
// handlers that serve texts.
std::vector<std::pair<std::string, std::string>> DataIncludeFiles();
// One "#include" line per entry of the file's include list.
std::string IncludeLines(const CFXFile &file);

// Loads a library file given by any path.
std::unique_ptr<CFXFile> LoadLibraryFile(const std::filesystem::path &file);

const CFunctionDefinition *FunctionOf(const CFXFile &file,
                                      const std::string &name);
const CFunctionCodeHLSL *CodeOf(const CFXFile &file, const std::string &name);
// The names of the file's functions in child order.
std::vector<std::string> FunctionNames(const CFXFile &file);

enum class EStage { Vertex, Geometry, Pixel, Compute };
// "vs_5_0", "gs_5_0", "ps_5_0", "cs_5_0".
const char *ProfileOf(EStage stage);

// The shape of a numeric HLSL type: scalar name and element counts.
struct SShape {
  std::string Scalar; // bool, int, uint, half, float, double
  std::uint32_t Rows = 1;
  std::uint32_t Columns = 1;
  bool bMatrix = false;
  bool bVector = false;
  std::uint32_t Count() const { return Rows * Columns; }
};
std::optional<SShape> ShapeOf(const std::string &typeName);

// The numeric element counts of the function's inputs and outputs in
// parameter order (the layout of the input and output rows).
std::uint32_t InputElementCount(const CFunctionDefinition &function);
std::uint32_t OutputElementCount(const CFunctionDefinition &function);

// The type declarations, includes and texts of the named functions of the
// file, as a generated program holds them; the names the file lacks are
// added to *missing.
std::string FunctionTexts(const CFXFile &file,
                          const std::vector<std::string> &names,
                          std::vector<std::string> *missing = nullptr);

// Stages a function can run in: a geometry stream needs the geometry
// stage, a read-write texture the compute stage, a sample with implicit
// derivatives the pixel stage; the others run anywhere.
std::vector<EStage> StagesOf(const CFXFile &file, const std::string &name);

// The program that calls the function in the stage, "Main" its entry point.
std::string WrapFunction(const CFXFile &file, const std::string &function,
                         EStage stage);

struct SCompiled {
  bool bCompiled = false;
  std::vector<std::uint8_t> Code;
  std::string Messages; // errors and warnings, "" for none
};
// D3DCompile with D3D_VERSION 11 and the profile macro of the stage;
// includes are read from the include directory.
SCompiled CompileProgram(const std::string &text, EStage stage,
                         const std::filesystem::path &includeDirectory);

// The Direct3D 9 route, for the vertex and pixel stages only.
// "vs_3_0" or "ps_3_0".
const char *ProfileOfD3D9(EStage stage);
// The program that calls the function in the stage, "Main" its entry point,
// with the inputs as uniform parameters of Main and the outputs summed
// into the stage's output; "" for a function Direct3D 9 cannot run (a
// read-write texture, a geometry stream or a multisampled texture) or
// another stage.
std::string WrapFunctionD3D9(const CFXFile &file, const std::string &function,
                             EStage stage);
// D3DXCompileShader for the stage's Shader Model 3 profile with D3D_VERSION
// 9 and SHADER_PROFILE_VS or SHADER_PROFILE_PS; includes are read from the
// include directory.
SCompiled CompileProgramD3D9(const std::string &text, EStage stage,
                             const std::filesystem::path &includeDirectory);
// Wraps and compiles the function for Direct3D 9: "" when all went without
// a message, else the messages and the program.
std::string
CheckFunctionProgramD3D9(const CFXFile &file, const std::string &name,
                         EStage stage,
                         const std::filesystem::path &includeDirectory);

// Creates the shader of the stage on the device (which translates and links
// it on the GL executor); the HRESULT.
HRESULT CreateShader(ID3D11Device *device, EStage stage,
                     const std::vector<std::uint8_t> &code);

// Wraps the function for the stage, compiles it with the include directory
// and creates the shader on the device: "" when all went without a
// message, else the messages, the executor's diagnostics and the program.
std::string CheckFunctionProgram(ID3D11Device *device, const CFXFile &file,
                                 const std::string &name, EStage stage,
                                 const std::filesystem::path &includeDirectory);

// Runs a compiled compute program of WrapFunction on the device for each
// input row (InputElementCount floats each) and returns the output rows
// (OutputElementCount floats each); empty when something failed, with the
// reason in *failure. The textures of the function's sampler pairs, in
// parameter order, are bound from slot t1 on (pair i reads t(i + 1) with the
// samplers s(2i) and s(2i + 1), `samplerStates` bound from s0 on); its
// read-write textures from slot u1 on (read-write texture i is u(i + 1)).
std::vector<std::vector<float>> RunCompute(
    ID3D11Device *device, ID3D11DeviceContext *context,
    const std::vector<std::uint8_t> &code,
    const std::vector<std::vector<float>> &inputs, std::uint32_t outputElements,
    std::string *failure,
    const std::vector<ID3D11ShaderResourceView *> &textures = {},
    const std::vector<ID3D11SamplerState *> &samplerStates = {},
    const std::vector<ID3D11UnorderedAccessView *> &readWriteTextures = {});

// Runs the named function of the file in the compute stage on the device
// for each input row, as RunCompute does; the program is compiled once and
// kept in `programs` under the function's name. What fails (no such
// function, a row of another size, the compile, the run) is reported
// through GoogleTest; the output rows got are returned.
std::vector<std::vector<float>> RunLibraryFunction(
    ID3D11Device *device, ID3D11DeviceContext *context, const CFXFile &file,
    const std::string &function, const std::vector<std::vector<float>> &inputs,
    std::map<std::string, std::vector<std::uint8_t>> &programs,
    const std::vector<ID3D11ShaderResourceView *> &textures = {});

} // namespace datatest

#endif
