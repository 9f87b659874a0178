// MeshPartition.cpp: the counting sort of triangles by material and the
// renumbering of vertices per subset.
#include "geometry/MeshPartition.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// A vertex that has no new number yet.
constexpr std::uint32_t kUnnumbered = 0xFFFFFFFF;

// The subset ends of the materials, one per number up to the greatest
// used; false when a number reaches kMaterialNumberLimit.
template <class TMaterial>
bool CountSubsets(std::span<const TMaterial> materials,
                  std::vector<std::uint32_t> &ends) {
  ends.clear();
  if (materials.empty())
    return true;
  const std::uint32_t greatest =
      *std::max_element(materials.begin(), materials.end());
  if (greatest >= kMaterialNumberLimit)
    return false;
  ends.assign(std::size_t{greatest} + 1, 0);
  for (const TMaterial material : materials)
    ++ends[material];
  std::uint32_t sum = 0;
  for (std::uint32_t &end : ends)
    end = sum += end;
  return true;
}

// Copies each whole triangle of the source to its subset's next place in
// the destination, subsets in the order of the ends.
template <class TIndex, class TMaterial>
void ScatterTriangles(const TIndex *source,
                      std::span<const TMaterial> materials,
                      const std::vector<std::uint32_t> &ends,
                      TIndex *destination) {
  std::vector<std::uint32_t> next(ends.size());
  for (std::size_t k = 1; k < ends.size(); ++k)
    next[k] = ends[k - 1];
  for (std::size_t i = 0; i < materials.size(); ++i) {
    TIndex *target = destination + 3 * std::size_t{next[materials[i]]++};
    const TIndex *corners = source + 3 * i;
    target[0] = corners[0];
    target[1] = corners[1];
    target[2] = corners[2];
  }
}

// The new numbers of the renumbering: per source vertex the new number it
// got last, per new number its source vertex, and the first new number of
// the subset being renumbered. New numbers only grow, so a vertex was
// numbered for the current subset exactly when its number is at least
// that first one.
struct SRenumbering {
  std::vector<std::uint32_t> NewNumbers;
  std::vector<std::uint32_t> &SourceVertices;
  std::uint32_t SubsetFirst = 0;
};

// Renumbers the indices from position p to end in place. Stops, before
// changing it, at the position whose new number does not fit T, and
// returns where it stopped (end when done).
template <class T>
std::uint32_t RenumberIndices(T *indices, std::uint32_t p, std::uint32_t end,
                              SRenumbering &renumbering) {
  std::vector<std::uint32_t> &sourceVertices = renumbering.SourceVertices;
  std::uint32_t *newNumbers = renumbering.NewNumbers.data();
  const std::uint32_t first = renumbering.SubsetFirst;
  for (; p < end; ++p) {
    const std::uint32_t v = indices[p];
    std::uint32_t &number = newNumbers[v];
    if (number < first || number == kUnnumbered) {
      const auto next = static_cast<std::uint32_t>(sourceVertices.size());
      if (next > std::numeric_limits<T>::max())
        return p;
      sourceVertices.push_back(v);
      number = next;
    }
    indices[p] = static_cast<T>(number);
  }
  return p;
}

// The partition of the index span into the destination; see
// PartitionIndicesByMaterial.
template <class TIndex, class TMaterial>
bool PartitionIndices(std::span<const TIndex> indices,
                      std::span<const TMaterial> materials,
                      std::uint32_t vertexCount, CIndexArray &destination,
                      std::vector<std::uint32_t> &sourceVertices,
                      std::vector<std::uint32_t> &subsetEnds) {
  if (indices.empty() || indices.size() > 0xFFFFFFFFu || vertexCount == 0 ||
      materials.size() != indices.size() / 3)
    return false;
  const std::uint32_t greatest =
      *std::max_element(indices.begin(), indices.end());
  if (std::uint64_t{greatest} + 1 != vertexCount)
    return false;
  // Built aside and taken over at the end, so that a failure changes none
  // of the outputs.
  std::vector<std::uint32_t> ends;
  if (!CountSubsets(materials, ends))
    return false;
  const auto triangles = static_cast<std::uint32_t>(materials.size());
  constexpr bool kWide = sizeof(TIndex) == 4;
  CIndexArray sorted(3 * triangles, kWide);
  if (triangles != 0) {
    if constexpr (kWide)
      ScatterTriangles(indices.data(), materials, ends,
                       sorted.Get32BitIndices());
    else
      ScatterTriangles(indices.data(), materials, ends,
                       sorted.Get16BitIndices());
  }

  std::vector<std::uint32_t> numbers;
  numbers.reserve(static_cast<std::size_t>(vertexCount) * 5 / 4);
  SRenumbering renumbering{std::vector<std::uint32_t>(vertexCount, kUnnumbered),
                           numbers};
  std::uint32_t begin = 0;
  for (std::uint32_t end : ends) {
    renumbering.SubsetFirst = static_cast<std::uint32_t>(numbers.size());
    std::uint32_t p = begin;
    end *= 3;
    if (!sorted.Is32Bit()) {
      p = RenumberIndices(sorted.Get16BitIndices(), p, end, renumbering);
      if (p != end)
        sorted.ConvertTo32Bit();
    }
    if (sorted.Is32Bit())
      RenumberIndices(sorted.Get32BitIndices(), p, end, renumbering);
    begin = end;
  }

  destination = std::move(sorted);
  sourceVertices = std::move(numbers);
  subsetEnds = std::move(ends);
  return true;
}

} // namespace

