// ShaderDescription.cpp: describing the stages of a shader for one shader
// output.
#include "shader/ShaderDescription.h"

#include "shader/BuildStageDescription.h"
#include "shader/IdentifierTable.h"
#include "shader/SetupValueTable.h"
#include "shader/StageAssignment.h"

#include "render/ShaderOutput.h"

#include "foundation/CausalException.h"

void SShaderDescription::AddStage(const SStageAssignment &record,
                                  std::vector<SIdentifierTable> &tables,
                                  SSetupValueTable &values) {
  auto stage = std::make_unique<SShaderStageDescription>();
  BuildStageDescription(*stage, *this, tables, values, record);
  vpStage.push_back(std::move(stage));
}

std::unique_ptr<SShaderDescription>
DescribeShaderStages(SPipelineAssignment &assignment, SSetupValueTable &values,
                     CShaderOutputContext *output,
                     const std::string &language) {
  try {
    if (output->GetState() < ORVCS_RESOLVED)
      throw CCausalException("The given shader output context is not resolved.",
                             "");
    values.Clear();
    BuildPipelineAssignment(assignment, output);
    auto description = std::make_unique<SShaderDescription>();
    description->ShadingLanguage = language;
    std::vector<SIdentifierTable> tables(assignment.vStage.size());
    for (const SStageAssignment &record : assignment.vStage)
      description->AddStage(record, tables, values);
    // Later stages add variables to earlier ones.
    for (const auto &stage : description->vpStage)
      stage->CollectTypes();
    return description;
  } catch (CCausalException &e) {
    e.AddCause("Failed to create a shader for the output in the context at "
               "path " +
                   output->GetPathString() + ".",
               "An intermediate representation of the required shader could "
               "not be created.");
    throw;
  }
}
