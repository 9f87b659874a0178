// MaterialBatchSet.cpp: gathering and sorting by subset index, and the
// archive layout of the material batch set.
#include "render/MaterialBatchSet.h"

#include "render/Batch.h"

#include "framework/ComponentArchive.h"
#include "framework/Define.h"

#include <algorithm>
#include <limits>

template class CTypedBatchSetContext<CModelBatchSetContext>;

namespace {

// The number of "SubsetIndex" in the batch table.
constexpr std::size_t kSubsetIndexBinding = 7;

// After every 32-bit index.
constexpr std::int64_t kNoSubsetIndex = std::numeric_limits<std::int64_t>::max();

std::int64_t GetSubsetIndexKey(const CBatchContext *batch) {
  const std::vector<CContext *> &bound = batch->GetBoundContexts();
  if (bound.size() <= kSubsetIndexBinding || !bound[kSubsetIndexBinding])
    return kNoSubsetIndex;
  // The binding admits only contexts of integer defines.
  const auto *define = static_cast<const CDefine<CScalarValue<1>> *>(
      bound[kSubsetIndexBinding]->GetComponent());
  return define->GetCurrentValue().Get();
}

} // namespace

CModelMaterialBatchSetContext::~CModelMaterialBatchSetContext() = default;

void CModelMaterialBatchSetContext::CollectBatches(
    std::vector<CBatchContext *> &batches) {
  const std::size_t first = batches.size();
  for (CModelBatchSetContext *model : m_vSubsets)
    model->CollectBatches(batches);
  m_vKeyed.clear();
  for (std::size_t i = first; i < batches.size(); ++i)
    m_vKeyed.emplace_back(GetSubsetIndexKey(batches[i]), batches[i]);
  std::sort(m_vKeyed.begin(), m_vKeyed.end(),
            [](const std::pair<std::int64_t, CBatchContext *> &a,
               const std::pair<std::int64_t, CBatchContext *> &b) {
              return a.first < b.first;
            });
  for (std::size_t i = 0; i < m_vKeyed.size(); ++i)
    batches[first + i] = m_vKeyed[i].second;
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
