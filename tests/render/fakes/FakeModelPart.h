// FakeModelPart.h: a model part over leaves that stand for batches, for
// gathering model batch sets without geometry.
#ifndef GV_TESTS_RENDER_FAKES_FAKEMODELPART_H
#define GV_TESTS_RENDER_FAKES_FAKEMODELPART_H

#include "render/Batch.h"
#include "render/ModelBatchSet.h"

#include "framework/Define.h"
#include "framework/TypedBinding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A leaf standing for a batch under its parent: the batch-set bindings, four
// unused optional ones and, as number 7 like a batch's, the optional
// "SubsetIndex" define. Its context is a batch context whose compile only
// sets the nothing-to-draw flag to Empty and counts in Compiles.
class CFakeModelLeaf : public CBatchSet {
public:
  class CFakeModelLeafTable : public CBindingTable {
  public:
    CFakeModelLeafTable();
    CTypedBinding<CContext, CDefine<CScalarValue<1>>> SubsetIndex;
  };

  CFakeModelLeaf(const std::string &name, bool empty);
  const CBindingTable &GetBindingTable() const override;
  CContext *CreateContext() override;

  bool Empty;
  int Compiles = 0;
};

// Part "<name>" of a model with `lods` levels of detail of `frames` leaves
// each; every level names "/FrameIndex", the part "/LODIndex". Frames listed
// in `empty` (as "LOD<l>/Frame<f>") have nothing to draw.
std::unique_ptr<CModelPartBatchSet>
MakeFakeModelPart(const std::string &name, std::uint32_t lods,
                  std::uint32_t frames,
                  const std::vector<std::string> &empty = {});

// Gives the leaf "LOD0/Frame0" of the part the define "SubsetIndex" of the
// index.
void AddFakeSubsetIndex(CModelPartBatchSet &part, std::int32_t index);

#endif
