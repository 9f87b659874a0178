// ModelBatchSet.h: the batch sets of a loaded model: the model batch set
// over its parts, the part batch set that picks one level of detail and the
// level-of-detail batch set that picks one frame's batch.
#ifndef GV_RENDER_MODELBATCHSET_H
#define GV_RENDER_MODELBATCHSET_H

#include "render/Batch.h"
#include "render/BatchSet.h"

#include "framework/BindingTable.h"
#include "framework/Collection.h"
#include "framework/Constant.h"
#include "framework/TypedBindingDeclaration.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The choice of an indexed collection's context among its elements: the
// value of the index constant (read at each choice, so a new value chooses
// anew without a recompile) and the element contexts in index order, both
// taken when the context compiles, with the registration of each element,
// so that a choice reads nothing of the elements.
template <class T> class CIndexedChoice {
public:
  // One element: its context (null where none is bound), whether it is
  // registered, and a number its owner keeps with it (the level-of-detail
  // batch set: the frame's order key).
  struct SChoice {
    T *Element = nullptr;
    std::uint64_t OrderKey = 0;
    bool Registered = false;
  };

  // From the context's bound contexts; the component is an indexed
  // collection.
  void Build(const CContext &context);
  void Clear();
  // Notes that the element registered or unregistered. The elements name
  // the collection as their superset, so it hears of both.
  void SetRegistered(const CContext *element, bool registered);
  // The element the index names when that element is registered; null for
  // an index out of range, a choice not registered, and before Build.
  const SChoice *Choose() const {
    if (!m_pIndex)
      return nullptr;
    const std::int32_t index = m_pIndex->Get();
    if (index < 0 || static_cast<std::uint32_t>(index) >= m_count)
      return nullptr;
    const SChoice &choice =
        index == 0 ? m_first : m_vRest[static_cast<std::size_t>(index) - 1];
    return choice.Registered ? &choice : nullptr;
  }
  // The elements in index order.
  std::uint32_t GetCount() const { return m_count; }
  SChoice &At(std::uint32_t index) {
    return index == 0 ? m_first : m_vRest[index - 1];
  }

private:
  const CScalarValue<1> *m_pIndex = nullptr;
  // Element 0 lives here, the others in m_vRest: most collections have one
  // element (one level of detail, one frame), whose choice then reads no
  // memory beyond the context's own. A gather over many models runs on
  // cache misses, one per place it reads.
  std::uint32_t m_count = 0;
  SChoice m_first;
  std::vector<SChoice> m_vRest;
};

// The gathering of the model batch sets is inline and final: it runs every
// frame over every part of every model. Next to it runs a gathering that
// also appends each batch's order key in a material batch set.

// Gathers the chosen frame's batch: the batch context bound at the element
// the "FrameIndex" constant names, appended when it is registered, whether
// or not it has anything to draw. An index out of range gives nothing.
class CModelLODBatchSetContext
    : public CBatchSetCollectionContext<CBatchContext> {
public:
  ~CModelLODBatchSetContext() override;
  // The collection compile, then the choice and the frames' order keys.
  bool DoCompile() override;
  void DoDecompile() override;
  // Membership tests that also note the registration of the frame.
  bool AddSubset(CBatchSetContext *subset) override;
  bool RemoveSubset(CBatchSetContext *subset) override;
  void CollectBatches(std::vector<CBatchContext *> &batches) final {
    if (const auto *chosen = m_choice.Choose())
      batches.push_back(chosen->Element);
  }
  // As CollectBatches, appending the chosen batch's order key to the keys.
  void CollectBatchesWithKeys(std::vector<CBatchContext *> &batches,
                              std::vector<std::uint64_t> &keys) const {
    if (const auto *chosen = m_choice.Choose()) {
      batches.push_back(chosen->Element);
      keys.push_back(chosen->OrderKey);
    }
  }

  // The order of a batch in a material batch set: the integer define it
  // binds as "SubsetIndex" (number 7 of the batch table) plus 2^31; 2^32,
  // after every index, for a batch without one. Defines never change, so
  // the key of a bound frame is taken once, at the compile.
  static std::uint64_t GetSubsetOrderKey(const CBatchContext &batch);

private:
  // The frames, each with its order key.
  CIndexedChoice<CBatchContext> m_choice;
};

// Gathers what the chosen level of detail gathers: the element the
// "LODIndex" constant names, when it is registered.
class CModelPartBatchSetContext
    : public CBatchSetCollectionContext<CModelLODBatchSetContext> {
public:
  ~CModelPartBatchSetContext() override;
  // The collection compile, then the choice.
  bool DoCompile() override;
  void DoDecompile() override;
  // Membership tests that also note the registration of the level.
  bool AddSubset(CBatchSetContext *subset) override;
  bool RemoveSubset(CBatchSetContext *subset) override;
  void CollectBatches(std::vector<CBatchContext *> &batches) final {
    if (const auto *chosen = m_choice.Choose())
      chosen->Element->CollectBatches(batches);
  }
  void CollectBatchesWithKeys(std::vector<CBatchContext *> &batches,
                              std::vector<std::uint64_t> &keys) const {
    if (const auto *chosen = m_choice.Choose())
      chosen->Element->CollectBatchesWithKeys(batches, keys);
  }

private:
  CIndexedChoice<CModelLODBatchSetContext> m_choice;
};

extern template class CTypedBatchSetContext<CModelPartBatchSetContext>;

// Gathers every registered part, in name order (Part10 before Part2).
class CModelBatchSetContext
    : public CTypedBatchSetContext<CModelPartBatchSetContext> {
public:
  ~CModelBatchSetContext() override;
  void CollectBatches(std::vector<CBatchContext *> &batches) final {
    for (CModelPartBatchSetContext *part : m_vSubsets)
      part->CollectBatches(batches);
  }
  void CollectBatchesWithKeys(std::vector<CBatchContext *> &batches,
                              std::vector<std::uint64_t> &keys) const {
    for (const CModelPartBatchSetContext *part : m_vSubsets)
      part->CollectBatchesWithKeys(batches, keys);
  }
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
