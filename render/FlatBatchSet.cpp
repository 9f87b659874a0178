// FlatBatchSet.cpp: the flat batch set, its context and archive layout.
#include "render/FlatBatchSet.h"

// Implements a batch set that hands on its subsets unchanged: the component creates the context,
// and the context appends its subsets to the caller's list.
template class CTypedBatchSetContext<CBatchContext>;

CFlatBatchSetContext::~CFlatBatchSetContext() = default;

void CFlatBatchSetContext::CollectBatches(
    std::vector<CBatchContext *> &batches) {
  // Inserting at the end keeps what the list already holds; only pointers are copied, and a subset
  // listed twice is appended twice.
  batches.insert(batches.end(), m_vSubsets.begin(), m_vSubsets.end());
}

CFlatBatchSet::CFlatBatchSet(const std::string &name) : CBatchSet(name) {}

CFlatBatchSet::~CFlatBatchSet() = default;

CContext *CFlatBatchSet::CreateContext() { return new CFlatBatchSetContext(); }

template <class Archive>
void CFlatBatchSet::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CBatchSet>(*this));
}

GV_REGISTER_COMPONENT("FlatBatchSet", CFlatBatchSet);
