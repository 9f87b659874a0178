// BatchSet.cpp: the batch-set table, registration in the batch tree, the
// simple batch set and the archive layouts.
#include "render/BatchSet.h"

#include "framework/BindingLookup.h"
#include "framework/CollectionArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/Logger.h"

#include <cstring>
#include <set>

// Implements the batch set components and the links of the batch tree that their contexts form.
// When a context registers, it looks up the context bound as its superset, checks that the chain
// does not return to itself, asks that superset to accept it and records the link on both sides.
// Unregistering and destruction work from the recorded link, not the binding, which may have
// changed since.
template class CTypedBinding<CBatchSetContext, CComponent>;

// GetSuperset looks up the string "Superset", so the name given here and the one there must stay
// the same.
CBatchSet::CBatchSetTable::CBatchSetTable()
    : CBindingTable(nullptr), Device("Device", true, ORVCS_COMPILED, false),
      Superset("Superset", true, ORVCS_COMPILED, false),
      BatchSetup("BatchSetup", true, ORVCS_COMPILED, false) {
  AddBinding(&Device);
  AddBinding(&Superset);
  AddBinding(&BatchSetup);
}

CBatchSet::CBatchSet(const std::string &name) : CParentComponent(name) {}

// The destructor is pure virtual but still needs a body, because derived destructors call it.
CBatchSet::~CBatchSet() = default;

// One table, built at the first call, serves every batch set.
CBatchSet::CBatchSetTable &CBatchSet::GetStaticBindingTable() {
  static CBatchSetTable table;
  return table;
}

const CBindingTable &CBatchSet::GetBindingTable() const {
  return GetStaticBindingTable();
}

bool CBatchSet::RequiresRegistration() const { return true; }

bool CBatchSet::IsValid() const { return !GetName().empty(); }

template <class Archive>
void CBatchSet::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CBatchSet);

template class CCollection<CBatchSet>;
GV_INSTANTIATE_ARCHIVES(CCollection<CBatchSet>);

CBatchSetContext::~CBatchSetContext() {
  if (m_pJoinedSuperset) {
    // The derived part of this context is already destroyed, so a dynamic_cast to its class would
    // fail here; CTypedBatchSetContext can still remove it because it searches by address.
    m_pJoinedSuperset->RemoveSubset(this);
    std::erase(m_pJoinedSuperset->m_vJoinedSubsets, this);
  }
  // A subset that unregisters later finds null and has nothing left to leave.
  for (CBatchSetContext *subset : m_vJoinedSubsets)
    subset->m_pJoinedSuperset = nullptr;
}

bool CBatchSetContext::HasFixedBatches() const { return false; }

bool CBatchSetContext::ListsSubsets() const { return false; }

CBatchSetContext *CBatchSetContext::GetSuperset() const {
  if (!dynamic_cast<const CBatchSet *>(GetComponent()))
    return nullptr;
  return dynamic_cast<CBatchSetContext *>(
      GetBoundContextByName(this, "Superset"));
}

bool CBatchSetContext::RegisterWithSuperset() {
  CBatchSetContext *superset = GetSuperset();
  std::set<const CBatchSetContext *> met;
  // With A the caller, A to B to C to A reaches A and throws, while A to B to C to B stops at the
  // second B. The walk precedes AddSubset, so a throw changes no list.
  for (CBatchSetContext *at = superset; at && met.insert(at).second;
       at = at->GetSuperset())
    if (at == this)
      throw CCausalException(
          "Failed to register the batch set context at " + GetPathString() +
              ".",
          "There is a cyclic superset relation. The batch set is its own "
          "superset indirectly. Thus the batch tree is no tree.");
  if (!superset)
    return true;
  if (!superset->AddSubset(this))
    return false;
  // Erasing the old entry first keeps this context listed once even if it joins the same superset
  // again.
  if (m_pJoinedSuperset)
    std::erase(m_pJoinedSuperset->m_vJoinedSubsets, this);
  m_pJoinedSuperset = superset;
  superset->m_vJoinedSubsets.push_back(this);
  return true;
}

bool CBatchSetContext::UnregisterFromSuperset() {
  CBatchSetContext *superset = m_pJoinedSuperset;
  // The link is cleared before the superset is asked, so a refused removal still leaves this
  // context unjoined.
  m_pJoinedSuperset = nullptr;
  if (superset)
    std::erase(superset->m_vJoinedSubsets, this);
  if (!superset || superset->RemoveSubset(this))
    return true;
  if (superset->ListsSubsets())
    GetLogger().LogError("The batch set context at " + GetPathString() +
                         " was not found in the subset list of its superset "
                         "at " +
                         superset->GetPathString() + " when it unregistered.");
  return false;
}

bool SubsetNameLess(const std::string &a, const std::string &b) {
  const std::size_t common = std::min(a.size(), b.size());
  // "ab" against "abc" compares two equal bytes, then the shorter size decides. Equal names give
  // false both ways, as std::upper_bound needs.
  const int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
  return order != 0 ? order < 0 : a.size() < b.size();
}

template class CTypedBatchSetContext<CBatchSetContext>;

CSimpleBatchSet::CSimpleBatchSet(const std::string &name) : CBatchSet(name) {}

CSimpleBatchSet::~CSimpleBatchSet() = default;

CContext *CSimpleBatchSet::CreateContext() {
  return new CTypedBatchSetContext<CBatchSetContext>();
}

template <class Archive>
void CSimpleBatchSet::serialize(Archive &archive,
                                const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CBatchSet>(*this));
}

GV_REGISTER_COMPONENT("SimpleBatchSet", CSimpleBatchSet);
