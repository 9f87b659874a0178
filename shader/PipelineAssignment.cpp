// PipelineAssignment.cpp: the queries on the stage records: the parameters
// and interpolators of a stage and the stages where a data source is
// available.
#include "shader/PipelineAssignment.h"

#include "shader/InterpolatorParameter.h"
#include "shader/Pipeline.h"
#include "shader/PipelineInput.h"

#include "function/FunctionOutputData.h"

#include "framework/BoundContext.h"
#include "framework/DataSourceContext.h"

#include <algorithm>

// Answers, for the stage records of one description build, which parameters a stage has, where its
// interpolators lead and in which stages a data source can be read. The availability queries build
// on each other: the direct stages come from accepting pipeline inputs or from the stage chosen
// for a function, and sending interpolators then extend that set. The queries leave the assignment
// unchanged and reflect what it holds at the time of the call.
std::uint32_t GetStageIndexOf(const CContext *stageContext) {
  const auto *stage = dynamic_cast<const CPipelineStageContext *>(stageContext);
  return stage ? stage->GetStageIndex() : 0;
}

std::vector<CPipelineStageParameterContext *>
GetStageParameterContexts(const SStageAssignment &record) {
  std::vector<CPipelineStageParameterContext *> parameters;
  if (!record.pStage)
    return parameters;
  const std::uint32_t count = record.pStage->GetElementCount();
  parameters.reserve(count);
  for (std::uint32_t j = 0; j < count; ++j) {
    const CContextBinding *binding = record.pStage->GetEntryBinding(j);
    // An unbound element is stored as null instead of being skipped, so that position j in the
    // result remains element index j.
    parameters.push_back(
        binding ? GetBoundContextAs<CPipelineStageParameterContext>(
                      record.pStageContext, *binding)
                : nullptr);
  }
  return parameters;
}

std::vector<SInterpolatorEnd>
GetStageInterpolators(const SStageAssignment &record, bool sending) {
  std::vector<SInterpolatorEnd> ends;
  for (CPipelineStageParameterContext *parameter :
       GetStageParameterContexts(record)) {
    auto *interpolator =
        dynamic_cast<CInterpolatorParameterContext *>(parameter);
    // The cast also turns the null entries of unbound parameters into null, so they drop out here
    // together with parameters of other kinds.
    if (!interpolator || interpolator->IsSending() != sending)
      continue;
    if (CInterpolatorParameterContext *endpoint =
            interpolator->GetEndpointContext())
      ends.push_back(
          {interpolator, GetStageIndexOf(endpoint->GetStageContext())});
  }
  return ends;
}

bool IsExternalDataSource(const CDataSourceContext *dataSource) {
  const auto *output = dynamic_cast<const CFunctionOutputContext *>(dataSource);
  // A null source counts as external, and so does a function output that has an output value.
  return !output || output->GetOutputValue();
}

CStageSet
GetDirectAvailabilityStages(const SPipelineAssignment &assignment,
                            CDataSourceContext *dataSource, bool &external,
                            std::vector<CPipelineInputContext *> *accepting) {
  const std::size_t count = assignment.vStage.size();
  CStageSet stages(count);
  // Cleared before the early returns below, so the caller finds one entry per stage and no
  // leftovers, whichever path is taken.
  if (accepting)
    accepting->assign(count, nullptr);
  external = IsExternalDataSource(dataSource);
  if (!dataSource)
    return stages;
  if (!external) {
    auto found = assignment.mFunctionStage.find(
        static_cast<CFunctionOutputContext *>(dataSource)
            ->GetFunctionContext());
    // A function with no stage chosen yet gives an empty set. The range check keeps set() within
    // the bitset.
    if (found != assignment.mFunctionStage.end() && found->second < count)
      stages.set(found->second);
    return stages;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    for (CPipelineStageParameterContext *parameter :
         GetStageParameterContexts(assignment.vStage[i])) {
      // Stops at the first accepting input, which keeps the entry in accepting the first in
      // element order.
      if (stages[i])
        break;
      auto *input = dynamic_cast<CPipelineInputContext *>(parameter);
      if (input && input->AcceptsDataSource(dataSource)) {
        stages.set(i);
        if (accepting)
          (*accepting)[i] = input;
      }
    }
  }
  return stages;
}

CStageSet GetInputAvailabilityStages(const SPipelineAssignment &assignment,
                                     CDataSourceContext *dataSource) {
  bool external = false;
  CStageSet stages =
      GetDirectAvailabilityStages(assignment, dataSource, external, nullptr);
  // One ascending pass is enough for forward chains, because a stage set at a higher index is
  // visited later in the same loop. With stage 0 direct and interpolators 0 to 1 and 1 to 2, i = 0
  // sets stage 1, i = 1 sets stage 2, and the result is 0, 1, 2.
  for (std::uint32_t i = 0; i < stages.size(); ++i) {
    if (!stages[i])
      continue;
    for (const SInterpolatorEnd &end :
         GetStageInterpolators(assignment.vStage[i], true)) {
      const std::uint32_t t = end.OtherStage;
      // A stage already in the set is left alone, so a refusing interpolator cannot clear it; a
      // stage refused by one interpolator may still be set by another.
      if (t < stages.size() && !stages[t])
        stages[t] = end.pInterpolator->AcceptsDataSource(dataSource);
    }
  }
  return stages;
}

std::vector<std::uint32_t> Members(const CStageSet &stages) {
  std::vector<std::uint32_t> members;
  for (std::size_t i = stages.find_first(); i != CStageSet::npos;
       i = stages.find_next(i))
    members.push_back(static_cast<std::uint32_t>(i));
  return members;
}

bool Contains(const std::vector<std::uint32_t> &sorted, std::uint32_t stage) {
  // The binary search is valid only on an ascending list, such as Members returns.
  return std::binary_search(sorted.begin(), sorted.end(), stage);
}
