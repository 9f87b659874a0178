// ModelBatchSet.cpp: the indexed batch-set table, the choice of a level of
// detail and of a frame, and the archive layouts of the model batch sets.
#include "render/ModelBatchSet.h"

#include "render/Batch.h"

#include "framework/CollectionArchive.h"
#include "framework/Define.h"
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

// Starts from an empty choice, so the early return for a missing index constant leaves m_pIndex
// null and Choose gives null. Elements without a bound context are still counted, which keeps each
// position equal to its element index.
template <class T> void CIndexedChoice<T>::Build(const CContext &context) {
  Clear();
  const std::vector<CContext *> &bound = context.GetBoundContexts();
  const auto *collection =
      static_cast<const CCollection<CBatchSet> *>(context.GetComponent());
  if (bound.size() <= kIndexedBatchSetIndexBinding ||
      !bound[kIndexedBatchSetIndexBinding] ||
      !bound[kIndexedBatchSetIndexBinding]->GetComponent())
    return;
  // The index binding admits only contexts of integer constants, whose
  // value lives in the component; the element bindings only T contexts.
  m_pIndex = &static_cast<const CConstant<CScalarValue<1>> *>(
                  bound[kIndexedBatchSetIndexBinding]->GetComponent())
                  ->GetCurrentValue();
  for (std::uint32_t i = 0; i < collection->GetElementCount(); ++i) {
    const std::uint32_t at = collection->GetEntryBinding(i)->GetIndex();
    T *element = at < bound.size() ? static_cast<T *>(bound[at]) : nullptr;
    // The state is read here because an element may have registered before this compile;
    // SetRegistered reports only what changes afterwards. The order key stays 0 until the owner
    // fills it in.
    const SChoice choice{element, 0,
                         element && element->GetState() == ORVCS_REGISTERED};
    if (m_count++ == 0)
      m_first = choice;
    else
      m_vRest.push_back(choice);
  }
}

template <class T> void CIndexedChoice<T>::Clear() {
  m_pIndex = nullptr;
  m_count = 0;
  m_first = {};
  m_vRest.clear();
}

// The search goes on after a match, so a context bound at several elements has its flag changed at
// each of them. An unknown context changes nothing.
template <class T>
void CIndexedChoice<T>::SetRegistered(const CContext *element,
                                      bool registered) {
  for (std::uint32_t i = 0; i < m_count; ++i)
    if (SChoice &choice = At(i); choice.Element == element)
      choice.Registered = registered;
}

template class CIndexedChoice<CBatchContext>;
template class CIndexedChoice<CModelLODBatchSetContext>;

CModelLODBatchSetContext::~CModelLODBatchSetContext() = default;

// The old choice goes first, so a failed collection compile leaves none behind. The keys can be
// filled in only after Build, which resets each of them to 0.
bool CModelLODBatchSetContext::DoCompile() {
  m_choice.Clear();
  if (!CBatchSetCollectionContext<CBatchContext>::DoCompile())
    return false;
  m_choice.Build(*this);
  for (std::uint32_t i = 0; i < m_choice.GetCount(); ++i) {
    auto &frame = m_choice.At(i);
    frame.OrderKey = frame.Element ? GetSubsetOrderKey(*frame.Element)
                                   : std::uint64_t(1) << 32;
  }
  return true;
}

// The choice holds bare pointers to the index value and to the element contexts, so it is dropped
// before the base class lets go of its bindings.
void CModelLODBatchSetContext::DoDecompile() {
  m_choice.Clear();
  CBatchSetCollectionContext<CBatchContext>::DoDecompile();
}

// A context that is no element of this collection is refused, and the choice stays as it was. For
// an element only the flag changes, so registering needs no recompile.
bool CModelLODBatchSetContext::AddSubset(CBatchSetContext *subset) {
  if (!Contains(subset))
    return false;
  m_choice.SetRegistered(subset, true);
  return true;
}

