// MaterialBatchSet.h: the material batch set, which gathers the batches of
// several model batch sets and orders them by their subset index.
#ifndef GV_RENDER_MATERIALBATCHSET_H
#define GV_RENDER_MATERIALBATCHSET_H

#include "render/ModelBatchSet.h"

#include <cstdint>
#include <string>
#include <vector>

extern template class CTypedBatchSetContext<CModelBatchSetContext>;

// Gathers every registered model batch set in name order, then sorts what
// it appended (and only that) by the integer define each batch binds as
// "SubsetIndex" (CModelLODBatchSetContext::GetSubsetOrderKey); batches
// without one come last. Equal indices keep no order that callers may rely
// on.
class CModelMaterialBatchSetContext
    : public CTypedBatchSetContext<CModelBatchSetContext> {
public:
  ~CModelMaterialBatchSetContext() override;
  void CollectBatches(std::vector<CBatchContext *> &batches) override;

private:
  // Per appended batch its order key above its position among them, and
  // the appended batches in gathered order. Both keep their memory between
  // frames.
  std::vector<std::uint64_t> m_vKeys;
  std::vector<CBatchContext *> m_vAppended;
};

// Archives hold the CBatchSet part as "BaseType".
class CModelMaterialBatchSet : public CBatchSet {
public:
  explicit CModelMaterialBatchSet(const std::string &name);
  ~CModelMaterialBatchSet() override;

  // A new CModelMaterialBatchSetContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CModelMaterialBatchSet)

#endif
