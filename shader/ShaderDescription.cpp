// ShaderDescription.cpp: describing the stages of a shader for one shader
// output.
#include "shader/ShaderDescription.h"

#include "shader/BuildStageDescription.h"
#include "shader/IdentifierTable.h"
#include "shader/SetupValueTable.h"
#include "shader/StageAssignment.h"

#include "render/ShaderOutput.h"

#include "foundation/CausalException.h"

#include <algorithm>

// Builds the description of a shader's stages, orders two descriptions, and translates between
// setup data IDs and the identifiers of stage parameters. DescribeShaderStages drives the
// building: it empties the value table, assigns the pipeline, adds one stage per assignment record
// and collects types last. The stages share the identifier tables and the value table, so the
// order of the records matters. AddStage appends a stage only once it is built, so during the
// build vpStage holds just the stages before it.
void SShaderDescription::AddStage(const SStageAssignment &record,
                                  std::vector<SIdentifierTable> &tables,
                                  SSetupValueTable &values) {
  auto stage = std::make_unique<SShaderStageDescription>();
  BuildStageDescription(*stage, *this, tables, values, record);
  vpStage.push_back(std::move(stage));
}

// The return value tells whether the two are still tied; once it is false, `less` holds the
// verdict. With equal languages and 2 stages against 3, `less` becomes true and the result false
// without a look at the stages.
bool SShaderDescription::Less(const SShaderDescription &other,
                              bool &less) const {
  // std::string compares its bytes as unsigned char, up to its length;
  // the languages are plain names without embedded zeros.
  const int order = ShadingLanguage.compare(other.ShadingLanguage);
  less = order < 0;
  if (order != 0)
    return false;
  // Comparing the counts first also keeps the index into the other description's stages in range
  // below.
  if (vpStage.size() != other.vpStage.size()) {
    less = vpStage.size() < other.vpStage.size();
    return false;
  }
  for (std::size_t i = 0; i < vpStage.size(); ++i)
    if (!vpStage[i]->Less(*other.vpStage[i], less))
      return false;
  return true;
}

namespace {

// The identifier record of the stage's parameter description at that
// position; null when either number is out of range.
const SIdentifier *ParameterIdentifier(const SShaderStageDescription &stage,
                                       std::size_t parameter) {
  if (parameter >= stage.vpParameterDescription.size())
    return nullptr;
  const int identifier =
      stage.vpParameterDescription[parameter]->GetIdentifier();
  if (identifier < 0 ||
      static_cast<std::size_t>(identifier) >= stage.vIdentifier.size())
    return nullptr;
  return stage.GetIdentifier(static_cast<std::size_t>(identifier));
}

} // namespace

// Follows two steps: if entry 2 of vSetupDataUse is stage 1, parameter 0, then ID 2 leads to the
// identifier of the first parameter of vpStage[1]. An index out of range on the way gives null.
const SIdentifier *FindSetupDataUse(const SShaderDescription &description,
                                    std::uint32_t setupDataID) {
  if (setupDataID >= description.vSetupDataUse.size())
    return nullptr;
  const SSetupDataUse &use = description.vSetupDataUse[setupDataID];
  if (use.Stage >= description.vpStage.size())
    return nullptr;
  return ParameterIdentifier(*description.vpStage[use.Stage], use.Parameter);
}

// The reverse of FindSetupDataUse, by names. If the constant is parameter 3 of stage 1 and entry 4
// of vSetupDataUse is that pair, the ID is 4. On false, setupDataID keeps its old value.
bool MatchConstantToSetupData(const SShaderDescription &description,
                              int &setupDataID, const std::string &constantName,
                              const std::string &stageName) {
  const auto &stages = description.vpStage;
  const auto stage =
      std::find_if(stages.begin(), stages.end(),
                   [&](const auto &s) { return s->Name == stageName; });
  if (stage == stages.end())
    return false;
  const std::size_t count = (*stage)->vpParameterDescription.size();
  std::size_t parameter = 0;
  for (; parameter < count; ++parameter) {
    const SIdentifier *identifier = ParameterIdentifier(**stage, parameter);
    // Parameters without a valid identifier are passed over; the first one with the name decides.
    if (identifier && identifier->Name == constantName)
      break;
  }
  if (parameter == count)
    return false;
  const SSetupDataUse wanted{static_cast<std::uint32_t>(stage - stages.begin()),
                             static_cast<std::uint32_t>(parameter)};
  const auto &uses = description.vSetupDataUse;
  const auto use = std::find(uses.begin(), uses.end(), wanted);
  if (use == uses.end())
    return false;
  setupDataID = static_cast<int>(use - uses.begin());
  return true;
}

std::unique_ptr<SShaderDescription>
DescribeShaderStages(SPipelineAssignment &assignment, SSetupValueTable &values,
                     CShaderOutputContext *output,
                     const std::string &language) {
  try {
    // Thrown inside the try block so that this error also gets the output's path added below.
    if (output->GetState() < ORVCS_RESOLVED)
      throw CCausalException("The given shader output context is not resolved.",
                             "");
    // Setup data IDs are positions in this table, so they must start at 0 for each shader.
    values.Clear();
    BuildPipelineAssignment(assignment, output);
    auto description = std::make_unique<SShaderDescription>();
    description->ShadingLanguage = language;
    // Sized for all stages up front, because each AddStage call receives the whole vector.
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
    // Rethrows the same exception object, with the added cause. The value table may be left partly
    // filled.
    throw;
  }
}
