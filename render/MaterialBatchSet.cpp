// MaterialBatchSet.cpp: gathering and sorting by subset index, and the
// archive layout of the material batch set.
#include "render/MaterialBatchSet.h"

#include "render/Batch.h"

#include "framework/ComponentArchive.h"

#include <algorithm>
#include <cstddef>

// Gathers batches and their order keys side by side from each model context, packs every key with
// its batch's position into one 64-bit number, sorts those numbers, and rewrites the appended part
// of the caller's list from them. Both scratch vectors are members of the context, so one gather
// must end before the next starts on the same context.
template class CTypedBatchSetContext<CModelBatchSetContext>;

namespace {

// Positions take the low 31 bits of a sort key, the order key the 33 bits
// above.
constexpr unsigned kPositionBits = 31;

} // namespace

CModelMaterialBatchSetContext::~CModelMaterialBatchSetContext() = default;

void CModelMaterialBatchSetContext::CollectBatches(
    std::vector<CBatchContext *> &batches) {
  const std::size_t first = batches.size();
  m_vKeys.clear();
  for (const CModelBatchSetContext *model : m_vSubsets)
    model->CollectBatchesWithKeys(batches, m_vKeys);
  const std::size_t count = batches.size() - first;
  if (count < 2)
    return;
  m_vAppended.assign(batches.begin() + static_cast<std::ptrdiff_t>(first),
                     batches.end());
  // An order key is at most 2^32 and so fits the 33 upper bits. The position must stay below 2^31,
  // or it would spill into the key.
  for (std::size_t i = 0; i < count; ++i)
    m_vKeys[i] = m_vKeys[i] << kPositionBits | i;
  std::sort(m_vKeys.begin(), m_vKeys.end());
  const std::uint64_t position = (std::uint64_t(1) << kPositionBits) - 1;
  // The loop overwrites the range being reordered, so it reads from the copy.
  for (std::size_t i = 0; i < count; ++i)
    batches[first + i] = m_vAppended[m_vKeys[i] & position];
}

CModelMaterialBatchSet::CModelMaterialBatchSet(const std::string &name)
    : CBatchSet(name) {}

CModelMaterialBatchSet::~CModelMaterialBatchSet() = default;

CContext *CModelMaterialBatchSet::CreateContext() {
  return new CModelMaterialBatchSetContext();
}

template <class Archive>
void CModelMaterialBatchSet::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CBatchSet>(*this));
}

GV_REGISTER_COMPONENT("Batch", CModelMaterialBatchSet);
