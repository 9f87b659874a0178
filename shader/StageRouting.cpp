// StageRouting.cpp: the needs of the stages, the interpolator graph, the
// relay search and the routing of each data source.
#include "shader/StageRouting.h"

#include "shader/InterpolatorParameter.h"
#include "shader/Pipeline.h"
#include "shader/PipelineInput.h"

#include "function/FunctionContext.h"
#include "function/FunctionDefinition.h"

#include "framework/DataSourceContext.h"

#include "foundation/CausalException.h"

#include <algorithm>
#include <map>

namespace {

// The needs in order of first need.
class CDataSourceNeeds {
public:
  CDataSourceNeeds(std::size_t stageCount) : m_nStage(stageCount) {}
  void AddDataSourceNeed(CDataSourceContext *dataSource, std::uint32_t stage) {
    auto found = m_position.find(dataSource);
    if (found == m_position.end()) {
      found = m_position.emplace(dataSource, m_vNeed.size()).first;
      m_vNeed.push_back({dataSource, CStageSet(m_nStage)});
    }
    m_vNeed[found->second].Stages.set(stage);
  }
  const std::vector<SDataSourceNeed> &GetNeeds() const { return m_vNeed; }

private:
  std::size_t m_nStage;
  std::vector<SDataSourceNeed> m_vNeed;
  // Holds indices into m_vNeed, which stay right when push_back moves the entries. The map is
  // ordered by address, so it serves for lookup only and the routing order comes from the vector.
  std::map<CDataSourceContext *, std::size_t> m_position;
};

// Routes one data source to the needing stages.
void RouteDataSource(SPipelineAssignment &assignment,
                     const std::vector<SStageNode> &graph,
                     CDataSourceContext *dataSource, const CStageSet &needed) {
  const std::size_t count = assignment.vStage.size();
  bool external = false;
  std::vector<CPipelineInputContext *> accepting;
  const CStageSet direct =
      GetDirectAvailabilityStages(assignment, dataSource, external, &accepting);
  // Direct reads up to the first needing stage that has no direct access.
  CStageSet read(count);
  bool complete = true;
  // With needs at stages 0, 2 and 3 and direct access at 0 and 3, stage 0 is marked, stage 2
  // clears complete and the loop ends. Stage 3 stays unmarked here, because an interpolator may
  // yet bring it the data.
  for (std::size_t i = 0; i < count && complete; ++i) {
    read[i] = needed[i] && direct[i];
    complete = !needed[i] || direct[i];
  }
  std::vector<SStageNode> nodes;
  if (!complete) {
    // A copy, since the filter and the search change the nodes while the graph has to serve the
    // next data source unchanged.
    nodes = graph;
    FilterInterpolatorEdges(nodes, dataSource);
    const std::vector<std::uint32_t> targets = Members(needed);
    FindRelayStages(nodes, Members(direct), targets);
    for (std::uint32_t k = 0; k < count; ++k) {
      const int p = nodes[k].Predecessor;
      if (p < 0)
        continue;
      assignment.vStage[k].vInterpolatedInput.push_back(
          {GetRoutedInterpolator(nodes[k], static_cast<std::uint32_t>(p)),
           dataSource});
      // A sender without a predecessor was chosen for being a direct source. It starts the chain,
      // so it has to read the data itself even when none of its own functions or outputs needs it.
      if (nodes[p].Predecessor < 0)
        read.set(p);
    }
    // A source that the routing leaves without predecessor reads directly,
    // also after the stage where the direct reads stopped.
    for (std::uint32_t t : targets)
      if (direct[t] && nodes[t].Predecessor < 0)
        read.set(t);
  }
  // The marks in read become pipeline inputs only when external was set; otherwise they just count
  // as served in the check below.
  if (external)
    for (std::size_t i = 0; i < count; ++i)
      if (read[i])
        assignment.vStage[i].vPipelineInput.push_back(
            {accepting[i], dataSource});
  // FindRelayStages reports no failure, so a need left without a route shows up here. When the
  // direct reads covered everything, nodes is empty, but then each needed stage is marked in read
  // and nothing throws.
  for (std::size_t i = 0; i < count; ++i)
    if (needed[i] && !read[i] && (nodes.empty() || nodes[i].Predecessor < 0))
      throw CCausalException(
          "A description of the stage " + assignment.vStage[i].Name +
              " cannot be created.",
          "The stage needs the data source in the context at " +
              dataSource->GetPathString() +
              " but neither a pipeline input of the stage nor an "
              "interpolator route can provide it.");
}

// True when the stage context is the stage of the assignment's record at
// the index.
bool IsStageAt(const SPipelineAssignment &assignment, std::uint32_t index,
               const CContext *stageContext) {
  // An index in range is not enough: a stage of another pipeline can carry the same index, so the
  // context pointer has to match as well. A null context is at no index.
  return index < assignment.vStage.size() && stageContext &&
         assignment.vStage[index].pStageContext == stageContext;
}

// Throws unless both ends of the record's interpolator are parameters of
// stages of this pipeline, at the indices the end names.
void CheckInterpolatorEnds(const SPipelineAssignment &assignment,
                           const SStageAssignment &record,
                           const SInterpolatorEnd &end) {
  const CContext *own = end.pInterpolator->GetStageContext();
  const CInterpolatorParameterContext *endpoint =
      end.pInterpolator->GetEndpointContext();
  if (IsStageAt(assignment, GetStageIndexOf(own), own) && endpoint &&
      IsStageAt(assignment, end.OtherStage, endpoint->GetStageContext()))
    return;
  throw CCausalException(
      "A description of the stage " + record.Name + " cannot be created.",
      "The endpoint of the interpolator parameter context at " +
          end.pInterpolator->GetPathString() + " is " +
          (endpoint ? "the interpolator parameter context at " +
                          endpoint->GetPathString()
                    : std::string("missing")) +
          ", which is not a parameter of a stage of this pipeline.");
}

} // namespace

