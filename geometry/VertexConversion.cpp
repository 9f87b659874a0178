// VertexConversion.cpp: the per-member converters of every pair of element
// types, instantiated from the channel conversion rule, and the vertex walks
// that run them.
#include "geometry/VertexConversion.h"

#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr std::uint32_t kMaxEntries = 4;

// Vertices converted per member before the next member's turn, so that a
// block of source and destination vertices stays in the cache while all
// members pass over it.
constexpr std::size_t kBlockVertices = 2048;

// Converts one member of `count` vertices: `destination` and `source` point
// at the member in the first vertex; the strides step to the next vertex.
typedef void (*FConvertMember)(std::uint8_t *destination,
                               const std::uint8_t *source, std::size_t count,
                               std::uint32_t destinationStride,
                               std::uint32_t sourceStride,
                               std::uint32_t destinationEntries);

template <class T> bool IsAlignedFor(const void *address) {
  return reinterpret_cast<std::uintptr_t>(address) % alignof(T) == 0;
}

// The converter of the pair S -> D whose source supplies K entries
// (K <= destinationEntries <= 4): entries 0 to K - 1 by the rule, the rest
// from D's default texel.
template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D, std::uint32_t K>
void ConvertMember(std::uint8_t *destination, const std::uint8_t *source,
                   std::size_t count, std::uint32_t destinationStride,
                   std::uint32_t sourceStride,
                   std::uint32_t destinationEntries) {
  using TS = typename SScalarTypeTraits<S>::Storage;
  using TD = typename SScalarTypeTraits<D>::Storage;

  // Members that fill their whole vertex on both sides form one run.
  if (destinationEntries == K && destinationStride == K * sizeof(TD) &&
      sourceStride == K * sizeof(TS) && IsAlignedFor<TD>(destination) &&
      IsAlignedFor<TS>(source)) {
    ConvertChannelRun<S, D>(reinterpret_cast<const TS *>(source),
                            reinterpret_cast<TD *>(destination), count * K);
    return;
  }

  const std::array<TD, kMaxEntries> defaults = DefaultTexel<D>();
  const std::uint32_t entries = std::min(destinationEntries, kMaxEntries);
  for (std::size_t i = 0; i < count; ++i) {
    TS in[K];
    std::memcpy(in, source, sizeof in);
    TD out[K];
    for (std::uint32_t j = 0; j < K; ++j)
      out[j] = ConvertChannel<S, D>(in[j]);
    std::memcpy(destination, out, sizeof out);
    if constexpr (K < kMaxEntries)
      for (std::uint32_t j = K; j < entries; ++j)
        std::memcpy(destination + j * sizeof(TD), &defaults[j], sizeof(TD));
    destination += destinationStride;
    source += sourceStride;
  }
}

// The converter for two element type codes and the number of entries that
// the source supplies (1 to 4); null when either code is above 16.
FConvertMember SelectConverter(std::uint32_t sourceType,
                               std::uint32_t destinationType,
                               std::uint32_t suppliedEntries) {
  FConvertMember converter = nullptr;
  DispatchScalarTypePair(
      sourceType, destinationType, [&](auto source, auto destination) {
        constexpr ORV_SCALAR_TYPE S = decltype(source)::value;
        constexpr ORV_SCALAR_TYPE D = decltype(destination)::value;
        switch (suppliedEntries) {
        case 1:
          converter = &ConvertMember<S, D, 1>;
          break;
        case 2:
          converter = &ConvertMember<S, D, 2>;
          break;
        case 3:
          converter = &ConvertMember<S, D, 3>;
          break;
        case 4:
          converter = &ConvertMember<S, D, 4>;
          break;
        }
      });
  return converter;
}

// One member's conversion, ready to run over any range of vertices.
struct SMemberJob {
  FConvertMember Converter = nullptr;
  std::uint32_t DestinationOffset = 0;
  std::uint32_t SourceOffset = 0;
  std::uint32_t DestinationEntries = 0;
};

bool LiesWithinVertex(const CVertexStructure::SMember &member,
                      std::uint32_t stride) {
  return std::uint64_t{member.Offset} + member.GetSize() <= stride;
}

