// ConstantPrograms.h: the constants of the two-stage program the constant
// benchmarks bind (three matrices and four vectors in the vertex stage, six
// vectors and three scalars in the pixel stage) and the shader description
// the code manager would make for them.
#ifndef GV_BENCH_HARNESS_CONSTANTPROGRAMS_H
#define GV_BENCH_HARNESS_CONSTANTPROGRAMS_H

#include "foundation/Value.h"

#include "shader/ShaderDescription.h"

#include "d3d11/ConstantBufferLayout.h"

#include <d3d11.h>

#include <cstdint>
#include <cstring>

#include <memory>
#include <string>
#include <vector>

namespace gvbench {

struct SConstant {
  std::string Name;
  std::unique_ptr<CValue> Value;
};

// Constants named as in the programs, with distinct values.
std::vector<SConstant> VertexConstants();
std::vector<SConstant> PixelConstants();

// Adds a stage named `name` that reads `constants` through the constant
// input.
void AddStage(SShaderDescription &description, const std::string &name,
              const std::vector<SConstant> &constants);

// The vertex stage's program, and the constant buffer of the pixel stage's
// program (which goes on with its own resources and function).
extern const char *const kVertexProgram;
extern const char *const kPixelConstantBuffer;

// The program's constants and the description of its two stages ("Vertex"
// and "Fragment"); Values are the vertex stage's then the pixel stage's.
struct SConstantProgram {
  std::vector<SConstant> Vertex = VertexConstants();
  std::vector<SConstant> Pixel = PixelConstants();
  std::vector<const CValue *> Values;
  SShaderDescription Description;

  SConstantProgram();
};

// A device and its immediate context on the null executor of
// bench/NullExecutor.h.
HRESULT CreateNullDevice(ID3D11Device **device, ID3D11DeviceContext **context);

// Builds the constant buffer layout of `stage` into `tables` from the
// reflection of its bytecode; throws CCausalException.
void BuildConstantStage(SetupDataTableArray &tables, ID3D11Device *device,
                        const SShaderDescription &description,
                        std::vector<SInputSignatureElement> &signature,
                        const char *stage,
                        const std::vector<std::uint8_t> &code);

// One memcpy of a baseline.
struct SCopy {
  UINT Destination;
  const std::uint8_t *Source;
  UINT Bytes;
};

// A stage of a baseline: its constant buffer and one copy per member, with
// the source's address resolved.
struct SBaselineStage {
  ID3D11Buffer *Buffer;
  std::vector<SCopy> Copies;
};

// The baseline's stages of the tables' constant buffers, filled from the
// float values.
std::vector<SBaselineStage>
PrepareBaseline(const SetupDataTableArray &tables,
                const std::vector<const CValue *> &values);

// The baseline's fill of one stage: Map, one memcpy per member, Unmap.
inline void FillBaselineStage(ID3D11DeviceContext *context,
                              const SBaselineStage &stage) {
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(
          context->Map(stage.Buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
    return;
  auto *destination = static_cast<std::uint8_t *>(mapped.pData);
  for (const SCopy &copy : stage.Copies)
    std::memcpy(destination + copy.Destination, copy.Source, copy.Bytes);
  context->Unmap(stage.Buffer, 0);
}

} // namespace gvbench

#endif
