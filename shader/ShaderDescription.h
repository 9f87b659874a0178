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
  // The order of the shader cache: ShadingLanguage byte by byte (unsigned),
  // then the stage count, then the stages pairwise (vSetupDataUse takes no
  // part). Returns true when equal; always writes to less whether this one
  // orders first.
  bool Less(const SShaderDescription &other, bool &less) const;

  std::string ShadingLanguage;
  std::vector<std::unique_ptr<SShaderStageDescription>> vpStage;
  // One entry per setup data ID, in ID order.
  std::vector<SSetupDataUse> vSetupDataUse;
};

// The identifier of the stage parameter through which the setup data ID
// reaches the shader; null for an ID not below the number of uses.
const SIdentifier *FindSetupDataUse(const SShaderDescription &description,
                                    std::uint32_t setupDataID);

// The setup data ID of the constant of that name in the first stage of that
// name: the use of its first parameter description whose identifier has the
// name. False, with the ID untouched, when stage, parameter or use is
// missing.
bool MatchConstantToSetupData(const SShaderDescription &description,
                              int &setupDataID, const std::string &constantName,
                              const std::string &stageName);

// The description of the shader for the output context in the language:
// empties the value table, assigns the functions to the stages (emptying
// the assignment first), describes every stage in pipeline order, then
// collects each stage's types. Throws CCausalException, with the cause that
// no shader could be described for the output added.
std::unique_ptr<SShaderDescription>
DescribeShaderStages(SPipelineAssignment &assignment, SSetupValueTable &values,
                     CShaderOutputContext *output, const std::string &language);

#endif
