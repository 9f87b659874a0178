// FakeLeafBatchSet.cpp: the fake leaf batch set and its context.
#include "tests/render/fakes/FakeLeafBatchSet.h"

CFakeLeafBatchSet::CFakeLeafBatchSet(
    const std::string &name, const std::vector<CBatchContext *> &batches)
    : CBatchSet(name), Batches(batches) {}

CFakeLeafBatchSet::~CFakeLeafBatchSet() = default;

CContext *CFakeLeafBatchSet::CreateContext() {
  return new CFakeLeafBatchSetContext();
}

bool CFakeLeafBatchSetContext::DoCompile() {
  const auto *leaf = dynamic_cast<const CFakeLeafBatchSet *>(GetComponent());
  // Cleared before the type is acted on, so a failed compile leaves no earlier pointers behind.
  Batches.clear();
  if (leaf)
    Batches.assign(leaf->Batches.begin(), leaf->Batches.end());
  return leaf != nullptr;
}

void CFakeLeafBatchSetContext::DoDecompile() { Batches.clear(); }

void CFakeLeafBatchSetContext::CollectBatches(
    std::vector<CBatchContext *> &batches) {
  for (CBatchContext *batch : Batches)
    batches.push_back(batch);
}