bool CModelLODBatchSetContext::RemoveSubset(CBatchSetContext *subset) {
  if (!Contains(subset))
    return false;
  m_choice.SetRegistered(subset, false);
  return true;
}

// A batch table with fewer than eight bound contexts, an empty binding and a context without a
// component all count as having no index.
std::uint64_t
CModelLODBatchSetContext::GetSubsetOrderKey(const CBatchContext &batch) {
  constexpr std::size_t subsetIndex = 7;
  const std::vector<CContext *> &bound = batch.GetBoundContexts();
  if (bound.size() <= subsetIndex || !bound[subsetIndex] ||
      !bound[subsetIndex]->GetComponent())
    return std::uint64_t(1) << 32;
  // The binding admits only contexts of integer defines.
  const auto *define = static_cast<const CDefine<CScalarValue<1>> *>(
      bound[subsetIndex]->GetComponent());
  // The sum is taken in 64 bits, since 32 would overflow. Index -1 gives 2^31 - 1, index 0 gives
  // 2^31, and the largest index gives 2^32 - 1, still below the 2^32 of a batch without one.
  // Unsigned order of the keys thus equals signed order of the indices.
  return static_cast<std::uint64_t>(
      static_cast<std::int64_t>(define->GetCurrentValue().Get()) +
      (std::int64_t(1) << 31));
}

CModelPartBatchSetContext::~CModelPartBatchSetContext() = default;

// Same order as in the level-of-detail context, but without order keys: the chosen level supplies
// those when keys are gathered.
bool CModelPartBatchSetContext::DoCompile() {
  m_choice.Clear();
  if (!CBatchSetCollectionContext<CModelLODBatchSetContext>::DoCompile())
    return false;
  m_choice.Build(*this);
  return true;
}

bool CModelPartBatchSetContext::AddSubset(CBatchSetContext *subset) {
  if (!Contains(subset))
    return false;
  m_choice.SetRegistered(subset, true);
  return true;
}

bool CModelPartBatchSetContext::RemoveSubset(CBatchSetContext *subset) {
  if (!Contains(subset))
    return false;
  m_choice.SetRegistered(subset, false);
  return true;
}

void CModelPartBatchSetContext::DoDecompile() {
  m_choice.Clear();
  CBatchSetCollectionContext<CModelLODBatchSetContext>::DoDecompile();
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

// The static table becomes the base before the count is set, so that the elements come after the
// index binding, whose number the choice relies on.
CModelPartBatchSet::CModelPartBatchSet(std::uint32_t count,
                                       const std::string &name)
    : CCollection<CBatchSet>(name) {
  GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
  SetCount(count);
}

CModelPartBatchSet::CModelPartBatchSet(const std::string &name)
    : CModelPartBatchSet(0, name) {}

CModelPartBatchSet::~CModelPartBatchSet() = default;

// One table is built at the first call and shared by all part batch sets. It may therefore hold
// only what is common to them; the element bindings, whose count differs, belong to the instance
// table.
CIndexedBatchSetTable &CModelPartBatchSet::GetStaticBindingTable() {
  static CIndexedBatchSetTable table("LODIndex");
  return table;
}

CContext *CModelPartBatchSet::CreateContext() {
  return new CModelPartBatchSetContext();
}

// Index 2 gives the name "LOD2". The context type named here is what makes the static_cast in
// CIndexedChoice::Build valid for this collection, so the two must change together.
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

// A table apart from that of the part batch set, because the name of the index binding differs
// while its number is the same.
CIndexedBatchSetTable &CModelLODBatchSet::GetStaticBindingTable() {
  static CIndexedBatchSetTable table("FrameIndex");
  return table;
}

CContext *CModelLODBatchSet::CreateContext() {
  return new CModelLODBatchSetContext();
}

// Index 0 gives "Frame0". As with the levels of detail, Build casts the bound context to the type
// given here without checking it.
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
