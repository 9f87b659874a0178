// ConstantTableD3D9.h: the constant table of a Direct3D 9 shader. The
// compiler's table of each stage is parsed once into register groups: for
// each kind of register of each stage, the constants that live there, which
// setup data use feeds each one and which value register lands in which
// shader register.
#ifndef GV_D3D9_CONSTANTTABLED3D9_H
#define GV_D3D9_CONSTANTTABLED3D9_H

#include <d3dx9.h>

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CType;
struct SShaderDescription;

// The register kind of a constant; the group of a constant is its kind, plus
// 4 for the pixel stage.
enum ORV_REGISTER_KIND_D3D9 : std::uint32_t {
  ORVRK9_FLOAT4 = 0,
  ORVRK9_INT4 = 1,
  ORVRK9_BOOL = 2,
  ORVRK9_SAMPLER = 3,
};

// One constant of one stage.
struct SConstantMappingD3D9 {
  // The position of the matched use among the description's setup data
  // uses; it selects the value of a shader setup.
  std::uint32_t iSetupDataUse = 0;
  // (register of the value counted from 0, shader register receiving it),
  // in the order the type's register mapping appends them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> vRegisterPair;
  ORV_REGISTER_KIND_D3D9 RegisterKind = ORVRK9_FLOAT4;
};

// Groups 0-3 are the vertex stage's float4, int4, bool and sampler
// registers, 4-7 the pixel stage's.
struct SConstantTableD3D9 {
  static constexpr std::uint32_t kGroupCount = 8;
  std::array<std::vector<SConstantMappingD3D9>, kGroupCount> aGroup;
  // -1 while the group is empty.
  std::array<std::int32_t, kGroupCount> aFirstRegister{-1, -1, -1, -1,
                                                       -1, -1, -1, -1};
  // 0 while the group is empty.
  std::array<std::uint32_t, kGroupCount> aRegisterCount{};
};

// Appends the constants of one stage ("Vertex" or "Fragment") to the table.
// False, with the table unchanged, for any other stage name; false too when
// a constant maps to no register (that constant is left out, the later ones
// are still appended). Throws CCausalException "Failed to construct a setup
// data use." when a constant cannot be matched to its setup data.
bool ParseConstantTableD3D9(SConstantTableD3D9 &table,
                            ID3DXConstantTable *constants,
                            const SShaderDescription &description,
                            const std::string &stageName);

// The table of a whole shader: the vertex stage's constants, then the pixel
// stage's ("Fragment"). Throws CCausalException "Failed to create a
// shader." when a stage has no constant table, and the parser's exceptions.
SConstantTableD3D9
ParseShaderConstantTablesD3D9(ID3DXConstantTable *vertexConstants,
                              ID3DXConstantTable *pixelConstants,
                              const SShaderDescription &description);

// Reads the constant record at the stream's position, matches it by name to
// its setup data use and maps the value's registers onto the shader's. The
// stream is left behind the record. Throws CCausalException "Failed to
// construct a setup data use." when the constant cannot be matched or
// mapped, or a record or name lies beyond the end of the table. A register
// count other than the compiler's is logged, and only the compiler's
// registers are kept.
void ParseConstantInfoD3D9(SConstantMappingD3D9 &mapping, std::istream &stream,
                           const SShaderDescription &description,
                           const std::string &stageName);

// The engine type of a compiler type record: scalars, vectors, matrices of
// either packing (a row-major matrix becomes its transpose, so that it keeps
// its register count), structures and arrays of them, and 2D and volume
// samplers (an array of samplers is one sampler). Null for any other type,
// or for a structure with a member of such a type (after a warning). The
// stream position is kept.
std::unique_ptr<CType> ParseConstantTypeD3D9(std::istream &stream,
                                             const D3DXSHADER_TYPEINFO &type);

#endif
