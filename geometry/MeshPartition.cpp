// MeshPartition.cpp: the counting sort of triangles by material and the
// renumbering of vertices per subset.
#include "geometry/MeshPartition.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

void SetIndex(CIndexArray &array, std::uint32_t position, std::uint32_t value) {
  if (array.Is32Bit())
    array.Get32BitIndices()[position] = value;
  else
    array.Get16BitIndices()[position] = static_cast<std::uint16_t>(value);
}

// The subset and the new number a source vertex got last.
struct SRenumbering {
  std::uint32_t Subset = 0xFFFFFFFF;
  std::uint32_t NewNumber = 0xFFFFFFFF;
};

} // namespace

bool SortTrianglesByMaterial(const CIndexArray &source,
                             CIndexArray &destination,
                             std::vector<std::uint32_t> &subsetEnds,
                             const std::vector<std::uint32_t> &materials) {
  const std::uint32_t triangles = source.GetCount() / 3;
  if (materials.size() != triangles || &destination == &source)
    return false;
  const std::uint32_t greatestMaterial =
      triangles == 0 ? 0
                     : *std::max_element(materials.begin(), materials.end());
  if (greatestMaterial >= kMaterialNumberLimit)
    return false;
  const std::uint32_t materialCount = triangles == 0 ? 0 : greatestMaterial + 1;

  // Everything that can fail comes before the outputs change.
  std::vector<std::uint32_t> counters(materialCount, 0);
  std::vector<std::uint32_t> ends;
  ends.reserve(materialCount);
  for (std::uint32_t material : materials)
    ++counters[material];
  std::uint32_t sum = 0;
  for (std::uint32_t counter : counters)
    ends.push_back(sum += counter);
  destination.Resize(3 * triangles, source.Is32Bit() && source.GetCount() != 0);

  std::fill(counters.begin(), counters.end(), 0);
  for (std::uint32_t i = 0; i < triangles; ++i) {
    const std::uint32_t material = materials[i];
    const std::uint32_t d =
        (material > 0 ? ends[material - 1] : 0) + counters[material]++;
    for (std::uint32_t corner = 0; corner < 3; ++corner)
      SetIndex(destination, 3 * d + corner, source.GetIndex(3 * i + corner));
  }
  subsetEnds = std::move(ends);
  return true;
}

bool PartitionMeshByMaterial(const CIndexArray &source,
                             CIndexArray &destination, CVertexArray &vertices,
                             std::vector<std::uint32_t> &subsetEnds,
                             const std::vector<std::uint32_t> &materials) {
  std::uint32_t smallest = 0;
  std::uint32_t greatest = 0;
  const std::uint32_t vertexCount = vertices.GetVertexCount();
  if (!source.GetIndexRange(smallest, greatest, 0, 0xFFFFFFFF) ||
      vertexCount == 0 || std::uint64_t{greatest} + 1 != vertexCount ||
      &destination == &source)
    return false;
  // Built aside and taken over at the end, so that a failure changes none
  // of the outputs.
  CIndexArray sorted;
  std::vector<std::uint32_t> ends;
  if (!SortTrianglesByMaterial(source, sorted, ends, materials))
    return false;

  std::vector<SRenumbering> table(vertexCount);
  std::vector<std::uint32_t> oldNumbers;
  oldNumbers.reserve(static_cast<std::size_t>(vertexCount) * 5 / 4);
  std::uint32_t begin = 0;
  for (std::uint32_t subset = 0; subset < ends.size(); ++subset) {
    const std::uint32_t end = 3 * ends[subset];
    for (std::uint32_t p = begin; p < end; ++p) {
      const std::uint32_t v = sorted.GetIndex(p);
      SRenumbering &entry = table[v];
      if (entry.Subset != subset) {
        const auto next = static_cast<std::uint32_t>(oldNumbers.size());
        if (next > 0xFFFF)
          sorted.ConvertTo32Bit();
        oldNumbers.push_back(v);
        entry = {subset, next};
      }
      SetIndex(sorted, p, entry.NewNumber);
    }
    begin = end;
  }

  const CVertexStructure &structure = vertices.GetVertexStructure();
  const std::uint32_t stride = structure.GetStride();
  CVertexArray rebuilt(structure,
                       static_cast<std::uint32_t>(oldNumbers.size()));
  for (std::size_t i = 0; stride != 0 && i < oldNumbers.size(); ++i)
    std::memcpy(rebuilt.GetVertexData() + i * stride,
                vertices.GetVertexData() +
                    static_cast<std::size_t>(oldNumbers[i]) * stride,
                stride);

  vertices.Swap(rebuilt);
  destination = std::move(sorted);
  subsetEnds = std::move(ends);
  return true;
}
