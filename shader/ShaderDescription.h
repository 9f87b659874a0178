// ShaderDescription.h: the description of a whole shader, one stage
// description per pipeline stage: the key of the shader cache and the input
// of the generator.
#ifndef GV_SHADER_SHADERDESCRIPTION_H
#define GV_SHADER_SHADERDESCRIPTION_H

#include "shader/ShaderStageDescription.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The stage parameter (position Parameter in the parameter descriptions of
// stage Stage) through which the value of one setup data ID reaches the
// shader.
struct SSetupDataUse {
  std::uint32_t Stage = 0;
  std::uint32_t Parameter = 0;
};

inline bool operator==(const SSetupDataUse &a, const SSetupDataUse &b) {
  return a.Stage == b.Stage && a.Parameter == b.Parameter;
}

// Owns its stage descriptions, which are in the pipeline's stage order.
struct SShaderDescription {
  std::string ShadingLanguage;
  std::vector<std::unique_ptr<SShaderStageDescription>> vpStage;
  // One entry per setup data ID, in ID order.
  std::vector<SSetupDataUse> vSetupDataUse;
};

#endif
