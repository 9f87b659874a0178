// ShaderStageName.cpp: the table of stage names.
#include "shader/ShaderStageName.h"

#include <array>

namespace {

// Index 6 stands for no stage.
const std::array<const char *, 7> kStageNames = {
    "Vertex",   "PreGeometry", "Geometry", "PostGeometry",
    "Fragment", "Compute",     ""};

} // namespace

std::string GetShaderStageName(std::uint32_t index) {
  return index < kStageNames.size() ? kStageNames[index] : "";
}

bool ParseShaderStageName(const std::string &name, std::uint32_t &index) {
  // The empty name of index 6 is no stage.
  for (std::uint32_t i = 0; i + 1 < kStageNames.size(); ++i) {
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
