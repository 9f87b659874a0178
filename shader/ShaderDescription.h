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

class CShaderOutputContext;
struct SIdentifierTable;
struct SPipelineAssignment;
struct SSetupValueTable;
struct SStageAssignment;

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
  // Builds the description of the record's stage, which is the next stage
  // of the pipeline, and appends it. The tables are one per pipeline stage.
  // Throws CCausalException; the stage is then not appended.
  void AddStage(const SStageAssignment &record,
                std::vector<SIdentifierTable> &tables,
                SSetupValueTable &values);

  std::string ShadingLanguage;
  std::vector<std::unique_ptr<SShaderStageDescription>> vpStage;
  // One entry per setup data ID, in ID order.
  std::vector<SSetupDataUse> vSetupDataUse;
};

// The description of the shader for the output context in the language:
// empties the value table, assigns the functions to the stages (emptying
// the assignment first), describes every stage in pipeline order, then
// collects each stage's types. Throws CCausalException, with the cause that
// no shader could be described for the output added.
std::unique_ptr<SShaderDescription>
DescribeShaderStages(SPipelineAssignment &assignment, SSetupValueTable &values,
                     CShaderOutputContext *output, const std::string &language);

#endif
