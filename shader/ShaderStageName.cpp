// ShaderStageName.cpp: the table of stage names.
#include "shader/ShaderStageName.h"

#include <array>

namespace {

// Index kShaderStageCount stands for no stage.
constexpr auto kStageNames = std::to_array<const char *>({
    "Vertex",       // 0
    "PreGeometry",  // 1
    "Geometry",     // 2
    "PostGeometry", // 3
    "Fragment",     // 4
    "Compute",      // 5
    "",             // kShaderStageCount: no stage
});
static_assert(kStageNames.size() == kShaderStageCount + 1,
              "one name per stage and one for no stage");

} // namespace

std::string GetShaderStageName(std::uint32_t index) {
  return index < kStageNames.size() ? kStageNames[index] : "";
}

bool ParseShaderStageName(const std::string &name, std::uint32_t &index) {
  // The empty name of no stage is not parsed.
  for (std::uint32_t i = 0; i < kShaderStageCount; ++i) {
    if (name == kStageNames[i]) {
      index = i;
      return true;
    }
  }
  return false;
}

bool IsProgrammableShaderStage(std::uint32_t index) {
  return index == 0 || index == 2 || index == 4 || index == 5;
}
