// ShaderStageName.h: the names of the pipeline stages by stage index, which
// is also the order of the stages in a pipeline.
#ifndef GV_SHADER_SHADERSTAGENAME_H
#define GV_SHADER_SHADERSTAGENAME_H

#include <cstdint>
#include <string>

// Number of pipeline stages; kShaderStageCount (6) stands for no stage.
inline constexpr std::uint32_t kShaderStageCount = 6;

// 0 "Vertex", 1 "PreGeometry", 2 "Geometry", 3 "PostGeometry", 4 "Fragment",
// 5 "Compute"; "" for 6 and every larger index.
std::string GetShaderStageName(std::uint32_t index);

// True, with the index set, for one of the six stage names (compared exactly,
// case included); false, index untouched, for any other text.
bool ParseShaderStageName(const std::string &name, std::uint32_t &index);

// Whether the stage of the index runs a program of its own: 0, 2, 4 and 5.
// The pre- and post-geometry stages are fixed functions that the geometry
// stage's program takes in.
bool IsProgrammableShaderStage(std::uint32_t index);

#endif
