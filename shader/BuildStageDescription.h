// BuildStageDescription.h: turning the assignment record of one pipeline
// stage into the stage's description, and the invocation record of one
// function call.
#ifndef GV_SHADER_BUILDSTAGEDESCRIPTION_H
#define GV_SHADER_BUILDSTAGEDESCRIPTION_H

#include "shader/ShaderStageDescription.h"

#include <vector>

class CFunctionContext;
struct SIdentifierTable;
struct SSetupValueTable;
struct SShaderDescription;
struct SStageAssignment;

// Fills the empty stage from the record: inputs, incoming interpolators
// (whose sending sides are appended to the earlier stages of the shader),
// functions with their calls, includes, then outputs. The tables are one per
// pipeline stage, by stage index; uniform inputs add their values and their
// uses to the shader. Throws CCausalException; what was appended to earlier
// stages and to the tables then stays, and the caller abandons the shader.
void BuildStageDescription(SShaderStageDescription &stage,
                           SShaderDescription &shader,
                           std::vector<SIdentifierTable> &tables,
                           SSetupValueTable &values,
                           const SStageAssignment &record);

// The call of the function context in the stage: its arguments from the
// table, new temporaries for outputs without a variable, and the in-out
// copies. A bound input whose data source has no variable in the stage
// throws CCausalException.
SFunctionInvocation MakeFunctionInvocation(SIdentifierTable &table,
                                           SShaderStageDescription &stage,
                                           int implementationIndex,
                                           CFunctionContext *function);

#endif