// The job for a pair of members, or one without converter when nothing may
// be written.
SMemberJob MakeMemberJob(const CVertexStructure::SMember &destinationMember,
                         std::uint32_t destinationStride,
                         const CVertexStructure::SMember &sourceMember,
                         std::uint32_t sourceStride) {
  SMemberJob job;
  const std::uint32_t destinationEntries = destinationMember.Type.EntrySet;
  const std::uint32_t suppliedEntries =
      std::min<std::uint32_t>(sourceMember.Type.EntrySet, destinationEntries);
  if (destinationEntries > kMaxEntries || suppliedEntries == 0 ||
      !LiesWithinVertex(destinationMember, destinationStride) ||
      !LiesWithinVertex(sourceMember, sourceStride))
    return job;
  job.Converter =
      SelectConverter(sourceMember.Type.ScalarType,
                      destinationMember.Type.ScalarType, suppliedEntries);
  job.DestinationOffset = destinationMember.Offset;
  job.SourceOffset = sourceMember.Offset;
  job.DestinationEntries = destinationEntries;
  return job;
}

// Runs the jobs over the first `count` vertices, block by block.
void RunMemberJobs(std::span<const SMemberJob> jobs, CVertexArray &destination,
                   const CVertexArray &source, std::size_t count) {
  const std::uint32_t destinationStride =
      destination.GetVertexStructure().GetStride();
  const std::uint32_t sourceStride = source.GetVertexStructure().GetStride();
  std::uint8_t *destinationBytes = destination.GetVertexData();
  const std::uint8_t *sourceBytes = source.GetVertexData();
  if (count == 0 || !destinationBytes || !sourceBytes)
    return;
  for (std::size_t first = 0; first < count; first += kBlockVertices) {
    const std::size_t blockCount = std::min(kBlockVertices, count - first);
    for (const SMemberJob &job : jobs) {
      if (!job.Converter)
        continue;
      job.Converter(
          destinationBytes + first * destinationStride + job.DestinationOffset,
          sourceBytes + first * sourceStride + job.SourceOffset, blockCount,
          destinationStride, sourceStride, job.DestinationEntries);
    }
  }
}

} // namespace

bool ConvertVertexArray(CVertexArray &destination, const CVertexArray &source,
                        const CVertexStructure &target) {
  if (&destination == &source)
    return false;

  const CVertexStructure &sourceStructure = source.GetVertexStructure();
  bool less = false;
  if (&sourceStructure == &target || sourceStructure.Compare(target, less)) {
    destination.Reset(target, source.GetVertexCount());
    if (destination.GetByteSize() != 0)
      std::memcpy(destination.GetVertexData(), source.GetVertexData(),
                  destination.GetByteSize());
    return true;
  }

  if (sourceStructure.GetMemberCount() != target.GetMemberCount())
    return false;
  // Jobs hold offsets, not member references: the target may be the
  // destination's own structure, which Reset replaces.
  std::vector<SMemberJob> jobs;
  jobs.reserve(target.GetMemberCount());
  for (const CVertexStructure::SMember &targetMember : target.GetMembers()) {
    const auto sourceMember = sourceStructure.FindMember(targetMember.Name);
    if (sourceMember == sourceStructure.GetMembers().end())
      return false;
    jobs.push_back(MakeMemberJob(targetMember, target.GetStride(),
                                 *sourceMember, sourceStructure.GetStride()));
  }

  destination.Reset(target, source.GetVertexCount());
  RunMemberJobs(jobs, destination, source, destination.GetVertexCount());
  return true;
}

void ConvertVertexMember(CVertexArray &destination, const CVertexArray &source,
                         const CVertexStructure::SMember &destinationMember,
                         const CVertexStructure::SMember &sourceMember) {
  if (&destination == &source)
    return;
  const SMemberJob job = MakeMemberJob(
      destinationMember, destination.GetVertexStructure().GetStride(),
      sourceMember, source.GetVertexStructure().GetStride());
  RunMemberJobs(
      {&job, 1}, destination, source,
      std::min(destination.GetVertexCount(), source.GetVertexCount()));
}
