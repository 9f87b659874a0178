// StageRouting.h: how every data source that a stage needs gets there:
// read from a pipeline input of the stage, or carried from an earlier
// stage through interpolators, relayed over as few stages as possible.
#ifndef GV_SHADER_STAGEROUTING_H
#define GV_SHADER_STAGEROUTING_H

#include "shader/PipelineAssignment.h"

#include <cstdint>
#include <vector>

class CInterpolatorParameterContext;

// An interpolator into a stage, from the sending stage.
struct SInterpolatorEdge {
  std::uint32_t FromStage = 0;
  CInterpolatorParameterContext *pInterpolator = nullptr;
};

// One stage of the interpolator graph, with the state of the relay search;
// Predecessor is the stage the data comes from, -1 for none.
struct SStageNode {
  std::vector<SInterpolatorEdge> vIncoming;
  std::vector<std::uint32_t> vSuccessor;
  bool Reachable = false;
  bool LeadsToTarget = false;
  int Predecessor = -1;
};

// A data source and the stages that need it.
struct SDataSourceNeed {
  CDataSourceContext *pDataSource = nullptr;
  CStageSet Stages;
};

// Fills vInterpolatedInput and vPipelineInput of every record from the
// needs of the functions and outputs placed there. A stage whose need
// neither a pipeline input nor an interpolator route can serve throws
// CCausalException.
void PropagateDataSourcesBetweenStages(SPipelineAssignment &assignment);

// One node per record, with an edge per receiving interpolator. Throws
// CCausalException for an interpolator of a record whose endpoint is not a
// parameter of a stage of this pipeline.
std::vector<SStageNode>
BuildInterpolatorGraph(const SPipelineAssignment &assignment);

// Restricts the graph to the interpolators that accept the data source:
// incoming edges sorted by sending stage (stable), refused ones removed,
// successors rebuilt from what is left.
void FilterInterpolatorEdges(std::vector<SStageNode> &nodes,
                             CDataSourceContext *dataSource);

// Leaves in every node the predecessor of the cheapest routing from the
// sources to the targets (both ascending): the fewest relay stages, among
// equally many the first combination in lexicographic order. When none
// succeeds, the predecessors of the last attempt stay.
void FindRelayStages(std::vector<SStageNode> &nodes,
                     const std::vector<std::uint32_t> &sources,
                     const std::vector<std::uint32_t> &targets);

// Sets the predecessors for the required stages (ascending) in turn; false
// at the first one that neither an interpolator from a routed stage or a
// source, nor being a source itself, serves.
bool CheckStageRoutes(std::vector<SStageNode> &nodes,
                      const std::vector<std::uint32_t> &sources,
                      const std::vector<std::uint32_t> &required);

// The first combination of k positions out of n, or false when n < k.
bool FirstCombination(std::vector<std::uint32_t> &positions, std::uint32_t k,
                      std::uint32_t n);
// The next combination in lexicographic order, or false after the last.
bool NextCombination(std::vector<std::uint32_t> &positions, std::uint32_t n);

// The interpolator of the node's first incoming edge whose sending stage
// is not below the predecessor; null when there is none.
CInterpolatorParameterContext *GetRoutedInterpolator(const SStageNode &node,
                                                     std::uint32_t predecessor);

#endif
