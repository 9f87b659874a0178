// FlatBatchSet.h: a batch set whose subsets are batches, each gathered as
// it is, and its context.
#ifndef GV_RENDER_FLATBATCHSET_H
#define GV_RENDER_FLATBATCHSET_H

#include "render/Batch.h"
#include "render/BatchSet.h"

#include <string>
#include <vector>

extern template class CTypedBatchSetContext<CBatchContext>;

// Accepts batch contexts only, and gathers every one it lists, also one
// with nothing to draw.
class CFlatBatchSetContext : public CTypedBatchSetContext<CBatchContext> {
public:
  ~CFlatBatchSetContext() override;

  // Appends each listed batch context, in list order.
  void CollectBatches(std::vector<CBatchContext *> &batches) override;
};

// Archives hold the CBatchSet part as "BaseType".
class CFlatBatchSet : public CBatchSet {
public:
  explicit CFlatBatchSet(const std::string &name);
  ~CFlatBatchSet() override;

  // A new CFlatBatchSetContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CFlatBatchSet)

#endif