bool SortTrianglesByMaterial(const CIndexArray &source,
                             CIndexArray &destination,
                             std::vector<std::uint32_t> &subsetEnds,
                             const std::vector<std::uint32_t> &materials) {
  const std::uint32_t triangles = source.GetCount() / 3;
  if (materials.size() != triangles || &destination == &source)
    return false;
  // Everything that can fail comes before the outputs change.
  std::vector<std::uint32_t> ends;
  if (!CountSubsets(std::span<const std::uint32_t>(materials), ends))
    return false;
  const bool wide = source.Is32Bit() && source.GetCount() != 0;
  destination.Resize(3 * triangles, wide);
  if (triangles != 0) {
    if (wide)
      ScatterTriangles(source.Get32BitIndices(),
                       std::span<const std::uint32_t>(materials), ends,
                       destination.Get32BitIndices());
    else
      ScatterTriangles(source.Get16BitIndices(),
                       std::span<const std::uint32_t>(materials), ends,
                       destination.Get16BitIndices());
  }
  subsetEnds = std::move(ends);
  return true;
}

bool PartitionIndicesByMaterial(std::span<const std::uint16_t> indices,
                                std::span<const std::uint16_t> materials,
                                std::uint32_t vertexCount,
                                CIndexArray &destination,
                                std::vector<std::uint32_t> &sourceVertices,
                                std::vector<std::uint32_t> &subsetEnds) {
  return PartitionIndices(indices, materials, vertexCount, destination,
                          sourceVertices, subsetEnds);
}

bool PartitionIndicesByMaterial(std::span<const std::uint32_t> indices,
                                std::span<const std::uint16_t> materials,
                                std::uint32_t vertexCount,
                                CIndexArray &destination,
                                std::vector<std::uint32_t> &sourceVertices,
                                std::vector<std::uint32_t> &subsetEnds) {
  return PartitionIndices(indices, materials, vertexCount, destination,
                          sourceVertices, subsetEnds);
}

bool PartitionMeshByMaterial(const CIndexArray &source,
                             CIndexArray &destination, CVertexArray &vertices,
                             std::vector<std::uint32_t> &subsetEnds,
                             const std::vector<std::uint32_t> &materials) {
  if (&destination == &source)
    return false;
  const std::uint32_t vertexCount = vertices.GetVertexCount();
  const std::span<const std::uint32_t> materialSpan(materials);
  CIndexArray sorted;
  std::vector<std::uint32_t> sourceVertices;
  std::vector<std::uint32_t> ends;
  const bool partitioned =
      source.Is32Bit()
          ? PartitionIndices(std::span<const std::uint32_t>(
                                 source.Get32BitIndices(), source.GetCount()),
                             materialSpan, vertexCount, sorted, sourceVertices,
                             ends)
          : PartitionIndices(std::span<const std::uint16_t>(
                                 source.Get16BitIndices(), source.GetCount()),
                             materialSpan, vertexCount, sorted, sourceVertices,
                             ends);
  if (!partitioned)
    return false;

  const CVertexStructure &structure = vertices.GetVertexStructure();
  const std::uint32_t stride = structure.GetStride();
  CVertexArray rebuilt(structure,
                       static_cast<std::uint32_t>(sourceVertices.size()));
  for (std::size_t i = 0; stride != 0 && i < sourceVertices.size(); ++i)
    std::memcpy(rebuilt.GetVertexData() + i * stride,
                vertices.GetVertexData() +
                    static_cast<std::size_t>(sourceVertices[i]) * stride,
                stride);

  vertices.Swap(rebuilt);
  destination = std::move(sorted);
  subsetEnds = std::move(ends);
  return true;
}