std::vector<SStageNode>
BuildInterpolatorGraph(const SPipelineAssignment &assignment) {
  std::vector<SStageNode> nodes(assignment.vStage.size());
  for (const SStageAssignment &record : assignment.vStage)
    for (bool sending : {false, true})
      for (const SInterpolatorEnd &end :
           GetStageInterpolators(record, sending)) {
        // Both directions are checked, but only the receiving end makes an edge, so a connected
        // pair is not entered twice. The check has to come first, since it proves that the two
        // indices used below lie within nodes.
        CheckInterpolatorEnds(assignment, record, end);
        if (sending)
          continue;
        const std::uint32_t from = end.OtherStage;
        const std::uint32_t to =
            GetStageIndexOf(end.pInterpolator->GetStageContext());
        nodes[from].vSuccessor.push_back(to);
        nodes[to].vIncoming.push_back({from, end.pInterpolator});
      }
  return nodes;
}

void FilterInterpolatorEdges(std::vector<SStageNode> &nodes,
                             CDataSourceContext *dataSource) {
  for (SStageNode &node : nodes) {
    // CheckStageRoutes takes the first edge that fits, so this order makes it prefer the lowest
    // sending stage. Stability keeps several interpolators from one sender in their original
    // order, which decides the one that carries the data.
    std::stable_sort(
        node.vIncoming.begin(), node.vIncoming.end(),
        [](const SInterpolatorEdge &a, const SInterpolatorEdge &b) {
          return a.FromStage < b.FromStage;
        });
    std::sort(node.vSuccessor.begin(), node.vSuccessor.end());
    std::erase_if(node.vIncoming, [&](const SInterpolatorEdge &edge) {
      return !edge.pInterpolator->AcceptsDataSource(dataSource);
    });
  }
  // A separate pass, because the successors of a stage can be judged only after the incoming edges
  // of the other nodes are filtered. With two interpolators from stage 0 to stage 2, stage 2
  // remains a successor as long as one of them accepts the source.
  for (std::uint32_t i = 0; i < nodes.size(); ++i)
    std::erase_if(nodes[i].vSuccessor, [&](std::uint32_t j) {
      return std::none_of(
          nodes[j].vIncoming.begin(), nodes[j].vIncoming.end(),
          [&](const SInterpolatorEdge &edge) { return edge.FromStage == i; });
    });
}

bool CheckStageRoutes(std::vector<SStageNode> &nodes,
                      const std::vector<std::uint32_t> &sources,
                      const std::vector<std::uint32_t> &required) {
  // Wipes what the previous combination left behind; an old predecessor would make a stage look
  // routed in this attempt.
  for (SStageNode &node : nodes)
    node.Predecessor = -1;
  for (std::uint32_t r : required) {
    const std::vector<SInterpolatorEdge> &incoming = nodes[r].vIncoming;
    // A sender that already has a predecessor wins over a plain source. With source 0, required
    // stages 1 and 2 and edges 0 to 1, 0 to 2 and 1 to 2, stage 1 gets predecessor 0 and stage 2
    // then gets 1, not 0. This needs ascending stages, so that a sender is settled before its
    // receivers.
    auto edge = std::find_if(incoming.begin(), incoming.end(),
                             [&](const SInterpolatorEdge &e) {
                               return nodes[e.FromStage].Predecessor >= 0;
                             });
    if (edge == incoming.end())
      edge = std::find_if(incoming.begin(), incoming.end(),
                          [&](const SInterpolatorEdge &e) {
                            return Contains(sources, e.FromStage);
                          });
    // Being a source is only the fallback: a required source with a usable incoming edge gets a
    // predecessor and is fed by the interpolator instead of reading directly.
    if (edge != incoming.end())
      nodes[r].Predecessor = static_cast<int>(edge->FromStage);
    else if (!Contains(sources, r))
      return false;
  }
  return true;
}

