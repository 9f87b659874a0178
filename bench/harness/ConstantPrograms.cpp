// ConstantPrograms.cpp: the constants of the constant benchmarks' program.
#include "bench/harness/ConstantPrograms.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include "shader/ShaderStageDescription.h"

#include <cstdint>

namespace gvbench {

// Constants named as in the programs, with distinct values.
std::vector<SConstant> VertexConstants() {
  std::vector<SConstant> constants;
  for (const char *name : {"World", "View", "Projection"}) {
    auto matrix = std::make_unique<CMatrixValue<4, 4, 4>>();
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
    const int identifier = static_cast<int>(stage->vIdentifier.size());
    stage->vIdentifier.emplace_back(constant.Name, 0,
                                    constant.Value->GetType());
    description.vSetupDataUse.push_back(
        {static_cast<std::uint32_t>(description.vpStage.size()),
         static_cast<std::uint32_t>(stage->vpParameterDescription.size())});
    stage->vpParameterDescription.push_back(
        std::make_unique<CShaderInputDescription>(nullptr, identifier, 0));
  }
  description.vpStage.push_back(std::move(stage));
}

} // namespace gvbench
