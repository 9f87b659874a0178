// ModelBatchSet.h: the batch sets of a loaded model: the model batch set
// over its parts, the part batch set that picks one level of detail and the
// level-of-detail batch set that picks one frame's batch.
#ifndef GV_RENDER_MODELBATCHSET_H
#define GV_RENDER_MODELBATCHSET_H

#include "render/BatchSet.h"

#include "framework/BindingTable.h"
#include "framework/Collection.h"
#include "framework/Constant.h"
#include "framework/TypedBindingDeclaration.h"

#include <cstdint>
#include <string>
#include <vector>

class CBatchContext;
class CModelLODBatchSetContext;

extern template class CTypedBinding<CContext, CConstant<CScalarValue<1>>>;
extern template class CTypedBinding<CBatchContext, CComponent>;
extern template class CTypedBinding<CModelLODBatchSetContext, CComponent>;
extern template class CBatchSetCollectionContext<CBatchContext>;
extern template class CBatchSetCollectionContext<CModelLODBatchSetContext>;

// The batch-set bindings and, as number 3, the integer constant that
// chooses an element ("LODIndex" or "FrameIndex"): required, defined.
// Element bindings of the collections based on it follow from number 4.
class CIndexedBatchSetTable : public CBindingTable {
public:
  explicit CIndexedBatchSetTable(const std::string &indexName);

  CTypedBinding<CContext, CConstant<CScalarValue<1>>> Index;
};

// The number of the index binding in a CIndexedBatchSetTable.
constexpr std::uint32_t kIndexedBatchSetIndexBinding = 3;

// Gathers the chosen frame's batch: the batch context bound at the element
// the "FrameIndex" constant names, appended when it is registered, whether
// or not it has anything to draw. An index out of range gives nothing.
class CModelLODBatchSetContext
    : public CBatchSetCollectionContext<CBatchContext> {
public:
  ~CModelLODBatchSetContext() override;
  void CollectBatches(std::vector<CBatchContext *> &batches) override;
};

// Gathers what the chosen level of detail gathers: the element the
// "LODIndex" constant names, when it is registered.
class CModelPartBatchSetContext
    : public CBatchSetCollectionContext<CModelLODBatchSetContext> {
public:
  ~CModelPartBatchSetContext() override;
  void CollectBatches(std::vector<CBatchContext *> &batches) override;
};

extern template class CTypedBatchSetContext<CModelPartBatchSetContext>;

// Gathers every registered part, in name order (Part10 before Part2).
class CModelBatchSetContext
    : public CTypedBatchSetContext<CModelPartBatchSetContext> {
public:
  ~CModelBatchSetContext() override;
};

// The parts of one model. Archives hold the CBatchSet part as "BaseType".
class CModelBatchSet : public CBatchSet {
public:
  explicit CModelBatchSet(const std::string &name);
  ~CModelBatchSet() override;

  // A new CModelBatchSetContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

// The levels of detail "LOD%u" of one part, chosen by "LODIndex". Archives
// hold the collection part as "BaseType" (with "BindingCount").
class CModelPartBatchSet : public CCollection<CBatchSet> {
public:
  // count elements "LOD0" ... each binding a resolved level of detail.
  CModelPartBatchSet(std::uint32_t count, const std::string &name);
  // No elements: the start of a load.
  explicit CModelPartBatchSet(const std::string &name);
  ~CModelPartBatchSet() override;

  static CIndexedBatchSetTable &GetStaticBindingTable();
  // A new CModelPartBatchSetContext.
  CContext *CreateContext() override;
  CContextBinding *CreateElementBinding(std::uint32_t index) override;

private:
  GV_DECLARE_SERIALIZE();
};

// The frames "Frame%u" of one level of detail, chosen by "FrameIndex".
// Archives hold the collection part as "BaseType" (with "BindingCount").
class CModelLODBatchSet : public CCollection<CBatchSet> {
public:
  // count elements "Frame0" ... each binding a resolved batch.
  CModelLODBatchSet(std::uint32_t count, const std::string &name);
  // No elements: the start of a load.
  explicit CModelLODBatchSet(const std::string &name);
  ~CModelLODBatchSet() override;

  static CIndexedBatchSetTable &GetStaticBindingTable();
  // A new CModelLODBatchSetContext.
  CContext *CreateContext() override;
  CContextBinding *CreateElementBinding(std::uint32_t index) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CModelBatchSet)
GV_EXPORT_KEY(CModelPartBatchSet)
GV_EXPORT_KEY(CModelLODBatchSet)

#endif
