// StageAssignment.h: the assignment of the function contexts that feed a
// shader output to the stages of its pipeline: the stage records are filled
// with the outputs each stage writes and the functions it evaluates, and
// the routing then adds the data each stage reads.
#ifndef GV_SHADER_STAGEASSIGNMENT_H
#define GV_SHADER_STAGEASSIGNMENT_H

#include "shader/PipelineAssignment.h"

#include <string>

class CContext;
class CFunctionContext;
class CShaderOutputContext;

// Empties the assignment and fills it for the shader output context:
// builds the records (DescribeStageOutputs per stage), then
// AssignFunctionContextsToStages, then PropagateDataSourcesBetweenStages.
// Failures throw CCausalException; the assignment is then partly filled.
void BuildPipelineAssignment(SPipelineAssignment &assignment,
                             CShaderOutputContext *outputContext);

// Fills Name, pStage, pStageContext and vOutput of the record. Two outputs
// of one pipeline output with the same parameter index throw.
void DescribeStageOutputs(SStageAssignment &record, const std::string &name,
                          CContext *stageContext,
                          CShaderOutputContext *outputContext);

// Lists the function contexts that feed the outputs, checks that no
// non-copyable data source feeds two inputs, chooses each function's
// stage, checks that every output can be made available in its stage and
// fills vpFunction of the records.
void AssignFunctionContextsToStages(SPipelineAssignment &assignment);

// Throws when an output's data source cannot be made available in the
// stage of the record, which is one of the assignment's records.
void PrepareStageRecord(const SPipelineAssignment &assignment,
                        const SStageAssignment &record);

void AddFunctionToStageRecord(SStageAssignment &record,
                              CFunctionContext *function);

#endif
