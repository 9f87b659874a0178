// ModelBatchSet.cpp: the indexed batch-set table, the choice of a level of
// detail and of a frame, and the archive layouts of the model batch sets.
#include "render/ModelBatchSet.h"

#include "render/Batch.h"

#include "framework/CollectionArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/TextFormat.h"

template class CTypedBinding<CContext, CConstant<CScalarValue<1>>>;
template class CTypedBinding<CBatchContext, CComponent>;
template class CTypedBinding<CModelLODBatchSetContext, CComponent>;
template class CBatchSetCollectionContext<CBatchContext>;
template class CBatchSetCollectionContext<CModelLODBatchSetContext>;
template class CTypedBatchSetContext<CModelPartBatchSetContext>;

CIndexedBatchSetTable::CIndexedBatchSetTable(const std::string &indexName)
    : CBindingTable(&CBatchSet::GetStaticBindingTable()),
      Index(indexName, false, ORVCS_DEFINED, false) {
  AddBinding(&Index);
}

namespace {

// The context bound at the element that the index constant of an indexed
// collection's context names, when it is registered; null for an index out
// of range and for a choice not yet registered. The constant is read now,
// so a new value chooses anew without a recompile.
CContext *GetChosenElement(const CContext &context) {
  const std::vector<CContext *> &bound = context.GetBoundContexts();
  if (bound.size() <= kIndexedBatchSetIndexBinding ||
      !bound[kIndexedBatchSetIndexBinding])
    return nullptr;
  // The index binding admits only contexts of integer constants, and only
  // indexed collections make these contexts.
  const auto *constant = static_cast<const CConstant<CScalarValue<1>> *>(
      bound[kIndexedBatchSetIndexBinding]->GetComponent());
  const auto *collection =
      static_cast<const CCollection<CBatchSet> *>(context.GetComponent());
  const std::int32_t index = constant->GetCurrentValue().Get();
  if (index < 0 ||
      static_cast<std::uint32_t>(index) >= collection->GetElementCount())
    return nullptr;
  const std::uint32_t at =
      collection->GetEntryBinding(static_cast<std::uint32_t>(index))
          ->GetIndex();
  CContext *chosen = at < bound.size() ? bound[at] : nullptr;
  return chosen && chosen->GetState() >= ORVCS_REGISTERED ? chosen : nullptr;
}

} // namespace

CModelLODBatchSetContext::~CModelLODBatchSetContext() = default;

void CModelLODBatchSetContext::CollectBatches(
    std::vector<CBatchContext *> &batches) {
  // The frame bindings admit only batch contexts.
  if (CContext *chosen = GetChosenElement(*this))
    batches.push_back(static_cast<CBatchContext *>(chosen));
}

CModelPartBatchSetContext::~CModelPartBatchSetContext() = default;

void CModelPartBatchSetContext::CollectBatches(
    std::vector<CBatchContext *> &batches) {
  // The level-of-detail bindings admit only their contexts.
  if (CContext *chosen = GetChosenElement(*this))
    static_cast<CModelLODBatchSetContext *>(chosen)->CollectBatches(batches);
}

CModelBatchSetContext::~CModelBatchSetContext() = default;

CModelBatchSet::CModelBatchSet(const std::string &name) : CBatchSet(name) {}

CModelBatchSet::~CModelBatchSet() = default;

CContext *CModelBatchSet::CreateContext() {
  return new CModelBatchSetContext();
}

template <class Archive>
void CModelBatchSet::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CBatchSet>(*this));
}

GV_REGISTER_COMPONENT("Model", CModelBatchSet);

CModelPartBatchSet::CModelPartBatchSet(std::uint32_t count,
                                       const std::string &name)
    : CCollection<CBatchSet>(name) {
  GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
  SetCount(count);
}

CModelPartBatchSet::CModelPartBatchSet(const std::string &name)
    : CModelPartBatchSet(0, name) {}

CModelPartBatchSet::~CModelPartBatchSet() = default;

CIndexedBatchSetTable &CModelPartBatchSet::GetStaticBindingTable() {
  static CIndexedBatchSetTable table("LODIndex");
  return table;
}

CContext *CModelPartBatchSet::CreateContext() {
  return new CModelPartBatchSetContext();
}

CContextBinding *CModelPartBatchSet::CreateElementBinding(std::uint32_t index) {
  return new CTypedBinding<CModelLODBatchSetContext, CComponent>(
      FormatString(true, "LOD%u", index), false, ORVCS_RESOLVED, false);
}

template <class Archive>
void CModelPartBatchSet::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CBatchSet>>(*this));
}

GV_REGISTER_COMPONENT("Part", CModelPartBatchSet);

CModelLODBatchSet::CModelLODBatchSet(std::uint32_t count,
                                     const std::string &name)
    : CCollection<CBatchSet>(name) {
  GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
  SetCount(count);
}

CModelLODBatchSet::CModelLODBatchSet(const std::string &name)
    : CModelLODBatchSet(0, name) {}

CModelLODBatchSet::~CModelLODBatchSet() = default;

CIndexedBatchSetTable &CModelLODBatchSet::GetStaticBindingTable() {
  static CIndexedBatchSetTable table("FrameIndex");
  return table;
}

CContext *CModelLODBatchSet::CreateContext() {
  return new CModelLODBatchSetContext();
}

CContextBinding *CModelLODBatchSet::CreateElementBinding(std::uint32_t index) {
  return new CTypedBinding<CBatchContext, CComponent>(
      FormatString(true, "Frame%u", index), false, ORVCS_RESOLVED, false);
}

template <class Archive>
void CModelLODBatchSet::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CBatchSet>>(*this));
}

GV_REGISTER_COMPONENT("LOD", CModelLODBatchSet);
