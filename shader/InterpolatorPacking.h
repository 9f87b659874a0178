// InterpolatorPacking.h: how the data sources that an interpolator carries
// from one stage to a later one are laid out, packed into registers or one
// parameter per data source, and the integer partitions that guide the
// packing.
#ifndef GV_SHADER_INTERPOLATORPACKING_H
#define GV_SHADER_INTERPOLATORPACKING_H

#include "shader/Identifier.h"
#include "shader/ShaderStageParameterDescription.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDataSourceContext;
class CInterpolatorParameterContext;
struct SIdentifierTable;

using CInterpolatorDescriptionList =
    std::vector<std::unique_ptr<CInterpolatorDescription>>;

// One side of an interpolator: the stage's identifier table and variables,
// and the list that receives the stage's new descriptions.
struct SInterpolatorStage {
  SIdentifierTable &Table;
  std::vector<SIdentifier> &vIdentifier;
  CInterpolatorDescriptionList &Descriptions;
};

// The parameter is the receiving stage's input interpolator parameter; the
// data sources are those it carries, in order. Adds the identifiers and
// descriptions of both stages: packed registers "Interpolator%u" for the
// packed mode, one parameter per data source for the per-source mode,
// nothing for any other mode. Throws CCausalException; on failure both
// stages may already hold new identifiers and descriptions.
void AlignDataSourcesToInterpolators(
    CInterpolatorParameterContext *parameter, SInterpolatorStage sending,
    SInterpolatorStage receiving,
    const std::vector<CDataSourceContext *> &dataSources,
    const std::string &language);

// A partition as count vector: entry k is the number of parts of size k.
using CPartition = std::vector<std::uint32_t>;

// The partitions of c into at most a parts of size at most b, each of
// length b + 1, unsorted.
std::vector<CPartition> GeneratePartitions(std::uint32_t c, std::uint32_t a,
                                           std::uint32_t b);
// Fewer parts first, then the vectors lexicographically from entry 0.
bool LessPartition(const CPartition &a, const CPartition &b);
// The partitions of n (at least 1), sorted by LessPartition; computed once
// per n and kept for the life of the process. Main thread only.
const std::vector<CPartition> &GetScalarPartitions(std::uint32_t n);

#endif
