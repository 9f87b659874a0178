// StageCodeGenerator.h: the HLSL program of one pipeline stage, written from
// its stage description; the geometry stage takes in the fixed-function
// stages around it.
#ifndef GV_SHADER_STAGECODEGENERATOR_H
#define GV_SHADER_STAGECODEGENERATOR_H

#include "shader/CodeSection.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SShaderStageDescription;

// The complete program text of the stage, with the entry function "Main",
// ending in "}" without a line break. The neighbours are empty except for
// the geometry stage, which needs the pre-geometry description first and
// the post-geometry description second. Throws CCausalException naming the
// stage on any fault of the descriptions; nothing is returned then.
std::string GenerateStageCode(
    const SShaderStageDescription &description,
    const std::vector<const SShaderStageDescription *> &neighbours);

// Inserts the declaration of every parameter description, in order, for
// its identifier. Throws CCausalException naming the description's stage
// when a declaration is missing or writes no code.
void InsertStageParameterDeclarations(
    CodeSectionMap &map, const SShaderStageDescription &description);

// Takes the section's pieces out and puts them back ordered by less.
void SortCodeSection(
    CodeSectionMap &map, const std::string &section,
    const std::function<bool(const std::string &, const std::string &)> &less);

// The order of the entry function's parameter texts: the primitive input
// first, then in-out before out before in, then without a system-value
// semantic before with one, then by semantic (the text after the last ":",
// the whole text without one), then by the whole text.
bool MainParameterLess(const std::string &a, const std::string &b);

// "point", "line", "triangle", "lineadj" or "triangleadj" for the topology
// codes 0 to 4; "" for any other code.
std::string GetPrimitiveTypeName(std::uint32_t topology);

#endif
