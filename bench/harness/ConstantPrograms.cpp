// ConstantPrograms.cpp: the constants of the constant benchmarks' program.
#include "bench/harness/ConstantPrograms.h"

#include "bench/NullExecutor.h"

#include "foundation/CausalException.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include "shader/ShaderStageDescription.h"

#include <d3dcompiler.h>

#include <cstdint>

namespace gvbench {

// Constants named as in the programs, with distinct values.
std::vector<SConstant> VertexConstants() {
  std::vector<SConstant> constants;
  for (const char *name : {"World", "View", "Projection"}) {
    auto matrix = std::make_unique<CMatrixValue<4, 4, 4>>();
    // The first index runs fastest: i = 6 stores 6.0 at At(2, 1), and i = 15 ends at At(3, 3).
    for (std::uint32_t i = 0; i < 16; ++i)
      matrix->At(i % 4, i / 4) = static_cast<float>(i);
    constants.push_back({name, std::move(matrix)});
  }
  for (const char *name : {"C0", "C1", "C2", "C3"})
    constants.push_back(
        {name, std::make_unique<CVectorValue<4, 4>>(
                   CVectorValue<4, 4>{1.0f, 2.0f, 3.0f, 4.0f})});
  return constants;
}

std::vector<SConstant> PixelConstants() {
  std::vector<SConstant> constants;
  for (const char *name : {"D0", "D1", "D2", "D3", "D4", "D5"})
    constants.push_back(
        {name, std::make_unique<CVectorValue<4, 4>>(
                   CVectorValue<4, 4>{5.0f, 6.0f, 7.0f, 8.0f})});
  for (const char *name : {"E0", "E1", "E2"})
    constants.push_back({name, std::make_unique<CScalarValue<4>>(9.0f)});
  return constants;
}

// The description the shader code manager would make for two stages that
// read the constants through the constant input.
void AddStage(SShaderDescription &description, const std::string &name,
              const std::vector<SConstant> &constants) {
  auto stage = std::make_unique<SShaderStageDescription>();
  stage->Name = name;
  for (const SConstant &constant : constants) {
    // Taken before the entry is appended, so it is the index that entry is about to get in
    // vIdentifier.
    const int identifier = static_cast<int>(stage->vIdentifier.size());
    stage->vIdentifier.emplace_back(constant.Name, 0,
                                    constant.Value->GetType());
    // Both sizes are read before their vectors grow, so they give this stage's index and this
    // parameter's index. With 7 vertex constants added first, entries 0 to 6 are {0, 0} to {0, 6}
    // and the first pixel constant becomes entry 7, {1, 0}.
    description.vSetupDataUse.push_back(
        {static_cast<std::uint32_t>(description.vpStage.size()),
         static_cast<std::uint32_t>(stage->vpParameterDescription.size())});
    stage->vpParameterDescription.push_back(
        std::make_unique<CShaderInputDescription>(nullptr, identifier, 0));
  }
  // Appended only after the loop, because the loop uses the size of vpStage as the index of this
  // stage.
  description.vpStage.push_back(std::move(stage));
}

// The three matrices take 64 bytes each and the four vectors 16 each, 256 bytes in all. The member
// names must match those in VertexConstants.
const char *const kVertexProgram =
    "cbuffer ConstantBuffer:register(b0){\n"
    "\tfloat4x4 World;\n\tfloat4x4 View;\n\tfloat4x4 Projection;\n"
    "\tfloat4 C0;\n\tfloat4 C1;\n\tfloat4 C2;\n\tfloat4 C3;\n"
    "};\n"
    "float4 Main(float4 p:POSITION0):SV_POSITION{\n"
    "\treturn mul(mul(mul(p,World),View),Projection)+C0+C1+C2+C3;\n"
    "}\n";
// Declarations only, without an entry point. D0 to D5 fill bytes 0 to 95, and the three scalars
// share the next 16-byte register at offsets 96, 100 and 104.
const char *const kPixelConstantBuffer =
    "cbuffer ConstantBuffer:register(b0){\n"
    "\tfloat4 D0;\n\tfloat4 D1;\n\tfloat4 D2;\n\tfloat4 D3;\n\tfloat4 D4;\n"
    "\tfloat4 D5;\n\tfloat E0;\n\tfloat E1;\n\tfloat E2;\n"
    "};\n";

// Values follows the order in which AddStage fills vSetupDataUse, vertex constants before pixel
// constants, so one index serves both lists. Its raw pointers are valid only as long as the
// constants in Vertex and Pixel live.
SConstantProgram::SConstantProgram() {
  AddStage(Description, "Vertex", Vertex);
  AddStage(Description, "Fragment", Pixel);
  for (const auto *list : {&Vertex, &Pixel})
    for (const SConstant &constant : *list)
      Values.push_back(constant.Value.get());
}

HRESULT CreateNullDevice(ID3D11Device **device, ID3D11DeviceContext **context) {
  // The factory has to be in place before the device is created, and it is cleared again before
  // the result is returned, whether or not creation succeeded.
  platform::d3d11::SetExecutorFactory(
      [] { return std::make_unique<CNullDevice>(); });
  const HRESULT hr = D3D11CreateDeviceAndSwapChain(
      nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
      D3D11_CREATE_DEVICE_SINGLETHREADED, nullptr, 0, D3D11_SDK_VERSION,
      nullptr, nullptr, device, nullptr, context);
  platform::d3d11::SetExecutorFactory({});
  return hr;
}

void BuildConstantStage(SetupDataTableArray &tables, ID3D11Device *device,
                        const SShaderDescription &description,
                        std::vector<SInputSignatureElement> &signature,
                        const char *stage,
                        const std::vector<std::uint8_t> &code) {
  ID3D11ShaderReflection *reflection = nullptr;
  if (FAILED(D3DReflect(code.data(), code.size(), IID_ID3D11ShaderReflection,
                        reinterpret_cast<void **>(&reflection))))
    throw CCausalException("Reflection has failed.", "");
  // The reflection is a plain COM pointer that nothing releases by itself, so both the normal path
  // and the exception path do it.
  try {
    BuildConstantBufferLayoutD3D11(tables, device, stage, reflection,
                                   description, signature);
  } catch (...) {
    reflection->Release();
    throw;
  }
  reflection->Release();
}

// Flattens the layout into plain copies whose source addresses are worked out here once. They
// point into the entries of values, which must outlive the result and keep their storage.
std::vector<SBaselineStage>
PrepareBaseline(const SetupDataTableArray &tables,
                const std::vector<const CValue *> &values) {
  std::vector<SBaselineStage> baseline;
  for (const SetupDataTable &table : tables) {
    // Tables without a constant buffer add no stage, so positions in the result can differ from
    // those in tables.
    if (!table.pConstantBuffer)
      continue;
    SBaselineStage &stage = baseline.emplace_back();
    stage.Buffer = table.pConstantBuffer;
    for (const SConstantBufferMember &member : table.vMember)
      for (const SConstantCopyOperation &operation : member.vCopyOperation) {
        // The cast is unchecked, so each value indexed here must hold floats.
        const auto *value = static_cast<const CTypedValue<ORVSST_FLOAT> *>(
            values[member.SetupDataIndex]);
        // SourceOffset counts bytes, hence the byte pointer: an offset of 16 skips four floats.
        stage.Copies.push_back(
            {operation.DestinationOffset,
             reinterpret_cast<const std::uint8_t *>(value->GetEntries()) +
                 operation.SourceOffset,
             operation.ByteCount});
      }
  }
  return baseline;
}

} // namespace gvbench
