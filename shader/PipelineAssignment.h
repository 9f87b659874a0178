// PipelineAssignment.h: the records of a shader output's pipeline while its
// description is built, one per stage with the outputs it writes, the data
// it reads and the functions it evaluates, and the queries on them: the
// parameters and interpolators of a stage and where a data source is
// available.
#ifndef GV_SHADER_PIPELINEASSIGNMENT_H
#define GV_SHADER_PIPELINEASSIGNMENT_H

#include <boost/dynamic_bitset.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CContext;
class CDataSourceContext;
class CFunctionContext;
class CInterpolatorParameterContext;
class CPipeline;
class CPipelineInputContext;
class CPipelineOutputContext;
class CPipelineStage;
class CPipelineStageParameterContext;

// One bit per stage of the pipeline, indexed by stage index.
typedef boost::dynamic_bitset<> CStageSet;

// A shader output parameter that the stage writes.
struct SStageOutput {
  CPipelineOutputContext *pPipelineOutput = nullptr;
  std::int32_t ParameterIndex = 0;
  CDataSourceContext *pDataSource = nullptr;
};

// A data source read by the stage through one of its parameters: a
// pipeline input, or an interpolator parameter on the receiving side.
struct SStageInput {
  CPipelineStageParameterContext *pParameter = nullptr;
  CDataSourceContext *pDataSource = nullptr;
};

// One pipeline stage. vOutput is ordered by the pipeline output's element
// position in the stage, then by ParameterIndex; both input lists are in
// the order of the data sources' first need; vpFunction in evaluation
// order.
struct SStageAssignment {
  std::string Name;
  CPipelineStage *pStage = nullptr;
  CContext *pStageContext = nullptr;
  std::vector<SStageOutput> vOutput;
  std::vector<SStageInput> vInterpolatedInput;
  std::vector<SStageInput> vPipelineInput;
  std::vector<CFunctionContext *> vpFunction;
};

// The state of one description build: the pipeline bound at the shader
// output, one record per stage in the pipeline's element order, and the
// stage chosen for each function context evaluated on the GPU.
struct SPipelineAssignment {
  CPipeline *pPipeline = nullptr;
  CContext *pPipelineContext = nullptr;
  std::vector<SStageAssignment> vStage;
  std::map<CFunctionContext *, std::uint32_t> mFunctionStage;
};

// An interpolator parameter of a stage and the stage index of its other
// end.
struct SInterpolatorEnd {
  CInterpolatorParameterContext *pInterpolator = nullptr;
  std::uint32_t OtherStage = 0;
};

// The stage index of the stage context; 0 for a context that is no stage.
std::uint32_t GetStageIndexOf(const CContext *stageContext);

// The parameter contexts of the record's stage in element order, null
// where nothing is bound.
std::vector<CPipelineStageParameterContext *>
GetStageParameterContexts(const SStageAssignment &record);

// The sending (or receiving) interpolator parameters of the record's stage
// in element order; those without a bound other end are left out.
std::vector<SInterpolatorEnd>
GetStageInterpolators(const SStageAssignment &record, bool sending);

// Whether the data source reaches the shader from outside: anything but the
// output of a function evaluated on the GPU.
bool IsExternalDataSource(const CDataSourceContext *dataSource);

// The stages that have the data source without interpolation: for an
// external one those with a pipeline input that accepts it (the first in
// element order is stored per stage index in accepting, when given), for a
// GPU function's output the stage of its function.
CStageSet
GetDirectAvailabilityStages(const SPipelineAssignment &assignment,
                            CDataSourceContext *dataSource, bool &external,
                            std::vector<CPipelineInputContext *> *accepting);

// The direct stages, and those that sending interpolators reach from them,
// forward in pipeline order.
CStageSet GetInputAvailabilityStages(const SPipelineAssignment &assignment,
                                     CDataSourceContext *dataSource);

// The stage indices of the set, ascending.
std::vector<std::uint32_t> Members(const CStageSet &stages);

// Whether the stage index is in the ascending list.
bool Contains(const std::vector<std::uint32_t> &sorted, std::uint32_t stage);

#endif