bool FirstCombination(std::vector<std::uint32_t> &positions, std::uint32_t k,
                      std::uint32_t n) {
  // For k = 0 this succeeds with an empty list, which gives the search its one attempt without
  // relays; NextCombination then returns false at once.
  if (n < k)
    return false;
  positions.resize(k);
  for (std::uint32_t i = 0; i < k; ++i)
    positions[i] = i;
  return true;
}

bool NextCombination(std::vector<std::uint32_t> &positions, std::uint32_t n) {
  const std::size_t k = positions.size();
  // Advances the last position that still has room and packs the later ones right behind it. With
  // n = 4, {0, 3} cannot move its 3, so 0 becomes 1 and the result is {1, 2}; for {2, 3} neither
  // position can move and the combinations are done.
  for (std::size_t i = k; i-- > 0;) {
    // Position i can advance while the later ones still fit behind it.
    if (positions[i] + (k - i) < n) {
      ++positions[i];
      for (std::size_t j = i + 1; j < k; ++j)
        positions[j] = positions[j - 1] + 1;
      return true;
    }
  }
  return false;
}

void FindRelayStages(std::vector<SStageNode> &nodes,
                     const std::vector<std::uint32_t> &sources,
                     const std::vector<std::uint32_t> &targets) {
  for (SStageNode &node : nodes)
    node.Reachable = node.LeadsToTarget = false;
  for (std::uint32_t s : sources)
    nodes[s].Reachable = true;
  for (std::uint32_t t : targets)
    nodes[t].LeadsToTarget = true;
  // One pass in stage order carries the mark along whole chains as long as edges lead to later
  // stages. The pass below does the same backwards from the targets.
  for (SStageNode &node : nodes)
    if (node.Reachable)
      for (std::uint32_t j : node.vSuccessor)
        nodes[j].Reachable = true;
  for (std::size_t i = nodes.size(); i-- > 0;)
    if (nodes[i].LeadsToTarget)
      for (const SInterpolatorEdge &edge : nodes[i].vIncoming)
        nodes[edge.FromStage].LeadsToTarget = true;
  std::vector<std::uint32_t> candidates;
  // Only stages between a source and a target can help as relays. With source 0, target 3 and
  // edges 0 to 1, 0 to 2 and 1 to 3, stage 2 is reachable but leads nowhere, so stage 1 is the one
  // candidate. Leaving out the rest matters, as n candidates allow up to 2^n attempts.
  for (std::uint32_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].Reachable && nodes[i].LeadsToTarget && !Contains(sources, i) &&
        !Contains(targets, i))
      candidates.push_back(i);

  const auto n = static_cast<std::uint32_t>(candidates.size());
  std::vector<std::uint32_t> positions;
  // Trying small k first makes the first success the one with the fewest relays. In the example
  // above, k = 0 fails because stage 1 is not routed when stage 3 asks for it, and k = 1 succeeds
  // with the required stages 1 and 3.
  for (std::uint32_t k = 0; k <= n; ++k) {
    for (bool more = FirstCombination(positions, k, n); more;
         more = NextCombination(positions, n)) {
      std::vector<std::uint32_t> required = targets;
      for (std::uint32_t position : positions)
        required.push_back(candidates[position]);
      // The relays were appended behind the targets, but CheckStageRoutes needs them in stage
      // order.
      std::sort(required.begin(), required.end());
      if (CheckStageRoutes(nodes, sources, required))
        return;
    }
  }
}

CInterpolatorParameterContext *
GetRoutedInterpolator(const SStageNode &node, std::uint32_t predecessor) {
  // Relies on the ascending order made by FilterInterpolatorEdges. When the predecessor came from
  // one of these edges, the first edge not below it is the first one from that very stage.
  for (const SInterpolatorEdge &edge : node.vIncoming)
    if (edge.FromStage >= predecessor)
      return edge.pInterpolator;
  return nullptr;
}

void PropagateDataSourcesBetweenStages(SPipelineAssignment &assignment) {
  const std::size_t count = assignment.vStage.size();
  CDataSourceNeeds needs(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const SStageAssignment &record = assignment.vStage[i];
    for (CFunctionContext *function : record.vpFunction) {
      const CFunctionDefinition *definition = function->GetDefinition();
      // A function without a definition counts as having no inputs, and an input without a source
      // creates no need.
      const std::size_t inputs =
          definition ? definition->GetInputIndices().size() : 0;
      for (std::uint32_t j = 0; j < inputs; ++j)
        if (CDataSourceContext *source = function->GetInputSource(j))
          needs.AddDataSourceNeed(source, i);
    }
    for (const SStageOutput &output : record.vOutput)
      if (output.pDataSource)
        needs.AddDataSourceNeed(output.pDataSource, i);
  }
  // Built once, after all needs are known. A source needed by several stages is routed in one go,
  // so its stages can share a chain, and the order of first need fixes the order in which the
  // input records are appended.
  const std::vector<SStageNode> graph = BuildInterpolatorGraph(assignment);
  for (const SDataSourceNeed &need : needs.GetNeeds())
    RouteDataSource(assignment, graph, need.pDataSource, need.Stages);
}
